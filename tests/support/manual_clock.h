#pragma once

#include "core/common/clock.h"

#include <QDateTime>

#include <chrono>
#include <memory>

// Time that moves only when a test says so. While it lives it is the process's
// clock; the one it replaced comes back when it goes.
//
// advance() fires every timer that comes due on the way, in time order (equal
// times in start order); a timer started or cancelled by a callback counts from
// then on. A timer fires on the thread that started it: directly when that is the
// thread calling advance(), else posted to that thread's event loop. Timers may
// outlive the clock; they then never fire.
//
// Install it before building what starts timers. One advance is one jump: the
// time-outs of work still in flight (a keychain answer not yet delivered, say)
// expire on the way, so let such work finish before moving time far.
class ManualClock final : public Clock {
public:
    // The wall clock starts at `wall`; the monotonic one goes on from the clock it
    // replaces, so a time taken before the swap still makes sense after it.
    explicit ManualClock(const QDateTime &wall = QDateTime(QDate(2024, 3, 1), QTime(10, 0)));
    ~ManualClock() override;
    ManualClock(const ManualClock &) = delete;
    ManualClock &operator=(const ManualClock &) = delete;

    [[nodiscard]] qint64 nowMs() const override;
    [[nodiscard]] std::chrono::milliseconds elapsed() const override;

    void advance(std::chrono::milliseconds by);
    // The user set the system time: the wall clock jumps, nothing else moves.
    void setNow(const QDateTime &wall);

    // Timers started and not yet cancelled or, for single shots, fired.
    [[nodiscard]] int activeTimers() const;

protected:
    [[nodiscard]] std::unique_ptr<ClockTimer> startTimer(std::chrono::milliseconds interval, bool repeat,
                                                         std::function<void()> fire) override;

private:
    struct State;
    struct Timer;
    std::shared_ptr<State> _state;
    Clock *_replaced = nullptr;
};
