#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

// Moves images between the system clipboard and the chat. Stateless apart from
// the files the user picked this run, which may be copied like cached ones.
class DesktopClipboardUtil final {
public:
    // Local image files on the clipboard, else its image data written to a new
    // "pasted_img_" file; empty when neither. Never throws.
    [[nodiscard]] static QCoro::Task<QStringList> getClipboardImages();

    // Puts an image shown in the client on the clipboard: an http(s) URL, a
    // "file://" URL or a local path. True when it got there. Never throws.
    [[nodiscard]] static QCoro::Task<bool> copyImageToClipboard(QString source);

    // A file the user chose in a picker: copies may read it like the client's own files.
    static void allowUserPickedFile(const QString &path);

    // Local files copied from are limited to the client's temporary and cache
    // folders, and the picked files; tests add their own folder.
    [[nodiscard]] static bool isAllowedLocalSource(const QString &path);
    static void addAllowedFolder(const QString &folder);

    // The temporary folder the image files go to.
    [[nodiscard]] static QString tempFolder();
    // Writes bytes to a new temp file prefix + epoch ms + ".png"; a name taken
    // already gets a counter, so two files never share one. Empty on failure.
    [[nodiscard]] static QString writeNewTempFile(const QString &prefix, const QByteArray &bytes,
                                                  const QString &extension = QStringLiteral(".png"));

    // The recognised image extensions, on the lower-cased path.
    [[nodiscard]] static bool hasImageExtension(const QString &path);
};
