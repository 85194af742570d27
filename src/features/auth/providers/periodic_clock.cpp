/*
 * Wraps a repeating QTimer in an owned object: holding it keeps the ticks coming, destroying it
 * ends them.
 */
#include "features/auth/providers/periodic_clock.h"

#include <QTimer>

namespace {
class QtPeriodicTimer final : public PeriodicTimer {
public:
    QtPeriodicTimer(std::chrono::milliseconds interval, std::function<void()> onTick)
        : _timer(new QTimer)
    {
        _timer->setInterval(interval);
        QObject::connect(_timer, &QTimer::timeout, _timer, std::move(onTick));
        _timer->start();
    }

    // Owners cancel from inside a tick; the timer must outlive its own signal.
    ~QtPeriodicTimer() override
    {
        // Stopping comes first because deleteLater() only takes effect once control is back in an
        // event loop, and a running timer could tick until then.
        _timer->stop();
        _timer->deleteLater();
    }

private:
    QTimer *_timer;
};
} // namespace

PeriodicClock systemPeriodicClock()
{
    return [](std::chrono::milliseconds interval, std::function<void()> onTick) -> std::unique_ptr<PeriodicTimer> {
        return std::make_unique<QtPeriodicTimer>(interval, std::move(onTick));
    };
}
