/*
 * Owns the program's one call layer and the state its floating card draws. The show methods build
 * a CallPipState and hand it to insert, which creates the layer; minimize, maximize and
 * updateState change the state first, then rebuild the layer and emit changed. Both close and the
 * destruction of the window end in forgetLayer. Each inserted call gets its own number, by which
 * hangup tells after its wait whether the call it left is still the active one.
 */
#include "features/call/providers/call_pip_manager.h"

#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/common/toast_util.h"
#include "features/call/services/webrtc_api_service.h"
#include "shared/navigation/responsive_util.h"
#include "shared/navigation/route_builder.h"


namespace {

const QString kPrivateRoute = QStringLiteral("/chat_private_video");
const QString kGroupRoute = QStringLiteral("/chat_group_video");

// Falls back to the router's current page when the context is null; a null result makes insert
// refuse the call.
QWidget *windowFor(QWidget *context)
{
    if (context && context->window())
        return context->window();
    QWidget *fallback = ToastUtil::navigatorKey().currentContext();
    return fallback ? fallback->window() : nullptr;
}

} // namespace

CallPipManager &CallPipManager::instance()
{
    static CallPipManager manager;
    return manager;
}

bool CallPipManager::insert(QWidget *callScreen, QWidget *context, CallPipState state, const QString &targetId)
{
    // An active layer yields a null window here, so the one test below covers both refusals.
    QWidget *window = _layer ? nullptr : windowFor(context);
    if (!window) {
        // The screen was handed over and is never shown: it must not run on unseen.
        if (callScreen)
            callScreen->deleteLater();
        return false;
    }
    _state = std::move(state);
    _targetId = targetId;
    // The first call is number 1, which leaves 0 in _leaving free to mean that no hang-up is on
    // its way.
    ++_call;
    _layer = new CallOverlayWrapper(callScreen, *this, window);
    CallOverlayWrapper *layer = _layer;
    // The window may go first (the program quits): the call is over then.
    connect(layer, &QObject::destroyed, this, [this, layer]() {
        // A closed layer is destroyed later, perhaps after a new call was inserted. The captured
        // pointer is merely compared, so the old layer's end leaves the new one alone.
        if (_layer != layer)
            return;
        forgetLayer();
        emit changed();
    });
    emit changed();
    return true;
}

void CallPipManager::forgetLayer()
{
    _layer = nullptr;
    _state.minimised = false;
    _state.remoteRenderer.reset();
    _state.localRenderer.reset();
}

void CallPipManager::showPrivateCall(QWidget *callScreen, QWidget *context, bool /*isHost*/, const QString &mode,
                                     const QString &targetId)
{
    // Everything of the previous call is forgotten, so its peer never shows on this one.
    CallPipState s;
    s.mode = mode;
    // The offset is measured from the right edge: in a window 1000 wide a video card starts at x
    // 864, a card of another mode at 814.
    if (QWidget *window = windowFor(context))
        s.position = QPointF(window->width() - (mode == QLatin1String("video") ? 136 : 186), 80);
    insert(callScreen, context, std::move(s), targetId);
}

void CallPipManager::showGroupCall(QWidget *callScreen, QWidget *context, const QString &groupId)
{
    CallPipState s;
    s.mode = QStringLiteral("video");
    s.isGroupCall = true;
    s.targetName = QStringLiteral("群通话");
    if (QWidget *window = windowFor(context))
        s.position = QPointF(window->width() - 136, 80);
    insert(callScreen, context, std::move(s), groupId);
}

void CallPipManager::updateState(const StateUpdate &u)
{
    if (!_layer)
        return;
    if (u.callSeconds)
        _state.callSeconds = *u.callSeconds;
    if (u.isCameraOff)
        _state.isCameraOff = *u.isCameraOff;
    if (u.isConnected)
        _state.isConnected = *u.isConnected;
    // An engaged optional that holds a null pointer clears the renderer, whereas an empty text
    // below is ignored.
    if (u.localRenderer)
        _state.localRenderer = *u.localRenderer;
    if (u.remoteRenderer)
        _state.remoteRenderer = *u.remoteRenderer;
    if (u.targetAvatar && !u.targetAvatar->isEmpty())
        _state.targetAvatar = *u.targetAvatar;
    if (u.targetName && !u.targetName->isEmpty())
        _state.targetName = *u.targetName;
    _layer->rebuild();
    emit changed();
}

void CallPipManager::minimize(QWidget * /*context*/)
{
    if (!_layer || _state.minimised)
        return;
    _state.minimised = true;
    _layer->rebuild();
    emit changed();
    // Only the call's own placeholder: on the desktop a one-to-one call has none, and the page
    // the user is on stays.
    ToastUtil::navigatorKey().popIfOn(_state.isGroupCall ? kGroupRoute : kPrivateRoute);
}

void CallPipManager::maximize(QWidget *context)
{
    if (!_layer || !_state.minimised)
        return;
    _state.minimised = false;
    _layer->rebuild();
    emit changed();
    const NavigatorKey &router = ToastUtil::navigatorKey();
    if (_state.isGroupCall) {
        router.push(RouteBuilder::build(kGroupRoute, {{QStringLiteral("groupId"), _targetId}}));
    } else if (!ResponsiveUtil::isDesktop(context ? context->window() : _layer->window())) {
        router.push(RouteBuilder::build(
            kPrivateRoute, {{QStringLiteral("mode"), _state.mode}, {QStringLiteral("targetId"), _targetId}}));
    }
}

void CallPipManager::updatePosition(qreal x, qreal y)
{
    _state.position = QPointF(x, y);
    if (_layer && _layer->floatingCard() && _state.minimised)
        _layer->floatingCard()->rebuild(_layer->window()->size());
}

void CallPipManager::close()
{
    if (!_layer)
        return;
    CallOverlayWrapper *layer = _layer;
    // Dropping the pointer first makes the destroyed handler ignore this layer, so the close emits
    // changed once.
    forgetLayer();
    // Later: the call screen itself may be what asked to close.
    layer->hide();
    if (layer->floatingCard())
        layer->floatingCard()->hide();
    layer->deleteLater();
    emit changed();
}

QCoro::Task<> CallPipManager::hangup()
{
    if (!_layer || _leaving == _call)
        co_return;
    // Copied before the wait, since the members may describe a later call by the time the service
    // answers.
    const quint64 call = _call;
    _leaving = call;
    const bool group = _state.isGroupCall;
    const QString target = _targetId;
    try {
        if (group)
            co_await WebRtcApiService::groupQuit(target);
        else if (!target.isEmpty())
            co_await WebRtcApiService::privateHandup(target);
    } catch (const std::exception &) {
        // Leaving locally matters more than the service's answer.
        debugPrint(QStringLiteral("====== [CallPipManager] hangup request failed ======"));
    }
    // Suppose call 3 waited here, ended, and call 4 began its own hang-up: _leaving is 4 by now,
    // and clearing it would let a second tap on call 4 send again.
    if (_leaving == call)
        _leaving = 0;
    // A call that ended meanwhile, and one started since, are not this one.
    if (_layer && _call == call)
        close();
}

void CallPipManager::hangupFromCard()
{
    runDetached(hangup(), QStringLiteral("CallPipManager.hangup"));
}
