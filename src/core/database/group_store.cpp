/*
 * Stores an account's groups and their members as rows keyed by user id and group id, through
 * synchronous calls on the connection handed in; nothing is kept between calls. A JSON map from
 * outside is merged into the stored summary, written back as a whole row, and two of its values
 * are then mirrored to the group's session row. Single flags bypass that merge and update one
 * column in place. Member reads overlay the account's friend names on the stored rows, while
 * member writes run in transactions that nest, so replacing a list is one unit.
 */
#include "core/database/group_store.h"

#include "core/common/json_read.h"
#include "core/common/session_id_util.h"
#include "core/database/session_store.h"
#include "core/database/store_support.h"
#include "core/database/table_access.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <string>

namespace {

using storesql::containsPattern;
using storesql::jsonArrayText;

// The text form of the first present key (nothing when it has none).
OptText firstText(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    return json::textOf(json::firstPresent(o, keys));
}

// The twelve permission flags take the map's value or their default, on new
// and existing rows alike: a map without a flag resets it.
void readPermissionFlags(GroupSummaryEntity &row, const QJsonObject &json)
{
    // A missing key reads as an undefined JSON value, for which the fallback is passed along.
    const auto flag = [&json](const char *key, bool fallback) {
        return json::parseBool(json.value(QLatin1String(key)), fallback);
    };
    row.isAllMuted = flag("isAllMuted", false);
    // The four flags that fall back to true are this one, isAllowShareCard, isAllowSearchGroup and
    // isApply; the other eight fall back to false.
    row.isAllowInvite = flag("isAllowInvite", true);
    row.isAllowShareCard = flag("isAllowShareCard", true);
    row.isForbidForward = flag("isForbidForward", false);
    row.isForbidSave = flag("isForbidSave", false);
    row.isForbidCollect = flag("isForbidCollect", false);
    row.isForbidViewMembers = flag("isForbidViewMembers", false);
    row.isForbidAddFriend = flag("isForbidAddFriend", false);
    row.isForbidModifyNick = flag("isForbidModifyNick", false);
    row.isCloseMemberChangeNotice = flag("isCloseMemberChangeNotice", false);
    row.isAllowSearchGroup = flag("isAllowSearchGroup", true);
    row.isApply = flag("isApply", true);
}

// The column name is spliced into the SQL because an identifier cannot be bound, so pass only
// literals from the code, as the callers here do. Without a matching row nothing changes and no
// row is created.
void setSummaryFlag(SqlConnection &c, const char *column, const QString &userId, const QString &groupId, bool value)
{
    c.execute(std::string("UPDATE \"group_summaries\" SET \"") + column
                  + "\" = ? WHERE \"user_id\" = ? AND \"group_id\" = ?",
              value, userId, groupId);
}

// Members joined with the account's friend row of the same user, whatever its
// deleted flag; `where` continues the WHERE clause.
QList<GroupMemberEntity> membersWithFriendNames(SqlConnection &c, const std::string &where, const QString &userId,
                                                const QString &groupId, const std::optional<QString> &memberUserId)
{
    // The LEFT JOIN keeps members who are not friends. The friend columns get "f." aliases because
    // both tables have a column for the user id and may share other names.
    const std::string sql = "SELECT " + schemaOf<GroupMembersTable>().selectList(true)
        + ", \"friends\".\"friend_id\" AS \"f.friend_id\", \"friends\".\"nickname\" AS \"f.nickname\", "
          "\"friends\".\"remark_nick_name\" AS \"f.remark_nick_name\" FROM \"group_members\" LEFT JOIN \"friends\" ON "
          "\"friends\".\"user_id\" = ? AND \"friends\".\"friend_id\" = \"group_members\".\"member_user_id\" WHERE "
          "\"group_members\".\"user_id\" = ? AND \"group_members\".\"group_id\" = ? "
        + where;
    StatementRef s = c.prepare(sql);
    // Binding follows the order of the placeholders: the user id for the join, the same id for the
    // WHERE, then the group id. `where` must therefore hold exactly one placeholder when a member
    // id is passed and none otherwise.
    if (memberUserId)
        sqlbind::bindAll(*s, userId, userId, groupId, *memberUserId);
    else
        sqlbind::bindAll(*s, userId, userId, groupId);
    QList<GroupMemberEntity> rows;
    while (s->executeStep()) {
        GroupMemberEntity m = mapRow<GroupMembersTable>(*s, GroupMembersTable::tableName);
        // The join matches on friend_id, so a matched friend never has it null; null here means
        // the member is no friend and keeps the names of the member row.
        if (!s->getColumn("f.friend_id").isNull()) {
            const SQLite::Column nickname = s->getColumn("f.nickname");
            const QString friendName = nickname.isNull() ? QString() : sqlvalue::readText(nickname);
            // An empty friend name must not blank the member's own: with showNickName "Bob", a
            // friend nickname "Robert" gives "Robert", while "" leaves "Bob". Only the returned
            // entity changes, so passing it to saveGroupMembers would store the friend's name in
            // the member row.
            if (!friendName.isEmpty())
                m.showNickName = friendName;
            const SQLite::Column remark = s->getColumn("f.remark_nick_name");
            const QString friendRemark = remark.isNull() ? QString() : sqlvalue::readText(remark);
            if (!friendRemark.isEmpty())
                m.remarkNickName = friendRemark;
        }
        rows.append(std::move(m));
    }
    return rows;
}

} // namespace

