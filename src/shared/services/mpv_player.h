#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

struct mpv_handle;
struct mpv_render_context;

// The one libmpv player of the client. A handle is hardened before it starts: no
// configuration, scripts, downloader, key bindings or unsafe playlists, and the lavf
// protocols limited to what the source needs. Its wake-ups arrive on libmpv's threads and
// are drained on the player's own thread; nothing is delivered once it is released.
class MpvPlayer final : public QObject {
    Q_OBJECT
public:
    enum class Source { remote, localFile };
    // OpenGL is asked for first; the software renderer draws where no GL context can be
    // made current (the offscreen platform) or libmpv's GL renderer does not start.
    enum class Renderer { openGl, software };
    using Option = std::pair<QByteArray, QByteArray>;

    explicit MpvPlayer(QObject *parent = nullptr);
    ~MpvPlayer() override;

    // An http(s) address with a host, or the absolute path of an existing file; anything
    // else (another scheme, a relative or bare name) is never handed to libmpv.
    [[nodiscard]] static std::optional<Source> sourceOf(const QString &target);
    // What every handle of that source is started with.
    [[nodiscard]] static QList<Option> hardenedOptions(Source source);
    // Added to every handle after the hardened ones (tests: "ao" "null").
    static void setExtraOptions(QList<Option> options);

    // Starts a handle and loads target; nothing on success, else why not (no handle is kept).
    std::optional<QString> open(const QString &target, const QList<Option> &options = {},
                                Renderer preferred = Renderer::openGl);
    void release();
    [[nodiscard]] bool isOpen() const { return _mpv != nullptr; }

    void setPaused(bool paused);
    // Absolute, in milliseconds; seekCompleted() follows once playback restarted there.
    void seek(qint64 ms);

    [[nodiscard]] bool isLoaded() const { return _loaded; }
    [[nodiscard]] qint64 positionMs() const { return _positionMs; }
    [[nodiscard]] qint64 durationMs() const { return _durationMs; }
    [[nodiscard]] bool isPaused() const { return _paused; }
    [[nodiscard]] bool isEofReached() const { return _eofReached; }
    [[nodiscard]] bool isSeeking() const { return _seeking; }
    // The decoded video's size; empty while unknown, a side may be 0.
    [[nodiscard]] QSize videoSize() const { return _videoSize; }

    // A property of the running handle as text (read back by tests); empty when unset.
    [[nodiscard]] QString property(const char *name) const;
    // Every command sent to a handle, its words joined by blanks.
    [[nodiscard]] const QStringList &commands() const { return _commands; }

    // What draws the open handle's frames.
    [[nodiscard]] Renderer renderer() const { return _renderer; }
    // Whether there is a new frame, and drawing it into an RGBX8888 image of the size wanted.
    [[nodiscard]] bool hasNewFrame();
    bool render(QImage &image);

signals:
    void loaded();
    void failed(const QString &why);
    void positionChanged(qint64 ms);
    void durationChanged(qint64 ms);
    void pausedChanged(bool paused);
    void eofReachedChanged(bool reached);
    void videoSizeChanged(QSize size);
    void seekCompleted();
    void frameReady();

private:
    struct Gl;
    bool _createRenderer(Renderer preferred);
    bool _renderOpenGl(QImage &image);
    void _stopVideo();
    void _drain();
    void _command(const QList<QByteArray> &words);

    mpv_handle *_mpv = nullptr;
    mpv_render_context *_render = nullptr;
    Renderer _renderer = Renderer::software;
    // Made with the first GL handle and kept for the next ones.
    std::unique_ptr<Gl> _gl;
    bool _loaded = false;
    bool _seeking = false;
    bool _paused = false;
    bool _eofReached = false;
    qint64 _positionMs = 0;
    qint64 _durationMs = 0;
    QSize _videoSize{0, 0};
    QStringList _commands;
};
