/*
 * Sends chosen messages, or one contact card, to a list of conversations and mirrors what was sent
 * in the local database. buildTargets first turns session keys into SendTargets; executeForward
 * then takes one of three paths: a card to each target, one merge request for all targets, or each
 * message to each target. The card and one-by-one paths build their local copies from the request
 * and the reply, while the merge path takes them from the messages that readMergeReply finds in
 * the service's answer. Progress and results reach the user as toasts.
 */
#include "features/message/services/forward_service.h"

#include "core/common/clock.h"
#include "core/common/debug_print.h"
#include "core/common/json_read.h"
#include "core/common/message_status.h"
#include "core/common/session_id_util.h"
#include "core/common/toast_util.h"
#include "core/database/app_database.h"
#include "core/database/message_store.h"
#include "core/network/api_exception.h"
#include "features/message/services/message_api_service.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QString kGroupPrefix = QStringLiteral("group_");

qint64 nowMs()
{
    return Clock::current().nowMs();
}

// An object reply's inner "data" when it holds one, else the reply.
QJsonValue innerData(const QJsonValue &reply)
{
    // A "data" key wins even when it holds null; toObject() on that gives an empty object, so
    // readers fall back to their defaults.
    if (reply.isObject() && reply.toObject().contains(QLatin1String("data")))
        return reply.toObject().value(QLatin1String("data"));
    return reply;
}

QString textAt(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    return json::text(json::firstPresent(o, keys));
}

// The local copy of a message sent to one target, card and one-by-one alike.
MessageEntity sentCopy(const QString &me, const SendTarget &target, const QString &type, const QString &content,
                       qint64 messageType, const QJsonValue &reply)
{
    const QJsonObject data = innerData(reply).toObject();
    const qint64 now = nowMs();
    MessageEntity m;
    m.userId = me;
    // A reply that names no id leaves the copy with the current time in milliseconds as its id.
    m.messageId = json::text(json::firstPresent(data, {"id", "messageId"}), QString::number(now));
    m.sessionId = target.targetSessionId;
    m.sendId = me;
    // Dereferences targetId for a single chat, so the caller must already have refused a target
    // without one.
    m.recvId = target.group ? QString() : QString::number(*target.targetId);
    m.type = type;
    m.content = content;
    m.messageType = messageType;
    m.timestamp = now;
    m.sendTime = now;
    m.isRead = true;
    m.isSelf = true;
    m.status = MessageStatus::sent;
    if (const std::optional<qint64> seq = json::intOf(json::firstPresent(data, {"seqNo", "seq_no"})))
        m.seqNo = *seq;
    return m;
}

// The local copy of a record message the merge created.
MessageEntity mergedCopy(const QString &me, const QJsonObject &o)
{
    const qint64 now = nowMs();
    MessageEntity m;
    m.userId = me;
    m.messageId = json::text(json::firstPresent(o, {"id", "messageId", "msgId"}), QString::number(now));
    m.sessionId = textAt(o, {"sessionId", "targetSessionId"});
    m.sendId = json::text(json::firstPresent(o, {"sendId", "fromId"}), me);
    m.recvId = textAt(o, {"recvId", "toId"});
    // A created message that states no type is taken as 23, the code resolveMessageType gives to
    // "forward_record".
    m.messageType = json::intOf(json::firstPresent(o, {"type", "messageType"})).value_or(23);
    m.type = QString::number(m.messageType);
    m.content = json::text(o.value(QLatin1String("content")));
    m.timestamp = now;
    m.sendTime = now;
    m.isRead = true;
    m.isSelf = true;
    m.status = MessageStatus::sent;
    const QJsonValue extra = o.value(QLatin1String("extraJson"));
    // The column holds text: an object or array is encoded again, while a plain value is stored as
    // its text.
    if (extra.isObject() || extra.isArray())
        m.extraJson = QString::fromUtf8(json::encode(extra));
    else if (const std::optional<QString> text = json::textOf(extra))
        m.extraJson = *text;
    return m;
}

// Stores one sent copy and lets its conversation follow.
QCoro::Task<> storeCopy(QString me, MessageEntity copy)
{
    AppDatabase &db = AppDatabase::instance();
    const QList<MessageEntity> one{copy};
    co_await db.saveMessages(one);
    co_await db.updateSessionOnMessage(me, copy.sessionId, copy, false);
}

