/*
 * Checks how a decoration picture is cut into nine cells and drawn behind a bubble's content. Pure
 * functions come first: the marker scan yields a stretch rectangle, and the cell layout turns that
 * rectangle and a box into source and target pairs. Then real bubbles load pictures from a
 * FakeService through the installed NetworkImageLoader, and the pixels they draw are compared with
 * the artwork. The loader must be installed before a bubble is built, and running decodes are
 * drained before it is taken away.
 */
#include "core/common/image_cache.h"
#include "core/common/image_decoder.h"
#include "features/chat/widgets/nine_patch_bubble.h"
#include "shared/widgets/network_image_loader.h"
#include "support/fake_service.h"
#include "support/manual_clock.h"
#include "support/pictures.h"
#include "support/wait_for.h"

#include <QApplication>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <memory>

using namespace std::chrono_literals;

namespace {

constexpr QRgb kFrame = qRgb(255, 0, 255); // never drawn when the picture has markers
constexpr QRgb kBlack = qRgb(0, 0, 0);
// The four edges and the centre have distinct colours, so one sampled pixel tells which cell was
// drawn there.
constexpr QRgb kTopEdge = qRgb(200, 60, 60);
constexpr QRgb kLeftEdge = qRgb(60, 200, 60);
constexpr QRgb kRightEdge = qRgb(60, 60, 200);
constexpr QRgb kBottomEdge = qRgb(200, 200, 60);
constexpr QRgb kCentre = qRgb(240, 240, 240);

// 30 x 20: a one-pixel frame, corners of 9 x 4 in which every pixel differs,
// edges and centre each of one colour; the artwork's cuts are columns 10 and 20
// and rows 5 and 15.
QImage artwork()
{
    QImage image(30, 20, QImage::Format_ARGB32);
    image.fill(kFrame);
    for (int y = 1; y < 19; ++y) {
        for (int x = 1; x < 29; ++x) {
            const bool left = x < 10, right = x >= 20, top = y < 5, bottom = y >= 15;
            QRgb c = kCentre;
            // Position goes into red and green, the corner into blue: (1, 1) becomes (27, 41, 30)
            // and (28, 18) becomes (216, 228, 210). No channel passes 255, so a corner that is
            // shifted or scaled cannot match by wrapping round.
            if ((left || right) && (top || bottom))
                c = qRgb(20 + 7 * x, 30 + 11 * y, (right ? 90 : 30) + (bottom ? 120 : 0));
            else if (top)
                c = kTopEdge;
            else if (bottom)
                c = kBottomEdge;
            else if (left)
                c = kLeftEdge;
            else if (right)
                c = kRightEdge;
            image.setPixel(x, y, c);
        }
    }
    return image;
}

// Columns are marked in row 0 and rows in column 0, on a copy of the picture. The ARGB32 format
// from artwork() matters here, because it keeps the marker's alpha for the 250 and 251 cases.
QImage withMarkers(QImage image, const QList<int> &columns, const QList<int> &rows, QColor marker = Qt::black)
{
    for (int x : columns)
        image.setPixelColor(x, 0, marker);
    for (int y : rows)
        image.setPixelColor(0, y, marker);
    return image;
}

// Both ends are included: span(10, 19) gives ten columns, which the scan reports as a stretch from
// 10 to 20.
QList<int> span(int from, int to)
{
    QList<int> out;
    for (int i = from; i <= to; ++i)
        out << i;
    return out;
}

QImage blank(QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    // This light grey is far from black, so the result has no markers.
    image.fill(kCentre);
    return image;
}

QImage markerPicture()
{
    return withMarkers(artwork(), span(10, 19), span(5, 14));
}

// RGB32 pixels read back with full alpha, as the qRgb constants have, so tests can compare pixel()
// with a constant directly.
QImage grabOf(QWidget &w)
{
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool containsColour(const QImage &image, QRgb colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                return true;
    return false;
}

// Pixels of the picture's region `from` drawn one to one at `to`.
bool drawnUnscaled(const QImage &shown, QPoint to, const QImage &picture, const QRect &from)
{
    for (int y = 0; y < from.height(); ++y)
        for (int x = 0; x < from.width(); ++x)
            if ((shown.pixel(to.x() + x, to.y() + y) & 0xFFFFFF)
                != (picture.pixel(from.x() + x, from.y() + y) & 0xFFFFFF))
                return false;
    return true;
}

// The four corners of the picture's artwork drawn one to one into the corners of shown.
bool cornersUnscaled(const QImage &shown, const QImage &picture, const QRect &artwork, QSize corner)
{
    const int right = shown.width() - corner.width();
    const int bottom = shown.height() - corner.height();
    // QRect::right() is the last column inside, hence the + 1. For QRect(1, 1, 28, 18) and a 9 x 4
    // corner the source starts at 28 + 1 - 9 = 20 and, downwards, at 18 + 1 - 4 = 15, the
    // artwork's own cuts.
    const int sourceRight = artwork.right() + 1 - corner.width();
    const int sourceBottom = artwork.bottom() + 1 - corner.height();
    return drawnUnscaled(shown, {0, 0}, picture, QRect(artwork.topLeft(), corner))
        && drawnUnscaled(shown, {right, 0}, picture, QRect(QPoint(sourceRight, artwork.top()), corner))
        && drawnUnscaled(shown, {0, bottom}, picture, QRect(QPoint(artwork.left(), sourceBottom), corner))
        && drawnUnscaled(shown, {right, bottom}, picture, QRect(QPoint(sourceRight, sourceBottom), corner));
}

// The fixed size lets a test dictate the bubble's box, since the bubble takes its size from the
// child.
QWidget *content(QSize size)
{
    auto *w = new QWidget;
    w->setFixedSize(size);
    return w;
}

} // namespace

// The data table keeps its values in QVariants, and QFETCH takes them out again by this type.
Q_DECLARE_METATYPE(NinePatchStretch)

// Purchased bubbles: a decoration picture stretched as a nine-patch behind the content.
class TestNinePatchBubble final : public QObject {
    Q_OBJECT

