// What the meeting page's screen share costs through MeetingHelperPeerService on the real engine
// against a bare webrtcbin answerer doing the same in this process over 127.0.0.1, both answering
// one bare webrtcbin page (tests/support/bare_page_offerer.h):
//  - from the page's offer (gathering complete) to the answer with its candidates, the engine's
//    test picture against a videotestsrc of the same size;
//  - the CPU of five seconds of sharing a 1920×1080 X11 screen at 30 frames a second once the
//    pictures flow, against ximagesrc → videoconvert → vp8enc → webrtcbin with the engine's
//    encoder settings. The page only depayloads here, so what is weighed is the sending side.
// The second needs an X server at least that large; without one it is skipped:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench_meeting_share
#include "core/webrtc/gst_engine.h"
#include "core/webrtc/gst_support.h"
#include "features/call/services/call_engine.h"
#include "features/call/services/meeting_helper_peer_service.h"
#include "support/bare_page_offerer.h"
#include "support/raw_webrtc_pair.h"
#include "support/samples.h"
#include "support/wait_for.h"

#include <QSize>

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// What the engine's test picture is and how its connections encode (gst_display_capture.cpp,
// gst_peer_connection.cpp).
constexpr int kTestWidth = 1280;
constexpr int kTestHeight = 720;
constexpr int kFps = 30;
constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
const char *const kEncoder = "vp8enc deadline=1 cpu-used=8 keyframe-max-dist=60 error-resilient=1 target-bitrate=1200000 ! "
                             "rtpvp8pay pt=96 ! application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000";
constexpr auto kSteady = 5s;

QString testPictureSource()
{
    return QStringLiteral("videotestsrc is-live=true pattern=blue ! video/x-raw,format=I420,width=%1,height=%2,framerate=%3/1")
        .arg(kTestWidth)
        .arg(kTestHeight)
        .arg(kFps);
}

QString screenSource(QSize size)
{
    return QStringLiteral("ximagesrc use-damage=false show-pointer=true ! video/x-raw,framerate=%1/1 ! videoconvert ! "
                          "video/x-raw,format=I420,width=%2,height=%3,framerate=%1/1")
        .arg(kFps)
        .arg(size.width())
        .arg(size.height());
}

// The X screen's size as ximagesrc offers it; nothing without a display.
std::optional<QSize> screenSize()
{
    gst_init(nullptr, nullptr);
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return std::nullopt;
    GstElement *source = gst_element_factory_make("ximagesrc", nullptr);
    if (!source)
        return std::nullopt;
    gst_object_ref_sink(source);
    std::optional<QSize> size;
    GstPad *pad = gst_element_get_static_pad(source, "src");
    GstCaps *caps = pad ? gst_pad_query_caps(pad, nullptr) : nullptr;
    int width = 0;
    int height = 0;
    if (caps && !gst_caps_is_empty(caps) && gst_structure_get_int(gst_caps_get_structure(caps, 0), "width", &width)
        && gst_structure_get_int(gst_caps_get_structure(caps, 0), "height", &height))
        size = QSize(width, height);
    if (caps)
        gst_caps_unref(caps);
    if (pad)
        gst_object_unref(pad);
    gst_object_unref(source);
    return size;
}

// The bare answerer: a webrtcbin with no ICE servers that takes the page's offer, sends `source`
// encoded as the engine encodes on the page's own video line, and answers once its gathering is
// complete.
using testing::GatheringLatch;

class RawAnswerer {
public:
    explicit RawAnswerer(QString source)
        : _source(std::move(source))
    {
        gst_init(nullptr, nullptr);
        _pipeline = gst_pipeline_new(nullptr);
        _rtc = gst_element_factory_make("webrtcbin", nullptr);
        g_object_set(_rtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
        gst_bin_add(GST_BIN(_pipeline), GST_ELEMENT(gst_object_ref(_rtc)));
        webrtc::gst::useLoopbackOnly(_rtc);
        _gathering.watch(_rtc);
        gst_element_set_state(_pipeline, GST_STATE_PLAYING);
    }
    ~RawAnswerer()
    {
        gst_element_set_state(_pipeline, GST_STATE_NULL);
        gst_object_unref(_rtc);
        gst_object_unref(_pipeline);
    }
    RawAnswerer(const RawAnswerer &) = delete;
    RawAnswerer &operator=(const RawAnswerer &) = delete;

    // The answer with its candidates; empty when a step fails.
    QString answer(const QString &offerText)
    {
        GstSDPMessage *message = nullptr;
        if (gst_sdp_message_new_from_text(offerText.toUtf8().constData(), &message) != GST_SDP_OK)
            return {};
        GstWebRTCSessionDescription *offer = gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_OFFER, message);
        rawwebrtc::settle(_rtc, "set-remote-description", offer);
        gst_webrtc_session_description_free(offer);

        const QString description = _source + QStringLiteral(" ! queue ! ") + QLatin1String(kEncoder);
        GstElement *send = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, nullptr);
        if (!send)
            return {};
        gst_bin_add(GST_BIN(_pipeline), send);
        // The offered line's own pad, as the engine sends on it.
        GstPad *sink = gst_element_request_pad_simple(_rtc, "sink_0");
        GstPad *out = gst_element_get_static_pad(send, "src");
        const bool linked = sink && out && gst_pad_link(out, sink) == GST_PAD_LINK_OK;
        if (sink) {
            GstWebRTCRTPTransceiver *transceiver = nullptr;
            g_object_get(sink, "transceiver", &transceiver, nullptr);
            if (transceiver) {
                g_object_set(transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, nullptr);
                gst_object_unref(transceiver);
            }
            gst_object_unref(sink);
        }
        if (out)
            gst_object_unref(out);
        if (!linked)
            return {};
        gst_element_sync_state_with_parent(send);

