/*
 * Holds HeightIndex against plain loops over a vector of heights, and RowHeightCache against a
 * fixed sequence of inserts and look-ups. The random test applies each edit to both the vector and
 * the index, then compareAll() asks both for the size, the total, each offset and the row at each
 * pixel. The naive functions therefore define what the index must answer at the edges, such as
 * above the first row or in rows of no height.
 */
#include "core/common/height_index.h"
#include "core/common/row_height_cache.h"

#include <QRandomGenerator>
#include <QTest>

#include <numeric>

namespace {
// The obvious answers, to hold the tree against.
qint64 naiveOffset(const std::vector<int> &heights, int row)
{
    // The row itself is not included, so row equal to the size gives the total. The qint64 start
    // value makes the sum run in 64 bits.
    return std::accumulate(heights.begin(), heights.begin() + row, qint64(0));
}

// The first row whose bottom lies below y. With heights 0, 0, 7, 0, 5 the bottoms are 0, 0, 7, 7,
// 12, so y = 7 passes over the empty row 3 and gives 4. A negative y gives the first row, a y past
// the end the last, and an empty list -1.
int naiveRowAt(const std::vector<int> &heights, qint64 y)
{
    if (heights.empty())
        return -1;
    qint64 top = 0;
    for (int row = 0; row < int(heights.size()); ++row) {
        if (y < top + heights[size_t(row)])
            return y < 0 ? 0 : row;
        top += heights[size_t(row)];
    }
    return int(heights.size()) - 1;
}
} // namespace

class TestRowHeights final : public QObject {
    Q_OBJECT

    static void compareAll(const HeightIndex &index, const std::vector<int> &heights)
    {
        // A failing QCOMPARE returns from this function only, so the caller has to ask
        // currentTestFailed() before it goes on.
        QCOMPARE(index.size(), int(heights.size()));
        QCOMPARE(index.total(), naiveOffset(heights, int(heights.size())));
        // Runs one beyond the last row, where the offset is the total.
        for (int row = 0; row <= int(heights.size()); ++row)
            QCOMPARE(index.offset(row), naiveOffset(heights, row));
        // Each pixel is tried, and three more on either side for the clamping.
        for (qint64 y = -3; y <= index.total() + 3; ++y)
            QCOMPARE(index.rowAt(y), naiveRowAt(heights, y));
    }

private slots:
    void rowAt_data()
    {
        QTest::addColumn<std::vector<int>>("heights");
        QTest::addColumn<qint64>("y");
        QTest::addColumn<int>("row");
        QTest::newRow("empty") << std::vector<int>{} << qint64(0) << -1;
        QTest::newRow("above the first") << std::vector<int>{10, 20} << qint64(-5) << 0;
        QTest::newRow("first pixel") << std::vector<int>{10, 20} << qint64(0) << 0;
        QTest::newRow("last pixel of a row") << std::vector<int>{10, 20} << qint64(9) << 0;
        QTest::newRow("first pixel of the next") << std::vector<int>{10, 20} << qint64(10) << 1;
        QTest::newRow("past the end") << std::vector<int>{10, 20} << qint64(30) << 1;
        QTest::newRow("empty rows are skipped") << std::vector<int>{0, 0, 7, 0, 5} << qint64(7) << 4;
    }
    void rowAt()
    {
        QFETCH(std::vector<int>, heights);
        QFETCH(qint64, y);
        QFETCH(int, row);
        HeightIndex index;
        index.assign(heights);
        QCOMPARE(index.rowAt(y), row);
    }

    // Inserts, removals, moves and height changes in any order agree with a plain sum.
    void editsAgreeWithPlainSums()
    {
        // The fixed seed repeats the same edits on each run, so the step number in a failure can
        // be reproduced.
        QRandomGenerator random(7);
        std::vector<int> heights;
        HeightIndex index;
        for (int step = 0; step < 300; ++step) {
            const int n = int(heights.size());
            switch (random.bounded(4)) {
            case 0: {
                // The upper bound of bounded() is left out: at runs from 0 to n, appending
                // included, and 1 to 5 rows are added.
                const int at = random.bounded(n + 1);
                std::vector<int> added(size_t(random.bounded(1, 6)));
                for (int &h : added)
                    h = random.bounded(0, 40);
                heights.insert(heights.begin() + at, added.begin(), added.end());
                index.insert(at, added);
                break;
            }
            case 1:
                if (n > 0) {
                    const int at = random.bounded(n);
                    // Takes 1 to 4 rows, but no more than there are from at to the end.
                    const int count = random.bounded(1, std::min(n - at, 4) + 1);
                    heights.erase(heights.begin() + at, heights.begin() + at + count);
                    index.remove(at, count);
                }
                break;
            case 2:
                if (n > 0) {
                    const int at = random.bounded(n);
                    const int h = random.bounded(0, 40);
                    heights[size_t(at)] = h;
                    index.setHeight(at, h);
                }
                break;
            default:
                if (n > 1) {
                    const int first = random.bounded(n);
                    const int count = random.bounded(1, n - first + 1);
                    const int destination = random.bounded(n + 1);
                    // A destination inside the block or at either edge of it moves nothing, so the
                    // vector stays as it is; the index still gets the call and must come out
                    // unchanged.
                    if (destination < first || destination > first + count) {
                        std::vector<int> moved(heights.begin() + first, heights.begin() + first + count);
                        heights.erase(heights.begin() + first, heights.begin() + first + count);
                        // destination is counted before the block is taken out. For five rows,
                        // first 1, count 2 and destination 4, the block goes back in at 2, just
                        // ahead of the old row 4.
                        const int at = destination > first ? destination - count : destination;
                        heights.insert(heights.begin() + at, moved.begin(), moved.end());
                    }
                    index.move(first, count, destination);
                }
                break;
            }
            compareAll(index, heights);
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("after step %1").arg(step)));
        }
    }

    void cacheByKeyRevisionAndWidth()
    {
        RowHeightCache cache;
        cache.insert(QStringLiteral("a"), 1, 300, 40);
        QCOMPARE(cache.find(QStringLiteral("a"), 1, 300), std::optional<int>(40));
        QVERIFY(!cache.find(QStringLiteral("a"), 2, 300));
        QVERIFY(!cache.find(QStringLiteral("a"), 1, 301));
        QVERIFY(!cache.find(QStringLiteral("b"), 1, 300));
        // A newer revision replaces the older.
        cache.insert(QStringLiteral("a"), 2, 300, 60);
        QCOMPARE(cache.find(QStringLiteral("a"), 2, 300), std::optional<int>(60));
        QVERIFY(!cache.find(QStringLiteral("a"), 1, 300));
        // Only the widths used last are kept; a use counts.
        for (int width = 301; width < 301 + RowHeightCache::kWidthsKept - 1; ++width)
            cache.insert(QStringLiteral("a"), 2, width, width);
        // Using width 300 for "b" makes it recent for the whole cache, so the height of "a" at 300
        // survives as well. With 300 refreshed, 301 is the width used longest ago and gives way to
        // 900.
        cache.insert(QStringLiteral("b"), 1, 300, 10);
        cache.insert(QStringLiteral("a"), 2, 900, 5);
        QCOMPARE(cache.widthCount(), RowHeightCache::kWidthsKept);
        QCOMPARE(cache.find(QStringLiteral("a"), 2, 300), std::optional<int>(60));
        QVERIFY(!cache.find(QStringLiteral("a"), 2, 301));
    }
};

QTEST_APPLESS_MAIN(TestRowHeights)
#include "test_row_heights.moc"
