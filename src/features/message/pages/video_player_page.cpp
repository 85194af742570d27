/*
 * Plays one video through libmpv, which decodes and renders in software into a QImage that
 * paintEvent scales into the widget. The player's threads only post queued calls; reading events
 * and rendering frames happen on the page's own thread. _open sets up the player and then its
 * render context, and _release frees them in reverse order. _fail releases both and leaves an
 * error text on screen.
 */
#include "features/message/pages/video_player_page.h"

#include "core/common/debug_print.h"
#include "core/theme/app_icon.h"
#include "shared/navigation/page_registry.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <mpv/client.h>
#include <mpv/render.h>

#include <clocale>

VideoPlayerPage::VideoPlayerPage(QString url, bool canSave, QWidget *parent)
    : QWidget(parent)
    , _url(std::move(url))
    , _canSave(canSave)
{
    // Lets the page take focus by click or Tab, without which the space key would not reach
    // keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(160, 120);
    _open();
}

VideoPlayerPage::~VideoPlayerPage()
{
    _release();
}

void VideoPlayerPage::_fail()
{
    _release();
    _hasError = true;
    update();
}

void VideoPlayerPage::_open()
{
    // The match is case-sensitive. Anything else must name an existing regular file; for a
    // directory or an empty string the target stays empty and the page shows its error.
    const bool web = _url.startsWith(QLatin1String("http://")) || _url.startsWith(QLatin1String("https://"));
    // A file is opened by its absolute path, so no text becomes an option or a protocol.
    const QString target = web ? _url : (QFileInfo(_url).isFile() ? QFileInfo(_url).absoluteFilePath() : QString());
    if (target.isEmpty()) {
        _fail();
        return;
    }
    // libmpv refuses to create a player unless LC_NUMERIC is "C", and Qt may have set the user's
    // locale at start-up. The setting applies to the whole process.
    std::setlocale(LC_NUMERIC, "C");
    _mpv = mpv_create();
    if (!_mpv) {
        _fail();
        return;
    }
    // Set before mpv_initialize, because several of these have no effect later. The libmpv output
    // hands frames to the render context instead of opening a window, keep-open holds the last
    // picture at the end, and config, scripts and ytdl are off so that a user's own mpv setup does
    // not change playback.
    for (const auto &[name, value] :
         {std::pair{"vo", "libmpv"}, std::pair{"audio-fallback-to-null", "yes"}, std::pair{"hwdec", "no"},
          std::pair{"keep-open", "yes"}, std::pair{"osc", "no"}, std::pair{"terminal", "no"}, std::pair{"config", "no"},
          std::pair{"load-scripts", "no"}, std::pair{"ytdl", "no"}, std::pair{"tls-verify", "yes"}}) {
        mpv_set_option_string(_mpv, name, value);
    }
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    // The render context is tried only if the player initialised. The pointer is cleared
    // afterwards so that _release does not free a context that was never made.
    if (mpv_initialize(_mpv) < 0 || mpv_render_context_create(&_render, _mpv, params) < 0) {
        _render = nullptr;
        _fail();
        return;
    }
    // Called on the player's threads; the player is freed before this object.
    mpv_set_wakeup_callback(
        _mpv, [](void *self) { QMetaObject::invokeMethod(static_cast<VideoPlayerPage *>(self), &VideoPlayerPage::_onEvents, Qt::QueuedConnection); },
        this);
    // libmpv must not be called from inside its callbacks, so this one just queues _onUpdate.
    mpv_render_context_set_update_callback(
        _render, [](void *self) { QMetaObject::invokeMethod(static_cast<VideoPlayerPage *>(self), &VideoPlayerPage::_onUpdate, Qt::QueuedConnection); },
        this);
    // Passing the words as a null-terminated array needs no quoting, so a path with spaces stays
    // one argument.
    const QByteArray path = target.toUtf8();
    const char *command[] = {"loadfile", path.constData(), nullptr};
    // A negative value means only that the command was not accepted. A file that cannot be opened
    // or decoded is reported later as an event in _onEvents.
    if (mpv_command_async(_mpv, 0, command) < 0)
        _fail();
}

// Can run twice, as when _fail is followed by the destructor, because each pointer is cleared once
// freed. The render context has to go before the player it belongs to.
void VideoPlayerPage::_release()
{
    if (_render) {
        mpv_render_context_set_update_callback(_render, nullptr, nullptr);
        mpv_render_context_free(_render);
        _render = nullptr;
    }
    if (_mpv) {
        mpv_set_wakeup_callback(_mpv, nullptr, nullptr);
        mpv_terminate_destroy(_mpv);
        _mpv = nullptr;
    }
}

