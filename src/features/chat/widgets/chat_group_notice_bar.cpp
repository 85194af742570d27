/*
 * Passes the notice's line to the banner and turns a tap into openRequested with the location of
 * the notice list.
 */
#include "features/chat/widgets/chat_group_notice_bar.h"

#include "features/chat/models/chat_page_rules.h"

ChatGroupNoticeBar::ChatGroupNoticeBar(QString sessionId, QWidget *parent)
    : ChatBanner(QStringLiteral("群公告"), QColor::fromRgba(0xFFFF9500), true, parent)
    , _sessionId(std::move(sessionId))
{
    connect(this, &ChatBanner::tapped, this, [this] { emit openRequested(noticeListLocation()); });
}

void ChatGroupNoticeBar::setNotice(const std::optional<QJsonObject> &noticeMap)
{
    setLine(ChatPageRules::noticeLine(noticeMap));
}

QString ChatGroupNoticeBar::noticeListLocation() const
{
    QString groupId = _sessionId;
    // Session id group_42 gives groupId 42; an id without that text passes through unchanged.
    groupId.remove(QStringLiteral("group_"));
    return ChatPageRules::location(QStringLiteral("/group_notice_list"), {{QStringLiteral("groupId"), groupId}});
}
