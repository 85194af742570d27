/*
 * Downloads voice files over HTTP and hands out their local paths. A request first looks on disk,
 * then joins a running download of the same address or starts one. The shared table of running
 * downloads holds a marker per address, whose done() signal wakes the waiting callers. The file on
 * disk, not the marker, tells them whether it worked.
 */
#include "features/chat/services/voice_cache_manager.h"

#include "core/common/signal_wait.h"
#include "core/database/database_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSaveFile>
#include <QUrl>

#include <memory>

namespace {

QString &folderOverride()
{
    static QString folder;
    return folder;
}

// A QPointer, so that when the given manager is destroyed network() falls back to the plain one.
QPointer<QNetworkAccessManager> &networkOverride()
{
    static QPointer<QNetworkAccessManager> network;
    return network;
}

QNetworkAccessManager &network()
{
    if (QNetworkAccessManager *given = networkOverride())
        return *given;
    // No base address, headers or encryption of the REST client: the file's own address.
    static QNetworkAccessManager *plain = new QNetworkAccessManager();
    return *plain;
}

// An empty file does not count, so it is downloaded again.
bool isCached(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.size() > 0;
}

// One download of one address; later askers wait for the same one.
class VoiceDownload final : public QObject {
    Q_OBJECT
public:
    bool finished = false;
signals:
    void done();
};

QHash<QString, QPointer<VoiceDownload>> &inFlight()
{
    static QHash<QString, QPointer<VoiceDownload>> downloads;
    return downloads;
}

// Written under a temporary name and renamed once whole: a broken download never
// looks like a cached file.
QCoro::Task<> download(QString url, QString path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        co_return;
    // Redirects are followed, except from https down to http.
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(network().get(request));
    bool tooLarge = false;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&]() {
        if (tooLarge)
            return;
        const QByteArray chunk = reply->readAll();
        // The limit is 20 * 1024 * 1024 = 20,971,520 bytes. With 20,971,000 written, a chunk of
        // 1,000 would reach 20,972,000, so the transfer is aborted and the chunk is not written.
        if (file.pos() + chunk.size() > VoiceCacheManager::kMaxBytes) {
            tooLarge = true;
            reply->abort();
            return;
        }
        file.write(chunk);
    });
    // Waiting for finished after it was already emitted would never end.
    if (!reply->isFinished())
        (void)co_await waitForSignal(reply.get(), &QNetworkReply::finished);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!tooLarge && reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
        // Bytes not yet taken by the readyRead handler are collected here under the same limit. An
        // empty body is refused.
        const QByteArray rest = reply->readAll();
        if (file.pos() + rest.size() <= VoiceCacheManager::kMaxBytes && file.write(rest) == rest.size()
            && file.pos() > 0) {
            file.commit();
            co_return;
        }
    }
    file.cancelWriting();
}

// Catches everything, so the table entry is removed and the waiters are woken whatever happened to
// the download.
QCoro::Task<> runDownload(QString url, QString path, QPointer<VoiceDownload> marker)
{
    try {
        co_await download(url, path);
    } catch (...) {
    }
    inFlight().remove(url);
    if (marker) {
        // Set before the signal for callers that have not begun to wait; deleteLater keeps the
        // marker alive until control returns to the event loop.
        marker->finished = true;
        emit marker->done();
        marker->deleteLater();
    }
}

} // namespace

QString VoiceCacheManager::folder()
{
    const QString &given = folderOverride();
    return given.isEmpty() ? DatabaseFile::platformDocumentsDir() + QStringLiteral("/voice_cache") : given;
}

void VoiceCacheManager::setFolder(const QString &folder)
{
    folderOverride() = folder;
}

void VoiceCacheManager::setNetwork(QNetworkAccessManager *network)
{
    networkOverride() = network;
}

QString VoiceCacheManager::fileFor(const QString &url)
{
    // SHA-1 gives 40 hex digits, so the name always has 6 + 40 + 4 = 50 characters. The whole
    // address is hashed, query included: a different query means a different file.
    const QByteArray hash = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex();
    return folder() + QStringLiteral("/voice_") + QString::fromLatin1(hash) + QStringLiteral(".m4a");
}

QCoro::Task<std::optional<QString>> VoiceCacheManager::getCachedFilePath(QString url)
{
    const QUrl address(url);
    if (!address.isValid() || (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https")))
        co_return std::nullopt;
    if (!QDir().mkpath(folder()))
        co_return std::nullopt;
    const QString path = fileFor(url);
    if (isCached(path))
        co_return path;
    QPointer<VoiceDownload> running = inFlight().value(url);
    if (!running) {
        running = new VoiceDownload();
        // Entered before the download starts, because runDownload may finish without suspending,
        // for instance when the file cannot be opened, and must find the entry to remove.
        inFlight().insert(url, running);
        // Detached: it finishes and fills the cache even when this asker goes away.
        [[maybe_unused]] auto task = runDownload(url, path, running);
    }
    // A download that already ended has emitted done(), so waiting for it now would hang.
    if (running && !running->finished)
        (void)co_await waitForSignal(running.data(), &VoiceDownload::done);
    co_return isCached(path) ? std::optional<QString>(path) : std::nullopt;
}

#include "voice_cache_manager.moc"
