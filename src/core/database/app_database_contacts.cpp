// The friend, friend-group, blacklist, group and member operations of
// AppDatabase: each runs its synchronous form on the worker; failures reach
// the caller. Wrappers return the worker's task directly: g++ 12 destroys a
// closure inside a co_await expression twice.
#include "core/database/app_database.h"

#include "core/database/contact_store.h"
#include "core/database/group_store.h"

// ---- friends

QCoro::Task<> AppDatabase::saveFriendFromJson(QString userId, QJsonObject json)
{
    // The closure holds its own copies of the arguments because this function is not a coroutine:
    // its parameters are gone once the task is returned, which may be before the closure has run.
    // Capturing by reference would leave it with dangling references. The closure uses no member,
    // so [=] does not capture this; naming a member inside would do so implicitly and tie the
    // closure to the lifetime of this object.
    return _worker->run([=](SqlConnection &c) { ContactStore::saveFriendFromJson(c, userId, json); });
}

QCoro::Task<> AppDatabase::saveFriendBootstrap(QString userId, QJsonObject snapshot)
{
    return _worker->run([=](SqlConnection &c) { ContactStore::saveFriendBootstrap(c, userId, snapshot); });
}

// The whole array goes into one closure, so a batch is one worker job and one task to await, not
// one per friend. An empty groupId is passed on as it is and stays distinct from a group id of 0.
QCoro::Task<> AppDatabase::saveFriendsFromJsonBatch(QString userId, QJsonArray friends, std::optional<qint64> groupId)
{
    return _worker->run(
        [=](SqlConnection &c) { ContactStore::saveFriendsFromJsonBatch(c, userId, friends, groupId); });
}

// The flag is handed to the same store call as the friend, so what it asks for belongs to the same
// worker job as the deletion and the caller has no second task to order after this one.
QCoro::Task<> AppDatabase::localDeleteFriend(QString userId, QString friendId, bool clearMessages)
{
    return _worker->run(
        [=](SqlConnection &c) { ContactStore::localDeleteFriend(c, userId, friendId, clearMessages); });
}

// The return inside the closure matters: the type of the task follows the result of the closure,
// so without it the task would carry no value and would not match the declared type.
QCoro::Task<std::optional<FriendEntity>> AppDatabase::getFriend(QString userId, QString friendId)
{
    return _worker->run([=](SqlConnection &c) { return ContactStore::getFriend(c, userId, friendId); });
}

// Runs the query of getFriend, so the watch and a single read give the same view of a friend. The
// table list has to follow the query: if getFriend came to read another table, that table must be
// named here too, or changes to it would not be covered. The callback has to accept an empty
// optional.
WatchHandle AppDatabase::watchFriend(QObject *context, QString userId, QString friendId,
                                     std::function<void(const std::optional<FriendEntity> &)> onFriend,
                                     WatchOptions options)
{
    // The callback is moved because it is not needed here again. The query closure does not name
    // it, so [=] neither copies it nor depends on the order in which the arguments are evaluated.
    // The context pointer also stays out of the closure, so the query never touches that object.
    return _worker->watch(
        context, {FriendsTable::tableName},
        [=](SqlConnection &c) { return ContactStore::getFriend(c, userId, friendId); }, std::move(onFriend), options);
}

QCoro::Task<QList<FriendEntity>> AppDatabase::getAllFriends(QString userId)
{
    return _worker->run([=](SqlConnection &c) { return ContactStore::getAllFriends(c, userId); });
}

// Uses the same store query as watchAllFriends, with an empty limit. getAllFriends goes through a
// different store function, so its order should not be assumed to match this one.
QCoro::Task<QList<FriendEntity>> AppDatabase::getSortedFriends(QString userId)
{
    return _worker->run(
        [=](SqlConnection &c) { return ContactStore::getSortedFriends(c, userId, std::nullopt); });
}

