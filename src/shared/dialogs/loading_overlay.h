#pragma once

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

class OverlayEntry;

// The cover's content: the blurred, darkened window, the card and the spinner.
// While shown it swallows every input event meant for the rest of its window.
class LoadingOverlayWidget final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardSize = 148;
    static constexpr int kSpinnerSize = 76;
    static constexpr int kInnerRingSize = 52;

    LoadingOverlayWidget(QString message, QPixmap backdrop, QWidget *parent = nullptr);

    [[nodiscard]] QString message() const { return _message; }
    // Where the card rests, in the widget's coordinates.
    [[nodiscard]] QRect cardRect() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void paintRing(QPainter &p, const QRectF &box, qreal angle, qreal span, const QColor &from, const QColor &to,
                   qreal width);

    QString _message;
    QPixmap _backdrop;
    QVariantAnimation _outer;
    QVariantAnimation _inner;
    QVariantAnimation _entry;
};

// The one blocking progress cover of the process. UI thread only.
class LoadingOverlay final {
public:
    LoadingOverlay() = delete;

    // Replaces any cover on screen. Shown over the context's window, else over
    // the window of ToastUtil's navigator key; without either nothing is shown.
    static void show(const QString &message, QWidget *context = nullptr) noexcept;
    // Harmless when nothing is shown.
    static void hide() noexcept;

    [[nodiscard]] static bool isShown();
    [[nodiscard]] static OverlayEntry *current();
    [[nodiscard]] static QString currentMessage();
};
