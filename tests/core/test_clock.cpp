/*
 * Checks the clock abstraction in two forms: a ManualClock that moves only when told, and the
 * system's clock in real time. A ManualClock installs itself as `Clock::current()` for its
 * lifetime, so code that asks for the current clock, such as `sleepThenMark`, is driven by
 * `advance`. Timers are held through owning handles, and destroying a handle cancels its timer;
 * shots bound to a context object end with that object instead. Many tests turn on what callbacks
 * may do while `advance` is still running.
 */
#include "core/common/clock.h"
#include "support/manual_clock.h"

#include <QCoroTask>
#include <QTest>
#include <QThread>

#include <memory>

using namespace std::chrono_literals;

namespace {

// A QCoro task starts running when called, so the sleep is already registered when this returns
// and the caller can advance the clock at once. `woke` must outlive the coroutine, which writes
// through it after resuming.
QCoro::Task<> sleepThenMark(std::chrono::milliseconds duration, bool *woke)
{
    co_await Clock::current().sleep(duration);
    *woke = true;
}

} // namespace

class TestClock final : public QObject {
    Q_OBJECT

private slots:
    void manualTimersFireInTimeThenStartOrder()
    {
        ManualClock clock;
        QStringList fired;
        const auto mark = [&fired, &clock](const QString &name) {
            // The name is captured by value because the parameter may refer to a temporary that is
            // gone when the timer fires.
            return [&fired, &clock, name]() {
                fired << QStringLiteral("%1@%2").arg(name).arg(clock.elapsed().count());
            };
        };
        // A manual clock need not start at zero, so expected times are counted from this reading.
        const qint64 t0 = clock.elapsed().count();
        auto late = clock.singleShot(30ms, mark(QStringLiteral("late")));
        auto tick = clock.repeating(10ms, mark(QStringLiteral("tick")));
        auto early = clock.singleShot(10ms, mark(QStringLiteral("early")));

        clock.advance(9ms);
        QVERIFY(fired.isEmpty());
        clock.advance(26ms);
        const auto at = [t0](qint64 ms) { return QString::number(t0 + ms); };
        // Two timers are due at 10 and two at 30, and start order breaks the tie: tick was started
        // before early, but late before tick. The stamps also show that the clock stands at each
        // due time during its callback, not at the final 35.
        QCOMPARE(fired, QStringList({"tick@" + at(10), "early@" + at(10), "tick@" + at(20), "late@" + at(30),
                                     "tick@" + at(30)}));
        QCOMPARE(clock.elapsed().count(), t0 + 35);
        QCOMPARE(clock.activeTimers(), 1); // the single shots are spent
    }

