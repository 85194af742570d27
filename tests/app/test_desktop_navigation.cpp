/*
 * Checks where a pushed location opens, in the router, in the detail pane's own navigator, as a
 * dialog or as a popover, and how its result gets back to whoever awaits the push. Most tests
 * build a NavFixture, a small window with a router on the left and a detail pane on the right, and
 * push from a widget inside one of them. The pushed task stays pending until the page closes, so
 * it is tracked and its outcome read later. Page factories are registered for the whole process,
 * so a test that adds one of its own takes it out again at the end.
 */
#include "app/app_router.h"
#include "app/my_app.h"
#include "core/common/provider_container.h"
#include "shared/navigation/desktop_detail_pane.h"
#include "shared/navigation/desktop_nested_navigator.h"
#include "shared/navigation/desktop_page_resolver.h"
#include "shared/navigation/desktop_pane_providers.h"
#include "shared/navigation/responsive_util.h"
#include "shared/widgets/desktop_empty_panel.h"
#include "shared/widgets/overlay_layer.h"
#include "test_support_tasks.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QTest>

namespace {

// A page that remembers the arguments it was built with.
QWidget *argsPage(const QString &name, const QVariantMap &args)
{
    // Stands in for a real page: the object name tells which path was built and the "args"
    // property what it was given. It has no parent, so whoever receives it must take ownership.
    auto *page = new QLabel(name);
    page->setObjectName(name);
    page->setProperty("args", args);
    return page;
}

void registerPages()
{
    for (const char *path : {"/settings", "/recharge_success", "/user_profile", "/group_info", "/friend_selector",
                             "/about_us"}) {
        // The factory runs long after this loop has moved on, so it holds its own copy of the
        // path.
        const QString p = QString::fromLatin1(path);
        DesktopPageResolver::setPageFactory(p, [p](const QVariantMap &args) { return argsPage(p, args); });
    }
}

// A window with the router's view in its left part and, beside it, a
// detail pane, plus a widget that belongs to neither.
struct NavFixture {
    // Each test gets its own signed-in state, router and window. The selection that drives the
    // pane lives in ref, so tests do not see each other's contacts.
    explicit NavFixture(QSize size)
        : ref(std::optional<QString>(QStringLiteral("tok")))
        , router(ref, []() { return std::optional<QString>(QStringLiteral("1")); })
    {
        // Tests look at the current page straight after a push or pop, so the switch must not be
        // animated.
        router.view()->setAnimated(false);
        // ResponsiveUtil's calls are static and are given no router, so this fixture's router is
        // installed before any test pushes.
        MyApp::installNavigation(router);
        router.registry().setPageFactory(QStringLiteral("/"), [](const RouteArgs &, const PageNavigation &) {
            return new QWidget;
        });
        // The factory for "/" has to be in place first. This page is what rootContext() returns
        // and what the tests expect the router to stay on.
        router.go(QStringLiteral("/"));
        router.view()->setParent(&window);
        // The pane follows the selected contact. contactPaneLocation turns the selection into a
        // location, for instance "group_info:9" into "/group_info?id=9"; with no selection the
        // pane shows its placeholder.
        pane = new DesktopDetailPane(selectedContactRouteProvider(ref), QStringLiteral("空"), QStringLiteral("提示"),
                                     contactPaneLocation, &window);
        // Belongs to the window but lies in neither the router's view nor the pane, so a push from
        // it finds no navigator around it.
        loose = new QWidget(&window);
        window.resize(size);
        // The router keeps 300 pixels and the pane gets the rest, so a window 1100 wide leaves the
        // pane 800.
        router.view()->setGeometry(0, 0, 300, size.height());
        pane->setGeometry(300, 0, size.width() - 300, size.height());
        loose->setGeometry(0, 0, 10, 10);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }
    // Runs before any member is destroyed, so the pane lets go of its navigator while the window,
    // the router and the provider still exist.
    ~NavFixture() { selectedContactRouteProvider(ref).setValue(std::nullopt); }

    QWidget *rootContext() const { return router.view()->currentPage(); }
    // More than a getter: it selects contact 5, which makes the pane build its navigator. Before
    // this call navigator() is null.
    QWidget *paneContext()
    {
        selectedContactRouteProvider(ref).setValue(QStringLiteral("user_profile:5"));
        return pane->navigator()->currentPage();
    }
    // Null both when the window has no overlay layer yet and when nothing is open in it.
    [[nodiscard]] OverlayEntry *topEntry() const
    {
        OverlayLayer *layer = OverlayLayer::find(&window);
        return layer ? layer->topEntry() : nullptr;
    }

