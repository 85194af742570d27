#include "app/app_lifecycle_manager.h"
#include "app/main_window.h"
#include "app/meeting_window.h"
#include "app/my_app.h"
#include "app/store_lock.h"
#include "core/common/async.h"
#include "core/common/image_cache.h"
#include "core/database/database_file.h"
#include "shared/services/web_engine_setup.h"

#include <QApplication>
#include <QJsonObject>
#include <QMessageBox>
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

} // namespace

int main(int argc, char *argv[])
{
    MyApp::installProcessHooks();
    const bool meetingWindow = argc > 1 && std::strcmp(argv[1], "multi_window") == 0;
    prepareWebEngineProcess();
    if (meetingWindow) {
        shareGlWithWebEngine();
        MeetingWindowApp::prepareProcess();
    }

    QApplication::setApplicationName(QStringLiteral("Orvane"));
    QApplication::setOrganizationName(QStringLiteral("Orvane"));
    QApplication app(argc, argv);
    MyApp::installLocale(app);
    // The media engine parses numbers the C way whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    ImageCache::instance().setLimits(ImageCache::kMaxBytes, ImageCache::kMaxImages);

    if (meetingWindow) {
        // Arguments that are not an object end this window's program before anything is shown.
        const std::optional<QJsonObject> arguments =
            MeetingWindowApp::parseArguments(argc > 2 ? QByteArray(argv[2]) : QByteArray());
        if (!arguments)
            return 0;
        MeetingWindowApp::setUpApplication(app);
        auto meeting = MeetingWindowApp::create(*arguments);
        closeOnTermination(*meeting);
        meeting->show();
        meeting->activateWindow();
        return app.exec();
    }

    // Without a store to lock the store itself reports what is wrong once the window shows.
    std::unique_ptr<QLockFile> storeLock;
    try {
        const QString store = DatabaseFile::choose(QString());
        StoreLock::Taken taken = StoreLock::take(store);
        if (taken.inUse) {
            QMessageBox::warning(nullptr, QStringLiteral("Orvane"), QString::fromUtf8(StoreLock::kInUse));
            return 1;
        }
        storeLock = std::move(taken.lock);
    } catch (const std::exception &) {
    }

    MainWindow window;
    window.setExitCleanup([]() { return AppLifecycleManager::instance().didRequestAppExit(); });
    closeOnTermination(window);
    window.show();
    window.activateWindow();
    runDetached(MyApp::launch(&window), QStringLiteral("main.start"));
    return app.exec();
}
