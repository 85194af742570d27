/*
 * Checks the toast that ToastUtil shows over a window: when it comes and goes, what replaces or
 * dismisses it, and its colour, place, stacking and entry animation. For each test init builds an
 * 800 by 600 window and attaches it to the navigator key, and cleanup detaches and destroys it
 * again. Time is stepped through the ManualClock instead of waited for. The current toast is
 * static state of ToastUtil, so cleanup also checks that none is left for the next test. A toast
 * that has left is deleted through the event loop, hence the QPointers polled with QTRY_VERIFY.
 */
#include "core/common/toast_util.h"
#include "support/manual_clock.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QPalette>
#include <QPointer>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Puts a translucent colour over an opaque one, channel by channel, and returns an opaque result.
// Black with alpha 66 over white leaves 255 * (1 - 66/255) = 189 in each channel.
QColor blend(const QColor &over, const QColor &under)
{
    const qreal a = over.alphaF();
    return QColor::fromRgbF(over.redF() * a + under.redF() * (1 - a), over.greenF() * a + under.greenF() * (1 - a),
                            over.blueF() * a + under.blueF() * (1 - a));
}

// Compares channel by channel and ignores alpha. The default tolerance absorbs rounding in
// painting: a channel that is off by 3 passes, one off by 4 does not.
bool near(const QColor &a, const QColor &b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Measured from the toast's own font, so the height limits in placement() follow the font of the
// machine instead of fixed pixels.
int lineHeight()
{
    return QFontMetrics(ToastWidget::toastFont(QApplication::font())).height();
}

} // namespace

class TestToast : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showWithoutWindowDoesNothing();
    void windowGoneWhileToastUp();
    void leavesAfterTwoSeconds();
    void newerToastReplacesOlder();
    void tapDismissesAtOnce();
    void pillColourFollowsTheme_data();
    void pillColourFollowsTheme();
    void placement_data();
    void placement();
    void followsWindowResize();
    void staysAboveLaterChildren();
    void entrySlidesAndFadesIn();
    void saveScreenshots();

private:
    // Shows a toast and lets its entry run to the end; null when it does not settle.
    ToastWidget *showAndSettle(const QString &message);
    // Declared before the window, so it is destroyed after it: a toast still up goes with the
    // window while the clock exists. cleanup() keeps the same order.
    std::unique_ptr<ManualClock> _clock;
    std::unique_ptr<QWidget> _window;
};

void TestToast::init()
{
    _clock = std::make_unique<ManualClock>();
    _window = std::make_unique<QWidget>();
    _window->resize(800, 600);
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    ToastUtil::navigatorKey().attach(_window.get());
}

void TestToast::cleanup()
{
    ToastUtil::navigatorKey().detach();
    _window.reset();
    QVERIFY(!ToastUtil::currentToast());
    _clock.reset();
}

// Advances by exactly kEntryMs, so an entry that takes any longer gives null. The toast belongs to
// the window, so the pointer is good only while that toast lives.
ToastWidget *TestToast::showAndSettle(const QString &message)
{
    ToastUtil::show(message);
    ToastWidget *toast = ToastUtil::currentToast();
    if (!toast)
        return nullptr;
    _clock->advance(std::chrono::milliseconds(ToastWidget::kEntryMs));
    return toast->isEntryFinished() ? toast : nullptr;
}

void TestToast::showWithoutWindowDoesNothing()
{
    // cleanup() detaches once more after this, so detach() has to cope with nothing being
    // attached.
    ToastUtil::navigatorKey().detach();
    QVERIFY(!ToastUtil::navigatorKey().currentContext());
    // Counting widgets shows that no toast is created at all, not merely that none is reported as
    // current.
    const auto before = QApplication::allWidgets().size();

    ToastUtil::show(QStringLiteral("nobody sees this"));

    QVERIFY(!ToastUtil::currentToast());
    QCOMPARE(QApplication::allWidgets().size(), before);
}

