#pragma once

#include "shared/services/mpv_player.h"

#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class ClockTimer;
class QPainter;

// One picture of a media bubble: a web address through the shared loader, a
// size-capped "data:" address, or (own rows only, decided by the caller) a local file.
class BubblePicture final {
public:
    // "data:" pictures larger than this are not decoded.
    static constexpr qsizetype kMaxDataBytes = 4 * 1024 * 1024;

    enum class State { loading, ready, failed };

    void set(QString url, bool isLocal, QSize decodeSize);
    [[nodiscard]] const QString &url() const { return _url; }
    // Starts a download or decode when one is needed. A download's end comes as the loader's
    // finished signal; a local or "data:" picture is decoded off this thread and owner is
    // repainted when it is ready (never once owner is gone).
    [[nodiscard]] State state(QWidget *owner);
    [[nodiscard]] const QImage &image() const { return _image; }
    // The loader key this picture waits for, empty when it waits for none.
    [[nodiscard]] QString waitingKey() const;

    // The picture of a "data:" address, or nothing when it is too large or not a picture.
    [[nodiscard]] static std::optional<QImage> decodeDataUrl(const QString &url, QSize decodeSize,
                                                             qsizetype maxBytes = kMaxDataBytes);

private:
    QString _url;
    bool _isLocal = false;
    QSize _decode;
    QImage _image;
    bool _failed = false;
    bool _asked = false;
    quint32 _generation = 0; // a decode for an earlier address is dropped
};

// The pixel sizes found for pictures and posters whose message carried none, by address:
// rows measure with them once they are known. Only the ratio matters to the display size,
// so a picture decoded smaller than its own size tells as much.
namespace ResolvedMediaSizes {
inline constexpr int kMaxEntries = 2000;
[[nodiscard]] std::optional<QSizeF> find(const QString &address);
void remember(const QString &address, QSizeF size);
} // namespace ResolvedMediaSizes

// The translucent box over a picture or video that is still being sent.
namespace UploadOverlay {
// "正在发送..." (or the video's "正在上传...") until the first report, then the whole percentage.
[[nodiscard]] QString text(double progress, bool video);
} // namespace UploadOverlay

// A picture bubble: the picture cover-fitted at its display size with corner radius 10,
// and the sending state of an own picture. The bubble carries out taps (none while sending).
class AutoAspectRatioImage final : public QWidget {
    Q_OBJECT
public:
    struct Input {
        QString url;
        bool isLocal = false;
        std::optional<double> width;
        std::optional<double> height;
        bool isUploading = false;
        double uploadProgress = 0;
    };

    explicit AutoAspectRatioImage(QWidget *parent = nullptr);
    ~AutoAspectRatioImage() override;

    void setInput(const Input &input);
    void setUploadProgress(double progress);
    [[nodiscard]] const Input &input() const { return _input; }
    [[nodiscard]] QSize displaySize() const;
    // What the overlay writes; empty when there is no overlay.
    [[nodiscard]] QString overlayText() const;
    [[nodiscard]] bool hasPicture() const { return !_picture.image().isNull(); }

signals:
    // The message carried no size and the picture's is known now.
    void sizeResolved();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _syncSpinner();
    void _checkSize();

    Input _input;
    BubblePicture _picture;
    std::unique_ptr<ClockTimer> _spin;
    int _spinAngle = 0;
};

// A still of a local video file, rendered once by libmpv's software renderer into a
// 180 x 120 box; the player is released as soon as the still is taken, or when the row goes.
class LocalVideoPreview final : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kBox{180, 120};

    explicit LocalVideoPreview(QWidget *parent = nullptr);
    ~LocalVideoPreview() override;

    void setFilePath(const QString &filePath);
    [[nodiscard]] const QString &filePath() const { return _filePath; }
    [[nodiscard]] bool initialized() const { return _initialized; }
    [[nodiscard]] bool hasError() const { return _hasError; }
    [[nodiscard]] const QImage &still() const { return _still; }
    // The box as it looks now: the still, the film icon after an error, else a spinner.
    void paintInto(QPainter &p, const QRect &box) const;

signals:
    void stateChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _open();
    void _onFrame();
    void _fail(const QString &why);

    QString _filePath;
    MpvPlayer _player;
    bool _initialized = false;
    bool _hasError = false;
    QImage _still;
};

// A video bubble: its poster, the film placeholder or a local still, with a play mark,
// or the upload state of an own video being sent.
class AutoAspectRatioVideo final : public QWidget {
    Q_OBJECT
public:
    struct Input {
        QString videoUrl;
        QString posterUrl;
        bool isLocal = false; // the video (and its poster) are own files on this machine
        std::optional<double> width;
        std::optional<double> height;
        bool isUploading = false;
        double uploadProgress = 0;
    };
    enum class Base { poster, localPoster, placeholder, localPreview };

    explicit AutoAspectRatioVideo(QWidget *parent = nullptr);
    ~AutoAspectRatioVideo() override;

    void setInput(const Input &input);
    void setUploadProgress(double progress);
    [[nodiscard]] const Input &input() const { return _input; }
    [[nodiscard]] QSize displaySize() const;
    [[nodiscard]] Base base() const { return _base; }
    [[nodiscard]] QString overlayText() const;
    // The still of a local video, while it shows one.
    [[nodiscard]] LocalVideoPreview *preview() const { return _preview; }
    // The address the poster is loaded from, empty when none is.
    [[nodiscard]] QString requestedPoster() const { return _poster.url(); }

signals:
    // The message carried no size and the poster's is known now.
    void sizeResolved();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _checkSize();

    Input _input;
    Base _base = Base::placeholder;
    BubblePicture _poster;
    LocalVideoPreview *_preview = nullptr;
};
