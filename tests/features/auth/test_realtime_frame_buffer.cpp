/*
 * Replays buffered JSON frames through an asynchronous callback and checks order, overlap,
 * failures and what stays behind, then checks that flushing an empty buffer calls nothing.
 */
#include "features/auth/providers/realtime_frame_buffer.h"
#include "support/wait_for.h"

#include <QCoroTimer>
#include <QJsonObject>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace {

QJsonObject frame(int n)
{
    QJsonObject f;
    f.insert(QStringLiteral("cmd"), 3);
    f.insert(QStringLiteral("n"), n);
    return f;
}

} // namespace

class TestRealtimeFrameBuffer final : public QObject {
    Q_OBJECT

private slots:
    // Each frame is awaited before the next starts, a failing one does not stop the rest,
    // and frames that arrive during the replay wait for the next flush.
    void replaysInOrder()
    {
        RealtimeFrameBuffer buffer;
        for (int n = 1; n <= 4; ++n)
            buffer.append(frame(n));
        QList<int> applied;
        // Counts callbacks between their entry and the end of their 5 ms wait; overlap keeps the
        // peak, so 1 proves that no two ran together.
        int running = 0;
        int overlap = 0;
        RealtimeFrameBuffer::Apply apply = [&](QJsonObject f) -> QCoro::Task<> {
            ++running;
            overlap = std::max(overlap, running);
            QTimer delay;
            delay.start(5);
            co_await delay;
            --running;
            const int n = f.value(QStringLiteral("n")).toInt();
            if (n == 2) {
                // Frame 5 arrives in mid-replay and frame 2 then throws. The first flush therefore
                // applies 1, 3, 4 and leaves size 1: only frame 5 waits, and the failed frame is
                // not kept for another try.
                buffer.append(frame(5));
                throw std::runtime_error("bad frame");
            }
            applied << n;
        };
        testing::waitFor(buffer.flush(apply));
        QCOMPARE(applied, (QList<int>{1, 3, 4}));
        QCOMPARE(overlap, 1);
        QCOMPARE(buffer.size(), 1);
        testing::waitFor(buffer.flush(apply));
        QCOMPARE(applied, (QList<int>{1, 3, 4, 5}));
        QVERIFY(buffer.isEmpty());
    }

    void emptyBufferDoesNothing()
    {
        RealtimeFrameBuffer buffer;
        bool called = false;
        testing::waitFor(buffer.flush([&called](QJsonObject) -> QCoro::Task<> {
            called = true;
            co_return;
        }));
        QVERIFY(!called);
    }
};

QTEST_GUILESS_MAIN(TestRealtimeFrameBuffer)
#include "test_realtime_frame_buffer.moc"
