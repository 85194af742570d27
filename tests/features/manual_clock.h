#pragma once

#include "features/auth/providers/periodic_clock.h"

#include <QMap>

#include <chrono>
#include <functional>
#include <memory>

// Time that moves only when a test says so. Ticks fire in time order; a timer
// cancelled from inside a tick (its own included) fires no more.
class ManualClock final {
public:
    [[nodiscard]] PeriodicClock clock()
    {
        return [this](std::chrono::milliseconds interval, std::function<void()> onTick) {
            return std::unique_ptr<PeriodicTimer>(new Timer(*this, interval, std::move(onTick)));
        };
    }

    void advance(std::chrono::milliseconds by)
    {
        const qint64 target = _now + by.count();
        for (;;) {
            Timer *next = nullptr;
            for (Timer *t : std::as_const(_timers))
                if (t->due <= target && (!next || t->due < next->due))
                    next = t;
            if (!next)
                break;
            _now = next->due;
            next->due += next->interval;
            const std::function<void()> tick = next->onTick; // the tick may destroy its timer
            tick();
        }
        _now = target;
    }

    [[nodiscard]] int activeTimers() const { return int(_timers.size()); }

private:
    struct Timer final : PeriodicTimer {
        Timer(ManualClock &owner, std::chrono::milliseconds every, std::function<void()> fn)
            : clock(owner)
            , interval(every.count())
            , due(owner._now + every.count())
            , onTick(std::move(fn))
            , id(owner._nextId++)
        {
            clock._timers.insert(id, this);
        }
        ~Timer() override { clock._timers.remove(id); }

        ManualClock &clock;
        qint64 interval;
        qint64 due;
        std::function<void()> onTick;
        int id;
    };

    qint64 _now = 0;
    int _nextId = 0;
    QMap<int, Timer *> _timers; // by creation, so equal due times fire in start order
};
