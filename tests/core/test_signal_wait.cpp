/*
 * Awaits Qt signals in coroutines and checks what the wait returns and that it ends once, be it by
 * the signal, the time-out or the loss of the sender. A test starts a coroutine, which runs at
 * once up to its co_await, then emits or deletes, and turns the event loop until the coroutine has
 * noted its result in variables outside itself.
 */
#include "core/common/signal_wait.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {

// One signal has a single argument and the other has two, because the wait hands them back
// differently: a plain value for the first, a tuple for the second.
class Source final : public QObject {
    Q_OBJECT
signals:
    void fired(int value);
    void pair(int id, const QString &name);
};

// What one waiting coroutine saw: how often it woke, and with what.
struct Seen {
    // A count and not a flag, so that a second resumption would show as 2.
    int wakes = 0;
    std::optional<int> value;
};

// The shared pointer is taken by value, so the coroutine's frame keeps the record alive for as
// long as it may write to it. The sender is a bare pointer that may die during the wait, so
// nothing after the co_await touches it.
QCoro::Task<> waitFired(Source *source, std::chrono::milliseconds timeout, std::shared_ptr<Seen> seen)
{
    // An empty optional means that the wait ended without the signal.
    const std::optional<int> value = co_await waitForSignal(source, &Source::fired, timeout);
    ++seen->wakes;
    seen->value = value;
}

// Blocks the thread, so whatever falls due meanwhile is delivered in one turn.
void blockFor(int ms)
{
    // Unlike QTest::qWait, a sleep runs no event loop, so timers that fall due stay undelivered
    // until the test turns it again.
    QThread::msleep(ms);
}

} // namespace

class TestSignalWait final : public QObject {
    Q_OBJECT

private slots:
    void deliversTheSignalsArguments()
    {
        Source source;
        auto seen = std::make_shared<Seen>();
        // A time-out of -1 ms sets no limit. The returned task can be dropped, as the coroutine
        // goes on without it.
        waitFired(&source, std::chrono::milliseconds(-1), seen);
        emit source.fired(7);
        QTRY_COMPARE(seen->wakes, 1);
        QCOMPARE(seen->value, std::optional<int>(7));

        std::optional<std::tuple<int, QString>> both;
        // The lambda captures nothing and takes pointers as parameters: parameters are copied into
        // the coroutine's frame, while captures would die with the temporary lambda at the end of
        // this statement.
        [](Source *s, auto *out) -> QCoro::Task<> { *out = co_await waitForSignal(s, &Source::pair); }(&source, &both);
        emit source.pair(3, QStringLiteral("three"));
        QTRY_VERIFY(both.has_value());
        QCOMPARE(std::get<1>(*both), QStringLiteral("three"));

        // A signal with Qt's private tag: nothing but the fact that it fired.
        QTimer tick;
        tick.setSingleShot(true);
        bool ticked = false;
        [](QTimer *t, bool *out) -> QCoro::Task<> {
            *out = (co_await waitForSignal(t, &QTimer::timeout)).has_value();
        }(&tick, &ticked);
        tick.start(1);
        QTRY_VERIFY(ticked);
    }

    // Each road ends with exactly one wake; nothing that happens later reaches the finished wait.
    void resumesExactlyOnce_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<std::optional<int>>("expected");
        QTest::newRow("time-out, then the signal") << QStringLiteral("late") << std::optional<int>();
        // The signal's timer is due at 1 ms and the time-out at 5 ms, so the signal's value must
        // win.
        QTest::newRow("signal and time-out in one turn") << QStringLiteral("together") << std::optional<int>(1);
        QTest::newRow("two emissions in one turn") << QStringLiteral("twice") << std::optional<int>(1);
        QTest::newRow("sender deleted while waiting") << QStringLiteral("deleted") << std::optional<int>();
    }

    void resumesExactlyOnce()
    {
        QFETCH(QString, road);
        QFETCH(std::optional<int>, expected);
        // Held by a pointer so that one road can delete the sender in the middle of the wait.
        auto source = std::make_unique<Source>();
        auto seen = std::make_shared<Seen>();
        if (road == QLatin1String("late")) {
            waitFired(source.get(), std::chrono::milliseconds(10), seen);
            QTRY_COMPARE(seen->wakes, 1);
            emit source->fired(1);
        } else if (road == QLatin1String("together")) {
            // Due before the wait's own time-out, so both fall in the same turn.
            QTimer::singleShot(1, source.get(), [s = source.get()]() { emit s->fired(1); });
            waitFired(source.get(), std::chrono::milliseconds(5), seen);
            // 30 ms is longer than both timers, so both are overdue when the loop next turns.
            blockFor(30);
        } else if (road == QLatin1String("twice")) {
            waitFired(source.get(), std::chrono::milliseconds(-1), seen);
            emit source->fired(1);
            emit source->fired(2);
        } else {
            waitFired(source.get(), std::chrono::milliseconds(-1), seen);
            // With no time-out set, the sender's destruction is the one thing left that can end
            // this wait.
            source.reset();
        }
        QTRY_COMPARE(seen->wakes, 1);
        QCOMPARE(seen->value, expected);
        // Whatever was still queued or due is delivered now, to a wait that is gone.
        if (source)
            emit source->fired(3);
        // Turns the event loop for long enough that a stray second resumption would be counted
        // before the last check.
        QTest::qWait(30);
        QCOMPARE(seen->wakes, 1);
    }

    void wokenCoroutineMayDeleteTheSender()
    {
        // Owned by the coroutine, which deletes it right after waking, so the wait must not use
        // the sender once it has resumed its caller.
        auto *source = new Source();
        bool done = false;
        [](Source *s, bool *out) -> QCoro::Task<> {
            co_await waitForSignal(s, &Source::fired, std::chrono::milliseconds(1000));
            delete s;
            *out = true;
        }(source, &done);
        emit source->fired(1);
        QTRY_VERIFY(done);
    }

    void goneSenderDoesNotWait()
    {
        // The QPointer turns null when the object leaves the inner scope, so the coroutine below
        // is handed a null sender.
        QPointer<Source> gone;
        {
            Source s;
            gone = &s;
        }
        bool woke = false;
        // Starts with a value so that the empty result has to be written by the coroutine.
        std::optional<int> value = 5;
        [](Source *s, bool *w, std::optional<int> *v) -> QCoro::Task<> {
            *v = co_await waitForSignal(s, &Source::fired, std::chrono::milliseconds(-1));
            *w = true;
        }(gone.data(), &woke, &value);
        // A plain QVERIFY, as no event loop has turned: the wait on a null sender must finish
        // within the call itself.
        QVERIFY(woke);
        QCOMPARE(value, std::optional<int>());
    }
};

QTEST_GUILESS_MAIN(TestSignalWait)
#include "test_signal_wait.moc"
