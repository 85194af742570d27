#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>

class AppRouter;
class QCoreApplication;
class MainWindow;
class PageRegistry;
class SplashPage;
class ProviderContainer;

// Attaches the areas' pages to their routes: the shared, sign-in and account
// pages. The main page comes with MainPage::install, the splash with the router.
void registerAppPages(PageRegistry &registry, ProviderContainer &ref);

// The main window's application object: the splash until start-up has
// initialised the transport, the lifecycle manager and the stored settings,
// then the routed pages of the signed-in (or signed-out) session.
//
// The composition root: every process-wide hook (the seams through which the
// lower layers reach the router, the dialogs and the service) is installed
// here and nowhere else.
class MyApp final : public QObject {
    Q_OBJECT
public:
    MyApp(ProviderContainer &container, MainWindow &window, QObject *parent = nullptr);

    // Before anything else runs: logs and Qt's own messages go nowhere.
    static void installProcessHooks();
    // Once the application object exists, before the first window: the client
    // speaks Chinese (China), Qt's own controls included.
    static void installLocale(QCoreApplication &app);
    // The main window's start-up: the splash, the stored session, then the
    // container and the application object, both the window's children.
    static QCoro::Task<> launch(QPointer<MainWindow> window);
    // The router behind the toast's navigator, ResponsiveUtil's push and pop,
    // the desktop resolver's route context and the session's screens; the
    // hooks go with the router unless a newer one has taken them over.
    static void installNavigation(AppRouter &router);

    // Starts the initialisation without waiting for it.
    void start();
    // The splash in the window, in the system's appearance; one already shown is kept.
    // Start-up shows it before it reads the stored session, which can wait on a locked store.
    static SplashPage *showSplash(MainWindow &window);
    [[nodiscard]] bool isReady() const { return _ready; }

    QCoro::Task<> _initApp();

signals:
    void ready();

private:
    void _build();

    ProviderContainer &_container;
    QPointer<MainWindow> _window;
    QPointer<SplashPage> _splash;
    bool _ready = false;
};
