#include "app/app_lifecycle_manager.h"
#include "app/main_window.h"
#include "app/meeting_window.h"
#include "app/my_app.h"
#include "app/session_preload.h"
#include "app/startup_notices.h"
#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/common/image_cache.h"
#include "core/common/provider_container.h"
#include "core/database/app_database.h"
#include "core/network/secure_storage_helper.h"
#include "features/auth/providers/current_user_notifier.h"
#include "features/auth/services/auth_api_service.h"

#include <QApplication>
#include <QJsonObject>
#include <QPointer>
#include <QSocketNotifier>

#include <clocale>
#include <csignal>
#include <cstring>
#include <memory>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// A termination request (session logout, `kill`) closes the main window the
// ordinary way, so the link and the database are released before the end.
int g_signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

void closeOnTermination(QWidget &window)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &window);
    QPointer<QWidget> target(&window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [notifier, target]() {
        char byte = 0;
        [[maybe_unused]] const auto read = ::read(g_signalPipe[0], &byte, 1);
        notifier->setEnabled(false);
        if (target)
            target->close();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// The main window's start-up: the stored session first, then the container and the application object.
QCoro::Task<> startMainWindow(QPointer<MainWindow> window)
{
    MyApp::showSplash(*window);
    auto *notices = new StartupNotices(window);
    QPointer<StartupNotices> noticesGuard(notices);
    SecureStorageHelper::setUnavailableNotice([noticesGuard]() {
        if (noticesGuard)
            noticesGuard->raise(QString::fromUtf8(SecureStorageHelper::kUnavailableNotice));
    });
    SessionPreload preload = co_await preloadSession();
    if (!window)
        co_return;
    // The preload opened the store: a damaged file has been set aside by now.
    if (AppDatabase::instance().worker().keptDamagedFile())
        notices->raise(QString::fromUtf8(StartupNotices::kDamagedStore));
    auto *container = new ProviderContainer(preload.token, window);
    SessionProviders &session = sessionProviders(*container);
    session.initialUserProvider.setValue(std::move(preload.user));
    session.initialSessionsProvider.setValue(std::move(preload.sessions));
    setGlobalProviderContainer(container);
    auto *app = new MyApp(*container, *window, window);
    QObject::connect(app, &MyApp::ready, notices, &StartupNotices::setReady);
    app->start();
}

} // namespace

int main(int argc, char *argv[])
{
    setDebugSink(DebugSink{});
    installDiscardingMessageHandler();

    QApplication::setApplicationName(QStringLiteral("Orvane"));
    QApplication::setOrganizationName(QStringLiteral("Orvane"));
    QApplication app(argc, argv);
    // The media engine parses numbers the C way whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    ImageCache::instance().setLimits(ImageCache::kMaxBytes, ImageCache::kMaxImages);

    if (argc > 1 && std::strcmp(argv[1], "multi_window") == 0) {
        // Arguments that are not an object end this window's program before anything is shown.
        const std::optional<QJsonObject> arguments =
            MeetingWindowApp::parseArguments(argc > 2 ? QByteArray(argv[2]) : QByteArray());
        if (!arguments)
            return 0;
        auto meeting = MeetingWindowApp::create(*arguments);
        meeting->show();
        meeting->activateWindow();
        return app.exec();
    }

    // Conversation rows fill in their peers in the background, without a word to the user.
    AppDatabase::setUserLookup([](QString userId) { return AuthApiService::findUserById(std::move(userId), false); });

    MainWindow window;
    window.setExitCleanup([]() { return AppLifecycleManager::instance().didRequestAppExit(); });
    closeOnTermination(window);
    window.show();
    window.activateWindow();
    runDetached(startMainWindow(&window), QStringLiteral("main.start"));
    return app.exec();
}
