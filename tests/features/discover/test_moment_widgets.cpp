/*
 * Drives the full-screen gallery and the comment bar as live widgets, with synthetic mouse and key
 * events, and checks page state, counters, signals, geometry and pixels. Around each data row a
 * fresh Pictures fixture is built and torn down: it serves one picture locally and installs its
 * own loader as the process-wide instance, which the galleries load through. Standalone galleries
 * come from showGallery and are remembered for deletion, while hosted ones belong to the window
 * they open over. Pictures arrive asynchronously, so the gesture tests wait for a page state
 * before they measure, tap or swipe.
 */
#include "features/discover/widgets/full_screen_gallery.h"
#include "features/discover/widgets/moment_comment_box.h"

#include "core/common/image_cache.h"
#include "core/common/image_decoder.h"
#include "core/theme/app_themes.h"
#include "shared/widgets/network_image_loader.h"
#include "shared/widgets/overlay_layer.h"
#include "shared/widgets/zoom_pager_rules.h"

#include "support/fake_service.h"
#include "support/pictures.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using Kind = ZoomPager::Source::Kind;
using PageState = ZoomPager::PageState;

// Lets the enum travel inside a QVariant, which is how the kind column of a data table reaches
// QFETCH.
Q_DECLARE_METATYPE(Kind)

namespace {

// Width decides the fit of the picture below: min(400 / 200, 600 / 100) = 2. Tap points and swipe
// lengths in the tests are chosen for this size, so a change here means checking them again.
const QSize kScreen(400, 600);
// Fitted into 400 × 600 it is drawn 400 × 200, from y 200 to 400: black ground above and below.
const QSize kPicture(200, 100);

// Pictures served over 127.0.0.1, and a loader with a cache of the test's own.
struct Pictures {
    FakeService service;
    QTemporaryDir dir;
    // Its initialiser reads dir, so it has to stay declared after it. Members are destroyed in
    // reverse order, so the loader also goes while its cache folder still exists.
    NetworkImageLoader loader{dir.filePath(QStringLiteral("cache"))};

    Pictures()
    {
        // The memory cache is process-wide and outlives the fixture. It is emptied here and again
        // in the destructor, so a picture kept by one test cannot answer for a load in the next.
        ImageCache::instance().clear();
        NetworkImageLoader::installInstance(&loader);
        service.on("GET", QStringLiteral("/p.png"), [](const FakeRequest &) {
            return FakeResponse::text(testing::solidPng(kPicture, QColor(0xE0, 0x60, 0x30)), "image/png");
        });
    }
    ~Pictures()
    {
        // Every decode ends and delivers before the loader goes.
        ImageDecoder::pool().waitForDone(10000);
        // Waiting for the pool ends only the worker side. Whatever the workers posted to this
        // thread still sits in its event queue, and is flushed here while the loader exists to
        // receive it.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // The installed pointer refers to a member of this fixture, so it is withdrawn before that
        // member is destroyed.
        NetworkImageLoader::installInstance(nullptr);
        ImageCache::instance().clear();
    }

    // Gives n distinct addresses for the same picture: only the query differs, and the handler is
    // registered for the bare path. For n = 0 the list is empty, which the row without pictures
    // relies on.
    [[nodiscard]] QStringList urls(int n) const
    {
        QStringList out;
        for (int i = 0; i < n; ++i)
            out << service.httpUrl().toString() + QStringLiteral("/p.png?n=%1").arg(i);
        return out;
    }
};

// True once the current page has finished loading, whether it worked or not. A test that needs the
// picture itself compares with PageState::loaded instead.
bool settled(const FullScreenGallery &g)
{
    const PageState s = g.pager()->pageState(g.currentIndex());
    return s == PageState::loaded || s == PageState::failed;
}

// A swipe across the pager, in steps as a hand moves; waits until the strip rests.
// A drag of dx; a pause before the release makes it a slow one, whatever the machine's speed:
// five moves sent at once may still straddle a millisecond and read as a fling.
void swipe(FullScreenGallery &g, int dx, int pauseMs = 0)
{
    ZoomPager *pager = g.pager();
    const QPoint from(pager->width() / 2, pager->height() / 2);
    QTest::mousePress(pager, Qt::LeftButton, {}, from);
    // Multiplying before dividing makes the last move land exactly on dx: -300 gives -60, -120,
    // -180, -240, -300. The release then happens at the same point and adds no jump.
    for (int i = 1; i <= 5; ++i)
        QTest::mouseMove(pager, from + QPoint(dx * i / 5, 0));
    if (pauseMs > 0)
        QTest::qWait(pauseMs);
    QTest::mouseRelease(pager, Qt::LeftButton, {}, from + QPoint(dx, 0));
    // When this times out, the macro returns from swipe only; the calling test carries on to its
    // own comparisons.
    QTRY_VERIFY(!pager->isAnimating());
}

// Renders the widget with its children and reads one pixel. The point is used directly as an image
// coordinate, so it matches the widget coordinate at a device pixel ratio of 1.
QColor pixelAt(QWidget &w, QPoint at)
{
    return w.grab().toImage().pixelColor(at);
}

} // namespace

