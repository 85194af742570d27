/*
 * Takes a received chat message from its frame to the local store and the message tone. The frame
 * is mapped to a row, then a detached save closes any gap in sequence numbers, stores the row and
 * updates the conversation's preview. When the store is busy, the message joins a process-wide
 * queue that a single loop drains with growing pauses. Because every save suspends several times,
 * the signed-in account is checked again between the steps.
 */
#include "features/auth/providers/current_user_notifier.h"

#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/common/feedback_util.h"
#include "core/common/json_read.h"
#include "core/database/app_database.h"
#include "core/network/api_exception.h"
#include "features/message/services/message_api_service.h"
#include "features/message/services/message_row_mapper.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace {

// Returns the marker put before the conversation preview, or an empty string for own messages and
// for sessions that are not groups. Being named personally wins over a mention of everyone: for
// user 42, a list of 42 and -1 gives the personal marker.
QString mentionPrefix(const QJsonObject &data, const QString &me, bool isSelf, const QString &sessionId)
{
    if (isSelf || !sessionId.startsWith(QLatin1String("group_")))
        return {};
    QJsonArray mentions;
    const QJsonValue raw = data.value(QLatin1String("atUserIds"));
    if (raw.isArray()) {
        // The list may also arrive as a string holding JSON. Text that does not decode to an array
        // counts as no mentions.
        mentions = raw.toArray();
    } else if (raw.isString() && !raw.toString().isEmpty()) {
        if (const auto decoded = json::decode(raw.toString().toUtf8()); decoded && decoded->isArray())
            mentions = decoded->toArray();
    }
    // Ids come as strings or as integers, so the own id is kept in both forms; without a numeric
    // form, integer entries cannot match it.
    const std::optional<qint64> myNumber = json::parseInt(me);
    bool mentionsMe = false;
    bool mentionsAll = false;
    for (const QJsonValue &m : mentions) {
        if (m.isString()) {
            mentionsMe = mentionsMe || m.toString() == me;
            mentionsAll = mentionsAll || m.toString() == QLatin1String("-1");
        } else if (json::isInteger(m)) {
            mentionsMe = mentionsMe || (myNumber && m.toInteger() == *myNumber);
            mentionsAll = mentionsAll || m.toInteger() == -1;
        }
    }
    if (mentionsMe)
        return QStringLiteral("[有人@我] ");
    if (mentionsAll || json::parseBool(data.value(QLatin1String("isAtAll"))))
        return QStringLiteral("[@所有人] ");
    return {};
}

// Messages whose save met a busy store (another process writing), oldest first.
struct PendingSave {
    MessageEntity row;
    QString prefix;
    bool isSelf = false;
};

// Shared by all callers in the process. An entry stays at the head while it is being retried, so
// the list is not empty during that time and new messages line up behind it.
QList<PendingSave> &pendingSaves()
{
    static QList<PendingSave> pending;
    return pending;
}

bool &drainRunning()
{
    static bool running = false;
    return running;
}

// The save sequence re-reads the signed-in id at each step; a sign-out or an
// account switch in between must not write this account's message into another.
QString requireUser(const QString &owner)
{
    const auto &active = CurrentUserNotifier::activeUserId();
    // The exception ends in the handler of _saveChatMessage, which logs it.
    if (!active || *active != owner)
        throw std::runtime_error("the account that received the message is no longer signed in");
    return owner;
}

} // namespace

qint64 CurrentUserNotifier::parseTime(const QJsonValue &value)
{
    return MessageRowMapper::parseTime(MessageSource::History, value);
}

MessageEntity CurrentUserNotifier::historyRow(const QJsonObject &item, const QString &ownerId,
                                              const QString &sessionId)
{
    return MessageRowMapper::map(MessageSource::History, item, ownerId, sessionId);
}

void CurrentUserNotifier::_ingestChatMessage(const QJsonObject &data, const QJsonObject &payload,
                                             const QString &senderId, bool isSelf, const QString &sessionId,
                                             qint64 type)
{
    const QString me = activeUserId().value_or(QString());
    // A frame naming no conversation would create a nameless conversation row.
    if (sessionId.isEmpty() || sessionId == QLatin1String("group_")) {
        debugPrint(QStringLiteral("====== [DEBUG PROCESS MESSAGE] chat message without a conversation dropped ======"));
        return;
    }

    const MessageEntity row =
        MessageRowMapper::map(MessageSource::Frame, data, me, sessionId, FrameFacts{payload, senderId, isSelf, type});

    const QString prefix = mentionPrefix(data, me, isSelf, sessionId);
    // Both tasks run detached, so neither the frame handling nor the tone waits for the database.
    // Own messages make no sound.
    runDetached(_queueChatSave(row, prefix, isSelf), QStringLiteral("chat message save"));
    if (!isSelf)
        runDetached(_playMessageTone(me, sessionId), QStringLiteral("message tone"));
}