        GstWebRTCSessionDescription *answer = rawwebrtc::described(_rtc, "create-answer", "answer");
        if (!answer)
            return {};
        rawwebrtc::settle(_rtc, "set-local-description", answer);
        gst_webrtc_session_description_free(answer);
        if (!_gathering.wait(10s))
            return {};
        return testing::localDescriptionText(_rtc);
    }

private:

    QString _source;
    GstElement *_pipeline = nullptr;
    GstElement *_rtc = nullptr;
    GatheringLatch _gathering;
};

// The service on the real engine, installed for as long as it lives.
class ClientShare {
public:
    explicit ClientShare(bool testMedia)
        : _engine(webrtc::GstEngineOptions{.testMedia = testMedia})
    {
        CallEngine::installInstance(&_engine);
    }
    ~ClientShare()
    {
        testing::waitFor(_service.stopScreenShare());
        CallEngine::installInstance(nullptr);
    }
    ClientShare(const ClientShare &) = delete;
    ClientShare &operator=(const ClientShare &) = delete;

    // The answer's text; empty when the exchange failed.
    QString answer(const QString &offer)
    {
        try {
            return testing::waitFor(_service.handleLocalSdpExchange(offer, QStringLiteral("offer")))
                .value(QStringLiteral("sdp"))
                .toString();
        } catch (const std::exception &) {
            return {};
        }
    }

private:
    webrtc::GstEngine _engine;
    MeetingHelperPeerService _service;
};

double sinceUs(Clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

void BM_OfferToAnswer(benchmark::State &state)
{
    for (auto _ : state) {
        testing::BarePageOfferer page;
        const QString offer = page.offer();
        if (offer.isEmpty()) {
            state.SkipWithError("the page gathered nothing");
            return;
        }
        {
            ClientShare client(true);
            const auto start = Clock::now();
            const QString answer = client.answer(offer);
            const double us = sinceUs(start);
            if (!answer.contains(QStringLiteral("a=candidate:"))) {
                state.SkipWithError("the service gave no answer with candidates");
                return;
            }
            samples::add("offer to answer/client", us);
        }
        {
            const auto start = Clock::now();
            RawAnswerer raw(testPictureSource());
            const QString answer = raw.answer(offer);
            const double us = sinceUs(start);
            if (!answer.contains(QStringLiteral("a=candidate:"))) {
                state.SkipWithError("the bare answerer gave no answer with candidates");
                return;
            }
            samples::add("offer to answer/raw", us);
        }
    }
}
BENCHMARK(BM_OfferToAnswer)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

// Process CPU over the steady stretch of one share, in microseconds; the page's pictures a
// second over it go to `fps`. Nothing when the pictures never flow.
template<typename Answerer>
std::optional<double> cpuOfAShare(Answerer &answerer, double &fps)
{
    testing::BarePageOfferer page(false);
    const QString offer = page.offer();
    const QString answer = offer.isEmpty() ? QString() : answerer.answer(offer);
    if (answer.isEmpty() || !page.applyAnswer(answer))
        return std::nullopt;
    if (!testing::turnUntil([&] { return page.frames() > kFps; }, 30s))
        return std::nullopt;
    const int framesBefore = page.frames();
    const double before = rawwebrtc::cpuMs();
    (void)testing::turnUntil([] { return false; }, kSteady);
    const double cpuUs = (rawwebrtc::cpuMs() - before) * 1000.0;
    fps = double(page.frames() - framesBefore) / std::chrono::duration<double>(kSteady).count();
    return cpuUs;
}

void BM_ShareCpu(benchmark::State &state)
{
    const std::optional<QSize> screen = screenSize();
    if (!screen || screen->width() < kScreenWidth || screen->height() < kScreenHeight) {
        state.SkipWithError("needs an X display of at least 1920x1080: xvfb-run -a -s \"-screen 0 1920x1080x24\"");
        return;
    }
    // This display's screen is the one shared, even when run from a Wayland desktop.
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("XDG_SESSION_TYPE");
    // The engine sends at most 1920×1080; a larger screen is scaled down to it.
    const QSize sent(kScreenWidth, kScreenHeight);
    const QString rawSource = *screen == sent ? screenSource(sent)
                                              : screenSource(*screen) + QStringLiteral(" ! videoscale ! video/x-raw,width=%1,height=%2")
                                                                            .arg(sent.width())
                                                                            .arg(sent.height());
    double clientFps = 0;
    double rawFps = 0;
    for (auto _ : state) {
        std::optional<double> client;
        {
            ClientShare share(false);
            client = cpuOfAShare(share, clientFps);
        }
        std::optional<double> raw;
        {
            RawAnswerer answerer(rawSource);
            raw = cpuOfAShare(answerer, rawFps);
        }
        if (!client || !raw) {
            state.SkipWithError(!client ? "the service's pictures never reached the page"
                                        : "the bare answerer's pictures never reached the page");
            return;
        }
        samples::add("share cpu/client", *client);
        samples::add("share cpu/raw", *raw);
    }
    state.counters["client_fps"] = clientFps;
    state.counters["raw_fps"] = rawFps;
}
BENCHMARK(BM_ShareCpu)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

const samples::Comparison kAnswer("the page's offer to the answer with candidates, the service vs bare webrtcbin",
                                  "offer to answer/client", "offer to answer/raw", "at most 1.3");
const samples::Comparison kCpu("CPU of sharing a 1920x1080 X11 screen at 30 frames a second, the service vs bare webrtcbin",
                               "share cpu/client", "share cpu/raw", "at most 1.3");

} // namespace
