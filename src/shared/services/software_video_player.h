#pragma once

#include <QSize>
#include <QString>

#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>

class QImage;
class QObject;
struct mpv_handle;
struct mpv_render_context;

// One libmpv player drawn by its software renderer, with no configuration, scripts or
// downloader of its own. Its wake-ups come on the player's threads and reach the owner's
// thread queued; none is delivered once the owner is gone.
class SoftwareVideoPlayer final {
public:
    using Option = std::pair<const char *, const char *>;
    // The file is loaded, or it ended with an error (then error says why).
    struct Event {
        bool loaded = false;
        QString error;
    };

    SoftwareVideoPlayer() = default;
    ~SoftwareVideoPlayer();
    SoftwareVideoPlayer(const SoftwareVideoPlayer &) = delete;
    SoftwareVideoPlayer &operator=(const SoftwareVideoPlayer &) = delete;

    // Starts a player with these options besides the common ones and loads target (a web
    // address or an absolute path). Nothing on success, else why not; a failed player is released.
    std::optional<QString> open(std::initializer_list<Option> options, const QString &target, QObject *owner,
                                std::function<void()> onEvents, std::function<void()> onUpdate);
    void release();
    [[nodiscard]] bool isOpen() const { return _mpv != nullptr; }

    // The next load or error waiting, passing over the other events; nothing once none waits.
    std::optional<Event> nextEvent();
    // Whether the renderer has a new frame to draw.
    bool hasNewFrame();
    // The video's displayed size; empty while unknown.
    [[nodiscard]] QSize videoSize() const;
    // Draws the current frame into an RGBX8888 image; false when the renderer refused.
    bool render(QImage &image);
    void setPaused(bool paused);

private:
    mpv_handle *_mpv = nullptr;
    mpv_render_context *_render = nullptr;
    QObject *_owner = nullptr;
    std::function<void()> _onEvents;
    std::function<void()> _onUpdate;
};
