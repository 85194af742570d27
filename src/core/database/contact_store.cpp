/*
 * Keeps the contacts of an account in SQLite: friends, friend groups and blocked users, with the
 * conversations tied to them. Incoming JSON, whether one friend, a batch or a full snapshot, goes
 * through _parseFriendEntity, which builds a complete row that then replaces the stored one. The
 * three paths differ in what they carry over from the stored row and in how they treat malformed
 * items. Writes that span several tables run in one transaction on the connection the caller
 * passes in. Lists of friends and groups leave out rows flagged deleted.
 */
#include "core/database/contact_store.h"

#include "core/common/debug_print.h"
#include "core/common/json_read.h"
#include "core/common/session_id_util.h"
#include "core/database/store_support.h"
#include "core/database/table_access.h"

#include <QDateTime>
#include <QHash>
#include <QJsonDocument>

#include <algorithm>
#include <iterator>
#include <string>

namespace {

using storesql::compactJson;
using storesql::containsPattern;
using storesql::jsonArrayText;
using storesql::kOwned;

// Rows written before the account column existed carry the empty text.

// Friend rows count a flag as set only for the truth value true or the text
// "1"; "true" as text, 1.0 and everything else read false.
bool friendFlag(const QJsonValue &v)
{
    if (v.isBool())
        return v.toBool();
    return json::textOf(v) == QLatin1String("1");
}

// The order of the keys is the order of precedence: the first one present is converted, and the
// rest are not consulted.
QString textOr(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    return json::text(json::firstPresent(o, keys));
}

OptText optionalText(const QJsonObject &o, const char *key)
{
    return json::textOf(o.value(QLatin1String(key)));
}

QDateTime nowOr(const QDateTime &given)
{
    return given.isValid() ? given : QDateTime::currentDateTime();
}

// A snapshot list: absent is empty, anything but a list fails the snapshot.
QJsonArray snapshotList(const QJsonObject &snapshot, std::initializer_list<const char *> keys, const char *what)
{
    const QJsonValue v = json::firstPresent(snapshot, keys);
    if (v.isUndefined())
        return {};
    // {"friends": "x"}, for example, fails with "friend snapshot: friends is not a list".
    if (!v.isArray())
        throw InvalidDataError(std::string("friend snapshot: ") + what + " is not a list");
    return v.toArray();
}

QJsonObject snapshotItem(const QJsonValue &v, const char *what)
{
    // In a snapshot a malformed item ends the whole import, while saveFriendsFromJsonBatch passes
    // over such items.
    if (!v.isObject())
        throw InvalidDataError(std::string("friend snapshot: an item of ") + what + " is not an object");
    return v.toObject();
}

qint64 createTimeOf(const QJsonValue &v)
{
    // Takes a plain value or a wrapped one: both 1700 and {"$date": 1700} give 1700. A wrapper
    // without a usable date falls through to the conversion of the object itself.
    if (v.isObject()) {
        const QJsonValue date = v.toObject().value(QLatin1String("$date"));
        if (!date.isUndefined() && !date.isNull())
            return json::toInt(date);
    }
    return json::toInt(v);
}

std::optional<BlacklistEntity> blacklistFromJson(const QString &userId, const QJsonObject &o)
{
    BlacklistEntity b;
    b.userId = userId;
    // The object's "userId" means the blocked person here and is tried first; the account that
    // blocks comes from the argument. An entry without any of the four ids yields nothing, and the
    // caller leaves it out.
    b.targetUserId = textOr(o, {"userId", "targetUserId", "friendId", "id"});
    if (b.targetUserId.isEmpty())
        return std::nullopt;
    b.nickname = textOr(o, {"nickName", "nickname"});
    b.headImageThumb = textOr(o, {"headImage", "headImageThumb"});
    b.companyName = optionalText(o, "companyName");
    b.beautifulMark = optionalText(o, "beautifulMark");
    b.vipStatus = json::toInt(json::firstPresent(o, {"memberLevel", "vipStatus"}));
    b.isBfType = json::toInt(o.value(QLatin1String("isBfType")));
    b.createTime = createTimeOf(o.value(QLatin1String("createTime")));
    b.updatedAt = QDateTime::currentDateTime();
    return b;
}

// One query up front stands in for a query per friend. Rows flagged deleted are included, unlike
// in getFriend, so they too can lend their presence flags.
QHash<QString, FriendEntity> storedFriendsById(SqlConnection &c, const QString &userId)
{
    // Only the presence flags of a stored row are used, never its updatedAt.
    QHash<QString, FriendEntity> byId;
    for (FriendEntity &f : selectRowsWithoutTimes<FriendsTable>(c, "WHERE \"user_id\" = ?", userId))
        byId.insert(f.friendId, std::move(f));
    return byId;
}

std::optional<FriendEntity> lookup(const QHash<QString, FriendEntity> &byId, const QString &id)
{
    const auto it = byId.constFind(id);
    return it == byId.constEnd() ? std::nullopt : std::optional<FriendEntity>(*it);
}

// Friends of a snapshot merged by id in order of first appearance.
class FriendMerge final {
public:
    // The first entry for an id supplies the whole row; later ones change just the group, the
    // special care and the deleted flag. Entries without an id share the empty key and collapse
    // into one row, which saveFriendBootstrap then skips.
    void add(const FriendEntity &f)
    {
        const auto it = _index.constFind(f.friendId);
        if (it == _index.constEnd()) {
            _index.insert(f.friendId, _rows.size());
            _rows.append(f);
            return;
        }
        FriendEntity &base = _rows[*it];
        if (f.groupId)
            base.groupId = f.groupId;
        // Special care in one entry is enough, while deleted needs all entries to agree: true
        // followed by false gives true for care and false for deleted.
        base.isSpecialCare = base.isSpecialCare || f.isSpecialCare;
        base.deleted = base.deleted && f.deleted;
    }
    [[nodiscard]] const QList<FriendEntity> &rows() const { return _rows; }

private:
    QList<FriendEntity> _rows;
    // Maps a friend id to its position in _rows; positions hold because rows are appended and not
    // removed or reordered.
    QHash<QString, qsizetype> _index;
};

void setFriendFlag(SqlConnection &c, const char *column, const QString &userId, const QString &friendId, bool value)
{
    // The column name is spliced into the statement as text and so must be a literal from this
    // code; the other values are bound, in the order value, account, friend. A friend without a
    // row changes nothing, as no row is inserted.
    c.execute(std::string("UPDATE \"friends\" SET \"") + column + "\" = ? WHERE " + kOwned + " AND \"friend_id\" = ?",
              value, userId, friendId);
}

} // namespace

