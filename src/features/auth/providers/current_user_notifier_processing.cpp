/*
 * Turns one real-time frame into changes of the local database, call screens, group refetches or a
 * sign-out. _processMessage works out the sender, conversation and type, then runs through an
 * ordered chain of type checks; most matches end the frame, and what is left is handed on as a
 * chat message. Helpers above it apply recalls, invitation cards, member changes and settings, and
 * several log a malformed payload instead of passing the error on. Call signals go to
 * _handleIncomingWebRtcCallStatic, which steers the call pages and the overlay through notifiers
 * they share. The active user's id is copied at the start, so later writes stay with that account.
 */
#include "features/auth/providers/current_user_notifier.h"

#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/common/json_read.h"
#include "core/common/toast_util.h"
#include "core/database/app_database.h"
#include "core/database/message_store.h"
#include "core/network/api_exception.h"
#include "core/network/web_socket_manager.h"
#include "features/call/call_pip_manager.h"
#include "features/call/chat_group_video_page.h"
#include "features/call/chat_private_video_page.h"
#include "features/group/services/group_api_service.h"
#include "features/message/providers/group_top_message_notifier.h"
#include "features/message/utils/session_id_util.h"
#include "features/sync/services/sync_service.h"

#include <QDateTime>
#include <QJsonArray>
#include <QUrl>

#include <cmath>
#include <stdexcept>

namespace {

QString textAt(const QJsonObject &o, const char *key)
{
    return json::text(o.value(QLatin1String(key)));
}

// A positive decimal id, as the private session id and the group endpoints need.
std::optional<qint64> positiveId(const QString &text)
{
    // "0" and "-3" give nullopt just as a text that is not a number does, so callers need a single
    // test.
    const auto n = json::parseInt(text);
    if (!n || *n <= 0)
        return std::nullopt;
    return n;
}

// "p2p_" + smaller + "_" + larger when both ids are positive numbers.
std::optional<QString> privateSessionId(const QString &a, const QString &b)
{
    const auto x = positiveId(a);
    const auto y = positiveId(b);
    if (!x || !y)
        return std::nullopt;
    // Both sides of a chat get the same id: 20 and 7 give "p2p_7_20" in either order. The ids are
    // compared as numbers, since as texts "20" would sort before "7".
    return QStringLiteral("p2p_%1_%2").arg(std::min(*x, *y)).arg(std::max(*x, *y));
}

QString withoutLeadingGroup(const QString &sessionId)
{
    // "group_" has six characters, so "group_15" gives "15". An id without the prefix, including a
    // private one, comes back unchanged.
    return sessionId.startsWith(QLatin1String("group_")) ? sessionId.mid(6) : sessionId;
}

// Each code listed here also passes isCallSignal; a new end code outside those ranges would have
// to be added there too, or _processMessage would not route it as a call.
bool isEndType(int type)
{
    return (type >= 103 && type <= 106) || type == 111 || type == 202 || type == 205;
}

// The ranges leave a gap on purpose of the checks: 110 is no call signal and runs on through the
// later type checks.
bool isCallSignal(qint64 type)
{
    return (type >= 100 && type <= 109) || type == 111 || (type >= 200 && type <= 211);
}

// Whether the named conversation is the active call's: the end of another
// session's call (a record arriving late, a second ringing) leaves it running.
bool endsActiveCall(const QString &sessionId, const QString &me)
{
    const auto &call = CallPipManager::instance().activeCall();
    if (!call || sessionId.isEmpty())
        return false;
    if (call->isGroupCall) {
        // remove changes the text in place, so it works on a copy. Both sides are compared without
        // the prefix: "group_15" matches a call whose target is "15".
        const QString group = QString(sessionId).remove(QStringLiteral("group_"));
        return group == QString(call->targetId).remove(QStringLiteral("group_"))
            || sessionId == call->sessionId;
    }
    // A group conversation cannot end a private call, so it is ruled out before the ids are
    // resolved as private ones.
    if (sessionId.startsWith(QLatin1String("group_")))
        return false;
    if (sessionId == call->sessionId)
        return true;
    // The same private chat can be written in more than one way; resolving both ids from the
    // active user's side lets such forms match.
    return SessionIdUtil::resolve(sessionId, me) == SessionIdUtil::resolve(call->sessionId, me);
}

// The send time of a call signal in milliseconds as sent; 0 when unusable.
qint64 signalSendTime(const QJsonObject &frame, const QJsonObject &data)
{
    // The times inside data take precedence; those of the frame are read when data has neither.
    QJsonValue v = json::firstPresent(data, {"sendTime", "createTime"});
    if (!json::isPresent(v))
        v = json::firstPresent(frame, {"sendTime", "createTime"});
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (json::isInteger(v))
            return v.toInteger();
        // Tested before the cast, because converting a double outside the integer's range is
        // undefined. The bound lies just below 2^53, up to which a double holds whole numbers
        // exactly; 1700000000000.7 passes and is cut to 1700000000000.
        if (!std::isfinite(d) || std::fabs(d) > 9.0e15)
            return 0;
        return static_cast<qint64>(std::trunc(d));
    }
    if (v.isString())
        return json::parseInt(v.toString()).value_or(0);
    return 0;
}

