/*
 * Runs the peer program as a child process, writes commands to its input and keeps the latest JSON
 * object it printed for a test to query. Output is taken in when QProcess signals it, so the test
 * has to let events run between sending a command and checking its effect. Destroying the object
 * ends the process.
 */
#pragma once

#include "support/fake_service.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>

// One group_call_peer process against a fake service of this process, and what it said last.
class GroupCallPeerProcess final {
public:
    // start() returns before the child is up, so running() can still be false right after
    // construction.
    GroupCallPeerProcess(const QString &program, const FakeService &service, QString userId, const QString &token)
        : _userId(std::move(userId))
    {
        // Its diagnostics land in the test's output beside the test's own.
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&_process, &QProcess::readyReadStandardOutput, &_process, [this]() { readLines(); });
        _process.start(program, {service.httpUrl().toString(), service.wsUrl().toString(), _userId, token});
    }
    // Stopping here, before the members go, matters because output arriving during the wait still
    // makes readLines() write to _status and _lines.
    ~GroupCallPeerProcess() { stop(); }

    // The connected lambda holds this, so the object has to stay at its address.
    GroupCallPeerProcess(const GroupCallPeerProcess &) = delete;
    GroupCallPeerProcess &operator=(const GroupCallPeerProcess &) = delete;

    // Closing its input ends it; one that does not end soon is killed.
    void stop()
    {
        if (_process.state() == QProcess::NotRunning)
            return;
        // The peer reads end of input and quits its event loop by itself, which lets it clean up
        // before the kill below is needed.
        _process.closeWriteChannel();
        if (!_process.waitForFinished(5000)) {
            _process.kill();
            _process.waitForFinished(2000);
        }
    }

    // Waits for the bytes to be written, not for the command to take effect. The peer drops
    // commands that come before its call has opened.
    void send(const char *command)
    {
        _process.write(QByteArray(command) + '\n');
        _process.waitForBytesWritten(1000);
    }

    [[nodiscard]] const QString &userId() const { return _userId; }
    [[nodiscard]] qint64 pid() const { return _process.processId(); }
    [[nodiscard]] bool running() const { return _process.state() == QProcess::Running; }
    [[nodiscard]] const QJsonObject &status() const { return _status; }
    [[nodiscard]] int lineCount() const { return _lines; }

    // A missing key reads as false. That covers the time before the first line, and the closing
    // line, which carries no "waiting" or "joined".
    [[nodiscard]] bool flag(const char *key) const { return _status.value(QLatin1String(key)).toBool(); }
    [[nodiscard]] bool waiting() const { return flag("waiting"); }
    [[nodiscard]] bool joined() const { return flag("joined"); }
    [[nodiscard]] bool closed() const { return flag("closed"); }
    [[nodiscard]] int ownFrames() const { return _status.value(QLatin1String("ownFrames")).toInt(); }
    [[nodiscard]] QStringList memberIds() const
    {
        QStringList ids;
        for (const QJsonValue &m : _status.value(QLatin1String("members")).toArray())
            ids << m.toObject().value(QLatin1String("id")).toString();
        return ids;
    }
    [[nodiscard]] std::optional<QJsonObject> member(const QString &id) const
    {
        for (const QJsonValue &m : _status.value(QLatin1String("members")).toArray()) {
            if (m.toObject().value(QLatin1String("id")).toString() == id)
                return m.toObject();
        }
        return std::nullopt;
    }
    // Exactly these members, in any order, each with at least `frames` pictures.
    [[nodiscard]] bool seesPictures(QStringList ids, int frames = 1) const
    {
        QStringList shown = memberIds();
        shown.sort();
        ids.sort();
        if (shown != ids)
            return false;
        for (const QString &id : ids) {
            // member() has a value here, since the equal lists mean the id was found.
            if (member(id)->value(QLatin1String("frames")).toInt() < frames)
                return false;
        }
        return true;
    }

private:
    void readLines()
    {
        // A line that has only partly arrived stays in the buffer until its newline comes.
        while (_process.canReadLine()) {
            const QJsonDocument line = QJsonDocument::fromJson(_process.readLine());
            if (!line.isObject())
                continue;
            // Each object replaces the one before. Three lines read in one go leave the third as
            // status and raise the count by three.
            _status = line.object();
            ++_lines;
        }
    }

    QString _userId;
    QProcess _process;
    QJsonObject _status;
    int _lines = 0;
};
