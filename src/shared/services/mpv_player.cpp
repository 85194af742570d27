/*
 * Plays one video at a time through a libmpv loaded at run time, and hands its frames out as
 * images. open() builds a handle in a fixed order: options, initialisation, observed properties,
 * renderer, callbacks, then the load command. From there libmpv's threads only post calls to the
 * player's thread, where _drain() turns events into cached state and signals, and frameReady()
 * tells the owner to call render(). release() undoes it all in reverse dependency order and is
 * shared by open(), its failure paths and the destructor.
 */
#include "shared/services/mpv_player.h"

#include "core/common/debug_print.h"
#include "core/common/web_address.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QMetaObject>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QThread>
#include <QUrl>

#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/render_gl.h>

#include <clocale>
#include <cmath>
#include <type_traits>

#include <dlfcn.h>

namespace {

// libmpv and the couple of hundred libraries it brings are loaded with the first video,
// not at start.
struct Mpv {
    // Each pointer takes its type from the libmpv header. decltype does not evaluate its operand,
    // so naming the functions here creates no link-time dependency on the library.
    decltype(&::mpv_command_async) command_async = nullptr;
    decltype(&::mpv_create) create = nullptr;
    decltype(&::mpv_error_string) error_string = nullptr;
    decltype(&::mpv_free) free = nullptr;
    decltype(&::mpv_get_property_string) get_property_string = nullptr;
    decltype(&::mpv_initialize) initialize = nullptr;
    decltype(&::mpv_observe_property) observe_property = nullptr;
    decltype(&::mpv_render_context_create) render_context_create = nullptr;
    decltype(&::mpv_render_context_free) render_context_free = nullptr;
    decltype(&::mpv_render_context_render) render_context_render = nullptr;
    decltype(&::mpv_render_context_set_update_callback) render_context_set_update_callback = nullptr;
    decltype(&::mpv_render_context_update) render_context_update = nullptr;
    decltype(&::mpv_set_option_string) set_option_string = nullptr;
    decltype(&::mpv_set_property_async) set_property_async = nullptr;
    decltype(&::mpv_set_wakeup_callback) set_wakeup_callback = nullptr;
    decltype(&::mpv_terminate_destroy) terminate_destroy = nullptr;
    decltype(&::mpv_unobserve_property) unobserve_property = nullptr;
    decltype(&::mpv_wait_event) wait_event = nullptr;
};

// The static is initialised once, even when several threads arrive together. A failure is
// remembered too: after a null result, later calls return null without trying again.
const Mpv *loadMpv()
{
    static const Mpv *const loaded = []() -> const Mpv * {
        // The upper 16 bits of the API version are its major number, which also names the library:
        // 0x20003 >> 16 is 2, giving "libmpv.so.2". This keeps the loaded library on the same
        // major version as the headers used for the pointer types.
        const QByteArray name = "libmpv.so." + QByteArray::number(MPV_CLIENT_API_VERSION >> 16);
        // Never closed: players and their threads may outlive any owner.
        void *handle = ::dlopen(name.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return nullptr;
        // Static, because the returned pointer must stay valid after this lambda has ended.
        static Mpv m;
        bool complete = true;
        // One missing symbol makes the whole table unusable, so callers never have to test single
        // pointers. A function added to Mpv needs its own take() line, or it stays null without
        // being noticed here.
        const auto take = [&](auto &fn, const char *symbol) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(handle, symbol));
            complete = complete && fn;
        };
        take(m.command_async, "mpv_command_async");
        take(m.create, "mpv_create");
        take(m.error_string, "mpv_error_string");
        take(m.free, "mpv_free");
        take(m.get_property_string, "mpv_get_property_string");
        take(m.initialize, "mpv_initialize");
        take(m.observe_property, "mpv_observe_property");
        take(m.render_context_create, "mpv_render_context_create");
        take(m.render_context_free, "mpv_render_context_free");
        take(m.render_context_render, "mpv_render_context_render");
        take(m.render_context_set_update_callback, "mpv_render_context_set_update_callback");
        take(m.render_context_update, "mpv_render_context_update");
        take(m.set_option_string, "mpv_set_option_string");
        take(m.set_property_async, "mpv_set_property_async");
        take(m.set_wakeup_callback, "mpv_set_wakeup_callback");
        take(m.terminate_destroy, "mpv_terminate_destroy");
        take(m.unobserve_property, "mpv_unobserve_property");
        take(m.wait_event, "mpv_wait_event");
        return complete ? &m : nullptr;
    }();
    return loaded;
}

