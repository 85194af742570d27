#include "shared/services/software_video_player.h"

#include <QImage>
#include <QMetaObject>
#include <QObject>

#include <mpv/client.h>
#include <mpv/render.h>

#include <clocale>

SoftwareVideoPlayer::~SoftwareVideoPlayer()
{
    release();
}

std::optional<QString> SoftwareVideoPlayer::open(std::initializer_list<Option> options, const QString &target,
                                                 QObject *owner, std::function<void()> onEvents,
                                                 std::function<void()> onUpdate)
{
    release();
    _owner = owner;
    _onEvents = std::move(onEvents);
    _onUpdate = std::move(onUpdate);
    // libmpv refuses to start under any other numeric locale.
    std::setlocale(LC_NUMERIC, "C");
    _mpv = mpv_create();
    if (!_mpv)
        return QStringLiteral("no player");
    for (const auto &[name, value] :
         {Option{"vo", "libmpv"}, Option{"hwdec", "no"}, Option{"keep-open", "yes"}, Option{"osc", "no"},
          Option{"terminal", "no"}, Option{"config", "no"}, Option{"load-scripts", "no"}, Option{"ytdl", "no"}}) {
        mpv_set_option_string(_mpv, name, value);
    }
    for (const auto &[name, value] : options)
        mpv_set_option_string(_mpv, name, value);
    if (mpv_initialize(_mpv) < 0) {
        release();
        return QStringLiteral("player did not start");
    }
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpv_render_context_create(&_render, _mpv, params) < 0) {
        _render = nullptr;
        release();
        return QStringLiteral("no software renderer");
    }
    // The owner is the context of the queued call, so a call for a gone owner is dropped;
    // the callbacks are taken off before the player is freed.
    mpv_set_wakeup_callback(
        _mpv,
        [](void *self) {
            auto *player = static_cast<SoftwareVideoPlayer *>(self);
            QMetaObject::invokeMethod(player->_owner, [player] { player->_onEvents(); }, Qt::QueuedConnection);
        },
        this);
    mpv_render_context_set_update_callback(
        _render,
        [](void *self) {
            auto *player = static_cast<SoftwareVideoPlayer *>(self);
            QMetaObject::invokeMethod(player->_owner, [player] { player->_onUpdate(); }, Qt::QueuedConnection);
        },
        this);
    const QByteArray path = target.toUtf8();
    const char *command[] = {"loadfile", path.constData(), nullptr};
    if (mpv_command_async(_mpv, 0, command) < 0) {
        release();
        return QStringLiteral("file not opened");
    }
    return std::nullopt;
}

void SoftwareVideoPlayer::release()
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

std::optional<SoftwareVideoPlayer::Event> SoftwareVideoPlayer::nextEvent()
{
    while (_mpv) {
        mpv_event *event = mpv_wait_event(_mpv, 0);
        if (!event || event->event_id == MPV_EVENT_NONE)
            break;
        if (event->event_id == MPV_EVENT_END_FILE) {
            const auto *end = static_cast<mpv_event_end_file *>(event->data);
            if (end && end->reason == MPV_END_FILE_REASON_ERROR)
                return Event{false, QString::fromUtf8(mpv_error_string(end->error))};
        } else if (event->event_id == MPV_EVENT_FILE_LOADED) {
            return Event{true, {}};
        }
    }
    return std::nullopt;
}

bool SoftwareVideoPlayer::hasNewFrame()
{
    return _render && (mpv_render_context_update(_render) & MPV_RENDER_UPDATE_FRAME);
}

QSize SoftwareVideoPlayer::videoSize() const
{
    if (!_mpv)
        return {};
    int64_t w = 0;
    int64_t h = 0;
    mpv_get_property(_mpv, "dwidth", MPV_FORMAT_INT64, &w);
    mpv_get_property(_mpv, "dheight", MPV_FORMAT_INT64, &h);
    return w > 0 && h > 0 ? QSize(int(w), int(h)) : QSize();
}

bool SoftwareVideoPlayer::render(QImage &image)
{
    if (!_render)
        return false;
    int size[2] = {image.width(), image.height()};
    size_t stride = size_t(image.bytesPerLine());
    char format[] = "rgb0";
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                 {MPV_RENDER_PARAM_SW_FORMAT, format},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, image.bits()},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    return mpv_render_context_render(_render, params) >= 0;
}

void SoftwareVideoPlayer::setPaused(bool paused)
{
    if (!_mpv)
        return;
    int flag = paused ? 1 : 0;
    mpv_set_property_async(_mpv, 0, "pause", MPV_FORMAT_FLAG, &flag);
}
