#pragma once

#include "core/database/conversation_store.h"
#include "core/database/database_worker.h"
#include "core/database/message_store.h"
#include "core/database/profile_fill_queue.h"
#include "core/database/table_access.h"
#include "core/database/tables.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <memory>

// The one object through which the program reads and writes the local store.
//
// Operations are written once as a static synchronous function taking
// SqlConnection& (callable inside a transaction, where it joins it), plus a
// coroutine of the same name that runs it on the worker and logs and swallows
// failures at this boundary, returning a neutral value.
class AppDatabase final {
public:
    static constexpr int schemaVersion = 22;
    // Rows the search index takes in per job when it catches up on an upgraded file.
    static constexpr int kSearchFillBatch = 2000;

    struct Options {
        QString documentsDir; // empty: the platform's documents directory
        int busyTimeoutMs = 10000;
        std::string vfs; // test seam
    };

    AppDatabase();
    explicit AppDatabase(Options options);
    ~AppDatabase();
    AppDatabase(const AppDatabase &) = delete;
    AppDatabase &operator=(const AppDatabase &) = delete;

    // Created on first use, with the start-up cleanup started; destroyed (and
    // so closed) when the application object goes.
    static AppDatabase &instance();
    // Points the process-wide database at another one (tests); nullptr restores the default.
    static void installInstance(AppDatabase *db);

    [[nodiscard]] DatabaseWorker &worker() { return *_worker; }

    // Runs fn on the worker; a failure is logged as "AppDatabase.<name>" and gives `neutral`.
    // (The closure goes to the worker before any coroutine sees it; see DatabaseWorker::run.)
    template<typename T, typename Fn>
    QCoro::Task<T> guarded(QString name, T neutral, Fn fn)
    {
        return guardTask<T>(std::move(name), std::move(neutral), _worker->run(std::move(fn)));
    }

    // fn in one transaction; true once it has committed, false (logged) when it failed.
    template<typename Fn>
    QCoro::Task<bool> guardedTransaction(QString name, Fn fn)
    {
        return guardDone(std::move(name), _worker->transaction(std::move(fn)));
    }

    // The three steps run when the file opens: creation (version 0), the upgrade
    // ladder (one transaction per step) and the open step.
    static void migrate(SqlConnection &c);
    static void createIndexes(SqlConnection &c);
    // The indexes the per-message and per-open lookups need so none of them walks an account's history.
    static void createLookupIndexes(SqlConnection &c);
    static void createSeqIndexes(SqlConnection &c);
    static void createOptimisticIndex(SqlConnection &c);
    static void createUnreadIndex(SqlConnection &c);
    // The text index of the chat messages and the triggers that keep it; rows with an id below
    // `unindexedBelow` are left to fillSearchIndex.
    static void createSearchIndex(SqlConnection &c, qint64 unindexedBelow);
    static void createProfileLookups(SqlConnection &c);

    // Indexes the rows an upgraded file already held, newest first, one batch per job so the
    // screens' reads go between them. Never throws; ends when the store closes.
    QCoro::Task<> fillSearchIndex();

    // Removes rows earlier builds stored by mistake, in every account. Never throws.
    static void cleanupInvalidFriends(SqlConnection &c);
    QCoro::Task<> cleanupInvalidFriends();

    // Empties every table but deleted_messages, for every account, in one transaction.
    static void clearAllData(SqlConnection &c);
    QCoro::Task<bool> clearAllData();

    // Closes the connection after the work already posted.
    QCoro::Task<> close();

    // The operations of each area; app_database_{messages,conversations,contacts}.cpp define them.

    // ---- messages (failures reach the caller)
    using UserLookup = std::function<QCoro::Task<std::optional<QJsonObject>>(QString userId)>;
    // How a conversation's unknown peer is looked up on the service.
    static void setUserLookup(UserLookup lookup);

