// What the end-to-end tests drive the fake service and the client with;
// every target that includes this names both programs (E2E_FAKE_SERVICE, E2E_CLIENT).
#pragma once

#include <QByteArrayList>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

namespace e2e {

// Lines a process printed so far, read as they come.
class LineReader final {
public:
    explicit LineReader(QProcess &process)
        : _process(process)
    {
    }

    [[nodiscard]] bool has(const QByteArray &line)
    {
        pull();
        return _lines.contains(line);
    }

    [[nodiscard]] QByteArray startingWith(const QByteArray &prefix)
    {
        pull();
        for (const QByteArray &line : std::as_const(_lines))
            if (line.startsWith(prefix))
                return line;
        return {};
    }

    [[nodiscard]] QByteArray all()
    {
        pull();
        return _lines.join('\n');
    }

private:
    void pull()
    {
        while (_process.canReadLine())
            _lines << _process.readLine().trimmed();
    }

    QProcess &_process;
    QByteArrayList _lines;
};

// Makes the folders of the private home the client's environment points at.
inline bool prepareHome(const QTemporaryDir &home)
{
    return home.isValid() && QDir().mkpath(home.filePath(QStringLiteral("Documents")))
           && QDir().mkpath(home.filePath(QStringLiteral("config")));
}

// The client's environment: a private home, and every URL on the ports of
// the fake service's "READY <http> <ws>" line, split on spaces. The silent
// update check asks the fake service too, so nothing leaves the machine.
inline QProcessEnvironment clientEnvironment(const QTemporaryDir &home, const QString &platform,
                                             const QString &instance, const QList<QByteArray> &ports)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    env.insert(QStringLiteral("ORVANE_INSTANCE_ID"), instance);
    const QString http = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(ports[1]);
    env.insert(QStringLiteral("ORVANE_API_URL"), http);
    env.insert(QStringLiteral("ORVANE_DOWNLOAD_URL"), http);
    env.insert(QStringLiteral("ORVANE_WS_URL"),
               QStringLiteral("ws://127.0.0.1:") + QString::fromLatin1(ports[2]) + QStringLiteral("/im"));
    return env;
}

// A client's environment for the demo service: its payload key comes from the service's settings
// file (what its "SETTINGS" line names), as tools/run hands it over.
inline QProcessEnvironment demoClientEnvironment(const QTemporaryDir &home, const QString &instance,
                                                 const QList<QByteArray> &ports, const QString &settings)
{
    QProcessEnvironment env = clientEnvironment(home, QStringLiteral("xcb"), instance, ports);
    env.remove(QStringLiteral("ORVANE_AES_KEY"));
    env.remove(QStringLiteral("ORVANE_AES_IV"));
    env.insert(QStringLiteral("ORVANE_SERVICE_SETTINGS"), settings);
    return env;
}

// Starts the fake service with its mode arguments and waits for its "READY"
// line; that line's three parts, or nothing when it never got ready.
inline QList<QByteArray> startService(QProcess &service, LineReader &out, const QStringList &args = {})
{
    service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    service.start(QStringLiteral(E2E_FAKE_SERVICE), args);
    if (!service.waitForStarted()
        || !QTest::qWaitFor([&out]() { return !out.startingWith("READY ").isEmpty(); }, 10000))
        return {};
    const QList<QByteArray> ports = out.startingWith("READY ").split(' ');
    return ports.size() == 3 ? ports : QList<QByteArray>();
}

// Starts the client against the service of those ports.
inline bool startClient(QProcess &client, const QTemporaryDir &home, const QString &platform, const QString &instance,
                        const QList<QByteArray> &ports)
{
    client.setProcessEnvironment(clientEnvironment(home, platform, instance, ports));
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    client.start(QStringLiteral(E2E_CLIENT), {});
    return client.waitForStarted();
}

// Ends a program of the test the hard way, if it still runs.
inline void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished();
}

// The fake service as a process of its own, its lines read as they come; stopped with the object.
class Service final {
public:
    Service()
        : out(process)
    {
    }
    ~Service() { stop(); }
    Service(const Service &) = delete;
    Service &operator=(const Service &) = delete;

    // Starts it with its mode arguments; true once its "READY" line named the three ports.
    [[nodiscard]] bool start(const QStringList &args)
    {
        ports = startService(process, out, args);
        return ports.size() == 3;
    }
    void stop() { e2e::stop(process); }
    // The root of its HTTP port, as the client is pointed at it.
    [[nodiscard]] QString http() const
    {
        return QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(ports.value(1));
    }

    QProcess process;
    LineReader out;
    QList<QByteArray> ports;
};

// The demo service's settings file, which its clients read the payload key from; empty before it is ready.
inline QString demoSettings(Service &service)
{
    return QString::fromUtf8(service.out.startingWith("SETTINGS ").mid(9));
}

// The body of a GET; nothing when no answer came within 5 s.
inline QByteArray fetch(const QString &url)
{
    QNetworkAccessManager net;
    std::unique_ptr<QNetworkReply> reply(net.get(QNetworkRequest(QUrl(url))));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    if (!reply->isFinished() && !finished.wait(5000))
        return {};
    return reply->readAll();
}

} // namespace e2e
