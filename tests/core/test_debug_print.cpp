/*
 * Checks the debug log's sink and the logging of failed background tasks. Each slot installs a
 * lambda that appends to a local list, logs through it and compares the list. The sink is shared
 * by the whole process, so the slots clear it at the end, and the next one relies on starting
 * without it. The two coroutines wait on a short timer, which makes them finish from the event
 * loop.
 */
#include "core/common/async.h"
#include "core/common/debug_print.h"

#include <QCoroTimer>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace {

QCoro::Task<int> failLater()
{
    // The wait suspends the coroutine, so the exception is thrown from the event loop, after
    // runDetached has returned to the test.
    QTimer timer;
    timer.start(1);
    co_await timer;
    throw std::runtime_error("boom");
}

QCoro::Task<> succeedLater(bool *done)
{
    QTimer timer;
    timer.start(1);
    co_await timer;
    *done = true;
}

} // namespace

class TestDebugPrint final : public QObject {
    Q_OBJECT

private slots:
    void framedLineAndSinkSwap()
    {
        QStringList lines;
        const DebugSink previous = setDebugSink([&lines](const QString &l) { lines << l; });
        // setDebugSink hands back the sink it replaces; it is empty here because nothing has been
        // installed yet.
        QVERIFY(!previous);
        debugLog(QStringLiteral("Sync"), QStringLiteral("开始"));
        debugPrint(QStringLiteral("⚠️ plain"));
        QCOMPARE(lines, (QStringList{QStringLiteral("====== [Sync] 开始 ======"), QStringLiteral("⚠️ plain")}));

        setDebugSink({});
        debugPrint(QStringLiteral("discarded"));
        QCOMPARE(lines.size(), 2);
    }

    // Without a sink that keeps it, a line is never built: hot paths pay nothing for their logs.
    void discardedLinesAreNotBuilt()
    {
        int built = 0;
        const auto text = [&built]() {
            ++built;
            return QStringLiteral("costly");
        };
        QVERIFY(!debugPrintEnabled());
        // The call to text() stands in the argument, yet the counter must stay at 0, so the
        // argument may be evaluated only when a sink is set.
        debugPrint(text());
        debugLog(QStringLiteral("Store"), text());
        QCOMPARE(built, 0);
        QStringList lines;
        setDebugSink([&lines](const QString &l) { lines << l; });
        QVERIFY(debugPrintEnabled());
        debugPrint(text());
        debugLog(QStringLiteral("Store"), text());
        QCOMPARE(built, 2);
        QCOMPARE(lines, (QStringList{QStringLiteral("costly"), QStringLiteral("====== [Store] costly ======")}));
        setDebugSink({});
        QVERIFY(!debugPrintEnabled());
    }

    // A detached task's failure is logged instead of vanishing or terminating.
    void detachedTasks()
    {
        QStringList lines;
        setDebugSink([&lines](const QString &l) { lines << l; });
        runDetached(failLater(), QStringLiteral("profile refresh"));
        bool done = false;
        runDetached(succeedLater(&done), QStringLiteral("sync"));
        // The retrying checks run the event loop, without which neither timer would fire. The
        // failure's line may still be due when done turns true, so it is awaited too.
        QTRY_VERIFY(done);
        QTRY_COMPARE(lines.size(), 1);
        QCOMPARE(lines.first(), QStringLiteral("⚠️ profile refresh failed: boom"));
        setDebugSink({});
    }
};

QTEST_GUILESS_MAIN(TestDebugPrint)
#include "test_debug_print.moc"
