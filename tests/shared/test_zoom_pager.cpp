/*
 * Tests the zoom and paging arithmetic of ZoomPagerRules on plain numbers, then a real ZoomPager
 * driven by synthetic wheel, gesture and mouse events. Each test pairs with a _data function of
 * the same name where it runs over a table of rows. The widget tests write PNG files into a
 * temporary folder, hand them to the pager as sources, and wait on page states while the event
 * loop delivers the decoded pictures. That path runs through two process-wide objects, the image
 * cache and the installed network loader, so init() sets both up afresh and cleanup() drains the
 * decoder pool before taking them down. Expected values in the widget tests are mostly computed
 * with the same rules functions that the first half checks against literal numbers.
 */
#include "core/common/image_cache.h"
#include "core/common/image_decoder.h"
#include "shared/widgets/network_image_loader.h"
#include "shared/widgets/spinner.h"
#include "shared/widgets/zoom_pager.h"
#include "shared/widgets/zoom_pager_rules.h"
#include "support/fake_service.h"
#include "support/manual_clock.h"
#include "support/pictures.h"

#include <QApplication>
#include <QFile>
#include <QGestureEvent>
#include <QNativeGestureEvent>
#include <QPinchGesture>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QWheelEvent>

#include <cmath>
#include <memory>

namespace rules = ZoomPagerRules;
using Kind = ZoomPager::Source::Kind;
using PageState = ZoomPager::PageState;

// Both enums pass through addColumn and QFETCH as QVariant-style values, so they are declared as
// metatypes. The macro has to stand at global scope, ahead of the anonymous namespace.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(PageState)

namespace {

// The literal offsets, rectangles and swipe lengths below are worked out for this size. With
// another one, the tables for clamping, panning, resizing and limits would need new numbers.
constexpr QSize kView(400, 300);

// Red and green say where in the picture a pixel came from.
QImage gradient(QSize size)
{
    // Needs at least two pixels on both axes, since the colour steps divide by width minus one and
    // height minus one. At 256 wide, red equals the column number exactly.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x * 255 / (size.width() - 1), y * 255 / (size.height() - 1), 128));
    return image;
}

// One flat colour, so a single pixel is enough to tell which picture is showing or whether the
// black ground is.
QImage solid(QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

ZoomPager::Source fileSource(const QString &path)
{
    return {Kind::file, path};
}

// Where in the current picture the widget point falls.
QPointF imagePointUnder(const ZoomPager &pager, QPointF pos)
{
    // Dereferences the current picture, so the page must be loaded first. The line below inverts
    // the painting: a picture point p lands at view centre + offset + (p - picture centre) *
    // scale. On a 400 × 300 view with no offset and scale 2, the widget point (300, 150) is 50
    // picture pixels right of the picture's centre.
    const QSizeF image = pager.currentImage()->size();
    const QPointF centre(pager.width() / 2.0, pager.height() / 2.0);
    return (pos - centre - pager.offset()) / pager.scale() + QPointF(image.width() / 2, image.height() / 2);
}

void wheel(ZoomPager &pager, QPointF pos, int delta)
{
    // The delta goes in as the angle delta, where 120 is one notch; the pixel delta stays empty.
    // sendEvent returns once the event is handled, so callers can read the new scale right away.
    QWheelEvent event(pos, pager.mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&pager, &event);
}

void nativeZoom(ZoomPager &pager, QPointF pos, double value)
{
    // The position is given as local and scene point alike, which holds because the pager is the
    // top-level widget in these tests.
    QNativeGestureEvent event(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, pos, pos,
                              pager.mapToGlobal(pos), value, QPointF());
    QApplication::sendEvent(&pager, &event);
}

void pinch(ZoomPager &pager, QPointF pos, double factor)
{
    // The gesture lives on the stack and the event only points to it, which works because
    // sendEvent finishes before this function returns.
    QPinchGesture gesture;
    // The centre is handed over in global coordinates, while callers think in the pager's own.
    gesture.setCenterPoint(pager.mapToGlobal(pos));
    gesture.setScaleFactor(factor);
    // Marks the scale factor as the part that changed in this step.
    gesture.setChangeFlags(QPinchGesture::ScaleFactorChanged);
    QGestureEvent event({&gesture});
    QApplication::sendEvent(&pager, &event);
}

void drag(ZoomPager &pager, QPoint from, QPoint by)
{
    // One press, one move and one release at the end point. The whole distance arrives in a single
    // move, and a zero distance makes it a plain click.
    QTest::mousePress(&pager, Qt::LeftButton, {}, from);
    QTest::mouseMove(&pager, from + by);
    QTest::mouseRelease(&pager, Qt::LeftButton, {}, from + by);
}

// The leftmost column on the middle row that is not the black ground.
int firstLitColumn(const QImage &grab)
{
    // Looks at one row only, which is enough because the pages it is used on fill the view's
    // height.
    const int y = grab.height() / 2;
    for (int x = 0; x < grab.width(); ++x)
        if (qGray(grab.pixel(x, y)) > 20)
            return x;
    // No column was brighter than the ground, so callers comparing with 0 or more fail rather than
    // pass.
    return -1;
}

} // namespace

// The fixture owns everything a pager reaches outside itself, and rebuilds it for each row of each
// test, so cached pictures and files do not carry over from one case to the next.
class TestZoomPager final : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _cache;
    // Owned here, while the installed instance is a bare pointer to it. It must therefore be
    // uninstalled before it is destroyed.
    std::unique_ptr<NetworkImageLoader> _loader;
    std::unique_ptr<QTemporaryDir> _files;

