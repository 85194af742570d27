/*
 * Holds call state for the whole process in function-local statics: two session notifiers, an
 * auto-accept flag and the hook that startCall forwards to. Each static is built on first use and
 * handed out by reference, so every caller works on the same object.
 */
#include "features/call/providers/chat_private_video_page.h"

#include "core/common/debug_print.h"
#include "features/call/providers/call_pip_manager.h"

namespace {

ChatPrivateVideoPage::StartCallHook &hookSlot()
{
    static ChatPrivateVideoPage::StartCallHook hook;
    return hook;
}

} // namespace

ChatPrivateVideoPage::SessionNotifier &ChatPrivateVideoPage::cancelledSessionNotifier()
{
    static SessionNotifier notifier;
    return notifier;
}

ChatPrivateVideoPage::SessionNotifier &ChatPrivateVideoPage::otherDeviceAcceptedNotifier()
{
    static SessionNotifier notifier;
    return notifier;
}

StateProvider<bool> &ChatPrivateVideoPage::autoAcceptNotifier()
{
    static StateProvider<bool> flag(false);
    return flag;
}

bool ChatPrivateVideoPage::isActive()
{
    return CallPipManager::instance().hasOverlay();
}

void ChatPrivateVideoPage::startCall(QWidget *context, bool isHost, const QString &mode, const QString &sessionId,
                                     const QString &targetId)
{
    // An empty std::function tests false, so without an installed hook the request only reaches
    // the log.
    if (const auto &hook = hookSlot()) {
        hook(context, isHost, mode, sessionId, targetId);
        return;
    }
    debugPrint(QStringLiteral("====== [ChatPrivateVideoPage] no call screen for %1 ======").arg(sessionId));
}

void ChatPrivateVideoPage::setStartCallHook(StartCallHook hook)
{
    hookSlot() = std::move(hook);
}
