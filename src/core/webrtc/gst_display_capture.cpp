#include "core/webrtc/gst_display_capture.h"

#include "core/common/debug_print.h"
#include "core/webrtc/gst_capture.h"
#include "core/webrtc/gst_frames.h"
#include "core/webrtc/gst_support.h"
#include "core/webrtc/screencast_portal.h"

#include <QUuid>

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/base/gstbasesrc.h>

#include <algorithm>
#include <atomic>

namespace webrtc::gst {

// The portal's stream is read by a pipeline of its own, started and stopped on GStreamer's
// threads: pipewiresrc waits for PipeWire inside its state changes (up to half a minute), which
// must hold neither the UI thread nor the capture's stop. It hands its pictures to the capture's source.
struct PortalReader {
    ~PortalReader()
    {
        if (!pipeline)
            return;
        gst_element_set_state(pipeline.get(), GST_STATE_NULL);
        pipelineFreed();
    }

    Ref<GstElement> pipeline;
    Ref<GstElement> source; // pipewiresrc
    Ref<GstElement> target; // the capture's appsrc; held, as the capture may end first
    std::atomic<bool> stopping{false};
    // While the start's state change runs (and may wait for PipeWire).
    std::atomic<bool> starting{false};
};

namespace {

constexpr int kMaxWidth = 1920;
constexpr int kMaxHeight = 1080;
constexpr int kFps = 30;
constexpr int kMinSide = 16;
constexpr int kTestWidth = 1280;
constexpr int kTestHeight = 720;
// PipeWire sends a picture only when the screen changes; the last one again every second lets
// a connection that starts later see something before the next change.
constexpr int kKeepaliveMs = 1000;
constexpr const char *kFailed = "无法共享屏幕";
constexpr const char *kShareKey = "orvane-screen-share";

// Every description below is fixed text and our own numbers; the portal's node id and fd are
// set as properties.
const char *const kTail =
    " ! tee name=vtee vtee. ! queue leaky=downstream max-size-buffers=4 ! appsink name=video sync=false max-buffers=4 "
    "drop=true vtee. ! queue leaky=downstream max-size-buffers=2 ! videoconvert ! video/x-raw,format=BGRx ! appsink "
    "name=preview sync=false max-buffers=1 drop=true";
const char *const kConvert = " ! videoconvert ! videoscale ! videorate ! capsfilter name=format";

QString formatCaps(QSize size)
{
    return QStringLiteral("video/x-raw,format=I420,width=%1,height=%2,framerate=%3/1,pixel-aspect-ratio=1/1")
        .arg(size.width())
        .arg(size.height())
        .arg(kFps);
}

GstFlowReturn onReaderSample(GstAppSink *sink, gpointer data)
{
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    if (GstBuffer *buffer = gst_sample_get_buffer(sample)) {
        // The capture's source stamps it with its own pipeline's clock.
        GstBuffer *out = gst_buffer_copy(buffer);
        GST_BUFFER_PTS(out) = GST_CLOCK_TIME_NONE;
        GST_BUFFER_DTS(out) = GST_CLOCK_TIME_NONE;
        gst_app_src_push_buffer(GST_APP_SRC(static_cast<PortalReader *>(data)->target.get()), out);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// The fixed size an element's source pad offers (ximagesrc: its screen's); empty when none.
QSize offeredSize(GstElement *element)
{
    GstPad *pad = element ? gst_element_get_static_pad(element, "src") : nullptr;
    if (!pad)
        return {};
    GstCaps *caps = gst_pad_query_caps(pad, nullptr);
    gst_object_unref(pad);
    QSize size;
    if (caps && !gst_caps_is_empty(caps)) {
        const GstStructure *s = gst_caps_get_structure(caps, 0);
        int width = 0;
        int height = 0;
        if (gst_structure_get_int(s, "width", &width) && gst_structure_get_int(s, "height", &height))
            size = QSize(width, height);
    }
    if (caps)
        gst_caps_unref(caps);
    return size;
}

GstElement *child(GstElement *pipeline, const char *name)
{
    return gst_bin_get_by_name(GST_BIN(pipeline), name);
}

void releaseReader(gpointer data)
{
    delete static_cast<std::shared_ptr<PortalReader> *>(data);
}

void startReader(GstElement *, gpointer data)
{
    const std::shared_ptr<PortalReader> &reader = *static_cast<std::shared_ptr<PortalReader> *>(data);
    // Marked before the check: a stop either sees the start running or the start sees the stop.
    reader->starting = true;
    if (!reader->stopping)
        gst_element_set_state(reader->pipeline.get(), GST_STATE_PLAYING);
    reader->starting = false;
}

void stopReader(GstElement *, gpointer data)
{
    constexpr gulong kRetryUs = 10000;
    const std::shared_ptr<PortalReader> &reader = *static_cast<std::shared_ptr<PortalReader> *>(data);
    // A start waiting for PipeWire gives up once its source is unlocked (as a flush would, but a
    // flush's mark on the pad outlives the unlock). The source's activation undoes an unlock that
    // came before it, so it goes again until the start has ended.
    GstBaseSrc *source = GST_BASE_SRC(reader->source.get());
    GstBaseSrcClass *base = GST_BASE_SRC_GET_CLASS(source);
    while (reader->starting && base->unlock) {
        base->unlock(source);
        g_usleep(kRetryUs);
    }
    gst_element_set_state(reader->pipeline.get(), GST_STATE_NULL);
}

void runOnGstThread(const std::shared_ptr<PortalReader> &reader, GstElementCallAsyncFunc step)
{
    gst_element_call_async(reader->pipeline.get(), step, new std::shared_ptr<PortalReader>(reader), &releaseReader);
}

// What a portal share holds for as long as its capture's pipeline lives: the capture stopped
// (or let go), the pipeline goes, and with it the session and the reader.
struct PortalShare {
    std::unique_ptr<ScreenCastSession> session;
    std::shared_ptr<PortalReader> reader;
};

void endShare(gpointer data)
{
    auto *share = static_cast<PortalShare *>(data);
    share->reader->stopping = true;
    share->session->close();
    runOnGstThread(share->reader, &stopReader);
    delete share;
}

} // namespace

DisplaySource displaySourceFor(bool testMedia, const QString &sessionType, bool waylandDisplay, bool x11Display)
{
    if (testMedia)
        return DisplaySource::TestPicture;
    if (sessionType.compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0 || (waylandDisplay && !x11Display))
        return DisplaySource::Portal;
    return DisplaySource::X11;
}

DisplaySource displaySourceOfThisSession(bool testMedia)
{
    return displaySourceFor(testMedia, qEnvironmentVariable("XDG_SESSION_TYPE"), !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"),
                            !qEnvironmentVariableIsEmpty("DISPLAY"));
}

QSize displayFormatFor(QSize screen)
{
    if (screen.width() < kMinSide || screen.height() < kMinSide)
        return {kMaxWidth, kMaxHeight};
    if (screen.width() <= kMaxWidth && screen.height() <= kMaxHeight)
        return screen;
    const double scale = std::min(double(kMaxWidth) / screen.width(), double(kMaxHeight) / screen.height());
    // Even sides: the encoder's chroma planes are half the picture's.
    const auto side = [scale](int length) { return std::max(kMinSide, int(length * scale) & ~1); };
    return {side(screen.width()), side(screen.height())};
}

std::shared_ptr<DisplayCapture> DisplayCapture::assemble(GstElement *pipeline, QSize format)
{
    static GstAppSinkCallbacks feedCallbacks{nullptr, nullptr, &onFeedSample, nullptr, {}};
    static GstAppSinkCallbacks previewCallbacks{nullptr, nullptr, &onPreviewSample, nullptr, {}};
    auto core = std::make_shared<CaptureCore>();
    core->pipeline = Ref<GstElement>(pipeline);
    pipelineMade();
    const QString caps = formatCaps(format);
    if (GstElement *f = child(pipeline, "format")) {
        setCaps(f, caps);
        gst_object_unref(f);
    }
    auto feed = std::make_shared<TrackFeed>(MediaKind::Video, caps);
    feedFrom(pipeline, "video", &feedCallbacks, feed.get());
    core->feeds.push_back(feed);
    core->renderer = std::make_shared<VideoRenderer>();
    core->previewTarget = std::make_shared<std::atomic<VideoRenderer *>>(core->renderer.get());
    feedFrom(pipeline, "preview", &previewCallbacks, core->previewTarget.get());
    core->liveTracks = 1;

    std::shared_ptr<DisplayCapture> capture(new DisplayCapture());
    capture->_id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    capture->_core = core;
    capture->_track = std::make_shared<CaptureTrack>(core, feed, QUuid::createUuid().toString(QUuid::WithoutBraces));
    return capture;
}

void DisplayCapture::play()
{
    if (gst_element_set_state(_core->pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        _core->shutdown();
        throw WebRtcError(kFailed);
    }
}

std::shared_ptr<DisplayCapture> DisplayCapture::startTestPicture()
{
    if (!ensureInitialised())
        throw WebRtcError(kFailed);
    // Not the camera's bars: a test can tell a share's picture from a camera's.
    const QString head = QStringLiteral("videotestsrc name=screen is-live=true pattern=blue ! video/x-raw,width=%1,height=%2,framerate=%3/1")
                             .arg(kTestWidth)
                             .arg(kTestHeight)
                             .arg(kFps);
    GstElement *pipeline = launch(head + QLatin1String(kConvert) + QLatin1String(kTail));
    if (!pipeline)
        throw WebRtcError(kFailed);
    std::shared_ptr<DisplayCapture> capture = assemble(pipeline, displayFormatFor(QSize(kTestWidth, kTestHeight)));
    capture->play();
    debugPrint(QStringLiteral("webrtc: screen share started (test picture)"));
    return capture;
}

std::shared_ptr<DisplayCapture> DisplayCapture::startX11()
{
    if (!ensureInitialised())
        throw WebRtcError(kFailed);
    const QString head = QStringLiteral("ximagesrc name=screen use-damage=false show-pointer=true ! video/x-raw,framerate=%1/1")
                             .arg(kFps);
    GstElement *pipeline = launch(head + QLatin1String(kConvert) + QLatin1String(kTail));
    if (!pipeline)
        throw WebRtcError(kFailed);
    // Asked for its caps, ximagesrc opens the display and offers the whole screen's size.
    GstElement *screen = child(pipeline, "screen");
    const QSize size = offeredSize(screen);
    if (screen)
        gst_object_unref(screen);
    if (!size.isValid()) {
        gst_object_unref(pipeline);
        throw WebRtcError(kFailed);
    }
    std::shared_ptr<DisplayCapture> capture = assemble(pipeline, displayFormatFor(size));
    capture->play();
    debugPrint(QStringLiteral("webrtc: screen share started (X11)"));
    return capture;
}

std::shared_ptr<DisplayCapture> DisplayCapture::startPortal(std::unique_ptr<ScreenCastSession> session)
{
    if (!session || !ensureInitialised())
        throw WebRtcError(kFailed);
    const QSize format = displayFormatFor(session->size);
    GstElement *readerPipeline = launch(QStringLiteral("pipewiresrc name=screen") + QLatin1String(kConvert)
                                       + QStringLiteral(" ! appsink name=out sync=false max-buffers=2 drop=true"));
    GstElement *pipeline = launch(QStringLiteral("appsrc name=format is-live=true format=time do-timestamp=true "
                                                "max-buffers=2 leaky-type=downstream block=false")
                                 + QLatin1String(kTail));
    if (!readerPipeline || !pipeline) {
        if (readerPipeline)
            gst_object_unref(readerPipeline);
        if (pipeline)
            gst_object_unref(pipeline);
        throw WebRtcError(kFailed);
    }

    auto reader = std::make_shared<PortalReader>();
    reader->pipeline = Ref<GstElement>(readerPipeline);
    pipelineMade();
    reader->source = Ref<GstElement>(child(readerPipeline, "screen"));
    reader->target = Ref<GstElement>(child(pipeline, "format"));
    const QByteArray node = QByteArray::number(session->nodeId);
    g_object_set(reader->source.get(), "fd", session->remote.fileDescriptor(), "path", node.constData(), nullptr);
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(reader->source.get()), "keepalive-time"))
        g_object_set(reader->source.get(), "keepalive-time", kKeepaliveMs, nullptr);
    if (GstElement *f = child(readerPipeline, "format")) {
        setCaps(f, formatCaps(format));
        gst_object_unref(f);
    }
    static GstAppSinkCallbacks readerCallbacks{nullptr, nullptr, &onReaderSample, nullptr, {}};
    feedFrom(readerPipeline, "out", &readerCallbacks, reader.get());

    std::shared_ptr<DisplayCapture> capture = assemble(pipeline, format);
    capture->_reader = reader;
    g_object_set_data_full(G_OBJECT(pipeline), kShareKey, new PortalShare{std::move(session), reader}, &endShare);
    capture->play();
    // Opening connects to PipeWire through the portal's fd (pipewiresrc keeps a copy) and waits for nothing.
    if (gst_element_set_state(readerPipeline, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
        capture->_core->shutdown();
        throw WebRtcError(kFailed);
    }
    runOnGstThread(reader, &startReader);
    debugPrint(QStringLiteral("webrtc: screen share started (portal)"));
    return capture;
}

std::vector<std::shared_ptr<MediaStreamTrack>> DisplayCapture::tracks() const
{
    return {_track};
}

std::shared_ptr<VideoRenderer> DisplayCapture::renderer() const
{
    return _core->renderer;
}

std::optional<DisplayCapture::PipeWireTarget> DisplayCapture::pipeWireTarget() const
{
    const std::shared_ptr<PortalReader> reader = _reader.lock();
    if (!reader || reader->stopping)
        return std::nullopt;
    PipeWireTarget target;
    target.path = stringProperty(reader->source.get(), "path");
    g_object_get(reader->source.get(), "fd", &target.fd, nullptr);
    return target;
}

} // namespace webrtc::gst
