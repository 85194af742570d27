/*
 * Captures camera and microphone, or generated test media, through one GStreamer pipeline and
 * spreads the raw frames to the connections. Capture::start composes the pipeline text, wires its
 * app sinks to callbacks and sets it playing. Samples then arrive on streaming threads, where a
 * TrackFeed passes them to its subscribed sources, while a second video branch feeds the local
 * preview. Tracks and Capture share one CaptureCore, which shuts the pipeline down when the last
 * live track stops or when the core is destroyed.
 */
#include "core/webrtc/gst_capture.h"

#include "core/common/debug_print.h"
#include "core/webrtc/gst_frames.h"

#include <QUuid>

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/audio/audio.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cstring>

namespace webrtc::gst {

namespace {

// Serves both as the pipeline's final filter and as the format announced by the audio feed, so the
// two cannot drift apart.
constexpr const char *kAudioCaps = "audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=1";

// Goes through text so that 640 and "640" both count. Missing values and texts such as "29.97" are
// not whole numbers and give the fallback.
int numberOf(const QVariant &v, int fallback)
{
    bool ok = false;
    const int n = v.toString().toInt(&ok);
    return ok ? n : fallback;
}

// A copy of `buffer` without its media: silence, or a black picture of the same format.
GstBuffer *blankLike(GstBuffer *buffer, MediaKind kind, GstCaps *caps)
{
    GstBuffer *blank = gst_buffer_new_allocate(nullptr, gst_buffer_get_size(buffer), nullptr);
    // Copies flags and timestamps but no memory, so the new buffer keeps its own storage.
    gst_buffer_copy_into(blank, buffer, GstBufferCopyFlags(GST_BUFFER_COPY_FLAGS | GST_BUFFER_COPY_TIMESTAMPS), 0, -1);
    if (kind == MediaKind::Audio) {
        gst_buffer_memset(blank, 0, 0, gst_buffer_get_size(blank));
        return blank;
    }
    GstVideoInfo info;
    GstVideoFrame frame;
    if (caps && gst_video_info_from_caps(&info, caps) && gst_video_frame_map(&frame, &info, blank, GST_MAP_WRITE)) {
        // I420: black is Y 16 and U, V 128.
        for (guint p = 0; p < GST_VIDEO_FRAME_N_PLANES(&frame); ++p) {
            // I420 has one component per plane, so the plane number also serves as the component
            // number. The fill covers stride times rows, padding included: for 640x480 that is 640
            // x 480 bytes of Y, then 320 x 240 each of U and V.
            auto *data = static_cast<guint8 *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, p));
            const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, p);
            const int rows = GST_VIDEO_FRAME_COMP_HEIGHT(&frame, p);
            std::memset(data, p == 0 ? 16 : 128, std::size_t(stride) * std::size_t(rows));
        }
        gst_video_frame_unmap(&frame);
    } else {
        gst_buffer_memset(blank, 0, 0, gst_buffer_get_size(blank));
    }
    return blank;
}

// The cameras' device paths, as the device monitor lists them.
QStringList cameraDevices()
{
    QStringList out;
    GstDeviceMonitor *monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
    GList *devices = gst_device_monitor_get_devices(monitor);
    for (GList *d = devices; d; d = d->next) {
        GstStructure *props = gst_device_get_properties(GST_DEVICE(d->data));
        if (props) {
            // The strings belong to props and are converted before it is freed. A device with
            // neither property is left out.
            if (const gchar *path = gst_structure_get_string(props, "device.path"))
                out << QString::fromUtf8(path);
            else if (const gchar *node = gst_structure_get_string(props, "api.v4l2.path"))
                out << QString::fromUtf8(node);
            gst_structure_free(props);
        }
    }
    // The list and a reference to each device in it belong to the caller, so both are released.
    g_list_free_full(devices, gst_object_unref);
    gst_object_unref(monitor);
    // One camera can be reported more than once; a repeated path would make switchCamera()
    // "switch" to the same device.
    out.removeDuplicates();
    return out;
}

} // namespace

// A name that is not in the pipeline is silently ignored. No destroy callback is registered, so
// data stays the caller's and must outlive the sink's callbacks.
void feedFrom(GstElement *pipeline, const char *name, GstAppSinkCallbacks *callbacks, gpointer data)
{
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), name);
    if (!sink)
        return;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), callbacks, data, nullptr);
    gst_object_unref(sink);
}

