/*
 * Tells whether a message type is drawn as a tip, and builds the tip's text by testing the trimmed
 * content in a fixed order: recall, pin, JSON, then the text as it stands.
 */
#include "features/chat/models/system_tip.h"

#include "core/common/json_read.h"
#include "features/chat/models/chat_message.h"

#include <QJsonDocument>
#include <QStringList>

#include <algorithm>

bool SystemTip::_isSystemTip(const QString &type)
{
    static const QStringList tipTypes{
        QStringLiteral("tip_text"), QStringLiteral("tip_time"),         QStringLiteral("system"),
        QStringLiteral("recall"),   QStringLiteral("user_banned"),      QStringLiteral("vip_renew_remind"),
        QStringLiteral("user_unreg"), QStringLiteral("group_create"),
    };
    return tipTypes.contains(type, Qt::CaseInsensitive);
}

std::optional<QString> SystemTip::_getSystemTipContent(const ChatMessage &message)
{
    const QString text = message.content.trimmed();
    // The emptiness test is needed because all_of is true for an empty range: blank content would
    // otherwise pass as an id made of digits.
    const bool digitsOnly = !text.isEmpty()
        && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    const QString recalled = QStringLiteral("撤回");

    // A recalled message's content is often just its id.
    if (message.type == QLatin1String("recall") || text.contains(recalled) || digitsOnly || text == message.messageId) {
        // Content that already words the recall is kept; a bare id such as "48213" is replaced by
        // a sentence chosen by isSelf.
        if (text.contains(recalled))
            return text;
        return message.isSelf ? QStringLiteral("你撤回了一条消息") : QStringLiteral("对方撤回了一条消息");
    }
    if (text.contains(QStringLiteral("置顶")))
        return text;
    // Text that opens with a brace but is no JSON object, such as "{hi}", falls through and is
    // returned unchanged.
    if (text.startsWith(u'{')) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && doc.isObject()) {
            const QString nameText = json::text(json::firstPresent(doc.object(), {"name", "groupName"}));
            if (nameText.isEmpty())
                return std::nullopt;
            return QStringLiteral("群聊 \"") + nameText + QStringLiteral("\" 已创建");
        }
    }
    if (text.isEmpty())
        return std::nullopt;
    return text;
}
