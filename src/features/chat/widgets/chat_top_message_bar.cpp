/*
 * A banner with a fixed title and accent colour, whose line of text ChatPageRules::topMessageLine
 * derives from an optional message.
 */
#include "features/chat/widgets/chat_top_message_bar.h"

#include "features/chat/models/chat_page_rules.h"

ChatTopMessageBar::ChatTopMessageBar(QWidget *parent)
    : ChatBanner(QStringLiteral("置顶消息"), QColor::fromRgba(0xFF007AFF), false, parent)
{
}

void ChatTopMessageBar::setTopMessage(const std::optional<QJsonObject> &topMessage)
{
    setLine(ChatPageRules::topMessageLine(topMessage));
}