// Reads, merges and writes back without opening a transaction, so the summary and session writes
// are one unit only when the caller runs this inside one.
void GroupStore::updateGroupSummaryFromMap(SqlConnection &c, const QString &userId, const QString &groupId,
                                           const QJsonObject &json)
{
    const auto has = [&json](const char *key) { return json.contains(QLatin1String(key)); };
    const auto text = [&json](const char *key) { return json::textOf(json.value(QLatin1String(key))); };
    const auto integer = [&json](const char *key) { return json::toInt(json.value(QLatin1String(key))); };

    // Key order is precedence: {"showGroupName": "A", "name": "B"} gives "A", which then also
    // becomes the row's name.
    const OptText name = firstText(json, {"showGroupName", "name", "groupName"});
    const OptText headImage = text("headImage");
    // A map with only headImage sets the thumbnail too, so a stored thumbnail of the previous
    // picture does not linger.
    const OptText headImageThumb = text("headImageThumb") ? text("headImageThumb") : headImage;
    // Stays unset when neither key is present, which lets an existing row keep its quit state;
    // "quit" wins over "isQuit".
    std::optional<bool> quit;
    if (has("quit"))
        quit = json::parseBool(json.value(QLatin1String("quit")));
    else if (has("isQuit"))
        quit = json::parseBool(json.value(QLatin1String("isQuit")));

    const std::optional<GroupSummaryEntity> stored = getGroupSummary(c, userId, groupId);
    GroupSummaryEntity row;
    if (!stored) {
        row.userId = userId;
        row.groupId = groupId;
        // The owner falls back from ownerId to sendId and finally to the account itself.
        row.ownerId = firstText(json, {"ownerId", "sendId"}).value_or(userId);
        row.name = name.value_or(QString());
        row.showGroupName = row.name;
        row.headImage = headImage.value_or(QString());
        row.headImageThumb = headImageThumb.value_or(QString());
        row.quit = quit.value_or(false);
        row.beautifulMark = text("beautifulMark");
        row.isBfType = integer("isBfType");
        row.groupLevel = integer("groupLevel");
        row.updatedAt = QDateTime::currentDateTimeUtc();
    } else {
        // Starts from the stored row because the write below replaces all of it: a field the map
        // does not mention would otherwise be lost.
        row = *stored;
        if (name && !name->isEmpty())
            row.name = *name;
        // Unlike the name and the images, this and the remark and mark fields are not tested for
        // emptiness, only for a text having been read.
        if (const OptText show = text("showGroupName"))
            row.showGroupName = *show;
        if (headImage && !headImage->isEmpty())
            row.headImage = *headImage;
        if (headImageThumb && !headImageThumb->isEmpty())
            row.headImageThumb = *headImageThumb;
        if (const OptText remark = text("remarkGroupName"))
            row.remarkGroupName = remark;
        if (const OptText remark = text("remarkNickName"))
            row.remarkNickName = remark;
        if (quit)
            row.quit = *quit;
        if (const OptText mark = text("beautifulMark"))
            row.beautifulMark = mark;
        // Tests the key rather than the value, so a present key overwrites the stored number with
        // whatever toInt makes of it.
        if (has("isBfType"))
            row.isBfType = integer("isBfType");
        if (has("groupLevel"))
            row.groupLevel = integer("groupLevel");
    }
    readPermissionFlags(row, json);
    insertRow<GroupSummariesTable>(c, row, InsertMode::OrReplace);

    // An id that already carries the prefix, such as "group_42", serves as the session id
    // unchanged.
    const QString sessionId
        = groupId.startsWith(QLatin1String("group_")) ? groupId : SessionIdUtil::groupSessionId(groupId);
    // A group without a session is normal here: the summary is already saved and no session is
    // created.
    const std::optional<SessionEntity> session = SessionStore::getSession(c, userId, sessionId);
    if (!session)
        return;
    // Only the mirrored columns: a whole-row write-back could undo a message
    // update that landed since the read.
    SessionsCompanion mirror;
    if (has("isBfType"))
        mirror.isBfType = integer("isBfType");
    // The group's level is kept under another name in the session row: memberLevel.
    if (has("groupLevel"))
        mirror.memberLevel = integer("groupLevel");
    // Stamped even when the map held neither mirrored key, so every merge touches an existing
    // session's time.
    mirror.updatedAt = QDateTime::currentDateTimeUtc();
    updateRows<SessionsTable>(c, mirror, "WHERE \"id\" = ?", session->id);
}

