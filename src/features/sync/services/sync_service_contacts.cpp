/*
 * Keeps a user's friends, friend groups and group summaries in the local database in step with the
 * server. Each incremental sync reads its stored cursor, asks the API for changes since then, and
 * applies them on the database worker; a cursor of 0 means no snapshot was taken yet and sends it
 * to the matching bootstrap instead. Every sync ends by logging its exceptions rather than passing
 * them on, so a caller sees no failure. The store functions below take an open connection, and the
 * ones applying changes write rows and cursor in one transaction, so neither moves ahead of the
 * other.
 */
#include "features/sync/services/contact_sync_store.h"
#include "features/sync/services/sync_service.h"

#include "core/common/debug_print.h"
#include "core/common/json_read.h"
#include "core/database/column_spec.h"
#include "core/database/contact_store.h"
#include "core/database/conversation_store.h"
#include "core/database/store_support.h"
#include "core/database/table_access.h"
#include "features/contacts/services/contacts_api_service.h"
#include "features/group/services/group_api_service.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <string>

namespace {

// A malformed item throws instead of being skipped, so one bad entry ends the whole list. The list
// name goes into the message because the caught text is what gets logged.
QJsonObject itemOf(const QJsonValue &v, const char *list)
{
    // The check comes first because toObject() on a non-object would quietly give an empty object.
    if (!v.isObject())
        throw InvalidDataError(std::string("an item of \"") + list + "\" is not an object");
    return v.toObject();
}

// These syncs count the number 1 as set too, unlike the home sync.
bool syncFlag(const QJsonValue &v)
{
    // A JSON bool decides directly. Otherwise only the text 1 counts, so the number 1 and the
    // string "1" are set, while 0 or the string "true" are not.
    if (v.isBool())
        return v.toBool();
    return json::textOf(v) == QLatin1String("1");
}

// Takes the companion by value because it stamps updatedAt before the upsert. Callers fill in just
// the cursor they are responsible for, next to the user id.
void writeCursor(SqlConnection &c, SyncCursorsCompanion companion)
{
    companion.updatedAt = QDateTime::currentDateTime();
    upsertRow<SyncCursorsTable>(c, companion);
}

// One row per user holds the friend and group cursors together; no row means that nothing was
// synced for this user yet.
std::optional<SyncCursorEntity> cursorRow(SqlConnection &c, const QString &userId)
{
    return selectOne<SyncCursorsTable>(c, "WHERE \"user_id\" = ?", userId);
}

// The summary row, then the group's conversation renamed when it exists.
void saveGroup(SqlConnection &c, const QString &userId, const QJsonObject &json)
{
    const auto row = ContactSyncStore::groupSummaryRow(userId, json);
    // An item without a group id cannot be keyed, so it is passed over and the rest of the list
    // goes on.
    if (!row)
        return;
    // Replaces the stored row as a whole, so a key absent from the item ends up as
    // groupSummaryRow's default and not as the earlier value. That includes quit: a group sent
    // again loses its mark unless the item sets it.
    insertRow<GroupSummariesTable>(c, *row, InsertMode::OrReplace);
    ConversationStore::updateGroupSessionInfo(c, userId, row->groupId,
                                              json::text(json::firstPresent(json, {"showGroupName", "name"})),
                                              json::text(json::firstPresent(json, {"headImageThumb", "headImage"})));
}

void saveGroups(SqlConnection &c, const QString &userId, const QJsonArray &groups, const char *list)
{
    // Runs in list order, so when a group appears twice the later item is written last.
    for (const QJsonValue &item : groups)
        saveGroup(c, userId, itemOf(item, list));
}

void logLine(const QString &operation, const QString &text)
{
    debugPrint(QStringLiteral("====== SyncService.") + operation + QLatin1Char(' ') + text
               + QStringLiteral(" ======"));
}

void logFailure(const QString &operation, const std::exception &e)
{
    logLine(operation, QStringLiteral("ERROR: ") + QString::fromUtf8(e.what()));
}

QString jsonText(const QJsonObject &o)
{
    return QString::fromUtf8(json::encode(o));
}

} // namespace

// ---------------------------------------------------------------- the four syncs