// Only once a handle was created, so the library is there.
const Mpv &lib()
{
    return *loadMpv();
}

// A function-local static, so the list is built on first use, whatever the order of start-up.
QList<MpvPlayer::Option> &extraOptions()
{
    static QList<MpvPlayer::Option> options;
    return options;
}

// The observed properties, by the id their changes come back with.
enum Observed : uint64_t { obsTimePos = 1, obsDuration, obsPause, obsEofReached, obsVideoWidth, obsVideoHeight };

// The format fixes the C type that _drain() casts the value to: double for DOUBLE, int for FLAG,
// int64_t for INT64. Change a format here and the matching case there together.
struct ObservedProperty {
    Observed id;
    const char *name;
    mpv_format format;
};
constexpr ObservedProperty kObserved[] = {
    {obsTimePos, "time-pos", MPV_FORMAT_DOUBLE},         {obsDuration, "duration", MPV_FORMAT_DOUBLE},
    {obsPause, "pause", MPV_FORMAT_FLAG},                {obsEofReached, "eof-reached", MPV_FORMAT_FLAG},
    {obsVideoWidth, "video-params/w", MPV_FORMAT_INT64}, {obsVideoHeight, "video-params/h", MPV_FORMAT_INT64},
};

// Rounds to the nearest millisecond, so 1.2346 s gives 1235. Zero, negative, infinite and NaN
// inputs all give 0.
qint64 toMs(double seconds)
{
    return std::isfinite(seconds) && seconds > 0 ? qint64(std::llround(seconds * 1000.0)) : 0;
}

} // namespace

// libmpv draws into a framebuffer of an offscreen context and the picture is read back,
// instead of into a QOpenGLWidget: the first such widget would make Qt re-create the
// already-shown main window to composite it through GL, blanking the screen.
struct MpvPlayer::Gl {
    QOpenGLContext context;
    QOffscreenSurface surface;
    GLuint framebuffer = 0;
    GLuint texture = 0;
    QSize size;

    // Proves once that the context can be made current, then leaves it not current. On false the
    // caller throws the whole object away.
    bool start()
    {
        if (!context.create())
            return false;
        // The surface takes the format the context really got, since the two must be compatible
        // for makeCurrent() to work.
        surface.setFormat(context.format());
        surface.create();
        if (!surface.isValid() || !makeCurrent())
            return false;
        context.doneCurrent();
        return true;
    }

    bool makeCurrent() { return context.makeCurrent(&surface); }

    // Bound on return; re-made when the size changes.
    bool bindFramebuffer(QSize wanted)
    {
        QOpenGLFunctions *f = context.functions();
        // The texture and framebuffer are reused while the size stays the same, so steady playback
        // allocates nothing here per frame.
        if (wanted != size) {
            dropFramebuffer();
            f->glGenTextures(1, &texture);
            f->glBindTexture(GL_TEXTURE_2D, texture);
            f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, wanted.width(), wanted.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                            nullptr);
            f->glBindTexture(GL_TEXTURE_2D, 0);
            f->glGenFramebuffers(1, &framebuffer);
            f->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            f->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
            // Dropping also clears size, so the next call tries to build again instead of binding
            // a framebuffer that was never complete.
            if (f->glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
                dropFramebuffer();
                return false;
            }
            size = wanted;
        }
        f->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        return true;
    }

    // The context must be current, as the names belong to it. It can be called with nothing
    // allocated: zero names are skipped.
    void dropFramebuffer()
    {
        QOpenGLFunctions *f = context.functions();
        f->glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (framebuffer)
            f->glDeleteFramebuffers(1, &framebuffer);
        if (texture)
            f->glDeleteTextures(1, &texture);
        framebuffer = 0;
        texture = 0;
        // An empty size differs from any real image size, which forces the next bindFramebuffer()
        // to rebuild.
        size = QSize();
    }

    // The body runs before the members are destroyed, so context and surface still exist while the
    // GL names are deleted.
    ~Gl()
    {
        if (context.isValid() && makeCurrent()) {
            dropFramebuffer();
            context.doneCurrent();
        }
    }
};