    // Returns the absolute path of the written PNG. It relies on _files, so it can be called from
    // a test body but not from a _data function, which Qt Test runs before init().
    QString writePicture(const QString &name, const QImage &image)
    {
        const QString path = _files->filePath(name);
        QFile file(path);
        // Without its input a test would report something misleading, so a failed write ends the
        // run. The file is flushed and closed as it goes out of scope, before the caller can use
        // the path.
        if (!file.open(QIODevice::WriteOnly) || file.write(testing::pngBytes(image)) <= 0)
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // A shown pager of the test's size holding one picture file, loaded.
    bool showOne(ZoomPager &pager, const QImage &image)
    {
        // The view gets its size before the picture comes, so the first fit is already computed
        // for 400 × 300.
        pager.resize(kView);
        pager.show();
        if (!QTest::qWaitForWindowExposed(&pager))
            return false;
        pager.setSources({fileSource(writePicture(QStringLiteral("one.png"), image))}, 0);
        // Returns false on a timeout instead of failing by itself, so callers wrap the call in
        // QVERIFY, which then stops the test itself and not just this helper.
        return QTest::qWaitFor([&]() { return pager.pageState(0) == PageState::loaded; });
    }

    // Lets every decode end and its delivery arrive, so nothing outlives the test.
    static void drainLoads()
    {
        // A failed QVERIFY leaves only this helper, not its caller. The ten seconds bound the wait
        // should a decode hang.
        QVERIFY(ImageDecoder::pool().waitForDone(10000));
        // An idle pool means only that the workers are done. Results they posted to this thread
        // still sit in its queue until they are sent here.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

private slots:
    // Runs before every row, not just every test function. The cache is cleared first because it
    // is shared by the whole process, and one test counts its entries.
    void init()
    {
        ImageCache::instance().clear();
        _cache = std::make_unique<QTemporaryDir>();
        _files = std::make_unique<QTemporaryDir>();
        _loader = std::make_unique<NetworkImageLoader>(_cache->path());
        NetworkImageLoader::installInstance(_loader.get());
    }
    // The order matters: loads end first, while the loader and the folders still exist, then the
    // global pointer is dropped, then the loader goes, and its cache folder goes last.
    void cleanup()
    {
        drainLoads();
        // Uninstalled before the reset below, so the installed pointer does not outlast the object
        // it points to.
        NetworkImageLoader::installInstance(nullptr);
        _loader.reset();
        _files.reset();
        _cache.reset();
        ImageCache::instance().clear();
    }

    // ---- rules ---------------------------------------------------------------

    void fitCoverAndRange_data()
    {
        QTest::addColumn<QSizeF>("image");
        QTest::addColumn<QSizeF>("view");
        QTest::addColumn<double>("fit");
        QTest::addColumn<double>("cover");
        // Fit is the smaller of the two view-to-picture ratios and cover the larger: 400/800 = 0.5
        // across and 400/400 = 1 down.
        QTest::newRow("wide") << QSizeF(800, 400) << QSizeF(400, 400) << 0.5 << 1.0;
        // Here the height decides fit, 300/900, and the width decides cover, 600/300 = 2.
        QTest::newRow("tall") << QSizeF(300, 900) << QSizeF(600, 300) << 1.0 / 3 << 2.0;
        QTest::newRow("square in a landscape view") << QSizeF(500, 500) << QSizeF(400, 300) << 0.6 << 0.8;
        // Neither scale is capped at 1, so a small picture is enlarged: 400/100 = 4 and 300/50 =
        // 6.
        QTest::newRow("smaller than the view") << QSizeF(100, 50) << QSizeF(400, 300) << 4.0 << 6.0;
        // An empty side on the picture or the view gives 1 for both scales, which keeps a division
        // by zero out of everything derived from them.
        QTest::newRow("empty picture") << QSizeF(0, 300) << QSizeF(400, 300) << 1.0 << 1.0;
        QTest::newRow("zero view") << QSizeF(400, 300) << QSizeF(400, 0) << 1.0 << 1.0;
    }
    void fitCoverAndRange()
    {
        QFETCH(QSizeF, image);
        QFETCH(QSizeF, view);
        QFETCH(double, fit);
        QFETCH(double, cover);
        QCOMPARE(rules::fitScale(image, view), fit);
        QCOMPARE(rules::coverScale(image, view), cover);

        const rules::ScaleRange range = rules::scaleRange(image, view);
        QCOMPARE(range.min, fit);
        // Without a third argument the ceiling is three times cover. For the tall row that is 3 *
        // 2 = 6, with a floor of 1/3.
        QCOMPARE(range.max, 3 * cover);
        // The factor multiplies cover, not fit: 1.5 * 2 = 3 for the tall row.
        QCOMPARE(rules::scaleRange(image, view, 1.5).max, std::max(fit, 1.5 * cover));
        // A ceiling below fit leaves the picture at fit, not with a range upside down.
        QCOMPARE(rules::scaleRange(image, view, 0.1).max, fit);

        // For the wide row the range is 0.5 to 3, so 0.25 is raised to 0.5 and 6 is lowered to 3.
        QCOMPARE(rules::clampScale(fit / 2, range), fit);
        QCOMPARE(rules::clampScale(range.max * 2, range), range.max);
        // Comparisons with NaN are false, so it can slip through an ordinary clamp. It has to come
        // out as the floor, or it would spread into each later scale and offset.
        QCOMPARE(rules::clampScale(std::nan(""), range), fit);
    }

    void fitRelativeRange_data()
    {
        // These two factors are the caller's limits as multiples of fit. The low and high columns
        // are what remains of them after correction, also in multiples of fit.
        QTest::addColumn<double>("minOfFit");
        QTest::addColumn<double>("maxOfFit");
        QTest::addColumn<double>("low");  // times fit
        QTest::addColumn<double>("high"); // times fit
        QTest::newRow("below and above fit") << 0.5 << 4.0 << 0.5 << 4.0;
        QTest::newRow("fit only") << 1.0 << 1.0 << 1.0 << 1.0;
        // The page opens at fit, so the range never leaves it out.
        QTest::newRow("a floor above fit") << 2.0 << 4.0 << 1.0 << 4.0;
        // A ceiling of half fit is raised to 1, while the floor of a quarter is kept: the picture
        // can shrink but not grow past fit.
        QTest::newRow("a ceiling below fit") << 0.25 << 0.5 << 0.25 << 1.0;
        // A floor of zero counts as none given and becomes fit, since a scale of zero would make
        // the picture vanish.
        QTest::newRow("no floor") << 0.0 << 3.0 << 1.0 << 3.0;
        // NaN on both sides falls back to fit, which leaves a page that cannot be zoomed.
        QTest::newRow("no numbers") << std::nan("") << std::nan("") << 1.0 << 1.0;
    }
    void fitRelativeRange()
    {
        QFETCH(double, minOfFit);
        QFETCH(double, maxOfFit);
        QFETCH(double, low);
        QFETCH(double, high);
        const QSizeF image(800, 400);
        const QSizeF view(400, 400);
        // 400/800 = 0.5, so the first row expects a range of 0.25 to 2.
        const double fit = rules::fitScale(image, view);
        const rules::ScaleRange range = rules::fitRelativeRange(image, view, minOfFit, maxOfFit);
        QCOMPARE(range.min, low * fit);
        QCOMPARE(range.max, high * fit);
    }

    void clampOffset_data()
    {
        // The offset is the distance of the picture's centre from the view's centre. On each axis
        // it may reach half of what the scaled picture exceeds the view by, and must be zero where
        // nothing exceeds it.
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<QSizeF>("scaled");
        QTest::addColumn<QPointF>("expected");
        // The view is 400 × 300 throughout.
        QTest::newRow("smaller on both axes is centred") << QPointF(30, -20) << QSizeF(300, 200) << QPointF(0, 0);
        // The exact-size case is the border between the two rules: half the excess is zero, so
        // even a small offset is taken back.
        QTest::newRow("as large as the view is centred") << QPointF(5, 5) << QSizeF(400, 300) << QPointF(0, 0);
        QTest::newRow("larger, inside the bounds") << QPointF(50, -40) << QSizeF(800, 600) << QPointF(50, -40);
        // The excess is 400 across and 300 down, so the bounds are 200 and 150, and each sign is
        // kept.
        QTest::newRow("larger, past the bounds") << QPointF(500, -500) << QSizeF(800, 600) << QPointF(200, -150);
        // The axes are clamped independently. Across, -500 stops at -200; down, 200 is less than
        // 300, so 90 becomes 0.
        QTest::newRow("wider only: centred up and down") << QPointF(-500, 90) << QSizeF(800, 200)
                                                           << QPointF(-200, 0);
        // Down, the excess is 450 - 300 = 150, which allows 75; across, 150 fits within 400 and is
        // centred.
        QTest::newRow("taller only: centred across") << QPointF(90, 400) << QSizeF(150, 450) << QPointF(0, 75);
    }
    void clampOffset()
    {
        QFETCH(QPointF, offset);
        QFETCH(QSizeF, scaled);
        QFETCH(QPointF, expected);
        QCOMPARE(rules::clampOffset(offset, scaled, QSizeF(kView)), expected);
    }

    void offsetAfterZoomKeepsTheAnchor_data()
    {
        // Offset and anchor are both measured from the view's centre, not from its corner as mouse
        // positions are.
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<double>("oldScale");
        QTest::addColumn<double>("newScale");
        QTest::addColumn<QPointF>("anchor");
        QTest::newRow("in at the centre") << QPointF(0, 0) << 1.0 << 2.0 << QPointF(0, 0);
        // The anchor sits over the picture point (-240, 140). At scale 1.2 that point is (-288,
        // 168) from the picture's centre, so the offset must become (168, -98) to leave it under
        // (-120, 70).
        QTest::newRow("in off the centre") << QPointF(0, 0) << 0.5 << 1.2 << QPointF(-120, 70);
        QTest::newRow("in from a panned picture") << QPointF(40, -25) << 1.5 << 2.5 << QPointF(90, 110);
        QTest::newRow("out off the centre") << QPointF(-60, 30) << 3.0 << 1.25 << QPointF(150, -100);
    }
    void offsetAfterZoomKeepsTheAnchor()
    {
        QFETCH(QPointF, offset);
        QFETCH(double, oldScale);
        QFETCH(double, newScale);
        QFETCH(QPointF, anchor);
        // The picture point (from its centre) under the anchor, before and after.
        const QPointF before = (anchor - offset) / oldScale;
        // The result is not clamped to the picture's bounds here. Clamping is a separate rule and
        // can move the anchored point when an edge is reached.
        const QPointF next = rules::offsetAfterZoom(offset, oldScale, newScale, anchor);
        const QPointF after = (anchor - next) / newScale;
        // A tolerance rather than equality, because the point goes through a multiplication and a
        // division by different scales.
        QVERIFY2((after - before).manhattanLength() < 1e-9,
                 qPrintable(QStringLiteral("moved by %1,%2").arg(after.x() - before.x()).arg(after.y() - before.y())));
    }

    void wheelFactor_data()
    {
        QTest::addColumn<int>("delta");
        QTest::addColumn<double>("factor");
        QTest::newRow("a notch up zooms in") << 120 << 1.2;
        // The exact inverse of a notch up, so one notch each way returns to the same scale.
        QTest::newRow("a notch down zooms out") << -120 << 1 / 1.2;
        // The factor is 1.2 to the power of delta/120, so notches multiply: 1.2 * 1.2 = 1.44.
        QTest::newRow("two notches") << 240 << 1.44;
        // Small touchpad deltas compose to the same zoom as a full notch: two of 60 give sqrt(1.2)
        // twice, which is 1.2. A linear rule would not do that.
        QTest::newRow("half a notch from a touchpad") << 60 << std::sqrt(1.2);
        QTest::newRow("nothing") << 0 << 1.0;
    }
    void wheelFactor()
    {
        QFETCH(int, delta);
        QFETCH(double, factor);
        QCOMPARE(rules::wheelFactor(delta), factor);
    }

    void rubberBandIsDampedAndBounded_data()
    {
        QTest::addColumn<double>("extent");
        QTest::newRow("narrow") << 400.0;
        QTest::newRow("wide") << 1600.0;
    }
    void rubberBandIsDampedAndBounded()
    {
        QFETCH(double, extent);
        // The limit is a share of the extent, so a wider view lets the page be pulled further.
        const double limit = extent * rules::kRubberBandLimit;
        QCOMPARE(rules::rubberBand(0, extent), 0.0);
        // A view without an extent gives no movement, rather than a division by zero.
        QCOMPARE(rules::rubberBand(100, 0), 0.0);
        double previous = 0;
        // Grows the pull by a quarter each round, which covers both tiny and huge pulls in few
        // steps. For an extent of 400 it ends somewhere above 6400, sixteen times the width.
        for (double pulled = 1; pulled <= extent * 20; pulled *= 1.25) {
            const double shown = rules::rubberBand(pulled, extent);
            // Strictly growing, so a longer pull always shows; the first round also proves that
            // one pixel already moves the page.
            QVERIFY2(shown > previous, qPrintable(QString::number(pulled)));
            QVERIFY(shown < pulled);
            QVERIFY(shown < limit);
            // Pulling the other way is the mirror image, so both ends of the row of pages feel
            // alike.
            QCOMPARE(rules::rubberBand(-pulled, extent), -shown);
            previous = shown;
        }
        // Far pulls approach the limit rather than stopping well short of it.
        QVERIFY(previous > limit * 0.9);
    }

    void settlePage_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("dragDx");
        QTest::addColumn<double>("velocity");
        QTest::addColumn<int>("expected");
        // Pages are 400 wide; a negative drag moves towards the next page.
        QTest::newRow("short drag stays") << 1 << 3 << -100.0 << 0.0 << 1;
        // Exactly half the width already turns the page: 200 of 400.
        QTest::newRow("half a page forward") << 1 << 3 << -200.0 << 0.0 << 2;
        QTest::newRow("half a page back") << 1 << 3 << 200.0 << 0.0 << 0;
        // The drag is only a tenth of the page, so the speed alone decides here. Speed carries the
        // same sign as the drag.
        QTest::newRow("fling forward") << 1 << 3 << -40.0 << -900.0 << 2;
        QTest::newRow("fling back") << 1 << 3 << 40.0 << 900.0 << 0;
        // Together with the fling row this puts the threshold above 700 and no higher than 900.
        QTest::newRow("quick but no fling") << 1 << 3 << -40.0 << -700.0 << 1;
        // The drag is past half a page, yet a fling in the opposite direction cancels the turn
        // instead of going on or going back to page 0.
        QTest::newRow("fling against the drag stays") << 1 << 3 << -300.0 << 900.0 << 1;
        QTest::newRow("never before the first") << 0 << 3 << 300.0 << 2000.0 << 0;
        QTest::newRow("never past the last") << 2 << 3 << -300.0 << -2000.0 << 2;
        // Neither the distance of two and a half pages nor the speed takes it further than the
        // direct neighbour.
        QTest::newRow("never two pages") << 1 << 5 << -1000.0 << -5000.0 << 2;
        QTest::newRow("a single page") << 0 << 1 << -300.0 << -2000.0 << 0;
        // An empty pager settles at index 0, the same index it reports when it has no pages.
        QTest::newRow("no pages") << 0 << 0 << -300.0 << -2000.0 << 0;
    }
    void settlePage()
    {
        QFETCH(int, current);
        QFETCH(int, count);
        QFETCH(double, dragDx);
        QFETCH(double, velocity);
        QFETCH(int, expected);
        QCOMPARE(rules::settlePage(current, count, dragDx, velocity, 400), expected);
    }

    // ---- widget --------------------------------------------------------------

    void eachKindLoadsThroughItsOwnRoad_data()
    {
        QTest::addColumn<Kind>("kind");
        // Qt Test calls the data function before init() has made the folder, so the rows hold
        // placeholders that the test body fills in.
        QTest::addColumn<QString>("path"); // {dir} the pictures' folder, {http} the fake service
        QTest::addColumn<PageState>("expected");
        const QString asset = QStringLiteral("assets/images/contacts/search_Light.png");
        QTest::newRow("file") << Kind::file << QStringLiteral("{dir}/ok.png") << PageState::loaded;
        QTest::newRow("file not a picture") << Kind::file << QStringLiteral("{dir}/bad.png") << PageState::failed;
        QTest::newRow("file missing") << Kind::file << QStringLiteral("{dir}/none.png") << PageState::failed;
        // The picture does exist in the test's folder under that name; the path is refused because
        // it is not absolute.
        QTest::newRow("file by a relative path") << Kind::file << QStringLiteral("ok.png") << PageState::failed;
        QTest::newRow("file given an address") << Kind::file << QStringLiteral("{http}/p.png") << PageState::failed;
        QTest::newRow("asset") << Kind::asset << asset << PageState::loaded;
        // An asset may be named with or without the resource prefix, and both spellings lead to
        // the same picture.
        QTest::newRow("asset as a resource") << Kind::asset << QStringLiteral(":/") + asset << PageState::loaded;
        QTest::newRow("asset missing") << Kind::asset << QStringLiteral("assets/none.png") << PageState::failed;
        // The file is there and readable, so this fails only because an asset path is not looked
        // up on disk.
        QTest::newRow("asset never read from disk") << Kind::asset << QStringLiteral("{dir}/ok.png")
                                                    << PageState::failed;
        QTest::newRow("network") << Kind::network << QStringLiteral("{http}/p.png") << PageState::loaded;
        QTest::newRow("network not found") << Kind::network << QStringLiteral("{http}/none.png")
                                           << PageState::failed;
        // The folder path is absolute, which makes this a well-formed file address. The network
        // kind must still refuse it rather than read the local file.
        QTest::newRow("network naming a file") << Kind::network << QStringLiteral("file://{dir}/ok.png")
                                               << PageState::failed;
        QTest::newRow("invalid") << Kind::invalid << QStringLiteral("{dir}/ok.png") << PageState::failed;
    }
    void eachKindLoadsThroughItsOwnRoad()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, path);
        QFETCH(PageState, expected);
        FakeService service;
        service.on("GET", QStringLiteral("/p.png"), [](const FakeRequest &) {
            return FakeResponse::text(testing::solidPng(QSize(64, 48), Qt::red), "image/png");
        });
        writePicture(QStringLiteral("ok.png"), solid(QSize(64, 48), Qt::red));
        QFile bad(_files->filePath(QStringLiteral("bad.png")));
        // The file exists and has a picture's name but holds text, so the failure has to come from
        // decoding, not from opening.
        QVERIFY(bad.open(QIODevice::WriteOnly) && bad.write("<html>not found</html>") > 0);
        bad.close();
        path.replace(QStringLiteral("{dir}"), _files->path());
        path.replace(QStringLiteral("{http}"), service.httpUrl().toString());

