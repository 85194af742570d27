/*
 * Fetches web bodies under one set of checks, and picks local names and folders for what is saved.
 * One coroutine does the network work, counting bytes and passing accepted chunks to a sink; the
 * disk and memory variants differ in the sink they give it. Failures seen inside the reply's
 * signals are noted first and thrown after the wait. The folder override is the one state shared
 * between calls.
 */
#include "shared/services/file_download_util.h"

#include "core/common/web_address.h"
#include "core/network/http_client_factory.h"

#include <QCoroNetworkReply>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QStandardPaths>

#include <memory>
#include <optional>

namespace {

QString &folderOverride()
{
    static QString folder;
    return folder;
}

// The reply may still be inside its own signal when the coroutine resumes.
struct LaterDelete {
    void operator()(QObject *o) const { o->deleteLater(); }
};

} // namespace

QCoro::Task<> FileDownloadUtil::stream(QUrl url, qint64 maxBytes, std::function<bool(const QByteArray &)> sink)
{
    if (!isWebUrl(url))
        throw Error("只能下载网络地址");
    // Locals die in reverse order, so the reply's deferred deletion is queued ahead of that of the
    // manager it belongs to.
    std::unique_ptr<QNetworkAccessManager, LaterDelete> client(HttpClientFactory::create(nullptr));
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply, LaterDelete> reply(client->get(request));
    QNetworkReply *r = reply.get();
    std::optional<std::string> failure;
    qint64 received = 0;
    // Keeps the first reason, so the cancel error that abort() itself causes cannot replace it.
    // The abort is queued because this runs inside the reply's own signals; with r as context the
    // call is dropped once the reply is gone.
    const auto fail = [&failure, r](std::string why) {
        if (failure)
            return;
        failure = std::move(why);
        QMetaObject::invokeMethod(
            r, [r] { if (r->isRunning()) r->abort(); }, Qt::QueuedConnection);
    };
    // Counts a chunk before handing it on: with maxBytes 100 and 90 already received, a chunk of
    // 20 makes 110 and the sink does not see it.
    const auto take = [&] {
        if (failure || !r->isOpen())
            return;
        const QByteArray chunk = r->readAll();
        if (chunk.isEmpty())
            return;
        received += chunk.size();
        if (received > maxBytes)
            fail("文件超过大小上限");
        else if (!sink(chunk))
            fail("无法写入文件");
    };
    // Refuses by the announced length before the body arrives. A missing header reads as 0 and
    // passes, which leaves the count in take to hold the limit.
    QObject::connect(r, &QNetworkReply::metaDataChanged, r, [&, r] {
        const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Redirects pass; the final answer is checked again at the end.
        if (status >= 400 || (status > 0 && status < 200))
            fail("HTTP " + std::to_string(status));
        else if (r->header(QNetworkRequest::ContentLengthHeader).toLongLong() > maxBytes)
            fail("文件超过大小上限");
    });
    QObject::connect(r, &QNetworkReply::readyRead, r, take);
    co_await qCoro(r).waitForFinished();
    take();
    // Status 0 means that no HTTP answer came. A redirect that was not followed, say 302, fails
    // here; a connection lost after a 200 falls to the error check below.
    const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!failure && (status < 200 || status >= 300))
        failure = status > 0 ? "HTTP " + std::to_string(status) : "网络错误";
    // Qt's own error text carries the address: only its number is told.
    if (!failure && r->error() != QNetworkReply::NoError)
        failure = "网络错误 " + std::to_string(int(r->error()));
    if (failure)
        throw Error(*failure);
}

QCoro::Task<> FileDownloadUtil::download(QUrl url, QString path, qint64 maxBytes)
{
    if (!isWebUrl(url))
        throw Error("只能下载网络地址");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error("无法写入文件");
    try {
        co_await stream(std::move(url), maxBytes,
                        [&file](const QByteArray &chunk) { return file.write(chunk) == chunk.size(); });
    } catch (...) {
        file.cancelWriting();
        throw;
    }
    if (!file.commit())
        throw Error("无法写入文件");
}

