/*
 * Drives the call pages' notifiers, the active call overlay and the navigator from one signal at a
 * time. An end is published to the notifiers first, and then closes the overlay if it names the
 * active conversation. An invite clears what earlier ends left in the notifiers, and then opens a
 * private or group call unless one is active. Without a navigator context the signal is dropped,
 * notifiers included.
 */
#include "features/call/services/call_signal_router.h"

#include "core/common/debug_print.h"
#include "core/common/frame_type.h"
#include "core/common/json_read.h"
#include "core/common/session_id_util.h"
#include "core/common/toast_util.h"
#include "features/call/providers/call_pip_manager.h"
#include "features/call/providers/chat_group_video_page.h"
#include "features/call/providers/chat_private_video_page.h"
#include "features/session/providers/signed_in_user.h"
#include "shared/navigation/route_builder.h"

#include <QUrl>

#include <stdexcept>

namespace {

const QString kPrivateRoute = QStringLiteral("/chat_private_video");
const QString kGroupRoute = QStringLiteral("/chat_group_video");

// Whether the named conversation is the active call's: the end of another
// session's call (a record arriving late, a second ringing) leaves it running.
bool endsActiveCall(const QString &sessionId, const QString &me)
{
    const CallPipManager &calls = CallPipManager::instance();
    if (!calls.hasOverlay() || sessionId.isEmpty())
        return false;
    // Either id may carry the prefix, so both lose it before the comparison: "group_42" and "42"
    // are the same call.
    if (calls.isGroupCall())
        return QString(sessionId).remove(QStringLiteral("group_")) == QString(calls.targetId()).remove(QStringLiteral("group_"));
    // The active call is private here, so a group conversation cannot be the one that ended.
    if (sessionId.startsWith(QLatin1String("group_")))
        return false;
    // Both ids go through the same resolution with the user's own id, since the signal may name
    // the conversation in another form than targetId() does.
    return SessionIdUtil::resolve(sessionId, me) == SessionIdUtil::resolve(calls.targetId(), me);
}

} // namespace

// Nothing is awaited in the body, so one signal is routed to its end before the caller can start
// on the next.
QCoro::Task<> CallSignalRouter::route(int type, QString sessionId, QString senderId, QJsonObject data)
{
    QWidget *context = ToastUtil::navigatorKey().currentContext();
    debugPrint(QStringLiteral("====== [CALL] type=%1 context=%2 active=%3 ======")
                   .arg(type)
                   .arg(context ? 1 : 0)
                   .arg(ChatPrivateVideoPage::isActive() ? 1 : 0));
    if (!context)
        co_return;
    const QString me = SignedInUser::activeUserId().value_or(QString());

    if (FrameType::isCallEnd(type)) {
        if (type == FrameType::callAnsweredElsewhere) {
            ChatPrivateVideoPage::otherDeviceAcceptedNotifier().setValue(sessionId);
            // A bare id is published a second time as the private session id built from it, the
            // form a private page may hold. The notifier keeps one value, so the later form is the
            // one that stays.
            if (!sessionId.startsWith(QLatin1String("p2p_"))) {
                if (const auto p2p = SessionIdUtil::privateSessionId(me, sessionId))
                    ChatPrivateVideoPage::otherDeviceAcceptedNotifier().setValue(*p2p);
            }
            ChatGroupVideoPage::otherDeviceAcceptedNotifier().setValue(sessionId);
            ChatGroupVideoPage::otherDeviceAcceptedNotifier().setValue(QString(sessionId).remove(QStringLiteral("group_")));
        } else {
            ChatPrivateVideoPage::cancelledSessionNotifier().setValue(sessionId);
        }
        // A member refusing or leaving is the group call's own business: it ends only when too
        // few are left.
        if (type == FrameType::groupCallRejected || type == FrameType::groupCallMemberLeft)
            co_return;
        CallPipManager &calls = CallPipManager::instance();
        if (calls.hasOverlay() && endsActiveCall(sessionId, me)) {
            // Taken before close(), because isGroupCall() describes the call that close() ends.
            const QString own = calls.isGroupCall() ? kGroupRoute : kPrivateRoute;
            calls.close();
            // Only the call's own page, and only when it is on top: whatever the user opened stays.
            ToastUtil::navigatorKey().popIfOn(own);
        }
        co_return;
    }

    if (type == FrameType::voiceCallInvite || type == FrameType::videoCallInvite
        || type == FrameType::groupCallInvite) {
        // Must come before a page is opened: an end left over from an earlier call in the same
        // conversation would otherwise match the new call.
        ChatPrivateVideoPage::cancelledSessionNotifier().setValue(std::nullopt);
        ChatPrivateVideoPage::otherDeviceAcceptedNotifier().setValue(std::nullopt);
        ChatGroupVideoPage::otherDeviceAcceptedNotifier().setValue(std::nullopt);
    }

    if (type == FrameType::voiceCallInvite || type == FrameType::videoCallInvite) {
        // A second ringing leaves the running call alone; the invite is dropped here.
        if (!ChatPrivateVideoPage::isActive()) {
            ChatPrivateVideoPage::startCall(context, false,
                                            type == FrameType::voiceCallInvite ? QStringLiteral("voice")
                                                                               : QStringLiteral("video"),
                                            sessionId, senderId);
        }
        co_return;
    }

    if (type == FrameType::groupCallInvite) {
        const QString groupId = json::text(data.value(QLatin1String("groupId")));
        const QJsonValue content = data.value(QLatin1String("content"));
        // A missing list is allowed and becomes empty text; only a present value of another type
        // fails. The check comes before the one for an active call, so such a list fails during a
        // call too.
        if (json::isPresent(content) && !content.isString())
            throw std::runtime_error("group call member list is not text");
        // An "&" in a name becomes "%26". The result is plain ASCII, so fromLatin1 below loses
        // nothing.
        const QByteArray members = QUrl::toPercentEncoding(content.toString());
        if (ChatPrivateVideoPage::isActive())
            co_return;
        // The member list is encoded once more inside its query value: the route reads it back whole,
        // whatever its names hold.
        const QString location = RouteBuilder::build(
            kGroupRoute, {{QStringLiteral("groupId"), groupId},
                          {QStringLiteral("inviterId"), senderId},
                          {QStringLiteral("isHost"), QStringLiteral("false")},
                          {QStringLiteral("userInfos"), QString::fromLatin1(members)}});
        ToastUtil::navigatorKey().push(location);
    }
}
