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

CallValueNotifier &ChatPrivateVideoPage::cancelledSessionNotifier()
{
    static CallValueNotifier notifier;
    return notifier;
}

CallValueNotifier &ChatPrivateVideoPage::otherDeviceAcceptedNotifier()
{
    static CallValueNotifier notifier;
    return notifier;
}

bool ChatPrivateVideoPage::isActive()
{
    return CallPipManager::instance().hasOverlay();
}

void ChatPrivateVideoPage::startCall(QWidget *context, bool isHost, const QString &mode, const QString &sessionId,
                                     const QString &targetId)
{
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