namespace {

// The keys a friend is read by, in the order of FriendKey.
enum FriendKey {
    FId, FFriendId, FUserId, FGroupId, FNickName, FNickname, FShowNickName, FShowNickname, FRemarkNickName,
    FHeadImage, FAvatar, FCompanyName, FIsDnd, FIsTop, FDeleted, FIsSpecialCare, FOnline, FIsBusy, FOnlineWeb,
    FOnlineApp, FMemberLevel, FVipStatus, FBeautifulMark, FIsBfType, FSortKeyInitial, FNoAllowHimLook, FNoLookHim,
    FriendKeyCount
};
// The enumerators are indexes into this array: FGroupId is 3 and kFriendKeys[3] is "groupId". A
// new key goes into the same place in both lists; the check below compares their lengths, not
// their order.
constexpr const char *kFriendKeys[] = {
    "id", "friendId", "userId", "groupId", "nickName", "nickname", "showNickName", "showNickname",
    "remarkNickName", "headImage", "avatar", "companyName", "isDnd", "isTop", "deleted", "isSpecialCare",
    "online", "isBusy", "onlineWeb", "onlineApp", "memberLevel", "vipStatus", "beautifulMark", "isBfType",
    "sortKeyInitial", "noAllowHimLook", "noLookHim"};
static_assert(std::size(kFriendKeys) == FriendKeyCount);

const json::KeyList &friendKeys()
{
    static const json::KeyList keys(kFriendKeys);
    return keys;
}

} // namespace

