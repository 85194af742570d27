#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>

// The outcome of one decode: a picture, or why there is none.
struct DecodedImage {
    QImage image;
    QString error; // empty on success

    [[nodiscard]] bool ok() const { return !image.isNull(); }
};

// Picture bytes to a QImage at the size it is shown, away from the UI thread.
// Reading at the scaled size keeps a large photo from being expanded in full
// only to be shrunk afterwards.
class ImageDecoder final {
public:
    // A larger picture fails instead of decoding: far beyond any camera, it is a bomb.
    static constexpr qint64 kMaxSourcePixels = 250'000'000;
    static constexpr int kMaxDecodeMegabytes = 256;

    // Enough pixels to cover the box (a side of 0 is free), keeping the aspect, never more
    // than the picture has; an empty box keeps the original. Safe on any thread.
    [[nodiscard]] static DecodedImage decode(const QByteArray &bytes, QSize decodeSize);
    [[nodiscard]] static QSize scaledSize(QSize original, QSize decodeSize);

    // A picture file, turned upright as its camera recorded it; safe on any thread.
    [[nodiscard]] static DecodedImage decodeFile(const QString &path, QSize decodeSize);

    // Runs the decode on the decoder's own pool.
    [[nodiscard]] static QFuture<DecodedImage> decodeAsync(QByteArray bytes, QSize decodeSize);
    // Reads and decodes the file on the pool: neither the disk nor the decode waits on the UI thread.
    [[nodiscard]] static QFuture<DecodedImage> decodeFileAsync(QString path, QSize decodeSize);
    // Delivers on the receiver's thread, and only while the receiver lives: one destroyed
    // before the decode ends is never called back.
    static void decodeFor(QByteArray bytes, QSize decodeSize, QObject *receiver,
                          std::function<void(const DecodedImage &)> done);

    // Tests wait on it so nothing runs past their end.
    [[nodiscard]] static class QThreadPool &pool();
};
