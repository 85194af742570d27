// Video clips the tests make at run time from GStreamer's test source.
#pragma once

#include "support/fake_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace testing {

// A VP8 WebM clip of the test pattern, frames at 30 per second; empty when GStreamer's
// launcher, test source or encoder is missing.
inline QString makeClip(const QString &dir, int frames = 15, const QString &name = QStringLiteral("clip.webm"))
{
    const QString launcher = QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0"));
    if (launcher.isEmpty())
        return {};
    const QString file = QDir(dir).filePath(name);
    QProcess p;
    p.start(launcher, {QStringLiteral("-q"), QStringLiteral("videotestsrc"), QStringLiteral("num-buffers=%1").arg(frames),
                       QStringLiteral("!"), QStringLiteral("video/x-raw,width=320,height=240,framerate=30/1"),
                       QStringLiteral("!"), QStringLiteral("vp8enc"), QStringLiteral("!"), QStringLiteral("webmmux"),
                       QStringLiteral("!"), QStringLiteral("filesink"), QStringLiteral("location=") + file});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QFileInfo(file).size() > 0 ? file : QString();
}

// Serves bytes as a file server does: its length, and the ranges a player asks for.
inline FakeResponse rangedFile(const FakeRequest &request, const QByteArray &bytes, const QByteArray &type)
{
    const QByteArray range = request.header("range");
    if (!range.startsWith("bytes="))
        return FakeResponse::text(bytes, type).withHeader("Accept-Ranges", "bytes");
    const QList<QByteArray> ends = range.mid(6).split('-');
    const qint64 from = ends.value(0).toLongLong();
    const qint64 to = ends.value(1).isEmpty() ? bytes.size() - 1 : std::min<qint64>(ends.value(1).toLongLong(), bytes.size() - 1);
    if (from >= bytes.size() || from > to)
        return FakeResponse::empty(416).withHeader("Content-Range", "bytes */" + QByteArray::number(bytes.size()));
    return FakeResponse::text(bytes.mid(from, to - from + 1), type, 206)
        .withHeader("Accept-Ranges", "bytes")
        .withHeader("Content-Range", "bytes " + QByteArray::number(from) + '-' + QByteArray::number(to) + '/'
                                         + QByteArray::number(bytes.size()));
}

} // namespace testing
