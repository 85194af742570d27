/*
 * Holds the data side of the message actions: reading invitation ids and user records, working out
 * status changes, and building the maps and routes the actions hand on. The functions keep no
 * state and do not call one another. Each takes a stored row, a JSON object or plain values and
 * returns a new value, so storing or sending the result is left to the caller.
 */
#include "features/chat/models/chat_message_action_rules.h"

#include "core/common/json_read.h"
#include "shared/navigation/route_builder.h"

namespace ChatMessageActionRules {

std::optional<QJsonValue> invitationId(const QJsonObject &card)
{
    for (const char *key : {"id", "requestId", "inviteId"}) {
        const QJsonValue v = card.value(QLatin1String(key));
        // The text is used just for the emptiness test; the value goes back in its JSON type, so a
        // numeric id stays a number.
        if (!json::text(v).isEmpty())
            return v;
    }
    return std::nullopt;
}

InviteStatus inviteStatusAfter(InviteAnswer answer, bool needAdminApprove)
{
    switch (answer) {
    case InviteAnswer::accept:
        // The fields are status, invitee, admin. Accepting gives 1, 2, 1 while an admin still has
        // to approve, and 2, 2, 2 when none is needed.
        return needAdminApprove ? InviteStatus{1, 2, 1} : InviteStatus{2, 2, 2};
    case InviteAnswer::refuse:
        // The admin status has no value here, so the stored one is kept.
        return {3, 3, std::nullopt};
    case InviteAnswer::withdraw:
        break;
    }
    // Reached by withdraw, which changes the card's status and leaves both other fields as stored.
    return {4, std::nullopt, std::nullopt};
}

QJsonObject pinnedMessageMap(const MessageEntity &row, const QString &senderName)
{
    return {{QStringLiteral("id"), row.messageId},           {QStringLiteral("messageId"), row.messageId},
            {QStringLiteral("sendNickName"), senderName},    {QStringLiteral("senderName"), senderName},
            {QStringLiteral("content"), row.content},        {QStringLiteral("type"), row.type}};
}

QString mentionName(const QString &userId, const QHash<QString, GroupMemberEntity> &members)
{
    const auto it = members.constFind(userId);
    // For id 42, an unknown member gives "用户 42", while a known member without a shown name gives
    // plain "42".
    if (it == members.constEnd())
        return QStringLiteral("用户 ") + userId;
    return it->showNickName.isEmpty() ? userId : it->showNickName;
}

QJsonObject narrowUserRecord(QJsonObject answer)
{
    // Each step looks inside the result of the one before, so {"data":{"user":{...}}} is opened
    // twice. The order is fixed: a "data" object found inside "user" stays closed. A missing or
    // non-object wrapper is skipped, and a bare record comes back unchanged.
    for (const char *key : {"data", "user", "friend"}) {
        const QJsonValue inner = answer.value(QLatin1String(key));
        if (inner.isObject())
            answer = inner.toObject();
    }
    return answer;
}

QString avatarOf(const QJsonObject &record)
{
    const QString head = json::text(record.value(QLatin1String("headImage")));
    return head.isEmpty() ? json::text(record.value(QLatin1String("avatar"))) : head;
}

QVariantMap forwardItem(const MessageEntity &row)
{
    QVariantMap m;
    m.insert(QStringLiteral("id"), row.id);
    m.insert(QStringLiteral("userId"), row.userId);
    m.insert(QStringLiteral("messageId"), row.messageId);
    m.insert(QStringLiteral("sessionId"), row.sessionId);
    m.insert(QStringLiteral("sendId"), row.sendId);
    m.insert(QStringLiteral("recvId"), row.recvId);
    m.insert(QStringLiteral("type"), row.type);
    m.insert(QStringLiteral("content"), row.content);
    m.insert(QStringLiteral("timestamp"), row.timestamp);
    m.insert(QStringLiteral("isRead"), row.isRead);
    m.insert(QStringLiteral("isSelf"), row.isSelf);
    m.insert(QStringLiteral("status"), row.status);
    m.insert(QStringLiteral("messageType"), row.messageType);
    m.insert(QStringLiteral("sendTime"), row.sendTime);
    // The key is left out when the row has no extra, so a reader can tell absent from empty.
    if (row.extraJson)
        m.insert(QStringLiteral("extra"), *row.extraJson);
    return m;
}

QString profileLocation(const QString &userId, bool isSelf, bool fromGroup)
{
    RouteBuilder::Query q{{QStringLiteral("id"), userId},
                          {QStringLiteral("isSelf"), isSelf ? QStringLiteral("true") : QStringLiteral("false")}};
    if (fromGroup)
        q.append({QStringLiteral("source"), QStringLiteral("2")});
    return RouteBuilder::build(QStringLiteral("/user_profile"), q);
}

} // namespace ChatMessageActionRules