    QCoro::Task<> saveMessage(MessageEntity message);
    QCoro::Task<> saveMessages(QList<MessageEntity> messages);
    // One job, one transaction: the message and its conversation row.
    QCoro::Task<> saveMessageAndUpdateSession(MessageEntity message, QString previewPrefix, bool incrementUnread);
    // An own message before its request goes out (see MessageStore::savePendingMessage).
    QCoro::Task<> savePendingMessage(MessageEntity message);
    QCoro::Task<> recallMessage(QString userId, QString sessionId, QString targetMessageId, QString actor);
    QCoro::Task<> updateMessageStatusAndId(QString content, QString serverId, QString tempId, qint64 status,
                                           QString userId, std::optional<qint64> seqNo = std::nullopt,
                                           std::optional<qint64> timestamp = std::nullopt);
    // MessageStore::confirmSentMessage; its fill request is started here.
    QCoro::Task<MessageStore::SentConfirmation> confirmSentMessage(QString tempId, MessageEntity confirmed,
                                                                   std::optional<qint64> serverTime, bool requireRow);
    QCoro::Task<> markSentMessagesAsRead(QString userId, QString sessionId);
    QCoro::Task<> updateGroupInviteStatus(QString userId, QString inviteId, qint64 status,
                                          std::optional<qint64> inviteeStatus = std::nullopt,
                                          std::optional<qint64> adminStatus = std::nullopt);
    QCoro::Task<QList<MessageEntity>> getMessagePage(QString userId, QString sessionId, int limit);
    // The newest visible messages of a conversation, now and after every change to messages.
    WatchHandle watchMessagePage(QObject *context, QString userId, QString sessionId, int limit,
                                 std::function<void(const QList<MessageEntity> &)> onPage, WatchOptions options = {});
    QCoro::Task<std::optional<MessageEntity>> getLastMessageOfSession(QString userId, QString sessionId);
    QCoro::Task<QList<MessageStore::SeqGap>> conversationsWithSeqGap(QString userId);
    QCoro::Task<std::optional<qint64>> getMaxSeqNoOfSession(QString userId, QString sessionId,
                                                            std::optional<qint64> excludeSeqNo = std::nullopt);
    QCoro::Task<std::optional<MessageEntity>> getMessageByMessageId(QString userId, QString messageId);
    QCoro::Task<std::optional<QString>> readReportId(QString userId, QString sessionId,
                                                     std::optional<QString> lastMessageId);
    QCoro::Task<qint64> countMessagesSince(QString userId, QString sessionId, qint64 since);
    QCoro::Task<QList<MessageEntity>> searchSessionMessagesByType(QString userId, QString sessionId, QStringList types,
                                                                 QList<qint64> messageTypes);
    QCoro::Task<QList<MessageEntity>> searchSessionMessages(QString userId, QString sessionId, QString keyword);
    QCoro::Task<QSet<QString>> getDeletedMessageIds(QString userId, QStringList messageIds);
    QCoro::Task<> clearSessionMessages(QString userId, QString key);
    QCoro::Task<> deleteMessagesWithBlacklist(QString userId, QStringList messageIds);

    // ---- conversation updates on messages
    QCoro::Task<std::optional<SessionEntity>> getSession(QString userId, QString key);
    QCoro::Task<> updateSessionOnMessage(QString userId, QString sessionId, MessageEntity message,
                                         bool incrementUnread);
    // Never fails.
    QCoro::Task<> repairSessionPreviews(QString userId);

    // ---- conversation queries and settings (failures reach the caller)
    QCoro::Task<std::optional<SessionEntity>> getSessionByTargetId(QString userId, QString id);
    QCoro::Task<QList<SessionEntity>> getAllSessions(QString userId);
    WatchHandle watchAllSessions(QObject *context, QString userId,
                                 std::function<void(const QList<SessionEntity> &)> onSessions,
                                 WatchOptions options = {});
    // The first page of the list (ConversationStore::initialPageSize rows).
    QCoro::Task<QList<SessionWithDetail>> getSessionsWithDetail(QString userId);
    // Every row when limit is absent or not above 0; reads sessions and friends.
    WatchHandle watchSessionsWithDetail(QObject *context, QString userId, std::optional<int> limit,
                                        std::function<void(const QList<SessionWithDetail> &)> onSessions,
                                        WatchOptions options = {});
    // The list's first `limit` rows; a longer limit reads only the rows past the page when nothing changed.
    PagedWatch watchSessionsPage(QObject *context, QString userId, int limit,
                                 std::function<void(const QList<SessionWithDetail> &)> onSessions,
                                 WatchOptions options = {});
    // Nothing while no row matches.
    WatchHandle watchSingleSessionWithDetail(QObject *context, QString userId, QString key,
                                             std::function<void(const std::optional<SessionWithDetail> &)> onSession,
                                             WatchOptions options = {});
    // The private chat with the peer, however its row is keyed; nothing while none matches.
    WatchHandle watchPeerSessionWithDetail(QObject *context, QString userId, QString peerId,
                                           std::function<void(const std::optional<SessionWithDetail> &)> onSession,
                                           WatchOptions options = {});
    WatchHandle watchTotalUnreadCount(QObject *context, QString userId, std::function<void(qint64)> onCount,
                                      WatchOptions options = {});
    QCoro::Task<> clearUnreadCount(QString userId, QString sessionId);
    QCoro::Task<> updateSessionDnd(QString userId, QString key, bool isDnd);
    QCoro::Task<> updateSessionTop(QString userId, QString key, bool isTop);
    QCoro::Task<> deleteSession(QString userId, QString sessionId);
    QCoro::Task<> upsertGroupSession(QString userId, QString groupId, QString groupName, QString avatar);
    QCoro::Task<> updateGroupSessionInfo(QString userId, QString groupId, QString name, QString avatar);
    QCoro::Task<> updateP2pSessionInfo(QString userId, QString peerId, QString nickname, QString avatar);
    QCoro::Task<> saveSession(SessionEntity session);
    // ConversationStore::saveSessionLook.
    QCoro::Task<> saveSessionLook(SessionEntity before, SessionEntity after);

