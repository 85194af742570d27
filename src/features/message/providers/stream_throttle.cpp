/*
 * Supplies one-shot Qt timers that are already running when handed out. The callback is tied to
 * the QTimer inside, so destroying the returned object before the time is up cancels it.
 */
#include "features/message/providers/stream_throttle.h"

#include <QTimer>

namespace {
class QtThrottleTimer final : public ThrottleTimer {
public:
    QtThrottleTimer(std::chrono::milliseconds ms, std::function<void()> fire)
    {
        _timer.setSingleShot(true);
        _timer.setInterval(ms);
        QObject::connect(&_timer, &QTimer::timeout, &_timer, std::move(fire));
        _timer.start();
    }

private:
    QTimer _timer;
};
} // namespace

ThrottleClock systemThrottleClock()
{
    return [](std::chrono::milliseconds ms, std::function<void()> fire) -> std::unique_ptr<ThrottleTimer> {
        return std::make_unique<QtThrottleTimer>(ms, std::move(fire));
    };
}
