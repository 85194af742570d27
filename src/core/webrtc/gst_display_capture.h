#pragma once

#include "core/webrtc/webrtc_engine.h"

#include <QSize>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

typedef struct _GstElement GstElement;

namespace webrtc {
class ScreenCastSession;
}

namespace webrtc::gst {

class CaptureCore;
class CaptureTrack;
struct PortalReader;

enum class DisplaySource { TestPicture, X11, Portal };

// Where a share reads the screen from: the test picture with test media, the desktop portal in
// a Wayland session, else the X server.
[[nodiscard]] DisplaySource displaySourceFor(bool testMedia, const QString &sessionType, bool waylandDisplay,
                                             bool x11Display);
[[nodiscard]] DisplaySource displaySourceOfThisSession(bool testMedia);
// The size a screen is sent at: its own, or scaled down to fit 1920×1080 where it is larger.
// An unknown size gives the largest.
[[nodiscard]] QSize displayFormatFor(QSize screen);

// The screen as a stream of one video track, fed to connections like a camera's; its preview
// is not mirrored.
class DisplayCapture final : public MediaStream {
public:
    // Each throws WebRtcError when the screen cannot be read.
    static std::shared_ptr<DisplayCapture> startTestPicture();
    static std::shared_ptr<DisplayCapture> startX11();
    // The share ends (the session closed) when the capture stops.
    static std::shared_ptr<DisplayCapture> startPortal(std::unique_ptr<ScreenCastSession> session);

    [[nodiscard]] QString id() const override { return _id; }
    [[nodiscard]] std::vector<std::shared_ptr<MediaStreamTrack>> tracks() const override;
    [[nodiscard]] std::shared_ptr<VideoRenderer> renderer() const override;

    // For tests: the PipeWire node (as text) and connection the portal's stream is read from,
    // as its source holds them; nothing for the other sources or once stopped.
    struct PipeWireTarget {
        QString path;
        int fd = -1;
    };
    [[nodiscard]] std::optional<PipeWireTarget> pipeWireTarget() const;

private:
    DisplayCapture() = default;
    // The capture over `pipeline` (adopted), its picture `format`; not started.
    static std::shared_ptr<DisplayCapture> assemble(GstElement *pipeline, QSize format);
    void play();

    QString _id;
    std::shared_ptr<CaptureCore> _core;
    std::shared_ptr<CaptureTrack> _track;
    std::weak_ptr<PortalReader> _reader;
};

} // namespace webrtc::gst
