#pragma once

#include <chrono>
#include <functional>
#include <memory>

// A repeating timer; destroying it cancels it.
class PeriodicTimer {
public:
    virtual ~PeriodicTimer() = default;
};

// Starts a repeating timer whose first tick comes one interval later.
// Replaceable so tests drive the sign-in countdowns by hand.
using PeriodicClock =
    std::function<std::unique_ptr<PeriodicTimer>(std::chrono::milliseconds interval, std::function<void()> onTick)>;

// The UI thread's timers.
[[nodiscard]] PeriodicClock systemPeriodicClock();
