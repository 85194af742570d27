#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// A one-shot timer; destroying it cancels it.
class ThrottleTimer {
public:
    virtual ~ThrottleTimer() = default;
};

// Starts a one-shot timer. Replaceable so tests drive time by hand.
using ThrottleClock = std::function<std::unique_ptr<ThrottleTimer>(std::chrono::milliseconds, std::function<void()>)>;

// The UI thread's timers.
[[nodiscard]] ThrottleClock systemThrottleClock();

// Leading-and-trailing throttle of a store stream: the first value of a quiet
// period goes out at once, and when the window ends the latest value received
// goes out again, whether or not a newer one came.
template<typename T>
class StreamThrottle final {
public:
    StreamThrottle(std::chrono::milliseconds window, std::function<void(const T &)> sink, ThrottleClock clock)
        : _window(window)
        , _emit(std::move(sink))
        , _clock(clock ? std::move(clock) : systemThrottleClock())
        , _alive(std::make_shared<bool>(true))
    {
    }
    ~StreamThrottle() { *_alive = false; }
    StreamThrottle(const StreamThrottle &) = delete;
    StreamThrottle &operator=(const StreamThrottle &) = delete;

    void add(const T &value)
    {
        _latest = value;
        if (_timer && !_fired)
            return;
        _emit(value);
        _fired = false;
        std::weak_ptr<bool> alive = _alive;
        _timer = _clock(_window, [this, alive]() {
            if (alive.expired() || !*alive.lock())
                return;
            _fired = true;
            if (!_closed && _latest)
                _emit(*_latest);
        });
    }

    // The source ended: nothing more goes out.
    void close()
    {
        _closed = true;
        _timer.reset();
    }

private:
    std::chrono::milliseconds _window;
    std::function<void(const T &)> _emit;
    ThrottleClock _clock;
    std::shared_ptr<bool> _alive;
    std::unique_ptr<ThrottleTimer> _timer;
    std::optional<T> _latest;
    bool _fired = false;
    bool _closed = false;
};