// Ids that parse as integers travel as JSON numbers and others as strings, so "12" becomes 12 and
// "a1" stays "a1".
QJsonValue idValue(const QString &id)
{
    if (const std::optional<qint64> n = json::parseInt(id))
        return QJsonValue(*n);
    return QJsonValue(id);
}

QString countText(int n)
{
    return QString::number(n);
}

} // namespace

// Yields one target for each key, in the same order, even when no numeric id is found.
// executeForward counts such a target as a failure, so dropping it here would make the totals
// shown to the user wrong.
QCoro::Task<QList<SendTarget>> ForwardService::buildTargets(QStringList keys, QString myUserId)
{
    AppDatabase &db = AppDatabase::instance();
    QList<SendTarget> out;
    for (const QString &key : std::as_const(keys)) {
        SendTarget t;
        // A group key is itself the session id and needs no database lookup: "group_42" keeps that
        // session and takes its id from "42".
        if (key.startsWith(kGroupPrefix)) {
            t.group = true;
            t.targetId = SessionIdUtil::positiveId(key.mid(kGroupPrefix.size()));
            t.targetSessionId = key;
            out << t;
            continue;
        }
        std::optional<SessionEntity> session;
        try {
            // The key may be a session id or the other side's id, so both are tried. A lookup that
            // throws is logged and handled like a session that was not found.
            session = co_await db.getSession(myUserId, key);
            if (!session)
                session = co_await db.getSessionByTargetId(myUserId, key);
        } catch (const std::exception &e) {
            debugPrint(QStringLiteral("====== [ForwardService] looking up %1 failed: %2 ======").arg(key, errorMessage(e)));
        }
        QString idText = key;
        if (session) {
            t.targetSessionId = session->sessionId;
            if (session->targetId && !session->targetId->isEmpty())
                idText = *session->targetId;
        } else {
            // The session his chat opens on, so his replies land in the same conversation.
            t.targetSessionId = SessionIdUtil::resolve(key, myUserId);
        }
        // idText can still be a session id at this point, when the key was one and no target id
        // was stored. If peerOf finds the other side in it, that id is used for the numeric
        // conversion below.
        if (const std::optional<QString> peer = SessionIdUtil::peerOf(idText, myUserId))
            idText = *peer;
        t.targetId = SessionIdUtil::positiveId(idText);
        out << t;
    }
    co_return out;
}

// A non-zero messageType is final. Zero can mean text or simply not set, so the type string then
// decides: messageType 0 with type "voice" gives 3, and an unknown string gives 0, which is text.
int ForwardService::resolveMessageType(const MessageEntity &message)
{
    if (message.messageType != 0)
        return int(message.messageType);
    static const QHash<QString, int> codes = {
        {QStringLiteral("text"), 0},         {QStringLiteral("0"), 0},
        {QStringLiteral("image"), 1},        {QStringLiteral("1"), 1},
        {QStringLiteral("file"), 2},         {QStringLiteral("2"), 2},
        {QStringLiteral("audio"), 3},        {QStringLiteral("voice"), 3},
        {QStringLiteral("3"), 3},            {QStringLiteral("video"), 4},
        {QStringLiteral("4"), 4},            {QStringLiteral("user_card"), 5},
        {QStringLiteral("5"), 5},            {QStringLiteral("group_card"), 6},
        {QStringLiteral("6"), 6},            {QStringLiteral("sticker"), 7},
        {QStringLiteral("7"), 7},            {QStringLiteral("vip_card"), 8},
        {QStringLiteral("8"), 8},            {QStringLiteral("number_card"), 9},
        {QStringLiteral("9"), 9},            {QStringLiteral("forward_record"), 23},
        {QStringLiteral("23"), 23},
    };
    return codes.value(message.type, 0);
}

// True only for a message with a non-empty, non-optimistic id and the status sent. The merge
// request refers to messages by id, so one without a confirmed id cannot take part in it.
bool ForwardService::isConfirmed(const MessageEntity &message)
{
    return !message.messageId.isEmpty() && !MessageStore::isOptimisticId(message.messageId)
           && message.status == MessageStatus::sent;
}