// Qt Test calls init and cleanup around each data row, so rows share no server, loader or gallery.
// What does carry over is application-wide: the overlay animation switch and the theme.
class TestMomentWidgets final : public QObject {
    Q_OBJECT

    std::unique_ptr<Pictures> _pictures;
    // Guarded pointers, because a gallery may already be gone when cleanup runs; its entry is then
    // null and deleting it does nothing.
    QList<QPointer<FullScreenGallery>> _shown;

    // Shows a gallery without a parent and records it first, so that cleanup frees it even if the
    // test returns early. The index is passed on unchecked, as the out-of-range rows need. A
    // window that is not exposed in time only gives a warning.
    FullScreenGallery *showGallery(QStringList urls, int index)
    {
        auto *g = new FullScreenGallery(std::move(urls), index);
        _shown << g;
        g->resize(kScreen);
        g->show();
        if (!QTest::qWaitForWindowExposed(g))
            qWarning("the gallery was not exposed");
        return g;
    }

private slots:
    void initTestCase() { OverlayLayer::setAnimationsEnabled(false); }
    void init() { _pictures = std::make_unique<Pictures>(); }
    // Galleries go before the fixture, since they load through its loader and server. This also
    // runs after a failed test, so nothing needs to be freed in the test bodies.
    void cleanup()
    {
        for (const QPointer<FullScreenGallery> &g : std::as_const(_shown))
            delete g.data();
        _shown.clear();
        _pictures.reset();
    }

    // ---- gallery ------------------------------------------------------------

