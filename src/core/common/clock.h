#pragma once

#include <QDateTime>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>

class QObject;
class ClockSleep;

// A started timer; destroying it cancels it, also from inside its own callback.
class ClockTimer {
public:
    virtual ~ClockTimer() = default;
};

// Where every rule that depends on time reads the time and starts its timers:
// expiry, "older than", retry-after, countdowns, throttles, time-outs. There is
// one per process, the system's unless a test installs another, so tests move
// time by hand instead of waiting for it.
//
// Timers run their callback on the thread that started them, from its event loop.
class Clock {
public:
    virtual ~Clock() = default;

    // The wall clock, milliseconds since the epoch; it may jump when the user sets the time.
    [[nodiscard]] virtual qint64 nowMs() const = 0;
    // The wall clock as local time.
    [[nodiscard]] QDateTime now() const;
    // A clock that never steps back and keeps counting while the machine sleeps;
    // only differences mean anything.
    [[nodiscard]] virtual std::chrono::milliseconds elapsed() const = 0;

    // `fire` runs once, `after` from now.
    [[nodiscard]] std::unique_ptr<ClockTimer> singleShot(std::chrono::milliseconds after, std::function<void()> fire)
    {
        return startTimer(after, false, std::move(fire));
    }
    // `tick` runs every `interval`, the first time one interval from now.
    [[nodiscard]] std::unique_ptr<ClockTimer> repeating(std::chrono::milliseconds interval,
                                                        std::function<void()> tick)
    {
        return startTimer(interval, true, std::move(tick));
    }
    // `fire` runs once, `after` from now, unless `context` is destroyed first.
    void singleShot(std::chrono::milliseconds after, QObject *context, std::function<void()> fire);
    // co_await Clock::current().sleep(500ms) resumes the coroutine `duration` from now.
    [[nodiscard]] ClockSleep sleep(std::chrono::milliseconds duration);

    [[nodiscard]] static Clock &current();
    // Makes `clock` the process's clock (tests); nullptr restores the system's. The
    // caller keeps ownership. Returns the clock it replaced, nullptr for the system's.
    static Clock *install(Clock *clock);

protected:
    [[nodiscard]] virtual std::unique_ptr<ClockTimer> startTimer(std::chrono::milliseconds interval, bool repeat,
                                                                 std::function<void()> fire) = 0;
};

// What Clock::sleep returns; destroying the waiting coroutine cancels its timer.
class [[nodiscard]] ClockSleep final {
public:
    ClockSleep(Clock &clock, std::chrono::milliseconds duration)
        : _clock(clock)
        , _duration(duration)
    {
    }

    [[nodiscard]] bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        _timer = _clock.singleShot(_duration, [waiting]() { waiting.resume(); });
    }
    void await_resume() const noexcept {}

private:
    Clock &_clock;
    std::chrono::milliseconds _duration;
    std::unique_ptr<ClockTimer> _timer;
};

inline ClockSleep Clock::sleep(std::chrono::milliseconds duration)
{
    return ClockSleep(*this, duration);
}