// The limit is captured once, when the watch is made, and is the same for each run of the query.
// To show a different number of friends, the caller has to start another watch.
WatchHandle AppDatabase::watchAllFriends(QObject *context, QString userId, std::optional<int> limit,
                                         std::function<void(const QList<FriendEntity> &)> onFriends,
                                         WatchOptions options)
{
    return _worker->watch(
        context, {FriendsTable::tableName},
        [=](SqlConnection &c) { return ContactStore::getSortedFriends(c, userId, limit); }, std::move(onFriends),
        options);
}

QCoro::Task<QList<FriendEntity>> AppDatabase::searchFriendsByKeyword(QString userId, QString keyword)
{
    return _worker->run(
        [=](SqlConnection &c) { return ContactStore::searchFriendsByKeyword(c, userId, keyword); });
}

// The query itself yields the number, so the callback receives a qint64 and no friend rows are
// handed over just to be counted.
WatchHandle AppDatabase::watchDefaultFriendsCount(QObject *context, QString userId,
                                                  std::function<void(qint64)> onCount, WatchOptions options)
{
    return _worker->watch(
        context, {FriendsTable::tableName},
        [=](SqlConnection &c) { return ContactStore::countDefaultFriends(c, userId); },
        std::move(onCount), options);
}

// One closure carries the full list of ids and the target, so the friends move in a single worker
// job. An empty groupId is a value of its own here: it reaches the store unchanged and is not
// turned into 0.
QCoro::Task<> AppDatabase::moveFriendsToGroup(QString userId, QStringList friendIds, std::optional<qint64> groupId)
{
    return _worker->run([=](SqlConnection &c) { ContactStore::moveFriendsToGroup(c, userId, friendIds, groupId); });
}

QCoro::Task<> AppDatabase::updateFriendSpecialCare(QString userId, QString friendId, bool value)
{
    return _worker->run([=](SqlConnection &c) { ContactStore::updateFriendSpecialCare(c, userId, friendId, value); });
}

QCoro::Task<> AppDatabase::updateFriendDnd(QString userId, QString friendId, bool value)
{
    return _worker->run([=](SqlConnection &c) { ContactStore::updateFriendDnd(c, userId, friendId, value); });
}

QCoro::Task<> AppDatabase::updateFriendTop(QString userId, QString friendId, bool value)
{
    return _worker->run([=](SqlConnection &c) { ContactStore::updateFriendTop(c, userId, friendId, value); });
}

// Each setting is optional so that an absent value stays distinct from false.
QCoro::Task<> AppDatabase::updateFriendMomentsPrivacy(QString userId, QString friendId,
                                                      std::optional<bool> noAllowHimLook,
                                                      std::optional<bool> noLookHim)
{
    return _worker->run([=](SqlConnection &c) {
        // Both settings have the same type, so swapping them would still compile; the order must
        // stay as in the signature.
        ContactStore::updateFriendMomentsPrivacy(c, userId, friendId, noAllowHimLook, noLookHim);
    });
}

QCoro::Task<> AppDatabase::updateFriendRemark(QString userId, QString friendId, QString remark)
{
    return _worker->run([=](SqlConnection &c) { ContactStore::updateFriendRemark(c, userId, friendId, remark); });
}

// ---- friend groups and blacklist

QCoro::Task<> AppDatabase::saveFriendGroup(FriendGroupEntity group)
{
    // No user id is passed beside the entity, so whatever the store needs to place the row must be
    // set in the group before the call.
    return _worker->run([=](SqlConnection &c) { ContactStore::saveFriendGroup(c, group); });
}

WatchHandle AppDatabase::watchAllFriendGroups(QObject *context, QString userId,
                                              std::function<void(const QList<FriendGroupEntity> &)> onGroups,
                                              WatchOptions options)
{
    return _worker->watch(
        context, {FriendGroupsTable::tableName},
        [=](SqlConnection &c) { return ContactStore::getAllFriendGroups(c, userId); }, std::move(onGroups), options);
}

// The group id is a plain number, unlike the optional one in moveFriendsToGroup, so a caller
// cannot ask for the absence of a group here.
QCoro::Task<> AppDatabase::deleteFriendGroup(QString userId, qint64 groupId)
{
    return _worker->run([=](SqlConnection &c) { ContactStore::deleteFriendGroup(c, userId, groupId); });
}