void TestToast::windowGoneWhileToastUp()
{
    ToastUtil::show(QStringLiteral("hello"));
    QPointer<ToastWidget> toast = ToastUtil::currentToast();
    QVERIFY(toast);

    // The toast is a child of the window and is deleted within this call, so the checks below need
    // no turn of the event loop.
    _window.reset();

    QVERIFY(toast.isNull());
    QVERIFY(!ToastUtil::currentToast());
    QVERIFY(!ToastUtil::navigatorKey().currentContext());
    ToastUtil::show(QStringLiteral("again"));
    QVERIFY(!ToastUtil::currentToast());
}

void TestToast::leavesAfterTwoSeconds()
{
    ToastUtil::show(QStringLiteral("bye soon"));
    QPointer<ToastWidget> toast = ToastUtil::currentToast();
    QVERIFY(toast);
    QCOMPARE(toast->parentWidget(), _window.get());
    QVERIFY(toast->isVisible());

    // Stops 1 ms short of the limit; the next step reaches 2000 ms exactly, which pins both sides
    // of the boundary.
    _clock->advance(1999ms);
    QCOMPARE(ToastUtil::currentToast(), toast.data());
    QVERIFY(toast->isVisible());
    _clock->advance(1ms);
    QVERIFY(!ToastUtil::currentToast());
    // Hidden or already deleted are both accepted here. The line after it lets the event loop run
    // until the widget is really gone.
    QVERIFY(!toast || !toast->isVisible());
    QTRY_VERIFY(toast.isNull());
}

void TestToast::newerToastReplacesOlder()
{
    ToastUtil::show(QStringLiteral("A"));
    QPointer<ToastWidget> first = ToastUtil::currentToast();
    QVERIFY(first);

    _clock->advance(1500ms); // a gap, so the first toast's timers come due while the second is up

    ToastUtil::show(QStringLiteral("B"));
    QPointer<ToastWidget> second = ToastUtil::currentToast();
    QVERIFY(second);
    QVERIFY(second != first);
    QCOMPARE(second->message(), QStringLiteral("B"));
    QVERIFY(!first || !first->isVisible()); // gone at once, no exit animation
    QTRY_VERIFY(first.isNull());

    // Past when A's 2 s and 2.5 s timers would have run, well before B's own 2 s.
    _clock->advance(1200ms);
    QVERIFY(second);
    QCOMPARE(ToastUtil::currentToast(), second.data());
    QVERIFY(second->isVisible());

    // B appeared at 1500 ms and the clock now stands at 2700, so B is 1200 ms old. Another 800
    // brings it to its own 2000.
    _clock->advance(800ms);
    QVERIFY(!ToastUtil::currentToast());
    QTRY_VERIFY(second.isNull());
}

void TestToast::tapDismissesAtOnce()
{
    ToastUtil::show(QStringLiteral("tap me"));
    QPointer<ToastWidget> tapped = ToastUtil::currentToast();
    QVERIFY(tapped);
    // Leaves the tapped toast's timers pending, so that the later advance to 2700 ms in total
    // would expose one that still acts on its successor.
    _clock->advance(1500ms);

    QTest::mouseClick(tapped, Qt::LeftButton, {}, tapped->rect().topLeft() + QPoint(30, 10));
    QVERIFY(!ToastUtil::currentToast());
    QVERIFY(!tapped || !tapped->isVisible());
    QTRY_VERIFY(tapped.isNull());

    ToastUtil::show(QStringLiteral("next"));
    QPointer<ToastWidget> next = ToastUtil::currentToast();
    QVERIFY(next);
    _clock->advance(1200ms); // past the tapped toast's timers
    QCOMPARE(ToastUtil::currentToast(), next.data());

    // A press that ends off the pill is no tap.
    QTest::mousePress(next, Qt::LeftButton, {}, QPoint(10, 10));
    // Both events go to the same widget, but this one lies 50 px outside its top left corner, so a
    // press alone must not dismiss.
    QTest::mouseRelease(next, Qt::LeftButton, {}, QPoint(-50, -50));
    QCOMPARE(ToastUtil::currentToast(), next.data());
}

