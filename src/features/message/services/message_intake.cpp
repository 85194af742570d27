/*
 * Turns raw socket frames into store writes, call routing, a tone or a sign-out. processMessage
 * reads the frame into an IntakeFrame, deals with moments notices, account security and call
 * signals at once, and queues the rest on a chain keyed by account and conversation. A chain runs
 * its steps one after another through applyInOrder, whose last branch saves a chat message; a save
 * the busy store refuses is parked and holds back the steps behind it. The chains live in one
 * static map shared by live frames and the reconnect repair, and dropChains empties it.
 */
#include "features/message/services/message_intake.h"

#include "core/common/async.h"
#include "core/common/clock.h"
#include "core/common/debug_print.h"
#include "core/common/feedback_util.h"
#include "core/common/frame_type.h"
#include "core/common/json_read.h"
#include "core/common/provider_container.h"
#include "core/common/session_id_util.h"
#include "core/common/toast_util.h"
#include "core/database/app_database.h"
#include "core/database/message_row_mapper.h"
#include "core/database/message_store.h"
#include "core/database/store_support.h"
#include "core/network/api_exception.h"
#include "core/network/web_socket_manager.h"
#include "features/auth/providers/current_user_notifier.h"
#include "features/call/services/call_event.h"
#include "features/call/services/call_signal_router.h"
#include "features/group/services/group_api_service.h"
#include "features/message/providers/group_top_message_notifier.h"
#include "features/message/services/history_repair.h"
#include "features/sync/services/sync_service.h"

#include <QCoroFuture>
#include <QFuture>
#include <QHash>
#include <QJsonArray>
#include <QPromise>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

using storesql::decodeObject;

// ------------------------------------------------------------------ reading a frame

QString textAt(const QJsonObject &o, const char *key)
{
    return json::text(o.value(QLatin1String(key)));
}

// Turns "group_12" into "12" and gives back an id without the prefix unchanged; 6 is the length of
// "group_".
QString withoutLeadingGroup(const QString &sessionId)
{
    return sessionId.startsWith(QLatin1String("group_")) ? sessionId.mid(6) : sessionId;
}

// The send time of a call signal in milliseconds as sent; 0 when unusable.
const char *securityToast(qint64 type)
{
    // The null result doubles as the test for a security event: processMessage enters its sign-out
    // branch only for a non-null text. The caller decodes the text with fromUtf8.
    switch (type) {
    case FrameType::accountBanned:
        return "您的账号已被封禁";
    case FrameType::accountDeleted:
        return "您的账号已注销";
    case FrameType::phoneChanged:
        return "手机号已变更，请重新登录";
    case FrameType::passwordChanged:
        return "密码已变更，请重新登录";
    case FrameType::signedOutElsewhere:
        return "您的账号已在其他地方退出登录";
    default:
        return nullptr;
    }
}

// What the table reads off every frame before it looks at the type.
struct IntakeFrame {
    QJsonObject frame;
    QJsonObject data;
    // Filled only for FrameCmd::event frames. For the others it stays an empty object, so the
    // fallbacks that look here after data find nothing.
    QJsonObject payload;
    QString me;
    QString senderId;
    QString sessionId;
    // False when senderId is empty, since readFrame gives no result for an empty me.
    bool isSelf = false;
    qint64 cmd = 0;
    qint64 type = 0;
};

// Gives nothing for a command that carries no message, for data that is not an object, and when
// nobody is signed in. Otherwise it settles the sender before the conversation, because the id of
// a private chat depends on whether this account sent the frame.
std::optional<IntakeFrame> readFrame(const QJsonObject &frame)
{
    const std::optional<QString> active = SignedInUser::activeUserId();
    debugPrint(QStringLiteral("====== [DEBUG PROCESS MESSAGE] cmd=%1 user=%2 ======")
                   .arg(json::text(frame.value(QLatin1String("cmd"))), active.value_or(QString())));
    // Done before the command is checked, so a frame that is turned away below has still passed
    // the current id to the socket manager.
    if (active && !active->isEmpty())
        WebSocketManager::instance().setCurrentUserId(*active);

    IntakeFrame f;
    f.frame = frame;
    f.cmd = json::toInt(frame.value(QLatin1String("cmd")));
    if (!FrameCmd::carriesMessage(f.cmd))
        return std::nullopt;
    const QJsonValue dataValue = frame.value(QLatin1String("data"));
    if (!dataValue.isObject() || !active || active->isEmpty()) {
        debugPrint(QStringLiteral("====== [DEBUG PROCESS MESSAGE] payload or activeUserId is null! ======"));
        return std::nullopt;
    }
    f.me = *active;
    f.data = dataValue.toObject();
    if (f.cmd == FrameCmd::event) {
        if (const QJsonValue p = f.data.value(QLatin1String("payload")); p.isObject())
            f.payload = p.toObject();
    }

    // Names in data outrank names in payload; the payload is consulted only when data has none of
    // the four keys.
    QJsonValue senderValue = json::firstPresent(f.data, {"sendId", "fromId", "senderId", "userId"});
    if (!json::isPresent(senderValue))
        senderValue = json::firstPresent(f.payload, {"sendId", "fromId", "senderId", "userId"});
    f.senderId = json::text(senderValue);
    f.isSelf = f.senderId == f.me;

    switch (f.cmd) {
    case FrameCmd::groupChat:
        f.sessionId = json::text(json::firstPresent(f.data, {"groupId", "sessionId"}));
        // A bare group number gets the prefix and an id that already has it is kept, so both
        // spellings lead to one conversation.
        if (!f.sessionId.startsWith(QLatin1String("group_")))
            f.sessionId = SessionIdUtil::groupSessionId(f.sessionId);
        break;
    case FrameCmd::systemNotice:
        f.sessionId = QStringLiteral("system_notification");
        break;
    case FrameCmd::privateChat: {
        // The chat is named after the other side: the recipient for an own message, the sender
        // otherwise. With me "5", a frame from 5 to 9 and one from 9 to 5 both have the peer "9".
        // When no pair id can be built, the frame's own sessionId is used, and after that the bare
        // peer.
        const QString peer = f.isSelf ? json::text(json::firstPresent(f.data, {"recvId", "toId"})) : f.senderId;
        if (const auto p2p = SessionIdUtil::privateSessionId(f.me, peer))
            f.sessionId = *p2p;
        else if (const QJsonValue s = f.data.value(QLatin1String("sessionId")); json::isPresent(s))
            f.sessionId = json::text(s);
        else
            f.sessionId = peer;
        break;
    }
    default: {
        QJsonValue s = json::firstPresent(f.data, {"sessionId", "chatId"});
        if (!json::isPresent(s))
            s = json::firstPresent(f.payload, {"sessionId", "chatId"});
        f.sessionId = json::text(s);
        break;
    }
    }

    // The type is looked up in data, then in the payload, and only then under messageType, so
    // messageType counts only when neither of the others names a type.
    QJsonValue typeValue = json::firstPresent(f.data, {"type", "eventType"});
    if (!json::isPresent(typeValue))
        typeValue = f.payload.value(QLatin1String("type"));
    if (!json::isPresent(typeValue))
        typeValue = f.data.value(QLatin1String("messageType"));
    f.type = json::toInt(typeValue);

    debugPrint(QStringLiteral("====== [DEBUG PROCESS MESSAGE] sender=%1 self=%2 session=%3 type=%4 ======")
                   .arg(f.senderId, f.isSelf ? QStringLiteral("1") : QStringLiteral("0"), f.sessionId)
                   .arg(f.type));
    return f;
}

