#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

// The user's picture gallery on this desktop: the Pictures folder. Every save
// is a new file named "orvane_" + kind + epoch ms; an existing one is never replaced.
class PhotoGallery final {
public:
    // The gallery's answer, shaped as a phone's gallery answers.
    struct Result {
        bool isSuccess = false;
        QString errorMessage;
        QString filePath;
    };

    PhotoGallery() = delete;

    // Bytes that decode as a picture, under the extension of the format they hold.
    [[nodiscard]] static QCoro::Task<Result> saveImage(QByteArray bytes, QString kind = QStringLiteral("image_"));

    // A video file copied in whole under its own extension (".mp4" when it has none).
    [[nodiscard]] static QCoro::Task<Result> saveVideo(QString path);

    // "orvane_" + kind + ms, without an extension.
    [[nodiscard]] static QString stem(const QString &kind, qint64 ms);
    // Created on demand. Tests set their own; empty restores the Pictures folder.
    [[nodiscard]] static QString folder();
    static void setFolder(const QString &folder);
};