// The result is both test and text: nullptr means the type is no account security event, anything
// else is the UTF-8 message to show.
const char *securityToast(qint64 type)
{
    switch (type) {
    case 50:
        return "您的账号已被封禁";
    case 54:
        return "您的账号已注销";
    case 56:
        return "手机号已变更，请重新登录";
    case 57:
        return "密码已变更，请重新登录";
    case 58:
        return "您的账号已在其他地方退出登录";
    default:
        return nullptr;
    }
}

std::optional<QJsonObject> decodeObject(const QString &text)
{
    // Invalid JSON and valid JSON of another kind, such as "[1]", both give nullopt, so callers
    // need not tell them apart.
    const auto v = json::decode(text.toUtf8());
    if (!v || !v->isObject())
        return std::nullopt;
    return v->toObject();
}

// Refetches a group and stores it; the pinned message is published when asked.
QCoro::Task<> refetchGroup(QString me, QString groupId, bool publishTopMessage)
{
    // Declared outside the try block because it is used after it. The parameters are taken by
    // value, as the task runs on after its caller has returned.
    std::optional<QJsonObject> group;
    try {
        group = co_await GroupApiService::getGroupInfo(groupId);
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== group refetch %1 failed: %2 ======").arg(groupId, errorMessage(e)));
        co_return;
    }
    if (!group)
        co_return;
    // Stored before the pinned message is published, so a listener that turns to the database
    // finds the new summary.
    co_await AppDatabase::instance().updateGroupSummaryFromMap(me, groupId, *group);
    if (!publishTopMessage)
        co_return;
    // Stays empty when the group has no topMessage object; publishing that empty value tells
    // listeners that nothing is pinned.
    std::optional<QJsonObject> top;
    if (const QJsonValue t = group->value(QLatin1String("topMessage")); t.isObject())
        top = t.toObject();
    GroupTopMessageNotifier::instance().notifyTopMessageChanged(groupId, top);
}

void startGroupRefetch(const QString &me, const QString &groupId, bool publishTopMessage)
{
    // The id goes into a request path: only a group number is ever sent.
    if (!positiveId(groupId)) {
        debugPrint(QStringLiteral("====== group refetch skipped: not a group number ======"));
        return;
    }
    // Detached, so the frame that caused it is handled further without waiting for the request.
    runDetached(refetchGroup(me, groupId, publishTopMessage), QStringLiteral("group refetch"));
}

bool belongsToSession(const MessageEntity &row, const QString &sessionId, const QString &me)
{
    // The store's own id set is asked first. Group ids must match there; only two private ids get
    // the second comparison, in resolved form.
    if (MessageStore::_buildSessionIdSet(sessionId).contains(row.sessionId))
        return true;
    if (sessionId.startsWith(QLatin1String("group_")) || row.sessionId.startsWith(QLatin1String("group_")))
        return false;
    return SessionIdUtil::resolve(row.sessionId, me) == SessionIdUtil::resolve(sessionId, me);
}

QCoro::Task<> recall(QString me, QString sessionId, QJsonObject data, QString senderId, bool isSelf)
{
    // In a recall frame content holds the id of the message to withdraw, not a text.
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
    // In a group someone other than the sender may recall a message: if 3 recalls what 9 wrote,
    // the stored sender differs and the name becomes the administrator label. If the message is
    // not stored locally, the nickname stays.
    if (!isSelf && sessionId.startsWith(QLatin1String("group_"))) {
        const auto stored = co_await AppDatabase::instance().getMessageByMessageId(me, messageId);
        if (stored && belongsToSession(*stored, sessionId, me) && stored->sendId != senderId)
            name = QStringLiteral("管理员");
    }
    co_await AppDatabase::instance().recallMessage(me, sessionId, messageId, name);
}

