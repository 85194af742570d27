#include "shared/services/photo_gallery.h"

#include "core/common/clock.h"
#include "shared/services/file_download_util.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QDir>
#include <QImageReader>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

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
    return QStringLiteral("orvane_") + kind + QString::number(ms);
}

QCoro::Task<PhotoGallery::Result> PhotoGallery::saveImage(QByteArray bytes, QString kind)
{
    const QString dir = folder();
    const QString name = stem(kind, Clock::current().nowMs());
    // Decoding the header and writing the file stay off the UI thread.
    QFuture<Result> written = QtConcurrent::run([bytes = std::move(bytes), dir, name]() -> Result {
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

QString PhotoGallery::folder()
{
    QString dir = folderOverride();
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
