#pragma once

#include "core/common/image_decoder.h"

#include <QCoroTask>
#include <QImage>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

// Pictures by address: decoded at the size a control asks for into the one
// bounded ImageCache, fetched through a disk cache. Only http(s) addresses
// reach the network; bundled assets come only from the resources; a local
// file is read only through loadFile, by a caller that knows it is its own.
class NetworkImageLoader final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kDiskCacheBytes = 200LL * 1024 * 1024;
    // A picture larger than this is dropped before it is decoded.
    static constexpr qint64 kMaxDownloadBytes = 20LL * 1024 * 1024;

    explicit NetworkImageLoader(const QString &diskCacheDir, QObject *parent = nullptr);

    [[nodiscard]] static NetworkImageLoader &instance();
    // Tests point the controls at their own loader; nullptr restores the default.
    static void installInstance(NetworkImageLoader *loader);

    [[nodiscard]] static bool isNetworkUrl(const QString &url);
    [[nodiscard]] static QString cacheKey(const QString &url, QSize decodeSize);

    [[nodiscard]] std::optional<QImage> cached(const QString &url, QSize decodeSize) const;
    // Nothing for a failure or an address that is not http(s). One request per key at a time.
    QCoro::Task<std::optional<QImage>> load(QString url, QSize decodeSize);
    // A picture file on this machine (an absolute path), read and decoded away from the UI thread
    // into the same cache, announced by finished() as a download is; nothing for a failure.
    QCoro::Task<std::optional<QImage>> loadFile(QString path, QSize decodeSize);
    // Whether a request for this key is on its way.
    [[nodiscard]] bool isLoading(const QString &url, QSize decodeSize) const
    {
        return _inFlight.contains(cacheKey(url, decodeSize));
    }

    // A bundled picture (":/..." or "assets/..." under the resources); never a file on disk.
    [[nodiscard]] static std::optional<QImage> loadBundled(const QString &assetPath, QSize decodeSize = {});
    // Decodes at no more than the given size (an empty size keeps the original), on the
    // calling thread; load() decodes on ImageDecoder's pool instead.
    [[nodiscard]] static QImage decode(const QByteArray &bytes, QSize decodeSize);

    [[nodiscard]] QNetworkAccessManager &network() { return _network; }
    void setMaxDownloadBytes(qint64 bytes) { _maxBytes = bytes; }

signals:
    void finished(const QString &key);

private:
    using Fetch = std::function<QCoro::Task<std::optional<DecodedImage>>()>;
    // One fetch per key at a time: a second asker waits for the first and takes what it cached.
    QCoro::Task<std::optional<QImage>> loadOnce(QString key, Fetch fetch);
    // Nothing when no picture's bytes arrived.
    QCoro::Task<std::optional<DecodedImage>> download(QString url, QSize decodeSize);
    static QCoro::Task<std::optional<DecodedImage>> decodedFile(QString path, QSize decodeSize);

    QNetworkAccessManager _network;
    QSet<QString> _inFlight;
    qint64 _maxBytes = kMaxDownloadBytes;
};
