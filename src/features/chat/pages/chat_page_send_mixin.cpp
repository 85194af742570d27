/*
 * Turns what the user writes or picks into a stored row and a message on the service, and resends
 * failed rows. The senders read what they need from the screen's data, build a row under a
 * temporary id and a claimed time, and leave the rest to free coroutines that work on values and
 * outlive the screen. For text and media the save and the network work run side by side; then the
 * row is confirmed with the service's id, time and number, or marked failed. Numbers that show a
 * hole start a history repair in the background.
 */
#include "features/chat/pages/chat_page_send_mixin.h"

#include "core/common/async.h"
#include "core/common/clock.h"
#include "core/common/debug_print.h"
#include "core/common/frame_type.h"
#include "core/common/json_read.h"
#include "core/common/message_status.h"
#include "core/common/session_id_util.h"
#include "core/common/toast_util.h"
#include "core/database/app_database.h"
#include "core/database/message_row_mapper.h"
#include "core/network/api_exception.h"
#include "core/network/upload_api_service.h"
#include "features/chat/providers/chat_page_data_mixin.h"
#include "features/chat/utils/chat_page_utils.h"
#include "features/chat/widgets/chat_text_controller.h"
#include "features/message/providers/upload_progress_notifier.h"
#include "features/message/services/history_repair.h"
#include "features/message/services/message_api_service.h"
#include "features/session/providers/signed_in_user.h"

#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QPointer>
#include <QSet>

#include <exception>
#include <initializer_list>