MpvPlayer::MpvPlayer(QObject *parent)
    : QObject(parent)
{
}

// Runs before _gl is destroyed, because freeing an OpenGL render context still needs that context.
MpvPlayer::~MpvPlayer()
{
    release();
}

std::optional<MpvPlayer::Source> MpvPlayer::sourceOf(const QString &target)
{
    const QUrl url(target, QUrl::StrictMode);
    if (isWebUrl(url) && (target.startsWith(QLatin1String("http://")) || target.startsWith(QLatin1String("https://"))))
        return Source::remote;
    // Only a plain absolute path: "file://", "av://", "edl://" and bare names are never opened.
    const QFileInfo file(target);
    if (target.startsWith(u'/') && file.isAbsolute() && file.isFile())
        return Source::localFile;
    return std::nullopt;
}

QList<MpvPlayer::Option> MpvPlayer::hardenedOptions(Source source)
{
    // The lavf layer opens nested resources (playlists, segments) by these protocols only.
    const QByteArray protocols = source == Source::remote ? "protocol_whitelist=[http,https,tcp,tls,crypto]"
                                                          : "protocol_whitelist=[file]";
    // Some entries carry the playback itself. "vo" set to "libmpv" sends frames to the render
    // context made in _createRenderer(). "keep-open" holds the last frame at the end instead of
    // unloading the file, which lets eof-reached be observed. "audio-fallback-to-null" keeps video
    // playing on a machine with no usable sound device.
    return {
        {"vo", "libmpv"},
        {"hwdec", "no"},
        // Nothing is decoded in hardware, so the GL renderer need not probe the drivers for it.
        {"gpu-hwdec-interop", "no"},
        {"keep-open", "yes"},
        {"terminal", "no"},
        {"config", "no"},
        {"load-scripts", "no"},
        {"ytdl", "no"},
        {"load-auto-profiles", "no"},
        {"load-stats-overlay", "no"},
        {"load-osd-console", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"osc", "no"},
        {"load-unsafe-playlists", "no"},
        {"tls-verify", "yes"},
        {"audio-fallback-to-null", "yes"},
        {"stream-lavf-o", protocols},
        {"demuxer-lavf-o", protocols},
    };
}

// Replaces the whole earlier list and takes effect at the next open(); a running handle is not
// touched.
void MpvPlayer::setExtraOptions(QList<Option> options)
{
    extraOptions() = std::move(options);
}

// The previous playback is released first, so even a refused target ends it. Every error return
// leaves _mpv null.
std::optional<QString> MpvPlayer::open(const QString &target, const QList<Option> &options, Renderer preferred)
{
    release();
    const std::optional<Source> source = sourceOf(target);
    if (!source)
        return QStringLiteral("source refused");
    // libmpv refuses to start under any other numeric locale.
    std::setlocale(LC_NUMERIC, "C");
    if (!loadMpv())
        return QStringLiteral("no player");
    _mpv = lib().create();
    if (!_mpv)
        return QStringLiteral("no player");
    // Options are set between create and initialise because some, such as "config", have effect
    // only then. For a repeated name the later list wins: options over the hardened set, and the
    // extra ones over both.
    for (const QList<Option> &list : {hardenedOptions(*source), options, extraOptions()}) {
        for (const auto &[name, value] : list) {
            const int status = lib().set_option_string(_mpv, name.constData(), value.constData());
            if (status < 0)
                debugPrint(QStringLiteral("[MpvPlayer] option %1: %2")
                               .arg(QString::fromLatin1(name), QString::fromUtf8(lib().error_string(status))));
        }
    }
    if (lib().initialize(_mpv) < 0) {
        release();
        return QStringLiteral("player did not start");
    }
    // Each observation starts with one change event for the current value, so the cached state
    // fills in without a separate query.
    for (const ObservedProperty &p : kObserved)
        lib().observe_property(_mpv, p.id, p.name, p.format);
    // The renderer must exist before a file is loaded: the libmpv video output has nothing to
    // attach to otherwise.
    if (!_createRenderer(preferred)) {
        release();
        return QStringLiteral("no renderer");
    }
    // Queued to this object: a call still on its way when the player goes is dropped, and the
    // callbacks are taken off before the handle is freed.
    lib().set_wakeup_callback(
        _mpv,
        [](void *self) {
            // This runs on a libmpv thread, where calling back into the client API is not allowed,
            // so it does nothing but post _drain().
            auto *player = static_cast<MpvPlayer *>(self);
            QMetaObject::invokeMethod(player, &MpvPlayer::_drain, Qt::QueuedConnection);
        },
        this);
    lib().render_context_set_update_callback(
        _render,
        [](void *self) {
            // The same rule holds for the render callback. The update flags are therefore asked
            // for in the posted lambda, on the player's thread.
            auto *player = static_cast<MpvPlayer *>(self);
            QMetaObject::invokeMethod(
                player,
                [player] {
                    if (player->hasNewFrame())
                        emit player->frameReady();
                },
                Qt::QueuedConnection);
        },
        this);
    // The command is asynchronous, so success here means only that loading was requested. The
    // outcome arrives later as loaded() or failed().
    _command({"loadfile", target.toUtf8()});
    return std::nullopt;
}

