// The message and conversation operations of AppDatabase: each runs its
// synchronous form on the worker; failures reach the caller.
#include "core/database/app_database.h"

#include "core/common/async.h"
#include "core/common/clock.h"
#include "core/common/debug_print.h"
#include "core/common/json_read.h"
#include "core/database/message_store.h"
#include "core/database/session_store.h"

#include <QPointer>
#include <QSet>

namespace {

// One slot serves the whole process, whichever AppDatabase asks. As a function-local static it is
// built on first use; an empty slot means that no profile is looked up.
AppDatabase::UserLookup &userLookupSlot()
{
    static AppDatabase::UserLookup lookup;
    return lookup;
}

} // namespace

// A new lookup takes effect for the next peer, since the fill queue reads the slot on each call
// and holds no copy. An empty one stops the fills.
void AppDatabase::setUserLookup(UserLookup lookup)
{
    userLookupSlot() = std::move(lookup);
}

void AppDatabase::_startFills(const SessionFillRequests &fills)
{
    // Without a lookup the requests are dropped, not kept for later: setting one afterwards does
    // not bring them back.
    if (!userLookupSlot())
        return;
    // Built on the first fills that come while a lookup is set, then kept, so later requests join
    // the same queue.
    if (!_profileFills) {
        _profileFills = std::make_unique<ProfileFillQueue>(
            [](QString peer) -> QCoro::Task<std::optional<QJsonObject>> {
                // The lookup may have been cleared since the queue was built, so the slot is
                // tested again for each peer before it is called. The fallback coroutine captures
                // nothing and so needs nothing from its closure, which is gone once the statement
                // ends.
                if (!userLookupSlot())
                    return []() -> QCoro::Task<std::optional<QJsonObject>> { co_return std::nullopt; }();
                return userLookupSlot()(std::move(peer));
            },
            [this](const QList<ProfileFillQueue::Found> &batch, const QList<ProfileFillQueue::Unanswered> &unanswered) {
                // Found and unanswered peers arrive together and are stored in one call.
                _storeFetchedUsers(batch, unanswered);
            });
    }
    for (const SessionFillRequest &fill : fills)
        _profileFills->add(fill);
}

QCoro::Task<> AppDatabase::saveMessage(MessageEntity message)
{
    // The closure holds its own copy of the message, because the worker may run it after this
    // function has returned and the parameter is gone. The same goes for the captures by value
    // below.
    return _worker->run([message](SqlConnection &c) { MessageStore::saveMessage(c, message); });
}

QCoro::Task<> AppDatabase::saveMessages(QList<MessageEntity> messages)
{
    // A batch can touch many conversations, so the store answers with a list of fills; _afterFills
    // starts them once the write is done.
    return _afterFills(_worker->run([messages](SqlConnection &c) { return MessageStore::saveMessages(c, messages); }));
}

QCoro::Task<> AppDatabase::saveMessageAndUpdateSession(MessageEntity message, QString previewPrefix,
                                                       bool incrementUnread)
{
    // One message concerns one conversation, so at most one fill comes back, as an optional.
    return _afterFill(_worker->run([message, previewPrefix, incrementUnread](SqlConnection &c) {
        return MessageStore::saveMessageAndUpdateSession(c, message, previewPrefix, incrementUnread);
    }));
}

QCoro::Task<> AppDatabase::savePendingMessage(MessageEntity message)
{
    return _afterFill(
        _worker->run([message](SqlConnection &c) { return MessageStore::savePendingMessage(c, message); }));
}

// Closures never appear inside a co_await expression in this file: g++ 12
// destroys such a temporary twice. The wrappers therefore return the
// worker's task directly, or hand it to a coroutine as a value.
QCoro::Task<> AppDatabase::_afterFills(QCoro::Task<SessionFillRequests> task)
{
    // If the write fails, the await throws here: no fill starts, and the exception goes on to
    // whoever awaits this coroutine.
    const SessionFillRequests fills = co_await std::move(task);
    _startFills(fills);
}

QCoro::Task<> AppDatabase::_afterFill(QCoro::Task<std::optional<SessionFillRequest>> task)
{
    const auto fill = co_await std::move(task);
    if (fill)
        _startFills({*fill});
}

QCoro::Task<> AppDatabase::recallMessage(QString userId, QString sessionId, QString targetMessageId, QString actor)
{
    // No AppDatabase pointer is captured: [=] takes what the body uses, and that is the four
    // strings.
    return _worker->run([=](SqlConnection &c) {
        MessageStore::recallMessage(c, userId, sessionId, targetMessageId, actor);
    });
}

