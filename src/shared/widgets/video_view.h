#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

namespace webrtc {
class VideoRenderer;
}

// Paints a renderer's latest picture filling the view (cover fit: scaled to cover, the
// overflow cropped evenly), mirrored when the renderer says so. Any number of views may show
// one renderer: the call screen and its floating card do.
class VideoView final : public QWidget {
    Q_OBJECT

public:
    explicit VideoView(QWidget *parent = nullptr);

    void setRenderer(std::shared_ptr<webrtc::VideoRenderer> renderer);
    [[nodiscard]] const std::shared_ptr<webrtc::VideoRenderer> &renderer() const { return _renderer; }

    // The part of a picture of `source` size shown in a view of `target` size.
    static QRectF coverSource(const QSizeF &source, const QSizeF &target);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<webrtc::VideoRenderer> _renderer;
    QMetaObject::Connection _frames;
    QMetaObject::Connection _mirror;
};
