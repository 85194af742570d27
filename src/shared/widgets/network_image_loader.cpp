/*
 * Turns addresses, local files and bundled assets into decoded pictures kept in ImageCache under a
 * key of address and size. load and loadFile both run through loadOnce, which looks in the cache,
 * marks the key in _inFlight, awaits the fetch, stores the picture and emits finished. That signal
 * comes after failures too, so listeners must look in the cache to learn the result. loadBundled
 * works within the call and emits nothing.
 */
#include "shared/widgets/network_image_loader.h"

#include "core/common/debug_print.h"
#include "core/common/image_cache.h"
#include "core/common/image_decoder.h"
#include "core/common/signal_wait.h"
#include "core/common/web_address.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>

namespace {
// Returns a reference so that installInstance can write the pointer and instance can read it. The
// loader is not owned here, so it must be uninstalled before it is destroyed.
NetworkImageLoader *&installed()
{
    static NetworkImageLoader *loader = nullptr;
    return loader;
}
} // namespace

NetworkImageLoader::NetworkImageLoader(const QString &diskCacheDir, QObject *parent)
    : QObject(parent)
{
    auto *disk = new QNetworkDiskCache(this);
    disk->setCacheDirectory(diskCacheDir);
    disk->setMaximumCacheSize(kDiskCacheBytes);
    _network.setCache(disk);
    // Ends a transfer that moves no bytes for 30 seconds; a slow one that keeps moving goes on.
    _network.setTransferTimeout(30000);
}

NetworkImageLoader &NetworkImageLoader::instance()
{
    if (NetworkImageLoader *loader = installed())
        return *loader;
    static NetworkImageLoader shared(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
                                     + QStringLiteral("/images"));
    return shared;
}

void NetworkImageLoader::installInstance(NetworkImageLoader *loader)
{
    installed() = loader;
}

bool NetworkImageLoader::isNetworkUrl(const QString &url)
{
    return isWebUrl(QUrl(url));
}

QString NetworkImageLoader::cacheKey(const QString &url, QSize decodeSize)
{
    // The size is part of the key, so one address at 40 × 40 and at 80 × 80 makes two cache
    // entries.
    return QStringLiteral("%1|%2x%3").arg(url).arg(decodeSize.width()).arg(decodeSize.height());
}

std::optional<QImage> NetworkImageLoader::cached(const QString &url, QSize decodeSize) const
{
    return ImageCache::instance().find(cacheKey(url, decodeSize));
}

QImage NetworkImageLoader::decode(const QByteArray &bytes, QSize decodeSize)
{
    return ImageDecoder::decode(bytes, decodeSize).image;
}

std::optional<QImage> NetworkImageLoader::loadBundled(const QString &assetPath, QSize decodeSize)
{
    if (assetPath.isEmpty())
        return std::nullopt;
    // Only the compiled-in resources: a frame text from the service never names a local file.
    QString path = assetPath;
    // ":/assets/a.png", "/assets/a.png" and "assets/a.png" all end as ":/assets/a.png", the form
    // the picture is cached under. Any path holding two dots in a row is refused, even within a
    // file name.
    if (path.startsWith(QLatin1String(":/")))
        path = path.mid(2);
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    if (path.contains(QLatin1String("..")))
        return std::nullopt;
    const QString resource = QStringLiteral(":/") + path;
    const QString key = cacheKey(resource, decodeSize);
    if (auto hit = ImageCache::instance().find(key))
        return hit;
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImage image = decode(file.readAll(), decodeSize);
    if (image.isNull())
        return std::nullopt;
    ImageCache::instance().insert(key, image);
    return image;
}

QCoro::Task<std::optional<QImage>> NetworkImageLoader::load(QString url, QSize decodeSize)
{
    if (!isNetworkUrl(url))
        return []() -> QCoro::Task<std::optional<QImage>> { co_return std::nullopt; }();
    return loadOnce(cacheKey(url, decodeSize), [this, url, decodeSize] { return download(url, decodeSize); });
}

QCoro::Task<std::optional<QImage>> NetworkImageLoader::loadFile(QString path, QSize decodeSize)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return []() -> QCoro::Task<std::optional<QImage>> { co_return std::nullopt; }();
    return loadOnce(cacheKey(path, decodeSize), [path, decodeSize] { return decodedFile(path, decodeSize); });
}

QCoro::Task<std::optional<QImage>> NetworkImageLoader::loadOnce(QString key, Fetch fetch)
{
    if (auto hit = ImageCache::instance().find(key))
        co_return hit;
    QPointer<NetworkImageLoader> self(this);
    // finished is emitted for every key, so a waiter goes back to waiting until its own comes. It
    // then takes what the cache holds, which is nothing after a failure, and does not fetch again.
    while (_inFlight.contains(key)) {
        const QString done = (co_await waitForSignal(this, &NetworkImageLoader::finished)).value_or(QString());
        if (!self)
            co_return std::nullopt;
        if (done == key)
            co_return ImageCache::instance().find(key);
    }
    // Nothing suspends between the loop's last check and this insert, so two askers on the
    // loader's thread cannot both start a fetch.
    _inFlight.insert(key);
    const std::optional<DecodedImage> decoded = co_await fetch();
    std::optional<QImage> result;
    if (decoded && decoded->ok()) {
        ImageCache::instance().insert(key, decoded->image);
        result = decoded->image;
    } else if (decoded) {
        debugPrint(QStringLiteral("⚠️ picture not decoded: %1").arg(decoded->error));
    }
    // The loader may have been destroyed during the fetch; the picture is still returned, but no
    // member is touched.
    if (!self)
        co_return result;
    // The picture is cached and the key removed before the signal, so a slot finds the picture and
    // is not told that the key is still loading.
    _inFlight.remove(key);
    emit finished(key);
    co_return result;
}

QCoro::Task<std::optional<DecodedImage>> NetworkImageLoader::download(QString url, QSize decodeSize)
{
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = _network.get(request);
    // Stopped as soon as it announces or delivers more than a picture may hold.
    const qint64 cap = _maxBytes;
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, cap](qint64 received, qint64 total) {
        // The total is -1 while the length is unknown, so the received count is checked as well.
        if (received > cap || total > cap)
            reply->abort();
    });
    co_await qCoro(reply).waitForFinished();
    // One byte past the cap tells a full picture from one too large: with a cap of 10, ten bytes
    // pass and eleven are dropped. An aborted reply has an error and yields no bytes.
    QByteArray bytes = reply->error() == QNetworkReply::NoError ? reply->read(cap + 1) : QByteArray();
    reply->deleteLater();
    if (bytes.isEmpty() || bytes.size() > cap)
        co_return std::nullopt;
    // Decoded on the pool: a large photo never stalls the UI thread.
    co_return co_await ImageDecoder::decodeAsync(std::move(bytes), decodeSize);
}

QCoro::Task<std::optional<DecodedImage>> NetworkImageLoader::decodedFile(QString path, QSize decodeSize)
{
    co_return co_await ImageDecoder::decodeFileAsync(std::move(path), decodeSize);
}
