/*
 * Converts group members between the service's JSON, the stored row and the member map the pages
 * hold. fromServer accepts several key names for one field, and memberMap writes the id and the
 * picture under two names each, so that idOf and fromServer can read its result again. Both
 * directions keep an unset remark apart from an empty one.
 */
#include "features/group/models/group_member_rows.h"

#include "core/common/clock.h"
#include "core/common/json_read.h"

namespace {

QString firstText(const QJsonObject &o, std::initializer_list<const char *> keys, const QString &fallback = {})
{
    // The key is chosen before its text is read: if the chosen value has no text, the fallback is
    // returned and the later keys are not tried.
    return json::textOf(json::firstPresent(o, keys)).value_or(fallback);
}

std::optional<QString> optionalText(const QJsonObject &o, const char *key)
{
    return json::textOf(o.value(QLatin1String(key)));
}

} // namespace

bool GroupMemberRows::flag(const QJsonValue &value)
{
    return json::parseBool(value, false);
}

GroupMemberEntity GroupMemberRows::fromServer(const QJsonObject &member, const QString &me, const QString &groupId)
{
    GroupMemberEntity m;
    // The account that owns the stored copy; the member's own id goes into memberUserId.
    m.userId = me;
    m.groupId = groupId;
    m.memberUserId = firstText(member, {"userId", "id"});
    m.showNickName = firstText(member, {"showNickName", "nickname", "nickName", "userName"}, QStringLiteral("成员"));
    m.remarkNickName = optionalText(member, "remarkNickName");
    m.showGroupName = firstText(member, {"showGroupName"});
    m.remarkGroupName = optionalText(member, "remarkGroupName");
    m.headImage = firstText(member, {"headImage", "avatar", "headImageThumb"});
    m.isManager = flag(member.value(QLatin1String("isManager")));
    m.isMuted = flag(member.value(QLatin1String("isMuted")));
    m.quit = flag(member.value(QLatin1String("quit")));
    m.online = flag(member.value(QLatin1String("online")));
    // "memberLevel" goes first; memberMap writes the level back as "vipStatus", which is the
    // second choice here.
    m.vipStatus = json::toInt(json::firstPresent(member, {"memberLevel", "vipStatus"}));
    m.isBfType = json::toInt(member.value(QLatin1String("isBfType")));
    m.version = json::toInt(member.value(QLatin1String("version")));
    // The local time of the conversion, not a value from the service.
    m.updatedAt = Clock::current().now();
    return m;
}

QJsonObject GroupMemberRows::memberMap(const GroupMemberEntity &row)
{
    // "online", "version" and the group names are not written, so a row rebuilt from this map
    // would lose them.
    QJsonObject o;
    o.insert(QStringLiteral("userId"), row.memberUserId);
    o.insert(QStringLiteral("id"), row.memberUserId);
    o.insert(QStringLiteral("showNickName"), row.showNickName);
    // An unset remark is written as JSON null, so the key is there in both cases.
    o.insert(QStringLiteral("remarkNickName"), row.remarkNickName ? QJsonValue(*row.remarkNickName) : QJsonValue());
    o.insert(QStringLiteral("headImage"), row.headImage);
    o.insert(QStringLiteral("avatar"), row.headImage);
    o.insert(QStringLiteral("isManager"), row.isManager);
    o.insert(QStringLiteral("isMuted"), row.isMuted);
    o.insert(QStringLiteral("quit"), row.quit);
    o.insert(QStringLiteral("vipStatus"), row.vipStatus);
    o.insert(QStringLiteral("isBfType"), row.isBfType);
    return o;
}

QString GroupMemberRows::idOf(const QJsonObject &member)
{
    return firstText(member, {"userId", "id"});
}
