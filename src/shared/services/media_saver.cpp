/*
 * Saves a picture or video either into a file the user picks or into the gallery, as coroutines
 * that turn each handled failure into a text for the user. File reading and copying run on worker
 * threads through copyInto() and readWhole(), which report errors as strings; downloads throw, and
 * the exception is turned into text at the call. In both flows started() runs after the user's
 * consent and before any bytes move.
 */
#include "shared/services/media_saver.h"

#include "core/network/api_exception.h"
#include "shared/dialogs/save_path_dialog.h"
#include "shared/services/media_permissions.h"
#include "shared/services/photo_gallery.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const QString kMissing = QStringLiteral("文件不存在，无法保存");
const QString kSaved = QStringLiteral("保存成功");

QString failed(const QString &why)
{
    return QStringLiteral("保存失败: ") + why;
}

// Chunked, so a large video never sits in memory whole; the target changes only on
// success. The failure's text, empty when copied (worker threads pass no exceptions on).
QString copyInto(const QString &from, const QString &to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return QStringLiteral("无法读取文件");
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly))
        return QStringLiteral("无法写入文件");
    QByteArray chunk;
    // An empty read means the end or an error, and the check after the loop tells which. A 2.5 MiB
    // file comes as 1, 1 and 0.5 MiB, then empty.
    while (!(chunk = source.read(1 << 20)).isEmpty()) {
        if (target.write(chunk) != chunk.size()) {
            target.cancelWriting();
            return QStringLiteral("无法写入文件");
        }
    }
    if (source.error() != QFileDevice::NoError) {
        target.cancelWriting();
        return QStringLiteral("无法读取文件");
    }
    // Until commit() succeeds the bytes sit in a temporary file, so an early return leaves an
    // existing target as it was.
    return target.commit() ? QString() : QStringLiteral("无法写入文件");
}

struct ReadResult {
    QByteArray bytes;
    QString error;
};

ReadResult readWhole(const QString &path, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("无法读取文件")};
    // Checked before reading, so an oversized file is not loaded; exactly maxBytes still passes.
    if (file.size() > maxBytes)
        return {{}, QStringLiteral("文件超过大小上限")};
    return {file.readAll(), {}};
}

} // namespace

QString MediaSaver::proposedName(const MediaSaveSource &source, const QString &kind, const QString &extension,
                                 qint64 ms)
{
    const QString fallback = QStringLiteral("orvane_") + kind + QString::number(ms) + extension;
    QString candidate;
    if (source.kind == MediaSaveSource::Kind::web) {
        // path() leaves out the query: "/a/cat.png?w=90" gives "cat.png", while "/a/42" has no dot
        // and takes the fallback.
        const QString segment = QUrl(source.location).path(QUrl::FullyDecoded).section(u'/', -1);
        if (segment.contains(u'.'))
            candidate = segment;
    } else {
        candidate = QFileInfo(source.location).fileName();
    }
    return candidate.isEmpty() ? fallback : FileDownloadUtil::safeBaseNameOr(candidate, fallback);
}

// The source and name are taken by value, so they live in the coroutine's frame across each wait.
// maxBytes bounds the download only, not the local copy.
QCoro::Task<QString> MediaSaver::saveToChosenFile(QWidget *context, MediaSaveSource source, QString proposedName,
                                                  std::function<void()> started, qint64 maxBytes)
{
    const QString title = QStringLiteral("选择保存位置");
    const QString path = co_await SavePathDialog::ask(context, title, proposedName);
    if (path.isEmpty())
        co_return QString();
    started();
    if (source.kind == MediaSaveSource::Kind::ownFile) {
        if (!QFileInfo(source.location).isFile())
            co_return kMissing;
        const QString error = co_await copyFile(source.location, path);
        co_return error.isEmpty() ? kSaved : failed(error);
    }
    QString answer = kSaved;
    try {
        co_await FileDownloadUtil::download(QUrl(source.location), path, maxBytes);
    } catch (const std::exception &e) {
        answer = failed(errorMessage(e));
    }
    co_return answer;
}

QCoro::Task<QString> MediaSaver::copyFile(QString from, QString to)
{
    // The lambda holds its own copies of both paths, so the worker does not depend on this
    // coroutine's frame.
    QFuture<QString> copied = QtConcurrent::run([from, to] { return copyInto(from, to); });
    co_return co_await copied;
}

QCoro::Task<QString> MediaSaver::saveImageToGallery(MediaSaveSource source, QString kind,
                                                    std::function<void()> started)
{
    const bool allowed = co_await MediaPermissions::ensureGalleryAccess();
    if (!allowed)
        co_return QStringLiteral("没有保存图片的权限");
    started();
    QByteArray bytes;
    if (source.kind == MediaSaveSource::Kind::ownFile) {
        if (!QFileInfo(source.location).isFile())
            co_return kMissing;
        // The size limit is the same one the web branch passes to fetch().
        QFuture<ReadResult> reading =
            QtConcurrent::run([path = source.location] { return readWhole(path, FileDownloadUtil::kMaxImageBytes); });
        ReadResult read = co_await reading;
        if (!read.error.isEmpty())
            co_return failed(read.error);
        bytes = std::move(read.bytes);
    } else {
        QString failure;
        try {
            bytes = co_await FileDownloadUtil::fetch(QUrl(source.location), FileDownloadUtil::kMaxImageBytes);
        } catch (const std::exception &e) {
            failure = failed(errorMessage(e));
        }
        if (!failure.isEmpty())
            co_return failure;
    }
    const PhotoGallery::Result saved = co_await PhotoGallery::saveImage(std::move(bytes), std::move(kind));
    co_return saved.isSuccess ? kSaved : QStringLiteral("保存失败");
}