namespace {

// Send times this process gave out are kept this long; a clash needs the same millisecond.
constexpr qint64 kClaimWindowMs = 60000;

// An object or array becomes its JSON text, since a bubble may be given as a structure and not
// only as an address. Plain values go through json::textOf.
std::optional<QString> textForm(const QJsonValue &v)
{
    if (v.isObject() || v.isArray())
        return QString::fromUtf8(json::encode(v));
    return json::textOf(v);
}

std::optional<QString> chatBubbleOf(const std::optional<QJsonObject> &profile)
{
    if (!profile)
        return std::nullopt;
    // The profile may name the bubble under several keys; the first one present wins. If its text
    // is empty the result is none, without trying the later keys.
    const QJsonValue v =
        json::firstPresent(*profile, {"chatBubble", "bubble", "chatBubbleUrl", "bubbleUrl", "headImageBubble"});
    const std::optional<QString> text = textForm(v);
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

// A null pointer means that the row was saved.
struct SaveOutcome {
    std::exception_ptr failure;
};

// The pending row and its conversation update; a failure is handed back, not thrown,
// so the confirmation and the failure marking can both wait for it.
QCoro::Task<SaveOutcome> saveChain(MessageEntity row)
{
    SaveOutcome outcome;
    try {
        co_await AppDatabase::instance().savePendingMessage(row);
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

// The service's id, time and number on the row and on the conversation. With requireRow
// a row its echo took over is left alone: nothing is written and no repair runs. A reply
// without an id leaves the temporary one, unless fallbackId is given.
QCoro::Task<> confirm(MessageEntity row, QJsonValue reply, bool requireRow, std::optional<QString> fallbackId = {})
{
    // The row still carries its temporary id, and confirmSentMessage is given that id to find it.
    // The copy holds what replaces it: the service's id, the sent status, and the service's time
    // if there is one, else the local time.
    const std::optional<qint64> time = ChatPageSendMixin::_extractServerTimestamp(reply);
    const std::optional<qint64> seqNo = ChatPageSendMixin::_extractServerSeqNo(reply);
    MessageEntity copy = row;
    copy.messageId = ChatPageSendMixin::serverIdOf(reply, fallbackId.value_or(row.messageId));
    copy.status = MessageStatus::sent;
    copy.timestamp = time && *time >= 1 ? *time : row.timestamp;
    copy.sendTime = time && *time > 0 ? *time : row.timestamp;
    copy.seqNo = seqNo;
    const MessageStore::SentConfirmation done =
        co_await AppDatabase::instance().confirmSentMessage(row.messageId, copy, time, requireRow);
    // The confirmation also brings the highest stored number, so the gap check needs no second
    // read. An unconfirmed row starts no repair.
    if (done.confirmed)
        ChatPageSendMixin::_repairGapBelow(row.userId, row.sessionId, seqNo, done.localMaxSeqNo);
}

// Declared ahead because deliverText uses it before its definition.
QCoro::Task<bool> markFailedOrLost(MessageEntity row, QCoro::Task<SaveOutcome> chain, bool chainDone);

QCoro::Task<> deliverText(MessageEntity row, std::optional<QString> quoteId, QString atIds,
                          QPointer<ChatPageDataMixin> screen)
{
    // A QCoro task starts when it is called, so the row is being saved while the request below is
    // under way. The task is kept so that its end can be awaited later.
    QCoro::Task<SaveOutcome> chain = saveChain(row);
    bool chainDone = false;
    // The error is only noted in the handler and dealt with after it, since C++ forbids co_await
    // inside a catch block.
    QString failure;
    try {
        const QJsonValue reply =
            co_await MessageApiService::sendMessage(row.content, row.sendId, row.sessionId,
                                                    ChatPageSendMixin::sessionTypeOf(row.sessionId), FrameType::text,
                                                    quoteId, atIds);
        // Set before the chain is awaited: if that save failed, the rethrow below leads to the
        // failure path, which must not await the same task a second time.
        chainDone = true;
        const SaveOutcome saved = co_await chain;
        if (saved.failure)
            std::rethrow_exception(saved.failure);
        // Confirming waits for the save, because with requireRow a row not yet stored would count
        // as taken over and would later stay in the sending state.
        co_await confirm(row, reply, true);
        co_return;
    } catch (const std::exception &e) {
        failure = errorMessage(e);
    }
    try {
        const bool tell = co_await markFailedOrLost(row, std::move(chain), chainDone);
        if (tell && screen && screen->isMounted())
            ToastUtil::show(QStringLiteral("发送失败: ") + failure);
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== [ChatPageSendMixin] marking %1 failed: %2 ======")
                       .arg(row.messageId, errorMessage(e)));
    }
}

QString nowIdText()
{
    // An id of last resort for media and resends when the reply names none: the current time in
    // milliseconds as text.
    return QString::number(Clock::current().nowMs());
}

// A recalled message shows by its status or by either of two type texts, and each of the three is
// enough.
bool isRecallPlaceholder(const MessageEntity &row)
{
    return row.status == MessageStatus::recalled || row.type == QLatin1String("21")
        || row.type == QLatin1String("recall");
}

// Whether the connection itself failed, as the transport read Qt's error code.
bool lostConnection(std::exception_ptr failure)
{
    try {
        // An exception_ptr can be examined only by throwing it again. The pointer must not be
        // null; the callers pass one they have just caught.
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        return e.connectionLost();
    } catch (...) {
        return false;
    }
}

// Marks a pending row failed with the content it was created with, unless it is gone or recalled
// meanwhile; true when it was marked, so the sender may say why.
QCoro::Task<bool> markFailed(const MessageEntity &row)
{
    AppDatabase &db = AppDatabase::instance();
    // Read afresh, because the row may have been confirmed under another id or recalled while the
    // request ran. A recall is not overwritten with a failure.
    const std::optional<MessageEntity> stored = co_await db.getMessageByMessageId(row.userId, row.messageId);
    if (!stored || isRecallPlaceholder(*stored))
        co_return false;
    // The same id is passed as the new and the old one, so only the status and the content are
    // written. The content is the one the row was created with, for media the local path that a
    // resend uploads from.
    co_await db.updateMessageStatusAndId(row.content, row.messageId, row.messageId, MessageStatus::failed,
                                         row.userId);
    co_return true;
}

// A failed send's row marked failed, once its save (unless already awaited) is done; true when
// the sender should say why: the row was marked, or it was never stored (a full disk) and so
// has nothing to show its failure on.
QCoro::Task<bool> markFailedOrLost(MessageEntity row, QCoro::Task<SaveOutcome> chain, bool chainDone)
{
    if (!chainDone) {
        // Marking must come after the save. Done earlier it would find no row, and the save would
        // then leave the message in the sending state.
        const SaveOutcome saved = co_await std::move(chain);
        if (saved.failure)
            co_return true;
    }
    const bool marked = co_await markFailed(row);
    co_return marked;
}

// Publishes a pending upload's fraction into the progress holder, once per whole percent:
// the overlay shows no finer step, and every publication repaints the visible bubbles.
UploadApiService::Progress progressInto(QPointer<UploadProgressNotifier> holder, QString tempId)
{
    // Shared, because a std::function may be copied and the copies have to agree on the last
    // percent shown. It starts at -1 so that 0 % is published too.
    auto shown = std::make_shared<int>(-1);
    return [holder, tempId, shown](qint64 sent, qint64 total) {
        // A total of zero would divide by zero, and the holder may be gone before the upload ends.
        if (total <= 0 || !holder)
            return;
        // The clamp holds the fraction at 1 if more bytes are reported than the total. Of 100000
        // bytes, 1200 and 1700 both give 1 %, so the second report is dropped; 2500 gives 2 % and
        // is published.
        const double fraction = std::clamp(double(sent) / double(total), 0.0, 1.0);
        const int percent = int(fraction * 100);
        if (percent == *shown)
            return;
        *shown = percent;
        holder->setProgress(tempId, fraction);
    };
}

// The pixel size of a picture file, read from its header, turned as it will be shown.
std::optional<QSize> pictureSizeOf(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    // QImageReader gives an invalid size when the file cannot be read or its format does not tell
    // the size in advance. The message then goes without local dimensions.
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    // size() reports the stored size even with auto transform on. The Rotate90 bit is set in each
    // of the quarter-turn transformations, 270 degrees and the mirrored ones included, so a 4000 x
    // 3000 file shown upright becomes 3000 x 4000.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    return size;
}

// Writes both sides or neither, since one alone gives no aspect ratio. Each goes in under its
// short and its long name, so a reader of either finds it.
void putSize(QJsonObject &content, std::optional<qint64> width, std::optional<qint64> height)
{
    if (!width || !height)
        return;
    content.insert(QStringLiteral("w"), *width);
    content.insert(QStringLiteral("width"), *width);
    content.insert(QStringLiteral("h"), *height);
    content.insert(QStringLiteral("height"), *height);
}

QString encoded(const QJsonObject &o)
{
    return QString::fromUtf8(json::encode(o));
}

// A gap shows when something is stored below the send's number but not the number right below it.
bool hasGapBelow(std::optional<qint64> localMax, qint64 serverSeqNo)
{
    // With 10 as the stored maximum, number 11 shows no gap as 11 < 11 is false, while 12 does as
    // 11 < 12. An empty or zero maximum counts as no gap, so a conversation with nothing stored is
    // not fetched from here.
    return localMax && *localMax > 0 && *localMax + 1 < serverSeqNo;
}

// Fetches the rows between the local maximum and the send's number; the caller has seen the gap.
QCoro::Task<> repairGap(QString userId, QString sessionId, qint64 serverSeqNo, qint64 local)
{
    try {
        // QString::arg replaces all places of the lowest marker, so the one local value fills both
        // uses of %2.
        debugPrint(QStringLiteral("====== [SEND_MSG SEQ_NO GAP DETECTED] Session %1: localMaxSeqNo = %2, serverSeqNo = "
                                  "%3. Triggering afterSeqNo=%2 补洞... ======")
                       .arg(sessionId)
                       .arg(local)
                       .arg(serverSeqNo));
        // The send's own number is left out of the range: with 10 stored and 14 sent, the bounds
        // passed are 10 and 13.
        const qsizetype saved = co_await HistoryRepair::fetchAfter(userId, sessionId, local, serverSeqNo - 1);
        if (saved > 0)
            debugPrint(QStringLiteral("====== [SEND_MSG SEQ_NO GAP REPAIRED] Saved %1 missed messages ======").arg(saved));
    } catch (const std::exception &e) {
        // The message itself has been sent by now, so a failed repair is logged and not shown to
        // the user.
        debugPrint(QStringLiteral("====== [SEND_MSG SEQ_NO GAP REPAIR ERROR]: %1 ======").arg(errorMessage(e)));
    }
}

QCoro::Task<> readAndRepairGap(QString userId, QString sessionId, qint64 serverSeqNo)
{
    std::optional<qint64> local;
    try {
        // The send's number goes along with the query because the maximum below it is wanted.
        // Compared with its own freshly stored number, say 12, the test 12 + 1 < 12 could not show
        // a gap.
        local = co_await AppDatabase::instance().getMaxSeqNoOfSession(userId, sessionId, serverSeqNo);
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== [SEND_MSG SEQ_NO GAP REPAIR ERROR]: %1 ======").arg(errorMessage(e)));
        co_return;
    }
    if (hasGapBelow(local, serverSeqNo))
        co_await repairGap(std::move(userId), std::move(sessionId), serverSeqNo, *local);
}

} // namespace

// Both references are kept and not owned, so the container and the chat data must outlive this
// object. The parent doubles as the screen, see _screen.
ChatPageSendMixin::ChatPageSendMixin(ProviderContainer &ref, ChatPageDataMixin &data, QObject *parent)
    : QObject(parent)
    , _ref(ref)
    , _data(data)
{
}

// ------------------------------------------------------------------ shared pieces

qint64 ChatPageSendMixin::_generateSafeLocalTimestamp() const
{
    const qint64 now = Clock::current().nowMs();
    if (_data.loadedMessages().isEmpty())
        return now;
    // The first loaded message is taken as the newest. If its time is level with or a little ahead
    // of this clock, the new one gets one millisecond more, so it sorts below what is already
    // shown: for newest 1005 at 1000 the result is 1006. A lead of kClockLeadMs or more is
    // ignored, so one wildly wrong time does not carry on into later messages.
    const qint64 newest = _data.loadedMessages().first().timestamp;
    return newest >= now && newest - now < kClockLeadMs ? newest + 1 : now;
}

// Makes the time unique within the process, because the temporary ids are built from it. Two sends
// that both ask for 1000 get 1000 and 1001, even from different chats, as the set is static.
qint64 ChatPageSendMixin::claimSendTime(qint64 ts)
{
    static QSet<qint64> claimed;
    const qint64 now = Clock::current().nowMs();
    // Old entries are dropped only once the set has passed 256, so an ordinary send pays for no
    // clean-up. Times of the last minute stay, however many there are.
    if (claimed.size() > 256)
        claimed.removeIf([now](qint64 t) { return t < now - kClaimWindowMs; });
    while (claimed.contains(ts))
        ++ts;
    claimed.insert(ts);
    return ts;
}

// Looks for the time at the top of the reply and then inside "data". A reply that is no object, a
// missing time and a parsed time of zero or less all give nothing, and the caller keeps the local
// time.
std::optional<qint64> ChatPageSendMixin::_extractServerTimestamp(const QJsonValue &reply)
{
    if (!reply.isObject())
        return std::nullopt;
    const QJsonObject o = reply.toObject();
    QJsonValue v = json::firstPresent(o, {"sendTime", "timestamp", "createTime"});
    if (!json::isPresent(v) && o.value(QLatin1String("data")).isObject())
        v = json::firstPresent(o.value(QLatin1String("data")).toObject(), {"sendTime", "timestamp", "createTime"});
    if (!json::isPresent(v))
        return std::nullopt;
    const qint64 ms = ChatPageUtils::parseTimestamp(v);
    return ms > 0 ? std::optional<qint64>(ms) : std::nullopt;
}

// The same two places as for the time, under either spelling of the key.
std::optional<qint64> ChatPageSendMixin::_extractServerSeqNo(const QJsonValue &reply)
{
    if (!reply.isObject())
        return std::nullopt;
    const QJsonObject o = reply.toObject();
    QJsonValue v = json::firstPresent(o, {"seqNo", "seq_no"});
    if (!json::isPresent(v) && o.value(QLatin1String("data")).isObject())
        v = json::firstPresent(o.value(QLatin1String("data")).toObject(), {"seqNo", "seq_no"});
    return json::intOf(v);
}

// An empty id counts as missing, so the fallback decides what the row is called: the temporary id
// keeps the row as it is, a clock text gives it a new one.
QString ChatPageSendMixin::serverIdOf(const QJsonValue &reply, const QString &fallback)
{
    if (!reply.isObject())
        return fallback;
    const std::optional<QString> id = json::textOf(json::firstPresent(reply.toObject(), {"id", "messageId"}));
    return id && !id->isEmpty() ? *id : fallback;
}

// For callers that do not know the stored maximum: it is read first, then compared. A reply
// without a positive number starts nothing. The work is detached and owns its strings, so it does
// not hold up the send.
void ChatPageSendMixin::_triggerGapRepairIfNecessary(QString userId, QString sessionId,
                                                     std::optional<qint64> serverSeqNo)
{
    if (!serverSeqNo || *serverSeqNo <= 0)
        return;
    runDetached(readAndRepairGap(std::move(userId), std::move(sessionId), *serverSeqNo),
                QStringLiteral("send gap repair"));
}

// For a caller that already has the stored maximum from the confirmation, so the database is not
// asked again.
void ChatPageSendMixin::_repairGapBelow(QString userId, QString sessionId, std::optional<qint64> serverSeqNo,
                                        std::optional<qint64> localMax)
{
    if (!serverSeqNo || !hasGapBelow(localMax, *serverSeqNo))
        return;
    runDetached(repairGap(std::move(userId), std::move(sessionId), *serverSeqNo, *localMax),
                QStringLiteral("send gap repair"));
}

// The peer's id for a private session, the group's id for a group, and the session id itself for
// other shapes. It is empty for a "p2p_" id in which no peer is found; contactCardRow and
// sendVoiceMessage fill that case with the session id.
QString ChatPageSendMixin::receiverIdOf(const QString &sessionId, const QString &me)
{
    // A private id of any other shape names nobody.
    if (sessionId.startsWith(QLatin1String("p2p_")))
        return SessionIdUtil::peerOf(sessionId, me).value_or(QString());
    return SessionIdUtil::groupIdOf(sessionId).value_or(sessionId);
}

// The service's session type: 2 for a group, 1 for everything else.
int ChatPageSendMixin::sessionTypeOf(const QString &sessionId)
{
    return SessionIdUtil::groupIdOf(sessionId) ? 2 : 1;
}

// Keeps the picked ids whose "@name" is still in the text, since the user may have deleted a
// mention after picking it. The names are formed as in mentionText, and both have to stay alike or
// mentions are lost. An empty string means that nobody is mentioned.
QString ChatPageSendMixin::mentionedAtUserIds(const QString &text, const QStringList &atUserIds,
                                              const QHash<QString, GroupMemberEntity> &members)
{
    QJsonArray kept;
    for (const QString &id : atUserIds) {
        bool mentioned = false;
        if (id == QLatin1String("-1")) {
            mentioned = text.contains(QStringLiteral("@全体成员"));
        } else {
            QString name = QStringLiteral("用户 ") + id;
            if (const auto it = members.constFind(id); it != members.constEnd())
                name = it->showNickName.isEmpty() ? it->memberUserId : it->showNickName;
            mentioned = text.contains(QLatin1Char('@') + name) || text.contains(QStringLiteral("@用户 ") + id);
        }
        if (!mentioned)
            continue;
        // Numeric ids go as JSON numbers and others as strings, so "-1" and "12" become -1 and 12
        // while "ab" stays text.
        if (const std::optional<qint64> n = json::parseInt(id))
            kept.append(*n);
        else
            kept.append(id);
    }
    return kept.isEmpty() ? QString() : QString::fromUtf8(json::encode(kept));
}

// The row shown before the service answers. It has no service number yet, its id is the temporary
// one that confirm later replaces, and both of its times are the claimed one.
MessageEntity ChatPageSendMixin::optimisticRow(const QString &me, const QString &sessionId, const QString &tempId,
                                               qint64 ts, const QString &type, qint64 messageType,
                                               const QString &content, const QJsonObject &extra)
{
    MessageEntity row;
    row.userId = me;
    row.messageId = tempId;
    row.sessionId = sessionId;
    row.sendId = me;
    row.recvId = receiverIdOf(sessionId, me);
    row.type = type;
    row.content = content;
    row.timestamp = ts;
    row.isRead = false;
    row.isSelf = true;
    row.status = MessageStatus::sending;
    row.messageType = messageType;
    row.sendTime = ts;
    // Without extras the field stays unset and does not hold an empty object.
    if (!extra.isEmpty())
        row.extraJson = QString::fromUtf8(json::encode(extra));
    return row;
}

// Collects what the row carries beside its text: the user's own bubble and a copy of the quoted
// message. It goes into the local row; the request itself gets the quote's id separately.
QJsonObject ChatPageSendMixin::_extraFor(const QString &me) const
{
    QJsonObject extra;
    if (const std::optional<QString> bubble = chatBubbleOf(sessionProviders(_ref).rawUserProfileProvider.value()))
        extra.insert(QStringLiteral("chatBubble"), *bubble);
    if (const std::optional<MessageEntity> &q = _data.quotedMessage()) {
        QString senderName;
        if (q->isSelf || q->sendId == me) {
            senderName = QStringLiteral("我");
        } else {
            // The chat's title stands for the sender unless this is a group and a loaded member
            // with a non-empty shown name is found.
            senderName = _data.chatTitle();
            if (_data.chatType() == ChatType::group) {
                if (const auto it = _data.groupMembers().constFind(q->sendId);
                    it != _data.groupMembers().constEnd() && !it->showNickName.isEmpty())
                    senderName = it->showNickName;
            }
        }
        extra.insert(QStringLiteral("quoteMessage"), QJsonObject{{QStringLiteral("id"), q->messageId},
                                                                 {QStringLiteral("content"), q->content},
                                                                 {QStringLiteral("type"), q->type},
                                                                 {QStringLiteral("senderName"), senderName},
                                                                 {QStringLiteral("status"), q->status}});
        extra.insert(QStringLiteral("quoteMessageId"), q->messageId);
    }
    return extra;
}

// ------------------------------------------------------------------ senders

QCoro::Task<> ChatPageSendMixin::sendMessage(ChatTextController &controller, std::function<void()> onSent)
{
    const std::optional<QString> signedIn = _me();
    if (!signedIn)
        co_return;
    const QString me = *signedIn;
    // Trimmed first, so a draft of spaces alone is not sent and stays in the field.
    const QString text = controller.text().trimmed();
    if (text.isEmpty())
        co_return;
    const QString sessionId = _data.actualSessionId();
    // The mentions, the quote and the extras are all read before the draft is cleared and the data
    // is told that the message went out.
    const QString atIds = _data.chatType() == ChatType::group && !_data.atUserIds().isEmpty()
        ? mentionedAtUserIds(text, _data.atUserIds(), _data.groupMembers())
        : QString();
    // The time also makes the id: a claim of 1000 gives "temp_1000". That is why it has to be
    // claimed and not just read from the clock.
    const qint64 ts = claimSendTime(_generateSafeLocalTimestamp());
    const std::optional<QString> quoteId =
        _data.quotedMessage() ? std::optional<QString>(_data.quotedMessage()->messageId) : std::nullopt;
    const MessageEntity row = optimisticRow(me, sessionId, QStringLiteral("temp_") + QString::number(ts), ts,
                                            QStringLiteral("text"), FrameType::text, text, _extraFor(me));

    // The guarded pointer is made while this object certainly exists. After onSent the members are
    // not used again.
    QPointer<ChatPageDataMixin> screen(&_data);
    controller.clear();
    _data.composedMessageSent();
    // The screen may be gone after this: only values from here on.
    if (onSent)
        onSent();
    co_await deliverText(row, quoteId, atIds, screen);
}

void ChatPageSendMixin::onSelectEmoji(const QString &emoji, ChatTextController &controller)
{
    const QString text = controller.text();
    const int start = controller.selectionStart();
    // A negative start means that the field has no caret, so the emoji is appended.
    if (start < 0) {
        const QString next = text + emoji;
        controller.setValue(next, int(next.size()), int(next.size()));
        return;
    }
    const int end = controller.selectionEnd();
    // A selection is replaced. In "abcd" with 1 to 3 selected the result is "a", the emoji and
    // "d"; an emoji of two UTF-16 units puts the caret at 1 + 2 = 3.
    const QString next = text.left(start) + emoji + text.mid(end);
    const int caret = start + int(emoji.size());
    controller.setValue(next, caret, caret);
}

QCoro::Task<> ChatPageSendMixin::onSelectSticker(QJsonObject sticker, std::function<void()> onSent,
                                                 std::function<void(bool)> setEmojiPanelVisible)
{
    const std::optional<QString> signedIn = _me();
    if (!signedIn)
        co_return;
    const QString me = *signedIn;
    if (setEmojiPanelVisible)
        setEmojiPanelVisible(false);
    const QString sessionId = _data.actualSessionId();
    const qint64 ts = claimSendTime(_generateSafeLocalTimestamp());
    // A side missing from the sticker falls back to kStickerSide, so the content has a width and a
    // height in either case.
    const auto side = [&sticker](const char *key) {
        const QJsonValue v = sticker.value(QLatin1String(key));
        return json::isPresent(v) ? v : QJsonValue(kStickerSide);
    };
    const QJsonObject content{
        {QStringLiteral("imageUrl"), json::text(sticker.value(QLatin1String("imageUrl")))},
        {QStringLiteral("thumbUrl"), json::text(sticker.value(QLatin1String("thumbUrl")))},
        {QStringLiteral("name"), json::text(sticker.value(QLatin1String("name")))},
        {QStringLiteral("width"), side("width")},
        {QStringLiteral("height"), side("height")},
    };
    const MessageEntity row = optimisticRow(me, sessionId, QStringLiteral("temp_") + QString::number(ts), ts,
                                            QStringLiteral("sticker"), FrameType::sticker,
                                            QString::fromUtf8(json::encode(content)), {});
    QPointer<ChatPageDataMixin> screen(&_data);
    AppDatabase &db = AppDatabase::instance();
    // Carries the failure out of the handler, because the marking below needs co_await.
    bool failed = false;
    try {
        // Unlike the other senders this one waits for the save before it sends, so a sticker that
        // cannot be stored is not sent, and onSent runs when the row is already there.
        co_await db.savePendingMessage(row);
        if (screen && screen->isMounted() && onSent)
            onSent();
        const QJsonValue reply = co_await MessageApiService::sendMessage(row.content, me, sessionId,
                                                                         sessionTypeOf(sessionId), FrameType::sticker);
        // requireRow is false here: the row was saved above, and the confirmation is not tied to
        // finding it still under its temporary id.
        co_await confirm(row, reply, false);
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== [ChatPageSendMixin] sticker %1 failed: %2 ======")
                       .arg(row.messageId, errorMessage(e)));
        failed = true;
    }
    if (!failed)
        co_return;
    try {
        // Stickers have a failure status of their own. The id is passed twice and so stays the
        // same.
        co_await db.updateMessageStatusAndId(row.content, row.messageId, row.messageId, MessageStatus::stickerFailed,
                                             me);
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== [ChatPageSendMixin] marking sticker %1 failed: %2 ======")
                       .arg(row.messageId, errorMessage(e)));
    }
    // Shown even if the chat has been closed meanwhile, and also when the marking above failed.
    ToastUtil::show(QStringLiteral("表情发送失败"));
}