QCoro::Task<> AppDatabase::localAddBlacklist(BlacklistEntity entry)
{
    return _worker->run([=](SqlConnection &c) { ContactStore::localAddBlacklist(c, entry); });
}

// Both ids are strings and the compiler cannot tell them apart: the owner of the list comes first,
// the listed user second.
QCoro::Task<> AppDatabase::localRemoveBlacklist(QString userId, QString targetUserId)
{
    return _worker->run([=](SqlConnection &c) { ContactStore::localRemoveBlacklist(c, userId, targetUserId); });
}

WatchHandle AppDatabase::watchAllBlacklists(QObject *context, QString userId,
                                            std::function<void(const QList<BlacklistEntity> &)> onBlacklist,
                                            WatchOptions options)
{
    return _worker->watch(
        context, {BlacklistsTable::tableName},
        [=](SqlConnection &c) { return ContactStore::getAllBlacklists(c, userId); }, std::move(onBlacklist), options);
}

// ---- groups

QCoro::Task<> AppDatabase::updateGroupSummaryFromMap(QString userId, QString groupId, QJsonObject json)
{
    return _worker->run([=](SqlConnection &c) { GroupStore::updateGroupSummaryFromMap(c, userId, groupId, json); });
}

QCoro::Task<std::optional<GroupSummaryEntity>> AppDatabase::getGroupSummary(QString userId, QString groupId)
{
    return _worker->run([=](SqlConnection &c) { return GroupStore::getGroupSummary(c, userId, groupId); });
}

// Shares its query with getGroupSummary, so a change to that store function alters both the single
// read and what the callback receives.
WatchHandle AppDatabase::watchGroupSummary(QObject *context, QString userId, QString groupId,
                                           std::function<void(const std::optional<GroupSummaryEntity> &)> onGroup,
                                           WatchOptions options)
{
    return _worker->watch(
        context, {GroupSummariesTable::tableName},
        [=](SqlConnection &c) { return GroupStore::getGroupSummary(c, userId, groupId); }, std::move(onGroup),
        options);
}

QCoro::Task<QList<GroupSummaryEntity>> AppDatabase::getAllGroups(QString userId)
{
    return _worker->run([=](SqlConnection &c) { return GroupStore::getAllGroups(c, userId); });
}

// This watch runs getGroupList, while getAllGroups runs the store function of its own name. The
// two results should not be assumed to hold the same groups or the same order.
WatchHandle AppDatabase::watchAllGroupSummaries(QObject *context, QString userId,
                                                std::function<void(const QList<GroupSummaryEntity> &)> onGroups,
                                                WatchOptions options)
{
    return _worker->watch(
        context, {GroupSummariesTable::tableName},
        [=](SqlConnection &c) { return GroupStore::getGroupList(c, userId); }, std::move(onGroups), options);
}

QCoro::Task<QList<GroupSummaryEntity>> AppDatabase::searchGroupsByKeyword(QString userId, QString keyword)
{
    return _worker->run(
        [=](SqlConnection &c) { return GroupStore::searchGroupsByKeyword(c, userId, keyword); });
}

QCoro::Task<> AppDatabase::markGroupAsQuit(QString userId, QString groupId)
{
    return _worker->run([=](SqlConnection &c) { GroupStore::markGroupAsQuit(c, userId, groupId); });
}

// Takes the value to store, so it can set the state either way; markGroupAsQuit has no such
// argument and goes through a separate store function.
QCoro::Task<> AppDatabase::updateGroupQuit(QString userId, QString groupId, bool value)
{
    return _worker->run([=](SqlConnection &c) { GroupStore::updateGroupQuit(c, userId, groupId, value); });
}

QCoro::Task<> AppDatabase::saveGroupSummary(GroupSummaryEntity row)
{
    // The row is moved into the closure, which spares the second copy that [=] would make. The
    // closure is not mutable, so the store sees the row as const.
    return _worker->run([row = std::move(row)](SqlConnection &c) { GroupStore::saveGroupSummary(c, row); });
}

