/*
 * Checks when a window counts as desktop and in which order going back is tried: the pane around
 * the widget, then the desktop handler, then the root navigator. Fakes with a page counter stand
 * in for the navigators, and a pop shows as a lower count. The handler and the root navigator are
 * process-wide and are cleared after each test.
 */
#include "shared/navigation/responsive_util.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace {

// A pane with its own page stack, as the desktop panes have.
class FakeNavigator final : public QWidget, public PageNavigator {
public:
    int pages = 1;
    QVariant lastResult;
    [[nodiscard]] bool canPop() const override { return pages > 1; }
    void pop(const QVariant &result) override
    {
        --pages;
        lastResult = result;
    }
};

// Counts as open until the first close, so a second close would show as a count of two.
class FakeDrawerPage final : public QWidget, public EndDrawerHost {
public:
    using QWidget::QWidget;
    int closed = 0;
    void closeEndDrawer() override { ++closed; }
    [[nodiscard]] bool isEndDrawerOpen() const override { return closed == 0; }
};

// Not a widget, so it cannot be met among a widget's parents and is reached only through
// setRootNavigator().
class FakeRoot final : public PageNavigator {
public:
    int pages = 1;
    [[nodiscard]] bool canPop() const override { return pages > 1; }
    void pop(const QVariant &) override { --pages; }
};

} // namespace

class TestResponsiveUtil final : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test and data row. The handlers capture locals and the root lives on a
    // test's stack, so neither may remain.
    void cleanup()
    {
        ResponsiveUtil::desktopBackHandler() = {};
        ResponsiveUtil::setRootNavigator(nullptr);
    }

    void isDesktop_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("desktop");
        // The border lies between these two rows: 720 itself already counts as desktop.
        QTest::newRow("719 is narrow") << 719 << false;
        QTest::newRow("720 is desktop") << 720 << true;
        QTest::newRow("1280 is desktop") << 1280 << true;
        QTest::newRow("360 is narrow") << 360 << false;
    }
    void isDesktop()
    {
        QFETCH(int, width);
        QFETCH(bool, desktop);
        QWidget window;
        auto *child = new QWidget(&window);
        child->resize(100, 100);
        window.resize(width, 500);
        // The child's own width does not matter; the window's does.
        QCOMPARE(ResponsiveUtil::isDesktop(child), desktop);
    }

    void isDesktopFollowsResizesAndMissingContexts()
    {
        QCOMPARE(ResponsiveUtil::isDesktop(nullptr), false);
        QCOMPARE(ResponsiveUtil::isDesktopWidth(719.9), false);
        // NaN compares false with any limit, so an undefined width has to come out as narrow.
        QCOMPARE(ResponsiveUtil::isDesktopWidth(qQNaN()), false);
        QWidget window;
        window.resize(800, 600);
        QVERIFY(ResponsiveUtil::isDesktop(&window));
        // The same window is asked again, so the answer must follow its present width.
        window.resize(700, 600);
        QVERIFY(!ResponsiveUtil::isDesktop(&window));
    }

    void popClosesTheNearestNavigatorFirst()
    {
        FakeNavigator pane;
        pane.pages = 2;
        auto *page = new QWidget(&pane);
        int handled = 0;
        ResponsiveUtil::desktopBackHandler() = [&handled]() { ++handled; };
        // The pane is found from its child and has two pages: one goes, 7 arrives as its result,
        // and the handler is not asked.
        ResponsiveUtil::pop(page, 7);
        QCOMPARE(pane.pages, 1);
        QCOMPARE(pane.lastResult, QVariant(7));
        QCOMPARE(handled, 0);
    }

    void popFallsBackToTheDesktopHandler()
    {
        // The pane keeps its single page and cannot pop, so the request passes on.
        FakeNavigator pane;
        auto *drawerPage = new FakeDrawerPage(&pane);
        auto *button = new QWidget(drawerPage);
        int handled = 0;
        FakeRoot root;
        root.pages = 2;
        ResponsiveUtil::setRootNavigator(&root);
        ResponsiveUtil::desktopBackHandler() = [&handled]() { ++handled; };
        ResponsiveUtil::pop(button);
        // One call does both: it closes the open drawer and runs the handler.
        QCOMPARE(drawerPage->closed, 1);
        QCOMPARE(handled, 1);
        QCOMPARE(pane.pages, 1);
        // The handler took it: the router keeps its pages.
        QCOMPARE(root.pages, 2);
    }

    void popWithoutHandlerUsesTheRouter()
    {
        QWidget page;
        FakeRoot root;
        ResponsiveUtil::setRootNavigator(&root);
        // Nothing to close anywhere: nothing happens.
        ResponsiveUtil::pop(&page);
        // With a single page canPop() is false and the count stays. With two, the next call brings
        // it down to one.
        QCOMPARE(root.pages, 1);
        root.pages = 2;
        ResponsiveUtil::pop(&page);
        QCOMPARE(root.pages, 1);
    }
};

QTEST_MAIN(TestResponsiveUtil)
#include "test_responsive_util.moc"