QCoro::Task<> AppDatabase::updateMessageStatusAndId(QString content, QString serverId, QString tempId, qint64 status,
                                                    QString userId, std::optional<qint64> seqNo,
                                                    std::optional<qint64> timestamp)
{
    return _worker->run([=](SqlConnection &c) {
        MessageStore::updateMessageStatusAndId(c, content, serverId, tempId, status, userId, seqNo, timestamp);
    });
}

QCoro::Task<MessageStore::SentConfirmation>
AppDatabase::_afterConfirmation(QCoro::Task<MessageStore::SentConfirmation> task)
{
    // The result is kept in a variable as it is needed twice: its fill feeds the queue here, and
    // the whole confirmation, fill included, then goes to the caller.
    MessageStore::SentConfirmation done = co_await std::move(task);
    if (done.fill)
        _startFills({*done.fill});
    co_return done;
}

QCoro::Task<MessageStore::SentConfirmation> AppDatabase::confirmSentMessage(QString tempId, MessageEntity confirmed,
                                                                            std::optional<qint64> serverTime,
                                                                            bool requireRow)
{
    return _afterConfirmation(_worker->run([=](SqlConnection &c) {
        return MessageStore::confirmSentMessage(c, tempId, confirmed, serverTime, requireRow);
    }));
}

QCoro::Task<> AppDatabase::markSentMessagesAsRead(QString userId, QString sessionId)
{
    return _worker->run([=](SqlConnection &c) { MessageStore::markSentMessagesAsRead(c, userId, sessionId); });
}

QCoro::Task<> AppDatabase::updateGroupInviteStatus(QString userId, QString inviteId, qint64 status,
                                                   std::optional<qint64> inviteeStatus,
                                                   std::optional<qint64> adminStatus)
{
    return _worker->run([=](SqlConnection &c) {
        MessageStore::updateGroupInviteStatus(c, userId, inviteId, status, inviteeStatus, adminStatus);
    });
}

QCoro::Task<QList<MessageEntity>> AppDatabase::getMessagePage(QString userId, QString sessionId, int limit)
{
    return _worker->run(
        [=](SqlConnection &c) { return MessageStore::getMessagePage(c, userId, sessionId, limit); });
}

// The account, conversation and limit are copied into both closures and stay fixed for the life of
// the watch, so another conversation or a longer page takes a new watch.
WatchHandle AppDatabase::watchMessagePage(QObject *context, QString userId, QString sessionId, int limit,
                                          std::function<void(const QList<MessageEntity> &)> onPage,
                                          WatchOptions options)
{
    // Every message in the open chat re-runs this: most writes name the few rows they touched.
    return _worker->watchRows(
        context, MessagesTable::tableName, {MessagesTable::tableName},
        [=](SqlConnection &c) { return MessageStore::getMessagePage(c, userId, sessionId, limit); },
        [=](SqlConnection &c, QList<MessageEntity> last, const std::vector<qint64> &changed) {
            // Takes the last page by value and moves it on, so the store can work from that list
            // and the changed row numbers without copying it.
            return MessageStore::refreshMessagePage(c, userId, sessionId, limit, std::move(last), changed);
        },
        std::move(onPage), options);
}

QCoro::Task<std::optional<MessageEntity>> AppDatabase::getLastMessageOfSession(QString userId, QString sessionId)
{
    return _worker->run(
        [=](SqlConnection &c) { return MessageStore::getLastMessageOfSession(c, userId, sessionId); });
}

QCoro::Task<QList<MessageStore::SeqGap>> AppDatabase::conversationsWithSeqGap(QString userId)
{
    return _worker->run([=](SqlConnection &c) { return MessageStore::conversationsWithSeqGap(c, userId); });
}

QCoro::Task<std::optional<qint64>> AppDatabase::getMaxSeqNoOfSession(QString userId, QString sessionId,
                                                                     std::optional<qint64> excludeSeqNo)
{
    return _worker->run(
        [=](SqlConnection &c) { return MessageStore::getMaxSeqNoOfSession(c, userId, sessionId, excludeSeqNo); });
}

QCoro::Task<std::optional<MessageEntity>> AppDatabase::getMessageByMessageId(QString userId, QString messageId)
{
    return _worker->run(
        [=](SqlConnection &c) { return MessageStore::getMessageByMessageId(c, userId, messageId); });
}

QCoro::Task<std::optional<QString>> AppDatabase::readReportId(QString userId, QString sessionId,
                                                              std::optional<QString> lastMessageId)
{
    return _worker->run(
        [=](SqlConnection &c) { return MessageStore::readReportId(c, userId, sessionId, lastMessageId); });
}

