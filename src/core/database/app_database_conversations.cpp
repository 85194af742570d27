// The conversation and user-cache operations of AppDatabase: each runs its
// synchronous form on the worker; failures reach the caller. The wrappers
// return the worker task directly: see app_database_messages.cpp on closures.
#include "core/database/app_database.h"

#include "core/common/debug_print.h"
#include "core/database/conversation_store.h"
#include "core/database/user_store.h"

QCoro::Task<std::optional<SessionEntity>> AppDatabase::getSessionByTargetId(QString userId, QString id)
{
    return _worker->run(
        [=](SqlConnection &c) { return ConversationStore::getSessionByTargetId(c, userId, id); });
}

QCoro::Task<QList<SessionEntity>> AppDatabase::getAllSessions(QString userId)
{
    return _worker->run([=](SqlConnection &c) { return ConversationStore::getAllSessions(c, userId); });
}

// Shares its query with getAllSessions, so the watch and the single read deliver the same sessions
// in the same order.
WatchHandle AppDatabase::watchAllSessions(QObject *context, QString userId,
                                          std::function<void(const QList<SessionEntity> &)> onSessions,
                                          WatchOptions options)
{
    return _worker->watch(
        context, {SessionsTable::tableName},
        [=](SqlConnection &c) { return ConversationStore::getAllSessions(c, userId); }, std::move(onSessions),
        options);
}

// Calls a store function of its own and takes no limit; the list watches below go through
// querySessionsWithDetail instead. A change to one has to be checked against the other.
QCoro::Task<QList<SessionWithDetail>> AppDatabase::getSessionsWithDetail(QString userId)
{
    return _worker->run(
        [=](SqlConnection &c) { return ConversationStore::getSessionsWithDetail(c, userId); });
}

// The friends table is named beside the sessions table, so a change to a friend row is covered
// even when no session row has changed.
WatchHandle AppDatabase::watchSessionsWithDetail(QObject *context, QString userId, std::optional<int> limit,
                                                 std::function<void(const QList<SessionWithDetail> &)> onSessions,
                                                 WatchOptions options)
{
    return _worker->watch(
        context, {SessionsTable::tableName, FriendsTable::tableName},
        [=](SqlConnection &c) { return ConversationStore::querySessionsWithDetail(c, userId, limit); },
        std::move(onSessions), options);
}

// Two closures feed the page. The first reads it from the start up to a given length; the second
// lengthens rows already held by reading only what follows them. Both must use the same order, or
// the extended page would repeat or skip sessions. They capture just the user id, since the length
// is passed in on each call and may differ from the initial limit.
PagedWatch AppDatabase::watchSessionsPage(QObject *context, QString userId, int limit,
                                          std::function<void(const QList<SessionWithDetail> &)> onSessions,
                                          WatchOptions options)
{
    return _worker->watchPage(
        context, {SessionsTable::tableName, FriendsTable::tableName}, limit,
        [userId](SqlConnection &c, int length) { return ConversationStore::querySessionsWithDetail(c, userId, length); },
        // Appends to the rows handed over: the rows held are not copied again.
        [userId](SqlConnection &c, QList<SessionWithDetail> rows, int length) {
            // With 20 rows held and a length of 50, this asks for 30 rows after the 20th. With 50
            // held, nothing is read. An empty list is returned as it is, since it has no last row
            // to continue from. The size check also keeps the difference positive and within the
            // range of int, so the cast loses nothing.
            if (!rows.isEmpty() && rows.size() < length)
                rows.append(ConversationStore::querySessionsWithDetailAfter(c, userId, rows.constLast().session,
                                                                           int(length - rows.size())));
            // The result can be shorter than the length when fewer sessions remain, and rows
            // beyond the length are not cut off.
            return rows;
        },
        std::move(onSessions), options);
}

WatchHandle AppDatabase::watchSingleSessionWithDetail(
    QObject *context, QString userId, QString key,
    std::function<void(const std::optional<SessionWithDetail> &)> onSession, WatchOptions options)
{
    return _worker->watch(
        context, {SessionsTable::tableName, FriendsTable::tableName},
        [=](SqlConnection &c) { return ConversationStore::getSingleSessionWithDetail(c, userId, key); },
        std::move(onSession), options);
}

// Looks the session up by peer through its own store function, so a peer id is not interchangeable
// with the key that watchSingleSessionWithDetail takes.
WatchHandle AppDatabase::watchPeerSessionWithDetail(
    QObject *context, QString userId, QString peerId,
    std::function<void(const std::optional<SessionWithDetail> &)> onSession, WatchOptions options)
{
    return _worker->watch(
        context, {SessionsTable::tableName, FriendsTable::tableName},
        [=](SqlConnection &c) { return ConversationStore::getPeerSessionWithDetail(c, userId, peerId); },
        std::move(onSession), options);
}

// Only the sessions table is named, unlike in the detail watches, so changes to friends alone are
// outside this watch.
WatchHandle AppDatabase::watchTotalUnreadCount(QObject *context, QString userId, std::function<void(qint64)> onCount,
                                               WatchOptions options)
{
    return _worker->watch(
        context, {SessionsTable::tableName},
        [=](SqlConnection &c) { return ConversationStore::getTotalUnreadCount(c, userId); }, std::move(onCount),
        options);
}

