/*
 * Plays one video through libmpv, which is loaded at run time by dlopen and kept as a table of
 * function pointers. open builds the mpv core, then its software render context, then installs the
 * two callbacks and queues the file. From there mpv's threads post onEvents and onUpdate to the
 * owner's thread, where the caller reads nextEvent, asks hasNewFrame and has render draw into its
 * image. The two handles carry the state: null means closed, and release brings both back to null.
 */
#include "shared/services/software_video_player.h"

#include <QByteArray>
#include <QImage>
#include <QMetaObject>
#include <QObject>

#include <mpv/client.h>
#include <mpv/render.h>

#include <clocale>
#include <type_traits>

#include <dlfcn.h>

namespace {

// libmpv and the couple of hundred libraries it brings are loaded with the first video,
// not at start.
struct Mpv {
    // decltype takes each signature from the mpv header without using the function itself, so the
    // program needs no link to libmpv.
    decltype(&::mpv_command_async) command_async = nullptr;
    decltype(&::mpv_create) create = nullptr;
    decltype(&::mpv_error_string) error_string = nullptr;
    decltype(&::mpv_get_property) get_property = nullptr;
    decltype(&::mpv_initialize) initialize = nullptr;
    decltype(&::mpv_render_context_create) render_context_create = nullptr;
    decltype(&::mpv_render_context_free) render_context_free = nullptr;
    decltype(&::mpv_render_context_render) render_context_render = nullptr;
    decltype(&::mpv_render_context_set_update_callback) render_context_set_update_callback = nullptr;
    decltype(&::mpv_render_context_update) render_context_update = nullptr;
    decltype(&::mpv_set_option_string) set_option_string = nullptr;
    decltype(&::mpv_set_property_async) set_property_async = nullptr;
    decltype(&::mpv_set_wakeup_callback) set_wakeup_callback = nullptr;
    decltype(&::mpv_terminate_destroy) terminate_destroy = nullptr;
    decltype(&::mpv_wait_event) wait_event = nullptr;
};

// The static is initialised once, even with several threads calling. A failure is remembered too:
// after one null result every later call returns null without trying again.
const Mpv *loadMpv()
{
    static const Mpv *const loaded = []() -> const Mpv * {
        // The major API version sits in the upper 16 bits, so version 2.3 (0x20003) gives
        // "libmpv.so.2". The library opened thus has the same major version as the header compiled
        // against.
        const QByteArray name = "libmpv.so." + QByteArray::number(MPV_CLIENT_API_VERSION >> 16);
        // Never closed: players and their threads may outlive any owner.
        void *handle = ::dlopen(name.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return nullptr;
        static Mpv m;
        bool complete = true;
        // dlsym returns an untyped address, so the symbol name must match the field it fills. One
        // missing symbol makes complete false for good, and the whole table is then refused.
        const auto take = [&](auto &fn, const char *symbol) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(handle, symbol));
            complete = complete && fn;
        };
        take(m.command_async, "mpv_command_async");
        take(m.create, "mpv_create");
        take(m.error_string, "mpv_error_string");
        take(m.get_property, "mpv_get_property");
        take(m.initialize, "mpv_initialize");
        take(m.render_context_create, "mpv_render_context_create");
        take(m.render_context_free, "mpv_render_context_free");
        take(m.render_context_render, "mpv_render_context_render");
        take(m.render_context_set_update_callback, "mpv_render_context_set_update_callback");
        take(m.render_context_update, "mpv_render_context_update");
        take(m.set_option_string, "mpv_set_option_string");
        take(m.set_property_async, "mpv_set_property_async");
        take(m.set_wakeup_callback, "mpv_set_wakeup_callback");
        take(m.terminate_destroy, "mpv_terminate_destroy");
        take(m.wait_event, "mpv_wait_event");
        // A table is handed out only when full, so callers need no null test on single functions.
        return complete ? &m : nullptr;
    }();
    return loaded;
}

// Only once a player was created, so the library is there.
const Mpv &lib()
{
    return *loadMpv();
}

} // namespace

SoftwareVideoPlayer::~SoftwareVideoPlayer()
{
    release();
}

