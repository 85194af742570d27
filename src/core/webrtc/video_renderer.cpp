#include "core/webrtc/video_renderer.h"

#include <QMetaObject>

namespace webrtc {

VideoRenderer::VideoRenderer(QObject *parent)
    : QObject(parent)
{
}

QImage VideoRenderer::frame() const
{
    std::lock_guard lock(_mutex);
    return _frame;
}

void VideoRenderer::setMirror(bool mirror)
{
    if (_mirror == mirror)
        return;
    _mirror = mirror;
    emit mirrorChanged(mirror);
}

void VideoRenderer::present(QImage frame)
{
    {
        std::lock_guard lock(_mutex);
        _frame = std::move(frame);
        _streamPending = true;
    }
    ++_received;
    // Pictures faster than the loop collapse into one delivery of the newest.
    if (!_posted.exchange(true))
        QMetaObject::invokeMethod(this, &VideoRenderer::deliver, Qt::QueuedConnection);
}

void VideoRenderer::endStream()
{
    {
        std::lock_guard lock(_mutex);
        _streamPending = false;
    }
    if (!_posted.exchange(true))
        QMetaObject::invokeMethod(this, &VideoRenderer::deliver, Qt::QueuedConnection);
}

void VideoRenderer::deliver()
{
    _posted = false;
    bool streaming = false;
    bool fresh = false;
    {
        std::lock_guard lock(_mutex);
        streaming = _streamPending;
        fresh = streaming && !_frame.isNull();
    }
    if (streaming != _hasStream) {
        _hasStream = streaming;
        emit streamChanged(streaming);
    }
    if (fresh)
        emit frameChanged();
}

} // namespace webrtc