std::optional<GroupSummaryEntity> GroupStore::getGroupSummary(SqlConnection &c, const QString &userId,
                                                              const QString &groupId)
{
    return selectOne<GroupSummariesTable>(c, "WHERE \"user_id\" = ? AND \"group_id\" = ?", userId, groupId);
}

QList<GroupSummaryEntity> GroupStore::getAllGroups(SqlConnection &c, const QString &userId)
{
    // Includes groups that were quit, and promises no order.
    return selectRows<GroupSummariesTable>(c, "WHERE \"user_id\" = ?", userId);
}

QList<GroupSummaryEntity> GroupStore::getGroupList(SqlConnection &c, const QString &userId)
{
    // The group id breaks ties in is_top, which keeps the order the same from call to call.
    return selectRows<GroupSummariesTable>(
        c, "WHERE \"user_id\" = ? AND \"quit\" = 0 ORDER BY \"is_top\" DESC, \"group_id\" ASC", userId);
}

QList<GroupSummaryEntity> GroupStore::searchGroupsByKeyword(SqlConnection &c, const QString &userId,
                                                            const QString &keyword)
{
    const std::optional<QString> pattern = containsPattern(keyword);
    // A keyword that yields no pattern finds nothing, rather than every group.
    if (!pattern)
        return {};
    // One pattern is bound four times, once per column. A null remark makes its own comparison
    // null, which the OR ignores, so the group can still match by another column.
    return selectRows<GroupSummariesTable>(
        c,
        "WHERE \"user_id\" = ? AND \"quit\" = 0 AND (lower(\"name\") LIKE ? ESCAPE '\\' OR lower(\"show_group_name\") "
        "LIKE ? ESCAPE '\\' OR lower(\"remark_group_name\") LIKE ? ESCAPE '\\' OR lower(\"group_id\") LIKE ? ESCAPE "
        "'\\') ORDER BY \"name\" ASC",
        userId, *pattern, *pattern, *pattern, *pattern);
}

// The row stays: getGroupList and searchGroupsByKeyword skip it from now on, while getAllGroups
// and getGroupSummary still return it.
void GroupStore::markGroupAsQuit(SqlConnection &c, const QString &userId, const QString &groupId)
{
    setSummaryFlag(c, "quit", userId, groupId, true);
}

void GroupStore::updateGroupQuit(SqlConnection &c, const QString &userId, const QString &groupId, bool value)
{
    setSummaryFlag(c, "quit", userId, groupId, value);
}

// Replaces the whole row with the entity as given, its updatedAt included, so fill every field,
// for instance by starting from getGroupSummary.
void GroupStore::saveGroupSummary(SqlConnection &c, const GroupSummaryEntity &row)
{
    insertRow<GroupSummariesTable>(c, row, InsertMode::OrReplace);
}

// Holds only until the next updateGroupSummaryFromMap, which resets the flag when its map lacks
// isAllMuted; the same goes for the three permission setters below.
void GroupStore::updateGroupAllMuted(SqlConnection &c, const QString &userId, const QString &groupId, bool value)
{
    setSummaryFlag(c, "is_all_muted", userId, groupId, value);
}