QCoro::Task<> SyncService::triggerContactsBootstrap(QString userId)
{
    const QString op = QStringLiteral("triggerContactsBootstrap");
    try {
        logLine(op, QStringLiteral("START: userId = ") + userId);
        const std::optional<QJsonObject> response = co_await ContactsApiService::fetchFriendBootstrap();
        logLine(op, QStringLiteral("API RESPONSE: ") + (response ? jsonText(*response) : QStringLiteral("null")));
        // Leaving here writes neither rows nor cursor, so a first-time user still has cursor 0 and
        // the next delta tries the bootstrap again.
        if (!response) {
            logLine(op, QStringLiteral("API response is null"));
            co_return;
        }
        const QJsonObject snapshot = ContactSyncStore::unwrapData(*response);
        logLine(op, QStringLiteral("data content keys: (") + snapshot.keys().join(QStringLiteral(", "))
                        + QLatin1Char(')'));
        // The snapshot is saved before the cursor. The other way round, a failed save would leave
        // a nonzero cursor, and later deltas would build on friends that were never stored.
        co_await _db.saveFriendBootstrap(userId, snapshot);
        // Not part of the snapshot's transaction: when it fails the cursor stays and the next delta bootstraps again.
        auto cursorTask
            = _db.worker().run([userId](SqlConnection &c) { ContactSyncStore::writeContactBootstrapCursor(c, userId); });
        co_await std::move(cursorTask);
        logLine(op, QStringLiteral("DB SAVE & CURSOR UPDATE SUCCESS"));
    } catch (const std::exception &e) {
        logFailure(op, e);
    }
}

// Cursor 0 leads to a full bootstrap; any other value asks only for what changed since then.
QCoro::Task<> SyncService::triggerContactsIncrementalSync(QString userId)
{
    const QString op = QStringLiteral("triggerContactsIncrementalSync");
    // Set only after the cursor was read successfully, so a database error while reading it does
    // not set off a bootstrap.
    bool bootstrap = false;
    try {
        auto sinceTask
            = _db.worker().run([userId](SqlConnection &c) { return ContactSyncStore::friendSinceTime(c, userId); });
        const qint64 since = co_await std::move(sinceTask);
        logLine(op, QStringLiteral("START: sinceTime = ") + QString::number(since));
        if (since == 0) {
            bootstrap = true;
        } else {
            const std::optional<QJsonObject> response = co_await ContactsApiService::fetchFriendChanges(since);
            logLine(op, QStringLiteral("API RESPONSE: ") + (response ? jsonText(*response) : QStringLiteral("null")));
            // Without a response the cursor stays put, and the next run asks for the same range
            // again.
            if (!response)
                co_return;
            const QJsonObject changes = ContactSyncStore::unwrapData(*response);
            // The job captures copies of the id, the changes and the old cursor, so it does not
            // lean on this coroutine's locals while the worker runs it.
            auto applyTask = _db.worker().run([userId, changes, since](SqlConnection &c) {
                ContactSyncStore::applyContactChanges(c, userId, changes, since);
            });
            co_await std::move(applyTask);
            logLine(op, QStringLiteral("SUCCESS"));
        }
    } catch (const std::exception &e) {
        logFailure(op, e);
    }
    // Awaited outside the try block; the bootstrap catches and logs its own failures under its own
    // operation name.
    if (bootstrap)
        co_await triggerContactsBootstrap(userId);
}

QCoro::Task<> SyncService::triggerGroupBootstrap(QString userId)
{
    const QString op = QStringLiteral("triggerGroupBootstrap");
    try {
        logLine(op, QStringLiteral("START for userId=") + userId);
        const std::optional<QJsonObject> response = co_await GroupApiService::fetchGroupBootstrap();
        logLine(op, QStringLiteral("API RESPONSE: ") + (response ? jsonText(*response) : QStringLiteral("null")));
        if (!response)
            co_return;
        // The payload is unwrapped first and then flattened into one array, so the emptiness test
        // covers the three possible lists together.
        const QJsonArray groups = ContactSyncStore::bootstrapGroups(ContactSyncStore::unwrapData(*response));
        // An empty snapshot leaves the version as it was, so the next delta asks for a snapshot again.
        if (groups.isEmpty())
            co_return;
        logLine(op, QStringLiteral("saving ") + QString::number(groups.size()) + QStringLiteral(" groups"));
        // Unlike the contacts bootstrap, rows and cursor go through a single job and a single
        // transaction here.
        auto applyTask = _db.worker().run(
            [userId, groups](SqlConnection &c) { ContactSyncStore::applyGroupBootstrap(c, userId, groups); });
        co_await std::move(applyTask);
        logLine(op, QStringLiteral("DB SAVE & CURSOR UPDATE SUCCESS"));
    } catch (const std::exception &e) {
        logFailure(op, e);
    }
}