QCoro::Task<QByteArray> FileDownloadUtil::fetch(QUrl url, qint64 maxBytes)
{
    QByteArray bytes;
    co_await stream(std::move(url), maxBytes, [&bytes](const QByteArray &chunk) {
        bytes.append(chunk);
        return true;
    });
    co_return bytes;
}

QString FileDownloadUtil::writeNewFile(const QString &folder, const QString &stem, const QString &extension,
                                       const QByteArray &bytes)
{
    const QString base = QDir(folder).filePath(stem);
    // Tries a.jpg, a_1.jpg and so on up to a_999.jpg, then gives up with an empty path.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString path = attempt == 0 ? base + extension : QStringLiteral("%1_%2").arg(base).arg(attempt) + extension;
        QFile file(path);
        // NewOnly fails on an existing name, so nothing is ever overwritten, even by a concurrent writer.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (!QFileInfo::exists(path))
                return {};
            continue;
        }
        // flush() brings out errors still hidden in the buffer; a half-written file is removed so
        // its name is free again.
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            file.remove();
            return {};
        }
        return path;
    }
    return {};
}

QString FileDownloadUtil::safeBaseName(const QString &name)
{
    return safeBaseNameOr(name, QStringLiteral("file"));
}

QString FileDownloadUtil::safeBaseNameOr(const QString &name, const QString &fallback)
{
    // Both separators count on every platform: "a/b\c.txt" gives "c.txt", and "a/" gives nothing
    // and so the fallback.
    QString base = name.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    QString cleaned;
    cleaned.reserve(base.size());
    for (const QChar c : base) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
            || QStringLiteral(":*?\"<>|").contains(c))
            cleaned.append(u'_');
        else
            cleaned.append(c);
    }
    cleaned = cleaned.trimmed();
    while (cleaned.startsWith(u'.') || cleaned.startsWith(u'-'))
        cleaned.remove(0, 1);
    // Most file systems stop at 255 bytes; keep the extension when cutting.
    while (cleaned.toUtf8().size() > 200) {
        // Drops one UTF-16 unit before the extension per pass: 300 letters a plus ".pdf" end as
        // 196 plus ".pdf", 200 bytes. An extension over 16 units with its dot is cut like the rest
        // of the name.
        const qsizetype dot = cleaned.lastIndexOf(u'.');
        const QString ext = dot > 0 && cleaned.size() - dot <= 16 ? cleaned.mid(dot) : QString();
        cleaned = cleaned.left(cleaned.size() - ext.size() - 1) + ext;
    }
    return cleaned.isEmpty() ? fallback : cleaned;
}

QString FileDownloadUtil::uniquePath(const QString &folder, const QString &baseName)
{
    const QDir dir(folder);
    const QFileInfo info(baseName);
    // completeBaseName() stops at the last dot, so a taken "a.tar.gz" becomes "a.tar (1).gz".
    // Nothing is created here, so the name is not reserved.
    const QString stem = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
    QString candidate = dir.filePath(baseName);
    for (int n = 1; QFileInfo::exists(candidate); ++n)
        candidate = dir.filePath(QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(suffix));
    return candidate;
}

bool FileDownloadUtil::isLaunchable(const QString &path)
{
    static const QStringList launchers{
        QStringLiteral("desktop"), QStringLiteral("sh"),  QStringLiteral("appimage"), QStringLiteral("exe"),
        QStringLiteral("bat"),     QStringLiteral("jar"), QStringLiteral("cmd"),      QStringLiteral("com"),
        QStringLiteral("msi"),     QStringLiteral("run"), QStringLiteral("ps1"),      QStringLiteral("vbs"),
        QStringLiteral("scr"),
    };
    // The suffix test needs no file on disk, so a made-up name can be asked about; "a.pdf.EXE"
    // gives "exe".
    const QFileInfo info(path);
    if (launchers.contains(info.suffix().toLower()))
        return true;
    const QFile::Permissions exec = QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;
    return info.exists() && (info.permissions() & exec);
}

QString FileDownloadUtil::downloadFolder()
{
    QString folder = folderOverride();
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Downloads");
    QDir().mkpath(folder);
    return folder;
}

void FileDownloadUtil::setDownloadFolder(const QString &folder)
{
    // An empty folder brings the default back.
    folderOverride() = folder;
}