    // ---- user profile cache and presence (failures reach the caller unless noted)
    QCoro::Task<std::optional<UserEntity>> getUser(QString userId);
    QCoro::Task<> saveUser(UserEntity user);
    QCoro::Task<int> deleteUnnamedUsers();
    // Never fails: failures are logged.
    QCoro::Task<> updateUserOnlineStatus(QString userId, QString targetUserId, bool online, bool isBusy);
    QCoro::Task<> updateFriendAvatar(QString userId, QString friendId, QString avatar);
    QCoro::Task<> updateGroupMemberGlobalAvatar(QString userId, QString memberUserId, QString avatar);

    // ---- friends (failures reach the caller)
    QCoro::Task<> saveFriendFromJson(QString userId, QJsonObject json);
    // Fails (logged, rolled back) when the snapshot cannot be applied whole.
    QCoro::Task<> saveFriendBootstrap(QString userId, QJsonObject snapshot);
    QCoro::Task<> saveFriendsFromJsonBatch(QString userId, QJsonArray friends,
                                           std::optional<qint64> groupId = std::nullopt);
    QCoro::Task<> localDeleteFriend(QString userId, QString friendId, bool clearMessages = false);
    QCoro::Task<std::optional<FriendEntity>> getFriend(QString userId, QString friendId);
    WatchHandle watchFriend(QObject *context, QString userId, QString friendId,
                            std::function<void(const std::optional<FriendEntity> &)> onFriend,
                            WatchOptions options = {});
    QCoro::Task<QList<FriendEntity>> getAllFriends(QString userId);
    // The friends once, in the contact list's order.
    QCoro::Task<QList<FriendEntity>> getSortedFriends(QString userId);
    // The contact list's order; every row when limit is absent or not above 0.
    WatchHandle watchAllFriends(QObject *context, QString userId, std::optional<int> limit,
                                std::function<void(const QList<FriendEntity> &)> onFriends,
                                WatchOptions options = {});
    QCoro::Task<QList<FriendEntity>> searchFriendsByKeyword(QString userId, QString keyword);
    WatchHandle watchDefaultFriendsCount(QObject *context, QString userId, std::function<void(qint64)> onCount,
                                         WatchOptions options = {});
    // No group: the default group.
    QCoro::Task<> moveFriendsToGroup(QString userId, QStringList friendIds, std::optional<qint64> groupId);
    QCoro::Task<> updateFriendSpecialCare(QString userId, QString friendId, bool value);
    QCoro::Task<> updateFriendDnd(QString userId, QString friendId, bool value);
    QCoro::Task<> updateFriendTop(QString userId, QString friendId, bool value);
    QCoro::Task<> updateFriendMomentsPrivacy(QString userId, QString friendId,
                                             std::optional<bool> noAllowHimLook = std::nullopt,
                                             std::optional<bool> noLookHim = std::nullopt);
    QCoro::Task<> updateFriendRemark(QString userId, QString friendId, QString remark);