QCoro::Task<> SyncService::triggerGroupIncrementalSync(QString userId)
{
    const QString op = QStringLiteral("triggerGroupIncrementalSync");
    bool bootstrap = false;
    try {
        auto sinceTask
            = _db.worker().run([userId](SqlConnection &c) { return ContactSyncStore::groupSinceVersion(c, userId); });
        const qint64 since = co_await std::move(sinceTask);
        logLine(op, QStringLiteral("START: sinceVersion = ") + QString::number(since));
        // applyGroupBootstrap stores at least 1, so 0 can only mean that no group snapshot has
        // been applied.
        if (since == 0) {
            bootstrap = true;
        } else {
            const std::optional<QJsonObject> response = co_await GroupApiService::fetchGroupChanges(since);
            logLine(op, QStringLiteral("API RESPONSE: ") + (response ? jsonText(*response) : QStringLiteral("null")));
            if (!response)
                co_return;
            const QJsonObject changes = ContactSyncStore::unwrapData(*response);
            auto applyTask = _db.worker().run([userId, changes, since](SqlConnection &c) {
                ContactSyncStore::applyGroupChanges(c, userId, changes, since);
            });
            co_await std::move(applyTask);
            logLine(op, QStringLiteral("SUCCESS"));
        }
    } catch (const std::exception &e) {
        logFailure(op, e);
    }
    // Reached with the flag set only when the stored version was 0. The bootstrap sends its own
    // request, as no delta was fetched on that path.
    if (bootstrap)
        co_await triggerGroupBootstrap(userId);
}

// ---------------------------------------------------------------- store side

QJsonObject ContactSyncStore::unwrapData(const QJsonObject &response)
{
    // Accepts both a wrapped and a bare payload: {"data": {...}} gives the inner object, while a
    // response whose data is missing, null or an array is returned unchanged.
    const QJsonValue inner = response.value(QLatin1String("data"));
    return inner.isObject() ? inner.toObject() : response;
}

qint64 ContactSyncStore::nextCursor(const QJsonObject &changes, const char *key, qint64 old)
{
    // A missing or non-integer cursor keeps the old one. With old = 500, a reply carrying 620
    // gives 620 and a reply without the key gives 500, so the next sync repeats the range instead
    // of falling back to 0 and a bootstrap.
    const QJsonValue v = changes.value(QLatin1String(key));
    return json::isInteger(v) ? v.toInteger() : old;
}

qint64 ContactSyncStore::friendSinceTime(SqlConnection &c, const QString &userId)
{
    const auto row = cursorRow(c, userId);
    // No row reads as 0, the value that makes the incremental sync bootstrap first.
    return row ? row->friendSinceTime : 0;
}

qint64 ContactSyncStore::groupSinceVersion(SqlConnection &c, const QString &userId)
{
    const auto row = cursorRow(c, userId);
    return row ? row->groupSinceVersion : 0;
}

void ContactSyncStore::writeContactBootstrapCursor(SqlConnection &c, const QString &userId)
{
    SyncCursorsCompanion cursor = SyncCursorsCompanion::insert(userId);
    // The stamp is this device's clock in milliseconds, not a value from the snapshot. It is
    // nonzero, which moves the next incremental sync onto the delta path; from then on
    // nextSinceTime from the server takes over.
    cursor.friendSinceTime = QDateTime::currentMSecsSinceEpoch();
    cursor.blacklistSinceTime = QDateTime::currentMSecsSinceEpoch();
    writeCursor(c, cursor);
}