QCoro::Task<qint64> AppDatabase::countMessagesSince(QString userId, QString sessionId, qint64 since)
{
    return _worker->run(
        [=](SqlConnection &c) { return MessageStore::countMessagesSince(c, userId, sessionId, since); });
}

QCoro::Task<QList<MessageEntity>> AppDatabase::searchSessionMessagesByType(QString userId, QString sessionId,
                                                                          QStringList types,
                                                                          QList<qint64> messageTypes)
{
    return _worker->run([=](SqlConnection &c) {
        return MessageStore::searchSessionMessagesByType(c, userId, sessionId, types, messageTypes);
    });
}

QCoro::Task<QList<MessageEntity>> AppDatabase::searchSessionMessages(QString userId, QString sessionId, QString keyword)
{
    return _worker->run(
        [=](SqlConnection &c) { return MessageStore::searchSessionMessages(c, userId, sessionId, keyword); });
}

QCoro::Task<QSet<QString>> AppDatabase::getDeletedMessageIds(QString userId, QStringList messageIds)
{
    return _worker->run(
        [=](SqlConnection &c) { return MessageStore::getDeletedMessageIds(c, userId, messageIds); });
}

QCoro::Task<> AppDatabase::clearSessionMessages(QString userId, QString key)
{
    return _worker->run([=](SqlConnection &c) { MessageStore::clearSessionMessages(c, userId, key); });
}

QCoro::Task<> AppDatabase::deleteMessagesWithBlacklist(QString userId, QStringList messageIds)
{
    return _worker->run([=](SqlConnection &c) { MessageStore::deleteMessagesWithBlacklist(c, userId, messageIds); });
}

QCoro::Task<std::optional<SessionEntity>> AppDatabase::getSession(QString userId, QString key)
{
    return _worker->run([=](SqlConnection &c) { return SessionStore::getSession(c, userId, key); });
}

QCoro::Task<> AppDatabase::updateSessionOnMessage(QString userId, QString sessionId, MessageEntity message,
                                                  bool incrementUnread)
{
    // Takes the same route as saveMessageAndUpdateSession: the profile fill waits until the
    // conversation row has been written.
    return _afterFill(_worker->run([=](SqlConnection &c) {
        return SessionStore::updateSessionOnMessage(c, userId, sessionId, message, incrementUnread);
    }));
}

// Unlike the message operations above, a failure ends here as a log line: the awaiting caller
// resumes normally and no fills start.
QCoro::Task<> AppDatabase::repairSessionPreviews(QString userId)
{
    try {
        // Both cut-offs are fixed before the work is queued, so waiting for the worker does not
        // shift them. With now at 1,000,000 ms and a wait of 60,000 ms, for example, the cut-off
        // is 940,000 ms; each of the two waits gives its own.
        const qint64 now = Clock::current().nowMs();
        const SessionStore::RememberedSince since{
            now - std::chrono::milliseconds(ProfileFillQueue::kRetryAfter).count(),
            now - std::chrono::milliseconds(ProfileFillQueue::kAnsweredRetryAfter).count()};
        // Named first, so that the closure stays out of the co_await expression, as the rule at
        // _afterFills demands.
        auto task = _worker->run(
            [=](SqlConnection &c) { return SessionStore::repairSessionPreviews(c, userId, since); });
        const SessionFillRequests fills = co_await std::move(task);
        _startFills(fills);
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== [repairSessionPreviews] Error: %1 ======").arg(QString::fromUtf8(e.what())));
    }
}

// The queue's callback lands here. Nobody awaits the write: it runs detached, with copies of both
// lists in the closure, so the queue need not keep its own alive.
void AppDatabase::_storeFetchedUsers(const QList<ProfileFillQueue::Found> &batch,
                                     const QList<ProfileFillQueue::Unanswered> &unanswered)
{
    // One moment for the whole batch, from the same clock that repairSessionPreviews counts its
    // cut-offs back from, which keeps the two comparable.
    const qint64 now = Clock::current().nowMs();
    // One commit for the whole batch: a long history fills thousands of rows.
    runDetached(_worker->transaction([batch, unanswered, now](SqlConnection &c) {
        // The name and avatar go to the conversation that asked, identified by the account and
        // session id in the original request.
        for (const ProfileFillQueue::Found &f : batch)
            SessionStore::applyFetchedUser(c, f.fill.userId, f.peer, f.fill.sessionId, f.name, f.avatar);
        // Peers without a profile are remembered too, with the time and the answered flag; the
        // waits in repairSessionPreviews are measured against such times.
        for (const ProfileFillQueue::Unanswered &u : unanswered)
            SessionStore::rememberLookup(c, u.userId, u.peer, now, u.answered);
    }),
                QStringLiteral("applyFetchedUser"));
}
