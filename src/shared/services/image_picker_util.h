#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

// The platform's picker, as the utility sees it; tests give a fake.
class ImagePickerBackend {
public:
    enum class Kind { image, images, video };
    virtual ~ImagePickerBackend() = default;
    // The files the user chose; empty when cancelled.
    [[nodiscard]] virtual QCoro::Task<QStringList> pick(Kind kind) = 0;
    // Length of a video in milliseconds; nothing when unknown.
    [[nodiscard]] virtual QCoro::Task<std::optional<qint64>> videoDurationMs(QString path) = 0;
};

// The image and video pickers with the client's fixed limits.
class ImagePickerUtil final {
public:
    static constexpr int kMaxWidth = 1080;
    static constexpr int kMaxHeight = 1920;
    static constexpr int kQuality = 80;
    static constexpr qint64 kMaxVideoMs = 60000;

    [[nodiscard]] static QCoro::Task<std::optional<QString>> pickImageFromGallery();
    // The chosen file itself, without the limits above; nothing when cancelled.
    [[nodiscard]] static QCoro::Task<std::optional<QString>> pickOriginalImageFromGallery();
    [[nodiscard]] static QCoro::Task<QStringList> pickMultiImagesFromGallery(int maxCount);
    [[nodiscard]] static QCoro::Task<std::optional<QString>> pickVideo();

    // The one picker of the process; null restores the file dialog.
    static void setBackend(std::shared_ptr<ImagePickerBackend> backend);

    // A picture scaled to fit 1080 by 1920 at quality 80, as a new temp file;
    // one that already fits is returned as it is. Empty when it cannot be read.
    [[nodiscard]] static QString scaledCopy(const QString &path);
    // The same without registering the copy as the user's pick, so it may run on any thread.
    [[nodiscard]] static QString preparedCopy(const QString &path);
};

// The default backend: a file dialog over the user's pictures.
class FileDialogImagePicker final : public ImagePickerBackend {
public:
    [[nodiscard]] QCoro::Task<QStringList> pick(Kind kind) override;
    [[nodiscard]] QCoro::Task<std::optional<qint64>> videoDurationMs(QString path) override;
};