QString ForwardService::cardContent(const QString &userId, const std::optional<QString> &name,
                                    const std::optional<QString> &avatar)
{
    // Written by hand: a JSON object would sort the keys.
    const auto value = [](const std::optional<QString> &v) {
        // Encoding supplies the quotes and escapes, so a name with a quote in it cannot break the
        // object. An absent value becomes a bare null, which differs from an empty string.
        return v ? QString::fromUtf8(json::encode(QJsonValue(*v))) : QStringLiteral("null");
    };
    // The three values go into one arg() call because it replaces them in a single pass; with
    // chained calls, a name containing "%3" would be taken for a placeholder.
    return QStringLiteral("{\"userId\":%1,\"nickName\":%2,\"headImage\":%3}")
        .arg(value(userId), value(name), value(avatar));
}

// Finds the numeric id of the conversation the messages come from. For a group it is what follows
// the prefix. For a private chat the stored target id comes first, and only without one is the
// session id taken apart: "p2p_7_12" seen by user "7" gives 12. An id that does not parse as an
// integer gives 0.
qint64 ForwardService::mergeChatId(const QString &sourceSessionId, bool isGroupSource,
                                   const std::optional<QString> &storedTargetId, const QString &myUserId)
{
    QString id = sourceSessionId;
    if (isGroupSource) {
        if (id.startsWith(kGroupPrefix))
            id = id.mid(kGroupPrefix.size());
    } else if (storedTargetId && !storedTargetId->isEmpty()) {
        id = *storedTargetId;
    } else if (const QStringList parts = id.split(QLatin1Char('_'));
               id.startsWith(QLatin1String("p2p_")) && parts.size() == 3) {
        id = parts.at(1) == myUserId ? parts.at(2) : parts.at(1);
    }
    return json::parseInt(id).value_or(0);
}

// Reads the counts, the first failure reason and the created messages from a reply whose layout
// may vary. The targets argument is the number of targets in the request and stands in for the
// success count when the reply gives neither that count nor results.
ForwardService::MergeOutcome ForwardService::readMergeReply(const QJsonValue &reply, int targets)
{
    const QJsonValue data = innerData(reply);
    const QJsonObject o = data.toObject();
    const QList<QJsonObject> results = json::objectsOf(o.value(QLatin1String("results")).toArray());
    const auto ok = [](const QJsonObject &entry) { return json::parseBool(entry.value(QLatin1String("ok"))); };
    MergeOutcome out;
    const std::optional<qint64> success = json::intOf(o.value(QLatin1String("successCount")));
    const std::optional<qint64> fail = json::intOf(o.value(QLatin1String("failCount")));
    // Stays false when the reply held neither a count nor results, which tells the caller that the
    // success count is an assumption.
    out.counted = success || fail || !results.isEmpty();
    const qint64 oks = std::count_if(results.begin(), results.end(), ok);
    // Stated counts win over counted entries. Three results with two ok and no stated counts give
    // 2 and 1; an empty reply for three targets gives 3 and 0.
    out.successCount = int(success.value_or(results.isEmpty() ? qint64(targets) : oks));
    out.failCount = int(fail.value_or(qint64(results.size()) - oks));
    // One toast has room for one reason, so the first failed entry with a non-blank reason
    // supplies it.
    for (const QJsonObject &entry : results) {
        const QString reason = json::text(entry.value(QLatin1String("reason"))).trimmed();
        if (!ok(entry) && !reason.isEmpty()) {
            out.reason = reason;
            break;
        }
    }
    QList<QJsonObject> found;
    for (const QJsonObject &entry : results) {
        if (!ok(entry))
            continue;
        // A successful entry either nests its message under "message" or carries the message
        // fields itself, recognised by "messageId".
        const QJsonValue message = entry.value(QLatin1String("message"));
        if (message.isObject())
            found << message.toObject();
        else if (entry.contains(QLatin1String("messageId")))
            found << entry;
    }
    // Without messages in the results, the data may itself be the list; toArray() gives an empty
    // array when it is not, and then the first non-empty list under these keys is taken.
    if (found.isEmpty()) {
        QJsonArray list = data.toArray();
        for (const char *key : {"messages", "records", "list"}) {
            if (!list.isEmpty())
                break;
            list = o.value(QLatin1String(key)).toArray();
        }
        found = json::objectsOf(list);
    }
    for (const QJsonObject &m : std::as_const(found)) {
        // A missing "ok" does not exclude a message; only one that is present and reads as false
        // does.
        const QJsonValue okValue = m.value(QLatin1String("ok"));
        if (json::isPresent(okValue) && !json::parseBool(okValue))
            continue;
        // mergedCopy files the message under this session id, so without one it has no
        // conversation to go to.
        if (textAt(m, {"sessionId", "targetSessionId"}).isEmpty())
            continue;
        out.messages << m;
    }
    return out;
}