    void manualCallbacksChangeTimersOnTheWay_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QStringList>("fired");
        QTest::newRow("cancels itself") << "self" << QStringList{"a", "b"};
        QTest::newRow("cancels a later one") << "other" << QStringList{"a"};
        QTest::newRow("starts one due within the advance") << "start" << QStringList{"a", "b", "started"};
        QTest::newRow("starts one due after it") << "startLate" << QStringList{"a", "b"};
    }
    void manualCallbacksChangeTimersOnTheWay()
    {
        QFETCH(QString, road);
        QFETCH(QStringList, fired);
        ManualClock clock;
        QStringList seen;
        std::unique_ptr<ClockTimer> a;
        std::unique_ptr<ClockTimer> b;
        std::unique_ptr<ClockTimer> started;
        a = clock.repeating(10ms, [&]() {
            seen << QStringLiteral("a");
            // The callback destroys its own timer and goes on using its captures, so the clock
            // must keep the callback alive until it returns. Cancelling also stops a second "a" at
            // 20.
            if (road == QLatin1String("self") || road == QLatin1String("other"))
                a.reset();
            if (road == QLatin1String("other"))
                b.reset();
            if (road.startsWith(QLatin1String("start")) && !started) {
                // Counted from the firing at 10: 5ms gives 15, inside the advance to 20 and after
                // b at 12, while 50ms gives 60, which is not reached.
                const auto in = road == QLatin1String("start") ? 5ms : 50ms;
                started = clock.singleShot(in, [&seen]() { seen << QStringLiteral("started"); });
                a.reset();
            }
        });
        b = clock.singleShot(12ms, [&seen]() { seen << QStringLiteral("b"); });
        clock.advance(20ms);
        QCOMPARE(seen, fired);
    }

    void wallClockMovesWithTimeAndJumpsAlone()
    {
        // Ten seconds before midnight, so advancing by 15 also carries the date over.
        const QDateTime start(QDate(2024, 5, 6), QTime(23, 59, 50));
        ManualClock clock(start);
        QCOMPARE(Clock::current().now(), start);
        const auto monotonic = clock.elapsed();
        qint64 wallAtTick = 0;
        auto tick = clock.singleShot(4s, [&]() { wallAtTick = clock.nowMs(); });
        clock.advance(15s);
        // The callback reads the wall time of its due moment, 4 seconds in, although the advance
        // runs on to 15.
        QCOMPARE(wallAtTick, start.addSecs(4).toMSecsSinceEpoch());
        QCOMPARE(clock.now(), start.addSecs(15));

        // Setting the wall clock back a day must not disturb the monotonic time that timers depend
        // on.
        clock.setNow(start.addDays(-1));
        QCOMPARE(clock.now(), start.addDays(-1));
        QCOMPARE(clock.elapsed(), monotonic + 15s);
    }

    // Tests build what uses time after the swap and destroy it after the clock, in any order.
    void installsItselfWhileItLives()
    {
        Clock &system = Clock::current();
        const auto before = system.elapsed();
        bool fired = false;
        // Declared outside the block so that it is destroyed after the clock that made it.
        std::unique_ptr<ClockTimer> outlives;
        {
            ManualClock outer;
            QCOMPARE(&Clock::current(), static_cast<Clock *>(&outer));
            QVERIFY(outer.elapsed() >= before); // never steps back at the swap
            {
                ManualClock inner;
                QCOMPARE(&Clock::current(), static_cast<Clock *>(&inner));
            }
            // Clocks nest: destroying the inner one brings back the outer, not the system's.
            QCOMPARE(&Clock::current(), static_cast<Clock *>(&outer));
            outlives = outer.singleShot(1ms, [&fired]() { fired = true; });
        }
        QCOMPARE(&Clock::current(), &system);
        // Releasing a handle whose clock is gone must be harmless and must not run the callback.
        outlives.reset();
        QVERIFY(!fired);
    }

    void manualTimerFiresOnItsOwnThread()
    {
        ManualClock clock;
        QThread worker;
        worker.start();
        QObject onWorker;
        onWorker.moveToThread(&worker);
        std::unique_ptr<ClockTimer> timer;
        // Written on the worker and read on the test's thread, hence atomic.
        std::atomic<QThread *> firedOn{nullptr};
        // Runs on the worker because onWorker lives there. The blocking connection makes sure the
        // timer exists before the clock is advanced.
        QMetaObject::invokeMethod(
            &onWorker, [&]() { timer = clock.singleShot(10ms, [&firedOn]() { firedOn = QThread::currentThread(); }); },
            Qt::BlockingQueuedConnection);
        clock.advance(10ms);
        // The callback runs on the worker, so it may come after `advance` has returned; hence the
        // polling.
        QTRY_COMPARE(firedOn.load(), &worker);
        // The timer is released on the thread that created it, and before quit(): once the
        // worker's event loop has stopped, a blocking call would wait forever.
        QMetaObject::invokeMethod(&onWorker, [&timer]() { timer.reset(); }, Qt::BlockingQueuedConnection);
        worker.quit();
        worker.wait();
    }

    void sleepResumesOnTheClock()
    {
        ManualClock clock;
        bool woke = false;
        auto task = sleepThenMark(500ms, &woke);
        clock.advance(499ms);
        QVERIFY(!woke);
        clock.advance(1ms);
        // No event loop runs in between: `advance` itself resumes the coroutine.
        QVERIFY(woke);
        QVERIFY(task.isReady());

        // A coroutine destroyed while asleep takes its timer along.
        {
            ClockSleep asleep = clock.sleep(500ms);
            // Called by hand to arm the timer as co_await would, with a no-op coroutine to resume.
            // Leaving the block then destroys the sleep before its time.
            asleep.await_suspend(std::noop_coroutine());
            QCOMPARE(clock.activeTimers(), 1);
        }
        QCOMPARE(clock.activeTimers(), 0);
    }

    void contextBoundShotDiesWithItsContext()
    {
        ManualClock clock;
        int fired = 0;
        auto kept = std::make_unique<QObject>();
        auto gone = std::make_unique<QObject>();
        clock.singleShot(10ms, kept.get(), [&fired]() { fired += 1; });
        // Adds 10 where the other adds 1, so the total tells which shots ran.
        clock.singleShot(10ms, gone.get(), [&fired]() { fired += 10; });
        gone.reset();
        clock.advance(10ms);
        QCOMPARE(fired, 1);
        QCOMPARE(clock.activeTimers(), 0);
        // The finished shot leaves no helper object behind on its context.
        QVERIFY(kept->children().isEmpty());
    }

    // The system's clock: real, so only short and loose.
    void systemTimersRun()
    {
        Clock &clock = Clock::current();
        const auto start = clock.elapsed();
        int ticks = 0;
        std::unique_ptr<ClockTimer> repeating;
        repeating = clock.repeating(5ms, [&]() {
            if (++ticks == 3)
                repeating.reset(); // from inside its own callback
        });
        bool shot = false;
        auto single = clock.singleShot(5ms, [&shot]() { shot = true; });
        int bound = 0;
        auto context = std::make_unique<QObject>();
        clock.singleShot(5ms, context.get(), [&bound]() { ++bound; });
        bool woke = false;
        auto task = sleepThenMark(5ms, &woke);
        // Needs an event loop to deliver real timers; QTRY_VERIFY runs one while it polls.
        QTRY_VERIFY(shot && woke && bound == 1 && !repeating);
        QCOMPARE(ticks, 3);
        // Three ticks of 5ms make about 15ms; the lower bound of 10 leaves room for coarse system
        // timers.
        QVERIFY(clock.elapsed() - start >= 10ms);
        QVERIFY(std::abs(clock.nowMs() - QDateTime::currentMSecsSinceEpoch()) < 1000);

        bool cancelledFired = false;
        auto cancelled = clock.singleShot(5ms, [&cancelledFired]() { cancelledFired = true; });
        cancelled.reset();
        bool later = false;
        // Started after the cancelled timer and due later, so once it fires the cancelled one has
        // had its chance.
        auto after = clock.singleShot(20ms, [&later]() { later = true; });
        QTRY_VERIFY(later);
        QVERIFY(!cancelledFired);
    }
};

QTEST_GUILESS_MAIN(TestClock)
#include "test_clock.moc"