void TestToast::pillColourFollowsTheme_data()
{
    QTest::addColumn<QColor>("windowColour");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QColor>("pill");

    // The top byte is the alpha, 0xEE or 238 of 255, about 93% opaque. fromRgba() keeps it, while
    // the QColor constructor taking a QRgb would drop it.
    const QColor darkPill = QColor::fromRgba(0xEE2C2C2E);
    const QColor lightPill = QColor::fromRgba(0xEE1C1C1E);
    QTest::newRow("white") << QColor(Qt::white) << false << lightPill;
    QTest::newRow("near black") << QColor(0x17, 0x18, 0x22) << true << darkPill;
    // This row and the next sit on both sides of the switch: a window lightness below 128 counts
    // as dark.
    QTest::newRow("lightness 127") << QColor(127, 127, 127) << true << darkPill;
    QTest::newRow("lightness 128") << QColor(128, 128, 128) << false << lightPill;
}

void TestToast::pillColourFollowsTheme()
{
    QFETCH(QColor, windowColour);
    QFETCH(bool, dark);
    QFETCH(QColor, pill);

    // The window colour is set before the toast is shown, so this covers the choice made for a new
    // toast, not a theme change under one.
    QPalette palette = _window->palette();
    palette.setColor(QPalette::Window, windowColour);
    _window->setPalette(palette);
    _window->setAutoFillBackground(true);

    ToastWidget *toast = showAndSettle(QStringLiteral("colour"));
    QVERIFY(toast);
    QCOMPARE(toast->isDark(), dark);
    QCOMPARE(toast->pillColor(), pill);

    // Left of the centred text the pill is translucent over its own shadow (26% black) over the window.
    const QImage shot = _window->grab().toImage();
    const QRect r = toast->geometry();
    // The text has 20 px of padding on each side, so 10 px in from the edge hits the pill and no
    // glyph.
    const QColor painted = shot.pixelColor(r.left() + 10, r.center().y());
    // On white the shadow gives 189, and the light pill's red is then 28 * 0.933 + 189 * 0.067,
    // about 39.
    const QColor expected = blend(pill, blend(QColor(0, 0, 0, 66), windowColour));
    QVERIFY2(near(painted, expected), qPrintable(painted.name() + QLatin1String(" vs ") + expected.name()));
}

void TestToast::placement_data()
{
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("wraps");

    const QString longText = QStringLiteral("a long message that cannot fit on one line ").repeated(8);
    QTest::newRow("short") << 800 << QStringLiteral("登录成功！") << false;
    // An odd width leaves a remainder that may not split evenly, which exercises the rounding of
    // the centring.
    QTest::newRow("short, wide window") << 1333 << QStringLiteral("saved") << false;
    QTest::newRow("empty") << 800 << QString() << false;
    QTest::newRow("markup is literal") << 800 << QStringLiteral("<b>bold</b> &amp;") << false;
    QTest::newRow("long words") << 800 << longText << true;
    QTest::newRow("long, no spaces") << 801 << QStringLiteral("很长的消息").repeated(40) << true;
    // Neither half comes near the full width; the newline alone must give two lines.
    QTest::newRow("line break") << 800 << QStringLiteral("first\nsecond") << true;
}

void TestToast::placement()
{
    QFETCH(int, windowWidth);
    QFETCH(QString, message);
    QFETCH(bool, wraps);

    _window->resize(windowWidth, 600);
    ToastWidget *toast = showAndSettle(message);
    QVERIFY(toast);
    QCOMPARE(toast->message(), message);

    const QRect r = toast->geometry();
    QCOMPARE(r, toast->restingGeometry());
    const int band = windowWidth - 2 * ToastWidget::kSideMargin;
    QCOMPARE(r.top(), 32);
    QVERIFY(r.left() >= 24);
    // Uses left plus width because QRect::right() is one pixel less than the true edge.
    QVERIFY(r.left() + r.width() <= windowWidth - 24);
    const int leftGap = r.left() - 24;
    const int rightGap = windowWidth - 24 - (r.left() + r.width());
    // An odd remainder cannot be halved: 1333 - 48 leaves 1285, and a pill 200 wide would leave
    // 1085, split into 542 and 543.
    QVERIFY2(std::abs(leftGap - rightGap) <= 1, qPrintable(QStringLiteral("%1 vs %2").arg(leftGap).arg(rightGap)));

    const QFontMetrics metrics(ToastWidget::toastFont(QApplication::font()));
    if (wraps) {
        QVERIFY(r.height() >= 2 * lineHeight() + 24);
    } else {
        QVERIFY(r.height() >= lineHeight() + 24);
        // With a line height of 16 a single line must be at least 40 and below 64 high, the 24
        // being vertical padding.
        QVERIFY(r.height() < 2 * lineHeight() + 24);
        // As wide as the text (drawn literally, so markup counts) plus padding.
        QVERIFY(r.width() < band);
        // The 40 is horizontal padding, so the empty message still gives a pill about 40 wide.
        QVERIFY(std::abs(r.width() - (metrics.horizontalAdvance(message) + 40)) <= 2);
    }
}