// Builds a whole row from one object. The stored row lends just online and isBusy; the other
// fields come from the object or the arguments, so a caller that wants to keep more must copy it
// over afterwards, as saveFriendFromJson does. The friendId can come out empty, which callers must
// test before they insert.
FriendEntity ContactStore::_parseFriendEntity(const QString &userId, const QJsonObject &json,
                                              const std::optional<FriendEntity> &stored,
                                              std::optional<qint64> groupId, bool isSpecialCare)
{
    // One pass over the object: a friend is read by some thirty keys, most of them absent.
    const json::Members m(friendKeys(), json);
    const auto text = [&m](std::initializer_list<int> keys) { return json::text(m.firstPresent(keys)); };
    // A key that is present decides, even when it says false; an absent one leaves the stored
    // state, or false for a new friend. With online stored as true, {} keeps true and {"online":
    // false} gives false. The member pointer lets one closure serve both flags.
    const auto presence = [&](FriendKey key, bool FriendEntity::*field) {
        if (m.contains(key))
            return friendFlag(m[key]);
        return stored ? (*stored).*field : false;
    };
    FriendEntity f;
    f.userId = userId;
    f.friendId = text({FId, FFriendId, FUserId});
    // A group passed in beats the one in the object. The test is on the optional, so a passed 0
    // counts as given.
    f.groupId = groupId ? groupId : json::intOf(m[FGroupId]);
    f.nickname = text({FNickName, FNickname});
    f.showNickName = text({FShowNickName, FShowNickname});
    f.remarkNickName = json::textOf(m[FRemarkNickName]);
    f.headImage = text({FHeadImage, FAvatar});
    f.companyName = json::textOf(m[FCompanyName]);
    f.isDnd = friendFlag(m[FIsDnd]);
    f.isTop = friendFlag(m[FIsTop]);
    f.deleted = friendFlag(m[FDeleted]);
    f.isSpecialCare = isSpecialCare || friendFlag(m[FIsSpecialCare]);
    f.online = presence(FOnline, &FriendEntity::online);
    f.isBusy = presence(FIsBusy, &FriendEntity::isBusy);
    f.onlineWeb = friendFlag(m[FOnlineWeb]);
    f.onlineApp = friendFlag(m[FOnlineApp]);
    f.vipStatus = json::toInt(m.firstPresent({FMemberLevel, FVipStatus}));
    f.beautifulMark = json::textOf(m[FBeautifulMark]);
    f.isBfType = json::toInt(m[FIsBfType]);
    f.sortKeyInitial = json::textOf(m[FSortKeyInitial]);
    f.noAllowHimLook = friendFlag(m[FNoAllowHimLook]);
    f.noLookHim = friendFlag(m[FNoLookHim]);
    // The same moment as the local clock's, without a time-zone look-up per row.
    f.updatedAt = QDateTime::currentDateTimeUtc();
    return f;
}

