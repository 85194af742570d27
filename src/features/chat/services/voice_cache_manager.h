#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

class QNetworkAccessManager;

// Remote voice notes, downloaded once into "voice_cache" under the documents
// directory and played from there afterwards. Entries are never evicted.
class VoiceCacheManager final {
public:
    // No voice note comes near this (59 s of AAC at 128 kbit/s is under 1 MB).
    static constexpr qint64 kMaxBytes = 20LL * 1024 * 1024;

    // The cached copy's path, downloading it first; nothing when the address is not
    // http(s) or the download fails (the caller streams the address instead).
    [[nodiscard]] static QCoro::Task<std::optional<QString>> getCachedFilePath(QString url);

    // Where the file of an address goes: "voice_" + a hash of the address + ".m4a".
    [[nodiscard]] static QString fileFor(const QString &url);
    [[nodiscard]] static QString folder();
    // Tests put the cache in their own directory; empty restores the documents directory.
    static void setFolder(const QString &folder);
    // Tests hand in the network access; null restores a plain one of the cache's own.
    static void setNetwork(QNetworkAccessManager *network);
};