// ------------------------------------------------------------------ media and resend

namespace {

const char *const kImageNoAddress = "图片上传失败，未获取到有效网络地址";
const char *const kVideoNoAddress = "视频上传失败，未获取到有效网络地址";
const char *const kVoiceNoAddress = "上传音频失败";
const char *const kNetworkInterrupted = "网络连接中断，请检查网络或稍后重试";

// Upload replies come with their fields either under "data" or at the top; from here on both read
// alike.
QJsonObject payloadOf(const QJsonObject &reply)
{
    const QJsonValue data = reply.value(QLatin1String("data"));
    return data.isObject() ? data.toObject() : reply;
}

// Missing keys give an empty string, so the callers have one test for absent and empty.
QString textAt(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    return json::textOf(json::firstPresent(o, keys)).value_or(QString());
}

// The file a row's content names on this machine: the first of keys that is a path of an existing file.
QString localFileOf(const QJsonObject &content, std::initializer_list<const char *> keys)
{
    // Only the first present key is looked at. If localPath names a deleted file, a web address
    // under the next key is not tried here; the result is empty and the caller keeps the content
    // it has.
    const QString path = textAt(content, keys);
    if (path.isEmpty() || path.startsWith(QLatin1String("http")) || !QFileInfo(path).isFile())
        return {};
    return path;
}

QCoro::Task<> deliverMedia(MessageEntity row, QString localPath, ChatPageSendMixin::MediaKind kind,
                           std::optional<QSize> localSize, QPointer<ChatPageDataMixin> screen,
                           QPointer<UploadProgressNotifier> progress)
{
    // Uploads the file, sends the message with the web address, and confirms the row. The save
    // runs beside the upload, so the bubble with the local file does not wait for the network.
    const bool image = kind == ChatPageSendMixin::MediaKind::image;
    QCoro::Task<SaveOutcome> chain = saveChain(row);
    bool chainDone = false;
    std::exception_ptr failure;
    try {
        // The progress is filed under the temporary id, by which it is also removed at the end.
        const UploadApiService::Progress onProgress = progressInto(progress, row.messageId);
        std::optional<QJsonObject> uploaded;
        if (image)
            uploaded = co_await UploadApiService::uploadImage(localPath, false, onProgress);
        else
            uploaded = co_await UploadApiService::uploadVideo(localPath, onProgress);
        if (!uploaded)
            throw ApiException(QStringLiteral("文件上传失败，返回为空"));
        const ChatPageSendMixin::UploadedMedia media = ChatPageSendMixin::readUploadReply(*uploaded, kind);
        // Checked before sending: a reply without a usable address must not lead to a message that
        // other devices cannot open.
        if (!ChatPageSendMixin::isWebAddress(media.url))
            throw ApiException(QString::fromUtf8(image ? kImageNoAddress : kVideoNoAddress));
        QJsonObject content;
        if (image) {
            content.insert(QStringLiteral("url"), media.url);
            content.insert(QStringLiteral("thumbUrl"), media.thumbUrl.isEmpty() ? media.url : media.thumbUrl);
            content.insert(QStringLiteral("localPath"), localPath);
            // The service's size wins over the one read from the file, since it describes the
            // stored picture. Each side is chosen on its own, and putSize writes nothing if one is
            // still missing.
            putSize(content, media.width ? media.width : localSize ? std::optional<qint64>(localSize->width()) : std::nullopt,
                    media.height ? media.height : localSize ? std::optional<qint64>(localSize->height()) : std::nullopt);
        } else {
            content.insert(QStringLiteral("videoUrl"), media.url);
            // Without a cover from the upload, the poster is an address derived from the video's
            // own.
            content.insert(QStringLiteral("poster"), media.thumbUrl.isEmpty() ? ChatPageSendMixin::snapshotPoster(media.url)
                                                                              : media.thumbUrl);
            putSize(content, media.width, media.height);
        }
        // The web content goes into a copy. row keeps the local path, so a failure later marks the
        // stored message with content that a resend can upload again.
        MessageEntity done = row;
        done.content = encoded(content);
        const QJsonValue reply = co_await MessageApiService::sendMessage(
            done.content, row.sendId, row.sessionId,
            ChatPageSendMixin::sessionTypeOf(row.sessionId), image ? FrameType::image : FrameType::video);
        chainDone = true;
        const SaveOutcome saved = co_await chain;
        if (saved.failure)
            std::rethrow_exception(saved.failure);
        // A reply without an id gives the row a clock text here, whereas text and voice keep their
        // temporary id.
        co_await confirm(done, reply, true, nowIdText());
    } catch (...) {
        failure = std::current_exception();
    }
    // Outside the handler, as co_await is not allowed in it. The toast appears only if there is
    // something to tell and the screen is still up.
    if (failure) {
        try {
            const bool tell = co_await markFailedOrLost(row, std::move(chain), chainDone);
            if (tell && screen && screen->isMounted())
                ToastUtil::show(ChatPageSendMixin::mediaFailureText(
                    image ? QStringLiteral("发送图片失败: ") : QStringLiteral("视频发送失败: "), failure));
        } catch (const std::exception &e) {
            debugPrint(QStringLiteral("====== [ChatPageSendMixin] marking %1 failed: %2 ======")
                           .arg(row.messageId, errorMessage(e)));
        }
    }
    // Reached after success and failure alike, so no finished upload leaves its overlay behind.
    if (progress)
        progress->removeProgress(row.messageId);
}

QCoro::Task<> deliverVoice(MessageEntity row, QString localPath, qint64 duration, QPointer<ChatPageDataMixin> screen)
{
    QCoro::Task<SaveOutcome> chain = saveChain(row);
    bool chainDone = false;
    std::exception_ptr failure;
    try {
        // Voice shows no progress, so the callback does nothing. The rest follows the order used
        // for pictures and videos: upload, check, send, wait for the save, confirm.
        const QJsonValue uploaded = co_await UploadApiService::uploadNormalFile(localPath, [](qint64, qint64) {});
        const QString url = ChatPageSendMixin::voiceUploadUrl(uploaded);
        if (url.isEmpty())
            throw ApiException(QString::fromUtf8(kVoiceNoAddress));
        // Again a copy, so that row keeps the local recording for a resend.
        MessageEntity done = row;
        done.content = encoded(QJsonObject{{QStringLiteral("url"), url},
                                           {QStringLiteral("duration"), duration},
                                           {QStringLiteral("localPath"), localPath}});
        const QJsonValue reply = co_await MessageApiService::sendMessage(
            done.content, row.sendId, row.sessionId,
            ChatPageSendMixin::sessionTypeOf(row.sessionId), FrameType::voice);
        chainDone = true;
        const SaveOutcome saved = co_await chain;
        if (saved.failure)
            std::rethrow_exception(saved.failure);
        co_await confirm(done, reply, true);
    } catch (...) {
        failure = std::current_exception();
    }
    // Empty after a confirmed send, and nothing is left to do.
    if (!failure)
        co_return;
    try {
        const bool tell = co_await markFailedOrLost(row, std::move(chain), chainDone);
        if (tell && screen && screen->isMounted())
            ToastUtil::show(QStringLiteral("发送语音失败: ") + errorMessage(failure));
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== [ChatPageSendMixin] marking %1 failed: %2 ======")
                       .arg(row.messageId, errorMessage(e)));
    }
}