void ContactStore::saveFriendFromJson(SqlConnection &c, const QString &userId, const QJsonObject &json)
{
    const QString id = textOr(json, {"id", "friendId", "userId"});
    // getFriend passes over rows flagged deleted, so such a friend counts as new below and comes
    // back just when the object has one of the friend keys.
    const std::optional<FriendEntity> stored = id.isEmpty() ? std::nullopt : getFriend(c, userId, id);
    FriendEntity row = _parseFriendEntity(userId, json, stored);
    if (row.friendId.isEmpty()) {
        debugPrint(QStringLiteral("====== AppDatabase.saveFriendFromJson WARNING: skipped empty friendId, JSON: ")
                   + compactJson(json) + QStringLiteral(" ======"));
        return;
    }
    if (!stored) {
        // A key is enough, whatever its value: {"id": "7", "nickname": "A"} is ignored as a plain
        // user, while {"id": "7", "remarkNickName": null} is inserted.
        const bool friendKeys = json.contains(QLatin1String("friendId"))
            || json.contains(QLatin1String("remarkNickName")) || json.contains(QLatin1String("deleted"))
            || json.contains(QLatin1String("groupId"));
        if (!friendKeys) {
            debugPrint(QStringLiteral("====== AppDatabase.saveFriendFromJson: ignored inserting non-friend user ")
                       + row.friendId + QStringLiteral(" into friends table ======"));
            return;
        }
    } else {
        // The key is tested, not the value, because an absent remark and a null one look the same
        // in the parsed row.
        if (!json.contains(QLatin1String("remarkNickName")))
            row.remarkNickName = stored->remarkNickName;
        // No group in the parsed row means that the stored one stays, so this path moves a friend
        // to another group but does not reset the column to null.
        if (!row.groupId)
            row.groupId = stored->groupId;
        // A stored special care survives an object that says false; updateFriendSpecialCare can
        // clear it.
        row.isSpecialCare = row.isSpecialCare || stored->isSpecialCare;
    }
    // Every column is written, nulls included: a present null remark clears it.
    insertRow<FriendsTable>(c, row, InsertMode::OrReplace);
}

// Each part of the snapshot is treated differently: groups that are missing from it end up flagged
// deleted, the blacklist is replaced outright, and friends that are missing keep their rows. All
// JSON is parsed before the first write.
void ContactStore::saveFriendBootstrap(SqlConnection &c, const QString &userId, const QJsonObject &snapshot)
{
    debugPrint(QStringLiteral("====== DB.saveFriendBootstrap: START for userId = ") + userId
               + QStringLiteral(" ======"));
    try {
        c.transaction([&](SqlConnection &c) {
            const QJsonArray groups = snapshotList(
                snapshot,
                {"customGroups", "groups", "friendGroups", "userGroups", "friendGroupList", "customGroupList",
                 "groupList"},
                "friend groups");
            const QJsonArray friends = snapshotList(snapshot, {"friendList", "friends", "list", "userList"}, "friends");
            const QJsonArray specialCare = snapshotList(
                snapshot, {"specialCareList", "specialCare", "specialCares", "specialCareFriends", "specials"},
                "special care");
            const QJsonArray blacklist =
                snapshotList(snapshot, {"blacklistList", "blacklist", "blacklists", "blackList"}, "blacklist");

            const QHash<QString, FriendEntity> stored = storedFriendsById(c, userId);
            const auto parse = [&](const QJsonObject &o, std::optional<qint64> groupId, bool special) {
                return _parseFriendEntity(userId, o, lookup(stored, textOr(o, {"id", "friendId", "userId"})), groupId,
                                          special);
            };

            QList<FriendGroupEntity> groupRows;
            // Held back until the other lists are merged, so that the group a friend is listed
            // under overrides the "groupId" in the friend's own object.
            QList<FriendEntity> groupedFriends;
            for (const QJsonValue &item : groups) {
                const QJsonObject o = snapshotItem(item, "friend groups");
                FriendGroupEntity g;
                g.userId = userId;
                g.groupId = json::toInt(o.value(QLatin1String("groupId")));
                g.groupName = json::text(o.value(QLatin1String("groupName")));
                g.sortNo = json::toInt(o.value(QLatin1String("sortNo")));
                g.updatedAt = QDateTime::currentDateTime();
                groupRows.append(g);
                const QJsonValue members = o.value(QLatin1String("friends"));
                if (members.isUndefined() || members.isNull())
                    continue;
                if (!members.isArray())
                    throw InvalidDataError("friend snapshot: the friends of a group are not a list");
                for (const QJsonValue &m : members.toArray())
                    groupedFriends.append(parse(snapshotItem(m, "a group's friends"), g.groupId, false));
            }

            FriendMerge merged;
            for (const QJsonValue &item : friends)
                merged.add(parse(snapshotItem(item, "friends"), std::nullopt, false));
            for (const QJsonValue &item : specialCare)
                merged.add(parse(snapshotItem(item, "special care"), std::nullopt, true));
            for (const FriendEntity &f : groupedFriends)
                merged.add(f);

            QList<BlacklistEntity> blocked;
            for (const QJsonValue &item : blacklist) {
                if (auto b = blacklistFromJson(userId, snapshotItem(item, "blacklist")))
                    blocked.append(*b);
            }

            // Flag first, then rewrite: with groups 1 and 2 stored and just 2 in the snapshot,
            // both are flagged, 2 is replaced by its new row and 1 stays hidden from
            // getAllFriendGroups.
            c.execute("UPDATE \"friend_groups\" SET \"deleted\" = 1 WHERE \"user_id\" = ?", userId);
            for (const FriendGroupEntity &g : groupRows)
                insertRow<FriendGroupsTable>(c, g, InsertMode::OrReplace);
            for (const FriendEntity &f : merged.rows()) {
                if (f.friendId.isEmpty()) {
                    debugPrint(
                        QStringLiteral("====== DB.saveFriendBootstrap WARNING: skipped empty friendId for friend: ")
                        + f.nickname + QStringLiteral(" ======"));
                    continue;
                }
                insertRow<FriendsTable>(c, f, InsertMode::OrReplace);
            }

            // The friends must be in place by now, since localAddBlacklist fills a missing name or
            // picture from them. With the old entries gone, it can no longer take these from an
            // earlier import's blacklist row.
            c.execute("DELETE FROM \"blacklists\" WHERE \"user_id\" = ?", userId);
            // Each call opens a transaction of its own inside this one, so the loop relies on
            // c.transaction allowing nesting. It also removes the conversations with the blocked
            // person.
            for (const BlacklistEntity &b : blocked)
                localAddBlacklist(c, b);
        });
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== DB.saveFriendBootstrap: ERROR: ") + QString::fromUtf8(e.what())
                   + QStringLiteral(" ======"));
        throw;
    }
    debugPrint(QStringLiteral("====== DB.saveFriendBootstrap: SUCCESS ======"));
}