// Gives the part of an error worth showing to the user. An ApiException goes through errorMessage;
// other errors lose what precedes the last marker, so "Exception: Error: no route" becomes "no
// route".
QString ForwardService::failureText(const std::exception &e)
{
    if (dynamic_cast<const ApiException *>(&e))
        return errorMessage(e);
    const QString text = QString::fromUtf8(e.what());
    // The order matters: "Error: " is looked for first, and "Exception: " only when that is
    // absent.
    for (const QLatin1String marker : {QLatin1String("Error: "), QLatin1String("Exception: ")}) {
        const qsizetype at = text.lastIndexOf(marker);
        if (at >= 0)
            return text.mid(at + marker.size()).trimmed();
    }
    return text.trimmed();
}

// Returns false when there is no user or target, when a merge has nothing to send, or when the
// merge request or the lookup before it throws. True means the run reached its end, not that every
// send succeeded; partial failures are reported by toast only.
QCoro::Task<bool> ForwardService::executeForward(ForwardRequest request, QList<SendTarget> targets, QString myUserId)
{
    if (myUserId.isEmpty() || targets.isEmpty())
        co_return false;
    const QString me = myUserId;

    // A card request is handled here completely, so its forwardType and messages are not looked
    // at.
    if (request.cardUserId) {
        ToastUtil::show(QStringLiteral("发送中..."));
        const QString content = cardContent(*request.cardUserId, request.cardUserName, request.cardUserAvatar);
        int failures = 0;
        for (const SendTarget &t : std::as_const(targets)) {
            try {
                // Thrown into this loop's own catch, so the target counts as failed and the
                // remaining ones still get their card.
                if (!t.targetId)
                    throw std::runtime_error("the target has no id");
                const QJsonValue reply = co_await MessageApiService::sendMessage(content, me, t.targetSessionId,
                                                                                 t.group ? 2 : 1, 5);
                const MessageEntity copy = sentCopy(me, t, QStringLiteral("5"), content, 5, reply);
                co_await storeCopy(me, copy);
            } catch (const std::exception &e) {
                debugPrint(QStringLiteral("====== [Recommend Card ERROR] ") + errorMessage(e) + QStringLiteral(" ======"));
                ++failures;
            }
        }
        const int successes = int(targets.size()) - failures;
        ToastUtil::show(failures == 0 ? QStringLiteral("名片推荐成功")
                                      : QStringLiteral("名片发送成功 ") + countText(successes) + QStringLiteral(" 个，失败 ")
                                            + countText(failures) + QStringLiteral(" 个"));
        co_return true;
    }

    ToastUtil::show(QStringLiteral("转发中..."));
    if (request.forwardType == ForwardType::merge) {
        // Unconfirmed messages are left out of the merge; it is refused only when no confirmed one
        // remains.
        QJsonArray messageIds;
        for (const MessageEntity &m : std::as_const(request.messages))
            if (isConfirmed(m))
                messageIds << idValue(m.messageId);
        QJsonArray wireTargets;
        for (const SendTarget &t : std::as_const(targets))
            if (t.targetId)
                wireTargets << QJsonObject{{QStringLiteral("chatType"), t.chatType()},
                                           {QStringLiteral("targetId"), *t.targetId}};
        // Targets without an id cannot be named in the request. They are remembered here, because
        // the service's counts will not include them.
        const int refused = int(targets.size() - wireTargets.size());
        if (messageIds.isEmpty() || wireTargets.isEmpty()) {
            ToastUtil::show(QStringLiteral("合并转发失败"));
            co_return false;
        }
        MergeOutcome outcome;
        try {
            // A group's id comes from its session id alone, so the database is asked only for a
            // private source.
            std::optional<QString> storedTarget;
            if (!request.isGroupSource) {
                const std::optional<SessionEntity> source =
                    co_await AppDatabase::instance().getSession(me, request.sourceSessionId);
                if (source)
                    storedTarget = source->targetId;
            }
            const QJsonObject source{
                {QStringLiteral("chatType"), request.isGroupSource ? QStringLiteral("GROUP") : QStringLiteral("PRIVATE")},
                {QStringLiteral("chatId"), mergeChatId(request.sourceSessionId, request.isGroupSource, storedTarget, me)}};
            const QJsonValue reply = co_await MessageApiService::forwardMerge(messageIds, source, wireTargets);
            outcome = readMergeReply(reply, int(wireTargets.size()));
        } catch (const std::exception &e) {
            ToastUtil::show(QStringLiteral("转发失败: ") + failureText(e));
            co_return false;
        }
        if (!outcome.counted)
            debugPrint(QStringLiteral("====== [_executeForward] the merge reply gave no counts: forwarded to all ======"));
        // Adds the targets that were never sent. Four targets, one of them without an id, and a
        // reply without counts give 3 successes and 0 + 1 failures, so the mixed toast appears
        // instead of the one for full success.
        outcome.failCount += refused;
        QString toast;
        if (outcome.failCount == 0 && outcome.successCount > 0) {
            toast = targets.size() == 1 ? QStringLiteral("合并转发成功")
                                        : QStringLiteral("成功转发给 ") + countText(outcome.successCount) + QStringLiteral(" 个会话");
        } else if (outcome.successCount != 0) {
            toast = QStringLiteral("成功转发 ") + countText(outcome.successCount) + QStringLiteral(" 个，失败 ")
                    + countText(outcome.failCount) + QStringLiteral(" 个");
            if (!outcome.reason.isEmpty())
                toast += QStringLiteral(" (") + outcome.reason + QStringLiteral(")");
        } else {
            // Reached when the success count is zero, including a reply that states zero for both
            // counts.
            toast = outcome.reason.isEmpty() ? QStringLiteral("合并转发失败") : QStringLiteral("转发失败: ") + outcome.reason;
        }
        ToastUtil::show(toast);
        // The merge has already happened on the service, so an error while saving the copies is
        // only logged and changes neither the toast nor the result.
        try {
            QList<MessageEntity> copies;
            for (const QJsonObject &o : std::as_const(outcome.messages))
                copies << mergedCopy(me, o);
            if (!copies.isEmpty()) {
                AppDatabase &db = AppDatabase::instance();
                // All copies are saved in one call before the conversations are updated one by
                // one.
                co_await db.saveMessages(copies);
                for (const MessageEntity &copy : std::as_const(copies))
                    co_await db.updateSessionOnMessage(me, copy.sessionId, copy, false);
            }
        } catch (const std::exception &e) {
            debugPrint(QStringLiteral("====== [_executeForward Save Merge Local Error] ") + errorMessage(e)
                       + QStringLiteral(" ======"));
        }
        co_return true;
    }

    // These count sends, not messages: two messages to three targets make six.
    int successes = 0;
    int failures = 0;
    for (const MessageEntity &message : std::as_const(request.messages)) {
        // The same code drives the path removal, the request and the local copy, so the three
        // agree on the kind of message.
        const int code = resolveMessageType(message);
        // What names a file of this machine stays here, in the request and in the copy.
        const QString content = MessageApiService::withoutLocalPaths(message.content, code);
        for (const SendTarget &t : std::as_const(targets)) {
            try {
                // Checked inside the target loop, so an unconfirmed message adds one failure for
                // each target and the totals still come to messages times targets.
                if (!isConfirmed(message))
                    throw std::runtime_error("the message was never confirmed by the service");
                if (!t.targetId)
                    throw std::runtime_error("the target has no id");
                // Each send is awaited before the next begins, so messages go out to a target in
                // the order of the request.
                const QJsonValue reply = co_await MessageApiService::sendMessage(content, me, t.targetSessionId,
                                                                                 t.group ? 2 : 1, code);
                const MessageEntity copy = sentCopy(me, t, message.type, content, code, reply);
                co_await storeCopy(me, copy);
                ++successes;
            } catch (const std::exception &e) {
                debugPrint(QStringLiteral("====== [_executeForward ERROR] ") + errorMessage(e) + QStringLiteral(" ======"));
                ++failures;
            }
        }
    }
    ToastUtil::show(failures == 0 ? QStringLiteral("转发成功")
                                  : QStringLiteral("成功转发 ") + countText(successes) + QStringLiteral(" 条，失败 ")
                                        + countText(failures) + QStringLiteral(" 条"));
    co_return true;
}