// The content a resend goes with: a media file that is still only local is uploaded first.
QCoro::Task<QString> reuploaded(QString content, int code)
{
    const std::optional<QJsonValue> decoded = json::decode(content.toUtf8());
    if (code == FrameType::voice) {
        QJsonObject map = decoded && decoded->isObject() ? decoded->toObject() : QJsonObject();
        // A failed voice upload is only logged at first. If the content already has a web address
        // from an earlier try, the resend goes on with that; the test after this block decides.
        try {
            if (const QString local = localFileOf(map, {"localPath", "url"}); !local.isEmpty()) {
                const QJsonValue reply = co_await UploadApiService::uploadNormalFile(local);
                // The upload may answer with the bare address or with an object that holds it. An
                // empty address leaves the content unchanged.
                const QString url = reply.isString()
                    ? reply.toString()
                    : reply.isObject() ? textAt(payloadOf(reply.toObject()), {"url"}) : QString();
                if (!url.isEmpty()) {
                    map.insert(QStringLiteral("url"), url);
                    content = encoded(map);
                }
            }
        } catch (const std::exception &e) {
            debugPrint(QStringLiteral("====== [ChatPageSendMixin] voice re-upload: %1 ======").arg(errorMessage(e)));
        }
        // Never a path of this machine in place of an address.
        if (!ChatPageSendMixin::isWebAddress(textAt(map, {"url"})))
            throw ApiException(QString::fromUtf8(kVoiceNoAddress));
        co_return content;
    }
    // Pictures and videos cannot go on without readable content. Voice starts from an empty map
    // instead and fails on its missing address.
    if (!decoded || !decoded->isObject())
        throw std::runtime_error("消息内容格式错误");
    QJsonObject map = decoded->toObject();
    if (code == FrameType::image) {
        // No local file means that the picture was uploaded before and its address is reused.
        // Unlike voice, a failed upload here throws straight to the caller.
        if (const QString local = localFileOf(map, {"localPath", "url"}); !local.isEmpty()) {
            const QJsonObject reply = (co_await UploadApiService::uploadImage(local)).value_or(QJsonObject());
            const QJsonObject payload = payloadOf(reply);
            if (const QString url = textAt(payload, {"originUrl", "url"}); !url.isEmpty()) {
                const QString thumb = textAt(payload, {"thumbUrl"});
                map.insert(QStringLiteral("url"), url);
                map.insert(QStringLiteral("thumbUrl"), thumb.isEmpty() ? url : thumb);
                content = encoded(map);
            }
        }
        if (!ChatPageSendMixin::isWebAddress(textAt(map, {"url"})))
            throw ApiException(QString::fromUtf8(kImageNoAddress));
        co_return content;
    }
    // What is left is a video, since resendRow calls this for voice, image and video codes only.
    if (const QString local = localFileOf(map, {"localPath", "videoUrl"}); !local.isEmpty()) {
        const QJsonObject reply = (co_await UploadApiService::uploadVideo(local)).value_or(QJsonObject());
        const QJsonObject payload = payloadOf(reply);
        if (const QString url = textAt(payload, {"videoUrl", "url"}); !url.isEmpty()) {
            // The poster is the reply's own, else its cover, else the snapshot derived from the
            // new address.
            QString poster = textAt(payload, {"poster"});
            if (poster.isEmpty())
                poster = textAt(payload, {"coverUrl"});
            map.insert(QStringLiteral("videoUrl"), url);
            map.insert(QStringLiteral("poster"), poster.isEmpty() ? ChatPageSendMixin::snapshotPoster(url) : poster);
            content = encoded(map);
        }
    }
    if (!ChatPageSendMixin::isWebAddress(textAt(map, {"videoUrl"})))
        throw ApiException(QString::fromUtf8(kVideoNoAddress));
    co_return content;
}