// Tries OpenGL if asked to, and falls through to software at any failing step. _renderer is set
// only together with a working _render, and render() and release() choose their path by it.
bool MpvPlayer::_createRenderer(Renderer preferred)
{
    if (preferred == Renderer::openGl) {
        // A context from an earlier open() is reused. One that did not start is dropped, so the
        // next open() tries afresh.
        if (!_gl) {
            _gl = std::make_unique<Gl>();
            if (!_gl->start())
                _gl.reset();
        }
        if (_gl && _gl->makeCurrent()) {
            // libmpv looks up its GL functions through this. The pointer given beside it in init
            // comes back as the first argument, so _gl must outlive the render context.
            const auto procAddress = [](void *context, const char *name) -> void * {
                return reinterpret_cast<void *>(static_cast<QOpenGLContext *>(context)->getProcAddress(name));
            };
            mpv_opengl_init_params init{procAddress, &_gl->context};
            mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
                                         {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &init},
                                         {MPV_RENDER_PARAM_INVALID, nullptr}};
            const int status = lib().render_context_create(&_render, _mpv, params);
            // Given up before the status is looked at, so neither outcome leaves the context
            // current on this thread.
            _gl->context.doneCurrent();
            if (status >= 0) {
                _renderer = Renderer::openGl;
                return true;
            }
            // Cleared so that the software attempt below starts from a null pointer.
            _render = nullptr;
            debugPrint(QStringLiteral("[MpvPlayer] OpenGL renderer: ") + QString::fromUtf8(lib().error_string(status)));
        }
    }
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (lib().render_context_create(&_render, _mpv, params) < 0) {
        _render = nullptr;
        return false;
    }
    _renderer = Renderer::software;
    return true;
}

// Works on a half-built player, since each part is tested before it is undone, and a second call
// finds nothing to free. The cached state is reset without emitting signals.
void MpvPlayer::release()
{
    if (_mpv) {
        // Taken off first, so libmpv's threads post no more calls while the rest is torn down. A
        // _drain() already queued finds _mpv null and returns.
        lib().set_wakeup_callback(_mpv, nullptr, nullptr);
        for (const ObservedProperty &p : kObserved)
            lib().unobserve_property(_mpv, p.id);
    }
    if (_render) {
        lib().render_context_set_update_callback(_render, nullptr, nullptr);
        if (_mpv)
            _stopVideo();
        // The GL renderer frees its objects, so its context must be current.
        const bool gl = _renderer == Renderer::openGl && _gl && _gl->makeCurrent();
        // The render context has to go before the handle it was created from; libmpv requires this
        // order.
        lib().render_context_free(_render);
        if (gl)
            _gl->context.doneCurrent();
        _render = nullptr;
    }
    if (_mpv) {
        lib().terminate_destroy(_mpv);
        _mpv = nullptr;
    }
    _loaded = false;
    _seeking = false;
    _eofReached = false;
    _positionMs = 0;
    _durationMs = 0;
    // Explicitly 0 by 0, because a default QSize is -1 by -1 and would leave a side at -1 when
    // just one dimension has arrived.
    _videoSize = QSize(0, 0);
}

