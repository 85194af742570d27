#pragma once

#include "core/common/clock.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Leading-and-trailing throttle of a store stream: the first value of a quiet
// period goes out at once, and when the window ends the latest value received
// goes out again, whether or not a newer one came.
template<typename T>
class StreamThrottle final {
public:
    StreamThrottle(std::chrono::milliseconds window, std::function<void(const T &)> sink)
        : _window(window)
        , _emit(std::move(sink))
    {
    }
    StreamThrottle(const StreamThrottle &) = delete;
    StreamThrottle &operator=(const StreamThrottle &) = delete;

    void add(const T &value)
    {
        _latest = value;
        if (_timer && !_fired)
            return;
        _emit(value);
        _fired = false;
        // Owned by the throttle, so it never fires on a throttle that is gone.
        _timer = Clock::current().singleShot(_window, [this]() {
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
    std::unique_ptr<ClockTimer> _timer;
    std::optional<T> _latest;
    bool _fired = false;
    bool _closed = false;
};