// Builds the marker that is saved along with a group message that mentions this account. Own
// messages and chats outside groups get an empty prefix. With me "42", an atUserIds of ["42",
// "-1"] sets both flags and gives the personal marker.
QString mentionPrefix(const QJsonObject &data, const QString &me, bool isSelf, const QString &sessionId)
{
    if (isSelf || !sessionId.startsWith(QLatin1String("group_")))
        return {};
    QJsonArray mentions;
    const QJsonValue raw = data.value(QLatin1String("atUserIds"));
    if (raw.isArray()) {
        mentions = raw.toArray();
    } else if (raw.isString() && !raw.toString().isEmpty()) {
        // The list may also come as a string holding an encoded array. Text that does not decode
        // to an array leaves the list empty, and only isAtAll can then still produce a marker.
        if (const auto decoded = json::decode(raw.toString().toUtf8()); decoded && decoded->isArray())
            mentions = decoded->toArray();
    }
    // Ids in the list may be strings or integers, so the account id is kept in both forms. If it
    // does not parse as a number, integer entries cannot match it.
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
    // Being named personally outranks a mention of everybody, so this test must stay first.
    if (mentionsMe)
        return QStringLiteral("[有人@我] ");
    if (mentionsAll || json::parseBool(data.value(QLatin1String("isAtAll"))))
        return QStringLiteral("[@所有人] ");
    return {};
}

// Every write re-reads the signed-in id: a sign-out or an account switch in
// between must not write this account's message into another.
QString requireUser(const QString &owner)
{
    // A mismatch throws, so the store call placed behind this check is not made. In
    // saveChatMessage the exception lands in the same handler as a failed save.
    const auto &active = SignedInUser::activeUserId();
    if (!active || *active != owner)
        throw std::runtime_error("the account that received the message is no longer signed in");
    return owner;
}

// ------------------------------------------------------------------ conversation chains

// A message whose save met a busy store (another process writing).
struct PendingSave {
    // These three values are all that saveChatMessage takes, so a retry needs neither the frame
    // nor the step that parked it.
    MessageEntity row;
    QString prefix;
    bool isSelf = false;
};

// Lets the frame's caller go on: when its step has run, or when it waits behind a busy store.
struct StepDone {
    QPromise<void> promise;
    // Set by runChain before it calls release, so the waiting caller finds it on waking. A caller
    // let go early, while its step is still queued, finds it null and returns normally.
    std::exception_ptr error;
    StepDone() { promise.start(); }
    void release()
    {
        // May be called more than once: park can release a waiting step, and runChain releases it
        // again after running it. The check makes the later calls do nothing.
        if (!promise.future().isFinished())
            promise.finish();
    }
};

struct Chain;
using StepFn = std::function<QCoro::Task<>(std::shared_ptr<Chain>)>;

// The step keeps its StepDone through a shared pointer because the caller in runInChain holds it
// too, and either of them may finish first.
struct Step {
    StepFn run;
    std::shared_ptr<StepDone> done;
};

// The frames of one conversation, applied one at a time. While saves the busy
// store refused are parked here, nothing behind them runs.
struct Chain {
    QString key;
    // Only steps that have not started; runChain takes a step out before running it, so dropChains
    // does not see the one in progress.
    QList<Step> steps;
    QList<PendingSave> parked;
    // Wait before the next retry. It doubles after each refusal up to 10 seconds (500, 1000, 2000,
    // 4000, 8000, 10000 ms) and returns to 500 ms after a parked save is done.
    std::chrono::milliseconds pause{500};
    // Keeps a second runChain from starting on the same chain, which would let two steps of one
    // conversation interleave.
    bool running = false;
    // Set by dropChains and never cleared. Coroutines holding the chain check it after a wait,
    // because the lists may have been emptied in the meantime.
    bool dropped = false;
};

QHash<QString, std::shared_ptr<Chain>> &chains()
{
    static QHash<QString, std::shared_ptr<Chain>> all;
    return all;
}

