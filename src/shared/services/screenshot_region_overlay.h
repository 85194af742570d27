#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

// Full-screen picture of the desktop on which the user drags the region to
// keep; Escape or a right click cancels.
class ScreenshotRegionOverlay final : public QWidget {
    Q_OBJECT
public:
    ScreenshotRegionOverlay(QImage desktop, const QRect &virtualArea, QWidget *parent = nullptr);

signals:
    // The region in the picture's coordinates; empty when cancelled.
    void finished(const QRect &region);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    [[nodiscard]] QRect toPicture(const QRect &onScreen) const;
    void _finish(const QRect &region);

    QImage _desktop;
    QPoint _start;
    QRect _selection;
    bool _dragging = false;
    bool _done = false;
};