    // ---- friend groups and blacklist (failures reach the caller)
    QCoro::Task<> saveFriendGroup(FriendGroupEntity group);
    WatchHandle watchAllFriendGroups(QObject *context, QString userId,
                                     std::function<void(const QList<FriendGroupEntity> &)> onGroups,
                                     WatchOptions options = {});
    QCoro::Task<> deleteFriendGroup(QString userId, qint64 groupId);
    QCoro::Task<> localAddBlacklist(BlacklistEntity entry);
    QCoro::Task<> localRemoveBlacklist(QString userId, QString targetUserId);
    WatchHandle watchAllBlacklists(QObject *context, QString userId,
                                   std::function<void(const QList<BlacklistEntity> &)> onBlacklist,
                                   WatchOptions options = {});

    // ---- groups, ids without "group_" (failures reach the caller)
    QCoro::Task<> updateGroupSummaryFromMap(QString userId, QString groupId, QJsonObject json);
    QCoro::Task<std::optional<GroupSummaryEntity>> getGroupSummary(QString userId, QString groupId);
    // The whole row, inserted or replacing the stored one.
    QCoro::Task<> saveGroupSummary(GroupSummaryEntity row);
    WatchHandle watchGroupSummary(QObject *context, QString userId, QString groupId,
                                  std::function<void(const std::optional<GroupSummaryEntity> &)> onGroup,
                                  WatchOptions options = {});
    QCoro::Task<QList<GroupSummaryEntity>> getAllGroups(QString userId);
    // Groups not left, pinned first, then by id as text.
    WatchHandle watchAllGroupSummaries(QObject *context, QString userId,
                                       std::function<void(const QList<GroupSummaryEntity> &)> onGroups,
                                       WatchOptions options = {});
    QCoro::Task<QList<GroupSummaryEntity>> searchGroupsByKeyword(QString userId, QString keyword);
    QCoro::Task<> markGroupAsQuit(QString userId, QString groupId);
    QCoro::Task<> updateGroupQuit(QString userId, QString groupId, bool value);
    QCoro::Task<> updateGroupAllMuted(QString userId, QString groupId, bool value);
    QCoro::Task<> updateGroupForbidModifyNick(QString userId, QString groupId, bool value);
    QCoro::Task<> updateGroupAllowShareCard(QString userId, QString groupId, bool value);
    QCoro::Task<> updateGroupAllowInvite(QString userId, QString groupId, bool value);
    QCoro::Task<> updateGroupMemberMuted(QString userId, QString groupId, QString memberUserId, bool value);
    QCoro::Task<> updateGroupMemberManager(QString userId, QString groupId, QString memberUserId, bool value);

    // ---- group members, shown with the friend's name and remark where there is one (failures reach the caller)
    QCoro::Task<> saveGroupMembers(QList<GroupMemberEntity> members);
    QCoro::Task<> replaceGroupMembers(QString userId, QString groupId, QList<GroupMemberEntity> members);
    QCoro::Task<> deleteGroupMembers(QString userId, QString groupId, QStringList memberUserIds);
    QCoro::Task<QList<GroupMemberEntity>> getGroupMembers(QString userId, QString groupId);
    QCoro::Task<std::optional<GroupMemberEntity>> getGroupMember(QString userId, QString groupId,
                                                                 QString memberUserId);
    WatchHandle watchGroupMember(QObject *context, QString userId, QString groupId, QString memberUserId,
                                 std::function<void(const std::optional<GroupMemberEntity> &)> onMember,
                                 WatchOptions options = {});

    static void logFailure(const QString &name, const std::exception &e);

private:
    template<typename T>
    static QCoro::Task<T> guardTask(QString name, T neutral, QCoro::Task<T> task)
    {
        try {
            co_return co_await std::move(task);
        } catch (const std::exception &e) {
            logFailure(name, e);
        }
        co_return neutral;
    }

    template<typename R>
    static QCoro::Task<bool> guardDone(QString name, QCoro::Task<R> task)
    {
        try {
            co_await std::move(task);
            co_return true;
        } catch (const std::exception &e) {
            logFailure(name, e);
        }
        co_return false;
    }

    void _startFills(const SessionFillRequests &fills);
    QCoro::Task<> _afterFills(QCoro::Task<SessionFillRequests> task);
    QCoro::Task<> _afterFill(QCoro::Task<std::optional<SessionFillRequest>> task);
    QCoro::Task<MessageStore::SentConfirmation> _afterConfirmation(QCoro::Task<MessageStore::SentConfirmation> task);
    void _storeFetchedUsers(const QList<ProfileFillQueue::Found> &batch,
                            const QList<ProfileFillQueue::Unanswered> &unanswered);
    std::unique_ptr<DatabaseWorker> _worker;
    std::unique_ptr<ProfileFillQueue> _profileFills;
};
