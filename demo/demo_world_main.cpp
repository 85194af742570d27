#include "demo/demo_world_main.h"

#include "demo/demo_world.h"
#include "demo/demo_world_service.h"
#include "support/fake_service.h"
#include "support/test_key.h"

#include <QGuiApplication>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <cstdio>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

void say(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool writeSettings(const QString &path)
{
    const AesKeyMaterial km = testkey::material();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("[crypto]\naesKey=" + km.key + "\naesIv=" + km.iv + '\n');
    return file.commit();
}

int stopPipe[2] = {-1, -1};

void onStopSignal(int)
{
    const char byte = 1;
    (void)!::write(stopPipe[1], &byte, 1);
}

} // namespace

int runDemo(int argc, char *argv[])
{
    // Ends with the program that started it (the client, once the launcher has become it), however that ends.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // A stop signal ends the event loop, so the settings folder is removed on the way out.
    if (::pipe(stopPipe) != 0)
        return 1;
    ::signal(SIGTERM, onStopSignal);
    ::signal(SIGINT, onStopSignal);
    // Pictures are drawn without a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QSocketNotifier stop(stopPipe[0], QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    // The payload key reaches the client as its service settings file.
    const QTemporaryDir settings;
    const QString settingsFile = settings.filePath(QStringLiteral("orvane-service.ini"));
    if (!settings.isValid() || !writeSettings(settingsFile)) {
        std::fputs("cannot write the service settings file\n", stderr);
        return 1;
    }
    testkey::install();
    FakeService service;
    if (!service.isListening())
        return 1;
    // "friends": the second account starts as the main account's friend, ready to be invited to a group.
    demo::DemoWorldService world(service, QCoreApplication::arguments().contains(QStringLiteral("friends")), say);
    // "NOTE" lines are for the person at the terminal; tools/launch shows them and logs the rest.
    const auto note = [](const QString &line) { say(QStringLiteral("NOTE ") + line); };
    note(QStringLiteral("Demo service on %1").arg(service.httpUrl().toString()));
    note(QStringLiteral("Sign in with the QR code: it confirms itself a few seconds after it shows."));
    note(QStringLiteral("Or account %1, password %2; SMS code %3, picture check %4.")
             .arg(QLatin1String(demo::kAccount), QLatin1String(demo::kPassword), QLatin1String(demo::kSmsCode),
                  QLatin1String(demo::kCaptchaCode)));
    note(QStringLiteral("Pay password for purchases: %1.").arg(QLatin1String(demo::kPayPassword)));
    note(QStringLiteral("Second account, for a second client: account %1, password %2.")
             .arg(QLatin1String(demo::kSecondAccount), QLatin1String(demo::kSecondPassword)));
    note(QStringLiteral("Third account, for a third client: account %1, password %2.")
             .arg(QLatin1String(demo::kThirdAccount), QLatin1String(demo::kThirdPassword)));
    // What its starter tells it, a line each.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input, &world, &pending]() {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false); // nobody writes any more
            return;
        }
        pending.append(buffer, qsizetype(n));
        // A line may come in two reads: only whole ones count.
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (line == "GROUP_CALL")
                world.startGroupCall();
            else if (line == "SYSTEM_NOTICE")
                world.pushSystemNotice();
            else if (line == "MOMENTS_NOTICE")
                world.pushMomentsNotice();
            else if (line == "SOCKETS_DOWN")
                world.setSocketsUp(false);
            else if (line == "SOCKETS_UP")
                world.setSocketsUp(true);
        }
    });
    say(QStringLiteral("PID %1").arg(QCoreApplication::applicationPid()));
    say(QStringLiteral("SETTINGS ") + settingsFile);
    say(QStringLiteral("READY %1 %2").arg(service.httpUrl().port()).arg(service.wsUrl().port()));
    return app.exec();
}