void VideoPlayerPage::_onEvents()
{
    // One wakeup may stand for several events, so the queue is drained. The zero timeout keeps the
    // call from blocking, and a queued call that arrives after _release finds _mpv null.
    while (_mpv) {
        mpv_event *event = mpv_wait_event(_mpv, 0);
        if (!event || event->event_id == MPV_EVENT_NONE)
            break;
        if (event->event_id == MPV_EVENT_END_FILE) {
            const auto *end = static_cast<mpv_event_end_file *>(event->data);
            // The error text is read before _fail, since the event data belongs to the player. The
            // return is needed because the player is gone afterwards.
            if (end && end->reason == MPV_END_FILE_REASON_ERROR) {
                debugPrint(QStringLiteral("⚠️ video player: %1").arg(QString::fromUtf8(mpv_error_string(end->error))));
                _fail();
                return;
            }
        }
    }
}

void VideoPlayerPage::_onUpdate()
{
    if (!_render || !(mpv_render_context_update(_render) & MPV_RENDER_UPDATE_FRAME))
        return;
    int64_t w = 0;
    int64_t h = 0;
    mpv_get_property(_mpv, "dwidth", MPV_FORMAT_INT64, &w);
    mpv_get_property(_mpv, "dheight", MPV_FORMAT_INT64, &h);
    // Works in device pixels: an 800x600 widget at ratio 1.5 gives 1200x900, and a 1920x1080 video
    // is fitted to 1200x675. Sizes left at 0 mean the video's dimensions are not known yet, and
    // the whole area is used. The cap of 4096 a side limits the buffer to 64 MiB.
    const QSize area = (size() * devicePixelRatioF()).expandedTo(QSize(2, 2));
    const QSize frame = (w > 0 && h > 0 ? QSize(int(w), int(h)).scaled(area, Qt::KeepAspectRatio) : area)
                            .boundedTo(QSize(4096, 4096))
                            .expandedTo(QSize(2, 2));
    if (_frame.size() != frame)
        _frame = QImage(frame, QImage::Format_RGBX8888);
    int renderSize[2] = {frame.width(), frame.height()};
    size_t stride = size_t(_frame.bytesPerLine());
    // Must match Format_RGBX8888 above: red, green, blue and one padding byte per pixel.
    char format[] = "rgb0";
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, renderSize},
                                 {MPV_RENDER_PARAM_SW_FORMAT, format},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, _frame.bits()},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpv_render_context_render(_render, params) < 0)
        return;
    // paintEvent waits for this count, because a new QImage has undefined pixels until a frame is
    // rendered.
    ++_frames;
    update();
}

void VideoPlayerPage::togglePause()
{
    if (!_mpv)
        return;
    // The flag changes at once so that the mark appears without waiting for the player, which
    // copies the value and applies it asynchronously.
    _paused = !_paused;
    int flag = _paused ? 1 : 0;
    mpv_set_property_async(_mpv, 0, "pause", MPV_FORMAT_FLAG, &flag);
    update();
}

void VideoPlayerPage::mouseReleaseEvent(QMouseEvent *event)
{
    // Dragging off the page before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        togglePause();
}

void VideoPlayerPage::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space)
        togglePause();
    else
        QWidget::keyPressEvent(event);
}

void VideoPlayerPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(rect(), Qt::black);
    if (!_frame.isNull() && _frames > 0) {
        // A 1200x675 frame in an 800x600 widget becomes 800x450 and starts at y = 75, leaving
        // black bars above and below.
        const QSize s = _frame.size().scaled(size(), Qt::KeepAspectRatio);
        p.drawImage(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s), _frame);
    }
    const QRectF mark(QPointF(width() / 2.0 - 24, height() / 2.0 - 24), QSizeF(48, 48));
    if (_hasError) {
        p.setPen(QColor(255, 255, 255, 180));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("视频加载失败"));
    } else if (_paused) {
        AppIcon::paint(p, QStringLiteral("play_circle"), mark, QColor(255, 255, 255, 200));
    }
}

void registerVideoPlayerRoute(PageRegistry &registry)
{
    registry.setPageFactory(QStringLiteral("/video_player"), [](const RouteArgs &args, const PageNavigation &) -> QWidget * {
        return new VideoPlayerPage(args.value(QStringLiteral("url")).toString(),
                                   args.value(QStringLiteral("canSave")).toBool());
    });
}
