/*
 * Registers the application's pages once for the whole run and checks the registry from three
 * sides: which paths have a factory, what building a page by path returns, and whether each
 * desktop route opens in the detail pane. One fixture, shared by the tests, stands in for the
 * start-up: it sets the global container, fills the registry and builds the router and a window
 * with the pane. The tests steer the pane through the fixture's selected location alone, and each
 * leaves it empty for the next row when its checks pass. Registry and container are process-wide,
 * so the fixture has to undo its changes to them.
 */
#include "app/app_router.h"
#include "app/main_page.h"
#include "app/my_app.h"
#include "core/common/provider_container.h"
#include "features/chat/pages/chat_page.h"
#include "support/session_fixture.h"
#include "shared/navigation/desktop_detail_pane.h"
#include "shared/navigation/desktop_nested_navigator.h"
#include "shared/navigation/desktop_page_resolver.h"
#include "shared/navigation/page_registry.h"
#include "shared/widgets/desktop_empty_panel.h"
#include "shared/widgets/overlay_layer.h"

#include <QTest>

#include <memory>

namespace {

// The pages the application attaches, the way it attaches them, and a desktop
// window with a detail pane that shows whatever location the test selects.
struct AppPagesFixture {
    // ref is bound in the initialiser list to a container made by session, which works because
    // session is declared before it and so is constructed first.
    AppPagesFixture()
        : ref(session.makeContainer(QStringLiteral("tok")))
    {
        // The diagnosis page probes the API host as it opens: keep it on the fake service.
        qputenv("ORVANE_API_URL", session.rest.service.httpUrl().toString().toUtf8());
        // The global container and the page factories come before the router and the pane, so both
        // are in place when a location first asks for a page.
        setGlobalProviderContainer(&ref);
        registerAppPages(PageRegistry::instance(), ref);
        router = std::make_unique<AppRouter>(ref, [] { return std::optional<QString>(QStringLiteral("5")); });
        // Without animation a page change is complete when the call returns, and the tests can
        // look at the result without waiting.
        router->view()->setAnimated(false);
        MyApp::installNavigation(*router);
        MainPage::install(ref, *router);
        // The window is the pane's parent and deletes it; the pane member is a plain pointer that
        // owns nothing.
        pane = new DesktopDetailPane(selected, QStringLiteral("空"), QStringLiteral("提示"), {}, &window);
        window.resize(1100, 760);
        pane->setGeometry(window.rect());
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }
    // Clearing the selection lets the pane drop its page while the router and the container still
    // exist. The factories were registered with ref and the global pointer refers to it, so both
    // are cleared before the members themselves are destroyed.
    ~AppPagesFixture()
    {
        selected.setValue(std::nullopt);
        router.reset();
        PageRegistry::instance().clearPageFactories();
        setGlobalProviderContainer(nullptr);
    }

    SessionFixture session;
    ProviderContainer &ref;
    std::unique_ptr<AppRouter> router;
    // Declared before window, and therefore destroyed after it: the pane, a child of the window,
    // refers to this provider and must not outlive it.
    StateProvider<OptionalText> selected;
    QWidget window;
    DesktopDetailPane *pane = nullptr;
};

} // namespace

class TestPageRegistry final : public QObject {
    Q_OBJECT
    std::unique_ptr<AppPagesFixture> _f;

private slots:
    void initTestCase()
    {
        // Both settings are static and have to be made before the fixture builds its pages. The
        // empty task list keeps the main page from starting its usual work.
        OverlayLayer::setAnimationsEnabled(false);
        MainPage::setStartupTasks({});
        _f = std::make_unique<AppPagesFixture>();
    }
    void cleanupTestCase() { _f.reset(); }