    static void drainDecodes()
    {
        QVERIFY(ImageDecoder::pool().waitForDone(10000));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    FakeService *service = nullptr;
    std::unique_ptr<QTemporaryDir> cacheDir;
    std::unique_ptr<NetworkImageLoader> loader;

    QString servePicture(const QString &path, const QImage &picture)
    {
        // PNG is lossless, so drawn pixels can be compared exactly with the picture given here.
        // The handler holds its own copy of the bytes because it runs long after this call
        // returns.
        const QByteArray png = testing::pngBytes(picture);
        service->on("GET", path, [png](const FakeRequest &) { return FakeResponse::text(png, "image/png"); });
        return service->httpUrl().toString() + path;
    }

private slots:
    void init()
    {
        service = new FakeService(this);
        cacheDir = std::make_unique<QTemporaryDir>();
        loader = std::make_unique<NetworkImageLoader>(cacheDir->path());
        // The installed pointer does not own the loader; cleanup() has to withdraw it before the
        // unique_ptr lets the object go.
        NetworkImageLoader::installInstance(loader.get());
    }
    void cleanup()
    {
        // Decodes still running may report to the loader, so they end while it is alive.
        drainDecodes();
        NetworkImageLoader::installInstance(nullptr);
        loader.reset();
        cacheDir.reset();
        delete service;
        service = nullptr;
        // The cache belongs to the process, not to the test. Clearing it keeps pictures decoded
        // here out of the next test.
        ImageCache::instance().clear();
    }

    void markerScan_data()
    {
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<NinePatchStretch>("expected");
        // The second point is the outer edge: columns 10 to 19 and rows 5 to 14 stretch.
        const NinePatchStretch marked{QRectF(QPointF(10, 5), QPointF(20, 15)), true};
        // Thirds are taken of the whole 30 x 20 picture, frame included, and are not rounded: 10
        // to 20 across, 6.67 to 13.33 down.
        const NinePatchStretch thirds{QRectF(QPointF(10, 20 / 3.0), QPointF(20, 40 / 3.0)), false};
        QTest::newRow("markers give the stretched rows and columns") << markerPicture() << marked;
        // The gaps at 11, 12 and 14 to 18 do not split the stretch; only columns 10 and 19 decide
        // its ends.
        QTest::newRow("everything between the first and last marker stretches")
            << withMarkers(artwork(), {10, 13, 19}, {5, 14}) << marked;
        QTest::newRow("one marker each way stretches one pixel")
            << withMarkers(artwork(), {15}, {8}) << NinePatchStretch{QRectF(15, 8, 1, 1), true};
        QTest::newRow("no markers: middle thirds") << artwork() << thirds;
        // Both directions must be marked. With one alone the marked direction is dropped too, and
        // both fall back to thirds.
        QTest::newRow("top row only counts as none") << withMarkers(artwork(), span(10, 19), {}) << thirds;
        QTest::newRow("left column only counts as none") << withMarkers(artwork(), {}, span(5, 14)) << thirds;
        // The next four rows pin the limits from both sides: a marker has colour channels of at
        // most 9 and an alpha of at least 251.
        QTest::newRow("dark grey 10 is no marker")
            << withMarkers(artwork(), span(10, 19), span(5, 14), QColor(10, 10, 10)) << thirds;
        QTest::newRow("almost black 9 is a marker")
            << withMarkers(artwork(), span(10, 19), span(5, 14), QColor(9, 9, 9)) << marked;
        QTest::newRow("black with alpha 250 is no marker")
            << withMarkers(artwork(), span(10, 19), span(5, 14), QColor(0, 0, 0, 250)) << thirds;
        QTest::newRow("black with alpha 251 is a marker")
            << withMarkers(artwork(), span(10, 19), span(5, 14), QColor(0, 0, 0, 251)) << marked;
        // Column 0 of the top row and row 0 of the left column are the same pixel, so a mark there
        // could not say which direction it means.
        QTest::newRow("the frame's corners and far ends are not read")
            << withMarkers(artwork(), {0, 29}, {0, 19}) << thirds;
        // Below 3 pixels either way the scan gives no rectangle at all;
        // tinyPictureIsStretchedWhole() checks how such a picture is painted.
        QTest::newRow("a picture thinner than 3 is drawn whole")
            << blank(QSize(2, 40)) << NinePatchStretch{};
        QTest::newRow("a picture lower than 3 is drawn whole")
            << blank(QSize(40, 2)) << NinePatchStretch{};
        QTest::newRow("no picture") << QImage() << NinePatchStretch{};
        // A pixel here is an index into a palette, so a scan that read raw bytes as colours would
        // miss the markers. The picture has about 150 colours and fits the 256 entries.
        QImage indexed = markerPicture().convertToFormat(QImage::Format_Indexed8);
        QTest::newRow("any pixel format is read") << indexed << marked;
    }
    void markerScan()
    {
        QFETCH(QImage, picture);
        QFETCH(NinePatchStretch, expected);
        const NinePatchStretch scanned = scanNinePatchMarkers(picture);
        QCOMPARE(scanned.hasMarkers, expected.hasMarkers);
        // Presence is compared first, so the dereference below happens only when both sides hold a
        // rectangle.
        QCOMPARE(scanned.rect.has_value(), expected.rect.has_value());
        if (expected.rect)
            QCOMPARE(*scanned.rect, *expected.rect);
        // The kept scan is the same.
        QVERIFY(ninePatchStretchFor(picture) == scanned);
        // The second call may be answered from what the first one kept and must still agree with a
        // direct scan.
        QVERIFY(ninePatchStretchFor(picture) == scanned);
    }

    // Each row gives a stretch and a box, then the expected cells row by row from the top left.
    // The order counts, because cells() compares whole lists. Cells without width or height are
    // expected to be missing, not empty.
    void cells_data()
    {
        QTest::addColumn<QRectF>("stretch");
        QTest::addColumn<bool>("hasMarkers");
        QTest::addColumn<QSizeF>("box");
        QTest::addColumn<QList<QRectF>>("sources");
        QTest::addColumn<QList<QRectF>>("targets");
        const QRectF marked(QPointF(10, 5), QPointF(20, 15));
        // Corners keep their size and the middle takes the rest: 200 - 9 - 9 = 182 across and 60 -
        // 4 - 4 = 52 down. Sources start at 1 and end at 29 and 19, which leaves the marker frame
        // out.
        QTest::newRow("markers: corners keep 9 x 4, the frame stays out")
            << marked << true << QSizeF(200, 60)
            << QList<QRectF>{{1, 1, 9, 4},   {10, 1, 10, 4},   {20, 1, 9, 4},   //
                             {1, 5, 9, 10},  {10, 5, 10, 10},  {20, 5, 9, 10},  //
                             {1, 15, 9, 4},  {10, 15, 10, 4},  {20, 15, 9, 4}}
            << QList<QRectF>{{0, 0, 9, 4},   {9, 0, 182, 4},   {191, 0, 9, 4},  //
                             {0, 4, 9, 52},  {9, 4, 182, 52},  {191, 4, 9, 52}, //
                             {0, 56, 9, 4},  {9, 56, 182, 4},  {191, 56, 9, 4}};
        const qreal third = 20 / 3.0;
        // Without markers the sources start at 0 and reach 30 and 20. The middle is 100 - 20 = 80
        // wide and 50 - 13.33 = 36.67 high.
        QTest::newRow("thirds: the outer rows and columns are drawn")
            << QRectF(QPointF(10, third), QPointF(20, 2 * third)) << false << QSizeF(100, 50)
            << QList<QRectF>{{0, 0, 10, third},         {10, 0, 10, third},         {20, 0, 10, third},
                             {0, third, 10, third},     {10, third, 10, third},     {20, third, 10, third},
                             {0, 2 * third, 10, third}, {10, 2 * third, 10, third}, {20, 2 * third, 10, third}}
            << QList<QRectF>{{0, 0, 10, third},       {10, 0, 80, third},       {90, 0, 10, third},
                             {0, third, 10, 50 - 2 * third}, {10, third, 80, 50 - 2 * third},
                             {90, third, 10, 50 - 2 * third},
                             {0, 50 - third, 10, third}, {10, 50 - third, 80, third}, {90, 50 - third, 10, third}};
        // 9 + 9 uses up the 18 pixels, so the three cells of the middle column drop out and six
        // remain.
        QTest::newRow("box as wide as both sides: no middle column")
            << marked << true << QSizeF(18, 60)
            << QList<QRectF>{{1, 1, 9, 4}, {20, 1, 9, 4}, {1, 5, 9, 10}, {20, 5, 9, 10}, {1, 15, 9, 4}, {20, 15, 9, 4}}
            << QList<QRectF>{{0, 0, 9, 4}, {9, 0, 9, 4}, {0, 4, 9, 52}, {9, 4, 9, 52}, {0, 56, 9, 4}, {9, 56, 9, 4}};
        // The left border is 7 - 1 = 6 wide and the right one 29 - 20 = 9, together 15 for a box
        // of 10. Each is scaled by 10/15, giving 4 and 6; the sources keep their full width.
        QTest::newRow("narrower than both sides: they shrink in proportion")
            << QRectF(QPointF(7, 5), QPointF(20, 15)) << true << QSizeF(10, 60)
            << QList<QRectF>{{1, 1, 6, 4}, {20, 1, 9, 4}, {1, 5, 6, 10}, {20, 5, 9, 10}, {1, 15, 6, 4}, {20, 15, 9, 4}}
            << QList<QRectF>{{0, 0, 4, 4}, {4, 0, 6, 4}, {0, 4, 4, 52}, {4, 4, 6, 52}, {0, 56, 4, 4}, {4, 56, 6, 4}};
        // 4 + 4 is more than 6, so both borders become 3 high and the middle row disappears.
        QTest::newRow("lower than top and bottom: they shrink in proportion")
            << marked << true << QSizeF(200, 6)
            << QList<QRectF>{{1, 1, 9, 4}, {10, 1, 10, 4}, {20, 1, 9, 4}, {1, 15, 9, 4}, {10, 15, 10, 4}, {20, 15, 9, 4}}
            << QList<QRectF>{{0, 0, 9, 3}, {9, 0, 182, 3}, {191, 0, 9, 3}, {0, 3, 9, 3}, {9, 3, 182, 3}, {191, 3, 9, 3}};
        // The directions shrink independently: 9 becomes 9 * 6/18 = 3 and 4 becomes 4 * 4/8 = 2.
        QTest::newRow("smaller both ways: four shrunk corners")
            << marked << true << QSizeF(6, 4)
            << QList<QRectF>{{1, 1, 9, 4}, {20, 1, 9, 4}, {1, 15, 9, 4}, {20, 15, 9, 4}}
            << QList<QRectF>{{0, 0, 3, 2}, {3, 0, 3, 2}, {0, 2, 3, 2}, {3, 2, 3, 2}};
        QTest::newRow("an empty box draws nothing") << marked << true << QSizeF(0, 0) << QList<QRectF>{}
                                                    << QList<QRectF>{};
    }
    void cells()
    {
        QFETCH(QRectF, stretch);
        QFETCH(bool, hasMarkers);
        QFETCH(QSizeF, box);
        QFETCH(QList<QRectF>, sources);
        QFETCH(QList<QRectF>, targets);
        // The expected sources are all worked out for this 30 x 20 picture size.
        const QList<NinePatchCell> cells = ninePatchCells(QSize(30, 20), stretch, hasMarkers, box);
        QList<QRectF> gotSources, gotTargets;
        for (const NinePatchCell &cell : cells) {
            gotSources << cell.source;
            gotTargets << cell.target;
        }
        // QRectF equality is approximate, so a rounding difference in the thirds does not fail a
        // row.
        QCOMPARE(gotSources, sources);
        QCOMPARE(gotTargets, targets);
    }

    void markerPictureFromTheService()
    {
        const QImage picture = markerPicture();
        const QString url = servePicture(QStringLiteral("/bubble/marked.png"), picture);
        OrvaneNinePatchBubble bubble(url, content(QSize(200, 60)));
        bubble.show();
        QCOMPARE(bubble.size(), QSize(200, 60)); // no margin of its own
        QCOMPARE(bubble.child()->geometry(), QRect(0, 0, 200, 60));
        // The picture has to be fetched and decoded first, so the background is waited for rather
        // than expected at once.
        TURN_VERIFY(bubble.hasBackground());
        QVERIFY(bubble.stretch() == (NinePatchStretch{QRectF(QPointF(10, 5), QPointF(20, 15)), true}));

        const QImage shown = grabOf(bubble);
        QVERIFY(testing::saveScreenshot(bubble, QStringLiteral("nine_patch_markers")));
        // Inside the one-pixel frame.
        QVERIFY(cornersUnscaled(shown, picture, QRect(1, 1, 28, 18), QSize(9, 4)));
        // One sample for each stretched cell. In this 200 x 60 box the middle spans x 9 to 190 and
        // y 4 to 55, so (100, 2) is in the top band, (195, 30) in the right one and (100, 58) in
        // the bottom one.
        QCOMPARE(shown.pixel(100, 2), kTopEdge);
        QCOMPARE(shown.pixel(4, 30), kLeftEdge);
        QCOMPARE(shown.pixel(195, 30), kRightEdge);
        QCOMPARE(shown.pixel(100, 58), kBottomEdge);
        QCOMPARE(shown.pixel(100, 30), kCentre);
        // Neither the marker pixels nor the rest of the frame may leak in, not even blended along
        // a cell's border as a full match.
        QVERIFY(!containsColour(shown, kBlack));
        QVERIFY(!containsColour(shown, kFrame));

        // Another row with the same decoration takes the decoded picture as it is.
        OrvaneNinePatchBubble again(url, content(QSize(80, 40)));
        // Checked without a turn of the event loop: the background must be there when the
        // constructor returns, and the request count stays at 1.
        QVERIFY(again.hasBackground());
        QCOMPARE(service->requestCount(QStringLiteral("/bubble/marked.png")), 1);
    }

    void thirdsWithoutMarkers()
    {
        const QImage picture = artwork();
        const QString url = servePicture(QStringLiteral("/bubble/plain.png"), picture);
        OrvaneNinePatchBubble bubble(url, content(QSize(100, 50)));
        bubble.show();
        TURN_VERIFY(bubble.hasBackground());
        QVERIFY(!bubble.stretch().hasMarkers);

        const QImage shown = grabOf(bubble);
        QVERIFY(testing::saveScreenshot(bubble, QStringLiteral("nine_patch_thirds")));
        // The corner cells are 10 x 6.67: their whole pixel rows are drawn as they are, frame included.
        QVERIFY(cornersUnscaled(shown, picture, QRect(0, 0, 30, 20), QSize(10, 6)));
        // Row 0 of the picture is drawn here, so the frame's colour is right where the marker case
        // forbids it.
        QCOMPARE(shown.pixel(50, 0), kFrame);
        // The source's middle third, rows 6.67 to 13.33, lies wholly within the centre's rows 5 to
        // 14, so no edge colour mixes in.
        QCOMPARE(shown.pixel(50, 25), kCentre);
    }

    void bordersWiderThanTheBoxShrink_data()
    {
        QTest::addColumn<QSize>("box");
        // The side borders need 9 + 9 = 18 pixels; at 12 wide each gets 6.
        QTest::newRow("narrow") << QSize(12, 60);
        // Top and bottom need 4 + 4 = 8 pixels; at 6 high each gets 3.
        QTest::newRow("low") << QSize(200, 6);
    }
    void bordersWiderThanTheBoxShrink()
    {
        QFETCH(QSize, box);
        const QImage picture = markerPicture();
        QImage shown(box, QImage::Format_RGB32);
        shown.fill(Qt::white);
        {
            QPainter p(&shown);
            NinePatchPainter::of(picture).paint(p, QRectF(QPointF(0, 0), box));
        }
        // Nothing of the middle shows across the shrunk direction, and each half is its own border.
        QVERIFY(!containsColour(shown, kCentre));
        QVERIFY(!containsColour(shown, kFrame));
        QVERIFY(!containsColour(shown, kBlack));
        // 18 is the width of both side borders, so this branch takes the narrow box. Its middle
        // column has no width, and the top edge's colour occurs only there.
        if (box.width() < 18) {
            QVERIFY(!containsColour(shown, kTopEdge));
            // The border meets at x = 6: columns 1 and 4 must be left, 7 and 10 right.
            for (int x : {1, 4})
                QCOMPARE(shown.pixel(x, 30), kLeftEdge);
            for (int x : {7, 10})
                QCOMPARE(shown.pixel(x, 30), kRightEdge);
        } else {
            // In the low box the middle row is the one that vanishes, and with it the left edge.
            // The halves meet at y = 3, between the samples at 1 and 4.
            QVERIFY(!containsColour(shown, kLeftEdge));
            QCOMPARE(shown.pixel(100, 1), kTopEdge);
            QCOMPARE(shown.pixel(100, 4), kBottomEdge);
        }
    }

    // A picture 2 pixels wide has no room for a middle, so it is scaled as one piece. Its upper
    // half is black, the marker colour, and must be drawn like any other: rows 0 to 19 of 40 fill
    // rows 0 to 24 of 50.
    void tinyPictureIsStretchedWhole()
    {
        QImage picture(2, 40, QImage::Format_RGB32);
        picture.fill(kBlack);
        for (int y = 20; y < 40; ++y) {
            picture.setPixel(0, y, kCentre);
            picture.setPixel(1, y, kCentre);
        }
        QImage shown(100, 50, QImage::Format_RGB32);
        shown.fill(Qt::white);
        {
            QPainter p(&shown);
            paintNinePatchBubble(p, QRectF(0, 0, 100, 50), picture);
        }
        QCOMPARE(shown.pixel(0, 0), kBlack);
        QCOMPARE(shown.pixel(99, 10), kBlack);
        QCOMPARE(shown.pixel(0, 49), kCentre);
        QCOMPARE(shown.pixel(99, 40), kCentre);
    }

    void decorationThatDoesNotLoad()
    {
        QSignalSpy finished(loader.get(), &NetworkImageLoader::finished);
        const QString missing = service->httpUrl().toString() + QStringLiteral("/bubble/missing.png");
        OrvaneNinePatchBubble bubble(missing, content(QSize(60, 30)));
        // A failed load also ends in finished(), which gives the test something to wait for before
        // it checks that no background came.
        TURN_COMPARE(finished.count(), 1);
        QVERIFY(!bubble.hasBackground());
        // Not an address: no request at all, and never a file on this machine.
        const QString file = cacheDir->filePath(QStringLiteral("skin.png"));
        // The file is a valid picture, so an absent background cannot be blamed on its contents.
        QVERIFY(markerPicture().save(file));
        bubble.setImage(file);
        bubble.setImage(QStringLiteral("file://") + file);
        QCoreApplication::processEvents();
        QVERIFY(!bubble.hasBackground());
        // The one request is the missing picture's; neither form of the file path added another.
        QCOMPARE(service->requestCount(), 1);
    }

    void newAddressKeepsTheOldPictureUntilItArrives()
    {
        // The delayed answers below wait on this clock, so the test decides when they arrive.
        ManualClock clock;
        const QString first = servePicture(QStringLiteral("/bubble/first.png"), markerPicture());
        const QByteArray second = testing::pngBytes(artwork());
        service->on("GET", QStringLiteral("/bubble/second.png"), [second](const FakeRequest &) {
            return FakeResponse::text(second, "image/png").withDelay(1000);
        });
        OrvaneNinePatchBubble bubble(first, content(QSize(60, 30)));
        TURN_VERIFY(bubble.hasBackground());
        QSignalSpy changed(&bubble, &OrvaneNinePatchBubble::backgroundChanged);

        bubble.setImage(service->httpUrl().toString() + QStringLiteral("/bubble/second.png"));
        // The request must have reached the service before the clock moves; its delay has to be
        // running for the advance to release it.
        TURN_COMPARE(service->requestCount(QStringLiteral("/bubble/second.png")), 1);
        // The first picture has markers and the second has none, so hasMarkers tells which one is
        // showing.
        QVERIFY(bubble.stretch().hasMarkers);
        clock.advance(1000ms);
        TURN_VERIFY(!bubble.stretch().hasMarkers);
        QCOMPARE(changed.count(), 1);

        // Back to the first before the third arrives: the first at once, unchanged, and the late third dropped.
        const QString third = servePicture(QStringLiteral("/bubble/third.png"), blank(QSize(30, 20)));
        bubble.setImage(first);
        // The first picture is still decoded, so the change happens inside setImage() without
        // waiting.
        QCOMPARE(changed.count(), 2);
        QSignalSpy loads(loader.get(), &NetworkImageLoader::finished);
        bubble.setImage(third);
        bubble.setImage(first);
        // Asking for the third changes nothing until it arrives, and returning to the first finds
        // it already showing, so no signal is due for either call.
        QCOMPARE(changed.count(), 2);
        // Waits for the third to finish loading; only then does the next check show that its
        // result was ignored.
        TURN_COMPARE(loads.count(), 1);
        QVERIFY(bubble.stretch().hasMarkers);
        QCOMPARE(changed.count(), 2);

        // A bubble gone before its picture arrives is never touched.
        const QString fourth = service->httpUrl().toString() + QStringLiteral("/bubble/fourth.png");
        service->on("GET", QStringLiteral("/bubble/fourth.png"), [second](const FakeRequest &) {
            return FakeResponse::text(second, "image/png").withDelay(1000);
        });
        QSignalSpy finished(loader.get(), &NetworkImageLoader::finished);
        auto doomed = std::make_unique<OrvaneNinePatchBubble>(fourth, content(QSize(60, 30)));
        TURN_COMPARE(service->requestCount(QStringLiteral("/bubble/fourth.png")), 1);
        // The request is in flight when the bubble goes. The loader still finishes it, and a
        // result handed to the dead bubble would touch freed memory.
        doomed.reset();
        clock.advance(1000ms);
        TURN_COMPARE(finished.count(), 1);
    }
};

QTEST_MAIN(TestNinePatchBubble)
#include "test_nine_patch_bubble.moc"