QCoro::Task<> updateInviteCard(QString me, QJsonObject data)
{
    try {
        const QString cardId = textAt(data, "id");
        if (cardId.isEmpty())
            co_return;
        AppDatabase &db = AppDatabase::instance();
        // The card may be stored under the plain id or a prefixed one: for 12, "12" is tried first
        // and then "invite_12".
        auto card = co_await db.getMessageByMessageId(me, cardId);
        if (!card)
            card = co_await db.getMessageByMessageId(me, QStringLiteral("invite_") + cardId);
        if (!card)
            co_return;
        // The id could also hit an ordinary message, whose content must not be overwritten, so
        // only card types are accepted.
        const QString t = card->type;
        if (t != QLatin1String("22") && t != QLatin1String("72") && t != QLatin1String("77")
            && t != QLatin1String("group_invite_card"))
            co_return;
        // Starts from the stored row, so that nothing but the content changes when it is saved
        // again.
        MessageEntity updated = *card;
        updated.content = textAt(data, "content");
        co_await db.saveMessage(updated);
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== Error parsing GROUP_INVITE_UPDATE(79) payload: %1").arg(errorMessage(e)));
    }
}

QCoro::Task<> memberChange(QString me, QString sessionId, QJsonObject data, QJsonObject payload, bool isSelf)
{
    // The change is described by a JSON text inside the frame; the payload's copy is preferred
    // over the one in data.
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
            // userIds may come as a list or as one bare value; both end up in the same list, so
            // ["9"] and "9" have equal effect.
            QStringList userIds;
            const QJsonValue ids = description->value(QLatin1String("userIds"));
            if (ids.isArray()) {
                for (const QJsonValue &id : ids.toArray())
                    userIds << json::text(id);
            } else if (json::isPresent(ids)) {
                userIds << json::text(ids);
            }
            QString groupId = textAt(*description, "groupId");
            // Only an absent groupId is replaced by the conversation's own; one that is present
            // but empty stays empty, and the database is then left alone below.
            if (!json::isPresent(description->value(QLatin1String("groupId"))))
                groupId = QString(sessionId).remove(QStringLiteral("group_"));
            const bool leaving = changeType == QLatin1String("QUIT") || changeType == QLatin1String("LEAVE");
            const bool removing = leaving || changeType == QLatin1String("KICK") || changeType == QLatin1String("REMOVE");
            if (!groupId.isEmpty() && removing) {
                // Two ways to be out of the group: being named in the list, or leaving by one's
                // own frame with no list. With me "9", a KICK of ["9"] deletes the conversation;
                // with me "7" it deletes member 9. An own KICK without a list does neither.
                if (userIds.contains(me) || (isSelf && userIds.isEmpty() && leaving)) {
                    // An event frame's session id is used as sent and may lack the prefix, while
                    // the conversation is deleted under the prefixed form: "15" becomes
                    // "group_15".
                    const QString row = sessionId.startsWith(QLatin1String("group_")) ? sessionId
                                                                                       : QStringLiteral("group_") + groupId;
                    co_await AppDatabase::instance().deleteSession(me, row);
                } else if (!userIds.isEmpty()) {
                    co_await AppDatabase::instance().deleteGroupMembers(me, groupId, userIds);
                }
            }
        } catch (const std::exception &e) {
            debugPrint(QStringLiteral("====== Error parsing GROUP_MEMBER_CHANGE (99) payload: %1").arg(errorMessage(e)));
        }
    }
    // Outside the condition and the try block, so it also runs for joins and for descriptions that
    // are missing or unreadable; the sync then has to bring the change.
    runDetached(SyncService::instance().triggerSync(me), QStringLiteral("SyncService.triggerSync"));
}

