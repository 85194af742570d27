#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <stdexcept>

// Downloads a web file to disk: only http(s), the HTTP status checked, the size
// capped, written through QSaveFile so a failed download leaves nothing behind.
// Names and folders for files that came from other users.
class FileDownloadUtil final {
public:
    FileDownloadUtil() = delete;

    // Chat files larger than this are refused rather than filling the disk.
    static constexpr qint64 kMaxBytes = qint64(512) * 1024 * 1024;
    // A picture copied or saved from a viewer.
    static constexpr qint64 kMaxImageBytes = qint64(64) * 1024 * 1024;

    // The failure's text is fit to show: it never carries the address.
    class Error final : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Completes once the whole file is at path; throws Error otherwise (path untouched).
    static QCoro::Task<> download(QUrl url, QString path, qint64 maxBytes = kMaxBytes);
    // The whole body in memory, under the same rules; throws Error.
    static QCoro::Task<QByteArray> fetch(QUrl url, qint64 maxBytes);

    // folder/stem + extension, or stem_n + extension when taken: never replaces a file.
    // The path written, empty when it could not be.
    [[nodiscard]] static QString writeNewFile(const QString &folder, const QString &stem, const QString &extension,
                                              const QByteArray &bytes);

    // A name that stays one plain file in the folder: no directory parts, no
    // leading dots, no characters file systems or shells treat specially.
    [[nodiscard]] static QString safeBaseName(const QString &name);
    // The same, with fallback when nothing of the name is left.
    [[nodiscard]] static QString safeBaseNameOr(const QString &name, const QString &fallback);
    // folder/name, or "name (n).ext" with the first n not taken yet.
    [[nodiscard]] static QString uniquePath(const QString &folder, const QString &baseName);
    // Programs and launchers: opened by the system they would run.
    [[nodiscard]] static bool isLaunchable(const QString &path);

    // Where downloaded chat files go; created on demand. Tests set their own.
    [[nodiscard]] static QString downloadFolder();
    static void setDownloadFolder(const QString &folder);

private:
    // Hands the body to sink chunk by chunk; a false from sink ends the download.
    static QCoro::Task<> stream(QUrl url, qint64 maxBytes, std::function<bool(const QByteArray &)> sink);
};