// One account's conversation in its canonical form; a frame naming none runs alone.
QString chainKey(const QString &me, const QString &sessionId)
{
    // Counts up for each frame without a usable conversation, so the keys end in "#1", "#2" and so
    // on and such frames never queue behind one another. The account id in front keeps the chains
    // of two accounts apart.
    static quint64 unnamed = 0;
    // A bare "group_" names no group and is treated like an empty id; otherwise unrelated frames
    // would share one chain.
    const QString resolved = sessionId.isEmpty() || sessionId == QLatin1String("group_")
        ? QString()
        : SessionIdUtil::resolve(sessionId, me);
    if (resolved.isEmpty())
        return QStringLiteral("%1\n#%2").arg(me).arg(++unnamed);
    return me + u'\n' + resolved;
}

// Declared ahead of its definition because retryParked runs the same save again.
QCoro::Task<bool> saveChatMessage(MessageEntity row, QString prefix, bool isSelf);

void park(const std::shared_ptr<Chain> &chain, PendingSave save)
{
    debugPrint(QStringLiteral("====== [DEBUG PROCESS MESSAGE] store busy: message %1 kept until it lets go ======")
                   .arg(save.row.messageId));
    chain->parked.append(std::move(save));
    // The queued steps keep their place and run after the parked save. Only their callers are let
    // go, so that nobody awaiting processMessage is held up for as long as the store stays busy.
    for (const Step &waiting : std::as_const(chain->steps))
        waiting.done->release();
}

// Retries the parked saves oldest first; stops at the first the store still refuses.
QCoro::Task<> retryParked(std::shared_ptr<Chain> chain)
{
    while (!chain->parked.isEmpty()) {
        // Copied rather than referenced: dropChains may clear the list while the save is awaited.
        const PendingSave next = chain->parked.first();
        const bool done = co_await saveChatMessage(next.row, next.prefix, next.isSelf);
        // Must come before removeFirst, since a dropped chain has an empty list and there would be
        // nothing to remove.
        if (chain->dropped)
            co_return;
        // The save stays at the head of the list, so the order of the messages holds. runChain
        // sleeps for the longer pause and then calls this again.
        if (!done) {
            chain->pause = std::min(chain->pause * 2, std::chrono::milliseconds(10000));
            co_return;
        }
        chain->parked.removeFirst();
        chain->pause = std::chrono::milliseconds(500);
    }
}

// Works through the chain until nothing is left or the chain is dropped. Parked saves come before
// queued steps on every round, which is what keeps a later frame from overtaking a message the
// store refused.
QCoro::Task<> runChain(std::shared_ptr<Chain> chain)
{
    chain->running = true;
    while (!chain->dropped) {
        if (!chain->parked.isEmpty()) {
            // The pause comes before the retry because the store has only just refused the save.
            co_await Clock::current().sleep(chain->pause);
            if (chain->dropped)
                break;
            co_await retryParked(chain);
            continue;
        }
        if (chain->steps.isEmpty())
            break;
        // Taken out of the list before it runs: the step lives in this coroutine, so new steps may
        // be appended or the list cleared while it is awaited.
        Step step = chain->steps.takeFirst();
        try {
            auto task = step.run(chain);
            co_await std::move(task);
        } catch (...) {
            // Kept for the caller instead of leaving the loop, so one failing step does not stop
            // the frames queued behind it.
            step.done->error = std::current_exception();
        }
        step.done->release();
    }
    // There is no co_await from the last look at the lists to the erase, so no step can be queued
    // in between and left without a runner.
    chain->running = false;
    auto &all = chains();
    // The pointer comparison matters after dropChains: a new chain may already stand under the
    // same key, and this old runner must not erase it.
    if (const auto it = all.constFind(chain->key);
        it != all.constEnd() && it.value() == chain && chain->steps.isEmpty() && chain->parked.isEmpty())
        all.erase(it);
}

// Runs fn after everything queued before it in the same conversation; its failure reaches the caller.
QCoro::Task<> runInChain(QString key, StepFn fn)
{
    // Indexing creates an empty slot for a new key. The reference points into the hash and is used
    // only until the pointer has been copied.
    std::shared_ptr<Chain> &slot = chains()[key];
    if (!slot) {
        slot = std::make_shared<Chain>();
        slot->key = key;
    }
    // An own copy is needed because runChain starts at once and may finish and erase the slot
    // before runDetached returns.
    const std::shared_ptr<Chain> chain = slot;
    const auto done = std::make_shared<StepDone>();
    chain->steps.append(Step{std::move(fn), done});
    // With saves already parked, the caller does not wait for its step and gets no error from it;
    // the step itself stays queued.
    if (!chain->parked.isEmpty())
        done->release();
    if (!chain->running)
        runDetached(runChain(chain), QStringLiteral("message intake"));
    // Resumes when runChain has run the step, or earlier when park or dropChains releases it. A
    // return without an exception therefore does not prove that the step ran.
    QFuture<void> finished = done->promise.future();
    co_await qCoro(finished).waitForFinished();
    if (done->error)
        std::rethrow_exception(done->error);
}

// ------------------------------------------------------------------ saving chat messages

// Stores the history between localMax and the number n that just came; failures are logged and
// the message is stored all the same.
QCoro::Task<> repairGap(QString owner, QString sessionId, qint64 localMax, qint64 n)
{
    // The handler takes every std::exception, a busy store included, so a failed repair alone
    // never makes saveChatMessage report the message as unsaved.
    try {
        co_await HistoryRepair::fetchAfter(std::move(owner), std::move(sessionId), localMax, n - 1);
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== [SEQ_NO GAP REPAIR ERROR]: %1 ======").arg(errorMessage(e)));
    }
}