// Parameters are taken by value because the coroutine goes on after its caller's locals are gone.
// With nothing waiting, the message is saved at once and the queue is touched only if that reports
// a busy store.
QCoro::Task<> CurrentUserNotifier::_queueChatSave(MessageEntity row, QString prefix, bool isSelf)
{
    if (pendingSaves().isEmpty()) {
        const bool done = co_await _saveChatMessage(row, prefix, isSelf);
        if (done)
            co_return;
    }
    // Behind the ones already waiting, so the conversation's last message stays the last one.
    pendingSaves().append(PendingSave{std::move(row), std::move(prefix), isSelf});
    // One loop is enough: later callers leave their message in the list and return, and the
    // running loop picks it up.
    if (drainRunning())
        co_return;
    drainRunning() = true;
    std::chrono::milliseconds pause{500};
    while (!pendingSaves().isEmpty()) {
        co_await QCoro::sleepFor(pause);
        while (!pendingSaves().isEmpty()) {
            // A copy, not a reference, since other messages may be appended during the save and
            // move the list's storage.
            const PendingSave next = pendingSaves().first();
            const bool done = co_await _saveChatMessage(next.row, next.prefix, next.isSelf);
            if (!done)
                break;
            // Removed only after the save is done, so a busy store costs neither the message nor
            // its place.
            pendingSaves().removeFirst();
            pause = std::chrono::milliseconds(500);
        }
        // Without progress the waits run 500, 1000, 2000, 4000, 8000 and then stay at 10000
        // milliseconds. A success resets the pause, so the wait after a partly drained pass is
        // 1000.
        pause = std::min(pause * 2, std::chrono::milliseconds(10000));
    }
    drainRunning() = false;
}

// Returns false only for a busy store, which means "try again later". A retry repeats the whole
// sequence, since any step may have been the one that met the lock.
QCoro::Task<bool> CurrentUserNotifier::_saveChatMessage(MessageEntity row, QString prefix, bool isSelf)
{
    const QString owner = row.userId;
    const QString sessionId = row.sessionId;
    AppDatabase &db = AppDatabase::instance();
    try {
        if (row.seqNo) {
            const qint64 n = *row.seqNo;
            const auto localMax = co_await db.getMaxSeqNoOfSession(requireUser(owner), sessionId, n);
            // With a local maximum of 7, message 8 follows on and message 10 reveals a gap. A
            // missing or zero maximum means there is nothing to continue from, so no history is
            // fetched.
            if (localMax && *localMax > 0 && n > *localMax + 1) {
                debugPrint(QStringLiteral("====== [SEQ_NO GAP] %1: %2 -> %3 ======").arg(sessionId).arg(*localMax).arg(n));
                try {
                    const auto items = co_await MessageApiService::fetchMessageHistory(sessionId, *localMax, 100);
                    if (items && !items->isEmpty()) {
                        // Checked again after the network call, during which the account may have
                        // changed.
                        const QString userId = requireUser(owner);
                        QList<MessageEntity> rows;
                        rows.reserve(items->size());
                        for (const QJsonValue &item : *items) {
                            if (item.isObject())
                                rows.append(historyRow(item.toObject(), userId, sessionId));
                        }
                        co_await db.saveMessages(rows);
                        debugPrint(QStringLiteral("====== [SEQ_NO GAP] saved %1 messages ======").arg(rows.size()));
                    }
                } catch (const std::exception &e) {
                    // A failed repair is only logged; the message that revealed the gap is still
                    // saved below.
                    debugPrint(QStringLiteral("====== [SEQ_NO GAP REPAIR ERROR]: %1 ======").arg(errorMessage(e)));
                }
            }
        }
        requireUser(owner);
        co_await db.saveMessage(row);
        // The marker goes into a copy, so the stored message keeps its original text and only the
        // conversation preview shows it.
        MessageEntity preview = row;
        if (!prefix.isEmpty())
            preview.content = prefix + row.content;
        co_await db.updateSessionOnMessage(requireUser(owner), sessionId, preview, !isSelf);
    } catch (const std::exception &e) {
        if (isStoreBusy(e)) {
            debugPrint(QStringLiteral("====== [DEBUG PROCESS MESSAGE] store busy: message %1 kept until it lets go ======")
                           .arg(row.messageId));
            co_return false;
        }
        debugPrint(QStringLiteral("====== [DEBUG PROCESS MESSAGE] DATABASE SAVE EXCEPTION: %1 ======").arg(errorMessage(e)));
    }
    // Other errors also count as done. Reporting them as false would keep a message that cannot be
    // saved at the head of the queue and block the ones behind it.
    co_return true;
}

QCoro::Task<> CurrentUserNotifier::_playMessageTone(QString userId, QString sessionId)
{
    const auto session = co_await AppDatabase::instance().getSession(userId, sessionId);
    // A conversation without a stored row, such as one whose first message is still being saved,
    // plays the tone; only an existing do-not-disturb setting silences it.
    if (!session || !session->isDnd)
        FeedbackUtil::playMessageTip();
}
