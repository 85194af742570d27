/*
 * Places a one-to-one call in the call layer from a route, and answers the router's back by
 * minimising that call. The arguments are kept until insertCall runs from the event loop; after
 * that the state is read from the shared CallPipManager.
 */
#include "features/call/pages/chat_private_video_route_page.h"

#include "features/call/providers/call_pip_manager.h"
#include "features/call/widgets/chat_private_video_widget.h"

#include <QTimer>

ChatPrivateVideoRoutePage::ChatPrivateVideoRoutePage(ChatPrivateVideoWidgetState::Arguments arguments,
                                                     QWidget *parent)
    : QWidget(parent)
    , _args(std::move(arguments))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // After the first frame: pushed again to bring back a minimised call, it only stands in.
    QTimer::singleShot(0, this, &ChatPrivateVideoRoutePage::insertCall);
}

void ChatPrivateVideoRoutePage::insertCall()
{
    CallPipManager &calls = CallPipManager::instance();
    // When a call is already there, the kept arguments are not used at all.
    if (calls.hasOverlay())
        return;
    auto *screen = new ChatPrivateVideoWidget(_args);
    calls.showPrivateCall(screen, this, _args.isHost, _args.mode, _args.targetId);
    if (calls.overlay() && calls.overlay()->callScreen() == screen)
        screen->start();
}

bool ChatPrivateVideoRoutePage::canPop() const
{
    const CallPipManager &calls = CallPipManager::instance();
    return calls.hasOverlay() && !calls.state().minimised;
}

void ChatPrivateVideoRoutePage::pop(const QVariant &)
{
    CallPipManager &calls = CallPipManager::instance();
    // Asked again because pop may be called without canPop; a call already minimised is left
    // alone.
    if (calls.hasOverlay() && !calls.state().minimised)
        calls.minimize(this);
}