// False when the store was busy and nothing was kept: the save must run again.
QCoro::Task<bool> saveChatMessage(MessageEntity row, QString prefix, bool isSelf)
{
    // The owner comes from the row, not from the current sign-in, so a retry made after an account
    // switch fails the check in requireUser.
    const QString owner = row.userId;
    const QString sessionId = row.sessionId;
    AppDatabase &db = AppDatabase::instance();
    try {
        // A row without a sequence number skips the gap check and is stored directly.
        if (row.seqNo) {
            const qint64 n = *row.seqNo;
            const auto localMax = co_await db.getMaxSeqNoOfSession(requireUser(owner), sessionId, n);
            // With a local maximum of 10, number 11 is the next in line and needs no repair, while
            // 14 is above 11 and asks for the history after 10 up to 13. Without a positive local
            // maximum nothing is fetched, so the first message of a new conversation does not pull
            // in its history.
            if (localMax && *localMax > 0 && n > *localMax + 1) {
                debugPrint(QStringLiteral("====== [SEQ_NO GAP] %1: %2 -> %3 ======").arg(sessionId).arg(*localMax).arg(n));
                co_await repairGap(owner, sessionId, *localMax, n);
            }
        }
        // Checked again because the account may have changed while the gap was being looked up and
        // repaired.
        requireUser(owner);
        co_await db.saveMessageAndUpdateSession(row, prefix, !isSelf);
    } catch (const std::exception &e) {
        // Only a busy store asks for another run, which repeats the gap check as well. Other
        // failures are logged and reported as done, because a parked save that could never succeed
        // would hold up the whole conversation.
        if (isStoreBusy(e))
            co_return false;
        debugPrint(QStringLiteral("====== [DEBUG PROCESS MESSAGE] DATABASE SAVE EXCEPTION: %1 ======").arg(errorMessage(e)));
    }
    co_return true;
}

// A conversation id of a form the service gives: a private chat of this account with a
// numbered peer, a numbered group, or the system notices.
bool knownConversation(const IntakeFrame &f)
{
    if (f.sessionId == QLatin1String("system_notification"))
        return true;
    if (f.sessionId.startsWith(QLatin1String("group_")))
        return SessionIdUtil::positiveId(f.sessionId.mid(6)).has_value();
    // With me "5", "p2p_5_9" has three parts, names this account and is accepted if
    // privateSessionId takes the pair; "p2p_7_9" is refused. A bare peer id, the last fallback in
    // readFrame, does not have this form and is refused too.
    const QStringList parts = f.sessionId.split(u'_');
    return parts.size() == 3 && parts[0] == QLatin1String("p2p") && (parts[1] == f.me || parts[2] == f.me)
        && SessionIdUtil::privateSessionId(parts[1], parts[2]).has_value();
}

// Why a chat frame cannot become a row, or nothing when it can: its conversation, its content
// for its kind (a text or tip is a non-blank text, a picture, file, voice, video, sticker or
// card is a JSON object), its id and its sequence number (one that does not parse is stored as
// none; a negative one is no number the service gives).
std::optional<QString> malformedReason(const IntakeFrame &f)
{
    if (!knownConversation(f))
        return QStringLiteral("conversation id of no known form");
    const QJsonValue content = json::firstPresent(f.data, {"content", "title"});
    if (f.type == FrameType::text || f.type == FrameType::textTip) {
        if (!content.isString() || content.toString().trimmed().isEmpty())
            return QStringLiteral("text without text");
    } else if (f.type >= FrameType::image && f.type <= FrameType::numberCard) {
        // The object may arrive as such or encoded in a string. The test around this line is a
        // range, so it relies on the kinds from image to numberCard being numbered without foreign
        // kinds among them.
        if (!content.isObject() && !(content.isString() && decodeObject(content.toString())))
            return QStringLiteral("content of kind %1 is not an object").arg(f.type);
    } else if (json::isPresent(content) && !content.isString() && !content.isObject()) {
        // Event rows may come without content, never with a bare number or list.
        return QStringLiteral("content of kind %1 is neither text nor an object").arg(f.type);
    }
    // A missing id is accepted; only one that is present and neither text nor an integer is
    // refused.
    const QJsonValue id = json::firstPresent(f.data, {"messageId", "id"});
    if (json::isPresent(id) && !id.isString() && !json::isInteger(id))
        return QStringLiteral("message id is neither text nor a number");
    QJsonValue seq = f.data.value(QLatin1String("seqNo"));
    if (!json::isPresent(seq))
        seq = f.payload.value(QLatin1String("seqNo"));
    // A number that is missing or cannot be read counts as 0 here and passes; only a readable
    // value below zero is refused.
    if (json::intOf(seq).value_or(0) < 0)
        return QStringLiteral("negative sequence number");
    return std::nullopt;
}

// Last stop for frames that no earlier branch of applyInOrder consumed. It runs as a chain step,
// so the maximum that saveChatMessage reads already includes the messages of earlier steps in this
// chain.
QCoro::Task<> ingestChatMessage(std::shared_ptr<Chain> chain, IntakeFrame f)
{
    // A junk row would show as a message, or as a conversation of its own.
    if (const std::optional<QString> reason = malformedReason(f)) {
        debugPrint(QStringLiteral("====== [DEBUG PROCESS MESSAGE] malformed chat frame dropped: %1 (cmd %2 type %3) ======")
                       .arg(*reason)
                       .arg(f.cmd)
                       .arg(f.type));
        co_return;
    }
    const MessageEntity row = MessageRowMapper::map(MessageSource::Frame, f.data, f.me, f.sessionId,
                                                    FrameFacts{f.payload, f.senderId, f.isSelf, f.type});
    const QString prefix = mentionPrefix(f.data, f.me, f.isSelf, f.sessionId);
    // The save starts here and is awaited further down, so the tone does not wait for a gap repair
    // or a slow write.
    auto save = saveChatMessage(row, prefix, f.isSelf);
    // The tone belongs to the arrival, not to the save: retries of a parked message go straight to
    // saveChatMessage and do not sound it again.
    if (!f.isSelf)
        runDetached(MessageIntake::playMessageTone(f.me, f.sessionId), QStringLiteral("message tone"));
    const bool saved = co_await std::move(save);
    // A dropped chain takes no more saves, because its runner ends without coming back to the
    // parked list.
    if (!saved && !chain->dropped)
        park(chain, PendingSave{row, prefix, f.isSelf});
}