// A send whose reply was lost may have reached the service: its copy among the conversation's
// messages after the newest stored number (or among the newest, when none is stored) then
// takes the row over, and a resend would make it two. A look-up that fails leaves the resend
// to go, and to fail on its own if the service cannot be reached.
QCoro::Task<bool> takenOverByServiceCopy(MessageEntity r, QString me)
{
    AppDatabase &db = AppDatabase::instance();
    try {
        // With 40 as the highest stored number the service is asked for what follows 40; with
        // nothing stored, or zero, for its newest messages. At most 20 are requested either way.
        const std::optional<qint64> local = co_await db.getMaxSeqNoOfSession(me, r.sessionId);
        const std::optional<QJsonArray> items =
            co_await MessageApiService::fetchMessageHistory(r.sessionId, local && *local > 0 ? local : std::nullopt,
                                                            20, std::nullopt, false);
        if (!items || items->isEmpty())
            co_return false;
        // Storing comes first: that is the step in which the service's copy can replace the
        // temporary row. The read below then shows whether it did.
        co_await HistoryRepair::store(me, r.sessionId, *items, MessageSource::History);
        // Read so that a failure throws: a row the read could not see must not pass for taken over.
        const std::optional<MessageEntity> still = co_await db.worker().run(
            [me, id = r.messageId](SqlConnection &c) { return MessageStore::getMessageByMessageId(c, me, id); });
        // The row is no longer found under its old id, so the copy took it over and nothing needs
        // to be sent.
        co_return !still.has_value();
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== [Resend Message] looking for %1 on the service: %2 ======")
                       .arg(r.messageId, errorMessage(e)));
    }
    co_return false;
}