QCoro::Task<> groupSettings(QString me, QJsonObject data)
{
    try {
        const QString content = textAt(data, "content");
        if (content.isEmpty())
            co_return;
        const auto settings = decodeObject(content);
        if (!settings)
            throw std::runtime_error("settings are not a JSON object");
        // The target group comes from the settings themselves, not from the frame's conversation;
        // without it there is nothing to apply them to.
        const QJsonValue groupId = settings->value(QLatin1String("groupId"));
        if (!json::isPresent(groupId))
            co_return;
        co_await AppDatabase::instance().updateGroupSummaryFromMap(me, json::text(groupId), *settings);
        debugPrint(QStringLiteral("====== GROUP_SETTINGS_CHANGED applied to %1 ======").arg(json::text(groupId)));
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== Error handling GROUP_SETTINGS_CHANGED: %1").arg(errorMessage(e)));
    }
}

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
        // Unlike groupSettings, this uses the group of the frame's conversation and does not read
        // an id from the content.
        co_await AppDatabase::instance().updateGroupSummaryFromMap(me, groupId, *group);
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== Error handling GROUP_CREATE (90): %1").arg(errorMessage(e)));
    }
}

QCoro::Task<> newFriend(QString me, QJsonObject data)
{
    const QString content = textAt(data, "content");
    // A content that does not begin like an object may be plain text, so it is passed over without
    // an error in the log.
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
    // Runs whether or not the friend could be read from the frame, so a bad payload still leads to
    // a refresh.
    runDetached(SyncService::instance().triggerSync(me), QStringLiteral("SyncService.triggerSync"));
}

void logFailure(const QString &what, const std::exception &e)
{
    debugPrint(QStringLiteral("====== Error handling %1: %2").arg(what, errorMessage(e)));
}

} // namespace

