#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

class QPainter;

// A picture centred in box and scaled by mode: KeepAspectRatioByExpanding crops it to fill.
void paintPicture(QPainter &p, const QRectF &box, const QImage &image, Qt::AspectRatioMode mode);

// A picture fetched by address that keeps the previous one while a new one
// loads; the common part of the avatar and image controls.
class NetworkPictureWidget : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    ~NetworkPictureWidget() override;

    [[nodiscard]] QString url() const { return _url; }
    [[nodiscard]] bool hasPicture() const { return !_picture.isNull(); }
    [[nodiscard]] bool hasFailed() const { return _failed; }
    [[nodiscard]] QSize decodeSize() const { return _decode; }

signals:
    void pictureChanged();

protected:
    // Starts loading when the address or the decode size changed.
    void requestPicture(const QString &url, QSize decode);
    [[nodiscard]] const QImage &picture() const { return _picture; }

    // The frame sits over the control, reaching past its edges; it is a
    // sibling so that it may paint outside the control's box.
    void setFrameSource(const QString &frame, QSize decode, double overhang);
    [[nodiscard]] bool frameShown() const;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void placeFrame();

    QString _url;
    QSize _decode;
    QImage _picture;
    bool _failed = false;
    int _generation = 0;
    QPointer<QWidget> _frame;
    double _overhang = 0;
};

// What both avatars share: a named square of a fixed size with an optional frame.
class SquareAvatarBase : public NetworkPictureWidget {
public:
    [[nodiscard]] QSize sizeHint() const override { return {int(_size), int(_size)}; }
    [[nodiscard]] bool hasFrame() const { return frameShown(); }

protected:
    SquareAvatarBase(QString name, double size, QWidget *parent)
        : NetworkPictureWidget(parent)
        , _name(std::move(name))
        , _size(size)
    {
    }

    QString _name;
    double _size;
};

// A user's avatar: a rounded square (radius 0.2 x size) with the first
// character of the name as fallback, and an optional frame.
class AvatarWidget final : public SquareAvatarBase {
    Q_OBJECT
public:
    AvatarWidget(QString url, QString frame, QString name, double size, QWidget *parent = nullptr);

    // The first user-perceived character, upper-cased; "?" for an empty name.
    [[nodiscard]] static QString fallbackText(const QString &name);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The avatar of lists and headers: radius 12, a group or person icon or the
// name's first character as fallback, and an optional frame.
class OrvaneAvatar final : public SquareAvatarBase {
    Q_OBJECT
public:
    static constexpr int kRadius = 12;

    OrvaneAvatar(QString url, QString frame, double size, QString name, bool isGroup, QWidget *parent = nullptr);

    // Only http(s) addresses count.
    [[nodiscard]] bool showsFallback() const { return !hasPicture(); }
    [[nodiscard]] static QString fallbackText(const QString &name);

    // Shared with painted list rows, so both hit the same cached pictures and look alike.
    [[nodiscard]] static QSize decodeSizeFor(double size);
    [[nodiscard]] static QSize frameDecodeSize() { return {120, 120}; }
    // How far the frame reaches past each edge.
    [[nodiscard]] static int frameOverhang(double size);
    // The frame picture centred over the box grown by the overhang.
    static void paintFrame(QPainter &p, const QRect &box, const QImage &frame);
    // Tinted by the theme's primary colour, never by the name, so it looks the same on every run.
    static void paintFallback(QPainter &p, const QRectF &box, const QString &name, bool isGroup,
                              const QColor &primary, const QFont &font);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _isGroup;
};

// A general network picture with a fit, rounded corners and an error view.
class OrvaneCachedImage final : public NetworkPictureWidget {
    Q_OBJECT
public:
    enum class Fit { cover, contain, fill };

    OrvaneCachedImage(QString url, double width, double height, Fit fit = Fit::cover, double radius = 0,
                      QWidget *errorView = nullptr, QWidget *parent = nullptr);

    // Twice the box; a side that is not a positive number counts as 600.
    [[nodiscard]] static QSize decodeSizeFor(double width, double height);
    [[nodiscard]] bool showsError() const;
    [[nodiscard]] QSize sizeHint() const override { return _box; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateError();

    QSize _box;
    Fit _fit;
    double _radius;
    QPointer<QWidget> _errorView;
    bool _noUrl = false;
};