// ------------------------------------------------------------------ events

// Refetches a group and stores it; the pinned message is published when asked.
QCoro::Task<> refetchGroup(QString me, QString groupId, bool publishTopMessage)
{
    std::optional<QJsonObject> group;
    try {
        // Only the request is covered by this handler. A store error further down leaves the
        // coroutine and ends up with runDetached.
        group = co_await GroupApiService::getGroupInfo(groupId);
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== group refetch %1 failed: %2 ======").arg(groupId, errorMessage(e)));
        co_return;
    }
    if (!group)
        co_return;
    co_await AppDatabase::instance().updateGroupSummaryFromMap(me, groupId, *group);
    if (!publishTopMessage)
        co_return;
    // Stays empty when the group has no topMessage object, and listeners are still notified, with
    // no message.
    std::optional<QJsonObject> top;
    if (const QJsonValue t = group->value(QLatin1String("topMessage")); t.isObject())
        top = t.toObject();
    GroupTopMessageNotifier::instance().notifyTopMessageChanged(groupId, top);
}

// Runs detached and outside the chain, so the conversation's next frames do not wait for the
// network. The store write of the refetch therefore has no fixed order relative to them.
void startGroupRefetch(const QString &me, const QString &groupId, bool publishTopMessage)
{
    // The id goes into a request path: only a group number is ever sent.
    if (!SessionIdUtil::positiveId(groupId)) {
        debugPrint(QStringLiteral("====== group refetch skipped: not a group number ======"));
        return;
    }
    runDetached(refetchGroup(me, groupId, publishTopMessage), QStringLiteral("group refetch"));
}

// Tells whether a stored row lies in the given conversation even if the two ids are spelled
// differently. Group ids are compared only through the id set; private ones also match when both
// resolve to the same id for this account.
bool belongsToSession(const MessageEntity &row, const QString &sessionId, const QString &me)
{
    if (MessageStore::_buildSessionIdSet(sessionId).contains(row.sessionId))
        return true;
    if (sessionId.startsWith(QLatin1String("group_")) || row.sessionId.startsWith(QLatin1String("group_")))
        return false;
    return SessionIdUtil::resolve(row.sessionId, me) == SessionIdUtil::resolve(sessionId, me);
}

// Marks a message as recalled under the name of whoever did it. The content of the recall frame is
// the id of the recalled message, and an empty one ends the recall without a write.
QCoro::Task<> recall(QString me, QString sessionId, QJsonObject data, QString senderId, bool isSelf)
{
    const QString messageId = textAt(data, "content");
    if (messageId.isEmpty())
        co_return;
    QString name;
    if (isSelf) {
        name = QStringLiteral("你");
    } else {
        const auto nick = json::textOf(data.value(QLatin1String("sendNickName")));
        name = nick ? *nick : QStringLiteral("对方");
    }
    // When a group message is recalled by someone other than its sender, the administrator label
    // replaces the nickname. The stored row is needed to know the sender; if it is missing or lies
    // in another conversation, the nickname stands.
    if (!isSelf && sessionId.startsWith(QLatin1String("group_"))) {
        const auto stored = co_await AppDatabase::instance().getMessageByMessageId(me, messageId);
        if (stored && belongsToSession(*stored, sessionId, me) && stored->sendId != senderId)
            name = QStringLiteral("管理员");
    }
    co_await AppDatabase::instance().recallMessage(me, sessionId, messageId, name);
}

// Replaces the content of a stored invitation card and leaves its other fields alone. An unknown
// card is ignored; no row is created for it.
QCoro::Task<> updateInviteCard(QString me, QJsonObject data)
{
    try {
        const QString cardId = textAt(data, "id");
        if (cardId.isEmpty())
            co_return;
        AppDatabase &db = AppDatabase::instance();
        // The card may be stored under the plain id or under the prefixed one: for "15" the lookup
        // tries "15" and then "invite_15".
        auto card = co_await db.getMessageByMessageId(me, cardId);
        if (!card)
            card = co_await db.getMessageByMessageId(me, QStringLiteral("invite_") + cardId);
        if (!card)
            co_return;
        // Guards against an id that belongs to another kind of message, whose content would
        // otherwise be overwritten.
        const QString t = card->type;
        if (t != QLatin1String("22") && t != QLatin1String("72") && t != QLatin1String("77")
            && t != QLatin1String("group_invite_card"))
            co_return;
        MessageEntity updated = *card;
        updated.content = textAt(data, "content");
        co_await db.saveMessage(updated);
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== Error parsing GROUP_INVITE_UPDATE(79) payload: %1").arg(errorMessage(e)));
    }
}