QCoro::Task<> resendRow(MessageEntity r, QString me)
{
    AppDatabase &db = AppDatabase::instance();
    std::exception_ptr failure;
    try {
        // The row is shown as uploading again before the network is used. r itself stays unchanged
        // and serves to restore the message if the resend fails.
        MessageEntity pending = r;
        pending.status = MessageStatus::uploading;
        co_await db.saveMessage(pending);
        co_await db.updateSessionOnMessage(me, r.sessionId, pending, false);
        // Asked before anything is uploaded or sent, so a message the service already has is
        // reported as sent without a second copy.
        const bool delivered = co_await takenOverByServiceCopy(r, me);
        if (delivered) {
            ToastUtil::show(QStringLiteral("发送成功"));
            co_return;
        }
        const int code = ChatPageSendMixin::resendTypeCode(r);
        QString content = r.content;
        // Only media content in JSON form is looked into. Content that does not start with a brace
        // goes out as it is stored.
        if ((code == FrameType::image || code == FrameType::video || code == FrameType::voice)
            && content.startsWith(u'{'))
            content = co_await reuploaded(content, code);
        const QJsonValue reply =
            co_await MessageApiService::sendMessage(content, me, r.sessionId,
                                                    ChatPageSendMixin::sessionTypeOf(r.sessionId), code);
        const QString serverId = ChatPageSendMixin::serverIdOf(reply, nowIdText());
        const std::optional<qint64> seqNo = ChatPageSendMixin::_extractServerSeqNo(reply);
        // No time from the reply: the row stays where it is in the list.
        co_await db.updateMessageStatusAndId(content, serverId, r.messageId, MessageStatus::sent, me, seqNo);
        // The conversation gets the same id, content and status as the row. Without a number in
        // the reply the copy keeps the one it had.
        MessageEntity copy = r;
        copy.messageId = serverId;
        copy.status = MessageStatus::sent;
        copy.content = content;
        copy.seqNo = seqNo ? seqNo : r.seqNo;
        co_await db.updateSessionOnMessage(me, r.sessionId, copy, false);
        ChatPageSendMixin::_triggerGapRepairIfNecessary(me, r.sessionId, seqNo);
        ToastUtil::show(QStringLiteral("发送成功"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    QString reason = errorMessage(failure);
    debugPrint(QStringLiteral("====== [Resend Message ERROR] %1 ======").arg(reason));
    try {
        // The original content and id go back in, so a further resend starts from the local file
        // again. If even this fails it is logged, and the user still gets the reason below.
        co_await db.updateMessageStatusAndId(r.content, r.messageId, r.messageId, MessageStatus::failed, me);
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== [ChatPageSendMixin] marking %1 failed again: %2 ======")
                       .arg(r.messageId, errorMessage(e)));
    }
    // A lost connection replaces the technical text with advice to check the network; an error
    // without text gets a general one.
    if (lostConnection(failure))
        reason = QString::fromUtf8(kNetworkInterrupted);
    else if (reason.isEmpty())
        reason = QStringLiteral("网络异常");
    ToastUtil::show(QStringLiteral("重发失败: ") + reason);
}

} // namespace

// Reads address, preview and size from an upload reply. Pictures prefer the original over "url",
// videos prefer "videoUrl" and fall back as far as "originUrl". Missing fields stay empty and the
// caller decides what can replace them.
ChatPageSendMixin::UploadedMedia ChatPageSendMixin::readUploadReply(const QJsonObject &reply, MediaKind kind)
{
    const QJsonObject o = payloadOf(reply);
    UploadedMedia media;
    if (kind == MediaKind::image) {
        media.url = textAt(o, {"originUrl", "url"});
        media.thumbUrl = textAt(o, {"thumbUrl"});
    } else {
        media.url = textAt(o, {"videoUrl", "url", "originUrl"});
        media.thumbUrl = textAt(o, {"coverUrl", "thumbUrl"});
    }
    media.width = json::intOf(json::firstPresent(o, {"w", "width"}));
    media.height = json::intOf(json::firstPresent(o, {"h", "height"}));
    return media;
}

// Accepts a bare string, an object whose "data" is a string or an object, and an object that holds
// the address itself. {"data": "x"} and {"data": {"url": "x"}} both give "x"; other shapes give an
// empty string, which deliverVoice treats as a failed upload.
QString ChatPageSendMixin::voiceUploadUrl(const QJsonValue &reply)
{
    if (reply.isString())
        return reply.toString();
    if (!reply.isObject())
        return {};
    const QJsonObject o = reply.toObject();
    // A "data" that is present but null counts as absent, so the object itself is read.
    const QJsonValue data = o.contains(QLatin1String("data")) && json::isPresent(o.value(QLatin1String("data")))
        ? o.value(QLatin1String("data"))
        : QJsonValue(o);
    if (data.isString())
        return data.toString();
    return data.isObject() ? textAt(data.toObject(), {"originUrl", "url"}) : QString();
}

// Tells an uploaded file from a path on this machine. The scheme must be in lower case, and an
// empty string is no address.
bool ChatPageSendMixin::isWebAddress(const QString &url)
{
    return url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://"));
}

QString ChatPageSendMixin::snapshotPoster(const QString &videoUrl)
{
    return ChatPageUtils::videoSnapshotAddress(videoUrl);
}

// The caller's prefix, then the reason: the network advice for a lost connection, the error's own
// text, or a general phrase when that text is empty. The failure must not be null.
QString ChatPageSendMixin::mediaFailureText(const QString &prefix, std::exception_ptr failure)
{
    if (lostConnection(failure))
        return prefix + QString::fromUtf8(kNetworkInterrupted);
    const QString reason = errorMessage(failure);
    return prefix + (reason.isEmpty() ? QStringLiteral("网络异常") : reason);
}

// The stored frame type decides unless it is the text one. Then the type field is read as a
// number: "3" gives 3, a word such as "text" gives 0.
int ChatPageSendMixin::resendTypeCode(const MessageEntity &row)
{
    if (row.messageType != FrameType::text)
        return int(row.messageType);
    return int(json::parseInt(row.type).value_or(0));
}

QCoro::Task<> ChatPageSendMixin::sendImageMessage(QString localPath, std::function<void()> onSent)
{
    // No coroutine of its own: it hands back the task of _sendMedia, which is already running.
    return _sendMedia(std::move(localPath), MediaKind::image, std::move(onSent));
}

QCoro::Task<> ChatPageSendMixin::sendVideoMessage(QString localPath, std::function<void()> onSent)
{
    return _sendMedia(std::move(localPath), MediaKind::video, std::move(onSent));
}

QCoro::Task<> ChatPageSendMixin::_sendMedia(QString localPath, MediaKind kind, std::function<void()> onSent)
{
    const std::optional<QString> signedIn = _me();
    if (!signedIn)
        co_return;
    const QString me = *signedIn;
    const bool image = kind == MediaKind::image;
    const QString sessionId = _data.actualSessionId();
    // Only pictures are measured here. A video row has no size until the upload reply brings one.
    const std::optional<QSize> localSize = image ? pictureSizeOf(localPath) : std::nullopt;
    const qint64 ts = claimSendTime(_generateSafeLocalTimestamp());
    // The hash of the path is added to the claimed time, with a fixed seed so that the same path
    // gives the same number.
    const QString tempId = QStringLiteral("tmp_%1_%2").arg(ts).arg(qHash(localPath, 0));
    QJsonObject content;
    if (image) {
        // The local path stands in for the addresses, so the picture can be shown from disk while
        // it uploads. deliverMedia sends a content of its own with the web addresses.
        content.insert(QStringLiteral("url"), localPath);
        content.insert(QStringLiteral("thumbUrl"), localPath);
        content.insert(QStringLiteral("localPath"), localPath);
        if (localSize)
            putSize(content, localSize->width(), localSize->height());
    } else {
        content.insert(QStringLiteral("videoUrl"), localPath);
        content.insert(QStringLiteral("poster"), localPath);
    }
    MessageEntity row = optimisticRow(me, sessionId, tempId, ts, image ? QStringLiteral("image") : QStringLiteral("video"),
                                      image ? FrameType::image : FrameType::video, encoded(content), {});
    // optimisticRow sets the sending status; media start as uploading.
    row.status = MessageStatus::uploading;
    QPointer<ChatPageDataMixin> screen(&_data);
    // The holder is looked up now, while the container can be reached through this object, and
    // guarded because the upload may outlive it.
    QPointer<UploadProgressNotifier> progress(&uploadProgressProvider(_ref));
    // The screen may be gone after this: only values from here on.
    if (onSent)
        onSent();
    co_await deliverMedia(std::move(row), std::move(localPath), kind, localSize, screen, progress);
}

// Prepares the row as _sendMedia does, without measuring or progress. The duration is in whole
// seconds and is written both into the first content and into the one that is sent.
QCoro::Task<> ChatPageSendMixin::sendVoiceMessage(QString localPath, int durationSeconds, std::function<void()> onSent)
{
    const std::optional<QString> signedIn = _me();
    if (!signedIn)
        co_return;
    const QString me = *signedIn;
    const QString sessionId = _data.actualSessionId();
    const qint64 ts = claimSendTime(_generateSafeLocalTimestamp());
    const QJsonObject content{{QStringLiteral("url"), localPath},
                              {QStringLiteral("duration"), durationSeconds},
                              {QStringLiteral("localPath"), localPath}};
    MessageEntity row = optimisticRow(me, sessionId, QStringLiteral("temp_") + QString::number(ts), ts,
                                      QStringLiteral("audio"), FrameType::voice, encoded(content), {});
    row.status = MessageStatus::uploading;
    // Covers a private session id that names no peer, as contactCardRow does.
    if (row.recvId.isEmpty())
        row.recvId = sessionId;
    QPointer<ChatPageDataMixin> screen(&_data);
    if (onSent)
        onSent();
    co_await deliverVoice(std::move(row), std::move(localPath), durationSeconds, screen);
}

QCoro::Task<> ChatPageSendMixin::resendMessage(MessageEntity row)
{
    const std::optional<QString> signedIn = _me();
    if (!signedIn)
        co_return;
    const QString me = *signedIn;
    // A second tap while the first resend runs would send the message twice.
    static QSet<QString> inFlight;
    // Account and message id together make the key, so the same id under another account is not
    // blocked. The set is static and therefore holds across chat screens.
    const QString key = me + u'\n' + row.messageId;
    if (inFlight.contains(key))
        co_return;
    inFlight.insert(key);
    // The destructor takes the key out however the coroutine ends, an exception included.
    // Otherwise the message could not be resent until the application restarts.
    struct Release {
        QString key;
        ~Release() { inFlight.remove(key); }
    } release{key};
    co_await resendRow(std::move(row), me);
}