QCoro::Task<> AppDatabase::clearUnreadCount(QString userId, QString sessionId)
{
    return _worker->run([=](SqlConnection &c) { ConversationStore::clearUnreadCount(c, userId, sessionId); });
}

// Takes a key, as updateSessionTop does, whereas clearUnreadCount and deleteSession take a session
// id. The types are the same, so the compiler will not catch one passed for the other.
QCoro::Task<> AppDatabase::updateSessionDnd(QString userId, QString key, bool isDnd)
{
    return _worker->run([=](SqlConnection &c) { ConversationStore::updateSessionDnd(c, userId, key, isDnd); });
}

QCoro::Task<> AppDatabase::updateSessionTop(QString userId, QString key, bool isTop)
{
    return _worker->run([=](SqlConnection &c) { ConversationStore::updateSessionTop(c, userId, key, isTop); });
}

QCoro::Task<> AppDatabase::deleteSession(QString userId, QString sessionId)
{
    return _worker->run([=](SqlConnection &c) { ConversationStore::deleteSession(c, userId, sessionId); });
}

QCoro::Task<> AppDatabase::upsertGroupSession(QString userId, QString groupId, QString groupName, QString avatar)
{
    return _worker->run(
        [=](SqlConnection &c) { ConversationStore::upsertGroupSession(c, userId, groupId, groupName, avatar); });
}

QCoro::Task<> AppDatabase::updateGroupSessionInfo(QString userId, QString groupId, QString name, QString avatar)
{
    return _worker->run(
        [=](SqlConnection &c) { ConversationStore::updateGroupSessionInfo(c, userId, groupId, name, avatar); });
}

QCoro::Task<> AppDatabase::updateP2pSessionInfo(QString userId, QString peerId, QString nickname, QString avatar)
{
    return _worker->run(
        [=](SqlConnection &c) { ConversationStore::updateP2pSessionInfo(c, userId, peerId, nickname, avatar); });
}

// Both states go to the store in one job. They have the same type, so the order matters: the
// earlier state first, the new one second.
QCoro::Task<> AppDatabase::saveSessionLook(SessionEntity before, SessionEntity after)
{
    return _worker->run([=](SqlConnection &c) { ConversationStore::saveSessionLook(c, before, after); });
}

QCoro::Task<> AppDatabase::saveSession(SessionEntity session)
{
    return _worker->run([=](SqlConnection &c) { ConversationStore::saveSession(c, session); });
}

QCoro::Task<std::optional<UserEntity>> AppDatabase::getUser(QString userId)
{
    return _worker->run([=](SqlConnection &c) { return UserStore::getUser(c, userId); });
}

QCoro::Task<> AppDatabase::saveUser(UserEntity user)
{
    return _worker->run([=](SqlConnection &c) { UserStore::saveUser(c, user); });
}

// The closure captures nothing, and no user id reaches the store, so the caller cannot limit the
// deletion to one account. The int is the result of the store call, passed on unchanged.
QCoro::Task<int> AppDatabase::deleteUnnamedUsers()
{
    return _worker->run([](SqlConnection &c) { return UserStore::deleteUnnamedUsers(c); });
}

// This is a real coroutine, unlike the plain wrappers around it, because it has to await the task
// in order to catch its failure. A std::exception is logged and goes no further, so the caller
// sees a normal completion and cannot tell that the status was not saved. Anything not derived
// from std::exception still reaches the caller.
QCoro::Task<> AppDatabase::updateUserOnlineStatus(QString userId, QString targetUserId, bool online, bool isBusy)
{
    try {
        // The task is built in a statement of its own so that the closure is not part of the
        // co_await expression. Merging the two lines would bring back the double destruction.
        // Being inside the try, a failure thrown by run itself is caught as well.
        auto task = _worker->run([=](SqlConnection &c) {
            UserStore::updateUserOnlineStatus(c, userId, targetUserId, online, isBusy);
        });
        co_await std::move(task);
    } catch (const std::exception &e) {
        // The store itself could not be used (the opening failed or it is closed).
        debugPrint(QStringLiteral("====== AppDatabase.updateUserOnlineStatus ERROR: ") + QString::fromUtf8(e.what())
                   + QStringLiteral(" ======"));
    }
}

QCoro::Task<> AppDatabase::updateFriendAvatar(QString userId, QString friendId, QString avatar)
{
    return _worker->run([=](SqlConnection &c) { UserStore::updateFriendAvatar(c, userId, friendId, avatar); });
}

// No group id is passed, so the store is told only which member the avatar belongs to, not a group
// to limit the change to.
QCoro::Task<> AppDatabase::updateGroupMemberGlobalAvatar(QString userId, QString memberUserId, QString avatar)
{
    return _worker->run(
        [=](SqlConnection &c) { UserStore::updateGroupMemberGlobalAvatar(c, userId, memberUserId, avatar); });
}