// Applies a member leaving or being removed to the local store, then starts a sync. With me "9", a
// KICK of ["7", "8"] in group "12" deletes those two members; with me "7" it deletes the session
// and marks the group as quit instead.
QCoro::Task<> memberChange(QString me, QString sessionId, QJsonObject data, QJsonObject payload, bool isSelf)
{
    QJsonValue change = payload.value(QLatin1String("content"));
    if (!json::isPresent(change))
        change = data.value(QLatin1String("content"));
    const QString changeText = json::text(change);
    if (!changeText.isEmpty()) {
        try {
            const auto description = decodeObject(changeText);
            if (!description)
                throw std::runtime_error("change description is not a JSON object");
            const QString changeType = textAt(*description, "changeType").toUpper();
            QStringList userIds;
            const QJsonValue ids = description->value(QLatin1String("userIds"));
            if (ids.isArray()) {
                for (const QJsonValue &id : ids.toArray())
                    userIds << json::text(id);
            } else if (json::isPresent(ids)) {
                userIds << json::text(ids);
            }
            QString groupId = textAt(*description, "groupId");
            // Only a missing groupId falls back to the conversation id. One that is present but
            // empty stays empty, and the change is then not applied locally.
            if (!json::isPresent(description->value(QLatin1String("groupId"))))
                groupId = QString(sessionId).remove(QStringLiteral("group_"));
            const bool leaving = changeType == QLatin1String("QUIT") || changeType == QLatin1String("LEAVE");
            const bool removing = leaving || changeType == QLatin1String("KICK") || changeType == QLatin1String("REMOVE");
            if (!groupId.isEmpty() && removing) {
                // An own QUIT or LEAVE with no ids listed means this account left. An own KICK or
                // REMOVE without ids does not, because there the sender is the one removing
                // somebody else.
                if (userIds.contains(me) || (isSelf && userIds.isEmpty() && leaving)) {
                    const QString row = sessionId.startsWith(QLatin1String("group_"))
                        ? sessionId
                        : SessionIdUtil::groupSessionId(groupId);
                    co_await AppDatabase::instance().deleteSession(me, row);
                    // A chat of the group still open learns it from the group's row, not from the sync.
                    co_await AppDatabase::instance().markGroupAsQuit(me, groupId);
                } else if (!userIds.isEmpty()) {
                    co_await AppDatabase::instance().deleteGroupMembers(me, groupId, userIds);
                }
            }
        } catch (const std::exception &e) {
            debugPrint(QStringLiteral("====== Error parsing GROUP_MEMBER_CHANGE (99) payload: %1").arg(errorMessage(e)));
        }
    }
    // Started whether or not the description could be read, and detached so that the chain does
    // not wait for it.
    runDetached(SyncService::instance().triggerSync(me), QStringLiteral("SyncService.triggerSync"));
}

// Applies the settings to the group named inside them, not to the conversation of the frame;
// settings without a groupId are ignored.
QCoro::Task<> groupSettings(QString me, QJsonObject data)
{
    try {
        const QString content = textAt(data, "content");
        if (content.isEmpty())
            co_return;
        const auto settings = decodeObject(content);
        if (!settings)
            throw std::runtime_error("settings are not a JSON object");
        const QJsonValue groupId = settings->value(QLatin1String("groupId"));
        if (!json::isPresent(groupId))
            co_return;
        co_await AppDatabase::instance().updateGroupSummaryFromMap(me, json::text(groupId), *settings);
        debugPrint(QStringLiteral("====== GROUP_SETTINGS_CHANGED applied to %1 ======").arg(json::text(groupId)));
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== Error handling GROUP_SETTINGS_CHANGED: %1").arg(errorMessage(e)));
    }
}

// Here the group id comes from the conversation of the frame, and the description is looked for in
// the payload before data. Failures are logged and do not reach the chain.
QCoro::Task<> newGroup(QString me, QString groupId, QJsonObject data, QJsonObject payload)
{
    try {
        QJsonValue content = payload.value(QLatin1String("content"));
        if (!json::isPresent(content))
            content = data.value(QLatin1String("content"));
        const QString text = json::text(content);
        if (text.isEmpty())
            co_return;
        const auto group = decodeObject(text);
        if (!group)
            throw std::runtime_error("group is not a JSON object");
        co_await AppDatabase::instance().updateGroupSummaryFromMap(me, groupId, *group);
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== Error handling GROUP_CREATE (90): %1").arg(errorMessage(e)));
    }
}

QCoro::Task<> newFriend(QString me, QJsonObject data)
{
    const QString content = textAt(data, "content");
    // Text that does not start with a brace is not taken for a friend record and causes no parse
    // error; the sync below runs in either case.
    if (!content.isEmpty() && content.startsWith(u'{')) {
        try {
            const auto friendJson = decodeObject(content);
            if (!friendJson)
                throw std::runtime_error("friend is not a JSON object");
            co_await AppDatabase::instance().saveFriendFromJson(me, *friendJson);
        } catch (const std::exception &e) {
            debugPrint(QStringLiteral("====== Error parsing FRIEND_NEW payload: %1").arg(errorMessage(e)));
        }
    }
    runDetached(SyncService::instance().triggerSync(me), QStringLiteral("SyncService.triggerSync"));
}

void logFailure(const QString &what, const std::exception &e)
{
    debugPrint(QStringLiteral("====== Error handling %1: %2").arg(what, errorMessage(e)));
}

