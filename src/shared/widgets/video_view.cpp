/*
 * Shows the current frame of a shared renderer and repaints when that renderer reports a new frame
 * or a changed mirror flag. No picture is kept here: paintEvent asks the renderer for it each time
 * and crops it through coverSource.
 */
#include "shared/widgets/video_view.h"

#include "core/webrtc/video_renderer.h"

#include <QPainter>

VideoView::VideoView(QWidget *parent)
    : QWidget(parent)
{
    // Qt no longer clears the background, so paintEvent must fill the whole view itself, also when
    // there is no frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VideoView::setRenderer(std::shared_ptr<webrtc::VideoRenderer> renderer)
{
    if (renderer == _renderer)
        return;
    // The old renderer may live on in another view, and would otherwise keep repainting this one.
    disconnect(_frames);
    disconnect(_mirror);
    _renderer = std::move(renderer);
    if (_renderer) {
        const auto repaint = [this]() { update(); };
        _frames = connect(_renderer.get(), &webrtc::VideoRenderer::frameChanged, this, repaint);
        _mirror = connect(_renderer.get(), &webrtc::VideoRenderer::mirrorChanged, this, repaint);
    }
    update();
}

QRectF VideoView::coverSource(const QSizeF &source, const QSizeF &target)
{
    if (source.isEmpty() || target.isEmpty())
        return {};
    // The larger ratio covers the view. A 1920 × 1080 picture in a 300 × 300 view scales by 300 /
    // 1080, so 1080 × 1080 of it shows, starting at x = 420.
    const qreal scale = std::max(target.width() / source.width(), target.height() / source.height());
    const QSizeF shown(target.width() / scale, target.height() / scale);
    return {QPointF((source.width() - shown.width()) / 2, (source.height() - shown.height()) / 2), shown};
}

void VideoView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!_renderer)
        return;
    const QImage frame = _renderer->frame();
    if (frame.isNull())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (_renderer->mirror()) {
        // Scaling by -1 flips the picture to the left of x = 0; the shift by the width brings it
        // back into view.
        p.translate(width(), 0);
        p.scale(-1, 1);
    }
    p.drawImage(QRectF(rect()), frame, coverSource(frame.size(), size()));
}
