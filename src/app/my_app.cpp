/*
 * Takes the main window from an empty page area to the routed pages of a session. launch() shows
 * the splash, preloads the stored session, seeds a provider container with it and creates MyApp;
 * start() then runs _initApp() for the stored settings and _build() for the pages, the router and
 * the process-wide hooks, and ready() is emitted last. The window can go away whenever a coroutine
 * is suspended, so the steps hold QPointers and check them again after waiting.
 */
#include "app/my_app.h"

#include "app/account_change_cleanup.h"
#include "app/app_lifecycle_manager.h"
#include "app/app_router.h"
#include "app/main_page.h"
#include "app/main_window.h"
#include "app/session_preload.h"
#include "app/session_wiring.h"
#include "app/splash_page.h"
#include "app/startup_notices.h"
#include "core/common/async.h"
#include "core/common/cardless_sound.h"
#include "core/common/debug_print.h"
#include "core/common/feedback_util.h"
#include "core/common/provider_container.h"
#include "core/common/toast_util.h"
#include "core/database/app_database.h"
#include "core/network/http_transport.h"
#include "core/network/secure_storage_helper.h"
#include "core/theme/app_settings_providers.h"
#include "core/theme/app_themes.h"
#include "core/theme/theme_controller.h"
#include "features/auth/pages/account_routes.h"
#include "features/auth/pages/sign_in_routes.h"
#include "features/auth/providers/current_user_notifier.h"
#include "features/auth/services/auth_api_service.h"
#include "features/auth/widgets/old_device_confirm_dialog.h"
#include "features/call/pages/call_routes.h"
#include "features/chat/pages/chat_history_detail_page.h"
#include "features/chat/pages/chat_page.h"
#include "features/chat/pages/photo_viewer_page.h"
#include "features/chat/pages/video_player_page.h"
#include "features/contacts/pages/contacts_page.h"
#include "features/discover/pages/discover_page.h"
#include "features/discover/pages/publish_post_page.h"
#include "features/discover/pages/my_zorvin_messages_page.h"
#include "features/discover/pages/security_academy_page.h"
#include "features/discover/pages/zorvin_page.h"
#include "features/profile/pages/edit_profile_page.h"
#include "features/profile/pages/me_page.h"
#include "features/profile/pages/user_profile_page.h"
#include "features/contacts/pages/contacts_routes.h"
#include "features/group/pages/group_routes.h"
#include "features/message/pages/chat_system_content_page.h"
#include "features/message/pages/chat_system_page.h"
#include "features/message/pages/forward_selector_page.h"
#include "features/message/pages/network_diagnosis_page.h"
#include "features/message/pages/message_list_page.h"
#include "features/profile/pages/favorites_page.h"
#include "features/search/pages/global_search_page.h"
#include "features/search/pages/search_chat_history_page.h"
#include "features/update/widgets/update_service.h"
#include "shared/dialogs/shell_dialogs.h"
#include "shared/navigation/desktop_page_resolver.h"
#include "shared/navigation/navigation_result.h"
#include "shared/navigation/page_registry.h"
#include "shared/navigation/responsive_push.h"
#include "shared/navigation/responsive_util.h"
#include "shared/pages/shared_page_routes.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStackedWidget>
#include <QTimer>
#include <QTranslator>

void registerAppPages(PageRegistry &registry, ProviderContainer &ref)
{
    registerSharedPageRoutes(registry, &AuthApiService::scanQrCode);
    registerSignInRoutes(registry, ref);
    registerAccountRoutes(registry, ref);
    registerContactsRoutes(registry, ref);
    registerPhotoViewerRoute(registry);
    registerVideoPlayerRoute(registry);
    registerChatRoutes(registry, ref);
    registerChatHistoryDetailRoute(registry, ref);
    registerForwardSelectorRoute(registry, ref);
    registerNetworkDiagnosisRoute(registry);
    registerCallRoutes(registry);
    registerMeetingRoutes(registry, ref);
    registerGlobalSearchRoute(registry, ref);
    registerSearchChatHistoryRoute(registry, ref);
    registerGroupRoutes(registry, ref);
    registerChatSystemRoute(registry, ref);
    registerChatSystemContentRoute(registry);
    registerFavoritesRoute(registry, ref);
    registerZorvinRoute(registry, ref);
    registerPublishPostRoute(registry, ref);
    registerMyZorvinMessagesRoute(registry, ref);
    registerSecurityAcademyRoute(registry, ref);
    registerEditProfileRoute(registry, ref);
    registerUserProfileRoute(registry, ref);
}