    void counterFollowsThePage_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("index");
        // The sign follows the finger: at index 1, a dx of 300 goes back to index 0, shown as
        // "1/5".
        QTest::addColumn<QList<int>>("swipes"); // dx of each swipe; negative goes to the next picture
        QTest::addColumn<QString>("counter");
        QTest::newRow("opened at the third of five") << 5 << 2 << QList<int>{} << "3/5";
        QTest::newRow("paged to the last") << 5 << 2 << QList<int>{-300, -300} << "5/5";
        QTest::newRow("back to the first") << 5 << 1 << QList<int>{300} << "1/5";
        // The swipe starts on the last page, index 2 of 3, so the strip has to come back to rest
        // there.
        QTest::newRow("no page past the last") << 3 << 2 << QList<int>{-300} << "3/3";
        // Out-of-range indexes are clamped, not refused: 9 among five becomes 4, shown as "5/5",
        // and -3 becomes 0.
        QTest::newRow("an index past the end is the last") << 5 << 9 << QList<int>{} << "5/5";
        QTest::newRow("a negative index is the first") << 5 << -3 << QList<int>{} << "1/5";
        // With no addresses the pager still holds one page, so index 2 becomes 0 and the counter
        // never reads "1/0".
        QTest::newRow("no pictures: one empty page") << 0 << 2 << QList<int>{} << "1/1";
    }
    // The page number is kept in several places, so the counter's text, its label and both current
    // indexes are compared after the last swipe. A swipe returns only when the strip rests, so the
    // next one does not start in mid-animation.
    void counterFollowsThePage()
    {
        QFETCH(int, count);
        QFETCH(int, index);
        QFETCH(QList<int>, swipes);
        QFETCH(QString, counter);
        FullScreenGallery *g = showGallery(_pictures->urls(count), index);
        QTRY_VERIFY(settled(*g));
        for (int dx : swipes)
            swipe(*g, dx);
        QCOMPARE(g->counterText(), counter);
        QCOMPARE(g->counter()->text(), counter);
        QCOMPARE(g->currentIndex(), g->pager()->currentIndex());
        QCOMPARE(g->pager()->count(), std::max(1, count));
    }

    // The closes column is the expected number of closed signals, as 0 or 1. pageAfter counts from
    // zero, so 2 reads "3/3"; hosted rows that close return before it is checked.
    void tapsDragsAndTheCloseButton_data()
    {
        QTest::addColumn<bool>("hosted"); // opened over a window, as the feed opens it
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("pageAfter");
        QTest::newRow("a tap on the picture") << false << "tap picture" << true << 1;
        QTest::newRow("a tap on the ground beside it") << false << "tap ground" << false << 1;
        QTest::newRow("a tap on the counter") << false << "tap counter" << false << 1;
        QTest::newRow("a sideways drag turns the page") << false << "drag" << false << 2;
        QTest::newRow("a short sideways drag") << false << "short drag" << false << 1;
        QTest::newRow("the close button") << false << "close" << true << 1;
        QTest::newRow("hosted: the close button") << true << "close" << true << 1;
        QTest::newRow("hosted: a tap on the picture") << true << "tap picture" << true << 1;
        QTest::newRow("hosted: a drag") << true << "drag" << false << 2;
        QTest::newRow("hosted: Esc") << true << "esc" << true << 1;
    }
    void tapsDragsAndTheCloseButton()
    {
        QFETCH(bool, hosted);
        QFETCH(QString, gesture);
        QFETCH(bool, closes);
        QFETCH(int, pageAfter);
        // Stands on the stack and is an ancestor of the hosted gallery, as mapTo below requires.
        // That gallery therefore dies with the window at the latest and must not be added to
        // _shown.
        QWidget window;
        FullScreenGallery *g = nullptr;
        if (hosted) {
            window.resize(kScreen);
            window.show();
            window.activateWindow();
            // Keyboard focus exists only in an active window, and the hasFocus check below depends
            // on it.
            QVERIFY(QTest::qWaitForWindowActive(&window));
            g = FullScreenGallery::open(&window, _pictures->urls(3), 1);
            QVERIFY(g);
            // A page over the whole window.
            QTRY_COMPARE(g->size(), window.size());
            QCOMPARE(g->mapTo(&window, QPoint(0, 0)), QPoint(0, 0));
            QTRY_VERIFY(g->hasFocus());
        } else {
            g = showGallery(_pictures->urls(3), 1);
        }
        // The layer may delete a hosted gallery after closing, which would leave g dangling; this
        // pointer turns null instead.
        QPointer<FullScreenGallery> alive(g);
        // Until the picture is loaded there is no picture rectangle to tell a tap on it from a tap
        // on the ground.
        QTRY_COMPARE(g->pager()->pageState(1), PageState::loaded);
        QSignalSpy closed(g, &FullScreenGallery::closed);
        // At 400 × 600 this is (200, 300), inside the picture's y range of 200 to 400. The ground
        // tap keeps the x but uses y 120, which is above it.
        const QPoint middle(g->width() / 2, g->height() / 2);
        QVERIFY(g->pager()->pictureRect().contains(middle));

        if (gesture == QLatin1String("tap picture"))
            QTest::mouseClick(g->pager(), Qt::LeftButton, {}, middle);
        else if (gesture == QLatin1String("tap ground"))
            QTest::mouseClick(g->pager(), Qt::LeftButton, {}, QPoint(middle.x(), 120));
        else if (gesture == QLatin1String("tap counter"))
            QTest::mouseClick(g->counter(), Qt::LeftButton);
        else if (gesture == QLatin1String("drag"))
            swipe(*g, -300);
        else if (gesture == QLatin1String("short drag"))
            swipe(*g, -60, 150);
        else if (gesture == QLatin1String("close"))
            QTest::mouseClick(g->closeButton(), Qt::LeftButton);
        else
            QTest::keyClick(g, Qt::Key_Escape);

        // Compared without waiting, so the signal has to be emitted while the gesture's events are
        // handled.
        QCOMPARE(closed.count(), closes ? 1 : 0);
        if (hosted && closes) {
            // Closed by the layer it stands in: gone with it.
            QTRY_VERIFY(alive.isNull());
            QCOMPARE(OverlayLayer::find(&window)->topEntry(), nullptr);
            return;
        }
        // Standalone rows that close arrive here too: without a host the gallery emits closed and
        // stays visible, leaving the rest to its owner.
        QVERIFY(g->isVisible());
        QCOMPARE(g->currentIndex(), pageAfter);
        QCOMPARE(g->counterText(), QStringLiteral("%1/3").arg(pageAfter + 1));
        if (hosted)
            QCOMPARE(OverlayLayer::find(&window)->topEntry()->content(), g);
        // Closing twice says so once.
        QTest::mouseClick(g->closeButton(), Qt::LeftButton);
        QTest::mouseClick(g->closeButton(), Qt::LeftButton);
        QCOMPARE(closed.count(), 1);
    }

    void zoomRangeIsAroundFit()
    {
        FullScreenGallery *g = showGallery(_pictures->urls(2), 0);
        QTRY_COMPARE(g->pager()->pageState(0), PageState::loaded);
        const double fit = ZoomPagerRules::fitScale(QSizeF(kPicture), QSizeF(g->pager()->size()));
        QCOMPARE(fit, 2.0);
        // The limits are multiples of the fitted scale, not of the picture's natural size: with a
        // fit of 2 they are 1 and 8.
        const ZoomPagerRules::ScaleRange range = g->pager()->scaleRange();
        QCOMPARE(range.min, 0.5 * fit);
        QCOMPARE(range.max, 4.0 * fit);
        // The whole picture shows, centred.
        QCOMPARE(g->pager()->scale(), fit);
        // 200 × 100 at scale 2 is 400 × 200, and (600 - 200) / 2 puts its top at y 200.
        QCOMPARE(g->pager()->pictureRect(), QRectF(0, 200, 400, 200));
        testing::saveScreenshot(*g, QStringLiteral("moment_gallery"));
    }

    void onlyWebAddressesAreFetched_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<Kind>("kind");
        QTest::newRow("https") << "https://cdn.example/a.jpg" << Kind::network;
        QTest::newRow("http") << "http://cdn.example/a.jpg" << Kind::network;
        QTest::newRow("file url") << "file:///etc/hosts" << Kind::invalid;
        QTest::newRow("absolute path") << "/etc/hosts" << Kind::invalid;
        QTest::newRow("bundled asset") << "assets/images/contacts/search_Light.png" << Kind::invalid;
        QTest::newRow("resource") << ":/assets/images/contacts/search_Light.png" << Kind::invalid;
        // The scheme alone is not enough: this address is https but has an empty host, so it is
        // refused like a local path.
        QTest::newRow("no host") << "https:///a.jpg" << Kind::invalid;
        QTest::newRow("empty") << "" << Kind::invalid;
    }
    // A refused address must leave no path behind in the source, and its page has to have failed
    // by the time the gallery is shown. Accepted addresses are only classified, never opened, so
    // the test sends nothing to those hosts.
    void onlyWebAddressesAreFetched()
    {
        QFETCH(QString, url);
        QFETCH(Kind, kind);
        const ZoomPager::Source source = FullScreenGallery::sourceOf(url);
        QCOMPARE(source.kind, kind);
        if (kind == Kind::invalid) {
            QVERIFY(source.path.isEmpty());
            FullScreenGallery *g = showGallery({url}, 0);
            QCOMPARE(g->pager()->pageState(0), PageState::failed);
        }
    }

    // ---- comment bar --------------------------------------------------------

    void hintNamesTheReplyTarget_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("hint");
        QTest::newRow("a comment on the post") << "" << "评论...";
        QTest::newRow("a reply") << "Alice" << "回复 Alice...";
        QTest::newRow("a name is plain text") << "<b>Bob</b>" << "回复 <b>Bob</b>...";
    }
    // The hint can be set by the constructor or by the setter, and both must give the same text.
    // Starting the second box from another name shows that an empty name turns a reply back into a
    // plain comment.
    void hintNamesTheReplyTarget()
    {
        QFETCH(QString, name);
        QFETCH(QString, hint);
        MomentCommentBox built(name);
        QCOMPARE(built.input()->placeholderText(), hint);
        // Changed in place, with whatever was typed kept.
        MomentCommentBox box(QStringLiteral("Someone"));
        box.input()->setText(QStringLiteral("draft"));
        box.setReplyToNickName(name);
        QCOMPARE(box.input()->placeholderText(), hint);
        QCOMPARE(box.input()->text(), QStringLiteral("draft"));
    }

    void sendIsTheButtonNeverEnter_data()
    {
        QTest::addColumn<bool>("inDialog"); // where a dialog's default button would take Enter
        QTest::addColumn<QString>("text");
        QTest::newRow("empty field") << false << "";
        // The surrounding spaces matter: the field must still hold them after sending, so the box
        // may not trim.
        QTest::newRow("typed text") << false << "  hello ";
        QTest::newRow("in a dialog, empty") << true << "";
        QTest::newRow("in a dialog, typed text") << true << "hello";
    }
    // In a QDialog, a push button can become the default button and be clicked by Enter typed in a
    // line edit. The dialog rows show that the send button stays out of this.
    void sendIsTheButtonNeverEnter()
    {
        QFETCH(bool, inDialog);
        QFETCH(QString, text);
        std::unique_ptr<QWidget> host(inDialog ? new QDialog : new QWidget);
        auto *box = new MomentCommentBox(QString(), host.get());
        (new QVBoxLayout(host.get()))->addWidget(box);
        host->resize(400, 80);
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
        // The field can take focus only in the active window, and the focus is checked again after
        // the click.
        QApplication::setActiveWindow(host.get());
        box->input()->setFocus();
        QTRY_VERIFY(box->input()->hasFocus());
        QTest::keyClicks(box->input(), text);
        QSignalSpy send(box, &MomentCommentBox::sendRequested);

        // Return and the keypad's Enter are different key codes, so both are tried.
        QTest::keyClick(box->input(), Qt::Key_Return);
        QTest::keyClick(box->input(), Qt::Key_Enter);
        QCOMPARE(send.count(), 0);
        QVERIFY(host->isVisible());

        // The button does not judge the text: with an empty field it is still enabled, and a click
        // still emits sendRequested.
        QVERIFY(box->sendButton()->isEnabled());
        QCOMPARE(box->sendButton()->text(), QStringLiteral("发送"));
        QTest::mouseClick(box->sendButton(), Qt::LeftButton);
        QCOMPARE(send.count(), 1);
        // The text is the host's to read and clear; the focus stays in the field.
        QCOMPARE(box->input()->text(), text);
        QVERIFY(box->input()->hasFocus());
    }

    void commentBarFollowsTheTheme_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light to dark") << true;
        QTest::newRow("dark to light") << false;
    }
    void commentBarFollowsTheTheme()
    {
        QFETCH(bool, dark);
        const AppTheme &from = dark ? AppThemes::lightTheme() : AppThemes::darkTheme();
        const AppTheme &to = dark ? AppThemes::darkTheme() : AppThemes::lightTheme();
        // The box is built under the opposite theme, so the colours checked below can only come
        // from the switch, not from construction.
        AppThemes::apply(*qApp, from);
        MomentCommentBox box(QStringLiteral("Alice"));
        box.resize(400, 56);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        AppThemes::apply(*qApp, to);
        QCoreApplication::processEvents();

        const QRect field = box.input()->geometry();
        const QRect button = box.sendButton()->geometry();
        // The sample points keep clear of text, whose smoothed edges would match no theme colour:
        // the bar's bottom left corner, 24 pixels in from the field's right edge, and 6 pixels in
        // from the button's left edge.
        QCOMPARE(pixelAt(box, QPoint(2, box.height() - 2)), to.pageBackground);
        QCOMPARE(pixelAt(box, QPoint(field.right() - 24, field.center().y())), to.cardColor);
        QCOMPARE(pixelAt(box, QPoint(button.left() + 6, button.center().y())), to.primaryColor);
        // Read from the palette, because drawn glyphs give no solid pixel to compare. rgb() leaves
        // the alpha out of the comparison.
        QCOMPARE(box.input()->palette().color(QPalette::PlaceholderText).rgb(), to.largeBodyColor.rgb());
        testing::saveScreenshot(box, dark ? QStringLiteral("moment_comment_box_dark")
                                          : QStringLiteral("moment_comment_box_light"));
        // The theme is applied to the application, not to the box, so it would outlast this test;
        // both rows finish on the dark one.
        AppThemes::apply(*qApp, AppThemes::darkTheme());
    }
};

// Creates the QApplication that widgets need. The moc output is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestMomentWidgets)
#include "test_moment_widgets.moc"