// Borrows the presence flags alone from stored rows: a remark or special care that the object
// lacks is not kept, unlike in saveFriendFromJson. Nor is there a test for friend keys, so an
// object with just an id becomes a row.
void ContactStore::saveFriendsFromJsonBatch(SqlConnection &c, const QString &userId, const QJsonArray &friends,
                                            std::optional<qint64> groupId)
{
    if (friends.isEmpty())
        return;
    c.transaction([&](SqlConnection &c) {
        const QHash<QString, FriendEntity> stored = storedFriendsById(c, userId);
        for (const QJsonValue &item : friends) {
            if (!item.isObject())
                continue;
            const QJsonObject o = item.toObject();
            const FriendEntity row =
                _parseFriendEntity(userId, o, lookup(stored, textOr(o, {"id", "friendId", "userId"})), groupId);
            if (!row.friendId.isEmpty())
                insertRow<FriendsTable>(c, row, InsertMode::OrReplace);
        }
    });
}

void ContactStore::localDeleteFriend(SqlConnection &c, const QString &userId, const QString &friendId,
                                     bool clearMessages)
{
    // An empty id would match every conversation without a target.
    if (friendId.isEmpty())
        return;
    c.transaction([&](SqlConnection &c) {
        deleteRows<FriendsTable>(c, std::string("WHERE ") + kOwned + " AND \"friend_id\" = ?", userId, friendId);
        // This return ends the closure normally, so the deletion above still counts.
        if (!clearMessages)
            return;
        const QString bare = SessionIdUtil::peerSessionId(friendId);
        // A conversation may be stored under the friend's id, the private id of the pair or the
        // bare peer id. When no pair id can be formed the bare one takes its place, and the
        // duplicate is then removed.
        QStringList ids{friendId, SessionIdUtil::privateSessionId(userId, friendId).value_or(bare), bare};
        ids.removeDuplicates();
        // As one JSON text the list needs a single parameter, whatever its length, and json_each
        // unpacks it inside SQL.
        const QString keys = jsonArrayText(ids);
        // The type test spares conversations of another type whose target_id happens to equal one
        // of these ids.
        deleteRows<SessionsTable>(c,
                                  "WHERE \"user_id\" = ? AND \"type\" = 1 AND (\"session_id\" IN (SELECT value FROM "
                                  "json_each(?)) OR \"target_id\" IN (SELECT value FROM json_each(?)))",
                                  userId, keys, keys);
        deleteRows<MessagesTable>(c,
                                  std::string("WHERE ") + kOwned
                                      + " AND \"session_id\" IN (SELECT value FROM json_each(?))",
                                  userId, keys);
    });
}