MyApp::MyApp(ProviderContainer &container, MainWindow &window, QObject *parent)
    : QObject(parent)
    , _container(container)
    , _window(&window)
{
}

void MyApp::installProcessHooks()
{
    setDebugSink(DebugSink{});
    installDiscardingMessageHandler();
    passOverCardlessSoundSinks();
}

void MyApp::installLocale(QCoreApplication &app)
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    // "qt" gathers qtbase and qtmultimedia; the web view's menus have their own catalogue.
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char *catalogue : {"qt", "qtwebengine"}) {
        // Each translator belongs to the application and so lives as long as the texts are needed.
        // load() tries names from the more specific to the more general, such as qt_zh_CN before
        // qt_zh; a catalogue that is not found is dropped and Qt's built-in texts remain.
        auto *translator = new QTranslator(&app);
        if (translator->load(chinese, QString::fromLatin1(catalogue), QStringLiteral("_"), dir))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
}

QCoro::Task<> MyApp::launch(QPointer<MainWindow> window)
{
    wireSession();
    // Conversation rows fill in their peers in the background, without a word to the user.
    AppDatabase::setUserLookup([](QString userId) { return AuthApiService::findUserById(std::move(userId), false); });
    // The window is dereferenced before the first suspension, so the caller must pass one that is
    // alive. The QPointer only covers its loss later on.
    QPointer<SplashPage> splash = showSplash(*window);
    // Observed before the preload, because that is where the store is first read and a wait on its
    // lock would occur.
    AppDatabase::instance().worker().lockWaitNotifier().observe(splash, [splash](bool waiting) {
        if (splash)
            splash->setWaitingOnStore(waiting);
    });
    // The notices and their three sources are wired before the preload too, so trouble met while
    // reading the stored session has somewhere to go. The callbacks hold a guard because the
    // sources are process-wide and can outlive the notices.
    auto *notices = new StartupNotices(window);
    QPointer<StartupNotices> noticesGuard(notices);
    SecureStorageHelper::setUnavailableNotice([noticesGuard]() {
        if (noticesGuard)
            noticesGuard->raise(QString::fromUtf8(SecureStorageHelper::kUnavailableNotice));
    });
    // Only a change to true raises a notice; going back to false does not withdraw one.
    AppDatabase::instance().worker().fullNotifier().observe(notices, [noticesGuard](bool full) {
        if (full && noticesGuard)
            noticesGuard->raise(QString::fromUtf8(StartupNotices::kStoreFull));
    });
    AppDatabase::instance().worker().unwritableNotifier().observe(notices, [noticesGuard](bool unwritable) {
        if (unwritable && noticesGuard)
            noticesGuard->raise(QString::fromUtf8(StartupNotices::kStoreUnwritable));
    });
    SessionPreload preload = co_await preloadSession();
    // Everything below is parented to the window or shown in it, so there is nothing to build once
    // it has gone.
    if (!window)
        co_return;
    // The preload opened the store: a damaged file has been set aside by now.
    if (AppDatabase::instance().worker().keptDamagedFile())
        notices->raise(QString::fromUtf8(StartupNotices::kDamagedStore));
    auto *container = new ProviderContainer(preload.token, window);
    SessionProviders &session = sessionProviders(*container);
    // The preloaded user and sessions are put in place before the container becomes global and
    // before MyApp starts, so whoever reads these providers through either finds the stored
    // session and not an empty one.
    session.initialUserProvider.setValue(std::move(preload.user));
    session.initialSessionsProvider.setValue(std::move(preload.sessions));
    setGlobalProviderContainer(container);
    auto *app = new MyApp(*container, *window, window);
    // Connected before start(), since a QCoro task runs at once up to its first real suspension:
    // if nothing had to wait, ready() would be emitted inside start() and a later connection would
    // miss it.
    QObject::connect(app, &MyApp::ready, notices, &StartupNotices::setReady);
    app->start();
}

