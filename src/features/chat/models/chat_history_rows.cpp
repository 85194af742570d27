/*
 * Builds group member rows from two kinds of service record. For a sender of a history page,
 * memberBase fills the fields that need no fallback name or id, and senderMember adds the
 * identity, name, avatar and level. Records of the member list go whole to
 * GroupMemberRows::fromServer. In senderMember the user and group ids come from the caller, not
 * from the record.
 */
#include "features/chat/models/chat_history_rows.h"

#include "core/common/clock.h"
#include "core/common/json_read.h"
#include "features/group/models/group_member_rows.h"

namespace {

QString presentText(const QJsonObject &item, std::initializer_list<const char *> keys, const QString &fallback = {})
{
    // Stops at the first present key even if its text is empty; firstText below goes on to the
    // next key instead.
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
    // Keeps an absent field apart from an empty one: absent gives no value, a present empty text
    // gives an empty text.
    const QJsonValue v = item.value(QLatin1String(key));
    if (!json::isPresent(v))
        return std::nullopt;
    return json::text(v);
}

// True, the number 1 or the text "true"; the text "1" is not.
qint64 levelOf(const QJsonObject &item, std::initializer_list<const char *> keys)
{
    // Just the first present key is read, so an unreadable "memberLevel" gives 0 and does not fall
    // back to "userLevel".
    return json::intOf(json::firstPresent(item, keys)).value_or(0);
}

GroupMemberEntity memberBase(const QJsonObject &item, const QString &me, const QString &groupId)
{
    GroupMemberEntity m;
    // This is the user whose rows these are, not the member described; senderMember sets
    // memberUserId itself.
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

GroupMemberEntity ChatHistoryRows::senderMember(const QString &key, const QJsonObject &sender, const QString &me,
                                                const QString &groupId)
{
    GroupMemberEntity m = memberBase(sender, me, groupId);
    // The map key stands in when both id fields are empty, so the row still names its member.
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
