/*
 * Carries group members between the service's JSON, the stored rows and the maps shown by pages,
 * and builds the routes opened from a member. refreshFromServer fetches, converts through
 * rowsFromServer and writes to the database; memberMaps leads from rows to maps. Nothing is kept
 * between calls, and the account id passed as me goes along with every write.
 */
#include "features/group/services/group_member_sync.h"

#include "core/common/json_read.h"
#include "core/database/app_database.h"
#include "features/auth/services/auth_api_service.h"
#include "features/group/models/group_member_rows.h"
#include "features/group/services/group_api_service.h"
#include "shared/navigation/route_builder.h"

namespace group_member_sync {

namespace {

// The profile as the look-up may wrap it under "data", "user" and "friend".
QJsonObject unwrapProfile(QJsonObject profile)
{
    // Each step looks inside the object the step before chose, so wrappers open in this order
    // only: a "user" inside "data" is reached, a "data" inside "user" is not.
    for (const char *key : {"data", "user", "friend"}) {
        const QJsonValue inner = profile.value(QLatin1String(key));
        if (inner.isObject())
            profile = inner.toObject();
    }
    return profile;
}

QJsonObject withId(QJsonObject profile, const QString &memberId)
{
    // An id the service sent is left alone. Presence is what counts, so a key holding null also
    // keeps memberId from being added.
    if (!profile.contains(QLatin1String("friendId")) && !profile.contains(QLatin1String("id"))
        && !profile.contains(QLatin1String("userId")))
        profile.insert(QStringLiteral("id"), memberId);
    return profile;
}

} // namespace

QList<QJsonObject> memberMaps(const QList<GroupMemberEntity> &rows)
{
    QList<QJsonObject> maps;
    maps.reserve(rows.size());
    for (const GroupMemberEntity &r : rows)
        maps.append(GroupMemberRows::memberMap(r));
    return maps;
}

QList<GroupMemberEntity> rowsFromServer(const QJsonArray &members, const QString &me, const QString &groupId)
{
    QList<GroupMemberEntity> rows;
    rows.reserve(members.size());
    for (const QJsonValue &v : members) {
        // Elements that are not objects are dropped, so the result can be shorter than the input.
        if (v.isObject())
            rows.append(GroupMemberRows::fromServer(v.toObject(), me, groupId));
    }
    return rows;
}

QCoro::Task<> refreshFromServer(QString groupId, QString me, std::optional<qint64> version)
{
    try {
        const QJsonArray members = co_await GroupApiService::fetchGroupMembers(groupId, version);
        // Leaves before any write; an empty answer without a version would otherwise replace the
        // group's stored members with nothing.
        if (members.isEmpty() || me.isEmpty())
            co_return;
        QList<GroupMemberEntity> rows = rowsFromServer(members, me, groupId);
        // A version of 0 or below counts like none: the answer is taken as the whole list. With a
        // version such as 12 it may hold only part of the members, so the rows are saved without
        // replacing the group's others.
        if (!version || *version <= 0)
            co_await AppDatabase::instance().replaceGroupMembers(me, groupId, std::move(rows));
        else
            co_await AppDatabase::instance().saveGroupMembers(std::move(rows));
    } catch (const std::exception &) {
        // The stored members stay; the page reads them next.
    }
}

QCoro::Task<QString> storeLookedUpAvatar(QString me, QString memberId)
{
    const std::optional<QJsonObject> reply = co_await AuthApiService::findUserById(memberId);
    if (!reply)
        co_return QString();
    const QJsonObject profile = unwrapProfile(*reply);
    const QString avatar = json::text(json::firstPresent(profile, {"headImage", "avatar"}));
    // Leaves before both writes below, so a profile without an avatar changes nothing in the
    // store.
    if (avatar.isEmpty())
        co_return QString();
    co_await AppDatabase::instance().saveFriendFromJson(me, withId(profile, memberId));
    co_await AppDatabase::instance().updateGroupMemberGlobalAvatar(me, memberId, avatar);
    co_return avatar;
}

QString profileRoute(const QString &memberId, bool self)
{
    QList<QPair<QString, QString>> q{{QStringLiteral("id"), memberId}};
    if (self)
        q.append({QStringLiteral("isSelf"), QStringLiteral("true")});
    q.append({QStringLiteral("source"), QStringLiteral("2")});
    return RouteBuilder::build(QStringLiteral("/user_profile"), q);
}

QString viewerRoute(const QString &image)
{
    return RouteBuilder::build(QStringLiteral("/photo_viewer"),
                               {{QStringLiteral("url"), image}, {QStringLiteral("canSave"), QStringLiteral("false")}});
}

bool isHttp(const QString &url)
{
    // A case-sensitive prefix test, which covers http and https alike.
    return url.startsWith(QLatin1String("http"));
}

} // namespace group_member_sync