    // A page that goes missing from the start-up's registration shows up here.
    void applicationAttachesItsPages()
    {
        // Entries without a factory are skipped, since a path can be listed in the registry with
        // no page attached. The comparison covers order as well as content, so a page added,
        // removed or moved in the registration needs the same change in this list.
        QStringList attached;
        for (const PageEntry &e : PageRegistry::instance().entries()) {
            if (e.factory)
                attached << e.path;
        }
        QCOMPARE(attached, (QStringList{QStringLiteral("/"), QStringLiteral("/splash"), QStringLiteral("/login"),
                                        QStringLiteral("/register"), QStringLiteral("/forgot_password"),
                                        QStringLiteral("/risk_verification"), QStringLiteral("/chat"),
                                        QStringLiteral("/chat_private_video"), QStringLiteral("/chat_group_video"),
                                        QStringLiteral("/chat_settings"), QStringLiteral("/friend_group_select"),
                                        QStringLiteral("/friend_group_manage"),
                                        QStringLiteral("/new_friends"), QStringLiteral("/group_applications"),
                                        QStringLiteral("/add_friend"),
                                        QStringLiteral("/group_info"), QStringLiteral("/group_settings"),
                                        QStringLiteral("/create_group"), QStringLiteral("/edit_group_info"),
                                        QStringLiteral("/group_admin"), QStringLiteral("/group_admins"),
                                        QStringLiteral("/group_members"),
                                        QStringLiteral("/group_notice_list"), QStringLiteral("/group_member_select"),
                                        QStringLiteral("/group_qr"),
                                        QStringLiteral("/search_chat_history"), QStringLiteral("/global_search"),
                                        QStringLiteral("/user_profile"), QStringLiteral("/edit_remark"), QStringLiteral("/orvane_meeting"), QStringLiteral("/orvane_meeting_member"),
                                        QStringLiteral("/orvane_meeting_room"), QStringLiteral("/zorvin"), QStringLiteral("/my_zorvin_messages"),
                                        QStringLiteral("/publish_post"),
                                        QStringLiteral("/security_academy"), QStringLiteral("/scan_qr"),
                                        QStringLiteral("/mivo_camera"), QStringLiteral("/qr_confirm"),
                                        QStringLiteral("/edit_profile"), QStringLiteral("/favorites"), QStringLiteral("/friend_selector"),
                                        QStringLiteral("/photo_viewer"), QStringLiteral("/video_player"),
                                        QStringLiteral("/chat_system"), QStringLiteral("/chat_system_content"),
                                        QStringLiteral("/chat_history_detail"), QStringLiteral("/forward_selector"),
                                        QStringLiteral("/agreement"), QStringLiteral("/network_diagnosis"),
                                        QStringLiteral("/system_announcement")}));
    }

    // A screen that places another area's page itself (the conversation list's chat pane) asks here.
    void buildsAnAttachedPageFromItsArguments()
    {
        PageRegistry &registry = PageRegistry::instance();
        // The page is built without a parent, so the caller owns it and the unique_ptr deletes it.
        std::unique_ptr<QWidget> chat(registry.build(QStringLiteral("/chat"), {{QStringLiteral("sessionId"),
                                                                                QStringLiteral("p2p_5_9")}}));
        auto *page = qobject_cast<ChatPage *>(chat.get());
        QVERIFY(page);
        QCOMPARE(page->sessionId(), QStringLiteral("p2p_5_9"));
        // A path without an attached page and a path nobody knows give the same null, so callers
        // have to check the result before using it.
        QVERIFY(!registry.build(QStringLiteral("/user_settings"), {}));
        QVERIFY(!registry.build(QStringLiteral("/no_such_page"), {}));
    }

    // Qt Test calls this after initTestCase(), so the registry is already filled. The rows come
    // from its entries, which means that a newly registered desktop route is tested without a
    // change here.
    void everyRouteOpensInAPane_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("pageClass");
        // Router-only paths ("/chat", "/global_search") show the unknown-route page in a pane by design.
        for (const PageEntry &e : PageRegistry::instance().entries()) {
            if (e.routed && e.onDesktop && e.factory)
                QTest::newRow(qPrintable(e.path)) << e.path << e.pageName;
        }
    }
    void everyRouteOpensInAPane()
    {
        QFETCH(QString, path);
        QFETCH(QString, pageClass);
        // Setting the location is all it takes: the pane reacts within the call, so its navigator
        // and page can be read straight afterwards.
        _f->selected.setValue(path);
        DesktopNestedNavigator *nav = _f->pane->navigator();
        QVERIFY(nav);
        QWidget *page = nav->currentPage();
        QVERIFY(page);
        // Checked before the class name so that a path the pane cannot resolve is reported by its
        // path.
        QVERIFY2(!qobject_cast<UnknownRoutePage *>(page), qPrintable(path));
        // pageName has to match the widget's class name exactly, so renaming a page class means
        // changing its registry entry too.
        QCOMPARE(QString::fromLatin1(page->metaObject()->className()), pageClass);
        // The window is 1100 wide and the page takes exactly the navigator's maximum width instead
        // of stretching over the whole pane.
        QCOMPARE(page->width(), DesktopNestedNavigator::kMaxPageWidth);
        _f->selected.setValue(std::nullopt);
    }
};

QTEST_MAIN(TestPageRegistry)
#include "test_page_registry.moc"
