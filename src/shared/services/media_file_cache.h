#pragma once

#include "shared/services/file_download_util.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class MediaFileDownload;

// Videos by web address, kept on disk so a second viewing plays from the file.
// Only http(s) addresses; a file is written under a partial name and renamed once
// whole, so a broken download never looks cached. One download per address at a
// time; after each completed one the least recently used files go until the
// folder fits its bound. Downloads outlive the cache object that started them.
class MediaFileCache final : public QObject {
    Q_OBJECT
public:
    // The downloader's own cap: 512 MiB.
    static constexpr qint64 kMaxFileBytes = FileDownloadUtil::kMaxBytes;
    // 2 GiB of videos in all.
    static constexpr qint64 kMaxTotalBytes = qint64(2) * 1024 * 1024 * 1024;

    // The folder is created with the first download.
    explicit MediaFileCache(QString folder, qint64 maxFileBytes = kMaxFileBytes,
                            qint64 maxTotalBytes = kMaxTotalBytes, QObject *parent = nullptr);
    ~MediaFileCache() override;

    // On defaultFolder() with the default limits, created on first use.
    [[nodiscard]] static MediaFileCache &instance();
    // Tests install their own; nullptr restores the default.
    static void installInstance(MediaFileCache *cache);
    // QStandardPaths::CacheLocation + "/media".
    [[nodiscard]] static QString defaultFolder();

    // Hex SHA-256 of the address text + the extension of its path's last segment
    // (lower-case, ASCII letters and digits, at most 8, never a launcher's), or
    // no extension; nothing when the address is not http(s) with a host.
    [[nodiscard]] static std::optional<QString> fileNameFor(const QString &url);

    // A whole cached file of the address, marked as just used; nothing when there is none.
    [[nodiscard]] std::optional<QString> cachedFile(const QString &url);
    // Fills the cache unless the file is there or already on its way; a failure is only logged.
    void downloadInBackground(const QString &url);
    // The cached file, else downloaded now (joining a download of the address that is
    // running). Throws FileDownloadUtil::Error, whose text is fit to show.
    [[nodiscard]] QCoro::Task<QString> getOrDownload(QString url);
    [[nodiscard]] bool isDownloading(const QString &url) const { return _inFlight.contains(url); }

    [[nodiscard]] QString folder() const { return _folder; }

private:
    // The running download of url, started when there is none.
    std::shared_ptr<MediaFileDownload> _start(const QString &url, const QString &name);
    // Takes nothing of the cache but the guard, so it may finish after the cache is gone.
    static QCoro::Task<> _download(QPointer<MediaFileCache> self, QString url, QString folder, QString name,
                                   qint64 maxBytes, std::shared_ptr<MediaFileDownload> flight);
    void _finished(const QString &url, const QString &name, bool ok);
    void _evictBeside(const QString &keptName);

    QString _folder;
    qint64 _maxFileBytes;
    qint64 _maxTotalBytes;
    QHash<QString, std::shared_ptr<MediaFileDownload>> _inFlight;
};