void MyApp::installNavigation(AppRouter &router)
{
    // The handlers below sit in process-wide holders and may be called after the router has gone.
    // With the guard empty, go and push do nothing, pop reports false, the location is empty and
    // the route context carries no user.
    QPointer<AppRouter> guard(&router);
    ToastUtil::navigatorKey().setGoHandler([guard](const QString &location) {
        if (guard)
            guard->go(location);
    });
    ToastUtil::navigatorKey().setPushHandler([guard](const QString &location) {
        if (guard)
            guard->push(location);
    });
    ToastUtil::navigatorKey().setPopHandler([guard]() {
        if (!guard || !guard->canPop())
            return false;
        guard->pop();
        return true;
    });
    ToastUtil::navigatorKey().setLocationReader([guard]() { return guard ? guard->currentLocation() : QString(); });
    ResponsiveUtil::setRootNavigator(&router);
    DesktopPageResolver::setContextReader([guard]() { return guard ? guard->routeContext() : RouteContext{}; });
    ResponsiveNavigation::setRouterPush([guard](QString location, QVariant extra) -> QCoro::Task<QVariant> {
        // Callers await the result, so even without a router they need a task, here one that
        // yields an empty value at once. The inner lambda captures nothing, so the coroutine does
        // not depend on the temporary closure.
        if (!guard)
            return []() -> QCoro::Task<QVariant> { co_return QVariant(); }();
        // Taken before the push, as the mark the stack must fall back to. With a depth of 2 here,
        // signals that arrive while the stack stands at 3 or 4 leave the result open, so a page
        // opened above the pushed one can come and go; the first signal at 2 or less completes it.
        const int depth = guard->view()->depth();
        auto *result = new NavigationResult(guard.data());
        QPointer<NavigationResult> weak(result);
        // The pushed page is gone once the stack is back below its depth.
        auto check = [guard, weak, depth](const QVariant &value) {
            if (!weak || !guard)
                return;
            if (guard->view()->depth() <= depth) {
                weak->complete(value);
                weak->deleteLater();
            }
        };
        // popped brings the value the page returned. locationChanged catches a page that leaves by
        // another way, such as go(), and completes with an empty value. Both connections have
        // result as their context and end with it, and both are made before the push so that no
        // early signal is missed.
        QObject::connect(guard.data(), &AppRouter::popped, result,
                         [check](const QString &, const QVariant &value) { check(value); });
        QObject::connect(guard.data(), &AppRouter::locationChanged, result,
                         [check](const QString &) { check(QVariant()); });
        guard->push(location, extra);
        return NavigationResult::wait(result);
    });
    // The extra is turned into a variant map because RouteState::extraMap() reads anything other
    // than a map as empty.
    CurrentUserNotifier::screens().pushWithExtra = [guard](QWidget *, QString location, QJsonObject extra) {
        if (guard)
            guard->push(location, extra.toVariantMap());
    };
    // The hooks go with their router, unless a newer router has taken them over.
    const PageNavigator *installed = &router;
    QObject::connect(&router, &QObject::destroyed, &router, [installed]() {
        if (ResponsiveUtil::rootNavigator() != installed)
            return;
        ResponsiveUtil::setRootNavigator(nullptr);
        ToastUtil::navigatorKey().setGoHandler({});
        ToastUtil::navigatorKey().setPushHandler({});
        ToastUtil::navigatorKey().setPopHandler({});
        ToastUtil::navigatorKey().setLocationReader({});
        DesktopPageResolver::setContextReader({});
        ResponsiveNavigation::setRouterPush({});
        CurrentUserNotifier::screens().pushWithExtra = {};
    });
}

SplashPage *MyApp::showSplash(MainWindow &window)
{
    QStackedWidget *pages = window.pageArea();
    // Makes the call repeatable: launch() shows the splash before MyApp exists, and start() calls
    // again to get hold of the same page. In an empty page area the current widget is null and the
    // cast gives null as well.
    if (auto *shown = qobject_cast<SplashPage *>(pages->currentWidget()))
        return shown;
    // Until start-up is done the splash follows the system's appearance.
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        AppThemes::apply(*app, AppThemes::resolve(ThemeMode::system));
    auto *splash = new SplashPage(pages);
    pages->addWidget(splash);
    pages->setCurrentWidget(splash);
    return splash;
}

void MyApp::start()
{
    if (_window)
        _splash = showSplash(*_window);
    QPointer<MyApp> self(this);
    runDetached(
        [](QPointer<MyApp> self) -> QCoro::Task<> {
            if (!self)
                co_return;
            co_await self->_initApp();
            // Ready whatever the initialisation met, while the window is still there.
            if (!self || !self->_window)
                co_return;
            // _ready is already true while _build() runs, but the signal comes after it, so slots
            // on ready() find the router's view in place.
            self->_ready = true;
            self->_build();
            emit self->ready();
        }(self),
        QStringLiteral("MyApp.start"));
}

