#include "core/common/image_decoder.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

QSize ImageDecoder::scaledSize(QSize original, QSize decodeSize)
{
    if (!original.isValid() || (decodeSize.width() <= 0 && decodeSize.height() <= 0))
        return original;
    const double sx = decodeSize.width() > 0 ? double(decodeSize.width()) / original.width() : 0.0;
    const double sy = decodeSize.height() > 0 ? double(decodeSize.height()) / original.height() : 0.0;
    const double scale = std::min(1.0, std::max(sx, sy));
    return (QSizeF(original) * scale).toSize().expandedTo(QSize(1, 1));
}

namespace {

// Reads at the size the box asks for. An upright read turns the picture as its camera recorded it;
// the box is the upright picture's, and the reader scales before it turns.
DecodedImage readScaled(QImageReader &reader, QSize decodeSize, bool upright)
{
    reader.setAutoTransform(upright);
    // Bounds what one picture may take while it decodes, whatever its header claims.
    reader.setAllocationLimit(ImageDecoder::kMaxDecodeMegabytes);
    const QSize original = reader.size();
    if (original.isValid() && qint64(original.width()) * original.height() > ImageDecoder::kMaxSourcePixels)
        return {QImage(), QStringLiteral("picture too large")};
    if (upright && reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
        decodeSize.transpose();
    if (original.isValid())
        reader.setScaledSize(ImageDecoder::scaledSize(original, decodeSize));
    DecodedImage result;
    result.image = reader.read();
    if (result.image.isNull()) {
        // The reader's text names the format's complaint, never an address.
        result.error = reader.errorString();
        if (result.error.isEmpty())
            result.error = QStringLiteral("unreadable picture");
    }
    return result;
}

} // namespace

DecodedImage ImageDecoder::decode(const QByteArray &bytes, QSize decodeSize)
{
    if (bytes.isEmpty())
        return {QImage(), QStringLiteral("empty picture data")};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return readScaled(reader, decodeSize, false);
}

DecodedImage ImageDecoder::decodeFile(const QString &path, QSize decodeSize)
{
    QImageReader reader(path);
    return readScaled(reader, decodeSize, true);
}

QThreadPool &ImageDecoder::pool()
{
    // Destroyed at exit after waiting for what still runs.
    static QThreadPool pool;
    static const bool sized = [] {
        // Leave cores to the UI and the database worker; pictures queue instead.
        pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 1, 4));
        return true;
    }();
    Q_UNUSED(sized);
    return pool;
}

QFuture<DecodedImage> ImageDecoder::decodeAsync(QByteArray bytes, QSize decodeSize)
{
    return QtConcurrent::run(&pool(), [bytes = std::move(bytes), decodeSize] { return decode(bytes, decodeSize); });
}

QFuture<DecodedImage> ImageDecoder::decodeFileAsync(QString path, QSize decodeSize)
{
    return QtConcurrent::run(&pool(), [path = std::move(path), decodeSize] { return decodeFile(path, decodeSize); });
}

void ImageDecoder::decodeFor(QByteArray bytes, QSize decodeSize, QObject *receiver,
                             std::function<void(const DecodedImage &)> done)
{
    if (!receiver)
        return;
    // A child of the receiver: when the receiver goes, the watcher and its connection go with it.
    auto *watcher = new QFutureWatcher<DecodedImage>(receiver);
    QObject::connect(watcher, &QFutureWatcher<DecodedImage>::finished, receiver,
                     [watcher, done = std::move(done)] {
                         const DecodedImage result = watcher->result();
                         watcher->deleteLater();
                         done(result);
                     });
    watcher->setFuture(decodeAsync(std::move(bytes), decodeSize));
}