        ZoomPager pager;
        pager.resize(kView);
        pager.setSources({{kind, path}}, 0);
        // An invalid source is decided inside setSources, before any event is processed; the other
        // kinds may need the event loop.
        if (kind == Kind::invalid)
            QCOMPARE(pager.pageState(0), PageState::failed);
        // Waits for either end state rather than the expected one, so a wrong outcome is reported
        // at once by the comparison below and not as a timeout.
        QTRY_VERIFY(pager.pageState(0) == PageState::loaded || pager.pageState(0) == PageState::failed);
        QCOMPARE(pager.pageState(0), expected);
        QCOMPARE(pager.currentImage().has_value(), expected == PageState::loaded);
        // A failed page holds no decoded picture, so it does not count.
        QCOMPARE(pager.decodedPageCount(), expected == PageState::loaded ? 1 : 0);
        if (kind == Kind::file && expected == PageState::loaded)
            QCOMPARE(pager.currentImage()->size(), QSize(64, 48));
    }

    void aFailedPageFailsAlone()
    {
        const QString red = writePicture(QStringLiteral("red.png"), solid(QSize(80, 60), Qt::red));
        const QString blue = writePicture(QStringLiteral("blue.png"), solid(QSize(80, 60), Qt::blue));
        ZoomPager pager;
        pager.resize(kView);
        pager.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pager));
        auto *spinner = pager.findChild<Spinner *>();
        QVERIFY(spinner);
        // Attached before the sources are set, so changes made inside setSources are recorded too.
        QSignalSpy states(&pager, &ZoomPager::pageStateChanged);

        // Page 0 loads, page 1 fails at once, page 2 names a file that does not exist, and page 3
        // loads. Both kinds of failure thus sit between two good pages.
        pager.setSources({fileSource(red), {Kind::invalid, {}}, fileSource(_files->filePath(QStringLiteral("gone.png"))),
                          fileSource(blue)},
                         0);
        // The spinner stands only over a page that is still loading.
        QCOMPARE(pager.pageState(0), PageState::loading);
        QVERIFY(spinner->isVisibleTo(&pager));
        // A direct neighbour of the current page is attempted as well, and this one fails without
        // waiting for the event loop.
        QCOMPARE(pager.pageState(1), PageState::failed);
        QTRY_COMPARE(pager.pageState(0), PageState::loaded);
        QVERIFY(!spinner->isVisibleTo(&pager));
        // Page 2 is two steps away from the current page, so it has not been tried, although it
        // would fail.
        QCOMPARE(pager.pageState(2), PageState::idle);

        pager.animateToPage(1);
        // Moving to page 1 brings page 2 within reach. It is loaded from disk and fails while page
        // 1 is the current one.
        QTRY_COMPARE(pager.pageState(2), PageState::failed);
        QTRY_VERIFY(!pager.isAnimating());
        // Page 0 is now the left neighbour, so it keeps its picture.
        QCOMPARE(pager.pageState(0), PageState::loaded);
        QVERIFY(!pager.currentImage());
        // A failed page has ended its loading, so the spinner must not stay over it.
        QVERIFY(!spinner->isVisibleTo(&pager));
        // The signal carries the page's index and nothing else, so a single-value list finds the
        // change of page 2.
        QVERIFY(states.contains(QVariantList{2}));

        // The broken picture sits alone in the middle of the black ground.
        const QImage shot = pager.grab().toImage();
        testing::saveScreenshot(pager, QStringLiteral("zoom_pager_failed"));
        QCOMPARE(shot.pixelColor(5, 5), QColor(Qt::black));
        QCOMPARE(shot.pixelColor(shot.width() - 5, shot.height() - 5), QColor(Qt::black));
        // Counts pixels that stand out from the black in a 72 × 60 box around the centre. The mark
        // only has to be visible, so a small number is asked for and its exact shape is left open.
        int grey = 0;
        for (int y = shot.height() / 2 - 30; y < shot.height() / 2 + 30; ++y)
            for (int x = shot.width() / 2 - 36; x < shot.width() / 2 + 36; ++x)
                grey += qGray(shot.pixel(x, y)) > 60 ? 1 : 0;
        QVERIFY(grey > 40);

        // Its neighbours are not disturbed by it.
        pager.animateToPage(2);
        // At index 2 page 3 becomes a neighbour and loads, although the two pages before it
        // failed.
        QTRY_COMPARE(pager.pageState(3), PageState::loaded);
        QTRY_VERIFY(!pager.isAnimating());
        QCOMPARE(pager.pageState(1), PageState::failed);
        QCOMPARE(pager.pageState(2), PageState::failed);
    }

    void lateLoadsAreDropped_data()
    {
        QTest::addColumn<bool>("pagerGone");
        QTest::newRow("other sources came meanwhile") << false;
        QTest::newRow("the pager is gone") << true;
    }
    void lateLoadsAreDropped()
    {
        QFETCH(bool, pagerGone);
        // Larger than the other test pictures, which gives the decode some work to be overtaken
        // by.
        const QString path = writePicture(QStringLiteral("late.png"), gradient(QSize(900, 700)));
        auto pager = std::make_unique<ZoomPager>();
        pager->resize(kView);
        pager->setSources({fileSource(path)}, 0);
        // Proves that the load is still under way when the sources change or the pager goes;
        // without that, nothing would arrive late and the rows would test nothing.
        QVERIFY(_loader->isLoading(path, ZoomPager::kDecodeBox));
        if (pagerGone)
            pager.reset();
        else
            pager->setSources({{Kind::invalid, {}}}, 0);
        // Lets the overtaken load run to its end, and the drain then delivers what it left behind.
        // Only after that does an unchanged pager mean the result was dropped.
        QTRY_VERIFY(!_loader->isLoading(path, ZoomPager::kDecodeBox));
        drainLoads();
        // With the pager destroyed there is no state to compare; this row checks that the delivery
        // finds no dangling receiver.
        if (pagerGone)
            return;
        // The new page has the same index 0 as the old one, so a result matched by index alone
        // would turn this page to loaded.
        QCOMPARE(pager->pageState(0), PageState::failed);
        QCOMPARE(pager->decodedPageCount(), 0);
        QVERIFY(!pager->currentImage());
    }

    void onlyTheNeighbourhoodIsDecoded()
    {
        QList<ZoomPager::Source> sources;
        // The red value equals the page number, which works because 199 is below 256. PNG keeps it
        // exactly, so one pixel identifies the page later.
        for (int i = 0; i < 200; ++i)
            sources << fileSource(writePicture(QStringLiteral("p%1.png").arg(i), solid(QSize(16, 12), QColor(i, 0, 0))));
        ZoomPager pager;
        pager.resize(kView);
        pager.setSources(sources, 100);
        QTRY_VERIFY(pager.pageState(99) == PageState::loaded && pager.pageState(100) == PageState::loaded
                    && pager.pageState(101) == PageState::loaded);
        // Waits out whatever else may have been started, so that the counts below would show a
        // page decoded needlessly.
        drainLoads();
        QCOMPARE(pager.decodedPageCount(), 3);
        // The shared cache was emptied in init(), so its count covers this test's pictures alone:
        // pages 99, 100 and 101.
        QCOMPARE(ImageCache::instance().count(), 3);
        for (int i = 0; i < 200; ++i) {
            if (i < 99 || i > 101)
                QCOMPARE(pager.pageState(i), PageState::idle);
        }
        QCOMPARE(pager.currentImage()->pixelColor(0, 0), QColor(100, 0, 0));

        pager.animateToPage(101);
        // The window moves by one: page 102 comes in, 100 and 101 stay.
        QTRY_COMPARE(pager.pageState(102), PageState::loaded);
        QTRY_VERIFY(!pager.isAnimating());
        drainLoads();
        // The page that dropped out of the window gives up its picture and returns to idle, which
        // holds the count at three however far one pages.
        QCOMPARE(pager.pageState(99), PageState::idle);
        QCOMPARE(pager.decodedPageCount(), 3);
        QCOMPARE(pager.currentImage()->pixelColor(0, 0), QColor(101, 0, 0));
    }

    void zoomKeepsThePointUnderThePointer_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QPointF>("pos");
        QTest::addColumn<double>("step"); // the wheel's delta, the gesture's value or factor
        QTest::newRow("wheel up and left") << QStringLiteral("wheel") << QPointF(100, 80) << 120.0;
        QTest::newRow("wheel down and right") << QStringLiteral("wheel") << QPointF(330, 240) << 120.0;
        // A delta that is not a whole notch, so the anchor must also hold for fractional steps.
        QTest::newRow("wheel of a touchpad") << QStringLiteral("wheel") << QPointF(60, 200) << 45.0;
        QTest::newRow("native zoom") << QStringLiteral("native") << QPointF(120, 200) << 0.25;
        QTest::newRow("pinch") << QStringLiteral("pinch") << QPointF(300, 90) << 1.3;
    }
    void zoomKeepsThePointUnderThePointer()
    {
        QFETCH(QString, input);
        QFETCH(QPointF, pos);
        QFETCH(double, step);
        ZoomPager pager;
        // As wide for its height as the view, so no edge holds the zoom back.
        const QImage picture = gradient(QSize(256, 192));
        QVERIFY(showOne(pager, picture));
        // 400/256 and 300/192 are both 1.5625, so fit equals cover. From the first step in, the
        // picture exceeds the view on both axes, and clamping has no centred axis to force.
        QCOMPARE(pager.scale(), pager.scaleRange().min);

        // Three steps, because the later ones start from a picture that already has an offset,
        // which a zoom from fit would not exercise.
        for (int i = 0; i < 3; ++i) {
            const QPointF before = imagePointUnder(pager, pos);
            const double scaleBefore = pager.scale();
            if (input == QLatin1String("wheel"))
                wheel(pager, pos, int(step));
            else if (input == QLatin1String("native"))
                nativeZoom(pager, pos, step);
            else
                pinch(pager, pos, step);
            // Guards the comparison that follows: if the input were ignored, the point would stay
            // put and the test would pass for nothing.
            QVERIFY(pager.scale() > scaleBefore);
            const QPointF after = imagePointUnder(pager, pos);
            // The tolerance is one pixel of the picture, not of the screen.
            QVERIFY2(std::abs(after.x() - before.x()) < 1 && std::abs(after.y() - before.y()) < 1,
                     qPrintable(QStringLiteral("%1,%2 became %3,%4")
                                    .arg(before.x())
                                    .arg(before.y())
                                    .arg(after.x())
                                    .arg(after.y())));
        }
        // What is painted there is that point of the picture.
        const QPointF at = imagePointUnder(pager, pos);
        // Ties the reported offset and scale to the actual painting. Across, the red value is the
        // picture column itself, so a tolerance of 4 allows for smoothing and rounding but not for
        // a picture drawn elsewhere.
        const QColor expected = picture.pixelColor(int(at.x()), int(at.y()));
        const QColor shown = pager.grab().toImage().pixelColor(pos.toPoint());
        QVERIFY2(std::abs(shown.red() - expected.red()) <= 4 && std::abs(shown.green() - expected.green()) <= 4,
                 qPrintable(QStringLiteral("%1 shown for %2").arg(shown.name(), expected.name())));
    }

    void zoomStopsAtTheCeiling_data()
    {
        QTest::addColumn<double>("coverFactor"); // 0: the default
        QTest::newRow("default") << 0.0;
        QTest::newRow("custom") << 1.5;
    }
    void zoomStopsAtTheCeiling()
    {
        QFETCH(double, coverFactor);
        ZoomPager pager;
        // Zero leaves the pager untouched, so that row tests the default that the widget sets for
        // itself.
        if (coverFactor > 0)
            pager.setCoverFactor(coverFactor);
        else
            coverFactor = rules::kDefaultCoverFactor;
        QVERIFY(showOne(pager, gradient(QSize(600, 300))));
        // 600 × 300 in 400 × 300 has a fit of 2/3 and a cover of 1, so the custom row's ceiling is
        // 1.5.
        const double cover = rules::coverScale(QSizeF(600, 300), QSizeF(kView));
        QCOMPARE(pager.scaleRange().max, coverFactor * cover);

        // At fit the picture covers rows 50 to 250, so this point lies on the ground below it. The
        // anchor cannot simply be kept there, and the bounds have to win.
        const QPointF pos(40, 260);
        // Far more notches than the range needs, so most of them push against the ceiling.
        for (int i = 0; i < 60; ++i) {
            wheel(pager, pos, 120);
            QVERIFY(pager.scale() <= pager.scaleRange().max);
            const QSizeF scaled = QSizeF(600, 300) * pager.scale();
            // Clamping an offset that is already within bounds returns it unchanged, so this
            // equality proves that each step left the picture inside them.
            QCOMPARE(rules::clampOffset(pager.offset(), scaled, QSizeF(kView)), pager.offset());
        }
        QCOMPARE(pager.scale(), pager.scaleRange().max);

        // A lower ceiling set while zoomed pulls the page down to it.
        pager.setCoverFactor(coverFactor / 2);
        // For the custom row this is 0.75, still above the fit of 2/3, so it is the new ceiling
        // that shows and not the floor.
        QCOMPARE(pager.scale(), coverFactor / 2 * cover);

        // Back out around the same off-centre point; at fit the offset has to be exactly zero
        // again, whatever was gathered on the way.
        for (int i = 0; i < 60; ++i)
            wheel(pager, pos, -120);
        QCOMPARE(pager.scale(), pager.scaleRange().min);
        QCOMPARE(pager.offset(), QPointF(0, 0));
    }

    // Limits relative to fit let the picture shrink below fit; it still opens at fit.
    void scaleLimitsAroundFit()
    {
        const QString a = writePicture(QStringLiteral("a.png"), solid(QSize(600, 300), Qt::red));
        const QString b = writePicture(QStringLiteral("b.png"), solid(QSize(600, 300), Qt::blue));
        ZoomPager pager;
        // Set before there are any sources, so the limits must be kept and applied to pages that
        // load later.
        pager.setScaleLimits(0.5, 4.0);
        pager.resize(kView);
        pager.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pager));
        pager.setSources({fileSource(a), fileSource(b)}, 0);
        QTRY_VERIFY(pager.pageState(0) == PageState::loaded && pager.pageState(1) == PageState::loaded);
        // 400/600 = 2/3 is the smaller ratio, which gives a picture of 400 × 200 with 50 rows of
        // ground above and below.
        const double fit = rules::fitScale(QSizeF(600, 300), QSizeF(kView));
        QCOMPARE(pager.scaleRange().min, 0.5 * fit);
        QCOMPARE(pager.scaleRange().max, 4.0 * fit);
        QCOMPARE(pager.scale(), fit);
        // The page opens at fit, not at the lower floor of half fit.
        QCOMPARE(pager.pictureRect(), QRectF(0, 50, 400, 200));

        const QPointF pos(100, 100);
        for (int i = 0; i < 30; ++i)
            wheel(pager, pos, 120);
        QCOMPARE(pager.scale(), 4.0 * fit);
        for (int i = 0; i < 60; ++i)
            wheel(pager, pos, -120);
        // The scale is now 1/3, which makes the picture 200 × 100.
        QCOMPARE(pager.scale(), 0.5 * fit);
        // Smaller than the view, it stays centred.
        QCOMPARE(pager.offset(), QPointF(0, 0));
        // Centred in 400 × 300, that size leaves 100 free on all four sides.
        QCOMPARE(pager.pictureRect(), QRectF(100, 100, 200, 100));

        // A picture inside the view has nothing to pan: a drag turns the page.
        drag(pager, QPoint(300, 150), QPoint(-250, 0));
        // 250 of 400 pixels is past half a page. The index has changed already on release, before
        // the slide is over.
        QCOMPARE(pager.currentIndex(), 1);
        // The page left behind was at half fit; the one arrived at starts at its own fit.
        QCOMPARE(pager.scale(), fit);
        QTRY_VERIFY(!pager.isAnimating());

        // A smaller window keeps the limits relative to its own fit.
        pager.resize(200, 300);
        // In 200 × 300 the fit is 200/600 = 1/3, so the ceiling falls from 8/3 to 4/3.
        QCOMPARE(pager.scaleRange().max, 4.0 * rules::fitScale(QSizeF(600, 300), QSizeF(200, 300)));
    }

    void tapIsAPressThatDidNotMove_data()
    {
        QTest::addColumn<double>("zoom"); // times fit, before the press
        QTest::addColumn<QPoint>("by");
        QTest::addColumn<bool>("tap");
        QTest::newRow("a click") << 1.0 << QPoint(0, 0) << true;
        // A hand seldom keeps quite still, so a move shorter than the platform's drag distance
        // must still count as a tap.
        QTest::newRow("a jitter under the drag distance") << 1.0 << QPoint(2, 1) << true;
        QTest::newRow("a click on a zoomed page") << 2.0 << QPoint(0, 0) << true;
        QTest::newRow("a sideways drag") << 1.0 << QPoint(-150, 0) << false;
        // A page at fit has nothing to pan and a vertical move turns no page, yet the press has
        // moved too far to be a tap.
        QTest::newRow("an upward drag") << 1.0 << QPoint(0, -80) << false;
        QTest::newRow("a pan of a zoomed page") << 2.0 << QPoint(40, 30) << false;
    }
    void tapIsAPressThatDidNotMove()
    {
        QFETCH(double, zoom);
        QFETCH(QPoint, by);
        QFETCH(bool, tap);
        ZoomPager pager;
        QVERIFY(showOne(pager, solid(QSize(800, 600), Qt::darkGreen)));
        const QPoint centre(kView.width() / 2, kView.height() / 2);
        // The factor multiplies the current scale. The page is at fit here, so it equals the
        // "times fit" of the table.
        if (zoom != 1.0)
            pager.zoomAt(zoom, centre);
        QSignalSpy tapped(&pager, &ZoomPager::tapped);
        drag(pager, centre, by);
        QCOMPARE(tapped.count(), tap ? 1 : 0);
        // The signal reports where the button was released, not where it was pressed: (202, 151)
        // for the jitter row.
        if (tap)
            QCOMPARE(tapped.first().first().toPointF(), QPointF(centre + by));
    }

    void panStaysInsideThePicture_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<double>("zoom"); // times fit, at the centre
        QTest::addColumn<QPoint>("by");
        QTest::addColumn<QPointF>("expected");
        QTest::addColumn<bool>("coversView");
        // 800 × 600 has a fit of 0.5, so twice that shows it at full size. The bounds are then 200
        // across and 150 down, and a move of (50, 30) passes unchanged.
        QTest::newRow("a short pan follows the mouse")
            << QSize(800, 600) << 2.0 << QPoint(50, 30) << QPointF(50, 30) << true;
        QTest::newRow("held at the top left edges")
            << QSize(800, 600) << 2.0 << QPoint(1000, 1000) << QPointF(200, 150) << true;
        QTest::newRow("held at the bottom right edges")
            << QSize(800, 600) << 2.0 << QPoint(-1000, -1000) << QPointF(-200, -150) << true;
        // 150 × 450 on screen: narrower than the view, so it stays centred across.
        QTest::newRow("tall picture pans only up and down")
            << QSize(300, 900) << 1.5 << QPoint(1000, 1000) << QPointF(0, 75) << false;
    }
    void panStaysInsideThePicture()
    {
        QFETCH(QSize, picture);
        QFETCH(double, zoom);
        QFETCH(QPoint, by);
        QFETCH(QPointF, expected);
        QFETCH(bool, coversView);
        ZoomPager pager;
        QVERIFY(showOne(pager, solid(picture, QColor(200, 120, 40))));
        const QPoint centre(kView.width() / 2, kView.height() / 2);
        pager.zoomAt(zoom, centre);
        // Zooming at the view's centre moves nothing, so the offsets expected below come from the
        // drag alone.
        QCOMPARE(pager.offset(), QPointF(0, 0));

        drag(pager, centre, by);
        QCOMPARE(pager.offset(), expected);
        // A drag that runs into the edge of a zoomed picture stops there, and does not turn into a
        // swipe with a slide afterwards.
        QVERIFY(!pager.isAnimating());
        QCOMPARE(pager.currentIndex(), 0);
        if (coversView) {
            // However far it is pulled, no ground shows at the corners.
            const QImage shot = pager.grab().toImage();
            // Two opposite corners are enough: a gap at any side would touch one of them. The tall
            // row is left out because it has ground on both sides by design.
            QCOMPARE(shot.pixelColor(0, 0), QColor(200, 120, 40));
            QCOMPARE(shot.pixelColor(shot.width() - 1, shot.height() - 1), QColor(200, 120, 40));
        }
    }

    void resizeKeepsFitOrReclampsTheZoom()
    {
        // A child, so its resizes arrive at once rather than through a window.
        QWidget host;
        host.resize(1600, 1200);
        // The host owns the pager as its parent and deletes it when the test ends.
        auto *pager = new ZoomPager(&host);
        pager->setGeometry(QRect(QPoint(), kView));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        pager->setSources({fileSource(writePicture(QStringLiteral("r.png"), solid(QSize(800, 600), Qt::darkCyan)))},
                          0);
        QTRY_COMPARE(pager->pageState(0), PageState::loaded);
        QCOMPARE(pager->scale(), 0.5);

        // At fit it stays at fit.
        pager->resize(600, 300);
        // Now the height decides, 300/600, so the scale is the same as before although the view is
        // wider.
        QCOMPARE(pager->scale(), 0.5);
        pager->resize(800, 800);
        QCOMPARE(pager->scale(), 1.0);

        // Zoomed, it keeps its zoom and comes back inside the picture.
        pager->resize(kView);
        // Three times the fit of 0.5 gives 1.5, which shows the picture at 1200 × 900.
        pager->zoomAt(3.0, QPointF(200, 150));
        QCOMPARE(pager->scale(), 1.5);
        drag(*pager, QPoint(200, 150), QPoint(2000, 2000));
        // The bounds are (1200 - 400)/2 = 400 and (900 - 300)/2 = 300, and the long drag ends on
        // them.
        QCOMPARE(pager->offset(), QPointF(400, 300));
        pager->resize(800, 600);
        QCOMPARE(pager->scale(), 1.5);
        // The larger view leaves less excess, (1200 - 800)/2 = 200 and (900 - 600)/2 = 150. The
        // old offset would show ground at the edge, so it is pulled in.
        QCOMPARE(pager->offset(), QPointF(200, 150));
        // Grown past the zoom, it is at fit again.
        pager->resize(1600, 1200);
        // The new fit, 1600/800 = 2, lies above the zoom of 1.5, so the scale is raised to the
        // floor and nothing is left to pan.
        QCOMPARE(pager->scale(), 2.0);
        QCOMPARE(pager->offset(), QPointF(0, 0));
    }

    void leavingAPageResetsItsZoom()
    {
        const QString a = writePicture(QStringLiteral("a.png"), solid(QSize(800, 600), Qt::red));
        const QString b = writePicture(QStringLiteral("b.png"), solid(QSize(800, 600), Qt::blue));
        ZoomPager pager;
        pager.resize(kView);
        pager.setSources({fileSource(a), fileSource(b)}, 0);
        QTRY_VERIFY(pager.pageState(0) == PageState::loaded && pager.pageState(1) == PageState::loaded);
        // Off the centre on purpose, so that the page gets an offset as well as a zoom, and both
        // must be gone later.
        pager.zoomAt(2.5, QPointF(60, 60));
        QVERIFY(pager.scale() > pager.scaleRange().min);

        pager.animateToPage(1);
        // Holds as soon as the call returns, since the current page is then the new one, at its
        // own fit.
        QCOMPARE(pager.scale(), pager.scaleRange().min);
        QTRY_VERIFY(!pager.isAnimating());
        pager.animateToPage(0);
        QTRY_VERIFY(!pager.isAnimating());
        // Coming back does not restore the old zoom: it was dropped on leaving, not just hidden
        // during the slide.
        QCOMPARE(pager.scale(), pager.scaleRange().min);
        QCOMPARE(pager.offset(), QPointF(0, 0));
    }

    void animateToPageMovesOnce()
    {
        ZoomPager pager;
        pager.resize(kView);
        // Only the number of pages matters here, so the sources are left as default-built values.
        pager.setSources(QList<ZoomPager::Source>(5), 0);
        QSignalSpy changed(&pager, &ZoomPager::currentIndexChanged);

        pager.animateToPage(3);
        // The index is the new one as the slide begins.
        QCOMPARE(pager.currentIndex(), 3);
        // One signal for a jump across three pages; the pages passed on the way are not announced.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toInt(), 3);
        QVERIFY(pager.isAnimating());
        QTRY_VERIFY(!pager.isAnimating());
        QCOMPARE(pager.currentIndex(), 3);
        // The end of the slide changes no index, so it must not emit a second time.
        QCOMPARE(changed.count(), 1);

        // Sent elsewhere mid-slide, it goes there and says so once more.
        pager.animateToPage(1);
        pager.animateToPage(4);
        // One signal before, plus one for page 1 and one for page 4. Page 1 was announced although
        // its slide was cut short.
        QCOMPARE(changed.count(), 3);
        QTRY_VERIFY(!pager.isAnimating());
        QCOMPARE(pager.currentIndex(), 4);
        QCOMPARE(changed.count(), 3);
    }

    void animateToPageOutOfRange_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("target");
        QTest::newRow("before the first") << 3 << -1;
        QTest::newRow("past the last") << 3 << 3;
        // With no pages even index 0 is out of range and must start no slide.
        QTest::newRow("no pages") << 0 << 0;
    }
    void animateToPageOutOfRange()
    {
        QFETCH(int, count);
        QFETCH(int, target);
        ZoomPager pager;
        pager.resize(kView);
        // Asks for page 1, so that with three pages an accidental move to either end would show.
        // With no pages this index itself falls back to 0, which is why it is read back below.
        pager.setSources(QList<ZoomPager::Source>(count), 1);
        const int before = pager.currentIndex();
        QSignalSpy changed(&pager, &ZoomPager::currentIndexChanged);
        pager.animateToPage(target);
        QVERIFY(!pager.isAnimating());
        QCOMPARE(pager.currentIndex(), before);
        QCOMPARE(changed.count(), 0);
    }

    void setSourcesClampsTheIndex()
    {
        ZoomPager pager;
        pager.setSources(QList<ZoomPager::Source>(3), 10);
        QCOMPARE(pager.count(), 3);
        // Index 10 is lowered to the last page, and -4 below is raised to the first.
        QCOMPARE(pager.currentIndex(), 2);
        pager.setSources(QList<ZoomPager::Source>(3), -4);
        QCOMPARE(pager.currentIndex(), 0);
        pager.setSources({}, 2);
        QCOMPARE(pager.count(), 0);
        // Without pages the index rests at 0, so it is not proof that a page exists; count() has
        // to be asked.
        QCOMPARE(pager.currentIndex(), 0);
        QVERIFY(!pager.currentImage());
    }

    void swipeSettles_data()
    {
        QTest::addColumn<int>("start");
        // On a width of 400 a share of 0.6 is 240 pixels, past the half, and 0.2 is 80 pixels,
        // well short of it.
        QTest::addColumn<double>("share"); // of the width the mouse moves; negative is leftwards
        QTest::addColumn<int>("stepMs");   // between its ten moves
        QTest::addColumn<int>("expected");
        QTest::newRow("slow past half a page forward") << 1 << -0.6 << 50 << 2;
        QTest::newRow("slow past half a page back") << 1 << 0.6 << 50 << 0;
        QTest::newRow("short and slow stays") << 1 << -0.2 << 50 << 1;
        // 80 pixels in ten moves of 5 ms are 1600 pixels a second, enough for a fling. The same
        // way at 50 ms a move is 160 and stays.
        QTest::newRow("short and fast pages") << 1 << -0.2 << 5 << 2;
        QTest::newRow("pulled before the first page bounces back") << 0 << 0.6 << 50 << 0;
        QTest::newRow("flung before the first page bounces back") << 0 << 0.2 << 5 << 0;
        QTest::newRow("pulled past the last page bounces back") << 2 << -0.6 << 50 << 2;
    }
    void swipeSettles()
    {
        QFETCH(int, start);
        QFETCH(double, share);
        QFETCH(int, stepMs);
        QFETCH(int, expected);
        // The drag's speed is measured on this clock, so the fast and slow rows do not depend on
        // how quickly the machine runs the test.
        ManualClock clock;
        ZoomPager pager;
        pager.resize(kView);
        pager.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pager));
        QList<ZoomPager::Source> sources;
        for (int i = 0; i < 3; ++i)
            sources << fileSource(writePicture(QStringLiteral("s%1.png").arg(i), solid(kView, QColor(60 + 60 * i, 200, 90))));
        pager.setSources(sources, start);
        // The middle page has two neighbours and an end page has one, which makes three or two
        // decoded pages.
        QTRY_VERIFY(pager.decodedPageCount() == (start == 1 ? 3 : 2));
        QSignalSpy changed(&pager, &ZoomPager::currentIndexChanged);

        const QPoint from(kView.width() / 2, kView.height() / 2);
        const double dx = share * kView.width();
        QPoint at = from;
        QTest::mousePress(&pager, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 10; ++i) {
            clock.advance(std::chrono::milliseconds(stepMs));
            // Each position is rounded from the start point rather than added up, so rounding
            // errors do not gather and the last move lands on the full distance.
            at = from + QPoint(int(std::lround(dx * i / 10)), 0);
            QTest::mouseMove(&pager, at);
        }
        // A pull longer than half a page that still stays can only be one beyond an end. The short
        // rows also stay, but their share of 0.2 keeps them out.
        const bool pastEnd = start == expected && std::abs(share) > 0.5;
        // Looked at while the button is still down. Only a pull to the right opens a gap on the
        // left, where firstLitColumn starts its search; past the last page the gap is on the other
        // side.
        if (pastEnd && dx > 0) {
            // The first page follows the pull only part of the way, with the ground beside it.
            const int edge = firstLitColumn(pager.grab().toImage());
            QVERIFY2(edge > 0 && edge < dx && edge <= kView.width() * rules::kRubberBandLimit + 1,
                     qPrintable(QString::number(edge)));
        }
        QTest::mouseRelease(&pager, Qt::LeftButton, {}, at);

        // The decision falls on release, so the index is final while the page is still sliding
        // into place.
        QCOMPARE(pager.currentIndex(), expected);
        // A bounce back is not a change of page and must stay silent.
        QCOMPARE(changed.count(), expected == start ? 0 : 1);
        // Even a page that stays was moved from its place, so it slides back rather than jumping.
        QVERIFY(pager.isAnimating());
        QTRY_VERIFY(!pager.isAnimating());
        QCOMPARE(pager.currentIndex(), expected);
        QCOMPARE(changed.count(), expected == start ? 0 : 1);
        // At rest the page fills the view again.
        QCOMPARE(firstLitColumn(pager.grab().toImage()), 0);
    }
};

// Builds the application object that the widgets need and runs the private slots. The include
// after it brings in the moc output, which a Q_OBJECT class defined in a .cpp file requires.
QTEST_MAIN(TestZoomPager)
#include "test_zoom_pager.moc"