void MpvPlayer::_stopVideo()
{
    // A video output waiting for its frame to be drawn holds the renderer's release for
    // libmpv's 200 ms timeout, with the window frozen: the video is switched off first, and
    // the frames it still hands over are drawn into a scratch image until it is gone.
    const char *off = "no";
    // Asynchronous on purpose: a blocking call could wait for the video output while that output
    // waits for this thread to draw.
    lib().set_property_async(_mpv, 0, "vid", MPV_FORMAT_STRING, &off);
    QImage scratch(2, 2, QImage::Format_RGBX8888);
    QElapsedTimer waited;
    waited.start();
    // Ends as soon as the output is gone, or after about 300 ms if it never goes. An unavailable
    // property reads as empty text and ends the loop too.
    while (waited.elapsed() < 300 && property("vo-configured") == QLatin1String("yes")) {
        if (hasNewFrame())
            render(scratch);
        QThread::msleep(1);
    }
}

void MpvPlayer::_command(const QList<QByteArray> &words)
{
    _commands << QString::fromUtf8(words.join(' '));
    if (!_mpv)
        return;
    // The pointers borrow from words, which outlives the call, and the null marks the end of the
    // list for libmpv.
    QList<const char *> argv;
    for (const QByteArray &w : words)
        argv << w.constData();
    argv << nullptr;
    const int status = lib().command_async(_mpv, 0, argv.data());
    // Covers only a command that could not be queued. Later replies fall into the default case of
    // _drain() and are not reported.
    if (status < 0)
        debugPrint(QStringLiteral("[MpvPlayer] %1: %2")
                       .arg(QString::fromLatin1(words.value(0)), QString::fromUtf8(lib().error_string(status))));
}

void MpvPlayer::setPaused(bool paused)
{
    if (!_mpv)
        return;
    // libmpv's flag format is an int, so the address of a bool would not do. _paused is not set
    // here; it follows when the change event comes back.
    int flag = paused ? 1 : 0;
    lib().set_property_async(_mpv, 0, "pause", MPV_FORMAT_FLAG, &flag);
}

void MpvPlayer::seek(qint64 ms)
{
    if (!_mpv)
        return;
    // Raised before the command, so the restart event finds it. Seeks made before that event share
    // one seekCompleted().
    _seeking = true;
    // libmpv takes seconds: 1500 ms becomes "1.500", and -20 ms is clamped to "0.000".
    _command({"seek", QByteArray::number(double(std::max<qint64>(ms, 0)) / 1000.0, 'f', 3), "absolute+exact"});
}

QString MpvPlayer::property(const char *name) const
{
    if (!_mpv)
        return {};
    char *value = lib().get_property_string(_mpv, name);
    if (!value)
        return {};
    const QString text = QString::fromUtf8(value);
    // The text was allocated by libmpv and must go back to its own free function, after the copy
    // into QString.
    lib().free(value);
    return text;
}

bool MpvPlayer::hasNewFrame()
{
    // The update call returns a bit mask, of which only the new-frame bit counts here. Without a
    // render context the answer is false.
    return _render && (lib().render_context_update(_render) & MPV_RENDER_UPDATE_FRAME);
}

bool MpvPlayer::render(QImage &image)
{
    if (!_render || image.isNull())
        return false;
    if (_renderer == Renderer::openGl)
        return _renderOpenGl(image);
    // The image sets the output size, and libmpv scales to it. The stride comes from the image, so
    // padded rows would be right too; for 1920 pixels it is 7680 bytes. bits() detaches a shared
    // image first, so other copies keep their content.
    int size[2] = {image.width(), image.height()};
    size_t stride = size_t(image.bytesPerLine());
    char format[] = "rgb0";
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                 {MPV_RENDER_PARAM_SW_FORMAT, format},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, image.bits()},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    return lib().render_context_render(_render, params) >= 0;
}