std::optional<FriendEntity> ContactStore::getFriend(SqlConnection &c, const QString &userId, const QString &friendId)
{
    return selectOne<FriendsTable>(c, "WHERE \"user_id\" = ? AND \"friend_id\" = ? AND \"deleted\" = 0", userId,
                                   friendId);
}

QList<FriendEntity> ContactStore::getAllFriends(SqlConnection &c, const QString &userId)
{
    return selectRows<FriendsTable>(c, "WHERE \"user_id\" = ? AND \"deleted\" = 0", userId);
}

QList<FriendEntity> ContactStore::getSortedFriends(SqlConnection &c, const QString &userId, std::optional<int> limit)
{
    const std::string tail = "WHERE \"user_id\" = ? AND \"deleted\" = 0 ORDER BY \"is_special_care\" DESC, "
                             "\"sort_key_initial\" ASC, \"nickname\" ASC";
    // No limit, 0 and a negative one all mean the full list; 20 gives the first 20 in the order
    // above.
    if (limit && *limit > 0)
        return selectRows<FriendsTable>(c, tail + " LIMIT ?", userId, *limit);
    return selectRows<FriendsTable>(c, tail, userId);
}

QList<FriendEntity> ContactStore::searchFriendsByKeyword(SqlConnection &c, const QString &userId,
                                                         const QString &keyword)
{
    const std::optional<QString> pattern = containsPattern(keyword);
    if (!pattern)
        return {};
    // One pattern is bound four times, once per column. A NULL remark makes its LIKE NULL, which
    // OR treats as no match.
    return selectRows<FriendsTable>(
        c,
        "WHERE \"user_id\" = ? AND \"deleted\" = 0 AND (lower(\"nickname\") LIKE ? ESCAPE '\\' OR "
        "lower(\"show_nick_name\") LIKE ? ESCAPE '\\' OR lower(\"remark_nick_name\") LIKE ? ESCAPE '\\' OR "
        "lower(\"friend_id\") LIKE ? ESCAPE '\\') ORDER BY \"nickname\" ASC",
        userId, *pattern, *pattern, *pattern, *pattern);
}

qint64 ContactStore::countDefaultFriends(SqlConnection &c, const QString &userId)
{
    // Both NULL and 0 stand for the default group. Of four friends with group NULL, 0, 3, and NULL
    // with special care, two are counted.
    return c
        .queryInteger("SELECT COUNT(\"friend_id\") FROM \"friends\" WHERE \"user_id\" = ? AND \"deleted\" = 0 AND "
                      "\"is_special_care\" = 0 AND (\"group_id\" IS NULL OR \"group_id\" = 0)",
                      userId)
        .value_or(0);
}

void ContactStore::moveFriendsToGroup(SqlConnection &c, const QString &userId, const QStringList &friendIds,
                                      std::optional<qint64> groupId)
{
    if (friendIds.isEmpty())
        return;
    // An empty optional writes NULL, which puts the friends in the default group that
    // countDefaultFriends counts. Ids without a row are ignored.
    c.execute("UPDATE \"friends\" SET \"group_id\" = ? WHERE \"user_id\" = ? AND \"friend_id\" IN (SELECT value FROM "
              "json_each(?))",
              groupId, userId, jsonArrayText(friendIds));
}

