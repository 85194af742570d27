/*
 * Drives the glass navigation bar with synthetic mouse input and a hand-moved clock, then checks
 * which tab it lands on and where its indicator stands. The physics functions are tested alone;
 * the gesture tests press, move and release over a 400-wide bar and read the result from the tab
 * controller and the bar's alignment. Time enters in two ways: moves and releases advance the
 * manual clock first, while the indicator's animation is stepped by calling advance with seconds.
 * Later tests render single tab items into images and measure pixels.
 */
#include "core/theme/app_themes.h"
#include "shared/widgets/desktop_nav_rail.h"
#include "shared/widgets/orvane_hydro_glass_nav_bar.h"
#include "shared/widgets/tab_controller.h"
#include "support/manual_clock.h"

#include <QApplication>
#include <QDir>
#include <QTest>

namespace {

// A 400-wide bar whose clock the test moves.
struct BarFixture {
    explicit BarFixture(int initial = 0)
        : controller(4, initial)
    {
        QList<QWidget *> items;
        for (int i = 0; i < 4; ++i)
            items << new MainTabItem(i, mainTabLabels()[i], MainTabItem::Style::bar);
        bar = new OrvaneHydroGlassNavBar(&controller, 4, items, &host);
        host.resize(400, 64);
        // Placed by hand, so each of the four tabs covers 100 px and y = 32 is mid-height; the
        // tests' x values rest on this.
        bar->setGeometry(0, 0, 400, 64);
        host.show();
        (void)QTest::qWaitForWindowExposed(&host);
    }

    void press(double x) { QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(int(x), 32)); }
    void moveTo(double x, qint64 afterMs)
    {
        clock.advance(std::chrono::milliseconds(afterMs));
        // Built by hand so that it carries the left button as held and keeps a fractional x. Sent
        // straight to the bar, it also arrives for positions outside it, such as x = 900.
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 32), bar->mapToGlobal(QPointF(x, 32)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
    }
    void release(double x, qint64 afterMs)
    {
        clock.advance(std::chrono::milliseconds(afterMs));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(int(x), 32));
    }
    // A drag from one x to another in steps of 10 ms each.
    void drag(double from, double to, int steps, qint64 stepMs)
    {
        // Leaves the button held, so the caller decides when to release. Counting from 1 makes the
        // last move land exactly on the end: 20 to 120 in 5 steps visits 40, 60, 80, 100, 120,
        // with stepMs passing before each.
        press(from);
        for (int i = 1; i <= steps; ++i)
            moveTo(from + (to - from) * i / steps, stepMs);
    }

    // Members are destroyed in reverse order, so the host goes first, while the controller and
    // clock that the bar works with are still alive.
    ManualClock clock;
    TabController controller;
    QWidget host;
    OrvaneHydroGlassNavBar *bar = nullptr;
};

} // namespace

