/*
 * Fills the function slots of the SessionLinks singleton with lambdas that forward to message
 * intake, call routing, sync and the call overlay, so the session side needs only the slots.
 * Sign-out travels the other way: a signal from the links drops the intake's chains and cancels
 * the sync retry.
 */
#include "app/session_wiring.h"

#include "features/auth/providers/current_user_notifier.h"
#include "features/call/providers/call_pip_manager.h"
#include "features/call/services/call_signal_router.h"
#include "features/message/services/message_intake.h"
#include "features/session/services/session_links.h"
#include "features/sync/services/sync_service.h"

void wireSession()
{
    // Without this guard a second call would connect signingOut again, and each sign-out would run
    // its cleanup twice.
    static bool wired = false;
    if (wired)
        return;
    wired = true;

    SessionLinks &links = SessionLinks::instance();
    links.processMessage = [](QJsonObject frame) { return MessageIntake::processMessage(std::move(frame)); };
    links.enqueueMessage = [](QJsonObject frame) { MessageIntake::enqueueMessage(std::move(frame)); };
    links.routeCall = [](int type, QString sessionId, QString senderId, QJsonObject data) {
        return CallSignalRouter::route(type, std::move(sessionId), std::move(senderId), std::move(data));
    };
    // The service is looked up at each use: tests install their own.
    links.isSyncing = [] { return SyncService::instance().isSyncing(); };
    links.sync = [](QString userId) { return SyncService::instance().triggerSync(std::move(userId)); };
    // The repair reads the conversation numbers a sync still on its way (the start-up one) brings.
    links.repairAfterReconnect = [](QString userId) -> QCoro::Task<> {
        // userId is taken by value because the coroutine frame must own it across this wait; a
        // reference could dangle.
        co_await SyncService::instance().whenIdle();
        co_await MessageIntake::repairAfterReconnect(std::move(userId));
    };
    // With no overlay up, the task finishes without waiting.
    links.endCall = []() -> QCoro::Task<> {
        if (CallPipManager::instance().hasOverlay())
            co_await CallPipManager::instance().hangup();
    };
    QObject::connect(&links, &SessionLinks::signingOut, &links, [] {
        MessageIntake::dropChains();
        SyncService::instance().cancelRetry();
    });
}