void ContactSyncStore::applyContactChanges(SqlConnection &c, const QString &userId, const QJsonObject &changes,
                                           qint64 since)
{
    // Cursor and rows share this transaction, which is why the cursor may be written first: an
    // exception further down must not leave the cursor advanced without its changes. The steps
    // after it depend on their order, saves before deletes, so an id found in both updatedFriends
    // and deletedFriendIds is deleted.
    c.transaction([&](SqlConnection &tx) {
        SyncCursorsCompanion cursor = SyncCursorsCompanion::insert(userId);
        cursor.friendSinceTime = nextCursor(changes, "nextSinceTime", since);
        writeCursor(tx, cursor);

        if (const auto friends = json::optionalArray(changes, QStringLiteral("updatedFriends")))
            ContactStore::saveFriendsFromJsonBatch(tx, userId, *friends);

        if (const auto deleted = json::optionalArray(changes, QStringLiteral("deletedFriendIds"))) {
            QStringList ids;
            for (const QJsonValue &v : *deleted) {
                // Empty ids are dropped here, and an empty list skips the statement below.
                const QString id = json::text(v);
                if (!id.isEmpty())
                    ids << id;
            }
            // The ids are bound as one JSON array that SQLite's json_each expands, so the
            // statement has the same two parameters for one id or for thousands and cannot run
            // into the limit on bound variables.
            if (!ids.isEmpty())
                deleteRows<FriendsTable>(tx,
                                         std::string("WHERE ") + storesql::kOwned
                                             + " AND \"friend_id\" IN (SELECT value FROM json_each(?))",
                                         userId, storesql::jsonArrayText(ids));
        }

        if (const auto groups = json::optionalArray(changes, QStringLiteral("updatedGroups"))) {
            for (const QJsonValue &item : *groups) {
                const QJsonObject o = itemOf(item, "updatedGroups");
                const QJsonValue idValue = o.value(QLatin1String("groupId"));
                FriendGroupEntity row;
                row.userId = userId;
                // Integers are read at full 64-bit width; other shapes of the id go through
                // json::toInt.
                row.groupId = json::isInteger(idValue) ? idValue.toInteger() : json::toInt(idValue);
                row.groupName = json::text(o.value(QLatin1String("groupName")));
                row.sortNo = json::toInt(o.value(QLatin1String("sortNo")));
                row.deleted = false;
                row.updatedAt = QDateTime::currentDateTime();
                // The group row is written before its members, who are then saved with this
                // group's id.
                insertRow<FriendGroupsTable>(tx, row, InsertMode::OrReplace);
                const QJsonValue members = o.value(QLatin1String("friends"));
                // Without a friends array only the group itself is updated. Members listed here
                // are saved after the friend deletions above, so being listed in a group is the
                // later word on a friend.
                if (members.isArray())
                    ContactStore::saveFriendsFromJsonBatch(tx, userId, members.toArray(), row.groupId);
            }
        }

        if (const auto deleted = json::optionalArray(changes, QStringLiteral("deletedGroupIds"))) {
            for (const QJsonValue &v : *deleted) {
                const qint64 groupId = json::toInt(v);
                // Ids of 0 or below are ignored, so an unreadable entry does not delete a group.
                if (groupId > 0)
                    ContactStore::deleteFriendGroup(tx, userId, groupId);
            }
        }
    });
}

QJsonArray ContactSyncStore::bootstrapGroups(const QJsonObject &snapshot)
{
    QJsonArray all;
    // The lists are joined in this order without removing duplicates: two created and three joined
    // groups give five items. Keys that are absent or not arrays add nothing.
    for (const char *key : {"createdGroups", "joinedGroups", "groups"}) {
        const QJsonValue list = snapshot.value(QLatin1String(key));
        if (!list.isArray())
            continue;
        for (const QJsonValue &item : list.toArray())
            all.append(item);
    }
    return all;
}

void ContactSyncStore::applyGroupBootstrap(SqlConnection &c, const QString &userId, const QJsonArray &groups)
{
    c.transaction([&](SqlConnection &tx) {
        saveGroups(tx, userId, groups, "groups");
        SyncCursorsCompanion cursor = SyncCursorsCompanion::insert(userId);
        // The snapshot's version is not read from the payload, so this only moves the cursor off
        // 0: a stored 0 becomes 1 and the next sync asks for changes since 1, while a stored 57
        // stays 57. Taking the larger value keeps the cursor from going backwards.
        cursor.groupSinceVersion = std::max<qint64>(groupSinceVersion(tx, userId), 1);
        writeCursor(tx, cursor);
    });
}

