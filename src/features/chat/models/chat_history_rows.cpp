#include "features/chat/models/chat_history_rows.h"

#include "core/common/clock.h"
#include "core/common/json_read.h"
#include "core/common/message_status.h"
#include "core/database/message_row_mapper.h"
#include "features/chat/utils/chat_page_utils.h"
#include "features/group/models/group_member_rows.h"

#include <QCryptographicHash>

namespace {

QJsonValue timeValue(const QJsonObject &item)
{
    return json::firstPresent(item, {"timestamp", "sendTime", "createTime"});
}

QString presentText(const QJsonObject &item, std::initializer_list<const char *> keys, const QString &fallback = {})
{
    const QJsonValue v = json::firstPresent(item, keys);
    return json::isPresent(v) ? json::text(v) : fallback;
}

// "Text of X, else Y": the first present key whose text is not empty.
QString firstText(const QJsonObject &item, std::initializer_list<const char *> keys, const QString &fallback = {})
{
    for (const char *key : keys) {
        const QString t = json::text(item.value(QLatin1String(key)));
        if (!t.isEmpty())
            return t;
    }
    return fallback;
}

OptText optionalText(const QJsonObject &item, const char *key)
{
    const QJsonValue v = item.value(QLatin1String(key));
    if (!json::isPresent(v))
        return std::nullopt;
    return json::text(v);
}

// True, the number 1 or the text "true"; the text "1" is not.
qint64 levelOf(const QJsonObject &item, std::initializer_list<const char *> keys)
{
    return json::intOf(json::firstPresent(item, keys)).value_or(0);
}

// An integer as it is, else the integer of its text; nothing when neither.
std::optional<qint64> statusOf(const QJsonObject &item)
{
    const QJsonValue v = json::firstPresent(item, {"status", "messageStatus"});
    if (!json::isPresent(v))
        return std::nullopt;
    return json::intOf(v);
}

OptText historyExtra(const QJsonObject &item)
{
    QJsonObject extra;
    const QJsonValue raw = item.value(QLatin1String("extraJson"));
    QJsonValue decoded = raw;
    if (raw.isString())
        decoded = json::decode(raw.toString().toUtf8()).value_or(QJsonValue());
    if (decoded.isObject()) {
        const QJsonObject o = decoded.toObject();
        for (auto it = o.constBegin(); it != o.constEnd(); ++it)
            extra.insert(it.key(), it.value());
    }
    if (item.contains(QLatin1String("quoteMessage")))
        extra.insert(QStringLiteral("quoteMessage"), item.value(QLatin1String("quoteMessage")));
    if (extra.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(json::encode(extra));
}

GroupMemberEntity memberBase(const QJsonObject &item, const QString &me, const QString &groupId)
{
    GroupMemberEntity m;
    m.userId = me;
    m.groupId = groupId;
    m.remarkNickName = optionalText(item, "remarkNickName");
    m.showGroupName = presentText(item, {"showGroupName"});
    m.remarkGroupName = optionalText(item, "remarkGroupName");
    m.isManager = GroupMemberRows::flag(item.value(QLatin1String("isManager")));
    m.isMuted = GroupMemberRows::flag(item.value(QLatin1String("isMuted")));
    m.quit = GroupMemberRows::flag(item.value(QLatin1String("quit")));
    m.online = GroupMemberRows::flag(item.value(QLatin1String("online")));
    m.isBfType = levelOf(item, {"isBfType"});
    m.version = levelOf(item, {"version"});
    m.updatedAt = Clock::current().now();
    return m;
}

} // namespace

QString ChatHistoryRows::itemId(const QJsonObject &item, const QString &sessionId)
{
    const QString id = firstText(item, {"messageId", "id", "tmpId"});
    if (!id.isEmpty())
        return id;
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const QJsonValue parts[] = {QJsonValue(sessionId), json::firstPresent(item, {"sendId", "fromId", "senderId"}),
                                json::firstPresent(item, {"type", "messageType"}), item.value(QLatin1String("content")),
                                timeValue(item)};
    for (const QJsonValue &part : parts) {
        hash.addData(json::text(part).toUtf8());
        hash.addData(QByteArrayView("\x1f", 1));
    }
    return QStringLiteral("h_") + QString::fromLatin1(hash.result().toHex().left(24));
}

qint64 ChatHistoryRows::itemTime(const QJsonObject &item)
{
    const QJsonValue t = timeValue(item);
    return ChatPageUtils::parseTimestamp(json::isPresent(t) ? t : QJsonValue());
}

bool ChatHistoryRows::isBlankText(const QJsonObject &item)
{
    const QJsonValue type = json::firstPresent(item, {"type", "messageType"});
    const bool text = !json::isPresent(type) || (type.isDouble() && type.toDouble() == 0.0)
        || (type.isString() && (type.toString() == QLatin1String("0") || type.toString() == QLatin1String("text")));
    return text && json::text(item.value(QLatin1String("content"))).trimmed().isEmpty();
}

MessageEntity ChatHistoryRows::gapRepairRow(const QJsonObject &item, const QString &me, const QString &sessionId)
{
    MessageEntity row = MessageRowMapper::map(MessageSource::History, item, me, sessionId);
    row.messageId = itemId(item, sessionId);
    row.timestamp = itemTime(item);
    row.sendTime = row.timestamp;
    return row;
}

MessageEntity ChatHistoryRows::historyRow(const QJsonObject &item, const QString &me, const QString &sessionId)
{
    MessageEntity row;
    row.userId = me;
    row.messageId = itemId(item, sessionId);
    row.sessionId = sessionId;
    row.sendId = firstText(item, {"sendId", "fromId", "senderId"});
    row.recvId = firstText(item, {"recvId", "toId"}, sessionId);
    const QJsonValue type = json::firstPresent(item, {"type", "messageType"});
    row.type = json::textOf(type).value_or(QStringLiteral("0"));
    row.messageType = json::toInt(type);
    row.content = json::text(item.value(QLatin1String("content")));
    row.timestamp = itemTime(item);
    row.sendTime = row.timestamp;
    const qint64 status = statusOf(item).value_or(MessageStatus::sent);
    row.isRead = status == ServiceMessageStatus::read;
    // Read or not, the service's delivered message is a sent row; any other status is kept as it came.
    const bool delivered = status == ServiceMessageStatus::unread || status == ServiceMessageStatus::read;
    row.status = delivered ? qint64(MessageStatus::sent) : status;
    row.isSelf = row.sendId == me;
    row.extraJson = historyExtra(item);
    // Without its number a paged row would look like a gap to every later repair and page.
    if (const std::optional<qint64> seq = json::intOf(item.value(QLatin1String("seqNo"))); seq && *seq > 0)
        row.seqNo = seq;
    return row;
}

GroupMemberEntity ChatHistoryRows::senderMember(const QString &key, const QJsonObject &sender, const QString &me,
                                                const QString &groupId)
{
    GroupMemberEntity m = memberBase(sender, me, groupId);
    m.memberUserId = firstText(sender, {"userId", "id"}, key);
    m.showNickName = firstText(sender, {"showNickName", "nickName", "nickname"}, QStringLiteral("成员"));
    m.headImage = firstText(sender, {"headImage", "avatar"});
    m.vipStatus = levelOf(sender, {"memberLevel", "userLevel", "vipStatus"});
    return m;
}

GroupMemberEntity ChatHistoryRows::syncedMember(const QJsonObject &item, const QString &me, const QString &groupId)
{
    // The group pages write members too: one builder, so a flag reads the same whichever refreshed last.
    return GroupMemberRows::fromServer(item, me, groupId);
}