bool MpvPlayer::_renderOpenGl(QImage &image)
{
    if (!_gl || !_gl->makeCurrent())
        return false;
    bool drawn = false;
    if (_gl->bindFramebuffer(image.size())) {
        mpv_opengl_fbo target{int(_gl->framebuffer), image.width(), image.height(), 0};
        // With no flip the picture's top row lies at framebuffer row 0, the row glReadPixels
        // delivers first. The image therefore comes out upright without being turned afterwards.
        int flip = 0;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                                     {MPV_RENDER_PARAM_FLIP_Y, &flip},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (lib().render_context_render(_render, params) >= 0) {
            QOpenGLFunctions *f = _gl->context.functions();
            // Bound again because libmpv may change the binding while it draws, and glReadPixels
            // reads from whatever is bound.
            f->glBindFramebuffer(GL_FRAMEBUFFER, _gl->framebuffer);
            f->glPixelStorei(GL_PACK_ALIGNMENT, 4);
            // Rows of 4-byte pixels are never padded, so the image takes them as they come.
            f->glReadPixels(0, 0, image.width(), image.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
            f->glBindFramebuffer(GL_FRAMEBUFFER, 0);
            drawn = true;
        }
    }
    // Reached after a failed framebuffer or draw as well, so a context made current above is
    // always given up.
    _gl->context.doneCurrent();
    return drawn;
}

// One wake-up can stand for several events, so the queue is read until it reports none. _mpv is
// tested again each round because a slot connected to one of the signals may call release().
void MpvPlayer::_drain()
{
    while (_mpv) {
        // A timeout of 0 returns at once instead of blocking the thread. The event belongs to
        // libmpv and is valid only until the next wait_event call.
        mpv_event *event = lib().wait_event(_mpv, 0);
        if (!event || event->event_id == MPV_EVENT_NONE)
            return;
        switch (event->event_id) {
        case MPV_EVENT_FILE_LOADED:
            _loaded = true;
            emit loaded();
            break;
        case MPV_EVENT_END_FILE: {
            const auto *end = static_cast<mpv_event_end_file *>(event->data);
            // Other reasons, such as a stop, end quietly.
            if (end && end->reason == MPV_END_FILE_REASON_ERROR) {
                const QString why = QString::fromUtf8(lib().error_string(end->error));
                emit failed(why);
                return;
            }
            break;
        }
        case MPV_EVENT_PLAYBACK_RESTART:
            // libmpv also sends this event when playback first starts after loading, so only one
            // that follows seek() is announced.
            if (_seeking) {
                _seeking = false;
                emit seekCompleted();
            }
            break;
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto *p = static_cast<mpv_event_property *>(event->data);
            if (!p)
                break;
            // A property without a value, such as the duration before it is known, arrives with no
            // data. It then counts as 0 or false and is still signalled.
            const bool has = p->format != MPV_FORMAT_NONE && p->data;
            switch (Observed(event->reply_userdata)) {
            case obsTimePos:
                _positionMs = has ? toMs(*static_cast<double *>(p->data)) : 0;
                emit positionChanged(_positionMs);
                break;
            case obsDuration:
                _durationMs = has ? toMs(*static_cast<double *>(p->data)) : 0;
                emit durationChanged(_durationMs);
                break;
            case obsPause:
                _paused = has && *static_cast<int *>(p->data) != 0;
                emit pausedChanged(_paused);
                break;
            case obsEofReached:
                _eofReached = has && *static_cast<int *>(p->data) != 0;
                emit eofReachedChanged(_eofReached);
                break;
            case obsVideoWidth:
            case obsVideoHeight: {
                const int value = has ? int(*static_cast<int64_t *>(p->data)) : 0;
                // Width and height arrive as separate events: a 1280 by 720 video goes from 0x0 to
                // 1280x0 to 1280x720, with a signal for each step. Listeners must cope with a zero
                // side.
                QSize s = _videoSize;
                if (event->reply_userdata == obsVideoWidth)
                    s.setWidth(value);
                else
                    s.setHeight(value);
                if (s != _videoSize) {
                    _videoSize = s;
                    emit videoSizeChanged(_videoSize);
                }
                break;
            }
            }
            break;
        }
        default:
            break;
        }
    }
}
