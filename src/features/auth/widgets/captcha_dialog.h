#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class OverlayEntry;
class QLineEdit;

// The 90 by 40 picture of the captcha: a spinner while loading, a refresh
// mark without a picture, else the picture. A click asks for a new one.
class CaptchaImageArea final : public QWidget {
    Q_OBJECT
public:
    explicit CaptchaImageArea(QWidget *parent = nullptr);
    void setLoading(bool loading);
    // Standard Base64 of an image file; empty for none.
    void setImage(const QString &base64);
    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] bool hasImage() const { return !_image.isNull(); }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    bool _loading = false;
    QPixmap _image;
    int _spinTimer = 0;
    int _angle = 0;
};

// The image-captcha step in front of every SMS-code request. It ends only by
// "取消" or an accepted code; onVerified runs after it has closed.
class CaptchaDialog final : public QWidget {
    Q_OBJECT
public:
    using OnVerified = std::function<void(QString captchaId, QString code)>;
    static constexpr int kWidth = 320;

    explicit CaptchaDialog(OnVerified onVerified, QWidget *parent = nullptr);

    // Shown with a barrier that a tap does not close.
    static OverlayEntry *open(QWidget *context, OnVerified onVerified);

    [[nodiscard]] std::optional<QString> captchaId() const { return _captchaId; }
    [[nodiscard]] std::optional<QString> image() const { return _image; }
    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] QLineEdit *codeField() const { return _codeField; }
    [[nodiscard]] CaptchaImageArea *imageArea() const { return _imageArea; }

    void _loadCaptchaImage();
    void _confirm();

private:
    QCoro::Task<> _fetch();
    QCoro::Task<> _verify(QString captchaId, QString code);
    [[nodiscard]] bool stillShown() const;
    void refresh();

    OnVerified _onVerified;
    QLineEdit *_codeField = nullptr;
    CaptchaImageArea *_imageArea = nullptr;
    QPointer<OverlayEntry> _entry;
    bool _placed = false;
    std::optional<QString> _captchaId;
    std::optional<QString> _image;
    bool _loading = false;
};