    // Members are destroyed from the last to the first. The window goes before the router and the
    // provider, and takes the router's view, the pane and the loose widget with it as its
    // children.
    ProviderContainer ref;
    AppRouter router;
    QWidget window;
    DesktopDetailPane *pane = nullptr;
    QWidget *loose = nullptr;
};

} // namespace

// The fixtures are new for each test, but the factories from initTestCase are shared by all of
// them.
class TestDesktopNavigation final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Without this, dialogs and popovers would animate, while the tests read their geometry
        // right after opening them.
        OverlayLayer::setAnimationsEnabled(false);
        registerPages();
    }

    void pushLandsByPrefix_data()
    {
        // Each row says how wide the window is, which widget the push starts from, where the page
        // should land and, for an overlay, the size of its card.
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("lands");
        QTest::addColumn<QSize>("box");
        const QSize none;
        // 719 is the last narrow width and 720 the first desktop one.
        QTest::newRow("narrow settings") << 719 << "root" << "/settings" << "router" << none;
        QTest::newRow("narrow profile") << 700 << "root" << "/user_profile?id=7" << "router" << none;
        // In a narrow window even a push from inside the pane goes to the router.
        QTest::newRow("narrow recharge from pane") << 700 << "pane" << "/recharge" << "router" << none;
        // Desktop width alone does not turn a page into a dialog: from the router's own page it
        // still goes to the router.
        QTest::newRow("desktop settings at 720") << 720 << "root" << "/settings" << "router" << none;
        QTest::newRow("desktop settings in pane") << 1100 << "pane" << "/settings" << "pane" << none;
        // The same path as in the row above, but with no navigator around the widget the page gets
        // a dialog.
        QTest::newRow("desktop no navigator") << 1100 << "loose" << "/settings" << "dialog" << QSize(520, 600);
        // This path opens in a dialog even though the push comes from the pane, which could have
        // shown it; its card is smaller than the general one.
        QTest::newRow("recharge_success dialog") << 1100 << "pane" << "/recharge_success?price=5" << "dialog"
                                                 << QSize(420, 560);
        QTest::newRow("friend selector dialog") << 1100 << "root" << "/friend_selector" << "dialog" << QSize(420, 560);
        QTest::newRow("profile popover") << 1100 << "pane" << "/user_profile?id=7" << "popover" << QSize(310, 490);
    }
    void pushLandsByPrefix()
    {
        QFETCH(int, width);
        QFETCH(QString, from);
        QFETCH(QString, location);
        QFETCH(QString, lands);
        QFETCH(QSize, box);
        NavFixture f(QSize(width, 700));
        QWidget *context = from == QLatin1String("root") ? f.rootContext()
                           : from == QLatin1String("pane") ? f.paneContext()
                                                           : f.loose;
        QVERIFY(context);
        // Read after the context is chosen, because choosing "pane" is what creates the navigator,
        // and before the push, which may add a page.
        const int paneDepth = f.pane->navigator() ? f.pane->navigator()->depth() : 0;
        // The task ends when the page is closed, so awaiting it here would never return. track()
        // lets it run and records the outcome.
        auto outcome = track(ResponsiveUtil::push(context, location));
        QApplication::processEvents();

        if (lands == QLatin1String("router")) {
            QCOMPARE(f.router.currentLocation(), location);
            QVERIFY(!f.topEntry());
            // The value given to pop must reach the code that awaited the push.
            f.router.pop(QStringLiteral("done"));
            QTRY_VERIFY(outcome->done);
            QCOMPARE(outcome->value.toString(), QStringLiteral("done"));
        } else if (lands == QLatin1String("pane")) {
            // The page goes on top of the pane's stack and the router does not move.
            QCOMPARE(f.pane->navigator()->depth(), paneDepth + 1);
            QCOMPARE(f.pane->navigator()->currentPage()->objectName(), QStringLiteral("/settings"));
            QCOMPARE(f.router.currentLocation(), QStringLiteral("/"));
        } else {
            OverlayEntry *entry = f.topEntry();
            QVERIFY(entry);
            QCOMPARE(entry->kind(), lands == QLatin1String("popover") ? OverlayEntry::Kind::popover
                                                                      : OverlayEntry::Kind::dialog);
            QCOMPARE(entry->cardGeometry().size(), box);
            QCOMPARE(f.router.currentLocation(), QStringLiteral("/"));
            // Dialogs are centred: a card of 520 by 600 in a window of 1100 by 700 starts at (290,
            // 50). A popover's place is tested separately.
            if (lands == QLatin1String("dialog"))
                QCOMPARE(entry->cardGeometry().topLeft(),
                         QPoint((width - box.width()) / 2, (700 - box.height()) / 2));
            // A click outside the card closes it, without a result.
            QTest::mouseClick(entry, Qt::LeftButton, {}, QPoint(2, 2));
            QTRY_VERIFY(outcome->done);
            // A dismissed overlay hands back an invalid QVariant, which the caller can tell from
            // any value a page returns.
            QVERIFY(!outcome->value.isValid());
            QVERIFY(!f.topEntry());
        }
    }

    void popoverPlacement_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<bool>("hasPoint");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QPoint>("corner");
        // The card would normally start 12 to the right of the point, but 1012 + 310 passes the
        // right edge at 1100. It goes to the left instead, at 1000 - 12 - 310 = 678. Its top is 60
        // above the point, at 40.
        QTest::newRow("flips left near right edge") << QSize(1100, 700) << true << QPoint(1000, 100) << QPoint(678, 40);
        // The left edge is 5 + 12 = 17. The top would be 5 - 60, above the window, and is held at
        // 16.
        QTest::newRow("top-left clamps") << QSize(1100, 700) << true << QPoint(5, 5) << QPoint(17, 16);
        // The top would be 650 - 60 = 590, too low for a card 490 high. It is held 16 above the
        // bottom edge, at 700 - 490 - 16 = 194.
        QTest::newRow("bottom clamps") << QSize(1000, 700) << true << QPoint(100, 650) << QPoint(112, 194);
        // With no point the card is centred: (1000 - 310) / 2 = 345 and (700 - 490) / 2 = 105.
        QTest::newRow("centred without point") << QSize(1000, 700) << false << QPoint() << QPoint(345, 105);
    }
    void popoverPlacement()
    {
        QFETCH(QSize, window);
        QFETCH(bool, hasPoint);
        QFETCH(QPoint, point);
        QFETCH(QPoint, corner);
        const QRect r = ResponsiveUtil::userProfilePopoverRect(window, hasPoint ? std::optional(point) : std::nullopt);
        QCOMPARE(r.topLeft(), corner);
        QCOMPARE(r.size(), QSize(310, 490));
    }

    void popoverAtClickPoint()
    {
        NavFixture f(QSize(1100, 700));
        // The click point is passed in screen coordinates, while the card's geometry is compared
        // in the window's. The result must match the first placement row, wherever the window
        // happens to be on the screen.
        const QPoint screen = f.window.mapToGlobal(QPoint(1000, 100));
        auto outcome = track(ResponsiveUtil::push(f.paneContext(), QStringLiteral("/user_profile?id=7"), screen));
        OverlayEntry *entry = f.topEntry();
        QVERIFY(entry);
        QCOMPARE(entry->cardGeometry(), QRect(678, 40, 310, 490));
        QCOMPARE(entry->barrierLabel(), QStringLiteral("UserProfilePopover"));
        QCOMPARE(entry->content()->objectName(), QStringLiteral("/user_profile"));
        // Desktop profile pages always get source 1.
        QCOMPARE(entry->content()->property("args").toMap().value(QStringLiteral("source")).toInt(), 1);
        const QString dir = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR", QDir::tempPath());
        // Saving an image does not create folders, so the target folder is made first.
        QDir().mkpath(dir);
        QVERIFY(f.window.grab().save(dir + QStringLiteral("/user_profile_popover.png")));
        // A click inside the card leaves it open.
        QTest::mouseClick(entry, Qt::LeftButton, {}, QPoint(700, 100));
        // The card spans 678 to 987 across and 40 to 529 down, so (700, 100) is inside it.
        QVERIFY(!entry->isClosed());
        // Popping from the card's content closes the popover and so ends the awaited push.
        ResponsiveUtil::pop(entry->content());
        QTRY_VERIFY(outcome->done);
    }

    void dialogPopReturnsResult()
    {
        NavFixture f(QSize(1100, 700));
        auto outcome = track(ResponsiveUtil::push(f.loose, QStringLiteral("/about_us")));
        OverlayEntry *entry = f.topEntry();
        QVERIFY(entry);
        // The pop starts from the page inside the dialog, and its value travels to the caller as a
        // QVariant.
        ResponsiveUtil::pop(entry->content(), 42);
        QTRY_VERIFY(outcome->done);
        QCOMPARE(outcome->value.toInt(), 42);
    }

    void paneLocationChangeDiscardsPushedPages()
    {
        NavFixture f(QSize(1100, 700));
        QWidget *context = f.paneContext();
        DesktopNestedNavigator *nav = f.pane->navigator();
        auto outcome = track(ResponsiveUtil::push(context, QStringLiteral("/settings")));
        // The contact's own page and the pushed one.
        QCOMPARE(nav->depth(), 2);
        // Choosing another contact keeps the navigator itself but replaces its whole stack, so the
        // pointer taken above stays good while the pages in it do not.
        selectedContactRouteProvider(f.ref).setValue(QStringLiteral("group_info:9"));
        QCOMPARE(f.pane->navigator(), nav);
        QCOMPARE(nav->depth(), 1);
        QCOMPARE(nav->location(), QStringLiteral("/group_info?id=9"));
        // The location's "id" arrives at the page under the name groupId.
        QCOMPARE(nav->currentPage()->property("args").toMap().value(QStringLiteral("groupId")).toString(),
                 QStringLiteral("9"));
        // The pushed page was thrown away, not popped. Whoever awaited it must still be released,
        // with no result, or would wait forever.
        QTRY_VERIFY(outcome->done);
        QVERIFY(!outcome->value.isValid());
        // Back to nothing: the placeholder.
        selectedContactRouteProvider(f.ref).setValue(std::nullopt);
        QVERIFY(!f.pane->navigator());
        QVERIFY(f.pane->placeholder());
    }

    void popInsidePane()
    {
        NavFixture f(QSize(1100, 700));
        // The comma makes paneContext() run first; its page is not needed, but without the call
        // there would be no navigator to fetch.
        DesktopNestedNavigator *nav = (f.paneContext(), f.pane->navigator());
        auto outcome = track(ResponsiveUtil::push(nav->currentPage(), QStringLiteral("/settings")));
        QWidget *settings = nav->currentPage();
        // The pane is 800 wide here, yet the page is held to the navigator's maximum width.
        QCOMPARE(settings->width(), DesktopNestedNavigator::kMaxPageWidth);
        ResponsiveUtil::pop(settings, QStringLiteral("saved"));
        QCOMPARE(nav->depth(), 1);
        QTRY_VERIFY(outcome->done);
        QCOMPARE(outcome->value.toString(), QStringLiteral("saved"));
        QCOMPARE(f.router.currentLocation(), QStringLiteral("/"));
    }

    // A page opened in a pane leaves through the pane: a replacement keeps
    // whoever awaits the page, and pop hands them the result.
    void pageNavigationInsidePane()
    {
        PageNavigation captured;
        // The factory writes to the local captured each time it builds a page, so the variable
        // always holds the navigation of the latest "/bill". It refers to that local, so it must
        // be removed before the test returns.
        PageRegistry::instance().setPageFactory(QStringLiteral("/bill"),
                                                [&captured](const RouteArgs &args, const PageNavigation &nav) {
                                                    captured = nav;
                                                    return argsPage(QStringLiteral("/bill"), args);
                                                });
        NavFixture f(QSize(1100, 700));
        QWidget *context = f.paneContext();
        DesktopNestedNavigator *nav = f.pane->navigator();
        auto outcome = track(ResponsiveUtil::push(context, QStringLiteral("/bill")));
        QCOMPARE(nav->depth(), 2);
        QVERIFY(captured.canPop());

        // Becomes null when the replaced page is deleted, which may happen a little after the
        // replacement; hence the waiting check below.
        QPointer<QWidget> first = nav->currentPage();
        captured.replace(QStringLiteral("/settings"), {});
        // Still 2: the new page took the old one's place instead of going on top.
        QCOMPARE(nav->depth(), 2);
        QCOMPARE(nav->currentPage()->objectName(), QStringLiteral("/settings"));
        QTRY_VERIFY(first.isNull());
        // Replacing is not leaving, so the first push stays pending until the page that took over
        // is popped.
        QVERIFY(!outcome->done);
        // The replaced page's navigation went with it.
        QVERIFY(!captured.canPop());
        ResponsiveUtil::pop(nav->currentPage(), QStringLiteral("kept"));
        QTRY_VERIFY(outcome->done);
        QCOMPARE(outcome->value.toString(), QStringLiteral("kept"));

        auto second = track(ResponsiveUtil::push(context, QStringLiteral("/bill")));
        // The second push built "/bill" again, so captured now belongs to the new page and can pop
        // it with a result.
        captured.pop(7);
        QCOMPARE(nav->depth(), 1);
        QTRY_VERIFY(second->done);
        QCOMPARE(second->value.toInt(), 7);
        PageRegistry::instance().setPageFactory(QStringLiteral("/bill"), {});
    }

    // The desktop resolver has no entry for some routes, whatever the router attaches.
    void routerOnlyPathStaysUnknownOnDesktop()
    {
        // Registered with the router's registry alone; the desktop resolver must not pick it up
        // from there.
        PageRegistry::instance().setPageFactory(QStringLiteral("/chat"), [](const RouteArgs &, const PageNavigation &) {
            return argsPage(QStringLiteral("/chat"), {});
        });
        // The page comes without a parent, so the test owns it.
        std::unique_ptr<QWidget> w(getPageForRoute(QStringLiteral("/chat?id=5")));
        QVERIFY(qobject_cast<UnknownRoutePage *>(w.get()));
        QVERIFY(!DesktopPageResolver::argumentsFor(QStringLiteral("/chat?id=5")));
        NavFixture f(QSize(1100, 700));
        // The same location through the router does find the page, which shows that the factory
        // was there all along.
        f.router.push(QStringLiteral("/chat?id=5"));
        QCOMPARE(f.router.view()->currentPage()->objectName(), QStringLiteral("/chat"));
        PageRegistry::instance().setPageFactory(QStringLiteral("/chat"), {});
    }

    void unknownRouteBack_data()
    {
        // The back button depends on whether there is something to go back to, not on the route.
        QTest::addColumn<QString>("shownIn");
        QTest::addColumn<bool>("hasBack");
        QTest::newRow("pushed in a pane") << "pane" << true;
        QTest::newRow("first page of a pane") << "pane root" << false;
        QTest::newRow("dialog") << "dialog" << true;
    }
    void unknownRouteBack()
    {
        QFETCH(QString, shownIn);
        QFETCH(bool, hasBack);
        NavFixture f(QSize(1100, 700));
        std::shared_ptr<TaskOutcome> outcome;
        QWidget *shown = nullptr;
        if (shownIn == QLatin1String("pane root")) {
            // The unknown page is now the pane's first, with nothing beneath it. Nothing was
            // pushed, so outcome stays null and the test stops after checking the button.
            selectedContactRouteProvider(f.ref).setValue(QStringLiteral("nowhere"));
            shown = f.pane->navigator()->currentPage();
        } else if (shownIn == QLatin1String("pane")) {
            outcome = track(ResponsiveUtil::push(f.paneContext(), QStringLiteral("/nowhere")));
            shown = f.pane->navigator()->currentPage();
        } else {
            outcome = track(ResponsiveUtil::push(f.loose, QStringLiteral("/nowhere")));
            QVERIFY(f.topEntry());
            shown = f.topEntry()->content();
        }
        auto *page = qobject_cast<UnknownRoutePage *>(shown);
        QVERIFY(page);
        // A widget counts as visible only when its parents are shown too, which the fixture has
        // seen to by showing the window.
        QCOMPARE(page->backButton()->isVisible(), hasBack);
        if (!hasBack)
            return;
        QCOMPARE(page->backButton()->text(), QStringLiteral("返回"));
        QTest::mouseClick(page->backButton(), Qt::LeftButton);
        QTRY_VERIFY(outcome->done);
        // The button has to work in both places: in the pane it pops back to the first page, in a
        // dialog it closes the overlay.
        if (shownIn == QLatin1String("pane"))
            QCOMPARE(f.pane->navigator()->depth(), 1);
        else
            QTRY_VERIFY(!f.topEntry());
        QCOMPARE(f.router.currentLocation(), QStringLiteral("/"));
    }

    void focusStaysInsidePane()
    {
        // Two fields, so that Tab from the last one must either wrap round to the first or leave
        // the page.
        DesktopPageResolver::setPageFactory(QStringLiteral("/bind_phone"), [](const QVariantMap &) {
            auto *page = new QWidget;
            auto *box = new QVBoxLayout(page);
            for (const char *name : {"phone", "code"}) {
                auto *field = new QLineEdit;
                field->setObjectName(QString::fromLatin1(name));
                box->addWidget(field);
            }
            return page;
        });
        NavFixture f(QSize(1100, 700));
        // A field in the same window but outside the pane, giving Tab somewhere else it could go.
        auto *outside = new QLineEdit(&f.window);
        outside->setGeometry(0, 600, 100, 30);
        outside->show();
        // A selection without a colon is just the name of a path, here "/bind_phone".
        selectedContactRouteProvider(f.ref).setValue(QStringLiteral("bind_phone"));
        QWidget *page = f.pane->navigator()->currentPage();
        auto *code = page->findChild<QLineEdit *>(QStringLiteral("code"));
        // A field has the keyboard focus only while its window is the active one.
        QApplication::setActiveWindow(&f.window);
        code->setFocus();
        QTRY_VERIFY(code->hasFocus());
        // From the last field Tab must return to the pane's first field, not move on to the one
        // outside.
        QTest::keyClick(code, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), page->findChild<QLineEdit *>(QStringLiteral("phone")));
        DesktopPageResolver::setPageFactory(QStringLiteral("/bind_phone"), {});
    }

    void resolver_data()
    {
        // An empty key checks the page alone, "text" checks the unknown page's message, and any
        // other key is looked up among the page's arguments.
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // The path is known, but the location is read for "id", so a groupId given directly is
        // lost and the argument stays empty.
        QTest::newRow("group_info ignores groupId") << "/group_info?groupId=3" << "/group_info" << "groupId" << "";
        QTest::newRow("group_info by id") << "/group_info?id=3" << "/group_info" << "groupId" << "3";
        QTest::newRow("friend selector") << "/friend_selector" << "/friend_selector" << "" << "";
        QTest::newRow("chat is unknown") << "/chat?id=5" << "UnknownRoutePage" << "text" << "未知路由: /chat";
        QTest::newRow("switch account not attached") << "/switch_account" << "UnknownRoutePage" << "text"
                                                     << "未知路由: /switch_account";
        QTest::newRow("made-up path") << "/nowhere" << "UnknownRoutePage" << "text" << "未知路由: /nowhere";
    }
    void resolver()
    {
        QFETCH(QString, location);
        QFETCH(QString, page);
        QFETCH(QString, key);
        QFETCH(QString, value);
        std::unique_ptr<QWidget> w(getPageForRoute(location));
        // A wrong page ends the test here, so the cast below is reached only by rows whose page
        // carries the expected name.
        QCOMPARE(w->objectName(), page);
        if (key == QLatin1String("text"))
            QCOMPARE(static_cast<UnknownRoutePage *>(w.get())->text(), value);
        else if (!key.isEmpty())
            QCOMPARE(w->property("args").toMap().value(key).toString(), value);
    }

    void resolverDefaults_data()
    {
        // The expected value is a QVariant so that an argument that is absent can be told from one
        // that is an empty string.
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("category name") << "/premium_number_category" << "name" << QVariant(QStringLiteral("靓号分类"));
        // Without a number in the location the page still gets the argument, as an empty string.
        QTest::newRow("detail number") << "/premium_number_detail" << "number" << QVariant(QString());
        QTest::newRow("system content title") << "/chat_system_content" << "title" << QVariant(QStringLiteral("详情"));
        QTest::newRow("agreement title") << "/agreement" << "title" << QVariant(QStringLiteral("协议"));
        // A title in the location wins over the default of the row above.
        QTest::newRow("agreement given title") << "/agreement?title=abc" << "title" << QVariant(QStringLiteral("abc"));
        // The chat's dialog sends into its conversation; the me tab's opening names none.
        QTest::newRow("favorites keeps target") << "/favorites?targetSessionId=p2p_1_2" << "targetSessionId"
                                                << QVariant(QStringLiteral("p2p_1_2"));
        QTest::newRow("favorites keeps an empty target") << "/favorites?targetSessionId=" << "targetSessionId"
                                                         << QVariant(QString());
        // Nothing is filled in here: looking up the key gives an invalid QVariant, unlike the row
        // above, where the key is present but empty.
        QTest::newRow("favorites without target") << "/favorites" << "targetSessionId" << QVariant();
    }
    void resolverDefaults()
    {
        QFETCH(QString, location);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        NavFixture f(QSize(1100, 700)); // installs the router's signed-in user
        const auto args = DesktopPageResolver::argumentsFor(location);
        // Empty for a path the resolver does not know, so this must hold before the arguments are
        // read.
        QVERIFY(args);
        QCOMPARE(args->value(key), value);
    }
};

QTEST_MAIN(TestDesktopNavigation)
#include "test_desktop_navigation.moc"