// Reads the stored settings one after another into their providers. A standard exception ends the
// sequence but not the start-up: what was read before it stays set, the remaining settings keep
// their defaults, and start() goes on to _build().
QCoro::Task<> MyApp::_initApp()
{
    // A member coroutine does not keep its object alive, so self is checked after each wait before
    // _container is touched again.
    QPointer<MyApp> self(this);
    try {
        HttpTransport::init();
        AppLifecycleManager::instance().init();

        const std::optional<QString> scaleText = co_await SecureStorageHelper::read(QStringLiteral("font_size_scale"));
        if (!self)
            co_return;
        bool parsed = false;
        const double scale = scaleText ? scaleText->trimmed().toDouble(&parsed) : 1.0;
        fontSizeScaleProvider(_container).setValue(parsed ? scale : 1.0);

        const std::optional<QString> theme = co_await SecureStorageHelper::read(QStringLiteral("theme_mode"));
        if (!self)
            co_return;
        // Any other stored text, or none, leaves the theme provider at its initial mode.
        if (theme == QStringLiteral("light") || theme == QStringLiteral("dark")) {
            themeModeProvider(_container).setValue(theme == QStringLiteral("light") ? ThemeMode::light : ThemeMode::dark);
            co_await SecureStorageHelper::write(QStringLiteral("theme_mode"), *theme);
            if (!self)
                co_return;
        }

        const std::pair<const char *, StateProvider<bool> *> flags[] = {
            {"feedback_vibration", &feedbackVibrationProvider(_container)},
            {"feedback_sound", &feedbackSoundProvider(_container)},
            {"notification_sound", &notificationSoundProvider(_container)},
        };
        for (const auto &[key, holder] : flags) {
            const std::optional<QString> stored = co_await SecureStorageHelper::read(QString::fromLatin1(key));
            if (!self)
                co_return;
            // A missing entry keeps the provider's default. A stored one counts as on only when it
            // is exactly "true", so "1" or "TRUE" switches the setting off.
            if (stored)
                holder->setValue(*stored == QStringLiteral("true"));
        }
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== MyApp initialization error: %1 ======").arg(QString::fromUtf8(e.what())));
    }
}

// Wires the application together once the stored settings are in their providers. The order
// matters: pages before the router, the router before the hooks that point at it, and its view on
// screen before the splash goes.
void MyApp::_build()
{
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        new ThemeController(_container, *app, this);
    FeedbackUtil::init(&_container);

    new AccountChangeCleanup(_container, _window, this);
    // Before the router: a session restored at once lands on a page, and the
    // desktop panes resolve the same pages.
    registerAppPages(PageRegistry::instance(), _container);
    // Creating the router reads the session notifier, which restores the stored session.
    AppRouter &router = routerProvider(_container);
    installNavigation(router);
    // The factories build a tab's page only when called and hand it to the given parent. Tabs 0
    // and 1 are fixed here while the other two take their index from their page class, so those
    // constants must stay clear of 0 and 1 and of each other.
    MainPage::setTabPageFactory(0, [](ProviderContainer &ref, QWidget *parent) -> QWidget * {
        return new MessageListPage(ref, parent);
    });
    MainPage::setTabPageFactory(1, [](ProviderContainer &ref, QWidget *parent) -> QWidget * {
        return new ContactsPage(ref, parent);
    });
    MainPage::setTabPageFactory(DiscoverPage::kTabIndex, [](ProviderContainer &ref, QWidget *parent) -> QWidget * {
        return new DiscoverPage(ref, parent);
    });
    MainPage::setTabPageFactory(MePage::kTabIndex, [](ProviderContainer &ref, QWidget *parent) -> QWidget * {
        return new MePage(ref, parent);
    });
    MainPage::install(_container, router);
    installShellDialogs();
    installAccountDialogs();

    if (!_window)
        return;
    QStackedWidget *pages = _window->pageArea();
    // The routed view becomes current before the splash is taken out, so the stack does not have
    // to choose a page of its own in between.
    pages->addWidget(router.view());
    pages->setCurrentWidget(router.view());
    if (_splash) {
        // removeWidget() only takes the splash out of the stack and leaves it a child of the page
        // area, so it has to be deleted separately.
        pages->removeWidget(_splash);
        _splash->deleteLater();
    }
    // After the first routed frame, a silent look for a newer version.
    QTimer::singleShot(0, this, []() {
        if (QWidget *context = ToastUtil::navigatorKey().currentContext())
            runDetached(UpdateService::checkUpdate(context, false), QStringLiteral("UpdateService.checkUpdate"));
    });
}
