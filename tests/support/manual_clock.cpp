/*
 * Keeps a wall time and a monotonic time that advance() moves from one due timer to the next,
 * running callbacks on the way. The clock and its timers share one State under a mutex, which is
 * released while a callback runs directly. Construction installs the clock in place of the current
 * one, and destruction puts that one back.
 */
#include "support/manual_clock.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <map>
#include <mutex>

// Held by shared pointer from the clock and each timer, so a timer destroyed after the clock still
// finds the mutex and map it locks and erases from.
struct ManualClock::State {
    mutable std::mutex mutex;
    qint64 wallMs = 0;
    qint64 elapsedMs = 0;
    quint64 nextId = 0;
    std::map<quint64, Timer *> timers; // by start order
};

struct ManualClock::Timer final : ClockTimer {
    Timer(std::shared_ptr<State> owner, qint64 every, bool repeat, std::function<void()> callback)
        : state(std::move(owner))
        , interval(every)
        , repeating(repeat)
        , fire(std::move(callback))
    {
        std::lock_guard lock(state->mutex);
        id = state->nextId++;
        due = state->elapsedMs + interval;
        state->timers.emplace(id, this);
    }
    ~Timer() override
    {
        std::lock_guard lock(state->mutex);
        // Erasing does nothing when the id is already gone, as after a single shot fired or the
        // clock was destroyed.
        state->timers.erase(id);
    }

    std::shared_ptr<State> state;
    // Lives on the starting thread: a firing from elsewhere is posted to it, and dies with it.
    QObject anchor;
    quint64 id = 0;
    qint64 interval;
    qint64 due = 0;
    bool repeating;
    std::function<void()> fire;
};

ManualClock::ManualClock(const QDateTime &wall)
    : _state(std::make_shared<State>())
{
    _state->wallMs = wall.toMSecsSinceEpoch();
    // Has to be read before install() below makes this object the current clock.
    _state->elapsedMs = Clock::current().elapsed().count();
    _replaced = Clock::install(this);
}

ManualClock::~ManualClock()
{
    Clock::install(_replaced);
    // Timers still held elsewhere keep the state alive but never fire again.
    std::lock_guard lock(_state->mutex);
    _state->timers.clear();
}

qint64 ManualClock::nowMs() const
{
    std::lock_guard lock(_state->mutex);
    return _state->wallMs;
}

std::chrono::milliseconds ManualClock::elapsed() const
{
    std::lock_guard lock(_state->mutex);
    return std::chrono::milliseconds(_state->elapsedMs);
}

void ManualClock::setNow(const QDateTime &wall)
{
    std::lock_guard lock(_state->mutex);
    _state->wallMs = wall.toMSecsSinceEpoch();
}

int ManualClock::activeTimers() const
{
    std::lock_guard lock(_state->mutex);
    return int(_state->timers.size());
}

std::unique_ptr<ClockTimer> ManualClock::startTimer(std::chrono::milliseconds interval, bool repeat,
                                                    std::function<void()> fire)
{
    // A repeating timer of no interval would never let advance() return.
    const qint64 ms = std::max<qint64>(interval.count(), repeat ? 1 : 0);
    return std::make_unique<Timer>(_state, ms, repeat, std::move(fire));
}

void ManualClock::advance(std::chrono::milliseconds by)
{
    State &s = *_state;
    std::unique_lock lock(s.mutex);
    // A negative step counts as zero, which still fires timers already due.
    const qint64 target = s.elapsedMs + std::max<qint64>(0, by.count());
    for (;;) {
        Timer *next = nullptr;
        // The search restarts each round because a callback may have changed the map. The strict
        // comparison lets the lowest id win among equal due times.
        for (const auto &[id, timer] : s.timers)
            if (timer->due <= target && (!next || timer->due < next->due))
                next = timer;
        if (!next)
            break;
        // Uses the old elapsedMs, so it must come before the next line: from 1000 to a timer due
        // at 1200, both times move by 200.
        s.wallMs += next->due - s.elapsedMs;
        s.elapsedMs = next->due;
        // A copy: the callback may destroy its own timer.
        const std::function<void()> fire = next->fire;
        // Rescheduling counts from the due time, not the target: a 100 ms timer advanced by 350
        // fires at 100, 200 and 300. It happens before the callback, after which next may be
        // dangling.
        if (next->repeating)
            next->due += next->interval;
        else
            s.timers.erase(next->id);
        if (next->anchor.thread() != QThread::currentThread()) {
            // Posted while the timer is surely alive; destroying it drops the posting.
            QMetaObject::invokeMethod(&next->anchor, fire, Qt::QueuedConnection);
            continue;
        }
        // Callbacks may read the clock or start and cancel timers, which take this same
        // non-recursive mutex and would deadlock if it were still held.
        lock.unlock();
        fire();
        lock.lock();
    }
    s.wallMs += target - s.elapsedMs;
    s.elapsedMs = target;
}
