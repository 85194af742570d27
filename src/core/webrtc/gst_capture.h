#pragma once

#include "core/webrtc/gst_support.h"
#include "core/webrtc/webrtc_engine.h"

#include <gst/app/gstappsink.h>

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

typedef struct _GstAppSrc GstAppSrc;

namespace webrtc::gst {

// Appsink callbacks of the captures: a sample to the TrackFeed that is `data`, a picture to the
// VideoRenderer that the std::atomic<VideoRenderer *> `data` points at (none once it is cleared).
GstFlowReturn onFeedSample(GstAppSink *sink, gpointer data);
GstFlowReturn onPreviewSample(GstAppSink *sink, gpointer data);
// Sets `callbacks` with `data` on the appsink named `name` in `pipeline`, when there is one.
void feedFrom(GstElement *pipeline, const char *name, GstAppSinkCallbacks *callbacks, gpointer data);

// Where one captured track's samples go: the sources of the connections that send it. Runs on
// the capture's streaming thread; a disabled track sends silence or black in place of its media.
class TrackFeed {
public:
    TrackFeed(MediaKind kind, QString caps);

    [[nodiscard]] MediaKind kind() const { return _kind; }
    // The raw format every source fed by it must take.
    [[nodiscard]] const QString &caps() const { return _caps; }

    void subscribe(GstAppSrc *source);
    void unsubscribe(GstAppSrc *source);
    void setEnabled(bool enabled) { _enabled = enabled; }
    [[nodiscard]] bool enabled() const { return _enabled; }
    // Ends every source; later samples go nowhere.
    void stop();

    void push(GstSample *sample);

private:
    const MediaKind _kind;
    const QString _caps;
    std::atomic<bool> _enabled{true};
    std::mutex _mutex;
    bool _stopped = false;
    std::vector<Ref<GstElement>> _sources;
};

// The capture pipeline: the camera (or a test picture) and the microphone (or a tone), each
// teed to its feed, the picture also to the local preview. Shared by the stream and its tracks,
// so a track handed to a connection outlives a stream let go.
class CaptureCore {
public:
    ~CaptureCore();

    std::vector<std::shared_ptr<TrackFeed>> feeds;
    std::shared_ptr<VideoRenderer> renderer;
    // The preview's appsink hands pictures to this; cleared once the pipeline is stopped.
    std::shared_ptr<std::atomic<VideoRenderer *>> previewTarget;
    Ref<GstElement> pipeline;
    int liveTracks = 0;
    // The camera: its source, the devices to switch between and which one is on.
    Ref<GstElement> camera;
    bool testMedia = false;
    QStringList devices;
    int device = 0;

    // The next camera; throws WebRtcError when there is none.
    void switchCamera();

    // A track stopped: when none is left, the devices are let go.
    void trackStopped();
    void shutdown();

private:
    bool _stopped = false;
};

class CaptureTrack final : public MediaStreamTrack {
public:
    CaptureTrack(std::shared_ptr<CaptureCore> core, std::shared_ptr<TrackFeed> feed, QString id);

    [[nodiscard]] QString id() const override { return _id; }
    [[nodiscard]] MediaKind kind() const override { return _feed->kind(); }
    [[nodiscard]] bool enabled() const override { return _feed->enabled(); }
    void setEnabled(bool enabled) override { _feed->setEnabled(enabled); }
    void stop() override;
    void switchCamera() { _core->switchCamera(); }

    [[nodiscard]] const std::shared_ptr<TrackFeed> &feed() const { return _feed; }

private:
    std::shared_ptr<CaptureCore> _core;
    std::shared_ptr<TrackFeed> _feed;
    QString _id;
};

class Capture final : public MediaStream {
public:
    // Throws WebRtcError when a device cannot be opened.
    static std::shared_ptr<Capture> start(const QVariantMap &constraints, bool testMedia);

    [[nodiscard]] QString id() const override { return _id; }
    [[nodiscard]] std::vector<std::shared_ptr<MediaStreamTrack>> tracks() const override;
    [[nodiscard]] std::shared_ptr<VideoRenderer> renderer() const override { return _core->renderer; }

private:
    Capture() = default;

    QString _id;
    std::shared_ptr<CaptureCore> _core;
    std::vector<std::shared_ptr<CaptureTrack>> _tracks;
};

// Width, height and frame rate asked of a video capture.
struct VideoFormat {
    int width = 640;
    int height = 480;
    int fps = 30;
};
// Reads {"mandatory": {"minWidth", "minHeight", "minFrameRate"}} (texts or numbers), each kept
// within what a camera can give.
VideoFormat videoFormatOf(const QVariantMap &video);
// True unless every processing switch of {"mandatory": {...}} is "false".
bool wantsAudioProcessing(const QVariant &audio);

} // namespace webrtc::gst
