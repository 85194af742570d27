/*
 * Reads images from the system clipboard as file paths and puts images onto it from a URL or a
 * local file. Reading prefers copied files and falls back to raw image data, which it saves as a
 * temporary PNG. Writing downloads web sources, but reads local ones only after their resolved
 * path passes the allow-list of picked files and permitted folders. That list lives in two
 * function-local statics shared by the whole process, so a file must be registered before a copy
 * can use it.
 */
#include "shared/services/desktop_clipboard_util.h"

#include "core/common/debug_print.h"
#include "shared/services/file_download_util.h"

#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>

namespace {

// Holds resolved paths, so a lookup must resolve its path first.
QSet<QString> &pickedFiles()
{
    static QSet<QString> files;
    return files;
}

QStringList &extraFolders()
{
    static QStringList folders;
    return folders;
}

// Resolves symbolic links and ".." parts, and gives an empty string when nothing exists at the
// path.
QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

bool isInside(const QString &file, const QString &folder)
{
    const QString root = canonical(folder);
    // The file must already be resolved. The added slash keeps "/tmp/cache2/a.png" from matching
    // the folder "/tmp/cache". A missing folder resolves to an empty root, which without the first
    // test would become "/" and match absolute Unix paths in general.
    return !root.isEmpty() && file.startsWith(root + QLatin1Char('/'));
}

void putOnClipboard(const QImage &image, const QString &keptPath)
{
    auto *mime = new QMimeData;
    mime->setImageData(image);
    // The file list lets other programs paste it as a file too.
    if (!keptPath.isEmpty())
        mime->setUrls({QUrl::fromLocalFile(keptPath)});
    // The clipboard takes ownership of the mime data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(mime);
}

} // namespace

bool DesktopClipboardUtil::hasImageExtension(const QString &path)
{
    static const char *const kExtensions[] = {".png", ".jpg", ".jpeg", ".gif", ".webp", ".bmp", ".heic", ".tiff"};
    const QString lower = path.toLower();
    for (const char *ext : kExtensions) {
        if (lower.endsWith(QLatin1String(ext)))
            return true;
    }
    return false;
}

QString DesktopClipboardUtil::tempFolder()
{
    return QDir::tempPath();
}

QString DesktopClipboardUtil::writeNewTempFile(const QString &prefix, const QByteArray &bytes, const QString &extension)
{
    return FileDownloadUtil::writeNewFile(tempFolder(), prefix + QString::number(QDateTime::currentMSecsSinceEpoch()),
                                          extension, bytes);
}

void DesktopClipboardUtil::allowUserPickedFile(const QString &path)
{
    // A path that does not exist is dropped silently, so the file has to be there when it is
    // registered.
    const QString c = canonical(path);
    if (!c.isEmpty())
        pickedFiles().insert(c);
}

void DesktopClipboardUtil::addAllowedFolder(const QString &folder)
{
    extraFolders().append(folder);
}

bool DesktopClipboardUtil::isAllowedLocalSource(const QString &path)
{
    const QString file = canonical(path);
    if (file.isEmpty())
        return false;
    if (pickedFiles().contains(file))
        return true;
    // This is a copy, so the temporary and cache folders join the list for this check alone.
    QStringList roots = extraFolders();
    roots << tempFolder() << QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    for (const QString &root : std::as_const(roots)) {
        if (isInside(file, root))
            return true;
    }
    return false;
}

QCoro::Task<QStringList> DesktopClipboardUtil::getClipboardImages()
{
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    if (!mime)
        co_return QStringList{};
    try {
        QStringList kept;
        for (const QUrl &url : mime->urls()) {
            if (!url.isLocalFile())
                continue;
            const QString path = url.toLocalFile();
            const QFileInfo info(path);
            // Folders, empty files and names without an image extension are skipped; the content
            // itself is not looked at.
            if (hasImageExtension(path) && info.isFile() && info.size() > 0)
                kept << path;
        }
        // Copied files win over image data, so their own paths are returned and nothing new is
        // written.
        if (!kept.isEmpty())
            co_return kept;
    } catch (const std::exception &e) {
        debugLog(QStringLiteral("DesktopClipboardUtil"), QString::fromUtf8(e.what()));
    }
    // This has its own try block, so a failure while reading the file list still leaves the image
    // data to be tried.
    try {
        if (mime->hasImage()) {
            const QImage image = qvariant_cast<QImage>(mime->imageData());
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            if (!image.isNull() && image.save(&buffer, "PNG") && !png.isEmpty()) {
                const QString path = writeNewTempFile(QStringLiteral("pasted_img_"), png);
                if (!path.isEmpty())
                    co_return QStringList{path};
            }
        }
    } catch (const std::exception &e) {
        debugLog(QStringLiteral("DesktopClipboardUtil"), QString::fromUtf8(e.what()));
    }
    co_return QStringList{};
}

QCoro::Task<bool> DesktopClipboardUtil::copyImageToClipboard(QString source)
{
    if (source.isEmpty())
        co_return false;
    try {
        QByteArray bytes;
        QString keptPath;
        if (!source.startsWith(QLatin1String("http://")) && !source.startsWith(QLatin1String("https://"))) {
            const int at = source.indexOf(QLatin1String("file://"));
            const QString path = at < 0 ? source : QString(source).remove(at, 7);
            // Only the client's own files (or a picked one) may be read back.
            if (!QFileInfo(path).isFile() || !isAllowedLocalSource(path))
                co_return false;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                co_return false;
            bytes = file.readAll();
        } else {
            // The size limit goes to the download itself; an exception from it ends in the handler
            // below and gives false.
            auto task = FileDownloadUtil::fetch(QUrl(source), FileDownloadUtil::kMaxImageBytes);
            bytes = co_await std::move(task);
        }
        if (bytes.isEmpty())
            co_return false;
        QImage image;
        // Only bytes that decode as an image reach the clipboard or the disk.
        if (!image.loadFromData(bytes))
            co_return false;
        // A downloaded image has no local file yet, so one is written for the file list. If that
        // write fails, the path stays empty and the clipboard still gets the picture. For a local
        // source the path stays empty too.
        if (source.startsWith(QLatin1String("http")))
            keptPath = writeNewTempFile(QStringLiteral("copy_img_"), bytes);
        putOnClipboard(image, keptPath);
        co_return true;
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("复制图片到剪贴板异常: ") + QString::fromUtf8(e.what()));
    }
    co_return false;
}