std::optional<QString> SoftwareVideoPlayer::open(std::initializer_list<Option> options, const QString &target,
                                                 QObject *owner, std::function<void()> onEvents,
                                                 std::function<void()> onUpdate)
{
    // Opening again replaces the earlier player, which must be gone before its owner and callbacks
    // are overwritten.
    release();
    _owner = owner;
    // Both functions must be callable, as they are called later without a test. They are stored
    // before the mpv callbacks are installed, because a wake-up may come at once.
    _onEvents = std::move(onEvents);
    _onUpdate = std::move(onUpdate);
    // libmpv refuses to start under any other numeric locale.
    std::setlocale(LC_NUMERIC, "C");
    if (!loadMpv())
        return QStringLiteral("no player");
    _mpv = lib().create();
    if (!_mpv)
        return QStringLiteral("no player");
    // These are set between create and initialize, since settings such as config and load-scripts
    // matter while the core starts. The caller's options follow, so on the same name the caller's
    // value wins.
    for (const auto &[name, value] :
         {Option{"vo", "libmpv"}, Option{"hwdec", "no"}, Option{"keep-open", "yes"}, Option{"osc", "no"},
          Option{"terminal", "no"}, Option{"config", "no"}, Option{"load-scripts", "no"}, Option{"ytdl", "no"}}) {
        lib().set_option_string(_mpv, name, value);
    }
    for (const auto &[name, value] : options)
        lib().set_option_string(_mpv, name, value);
    if (lib().initialize(_mpv) < 0) {
        release();
        return QStringLiteral("player did not start");
    }
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    // With vo=libmpv the picture is drawn only through a render context, so it is made before the
    // file is loaded.
    if (lib().render_context_create(&_render, _mpv, params) < 0) {
        _render = nullptr;
        release();
        return QStringLiteral("no software renderer");
    }
    // The owner is the context of the queued call, so a call for a gone owner is dropped;
    // the callbacks are taken off before the player is freed.
    lib().set_wakeup_callback(
        _mpv,
        [](void *self) {
            // This runs on a thread of mpv, which forbids calls into its API from here, so it only
            // posts. The posted function may then call nextEvent.
            auto *player = static_cast<SoftwareVideoPlayer *>(self);
            QMetaObject::invokeMethod(player->_owner, [player] { player->_onEvents(); }, Qt::QueuedConnection);
        },
        this);
    lib().render_context_set_update_callback(
        _render,
        [](void *self) {
            auto *player = static_cast<SoftwareVideoPlayer *>(self);
            QMetaObject::invokeMethod(player->_owner, [player] { player->_onUpdate(); }, Qt::QueuedConnection);
        },
        this);
    const QByteArray path = target.toUtf8();
    const char *command[] = {"loadfile", path.constData(), nullptr};
    // A negative result means the command was not accepted. A file that fails to load later is
    // reported through nextEvent instead.
    if (lib().command_async(_mpv, 0, command) < 0) {
        release();
        return QStringLiteral("file not opened");
    }
    return std::nullopt;
}

// The render context has to be freed before the core it belongs to. Null handles are skipped, so
// this can be called at any stage of open and repeatedly.
void SoftwareVideoPlayer::release()
{
    if (_render) {
        lib().render_context_set_update_callback(_render, nullptr, nullptr);
        lib().render_context_free(_render);
        _render = nullptr;
    }
    if (_mpv) {
        lib().set_wakeup_callback(_mpv, nullptr, nullptr);
        lib().terminate_destroy(_mpv);
        _mpv = nullptr;
    }
}

// One wake-up can stand for several events, so the caller repeats this until it gets nothing. With
// a start-file and a file-loaded event queued, the first call returns loaded and the second
// nothing. The zero timeout keeps it from blocking.
std::optional<SoftwareVideoPlayer::Event> SoftwareVideoPlayer::nextEvent()
{
    while (_mpv) {
        mpv_event *event = lib().wait_event(_mpv, 0);
        if (!event || event->event_id == MPV_EVENT_NONE)
            break;
        if (event->event_id == MPV_EVENT_END_FILE) {
            const auto *end = static_cast<mpv_event_end_file *>(event->data);
            // Ends for other reasons, such as a stop, are passed over. The message is copied into
            // a QString before the next wait_event can reuse the event.
            if (end && end->reason == MPV_END_FILE_REASON_ERROR)
                return Event{false, QString::fromUtf8(lib().error_string(end->error))};
        } else if (event->event_id == MPV_EVENT_FILE_LOADED) {
            return Event{true, {}};
        }
    }
    return std::nullopt;
}

bool SoftwareVideoPlayer::hasNewFrame()
{
    // The result is a set of flags. An update wake-up alone does not mean that a frame is ready,
    // only this bit does.
    return _render && (lib().render_context_update(_render) & MPV_RENDER_UPDATE_FRAME);
}

QSize SoftwareVideoPlayer::videoSize() const
{
    if (!_mpv)
        return {};
    // A property that is not available yet leaves its zero in place, so the results of the two
    // reads need no check.
    int64_t w = 0;
    int64_t h = 0;
    lib().get_property(_mpv, "dwidth", MPV_FORMAT_INT64, &w);
    lib().get_property(_mpv, "dheight", MPV_FORMAT_INT64, &h);
    return w > 0 && h > 0 ? QSize(int(w), int(h)) : QSize();
}

bool SoftwareVideoPlayer::render(QImage &image)
{
    if (!_render)
        return false;
    int size[2] = {image.width(), image.height()};
    size_t stride = size_t(image.bytesPerLine());
    // Four bytes per pixel, red, green, blue and one unused, which is the memory order of
    // RGBX8888. The stride is passed apart, as image rows may be padded.
    char format[] = "rgb0";
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                 {MPV_RENDER_PARAM_SW_FORMAT, format},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, image.bits()},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    return lib().render_context_render(_render, params) >= 0;
}

void SoftwareVideoPlayer::setPaused(bool paused)
{
    if (!_mpv)
        return;
    // MPV_FORMAT_FLAG reads an int, so the bool is not passed directly.
    int flag = paused ? 1 : 0;
    lib().set_property_async(_mpv, 0, "pause", MPV_FORMAT_FLAG, &flag);
}