// Everything of the table that writes the conversation, in its chain.
QCoro::Task<> applyInOrder(std::shared_ptr<Chain> chain, IntakeFrame f)
{
    // These references point into the parameter f, which lives as long as this coroutine. f is
    // moved away only in the last statement, after their last use, so code that needs them must
    // stay above it.
    const QString &me = f.me;
    const QString &sessionId = f.sessionId;
    const QJsonObject &data = f.data;
    const QJsonObject &payload = f.payload;
    const qint64 type = f.type;
    const QString groupId = withoutLeadingGroup(sessionId);
    AppDatabase &db = AppDatabase::instance();

    // 5. read marks
    if (type == FrameType::messagesRead || type == FrameType::readReceipt) {
        // Both writes use the resolved form, so that different spellings of a private chat id
        // reach the same conversation.
        const QString resolved = SessionIdUtil::resolve(sessionId, me);
        co_await db.markSentMessagesAsRead(me, resolved);
        co_await db.clearUnreadCount(me, resolved);
        co_return;
    }
    // 6. recall
    if (type == FrameType::recall) {
        co_await recall(me, sessionId, data, f.senderId, f.isSelf);
        co_return;
    }
    // 7.
    if (type == FrameType::timeTip)
        co_return;
    // 8. friend requests
    if (type == FrameType::friendRequest || type == FrameType::friendRequestRecalled)
        co_return;
    // Both calls are awaited in this order: contacts first, then the general sync. Later frames of
    // the conversation wait for them.
    if (type == FrameType::friendRequestAccepted) {
        co_await SyncService::instance().triggerContactsBootstrap(me);
        co_await SyncService::instance().triggerSync(me);
        co_return;
    }
    if (type == FrameType::friendRequestClosed) {
        co_await SyncService::instance().triggerSync(me);
        co_return;
    }
    // 9. group requests and invitations
    if (type == FrameType::groupJoinRequest || type == FrameType::groupJoinRequestClosed
        || type == FrameType::groupRequestNotice || type == FrameType::groupInvitationClosed)
        co_return;
    // There is no return here, so the invitation goes on to be stored as a message. Only the
    // request list is fetched on the side.
    if (type == FrameType::groupInvitation)
        runDetached(SyncService::instance().syncGroupInviteRequests(me), QStringLiteral("syncGroupInviteRequests"));
    if (type == FrameType::groupInviteCardUpdate) {
        co_await updateInviteCard(me, data);
        co_return;
    }
    // 10.
    if (type == FrameType::groupMemberChange) {
        co_await memberChange(me, sessionId, data, payload, f.isSelf);
        co_return;
    }
    // 11. the all-mute tip is also stored as a tip.
    if (type == FrameType::textTip) {
        // The mute state is taken from the wording of the tip, so it depends on these exact
        // phrases. Tips with neither phrase change nothing, and a handled tip carries on to be
        // stored.
        const QString content = textAt(data, "content");
        if (content.contains(QStringLiteral("开启了全员禁言")))
            co_await db.updateGroupAllMuted(me, groupId, true);
        else if (content.contains(QStringLiteral("解除了全员禁言")))
            co_await db.updateGroupAllMuted(me, groupId, false);
    }
    // 12. group settings
    if (type == FrameType::groupAllMuted) {
        const bool value = json::parseBool(data.value(QLatin1String("content")));
        try {
            co_await db.updateGroupAllMuted(me, groupId, value);
        } catch (const std::exception &e) {
            logFailure(QStringLiteral("GROUP_ALL_MUTED"), e);
        }
        co_return;
    }
    if (type == FrameType::groupSettingsChanged) {
        co_await groupSettings(me, data);
        co_return;
    }
    if (type == FrameType::groupForbidNickChange) {
        // The payload's value outranks the one in data, which is read only when the payload has no
        // content.
        QJsonValue content = payload.value(QLatin1String("content"));
        if (!json::isPresent(content))
            content = data.value(QLatin1String("content"));
        const bool value = json::parseBool(content);
        if (!groupId.isEmpty()) {
            try {
                co_await db.updateGroupForbidModifyNick(me, groupId, value);
                debugPrint(QStringLiteral("====== GROUP_FORBID_MODIFY_NICK %1 ======").arg(groupId));
            } catch (const std::exception &e) {
                logFailure(QStringLiteral("GROUP_FORBID_MODIFY_NICK"), e);
            }
        }
        co_return;
    }
    if (type == FrameType::groupCreated) {
        co_await newGroup(me, groupId, data, payload);
        co_return;
    }
    if (type == FrameType::groupChanged) {
        startGroupRefetch(me, groupId, false);
        co_return;
    }
    // 13. pinned message; the frame is then stored.
    if (type == FrameType::messagePinned) {
        // Neither of the two pin branches returns, so the frame is stored as a message while the
        // group is refetched in the background. The second branch recognises a pin in a group by
        // its wording when the type does not say so.
        startGroupRefetch(me, groupId, true);
    } else if (sessionId.startsWith(QLatin1String("group_"))
               && textAt(data, "content").contains(QStringLiteral("置顶"))) {
        startGroupRefetch(me, groupId, true);
    }
    // 14. own mute, friends, presence
    if (type == FrameType::groupMemberMuted) {
        const bool value = json::parseBool(data.value(QLatin1String("content")));
        try {
            // The id is passed twice: once as the account whose store is written and once as the
            // member whose mute state changes.
            co_await db.updateGroupMemberMuted(me, groupId, me, value);
        } catch (const std::exception &e) {
            logFailure(QStringLiteral("GROUP_MEMBER_MUTED"), e);
        }
        co_return;
    }
    if (type == FrameType::newFriend) {
        co_await newFriend(me, data);
        co_return;
    }
    if (type == FrameType::friendDeleted) {
        // The friend is always the other side: the recipient if this account did the deleting, the
        // sender otherwise.
        const QString friendId = f.isSelf ? json::text(json::firstPresent(data, {"recvId", "toId"})) : f.senderId;
        if (!friendId.isEmpty())
            co_await db.localDeleteFriend(me, friendId);
        co_return;
    }
    if (FrameType::isPresence(type)) {
        const QString target = json::text(json::firstPresent(data, {"userId", "sendId"}));
        const bool online = json::parseBool(data.value(QLatin1String("online")));
        const bool busy = json::parseBool(data.value(QLatin1String("isBusy")));
        if (!target.isEmpty())
            co_await db.updateUserOnlineStatus(me, target, online, busy);
        co_return;
    }

    // 15. everything else is a chat message.
    co_await ingestChatMessage(std::move(chain), std::move(f));
}

// The reconnect repair of one conversation, until it reaches the conversation's last number. A
// failure ends the whole repair; the next reconnect asks again.
QCoro::Task<> repairConversation(QString userId, QString sessionId, qint64 lastSeqNo)
{
    // Read when the step runs, not when the gap was found, because frames queued earlier may have
    // closed it. No local number counts as 0, so unlike a live message this also fills an empty
    // conversation: a last number of 20 with 17 stored fetches after 17 up to 20.
    const qint64 localMax = (co_await AppDatabase::instance().getMaxSeqNoOfSession(userId, sessionId)).value_or(0);
    if (lastSeqNo <= localMax)
        co_return;
    debugPrint(QStringLiteral("====== [WS Reconnected] gap in %1: %2 > %3 ======").arg(sessionId).arg(lastSeqNo).arg(localMax));
    co_await HistoryRepair::fetchAfter(std::move(userId), std::move(sessionId), localMax, lastSeqNo);
}

} // namespace