void ContactSyncStore::applyGroupChanges(SqlConnection &c, const QString &userId, const QJsonObject &changes,
                                         qint64 since)
{
    // Updates run before removals inside one transaction. saveGroup may clear quit, so a group
    // found in both lists must be marked last to end up as quit.
    c.transaction([&](SqlConnection &tx) {
        SyncCursorsCompanion cursor = SyncCursorsCompanion::insert(userId);
        cursor.groupSinceVersion = nextCursor(changes, "nextSinceVersion", since);
        writeCursor(tx, cursor);

        if (const auto groups = json::optionalArray(changes, QStringLiteral("updatedGroups")))
            saveGroups(tx, userId, *groups, "updatedGroups");

        // Marked, not deleted: the row, its members and its conversation stay.
        if (const auto removed = json::optionalArray(changes, QStringLiteral("removedGroupIds"))) {
            for (const QJsonValue &v : *removed) {
                GroupSummariesCompanion quit;
                quit.quit = true;
                // An id without a stored row matches nothing, and no row is created for it.
                updateRows<GroupSummariesTable>(tx, quit, "WHERE \"user_id\" = ? AND \"group_id\" = ?", userId,
                                                json::text(v));
            }
        }
    });
}

std::optional<GroupSummaryEntity> ContactSyncStore::groupSummaryRow(const QString &userId, const QJsonObject &json)
{
    // Either key may carry the id. Everything else is optional, so the id alone decides whether a
    // row comes out.
    const QString groupId = json::text(json::firstPresent(json, {"id", "groupId"}));
    if (groupId.isEmpty())
        return std::nullopt;
    const auto value = [&](const char *key) { return json.value(QLatin1String(key)); };
    GroupSummaryEntity row;
    row.userId = userId;
    row.groupId = groupId;
    row.ownerId = json::text(value("ownerId"));
    row.name = json::text(value("name"));
    row.showGroupName = json::text(value("showGroupName"));
    row.headImage = json::text(value("headImage"));
    row.headImageThumb = json::text(value("headImageThumb"));
    row.remarkGroupName = json::textOf(value("remarkGroupName"));
    row.remarkNickName = json::textOf(value("remarkNickName"));
    // These four flags use syncFlag, so absent means false. The permission switches further down
    // use parseBool with a default of their own.
    row.isTop = syncFlag(value("isTop"));
    row.isDnd = syncFlag(value("isDnd"));
    row.isMuted = syncFlag(value("isMuted"));
    row.quit = syncFlag(value("quit"));
    row.memberVersion = json::toInt(value("memberVersion"));
    row.beautifulMark = json::textOf(value("beautifulMark"));
    row.isBfType = json::toInt(value("isBfType"));
    row.groupLevel = json::toInt(value("groupLevel"));
    row.isAllMuted = json::parseBool(value("isAllMuted"), false);
    // The defaults describe an unrestricted group: the isAllow switches and isApply fall back to
    // true, the isForbid switches and isAllMuted to false.
    row.isAllowInvite = json::parseBool(value("isAllowInvite"), true);
    row.isAllowShareCard = json::parseBool(value("isAllowShareCard"), true);
    row.isForbidForward = json::parseBool(value("isForbidForward"), false);
    row.isForbidSave = json::parseBool(value("isForbidSave"), false);
    row.isForbidCollect = json::parseBool(value("isForbidCollect"), false);
    row.isForbidViewMembers = json::parseBool(value("isForbidViewMembers"), false);
    row.isForbidAddFriend = json::parseBool(value("isForbidAddFriend"), false);
    row.isForbidModifyNick = json::parseBool(value("isForbidModifyNick"), false);
    row.isCloseMemberChangeNotice = json::parseBool(value("isCloseMemberChangeNotice"), false);
    row.isAllowSearchGroup = json::parseBool(value("isAllowSearchGroup"), true);
    row.isApply = json::parseBool(value("isApply"), true);
    row.updatedAt = QDateTime::currentDateTime();
    return row;
}