QCoro::Task<> AppDatabase::updateGroupAllMuted(QString userId, QString groupId, bool value)
{
    return _worker->run([=](SqlConnection &c) { GroupStore::updateGroupAllMuted(c, userId, groupId, value); });
}

QCoro::Task<> AppDatabase::updateGroupForbidModifyNick(QString userId, QString groupId, bool value)
{
    return _worker->run(
        [=](SqlConnection &c) { GroupStore::updateGroupForbidModifyNick(c, userId, groupId, value); });
}

QCoro::Task<> AppDatabase::updateGroupAllowShareCard(QString userId, QString groupId, bool value)
{
    return _worker->run([=](SqlConnection &c) { GroupStore::updateGroupAllowShareCard(c, userId, groupId, value); });
}

QCoro::Task<> AppDatabase::updateGroupAllowInvite(QString userId, QString groupId, bool value)
{
    return _worker->run([=](SqlConnection &c) { GroupStore::updateGroupAllowInvite(c, userId, groupId, value); });
}

// Three strings stand side by side: the user id, the group, then the member. The order is the same
// in the other calls here that take all three, and a swap would compile without a warning.
QCoro::Task<> AppDatabase::updateGroupMemberMuted(QString userId, QString groupId, QString memberUserId, bool value)
{
    return _worker->run(
        [=](SqlConnection &c) { GroupStore::updateGroupMemberMuted(c, userId, groupId, memberUserId, value); });
}

QCoro::Task<> AppDatabase::updateGroupMemberManager(QString userId, QString groupId, QString memberUserId, bool value)
{
    return _worker->run(
        [=](SqlConnection &c) { GroupStore::updateGroupMemberManager(c, userId, groupId, memberUserId, value); });
}

// ---- group members

QCoro::Task<> AppDatabase::saveGroupMembers(QList<GroupMemberEntity> members)
{
    // The members are the only argument, so each entity has to carry the ids that place it. An
    // empty list gives the store nothing that names a group.
    return _worker->run([=](SqlConnection &c) { GroupStore::saveGroupMembers(c, members); });
}

// The user and group are passed apart from the rows, so the target group is known even when the
// list is empty. That is the difference from saveGroupMembers, where the ids can only come from
// the entities.
QCoro::Task<> AppDatabase::replaceGroupMembers(QString userId, QString groupId, QList<GroupMemberEntity> members)
{
    return _worker->run([=](SqlConnection &c) { GroupStore::replaceGroupMembers(c, userId, groupId, members); });
}

// The ids travel as one list, so removing several members takes one worker job and one task.
QCoro::Task<> AppDatabase::deleteGroupMembers(QString userId, QString groupId, QStringList memberUserIds)
{
    return _worker->run(
        [=](SqlConnection &c) { GroupStore::deleteGroupMembers(c, userId, groupId, memberUserIds); });
}

QCoro::Task<QList<GroupMemberEntity>> AppDatabase::getGroupMembers(QString userId, QString groupId)
{
    return _worker->run([=](SqlConnection &c) { return GroupStore::getGroupMembers(c, userId, groupId); });
}

QCoro::Task<std::optional<GroupMemberEntity>> AppDatabase::getGroupMember(QString userId, QString groupId,
                                                                          QString memberUserId)
{
    return _worker->run(
        [=](SqlConnection &c) { return GroupStore::getGroupMember(c, userId, groupId, memberUserId); });
}

// Friends are watched as well as members, so the watch also covers changes to friend rows.
// Removing that table would narrow it to the member table alone. The query is the one behind
// getGroupMember, so both give the same view of a member.
WatchHandle AppDatabase::watchGroupMember(QObject *context, QString userId, QString groupId, QString memberUserId,
                                          std::function<void(const std::optional<GroupMemberEntity> &)> onMember,
                                          WatchOptions options)
{
    return _worker->watch(
        context, {GroupMembersTable::tableName, FriendsTable::tableName},
        [=](SqlConnection &c) { return GroupStore::getGroupMember(c, userId, groupId, memberUserId); },
        std::move(onMember), options);
}
