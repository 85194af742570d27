/*
 * Ties one call screen to the shared call layer by comparing the layer's current screen with its
 * own. take comes first; after it, leave ends the seat from inside, and a layer change that finds
 * the screen gone ends it with lost.
 */
#include "features/call/providers/call_layer_seat.h"

#include "core/common/toast_util.h"

CallLayerSeat::CallLayerSeat(QString route, QObject *parent)
    : QObject(parent)
    , _route(std::move(route))
{
}

void CallLayerSeat::take(QWidget *screen)
{
    _screen = screen;
    _seated = holds();
    connect(&CallPipManager::instance(), &CallPipManager::changed, this, &CallLayerSeat::_onLayerChanged,
            Qt::UniqueConnection);
}

bool CallLayerSeat::holds() const
{
    const CallOverlayWrapper *layer = CallPipManager::instance().overlay();
    return _screen && layer && layer->callScreen() == _screen;
}

void CallLayerSeat::update(const CallPipManager::StateUpdate &update)
{
    if (holds())
        CallPipManager::instance().updateState(update);
}

void CallLayerSeat::leave()
{
    if (!holds())
        return;
    // Cleared before close, whose changed signal leads back to _onLayerChanged and would otherwise
    // be reported as lost.
    _seated = false;
    CallPipManager::instance().close();
    ToastUtil::navigatorKey().popIfOn(_route);
}

void CallLayerSeat::_onLayerChanged()
{
    if (_seated && !holds()) {
        _seated = false;
        emit lost();
    }
}
