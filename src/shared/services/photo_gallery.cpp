/*
 * Saves pictures and videos as new files in the gallery folder, with the file work done on a
 * worker thread. Both saves settle the folder and the time-based name on the calling thread, then
 * await a job that reports its failures as a Result. The folder override is a plain static without
 * a lock, so it is read before the job starts and not inside it.
 */
#include "shared/services/photo_gallery.h"

#include "core/common/clock.h"
#include "shared/services/file_download_util.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

QString &folderOverride()
{
    static QString folder;
    return folder;
}

// The extension of what the bytes hold, or nothing when they hold no picture.
QString pictureExtension(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // A picture needs a recognised format and a known size; its pixels are not decoded here.
    if (!reader.canRead() || !reader.size().isValid())
        return {};
    const QByteArray format = reader.format().toLower();
    if (format == "jpeg" || format == "jpg")
        return QStringLiteral(".jpg");
    if (format == "gif" || format == "webp" || format == "bmp")
        return QLatin1Char('.') + QString::fromLatin1(format);
    return QStringLiteral(".png");
}

} // namespace

QString PhotoGallery::stem(const QString &kind, qint64 ms)
{
    // Two saves of one kind in the same millisecond get the same stem, so a unique file name has
    // to come from writeNewFile.
    return QStringLiteral("orvane_") + kind + QString::number(ms);
}

QCoro::Task<PhotoGallery::Result> PhotoGallery::saveImage(QByteArray bytes, QString kind)
{
    const QString dir = folder();
    const QString name = stem(kind, Clock::current().nowMs());
    // Decoding the header and writing the file stay off the UI thread.
    QFuture<Result> written = QtConcurrent::run([bytes = std::move(bytes), dir, name]() -> Result {
        // The bytes alone decide the extension, and a failed check ends the job before any file is
        // created.
        const QString extension = pictureExtension(bytes);
        if (extension.isEmpty())
            return {false, QStringLiteral("不是有效的图片"), {}};
        const QString path = FileDownloadUtil::writeNewFile(dir, name, extension, bytes);
        if (path.isEmpty())
            return {false, QStringLiteral("无法写入相册"), {}};
        return {true, {}, path};
    });
    co_return co_await written;
}

QCoro::Task<PhotoGallery::Result> PhotoGallery::saveVideo(QString path)
{
    const QString dir = folder();
    const QString name = stem(QStringLiteral("video_"), Clock::current().nowMs());
    QFuture<Result> copied = QtConcurrent::run([path = std::move(path), dir, name]() -> Result {
        QFile source(path);
        if (!source.open(QIODevice::ReadOnly))
            return {false, QStringLiteral("无法读取文件"), {}};
        const QString suffix = QFileInfo(path).suffix().toLower();
        // The suffix comes from the caller's path, so it is used only when it is one to eight
        // ASCII letters or digits. "clip.MOV" gives ".mov", while "clip.m-v" fails on the dash and
        // gets ".mp4".
        const bool plain = !suffix.isEmpty() && suffix.size() <= 8
                           && std::all_of(suffix.cbegin(), suffix.cend(), [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 128; });
        const QString extension = plain ? QLatin1Char('.') + suffix : QStringLiteral(".mp4");
        // Never replaces a file: the name is claimed before a byte is written.
        const QString target = FileDownloadUtil::writeNewFile(dir, name, extension, {});
        if (target.isEmpty())
            return {false, QStringLiteral("无法写入相册"), {}};
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            // The name was already claimed with an empty file, so it is removed here to leave
            // nothing behind after a failed save.
            QFile::remove(target);
            return {false, QStringLiteral("无法写入相册"), {}};
        }
        QByteArray chunk;
        // Copying in pieces of at most 1 MiB bounds the memory used whatever the video's length:
        // 3.5 MiB goes out in four writes.
        while (!(chunk = source.read(1 << 20)).isEmpty()) {
            if (out.write(chunk) != chunk.size()) {
                // A short write counts as failure. The file is closed before removal because
                // Windows does not delete a file that is still open.
                out.close();
                QFile::remove(target);
                return {false, QStringLiteral("无法写入相册"), {}};
            }
        }
        return {true, {}, target};
    });
    co_return co_await copied;
}

QString PhotoGallery::folder()
{
    QString dir = folderOverride();
    // An empty override falls through to the system's Pictures location, and an empty answer there
    // to "Pictures" under the home folder.
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/Pictures");
    QDir().mkpath(dir);
    return dir;
}

void PhotoGallery::setFolder(const QString &folder)
{
    folderOverride() = folder;
}