class TestGlassNavBar final : public QObject {
    Q_OBJECT

private slots:
    void computeTargetIndex_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("velocity");
        QTest::addColumn<int>("index");
        // 0.3 of the width falls in quarter 1, as 0.3 * 4 = 1.2. The fling limit is exclusive:
        // 0.31 moves one tab on, exactly 0.3 does not.
        QTest::newRow("slow at 30%") << 0.3 << 0.0 << 1;
        QTest::newRow("fling right from 30%") << 0.3 << 0.31 << 2;
        QTest::newRow("velocity 0.3 is not a fling") << 0.3 << 0.3 << 1;
        QTest::newRow("fling left from tab 0") << 0.05 << -2.0 << 0;
        QTest::newRow("fling right from last") << 0.99 << 5.0 << 3;
        // 1.0 * 4 would give tab 4, so the result has to be held to the last index, 3.
        QTest::newRow("right edge") << 1.0 << 0.0 << 3;
        QTest::newRow("fling left from 60%") << 0.6 << -0.5 << 1;
    }
    void computeTargetIndex()
    {
        QFETCH(double, position);
        QFETCH(double, velocity);
        QFETCH(int, index);
        QCOMPARE(HydroGlassNavBarPhysics::computeTargetIndex(position, velocity), index);
    }

    void rubberBand_data()
    {
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("damped");
        QTest::newRow("inside") << 0.4 << 0.4;
        // The rows fit 0.3 of the excess with a cap of 0.3: 1.5 is 0.5 over and gives 1 + 0.15,
        // while 3.0 is 2.0 over and stops at 1.3 instead of 1.6.
        QTest::newRow("overshoot") << 1.5 << 1.15;
        QTest::newRow("overshoot capped") << 3.0 << 1.3;
        QTest::newRow("undershoot") << -0.5 << -0.15;
        QTest::newRow("undershoot capped") << -2.0 << -0.3;
    }
    void rubberBand()
    {
        QFETCH(double, position);
        QFETCH(double, damped);
        // The tolerance of qFuzzyCompare shrinks with its operands and is useless at zero; adding
        // 1 keeps both sides away from it, at 0.7 for the lowest row.
        QVERIFY(qFuzzyCompare(1 + HydroGlassNavBarPhysics::applyRubberBandResistance(position), 1 + damped));
    }

    void tap_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("index");
        QTest::newRow("60% selects 2") << 240.0 << 2;
        QTest::newRow("right edge selects 3") << 399.9 << 3;
        QTest::newRow("first quarter") << 10.0 << 0;
    }
    void tap()
    {
        QFETCH(double, x);
        QFETCH(int, index);
        BarFixture f;
        f.press(x);
        f.release(x, 50);
        QCOMPARE(f.controller.index(), index);
        QCOMPARE(f.bar->alignment(), HydroGlassNavBarPhysics::alignmentOf(index));
    }

    void tapOnSelectedOnlyRecentres()
    {
        BarFixture f(1);
        int changes = 0;
        connect(&f.controller, &TabController::indexChanged, this, [&] { ++changes; });
        f.press(150);
        f.release(150, 40);
        QCOMPARE(changes, 0);
        QCOMPARE(f.bar->alignment(), HydroGlassNavBarPhysics::alignmentOf(1));
    }

    void dragLanding_data()
    {
        QTest::addColumn<int>("initial");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<qint64>("stepMs");
        QTest::addColumn<int>("index");
        // 400 px bar: 0.225 widths/s is 90 px/s.
        QTest::newRow("slow to 30% lands on 1") << 0 << 100.0 << 120.0 << qint64(200) << 1;
        // 20 px every 10 ms is 2000 px/s, or 5 widths/s, far above the limit, so the drag goes one
        // tab past the quarter that 120 px lies in.
        QTest::newRow("fast rightward to 30% lands on 2") << 0 << 20.0 << 120.0 << qint64(10) << 2;
        QTest::newRow("leftward fling from 0 stays") << 0 << 90.0 << 10.0 << qint64(10) << 0;
        QTest::newRow("past the right end lands on 3") << 2 << 300.0 << 900.0 << qint64(200) << 3;
    }
    void dragLanding()
    {
        QFETCH(int, initial);
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(qint64, stepMs);
        QFETCH(int, index);
        BarFixture f(initial);
        f.drag(from, to, 5, stepMs);
        QVERIFY(f.bar->isDragging());
        QVERIFY(f.bar->alignment() >= -1.0 && f.bar->alignment() <= 1.0);
        f.release(to, stepMs);
        QVERIFY(!f.bar->isDragging());
        QCOMPARE(f.controller.index(), index);
        QCOMPARE(f.bar->alignment(), HydroGlassNavBarPhysics::alignmentOf(index));
    }

    void dragPastEitherEndStaysOverEndTabs()
    {
        BarFixture f(0);
        f.drag(200, -500, 5, 50);
        QCOMPARE(f.bar->alignment(), -1.0);
        f.moveTo(5000, 50);
        QCOMPARE(f.bar->alignment(), 1.0);
    }

    void indexChangeDuringDragDoesNotMoveIndicator()
    {
        BarFixture f(0);
        f.drag(30, 110, 4, 100);
        const double during = f.bar->alignment();
        f.controller.animateTo(3);
        QCOMPARE(f.bar->alignment(), during);
        // Held still before the release: no fling.
        f.release(110, 300);
        // The release overrides the index 3 set meanwhile: 110 / 400 * 4 = 1.1, so tab 1. The drag
        // ran at 200 px/s, which would have been a fling without the pause.
        QCOMPARE(f.controller.index(), 1);
        QCOMPARE(f.bar->alignment(), HydroGlassNavBarPhysics::alignmentOf(1));
    }

    void indexChangeElsewhereMovesIndicator()
    {
        BarFixture f(0);
        f.controller.animateTo(2);
        QCOMPARE(f.bar->alignment(), HydroGlassNavBarPhysics::alignmentOf(2));
        // The alignment is the target and jumps at once; drawnAlignment follows as advance is
        // called. 200 steps of 16 ms are 3.2 s, enough for position and stretch to settle.
        for (int i = 0; i < 200; ++i)
            f.bar->advance(0.016);
        QVERIFY(qAbs(f.bar->drawnAlignment() - HydroGlassNavBarPhysics::alignmentOf(2)) < 0.01);
        QCOMPARE(f.bar->indicatorScale(), QSizeF(1.0, 1.0));
    }

    void jellyStaysWithinBounds()
    {
        BarFixture f(0);
        f.controller.animateTo(3);
        double maxW = 1.0;
        double minH = 1.0;
        for (int i = 0; i < 60; ++i) {
            f.bar->advance(0.016);
            maxW = std::max(maxW, f.bar->indicatorScale().width());
            minH = std::min(minH, f.bar->indicatorScale().height());
        }
        // Without this the bounds below would also pass for an indicator that never stretched,
        // since both extremes start at 1.0.
        QVERIFY(maxW > 1.0);
        QVERIFY(maxW <= 1.27 + 1e-9);
        QVERIFY(minH >= 0.85 - 1e-9);
    }

    // Every label sits on one baseline: a label with Chinese glyphs (whose fallback font
    // is taller) as a Latin one, a selected (bold) one as an unselected one; in the bar and the rail.
    void labelsShareOneBaseline_data()
    {
        QTest::addColumn<int>("style");
        QTest::newRow("bar") << int(MainTabItem::Style::bar);
        QTest::newRow("rail") << int(MainTabItem::Style::rail);
    }
    void labelsShareOneBaseline()
    {
        QFETCH(int, style);
        AppThemes::apply(*qApp, AppThemes::lightTheme());
        // The lowest ink under the label's Latin start ("Kesto", "Zorvin"): the baseline.
        const auto baselineOf = [style](int index, bool selected) {
            MainTabItem item(index, mainTabLabels()[index], MainTabItem::Style(style));
            item.resize(item.sizeHint());
            item.setSelected(selected);
            QImage image(item.size(), QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            item.render(&image);
            int left = image.width();
            int right = -1;
            // Rows above 38 are left out so that other ink in the item is not taken for the label;
            // the alpha limit of 160 drops faint antialiased edges.
            for (int y = 38; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(image.pixel(x, y)) > 160) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
            // Stays -1 when there is no ink: left is then the image width and right is -1, so the
            // loop below visits no column. The checks on the results reject it.
            int lowest = -1;
            // Only the first third of the inked span is searched: ink from 20 to 79 gives columns
            // 20 to 39. This keeps out glyphs further right that may reach below the baseline.
            for (int y = 38; y < image.height(); ++y)
                for (int x = left; x <= left + (right - left) / 3; ++x)
                    if (qAlpha(image.pixel(x, y)) > 160)
                        lowest = y;
            return lowest;
        };
        // The measuring needs a label that starts with letters without descenders, or the lowest
        // ink would lie below the baseline.
        QVERIFY(mainTabLabels()[0].startsWith(QStringLiteral("Kesto")));
        const int reference = baselineOf(2, false);
        QVERIFY(reference > 38);
        for (const auto &[index, selected] : {std::pair{2, true}, std::pair{0, false}, std::pair{0, true}}) {
            const int b = baselineOf(index, selected);
            QVERIFY2(qAbs(b - reference) <= 1, qPrintable(QStringLiteral("tab %1%2: %3 vs %4")
                                                              .arg(index).arg(selected ? " selected" : "")
                                                              .arg(b).arg(reference)));
        }
    }

    void railBadgeFitsItsItem_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("one digit") << qint64(3) << "3";
        QTest::newRow("two digits") << qint64(42) << "42";
        QTest::newRow("capped") << qint64(1200) << "99+";
    }
    void railBadgeFitsItsItem()
    {
        QFETCH(qint64, count);
        QFETCH(QString, text);
        MainTabItem item(0, mainTabLabels()[0], MainTabItem::Style::rail);
        item.setBadgeCount(count);
        QCOMPARE(item.badgeText(), text);
        QImage image(item.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        item.render(&image);
        const QColor alert = AppThemes::lightTheme().alertColor;
        int right = -1;
        // The alpha is full in both rgb() values, so only the colour is compared; rows from 30
        // down are not searched.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).rgb() == alert.rgb())
                    right = std::max(right, x);
        // The whole pill is inside, with its rounded end short of the item's edge.
        QVERIFY(right > image.width() / 2);
        // The last two columns must be free of badge colour. The check before it rules out the -1
        // of a badge that was never drawn.
        QVERIFY2(right < image.width() - 2, qPrintable(QString::number(right)));
    }

    void screenshot()
    {
        // Asserts only that both pictures can be written; their look is for a person to judge.
        for (const bool dark : {false, true}) {
            AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
            BarFixture f(1);
            f.bar->setAutoFillBackground(true);
            const QString dir = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR", QDir::tempPath());
            QDir().mkpath(dir);
            QVERIFY(f.host.grab().save(dir + QStringLiteral("/glass_nav_bar_%1.png").arg(dark ? "dark" : "light")));
        }
    }
};

QTEST_MAIN(TestGlassNavBar)
#include "test_glass_nav_bar.moc"
