#pragma once

#include "shared/services/file_download_util.h"

#include <QCoroTask>
#include <QString>

#include <functional>

class QWidget;

// Where a viewer's picture or video is saved from: a web address, or a file on this
// machine that the opener knows to be the user's own.
struct MediaSaveSource {
    enum class Kind { web, ownFile };
    Kind kind = Kind::web;
    QString location; // the address, or the file's path
};

// The two ways a viewer saves what it shows. Each answers the text to toast
// (empty when the user cancelled); started runs once the save is under way, after
// the place is chosen or the permission granted. Neither needs its caller alive.
class MediaSaver final {
public:
    MediaSaver() = delete;

    // The save dialog's proposal: a web address's last path segment when it has an
    // extension, an own file's name, else "orvane_" + kind + ms + extension; always a
    // plain base name.
    [[nodiscard]] static QString proposedName(const MediaSaveSource &source, const QString &kind,
                                              const QString &extension, qint64 ms);

    // Wide windows: the save dialog, then the download or the copy into the chosen file.
    [[nodiscard]] static QCoro::Task<QString> saveToChosenFile(QWidget *context, MediaSaveSource source,
                                                               QString proposedName, std::function<void()> started,
                                                               qint64 maxBytes = FileDownloadUtil::kMaxImageBytes);
    // Copies a whole file into the chosen one, off the UI thread; the failure's text, empty on success.
    [[nodiscard]] static QCoro::Task<QString> copyFile(QString from, QString to);
    // Narrow windows: the gallery permission, then the picture's bytes into the gallery.
    [[nodiscard]] static QCoro::Task<QString> saveImageToGallery(MediaSaveSource source, QString kind,
                                                                 std::function<void()> started);
};
