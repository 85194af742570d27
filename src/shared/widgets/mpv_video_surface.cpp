#include "shared/widgets/mpv_video_surface.h"

#include "shared/services/mpv_player.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>

namespace {

void *procAddress(void *context, const char *name)
{
    auto *gl = static_cast<QOpenGLContext *>(context);
    return gl ? reinterpret_cast<void *>(gl->getProcAddress(name)) : nullptr;
}

} // namespace

MpvVideoSurface::MpvVideoSurface(MpvPlayer &player, QWidget *parent)
    : QOpenGLWidget(parent)
    , _player(player)
{
    connect(&_player, &MpvPlayer::frameReady, this, [this] {
        _newFrame = true;
        update();
    });
}

MpvVideoSurface::~MpvVideoSurface()
{
    releasePlayer();
}

bool MpvVideoSurface::isAvailable()
{
    // The offscreen platform has no GL of its own; probed once, as making a context is not free.
    static const bool available = [] {
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            return false;
        QOpenGLContext context;
        if (!context.create())
            return false;
        QOffscreenSurface surface;
        surface.setFormat(context.format());
        surface.create();
        const bool current = surface.isValid() && context.makeCurrent(&surface);
        if (current)
            context.doneCurrent();
        return current;
    }();
    return available;
}

void MpvVideoSurface::start(const QString &target)
{
    _target = target;
    _started = false;
    if (_contextReady)
        _open();
}

void MpvVideoSurface::releasePlayer()
{
    if (!_player.isOpen())
        return;
    if (_contextReady && context()) {
        makeCurrent();
        _player.release();
        doneCurrent();
    } else {
        _player.release();
    }
}

void MpvVideoSurface::initializeGL()
{
    _contextReady = true;
    if (!_target.isEmpty() && !_started)
        _open();
}

void MpvVideoSurface::_open()
{
    _started = true;
    // Called with this widget's context current: initializeGL, or start() after it.
    if (QOpenGLContext::currentContext() != context())
        makeCurrent();
    const std::optional<QString> failure = _player.openOpenGl(_target, &procAddress, context());
    emit opened(failure);
}

void MpvVideoSurface::paintGL()
{
    if (!_player.isOpen())
        return;
    const qreal dpr = devicePixelRatioF();
    // Repaints of the widget draw the last frame again; only a new one counts as shown.
    if (_player.renderOpenGl(int(defaultFramebufferObject()), int(width() * dpr), int(height() * dpr), true) && _newFrame) {
        _newFrame = false;
        emit framePainted();
    }
}