void GroupStore::updateGroupForbidModifyNick(SqlConnection &c, const QString &userId, const QString &groupId,
                                             bool value)
{
    setSummaryFlag(c, "is_forbid_modify_nick", userId, groupId, value);
}

void GroupStore::updateGroupAllowShareCard(SqlConnection &c, const QString &userId, const QString &groupId,
                                           bool value)
{
    setSummaryFlag(c, "is_allow_share_card", userId, groupId, value);
}

void GroupStore::updateGroupAllowInvite(SqlConnection &c, const QString &userId, const QString &groupId, bool value)
{
    setSummaryFlag(c, "is_allow_invite", userId, groupId, value);
}

void GroupStore::updateGroupMemberMuted(SqlConnection &c, const QString &userId, const QString &groupId,
                                        const QString &memberUserId, bool value)
{
    c.execute("UPDATE \"group_members\" SET \"is_muted\" = ? WHERE \"user_id\" = ? AND \"group_id\" = ? AND "
              "\"member_user_id\" = ?",
              value, userId, groupId, memberUserId);
}

void GroupStore::updateGroupMemberManager(SqlConnection &c, const QString &userId, const QString &groupId,
                                          const QString &memberUserId, bool value)
{
    c.execute("UPDATE \"group_members\" SET \"is_manager\" = ? WHERE \"user_id\" = ? AND \"group_id\" = ? AND "
              "\"member_user_id\" = ?",
              value, userId, groupId, memberUserId);
}

void GroupStore::saveGroupMembers(SqlConnection &c, const QList<GroupMemberEntity> &members)
{
    if (members.isEmpty())
        return;
    // Joins the transaction replaceGroupMembers has open when called from there; on its own it
    // makes the list all or nothing.
    c.transaction([&](SqlConnection &c) {
        for (const GroupMemberEntity &m : members) {
            if (m.updatedAt.isValid()) {
                insertRow<GroupMembersTable>(c, m, InsertMode::OrReplace);
            } else {
                // The list is const, so the time goes on a copy; members that bring a valid time
                // keep it.
                GroupMemberEntity stamped = m;
                stamped.updatedAt = QDateTime::currentDateTimeUtc();
                insertRow<GroupMembersTable>(c, stamped, InsertMode::OrReplace);
            }
        }
    });
}

void GroupStore::replaceGroupMembers(SqlConnection &c, const QString &userId, const QString &groupId,
                                     const QList<GroupMemberEntity> &members)
{
    // Delete and insert share one transaction, so a failing insert brings the old members back. An
    // empty list just clears the group. New rows are stored under the ids they carry themselves,
    // which are not compared with userId and groupId.
    c.transaction([&](SqlConnection &c) {
        deleteRows<GroupMembersTable>(c, "WHERE \"user_id\" = ? AND \"group_id\" = ?", userId, groupId);
        saveGroupMembers(c, members);
    });
}

void GroupStore::deleteGroupMembers(SqlConnection &c, const QString &userId, const QString &groupId,
                                    const QStringList &memberUserIds)
{
    if (memberUserIds.isEmpty())
        return;
    // The ids travel as one JSON array in a single parameter, so the SQL text stays the same for
    // two ids or two thousand and does not run into SQLite's limit on bound variables.
    deleteRows<GroupMembersTable>(
        c, "WHERE \"user_id\" = ? AND \"group_id\" = ? AND \"member_user_id\" IN (SELECT value FROM json_each(?))",
        userId, groupId, jsonArrayText(memberUserIds));
}

QList<GroupMemberEntity> GroupStore::getGroupMembers(SqlConnection &c, const QString &userId, const QString &groupId)
{
    return membersWithFriendNames(c, "AND \"group_members\".\"quit\" = 0", userId, groupId, std::nullopt);
}

std::optional<GroupMemberEntity> GroupStore::getGroupMember(SqlConnection &c, const QString &userId,
                                                            const QString &groupId, const QString &memberUserId)
{
    // Does not filter on quit, so a member who left is still found here although getGroupMembers
    // omits them.
    const QList<GroupMemberEntity> rows = membersWithFriendNames(
        c, "AND \"group_members\".\"member_user_id\" = ? LIMIT 1", userId, groupId, memberUserId);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}