void ContactStore::updateFriendSpecialCare(SqlConnection &c, const QString &userId, const QString &friendId,
                                           bool value)
{
    setFriendFlag(c, "is_special_care", userId, friendId, value);
}

void ContactStore::updateFriendDnd(SqlConnection &c, const QString &userId, const QString &friendId, bool value)
{
    setFriendFlag(c, "is_dnd", userId, friendId, value);
}

void ContactStore::updateFriendTop(SqlConnection &c, const QString &userId, const QString &friendId, bool value)
{
    setFriendFlag(c, "is_top", userId, friendId, value);
}

void ContactStore::updateFriendMomentsPrivacy(SqlConnection &c, const QString &userId, const QString &friendId,
                                              std::optional<bool> noAllowHimLook, std::optional<bool> noLookHim)
{
    const auto shown = [](std::optional<bool> v) {
        return v ? (*v ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("null");
    };
    debugPrint(QStringLiteral("====== DB.updateFriendMomentsPrivacy: START. userId=%1, friendId=%2, noAllowHimLook=%3, "
                              "noLookHim=%4 ======")
                   .arg(userId, friendId, shown(noAllowHimLook), shown(noLookHim)));
    c.transaction([&](SqlConnection &c) {
        // Each flag is written just when it is given, so changing one leaves the other as it was.
        if (noAllowHimLook) {
            const int n = c.execute("UPDATE friends SET no_allow_him_look = ? WHERE user_id = ? AND friend_id = ?",
                                    *noAllowHimLook, userId, friendId);
            debugPrint(
                QStringLiteral("====== DB.updateFriendMomentsPrivacy noAllowHimLook rows updated: %1 ======").arg(n));
        }
        if (noLookHim) {
            const int n = c.execute("UPDATE friends SET no_look_him = ? WHERE user_id = ? AND friend_id = ?",
                                    *noLookHim, userId, friendId);
            debugPrint(QStringLiteral("====== DB.updateFriendMomentsPrivacy noLookHim rows updated: %1 ======").arg(n));
        }
        c.markTouched(FriendsTable::tableName);
    });
}

void ContactStore::updateFriendRemark(SqlConnection &c, const QString &userId, const QString &friendId,
                                      const QString &remark)
{
    // The remark is also copied into the group memberships and the name of the conversation, so
    // the three have to change together or one person would show under different names.
    c.transaction([&](SqlConnection &c) {
        c.execute("UPDATE \"friends\" SET \"remark_nick_name\" = ? WHERE \"user_id\" = ? AND \"friend_id\" = ?", remark,
                  userId, friendId);
        c.execute("UPDATE \"group_members\" SET \"remark_nick_name\" = ? WHERE \"user_id\" = ? AND "
                  "\"member_user_id\" = ?",
                  remark, userId, friendId);
        QString name = remark;
        // Clearing the remark falls back to the nickname: remark "" with nickname "Ann" renames
        // the conversation to "Ann". If that is empty too, the conversation keeps its name.
        if (name.isEmpty()) {
            if (const auto f = getFriend(c, userId, friendId))
                name = f->nickname;
        }
        if (name.isEmpty())
            return;
        c.execute(std::string("UPDATE \"sessions\" SET \"name\" = ? WHERE ") + kOwned
                      + " AND \"target_id\" = ? AND \"type\" = 1",
                  name, userId, friendId);
    });
}

void ContactStore::saveFriendGroup(SqlConnection &c, const FriendGroupEntity &group)
{
    FriendGroupEntity row = group;
    row.updatedAt = nowOr(row.updatedAt);
    insertRow<FriendGroupsTable>(c, row, InsertMode::OrReplace);
}

QList<FriendGroupEntity> ContactStore::getAllFriendGroups(SqlConnection &c, const QString &userId)
{
    return selectRows<FriendGroupsTable>(c, "WHERE \"user_id\" = ? AND \"deleted\" = 0 ORDER BY \"sort_no\" ASC",
                                         userId);
}

void ContactStore::deleteFriendGroup(SqlConnection &c, const QString &userId, qint64 groupId)
{
    // Here the group's row is removed, not flagged as in a snapshot import. Its members are kept
    // and land in the default group through the NULL.
    c.transaction([&](SqlConnection &c) {
        deleteRows<FriendGroupsTable>(c, "WHERE \"user_id\" = ? AND \"group_id\" = ?", userId, groupId);
        c.execute("UPDATE \"friends\" SET \"group_id\" = NULL WHERE \"user_id\" = ? AND \"group_id\" = ?", userId,
                  groupId);
    });
}

void ContactStore::localAddBlacklist(SqlConnection &c, const BlacklistEntity &entry)
{
    if (entry.userId.isEmpty() || entry.targetUserId.isEmpty()) {
        debugPrint(QStringLiteral("====== DB.localAddBlacklist WARNING: empty userId or targetUserId, skipped ======"));
        return;
    }
    c.transaction([&](SqlConnection &c) {
        const QString &me = entry.userId;
        const QString &target = entry.targetUserId;
        const auto stored
            = selectOne<BlacklistsTable>(c, "WHERE \"user_id\" = ? AND \"target_user_id\" = ?", me, target);
        BlacklistEntity row = entry;
        row.updatedAt = nowOr(row.updatedAt);
        // Sources in order: the entry, the stored blacklist row, then the friend row. An empty
        // name in the entry therefore does not wipe a stored one.
        if (row.nickname.isEmpty() && stored && !stored->nickname.isEmpty())
            row.nickname = stored->nickname;
        if (row.headImageThumb.isEmpty() && stored && !stored->headImageThumb.isEmpty())
            row.headImageThumb = stored->headImageThumb;
        // The friend is read just when a gap is left. Its row may be flagged deleted, as this
        // query does not filter on that.
        if (row.nickname.isEmpty() || row.headImageThumb.isEmpty()) {
            // The account's own row before a legacy one.
            const auto f = selectOne<FriendsTable>(
                c, std::string("WHERE ") + kOwned + " AND \"friend_id\" = ? ORDER BY \"user_id\" = '' ASC", me, target);
            if (f) {
                if (row.nickname.isEmpty()) {
                    // For remark "", shown name "Bo" and nickname "Bob", the result is "Bo"; the
                    // nickname is the last resort and is taken even if empty.
                    if (f->remarkNickName && !f->remarkNickName->isEmpty())
                        row.nickname = *f->remarkNickName;
                    else if (!f->showNickName.isEmpty())
                        row.nickname = f->showNickName;
                    else
                        row.nickname = f->nickname;
                }
                if (row.headImageThumb.isEmpty())
                    row.headImageThumb = f->headImage;
            }
        }
        insertRow<BlacklistsTable>(c, row, InsertMode::OrReplace);
        // Both orders of the pair are tried, so the conversation is found whichever of the two ids
        // came first when its id was made.
        const QStringList sessions{target, SessionIdUtil::privateSessionIdInOrder(me, target),
                                   SessionIdUtil::privateSessionIdInOrder(target, me)};
        // The conversations go but their messages stay; localRemoveBlacklist does not bring the
        // conversations back.
        deleteRows<SessionsTable>(c, "WHERE \"user_id\" = ? AND \"session_id\" IN (SELECT value FROM json_each(?))", me,
                                  jsonArrayText(sessions));
    });
}

void ContactStore::localRemoveBlacklist(SqlConnection &c, const QString &userId, const QString &targetUserId)
{
    deleteRows<BlacklistsTable>(c, "WHERE \"user_id\" = ? AND \"target_user_id\" = ?", userId, targetUserId);
}

QList<BlacklistEntity> ContactStore::getAllBlacklists(SqlConnection &c, const QString &userId)
{
    return selectRows<BlacklistsTable>(c, "WHERE \"user_id\" = ? ORDER BY \"create_time\" DESC", userId);
}