void TestToast::followsWindowResize()
{
    ToastWidget *toast = showAndSettle(QStringLiteral("resize"));
    QVERIFY(toast);
    const int width = toast->width();

    _window->resize(1200, 700);
    QCOMPARE(toast->width(), width);
    // Checked straight after the resize with no clock step, so the toast has to be centred again
    // as part of it.
    QVERIFY(std::abs((toast->x() - 24) - (1200 - 24 - toast->x() - toast->width())) <= 1);
    QCOMPARE(toast->y(), 32);
}

void TestToast::staysAboveLaterChildren()
{
    ToastWidget *toast = showAndSettle(QStringLiteral("on top"));
    QVERIFY(toast);
    // A child added later is stacked above its siblings and this one covers the whole window, so
    // the toast has to raise itself again. That may take an event loop turn, hence the QTRY.
    auto *page = new QWidget(_window.get());
    page->setGeometry(_window->rect());
    page->show();
    QTRY_COMPARE(_window->childAt(toast->geometry().center()), static_cast<QWidget *>(toast));
}

void TestToast::entrySlidesAndFadesIn()
{
    ToastUtil::show(QStringLiteral("hello"));
    ToastWidget *toast = ToastUtil::currentToast();
    QVERIFY(toast);
    QVERIFY(toast->opacity() < 0.5);
    QVERIFY(toast->y() < 32);
    // The toast starts at most half its height above its resting place, rounded up: a height of 41
    // allows 21 px.
    QVERIFY(toast->y() >= 32 - (toast->height() + 1) / 2);
    const int startY = toast->y();

    // Two integer halves add up to kEntryMs only if it is even; an odd value would leave the entry
    // 1 ms short at the end.
    _clock->advance(std::chrono::milliseconds(ToastWidget::kEntryMs / 2));
    QVERIFY(!toast->isEntryFinished());
    QVERIFY(toast->opacity() > 0.5 && toast->opacity() < 1.0);
    QVERIFY(toast->y() > startY);

    _clock->advance(std::chrono::milliseconds(ToastWidget::kEntryMs / 2));
    QVERIFY(toast->isEntryFinished());
    QCOMPARE(toast->opacity(), 1.0);
    QCOMPARE(toast->y(), 32);
}

void TestToast::saveScreenshots()
{
    const QString dir = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR");
    if (dir.isEmpty())
        QSKIP("ORVANE_SCREENSHOT_DIR not set");
    QVERIFY(QDir().mkpath(dir));

    const struct {
        const char *name;
        QColor background;
    } themes[] = {{"toast_light.png", QColor(0xF5, 0xF5, 0xF7)}, {"toast_dark.png", QColor(0x17, 0x18, 0x22)}};
    for (const auto &theme : themes) {
        QPalette palette = _window->palette();
        palette.setColor(QPalette::Window, theme.background);
        _window->setPalette(palette);
        _window->setAutoFillBackground(true);
        // The first round's toast need not be dismissed, since the next show replaces it.
        QVERIFY(showAndSettle(QStringLiteral("登录成功！")));
        QVERIFY(_window->grab().save(QDir(dir).filePath(QLatin1String(theme.name))));
    }
}

QTEST_MAIN(TestToast)
#include "test_toast.moc"
