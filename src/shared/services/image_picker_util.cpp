#include "shared/services/image_picker_util.h"

#include "core/common/image_decoder.h"
#include "core/common/signal_wait.h"
#include "shared/dialogs/file_dialog_locale.h"
#include "shared/services/desktop_clipboard_util.h"

#include <QApplication>
#include <QCoroFuture>
#include <QCoroTimer>
#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMediaPlayer>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace {

std::shared_ptr<ImagePickerBackend> &backend()
{
    static std::shared_ptr<ImagePickerBackend> b = std::make_shared<FileDialogImagePicker>();
    return b;
}

// The files the user picked; the backend is held for the whole pick, so a
// swap meanwhile cannot free it.
QCoro::Task<QStringList> pickFiles(std::shared_ptr<ImagePickerBackend> b, ImagePickerBackend::Kind kind)
{
    auto task = b->pick(kind);
    co_return co_await std::move(task);
}

} // namespace

void ImagePickerUtil::setBackend(std::shared_ptr<ImagePickerBackend> b)
{
    backend() = b ? std::move(b) : std::make_shared<FileDialogImagePicker>();
}

QString ImagePickerUtil::preparedCopy(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    if (image.width() <= kMaxWidth && image.height() <= kMaxHeight)
        return path;
    const QImage scaled = image.scaled(kMaxWidth, kMaxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!scaled.save(&buffer, "JPEG", kQuality))
        return {};
    return DesktopClipboardUtil::writeNewTempFile(QStringLiteral("picked_img_"), bytes, QStringLiteral(".jpg"));
}

QString ImagePickerUtil::scaledCopy(const QString &path)
{
    const QString copy = preparedCopy(path);
    if (!copy.isEmpty())
        DesktopClipboardUtil::allowUserPickedFile(copy);
    return copy;
}

QCoro::Task<std::optional<QString>> ImagePickerUtil::pickImageFromGallery()
{
    const QStringList files = co_await pickFiles(backend(), ImagePickerBackend::Kind::image);
    if (files.isEmpty())
        co_return std::nullopt;
    const QString copy = scaledCopy(files.first());
    if (copy.isEmpty())
        co_return std::nullopt;
    co_return copy;
}

QCoro::Task<std::optional<QString>> ImagePickerUtil::pickOriginalImageFromGallery()
{
    const QStringList files = co_await pickFiles(backend(), ImagePickerBackend::Kind::image);
    if (files.isEmpty())
        co_return std::nullopt;
    co_return files.first();
}

QCoro::Task<QStringList> ImagePickerUtil::pickMultiImagesFromGallery(int maxCount)
{
    const QStringList files = co_await pickFiles(backend(), ImagePickerBackend::Kind::images);
    QStringList result;
    qsizetype next = 0;
    // Decoding and re-encoding camera pictures takes a while each: side by side on the decoders'
    // pool, which leaves cores to the UI, in rounds just big enough to fill what is left, so no
    // picture past the limit is read.
    while (result.size() < maxCount && next < files.size()) {
        QList<QFuture<QString>> round;
        for (qsizetype wanted = maxCount - result.size(); wanted > 0 && next < files.size(); --wanted)
            round << QtConcurrent::run(&ImageDecoder::pool(), &ImagePickerUtil::preparedCopy, files.at(next++));
        for (QFuture<QString> &copy : round) {
            const QString path = co_await copy;
            if (path.isEmpty())
                continue;
            DesktopClipboardUtil::allowUserPickedFile(path);
            result << path;
        }
    }
    co_return result;
}

QCoro::Task<std::optional<QString>> ImagePickerUtil::pickVideo()
{
    auto b = backend();
    const QStringList files = co_await pickFiles(b, ImagePickerBackend::Kind::video);
    if (files.isEmpty())
        co_return std::nullopt;
    auto durationTask = b->videoDurationMs(files.first());
    const std::optional<qint64> duration = co_await std::move(durationTask);
    // A clip whose length cannot be read is refused like a long one.
    if (!duration || *duration > kMaxVideoMs)
        co_return std::nullopt;
    co_return files.first();
}

QCoro::Task<QStringList> FileDialogImagePicker::pick(Kind kind)
{
    // Not deleted on close: closing comes before the answer is read, and would take the files with it.
    QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow());
    // A new account may have no Pictures or Videos folder yet: then the home folder, never the
    // folder the program was started from.
    const QString wanted = QStandardPaths::writableLocation(kind == Kind::video ? QStandardPaths::MoviesLocation
                                                                                : QStandardPaths::PicturesLocation);
    dialog->setDirectory(QFileInfo(wanted).isDir() ? wanted : QDir::homePath());
    showInClientLocale(*dialog);
    dialog->setFileMode(kind == Kind::images ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setNameFilter(kind == Kind::video ? QStringLiteral("视频 (*.mp4 *.mov *.m4v *.webm *.mkv)")
                                              : QStringLiteral("图片 (*.png *.jpg *.jpeg *.gif *.webp *.bmp)"));
    dialog->open();
    const int result = (co_await waitForSignal(dialog.data(), &QFileDialog::finished)).value_or(QDialog::Rejected);
    if (!dialog)
        co_return QStringList{};
    const QStringList files = result == QDialog::Accepted ? dialog->selectedFiles() : QStringList{};
    dialog->deleteLater();
    co_return files;
}

QCoro::Task<std::optional<qint64>> FileDialogImagePicker::videoDurationMs(QString path)
{
    QMediaPlayer player;
    player.setSource(QUrl::fromLocalFile(path));
    QTimer giveUp;
    giveUp.setSingleShot(true);
    giveUp.start(5000);
    while (player.mediaStatus() != QMediaPlayer::LoadedMedia && player.mediaStatus() != QMediaPlayer::InvalidMedia
           && giveUp.isActive())
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    if (player.duration() <= 0)
        co_return std::nullopt;
    co_return player.duration();
}