QCoro::Task<> MessageIntake::processMessage(QJsonObject frame)
{
    const std::optional<IntakeFrame> read = readFrame(frame);
    if (!read)
        co_return;
    const IntakeFrame &f = *read;
    const qint64 type = f.type;

    // 1. moments notices belong to the moments badge.
    if (type == FrameType::momentNotice || f.sessionId == QLatin1String("dynamic_notice"))
        co_return;

    // 2. account security: only an event about this account signs it out.
    if (const char *toast = securityToast(type)) {
        // The affected account is looked up as userId in data, then in the payload, then as
        // sendId; failing all three, the sender is taken.
        QJsonValue concerned = f.data.value(QLatin1String("userId"));
        if (!json::isPresent(concerned))
            concerned = f.payload.value(QLatin1String("userId"));
        if (!json::isPresent(concerned))
            concerned = f.data.value(QLatin1String("sendId"));
        const QString concernedId = json::isPresent(concerned) ? json::text(concerned) : f.senderId;
        // An event about a different account does not return here and goes on through the steps
        // below.
        if (concernedId == f.me) {
            ToastUtil::show(QString::fromUtf8(toast));
            ProviderContainer *ref = globalProviderContainer();
            // The sign-out is detached, and it is left out when there is no container or no
            // notifier; the toast is shown either way.
            if (CurrentUserNotifier *notifier = ref ? ref->find<CurrentUserNotifier>() : nullptr)
                runDetached(notifier->logout(), QStringLiteral("CurrentUserNotifier.logout"));
            co_return;
        }
    }

    // 3. call signals: admission, then the routing runs on its own, never behind a conversation's saves.
    if (FrameType::isCallEvent(type)) {
        const int signal = static_cast<int>(type);
        // Signals that end a call skip both checks below, so an own or a late hang-up still
        // reaches the router and can close the call.
        if (!FrameType::isCallEnd(signal)) {
            if (f.isSelf) {
                debugPrint(QStringLiteral("====== [CALL] own signal %1 dropped ======").arg(type));
                co_return;
            }
            const qint64 sent = CallEvent::sendTimeOf(f.frame, f.data);
            // Signals up to 35 seconds old are admitted: one sent 36000 ms ago is dropped, one
            // sent exactly 35000 ms ago is not. Without a usable send time the age is unknown and
            // the signal passes.
            if (sent > 0 && Clock::current().nowMs() - sent > 35000) {
                debugPrint(QStringLiteral("====== [CALL] expired signal %1 dropped ======").arg(type));
                co_return;
            }
        }
        runDetached(CallSignalRouter::route(signal, f.sessionId, f.senderId, f.data), QStringLiteral("call routing"));
        co_return;
    }

    // 4. a call record ends any call UI of its session, then is stored.
    if (FrameType::isCallRecord(type))
        runDetached(CallSignalRouter::route(FrameType::callHangUp, f.sessionId, f.senderId, f.data),
                    QStringLiteral("call routing"));

    // The frame is captured by value because the caller can be released while the step still waits
    // behind a parked save; this coroutine and its copy of the frame would then be gone when the
    // step runs.
    StepFn apply = [f](std::shared_ptr<Chain> chain) { return applyInOrder(std::move(chain), f); };
    auto inOrder = runInChain(chainKey(f.me, f.sessionId), std::move(apply));
    co_await std::move(inOrder);
}

// Does not wait for the frame to be applied, and a failure goes to runDetached instead of the
// caller. Calls made in order keep that order within one conversation.
void MessageIntake::enqueueMessage(QJsonObject frame)
{
    // Eager: the frame has joined its chain by the time this returns.
    runDetached(processMessage(std::move(frame)), QStringLiteral("frame replay"));
}

QCoro::Task<> MessageIntake::repairAfterReconnect(QString userId)
{
    try {
        // Found in one pass of the store; only the conversations with a gap queue behind their frames.
        const QList<MessageStore::SeqGap> gaps = co_await AppDatabase::instance().conversationsWithSeqGap(userId);
        for (const MessageStore::SeqGap &gap : gaps) {
            // The values are captured by copy for the same reason as in processMessage: the step
            // may run after this function has returned.
            StepFn repair = [userId, sessionId = gap.sessionId, last = gap.lastSeqNo](std::shared_ptr<Chain>) {
                return repairConversation(userId, sessionId, last);
            };
            auto inOrder = runInChain(chainKey(userId, gap.sessionId), std::move(repair));
            // One conversation is repaired at a time, and a failure that arrives here leaves the
            // loop through the handler below. If the chain has parked saves, the wait ends early
            // and the repair runs later on its own.
            co_await std::move(inOrder);
        }
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== [WS Reconnected Gap Repair ERROR]: %1 ======").arg(errorMessage(e)));
    }
}

// Abandons all queued and parked work. A step already running is not interrupted; its runner stops
// after it, and the chains created from then on are new ones.
void MessageIntake::dropChains()
{
    for (const std::shared_ptr<Chain> &chain : std::as_const(chains())) {
        // Set before the lists are cleared, so a runner waking from its pause or from a save
        // leaves without touching them.
        chain->dropped = true;
        // Without this the callers of steps that will no longer run would wait forever. They
        // return normally, with no error set.
        for (const Step &waiting : std::as_const(chain->steps))
            waiting.done->release();
        chain->steps.clear();
        chain->parked.clear();
    }
    chains().clear();
}

// Counts the conversations that still have work running, queued or parked. A finished chain
// removes itself, and one dropped in the middle of a step is no longer counted.
int MessageIntake::activeChainCount()
{
    return int(chains().size());
}

QCoro::Task<> MessageIntake::playMessageTone(QString userId, QString sessionId)
{
    const auto session = co_await AppDatabase::instance().getSession(userId, sessionId);
    // A conversation not yet stored, such as that of a first message, has no mute setting and
    // plays the tone.
    if (!session || !session->isDnd)
        FeedbackUtil::playMessageTip();
}