GstFlowReturn onFeedSample(GstAppSink *sink, gpointer data)
{
    GstSample *sample = gst_app_sink_pull_sample(sink);
    // Null means the sink is at end of stream or stopped, which is no error for the pipeline.
    if (!sample)
        return GST_FLOW_OK;
    static_cast<TrackFeed *>(data)->push(sample);
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// The data is the atomic holder and not the renderer itself, which lets shutdown() detach the
// preview by storing null. The image is pulled before that check, so the sample is taken from the
// sink even with no renderer.
GstFlowReturn onPreviewSample(GstAppSink *sink, gpointer data)
{
    QImage image = pullImage(sink);
    auto *target = static_cast<std::atomic<VideoRenderer *> *>(data);
    VideoRenderer *renderer = target->load();
    if (renderer && !image.isNull())
        renderer->present(std::move(image));
    return GST_FLOW_OK;
}

// The "min" entries are used as the exact capture format, and absent ones keep the defaults of
// VideoFormat. The clamps bound what reaches the pipeline text: a width of 10000 becomes 3840 and
// a rate of 0 becomes 1.
VideoFormat videoFormatOf(const QVariantMap &video)
{
    const QVariantMap mandatory = video.value(QStringLiteral("mandatory")).toMap();
    VideoFormat f;
    f.width = std::clamp(numberOf(mandatory.value(QStringLiteral("minWidth")), f.width), 16, 3840);
    f.height = std::clamp(numberOf(mandatory.value(QStringLiteral("minHeight")), f.height), 16, 2160);
    f.fps = std::clamp(numberOf(mandatory.value(QStringLiteral("minFrameRate")), f.fps), 1, 60);
    return f;
}

// Processing is on unless all eight switches say "false". A missing switch reads as an empty text
// and so counts as on; plain true for audio, which carries no map, therefore enables it too.
bool wantsAudioProcessing(const QVariant &audio)
{
    static const char *const kSwitches[] = {"echoCancellation",   "googEchoCancellation", "googEchoCancellation2",
                                            "noiseSuppression",   "googNoiseSuppression", "googNoiseSuppression2",
                                            "autoGainControl",    "googAutoGainControl"};
    const QVariantMap mandatory = audio.toMap().value(QStringLiteral("mandatory")).toMap();
    for (const char *key : kSwitches)
        if (mandatory.value(QLatin1String(key)).toString() != QLatin1String("false"))
            return true;
    return false;
}

// ------------------------------------------------------------------ TrackFeed

TrackFeed::TrackFeed(MediaKind kind, QString caps)
    : _kind(kind)
    , _caps(std::move(caps))
{
}

void TrackFeed::subscribe(GstAppSrc *source)
{
    std::lock_guard lock(_mutex);
    // Tested under the same lock that stop() takes, so a source either joins in time to be ended
    // by stop() or is ended right here. None is left waiting for data.
    if (_stopped) {
        gst_app_src_end_of_stream(source);
        return;
    }
    _sources.push_back(Ref<GstElement>::share(GST_ELEMENT(source)));
}

void TrackFeed::unsubscribe(GstAppSrc *source)
{
    std::lock_guard lock(_mutex);
    // A push already under way works on its own copy of the list, so one more buffer may still
    // arrive after this returns.
    std::erase_if(_sources, [source](const Ref<GstElement> &s) { return s.get() == GST_ELEMENT(source); });
}

void TrackFeed::stop()
{
    std::vector<Ref<GstElement>> ended;
    {
        std::lock_guard lock(_mutex);
        _stopped = true;
        ended.swap(_sources);
    }
    // The list was swapped out, so end of stream is sent without holding the mutex, and code it
    // triggers may call back into the feed. A second stop() finds an empty list.
    for (const auto &s : ended)
        gst_app_src_end_of_stream(GST_APP_SRC(s.get()));
}

// A disabled track keeps sending, with blank media in place of the real one, so receivers see an
// unbroken stream. The list is copied under the lock and the buffers are pushed outside it, so a
// slow source does not block subscribe() or stop().
void TrackFeed::push(GstSample *sample)
{
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    if (!buffer)
        return;
    std::vector<Ref<GstElement>> sources;
    {
        std::lock_guard lock(_mutex);
        sources = _sources;
    }
    // Spares the buffer copy while nobody listens.
    if (sources.empty())
        return;
    // Each connection's source stamps the buffer with its own pipeline's clock.
    GstBuffer *out = _enabled ? gst_buffer_copy(buffer) : blankLike(buffer, _kind, gst_sample_get_caps(sample));
    GST_BUFFER_PTS(out) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DTS(out) = GST_CLOCK_TIME_NONE;
    for (const auto &s : sources)
        gst_app_src_push_buffer(GST_APP_SRC(s.get()), gst_buffer_ref(out));
    // Pushing takes over one reference per source, which is why the loop adds one each time; this
    // drops the reference held here.
    gst_buffer_unref(out);
}

// ------------------------------------------------------------------ CaptureTrack

CaptureTrack::CaptureTrack(std::shared_ptr<CaptureCore> core, std::shared_ptr<TrackFeed> feed, QString id)
    : _core(std::move(core))
    , _feed(std::move(feed))
    , _id(std::move(id))
{
}

void CaptureTrack::stop()
{
    if (!_core)
        return;
    _feed->stop();
    // Emptying _core makes a second stop() a no-op, so a track is counted down once. The local
    // pointer keeps the core alive through trackStopped() even if this track was its last owner.
    std::shared_ptr<CaptureCore> core = std::move(_core);
    core->trackStopped();
}

// ------------------------------------------------------------------ CaptureCore

CaptureCore::~CaptureCore()
{
    // Covers captures that are released without their tracks being stopped; after an earlier
    // shutdown it does nothing.
    shutdown();
}

void CaptureCore::trackStopped()
{
    // With audio and video the count goes from 2 to 1, and the devices keep running until the
    // second track stops.
    if (--liveTracks <= 0)
        shutdown();
}

void CaptureCore::switchCamera()
{
    // Camera is unset for an audio-only capture, which therefore ends up here as well.
    if (_stopped || !camera)
        throw WebRtcError("无法切换摄像头");
    if (testMedia) {
        // The test picture's two "cameras": colour bars and a ball on black.
        device = 1 - device;
        g_object_set(camera.get(), "pattern", device == 0 ? 0 : 18, nullptr);
        return;
    }
    if (devices.size() < 2)
        throw WebRtcError("无法切换摄像头");
    // Wraps around: three cameras go 0, 1, 2, 0. The index moves before the restart, so after a
    // failed switch another call tries the following device.
    device = (device + 1) % int(devices.size());
    // A device is chosen while the source is stopped; the connections' feeds wait meanwhile.
    gst_element_set_state(pipeline.get(), GST_STATE_READY);
    g_object_set(camera.get(), "device", devices[device].toUtf8().constData(), nullptr);
    if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        throw WebRtcError("无法切换摄像头");
}

// Must not run on a streaming thread, for instance from a sink callback, because going to NULL
// waits for those threads to end.
void CaptureCore::shutdown()
{
    if (_stopped)
        return;
    // Set before the work starts, so a repeated call returns at once.
    _stopped = true;
    for (auto &f : feeds)
        f->stop();
    if (pipeline) {
        // Once NULL is reached no sink callback runs any more, so the raw feed and renderer
        // pointers given to the sinks are out of use. GStreamer also requires this state before
        // the last reference is dropped.
        gst_element_set_state(pipeline.get(), GST_STATE_NULL);
        pipeline = {};
        pipelineFreed();
    }
    if (previewTarget)
        previewTarget->store(nullptr);
    if (renderer)
        renderer->endStream();
    debugPrint(QStringLiteral("webrtc: capture stopped"));
}

// ------------------------------------------------------------------ Capture

std::shared_ptr<Capture> Capture::start(const QVariantMap &constraints, bool testMedia)
{
    if (!ensureInitialised())
        throw WebRtcError("媒体引擎无法启动");
    const QVariant audio = constraints.value(QStringLiteral("audio"), false);
    const QVariant video = constraints.value(QStringLiteral("video"), false);
    // A map counts as a request even when it is empty; other values are read as a boolean.
    const bool wantAudio = audio.typeId() == QMetaType::QVariantMap || audio.toBool();
    const bool wantVideo = video.typeId() == QMetaType::QVariantMap || video.toBool();
    if (!wantAudio && !wantVideo)
        throw WebRtcError("没有要采集的媒体");

    // Every value below is ours (clamped numbers, fixed names): nothing from outside is parsed as a pipeline.
    QString description;
    QString videoCaps;
    if (wantVideo) {
        const VideoFormat f = videoFormatOf(video.toMap());
        videoCaps = QStringLiteral("video/x-raw,format=I420,width=%1,height=%2,framerate=%3/1,pixel-aspect-ratio=1/1")
                        .arg(f.width)
                        .arg(f.height)
                        .arg(f.fps);
        const QString source = testMedia ? QStringLiteral("videotestsrc name=camera is-live=true pattern=smpte")
                                         : QStringLiteral("v4l2src name=camera");
        // The tee splits the picture into a full-format branch for the feed and a BGRx branch for
        // the preview. Each has its own leaky queue that discards old frames, so a slow consumer
        // loses pictures without stalling the camera or the other branch.
        description += source + QStringLiteral(" ! videoconvert ! videoscale ! videorate ! ") + videoCaps
            + QStringLiteral(" ! tee name=vtee vtee. ! queue leaky=downstream max-size-buffers=4 ! appsink name=video "
                             "sync=false max-buffers=4 drop=true vtee. ! queue leaky=downstream max-size-buffers=2 ! "
                             "videoconvert ! video/x-raw,format=BGRx ! appsink name=preview sync=false max-buffers=1 "
                             "drop=true ");
    }
    if (wantAudio) {
        const QString source = testMedia ? QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.3")
                                         : QStringLiteral("pulsesrc");
        // Echo cancellation in webrtcdsp needs a probe element on the playback side. This pipeline
        // has none, so it is turned off while the element's other processing keeps its defaults.
        const QString processing = wantsAudioProcessing(audio) ? QStringLiteral(" ! webrtcdsp echo-cancel=false") : QString();
        description += source + QStringLiteral(" ! audioconvert ! audioresample") + processing + QStringLiteral(" ! ")
            + QLatin1String(kAudioCaps) + QStringLiteral(" ! appsink name=audio sync=false max-buffers=8 drop=true");
    }

    GstElement *pipeline = launch(description);
    if (!pipeline)
        throw WebRtcError(wantVideo ? "无法打开摄像头" : "无法打开麦克风");
    auto core = std::make_shared<CaptureCore>();
    core->pipeline = Ref<GstElement>(pipeline);
    // Paired with pipelineFreed() in shutdown(). The core owns the pipeline from here on, so an
    // exception thrown later still releases it through the destructor.
    pipelineMade();
    core->testMedia = testMedia;
    if (wantVideo) {
        core->camera = Ref<GstElement>(gst_bin_get_by_name(GST_BIN(pipeline), "camera"));
        if (!testMedia) {
            // "user" is the first camera, "environment" the second where there is one.
            core->devices = cameraDevices();
            // With no device listed, the source keeps its own default. "environment" with a single
            // camera falls back to index 0.
            if (!core->devices.isEmpty()) {
                const bool back = video.toMap().value(QStringLiteral("facingMode")).toString() == QLatin1String("environment");
                core->device = back && core->devices.size() > 1 ? 1 : 0;
                g_object_set(core->camera.get(), "device", core->devices[core->device].toUtf8().constData(), nullptr);
            }
        }
    }

    // The third slot is the new-sample callback; end of stream and preroll are not handled.
    static GstAppSinkCallbacks feedCallbacks{nullptr, nullptr, &onFeedSample, nullptr, {}};
    static GstAppSinkCallbacks previewCallbacks{nullptr, nullptr, &onPreviewSample, nullptr, {}};
    std::shared_ptr<Capture> capture(new Capture());
    capture->_id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    capture->_core = core;
    const auto addTrack = [&](MediaKind kind, const QString &caps, const char *sinkName) {
        auto feed = std::make_shared<TrackFeed>(kind, caps);
        // The sink receives a bare pointer; the entry in core->feeds keeps the feed alive for as
        // long as the pipeline can call it.
        feedFrom(pipeline, sinkName, &feedCallbacks, feed.get());
        core->feeds.push_back(feed);
        capture->_tracks.push_back(
            std::make_shared<CaptureTrack>(core, feed, QUuid::createUuid().toString(QUuid::WithoutBraces)));
    };
    if (wantVideo) {
        addTrack(MediaKind::Video, videoCaps, "video");
        core->renderer = std::make_shared<VideoRenderer>();
        core->renderer->setMirror(true);
        core->previewTarget = std::make_shared<std::atomic<VideoRenderer *>>(core->renderer.get());
        feedFrom(pipeline, "preview", &previewCallbacks, core->previewTarget.get());
    }
    if (wantAudio)
        addTrack(MediaKind::Audio, QLatin1String(kAudioCaps), "audio");
    // Set before the tracks are handed out, since their stop() counts this down.
    core->liveTracks = int(capture->_tracks.size());

    // A device that cannot be opened fails here, before anything is handed out.
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // Also stops the feeds and the renderer, which were already connected to the pipeline.
        core->shutdown();
        throw WebRtcError(wantVideo ? "无法打开摄像头" : "无法打开麦克风");
    }
    return capture;
}

std::vector<std::shared_ptr<MediaStreamTrack>> Capture::tracks() const
{
    // Converts to base-class pointers; the copies share ownership, so a track can outlive the
    // Capture.
    return {_tracks.begin(), _tracks.end()};
}

} // namespace webrtc::gst
