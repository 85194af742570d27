// Pieces both end-to-end tests use to drive the fake service and the client.
#pragma once

#include <QByteArrayList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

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

} // namespace e2e