// The order of the checks is part of the behaviour. Branches ending in co_return keep the frame
// out of the chat, whereas types 21, 28, 40 to 49 and 77 do their side work and run on, so they
// also reach the chat message step at the end.
QCoro::Task<> CurrentUserNotifier::_processMessage(QJsonObject frame)
{
    const std::optional<QString> active = activeUserId();
    debugPrint(QStringLiteral("====== [DEBUG PROCESS MESSAGE] cmd=%1 user=%2 ======")
                   .arg(json::text(frame.value(QLatin1String("cmd"))), active.value_or(QString())));
    // Done before the frame is judged, so even one that is ignored below tells the link which
    // account is active.
    if (active && !active->isEmpty())
        WebSocketManager::instance().setCurrentUserId(*active);

    const qint64 cmd = json::toInt(frame.value(QLatin1String("cmd")));
    if (cmd < 3 || cmd > 6)
        co_return;
    const QJsonValue dataValue = frame.value(QLatin1String("data"));
    if (!dataValue.isObject() || !active || active->isEmpty()) {
        debugPrint(QStringLiteral("====== [DEBUG PROCESS MESSAGE] payload or activeUserId is null! ======"));
        co_return;
    }
    // A copy, since a sign-out or switch may change the active id during the waits below, and the
    // rows must stay with this account.
    const QString me = *active;
    const QJsonObject data = dataValue.toObject();
    QJsonObject payload;
    // Read for cmd 6 alone. For the others payload stays empty, so the fallbacks to it further
    // down find nothing.
    if (cmd == 6) {
        if (const QJsonValue p = data.value(QLatin1String("payload")); p.isObject())
            payload = p.toObject();
    }

    QJsonValue senderValue = json::firstPresent(data, {"sendId", "fromId", "senderId", "userId"});
    if (!json::isPresent(senderValue))
        senderValue = json::firstPresent(payload, {"sendId", "fromId", "senderId", "userId"});
    const QString senderId = json::text(senderValue);
    // me is not empty here, so a frame without a sender counts as someone else's.
    const bool isSelf = senderId == me;

    QString sessionId;
    switch (cmd) {
    case 4:
        sessionId = json::text(json::firstPresent(data, {"groupId", "sessionId"}));
        // "15" and "group_15" must lead to one conversation, so the prefix is added only where it
        // is missing.
        if (!sessionId.startsWith(QLatin1String("group_")))
            sessionId.prepend(QStringLiteral("group_"));
        break;
    case 5:
        sessionId = QStringLiteral("system_notification");
        break;
    case 3: {
        // The peer is the other side of the chat: for an own message the receiver, otherwise the
        // sender. With me 7, a message to 20 and one from 20 both give "p2p_7_20". If an id is not
        // a positive number, the sent sessionId is used, and failing that the peer itself.
        const QString peer = isSelf ? json::text(json::firstPresent(data, {"recvId", "toId"})) : senderId;
        if (const auto p2p = privateSessionId(me, peer))
            sessionId = *p2p;
        else if (const QJsonValue s = data.value(QLatin1String("sessionId")); json::isPresent(s))
            sessionId = json::text(s);
        else
            sessionId = peer;
        break;
    }
    default: {
        // Event frames keep the id as sent, with or without a prefix, so handlers that need a
        // certain form have to build it.
        QJsonValue s = json::firstPresent(data, {"sessionId", "chatId"});
        if (!json::isPresent(s))
            s = json::firstPresent(payload, {"sessionId", "chatId"});
        sessionId = json::text(s);
        break;
    }
    }

    // The type may sit in several places: data's type or eventType, then the payload's type, then
    // data's messageType.
    QJsonValue typeValue = json::firstPresent(data, {"type", "eventType"});
    if (!json::isPresent(typeValue))
        typeValue = payload.value(QLatin1String("type"));
    if (!json::isPresent(typeValue))
        typeValue = data.value(QLatin1String("messageType"));
    const qint64 type = json::toInt(typeValue);

    debugPrint(QStringLiteral("====== [DEBUG PROCESS MESSAGE] sender=%1 self=%2 session=%3 type=%4 ======")
                   .arg(senderId, isSelf ? QStringLiteral("1") : QStringLiteral("0"), sessionId)
                   .arg(type));

    // Meaningful for group conversations; for a private one it is just the session id, which
    // startGroupRefetch would turn away.
    const QString groupId = withoutLeadingGroup(sessionId);
    AppDatabase &db = AppDatabase::instance();

    // 1. moments notices belong to the moments badge.
    if (type == 59 || sessionId == QLatin1String("dynamic_notice"))
        co_return;

    // 2. account security: only an event about this account signs it out.
    if (const char *toast = securityToast(type)) {
        // The account concerned is taken from data's userId, the payload's userId or the sendId,
        // and from the sender as a last resort. If it is another account, the frame is not ended
        // here but runs on through the checks below.
        QJsonValue concerned = data.value(QLatin1String("userId"));
        if (!json::isPresent(concerned))
            concerned = payload.value(QLatin1String("userId"));
        if (!json::isPresent(concerned))
            concerned = data.value(QLatin1String("sendId"));
        const QString concernedId = json::isPresent(concerned) ? json::text(concerned) : senderId;
        if (concernedId == me) {
            ToastUtil::show(QString::fromUtf8(toast));
            if (CurrentUserNotifier *notifier = instance())
                runDetached(notifier->logout(), QStringLiteral("CurrentUserNotifier.logout"));
            co_return;
        }
    }

    // 3. call signals: admission, then the routing runs on its own.
    if (isCallSignal(type)) {
        // The cast loses nothing, as isCallSignal has limited the type to 100 to 211.
        const int signal = static_cast<int>(type);
        // End signals skip the two tests below: an own or late one must still be able to stop a
        // ringing screen.
        if (!isEndType(signal)) {
            if (isSelf) {
                debugPrint(QStringLiteral("====== [CALL] own signal %1 dropped ======").arg(type));
                co_return;
            }
            const qint64 sent = signalSendTime(frame, data);
            // A call that started 40 seconds ago is dropped, one from 30 seconds ago still rings.
            // A send time of 0 means unknown, and such a signal is let through.
            if (sent > 0 && QDateTime::currentMSecsSinceEpoch() - sent > 35000) {
                debugPrint(QStringLiteral("====== [CALL] expired signal %1 dropped ======").arg(type));
                co_return;
            }
        }
        // Detached, so the processing of frames does not wait for the call screens.
        runDetached(_handleIncomingWebRtcCallStatic(signal, sessionId, senderId, data),
                    QStringLiteral("call routing"));
        co_return;
    }

    // 4. a call record ends any call UI of its session, then is stored.
    if (type >= 40 && type <= 49)
        runDetached(_handleIncomingWebRtcCallStatic(104, sessionId, senderId, data), QStringLiteral("call routing"));

    // 5. read marks
    if (type == 11 || type == 12) {
        // Resolved once, so both updates address the same conversation whichever form the frame
        // used.
        const QString resolved = SessionIdUtil::resolve(sessionId, me);
        co_await db.markSentMessagesAsRead(me, resolved);
        co_await db.clearUnreadCount(me, resolved);
        co_return;
    }
    // 6. recall
    if (type == 10) {
        co_await recall(me, sessionId, data, senderId, isSelf);
        co_return;
    }
    // 7.
    if (type == 20)
        co_return;
    // 8. friend requests
    if (type == 70 || type == 73)
        co_return;
    if (type == 71) {
        // The contacts are fetched to the end before the sync starts.
        co_await SyncService::instance().triggerContactsBootstrap(me);
        co_await SyncService::instance().triggerSync(me);
        co_return;
    }
    if (type == 72) {
        co_await SyncService::instance().triggerSync(me);
        co_return;
    }
    // 9. group requests and invitations
    if (type == 74 || type == 75 || type == 76 || type == 78)
        co_return;
    // Does not end the frame: it is also stored, and updateInviteCard accepts rows of type 77 when
    // a later update arrives.
    if (type == 77)
        runDetached(SyncService::instance().syncGroupInviteRequests(me), QStringLiteral("syncGroupInviteRequests"));
    if (type == 79) {
        co_await updateInviteCard(me, data);
        co_return;
    }
    // 10.
    if (type == 99) {
        co_await memberChange(me, sessionId, data, payload, isSelf);
        co_return;
    }
    // 11. the all-mute tip is also stored as a tip.
    if (type == 21) {
        // The state is read from the wording of the tip: one phrase switches the mute on, the
        // other off, and any other tip leaves the flag as it is.
        const QString content = textAt(data, "content");
        if (content.contains(QStringLiteral("开启了全员禁言")))
            co_await db.updateGroupAllMuted(me, groupId, true);
        else if (content.contains(QStringLiteral("解除了全员禁言")))
            co_await db.updateGroupAllMuted(me, groupId, false);
    }
    // 12. group settings
    if (type == 95) {
        // Sets the same flag as the tip above, but from a plain boolean, and leaves no message
        // behind.
        const bool value = json::parseBool(data.value(QLatin1String("content")));
        try {
            co_await db.updateGroupAllMuted(me, groupId, value);
        } catch (const std::exception &e) {
            logFailure(QStringLiteral("GROUP_ALL_MUTED"), e);
        }
        co_return;
    }
    if (type == 88) {
        co_await groupSettings(me, data);
        co_return;
    }
    if (type == 98) {
        // The payload of an event frame is preferred; for other frames it is empty and data is
        // used.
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
    if (type == 90) {
        co_await newGroup(me, groupId, data, payload);
        co_return;
    }
    if (type == 87) {
        // Refreshes the stored summary without publishing the pinned message; the calls for pins
        // below pass true.
        startGroupRefetch(me, groupId, false);
        co_return;
    }
    // 13. pinned message; the frame is then stored.
    if (type == 28) {
        startGroupRefetch(me, groupId, true);
    } else if (sessionId.startsWith(QLatin1String("group_"))
               && textAt(data, "content").contains(QStringLiteral("置顶"))) {
        // The match is on the text, so an ordinary group message containing that word also starts
        // a refetch, which merely reads the group again.
        startGroupRefetch(me, groupId, true);
    }
    // 14. own mute, friends, presence
    if (type == 96) {
        const bool value = json::parseBool(data.value(QLatin1String("content")));
        try {
            // me appears twice because it is both the owner of the local rows and the member whose
            // mute changes.
            co_await db.updateGroupMemberMuted(me, groupId, me, value);
        } catch (const std::exception &e) {
            logFailure(QStringLiteral("GROUP_MEMBER_MUTED"), e);
        }
        co_return;
    }
    if (type == 80) {
        co_await newFriend(me, data);
        co_return;
    }
    if (type == 81) {
        // When the own account deleted the friend, perhaps on another device, the friend is the
        // receiver; otherwise it is the sender.
        const QString friendId = isSelf ? json::text(json::firstPresent(data, {"recvId", "toId"})) : senderId;
        if (!friendId.isEmpty())
            co_await db.localDeleteFriend(me, friendId);
        co_return;
    }
    if (type >= 82 && type <= 86) {
        // The five codes are handled alike: the state is read from online and isBusy, not from the
        // type.
        const QString target = json::text(json::firstPresent(data, {"userId", "sendId"}));
        const bool online = json::parseBool(data.value(QLatin1String("online")));
        const bool busy = json::parseBool(data.value(QLatin1String("isBusy")));
        if (!target.isEmpty())
            co_await db.updateUserOnlineStatus(me, target, online, busy);
        co_return;
    }

    // 15. everything else is a chat message.
    _ingestChatMessage(data, payload, senderId, isSelf, sessionId, type);
}

QCoro::Task<> CurrentUserNotifier::_handleIncomingWebRtcCallStatic(int type, QString sessionId, QString senderId,
                                                                  QJsonObject data)
{
    QWidget *context = ToastUtil::navigatorKey().currentContext();
    debugPrint(QStringLiteral("====== [CALL] type=%1 context=%2 active=%3 ======")
                   .arg(type)
                   .arg(context ? 1 : 0)
                   .arg(ChatPrivateVideoPage::isActive() ? 1 : 0));
    // Without a main window nothing can be shown, so the signal is dropped before any call
    // notifier is changed.
    if (!context)
        co_return;
    const QString me = activeUserId().value_or(QString());

    if (isEndType(type)) {
        if (type == 111) {
            // A call page may know its session in another form, so the forms are set one after the
            // other: with me 7 and "20", first "20" and then "p2p_7_20".
            ChatPrivateVideoPage::otherDeviceAcceptedNotifier().setValue(sessionId);
            if (!sessionId.startsWith(QLatin1String("p2p_"))) {
                if (const auto p2p = privateSessionId(me, sessionId))
                    ChatPrivateVideoPage::otherDeviceAcceptedNotifier().setValue(*p2p);
            }
            // The group page gets both forms as well: "group_15" and then "15".
            ChatGroupVideoPage::otherDeviceAcceptedNotifier().setValue(sessionId);
            ChatGroupVideoPage::otherDeviceAcceptedNotifier().setValue(QString(sessionId).remove(QStringLiteral("group_")));
        } else {
            ChatPrivateVideoPage::cancelledSessionNotifier().setValue(sessionId);
        }
        // The overlay closes only for its own conversation; the notifier above has already told a
        // ringing page of this session.
        if (CallPipManager::instance().hasOverlay() && endsActiveCall(sessionId, me)) {
            CallPipManager::instance().close();
            ToastUtil::navigatorKey().maybePop();
        }
        co_return;
    }

    if (type == 100 || type == 101 || type == 200) {
        // A new call clears what earlier ones left behind; otherwise a page opened now could read
        // an old ending as its own.
        ChatPrivateVideoPage::cancelledSessionNotifier().setValue(std::nullopt);
        ChatPrivateVideoPage::otherDeviceAcceptedNotifier().setValue(std::nullopt);
        ChatGroupVideoPage::otherDeviceAcceptedNotifier().setValue(std::nullopt);
    }

    if (type == 100 || type == 101) {
        // A private call page that is already active keeps its place, and the new invitation is
        // ignored.
        if (!ChatPrivateVideoPage::isActive()) {
            ChatPrivateVideoPage::startCall(context, false, type == 100 ? QStringLiteral("voice") : QStringLiteral("video"),
                                            sessionId, senderId);
        }
        co_return;
    }

    if (type == 200) {
        const QString groupId = textAt(data, "groupId");
        const QJsonValue content = data.value(QLatin1String("content"));
        // toString would turn a list or object into an empty text and lose the members silently.
        // An absent content is allowed and gives an empty list.
        if (json::isPresent(content) && !content.isString())
            throw std::runtime_error("group call member list is not text");
        // Encoded because the text becomes part of a query: "a&b" turns into "a%26b" and cannot be
        // taken for a new parameter.
        const QByteArray members = QUrl::toPercentEncoding(content.toString());
        if (ChatPrivateVideoPage::isActive())
            co_return;
        // The group page is opened by address, so the group, the inviter and the members travel as
        // encoded parameters, with isHost=false on the receiving side.
        const QString location = QStringLiteral("/chat_group_video?groupId=")
            + QString::fromLatin1(QUrl::toPercentEncoding(groupId)) + QStringLiteral("&inviterId=")
            + QString::fromLatin1(QUrl::toPercentEncoding(senderId)) + QStringLiteral("&isHost=false&userInfos=")
            + QString::fromLatin1(members);
        ToastUtil::navigatorKey().go(location);
    }
}
