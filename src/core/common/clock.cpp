#include "core/common/clock.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <ctime>

namespace {

class SystemTimer final : public ClockTimer {
public:
    SystemTimer(std::chrono::milliseconds interval, bool repeat, std::function<void()> fire)
        : _timer(new QTimer)
    {
        _timer->setSingleShot(!repeat);
        _timer->setInterval(interval);
        QObject::connect(_timer, &QTimer::timeout, _timer, std::move(fire));
        _timer->start();
    }

    // Owners cancel from inside the callback; the timer must outlive its own signal.
    ~SystemTimer() override
    {
        _timer->stop();
        _timer->deleteLater();
    }

private:
    QTimer *_timer;
};

class SystemClock final : public Clock {
public:
    [[nodiscard]] qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }

    [[nodiscard]] std::chrono::milliseconds elapsed() const override
    {
        using namespace std::chrono;
#ifdef CLOCK_BOOTTIME
        // Unlike the steady clock this keeps counting while the machine sleeps, so a
        // link that slept through its heartbeat reads as stale on wake.
        timespec ts{};
        if (clock_gettime(CLOCK_BOOTTIME, &ts) == 0)
            return milliseconds(qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
#endif
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch());
    }

protected:
    [[nodiscard]] std::unique_ptr<ClockTimer> startTimer(std::chrono::milliseconds interval, bool repeat,
                                                         std::function<void()> fire) override
    {
        return std::make_unique<SystemTimer>(interval, repeat, std::move(fire));
    }
};

// Holds a fire-and-forget timer for as long as its context lives.
class TimerHolder final : public QObject {
public:
    using QObject::QObject;
    std::unique_ptr<ClockTimer> timer;
};

std::atomic<Clock *> &installed()
{
    static std::atomic<Clock *> clock{nullptr};
    return clock;
}

} // namespace

QDateTime Clock::now() const
{
    return QDateTime::fromMSecsSinceEpoch(nowMs());
}

void Clock::singleShot(std::chrono::milliseconds after, QObject *context, std::function<void()> fire)
{
    auto *holder = new TimerHolder(context);
    holder->timer = singleShot(after, [holder, fire = std::move(fire)]() {
        const std::function<void()> run = fire; // the holder takes the original along
        delete holder;
        run();
    });
}

Clock &Clock::current()
{
    static SystemClock system;
    Clock *clock = installed().load(std::memory_order_acquire);
    return clock ? *clock : system;
}

Clock *Clock::install(Clock *clock)
{
    return installed().exchange(clock, std::memory_order_acq_rel);
}
