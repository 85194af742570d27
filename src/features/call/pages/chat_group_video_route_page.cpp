/*
 * Places a group call in the call layer from a route, and translates the router's back into
 * minimising. The page waits one turn of the event loop before insertCall, and all three methods
 * ask the shared CallPipManager for the current state.
 */
#include "features/call/pages/chat_group_video_route_page.h"

#include "features/call/providers/call_pip_manager.h"
#include "features/call/widgets/chat_group_video_widget.h"

#include <QTimer>

ChatGroupVideoRoutePage::ChatGroupVideoRoutePage(ChatGroupVideoWidgetState::Arguments arguments, QWidget *parent)
    : QWidget(parent)
    , _args(std::move(arguments))
{
    // Lets what lies beneath show through, as the page draws nothing.
    setAttribute(Qt::WA_TranslucentBackground);
    // After the first frame: pushed by the card's maximise, it only stands in.
    QTimer::singleShot(0, this, &ChatGroupVideoRoutePage::insertCall);
}

void ChatGroupVideoRoutePage::insertCall()
{
    CallPipManager &calls = CallPipManager::instance();
    if (calls.hasOverlay())
        return;
    auto *screen = new ChatGroupVideoWidget(_args);
    calls.showGroupCall(screen, this, _args.groupId);
    // A screen the layer did not take up is not started.
    if (calls.overlay() && calls.overlay()->callScreen() == screen)
        screen->start();
}

bool ChatGroupVideoRoutePage::canPop() const
{
    const CallPipManager &calls = CallPipManager::instance();
    return calls.hasOverlay() && !calls.state().minimised;
}

void ChatGroupVideoRoutePage::pop(const QVariant &)
{
    CallPipManager &calls = CallPipManager::instance();
    if (calls.hasOverlay() && !calls.state().minimised)
        calls.minimize(this);
}
