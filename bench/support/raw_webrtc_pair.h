/*
 * Runs WebRTC connections between GStreamer pipelines inside one process and reports how many
 * pictures were decoded. RawPair sends one picture stream one way and also keeps the last
 * picture's brightness; RawMesh joins every pair of nodes, with picture and sound both ways.
 * Constructing either starts its pipelines, and negotiate() then exchanges the descriptions while
 * ICE candidates cross over through signal handlers. When media arrives, onPad builds a decoding
 * branch and onSample updates atomics on GStreamer's threads, which the caller polls. The handlers
 * hold raw pointers, so the destructors stop the pipelines before releasing anything.
 */
#pragma once

// Bare webrtcbin pipelines in this process over 127.0.0.1: the baselines the call benches
// measure the engine and the whole client against.
#include "core/webrtc/gst_support.h"

#include <QImage>
#include <QString>

#include <gst/app/gstappsink.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>
#include <gst/webrtc/webrtc.h>

#include <sys/resource.h>

#include <atomic>
#include <memory>
#include <vector>

namespace rawwebrtc {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kBarsPattern = 0; // videotestsrc: colour bars, bright
constexpr int kBallPattern = 18; // a ball on black, dark
constexpr double kDarkBelow = 60;

// User plus system time of the whole process, all threads together, so both ends of a connection
// are counted. A reading means something as the difference between two calls; 1 s and 250000 us
// come out as 1250 ms.
inline double cpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

// The mean brightness of a BGRx picture from a sample of its pixels.
inline double brightnessOf(const uchar *data, int width, int height, int stride)
{
    double sum = 0;
    int n = 0;
    // Starts half a step in, so the samples sit at the centres of an 8 by 8 grid: at 640×480, x
    // runs 40, 120 … 600 and y runs 30, 90 … 450, which makes 64 pixels.
    for (int y = height / 16; y < height; y += height / 8)
        for (int x = width / 16; x < width; x += width / 8) {
            // Rows are found by stride, since they may be padded beyond width * 4. The fourth byte
            // of each pixel is filler and stays out of the mean.
            const uchar *p = data + y * stride + x * 4;
            sum += (p[0] + p[1] + p[2]) / 3.0;
            ++n;
        }
    return n ? sum / n : 0;
}

inline double brightnessOf(const QImage &image)
{
    return image.isNull() ? 0 : brightnessOf(image.constBits(), image.width(), image.height(), int(image.bytesPerLine()));
}

// A description made by one of webrtcbin's actions ("create-offer", "create-answer"), waited for.
inline GstWebRTCSessionDescription *described(GstElement *w, const char *action, const char *field)
{
    // The wait blocks the calling thread until webrtcbin replies. The reply belongs to the
    // promise, but gst_structure_get hands out a copy of the description, so it outlives the unref
    // and the caller must free it.
    GstPromise *p = gst_promise_new();
    g_signal_emit_by_name(w, action, nullptr, p);
    gst_promise_wait(p);
    GstWebRTCSessionDescription *d = nullptr;
    gst_structure_get(gst_promise_get_reply(p), field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &d, nullptr);
    gst_promise_unref(p);
    return d;
}

// A description set ("set-local-description", "set-remote-description"), waited for.
inline void settle(GstElement *w, const char *action, GstWebRTCSessionDescription *d)
{
    // Waiting makes the steps of a negotiation strictly sequential: an answer can't be created
    // before the remote offer has been applied.
    GstPromise *p = gst_promise_new();
    g_signal_emit_by_name(w, action, d, p);
    gst_promise_wait(p);
    gst_promise_unref(p);
}

// Two bare webrtcbin pipelines: a test picture encoded to VP8 on one side, decoded into an
// appsink on the other.
class RawPair {
public:
    RawPair()
    {
        gst_init(nullptr, nullptr);
        // The caps after the payloader tell webrtcbin what the stream is, which it needs to write
        // the offer. With keyframe-max-dist=60 at 30 frames a second, a key frame comes at least
        // every two seconds.
        const QString sender = QStringLiteral(
            "videotestsrc name=src is-live=true pattern=smpte ! video/x-raw,format=I420,width=%1,height=%2,framerate=30/1 ! "
            "queue ! vp8enc deadline=1 cpu-used=8 keyframe-max-dist=60 error-resilient=1 target-bitrate=1200000 ! "
            "rtpvp8pay pt=96 ! application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000 ! "
            "webrtcbin name=w bundle-policy=max-bundle").arg(kWidth).arg(kHeight);
        _send = gst_parse_launch(sender.toUtf8().constData(), nullptr);
        _sendRtc = gst_bin_get_by_name(GST_BIN(_send), "w");
        // The receiving pipeline starts with nothing but webrtcbin; its decoder is added by onPad
        // once a stream shows up.
        _recv = gst_pipeline_new(nullptr);
        _recvRtc = gst_element_factory_make("webrtcbin", nullptr);
        g_object_set(_recvRtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
        // A new element has a floating reference, which the bin takes over. The extra one taken
        // here is what the destructor later drops through _recvRtc.
        gst_bin_add(GST_BIN(_recv), GST_ELEMENT(gst_object_ref(_recvRtc)));
        _source = gst_bin_get_by_name(GST_BIN(_send), "src");
        for (GstElement *w : {_sendRtc, _recvRtc})
            webrtc::gst::useLoopbackOnly(w);
        // Connected before anything is negotiated: gathering starts once a local description is
        // set, and a candidate signalled with no handler attached would be lost to the other end.
        g_signal_connect(_sendRtc, "on-ice-candidate", G_CALLBACK(&RawPair::toReceiver), this);
        g_signal_connect(_recvRtc, "on-ice-candidate", G_CALLBACK(&RawPair::toSender), this);
        g_signal_connect(_recvRtc, "pad-added", G_CALLBACK(&RawPair::onPad), this);
        gst_element_set_state(_send, GST_STATE_PLAYING);
        gst_element_set_state(_recv, GST_STATE_PLAYING);
    }
    ~RawPair()
    {
        // Going to NULL ends the streaming threads, so no callback reaches this object while its
        // references are being dropped.
        gst_element_set_state(_send, GST_STATE_NULL);
        gst_element_set_state(_recv, GST_STATE_NULL);
        for (GstElement *e : {_sendRtc, _recvRtc, _source, _send, _recv})
            gst_object_unref(e);
    }

    void negotiate()
    {
        // The offer is applied at the sender and then at the receiver, the answer the other way
        // round. Neither call takes the description over, so both are freed here. Media starts
        // flowing later on other threads, and frames() may still be 0 on return.
        GstWebRTCSessionDescription *offer = described(_sendRtc, "create-offer", "offer");
        settle(_sendRtc, "set-local-description", offer);
        settle(_recvRtc, "set-remote-description", offer);
        GstWebRTCSessionDescription *answer = described(_recvRtc, "create-answer", "answer");
        settle(_recvRtc, "set-local-description", answer);
        settle(_sendRtc, "set-remote-description", answer);
        gst_webrtc_session_description_free(offer);
        gst_webrtc_session_description_free(answer);
    }
    // Acts on the running source. brightness() follows once the pictures already encoded or on
    // their way have gone through the decoder.
    void setPattern(int pattern) { g_object_set(_source, "pattern", pattern, nullptr); }
    [[nodiscard]] int frames() const { return _frames; }
    [[nodiscard]] double brightness() const { return _brightness; }

private:
    // The media line index must travel with the candidate, as it says which part of the
    // description the candidate belongs to.
    static void toReceiver(GstElement *, guint mline, gchar *c, gpointer self)
    {
        g_signal_emit_by_name(static_cast<RawPair *>(self)->_recvRtc, "add-ice-candidate", mline, c);
    }
    static void toSender(GstElement *, guint mline, gchar *c, gpointer self)
    {
        g_signal_emit_by_name(static_cast<RawPair *>(self)->_sendRtc, "add-ice-candidate", mline, c);
    }
    // Runs on the appsink's streaming thread for each decoded picture; the pull returns at once
    // because the sample is already there.
    static GstFlowReturn onSample(GstAppSink *sink, gpointer self)
    {
        auto *o = static_cast<RawPair *>(self);
        GstSample *sample = gst_app_sink_pull_sample(sink);
        GstVideoInfo info;
        GstVideoFrame frame;
        if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample))
            && gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
            o->_brightness = brightnessOf(static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
                                          GST_VIDEO_FRAME_WIDTH(&frame), GST_VIDEO_FRAME_HEIGHT(&frame),
                                          GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0));
            gst_video_frame_unmap(&frame);
        }
        gst_sample_unref(sample);
        // Counted after the brightness is stored, so a reader who sees the count go up then reads
        // the brightness of that picture or a later one.
        ++o->_frames;
        return GST_FLOW_OK;
    }
    static void onPad(GstElement *, GstPad *pad, gpointer self)
    {
        auto *o = static_cast<RawPair *>(self);
        // pad-added also reports sink pads; received media comes out of source pads.
        if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
            return;
        // TRUE exposes the queue's open input as a pad of the bin called "sink", fetched further
        // down; the appsink element has the same name but is looked up as a child. With
        // sync=false, max-buffers=1 and drop=true, pictures are handed on as soon as they are
        // decoded and a stale one gives way to the newest.
        GstElement *bin = gst_parse_bin_from_description(
            "queue ! rtpvp8depay ! vp8dec ! videoconvert ! video/x-raw,format=BGRx ! appsink name=sink sync=false "
            "max-buffers=1 drop=true",
            TRUE, nullptr);
        GstElement *sink = gst_bin_get_by_name(GST_BIN(bin), "sink");
        static GstAppSinkCallbacks callbacks{nullptr, nullptr, &RawPair::onSample, nullptr, {}};
        // Set while the bin is still idle, so that the first picture already finds its callback.
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, o, nullptr);
        gst_object_unref(sink);
        // The order matters: the bin joins the pipeline, is brought up to its running state, and
        // is linked last. Elements added to a playing pipeline don't start by themselves, and data
        // pushed into a stopped one would be refused.
        gst_bin_add(GST_BIN(o->_recv), bin);
        gst_element_sync_state_with_parent(bin);
        GstPad *in = gst_element_get_static_pad(bin, "sink");
        gst_pad_link(pad, in);
        gst_object_unref(in);
    }

    GstElement *_send = nullptr;
    GstElement *_recv = nullptr;
    GstElement *_sendRtc = nullptr;
    GstElement *_recvRtc = nullptr;
    GstElement *_source = nullptr;
    // Written on the streaming thread and read from the caller's, hence atomic.
    std::atomic<int> _frames{0};
    std::atomic<double> _brightness{0};
};

// A full mesh of bare webrtcbin connections, the baseline of a group call: each node is one
// pipeline whose test picture (480×480 at 25, as a group call captures) and tone feed, through
// a tee, one webrtcbin per other node with its own encoders. Each connection carries both ways;
// a node decodes what it receives, the picture into an appsink and the sound into a fakesink.
class RawMesh {
public:
    // Three nodes make three pipelines and nine End slots, six of which hold a webrtcbin, for
    // three connections.
    explicit RawMesh(int nodes)
        : _nodes(nodes)
    {
        gst_init(nullptr, nullptr);
        for (int n = 0; n < nodes; ++n) {
            QString description = QStringLiteral(
                "videotestsrc is-live=true pattern=smpte ! video/x-raw,format=I420,width=480,height=480,framerate=25/1 ! "
                "tee name=vt audiotestsrc is-live=true wave=sine freq=440 volume=0.3 ! audioconvert ! audioresample ! "
                "audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=1 ! tee name=at ");
            for (int peer = 0; peer < nodes; ++peer) {
                if (peer == n)
                    continue;
                // One arg(peer) fills every %1, so node 0 of three gets w1 and w2, each named
                // after the node it leads to. Each tee branch has its own queue, and so its own
                // thread; without them one slow encoder would hold up the others.
                description += QStringLiteral(
                    "webrtcbin name=w%1 bundle-policy=max-bundle "
                    "vt. ! queue ! vp8enc deadline=1 cpu-used=8 keyframe-max-dist=60 error-resilient=1 "
                    "target-bitrate=1200000 ! rtpvp8pay pt=96 ! "
                    "application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000 ! w%1. "
                    "at. ! queue ! opusenc ! rtpopuspay pt=111 ! "
                    "application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000 ! w%1. ")
                                   .arg(peer);
            }
            GstElement *pipeline = gst_parse_launch(description.toUtf8().constData(), nullptr);
            _pipelines.push_back(pipeline);
            for (int peer = 0; peer < nodes; ++peer) {
                // A slot is made for the node itself too, empty, so that node * nodes + peer stays
                // a valid index.
                auto end = std::make_unique<End>();
                end->pipeline = pipeline;
                if (peer != n) {
                    end->rtc = gst_bin_get_by_name(GST_BIN(pipeline), QStringLiteral("w%1").arg(peer).toUtf8().constData());
                    webrtc::gst::useLoopbackOnly(end->rtc);
                }
                _ends.push_back(std::move(end));
            }
        }
        // A second pass, because the far side of a connection exists only after all pipelines are
        // built. The other pointer is set before the signals are connected, as toOther follows it.
        for (int n = 0; n < nodes; ++n) {
            for (int peer = 0; peer < nodes; ++peer) {
                if (peer == n)
                    continue;
                End *end = &this->end(n, peer);
                end->other = &this->end(peer, n);
                g_signal_connect(end->rtc, "on-ice-candidate", G_CALLBACK(&RawMesh::toOther), end);
                g_signal_connect(end->rtc, "pad-added", G_CALLBACK(&RawMesh::onPad), end);
            }
        }
        for (GstElement *p : _pipelines) {
            gst_element_set_state(p, GST_STATE_PLAYING);
            // Waits without a time limit for each pipeline's state change to finish before the
            // constructor returns.
            gst_element_get_state(p, nullptr, nullptr, GST_CLOCK_TIME_NONE);
        }
    }
    ~RawMesh()
    {
        // All pipelines stop before any webrtcbin is released, since a handler running in one
        // pipeline reaches into another's.
        for (GstElement *p : _pipelines)
            gst_element_set_state(p, GST_STATE_NULL);
        for (const auto &e : _ends) {
            if (e->rtc)
                gst_object_unref(e->rtc);
        }
        for (GstElement *p : _pipelines)
            gst_object_unref(p);
    }
    RawMesh(const RawMesh &) = delete;
    RawMesh &operator=(const RawMesh &) = delete;

    // Every connection, the lower node offering.
    void negotiate()
    {
        // Taking b from a + 1 visits each pair once: three nodes give 0-1, 0-2 and 1-2. One offer
        // is enough for both directions, as each end already has its own picture and sound linked
        // in.
        for (int a = 0; a < _nodes; ++a) {
            for (int b = a + 1; b < _nodes; ++b) {
                GstElement *offerer = end(a, b).rtc;
                GstElement *answerer = end(b, a).rtc;
                GstWebRTCSessionDescription *offer = described(offerer, "create-offer", "offer");
                settle(offerer, "set-local-description", offer);
                settle(answerer, "set-remote-description", offer);
                GstWebRTCSessionDescription *answer = described(answerer, "create-answer", "answer");
                settle(answerer, "set-local-description", answer);
                settle(offerer, "set-remote-description", answer);
                gst_webrtc_session_description_free(offer);
                gst_webrtc_session_description_free(answer);
            }
        }
    }
    // Pictures node decoded from peer.
    [[nodiscard]] int frames(int node, int peer) const { return _ends[std::size_t(node * _nodes + peer)]->frames; }
    // Every node has at least this many pictures from every other.
    [[nodiscard]] bool allSee(int atLeast = 1) const
    {
        // Both directions of each pair are checked, and pictures alone count: sound that arrives
        // without a picture doesn't satisfy this.
        for (int n = 0; n < _nodes; ++n)
            for (int peer = 0; peer < _nodes; ++peer)
                if (peer != n && frames(n, peer) < atLeast)
                    return false;
        return true;
    }

private:
    // One node's side of one connection.
    struct End {
        GstElement *pipeline = nullptr;
        // A reference of its own, null in a node's slot for itself.
        GstElement *rtc = nullptr;
        // The same connection seen from the other node; borrowed, as _ends owns both.
        End *other = nullptr;
        std::atomic<int> frames{0};
    };

    // With three nodes, node 1 and peer 2 give slot 1 * 3 + 2 = 5.
    End &end(int node, int peer) { return *_ends[std::size_t(node * _nodes + peer)]; }

    static void toOther(GstElement *, guint mline, gchar *c, gpointer self)
    {
        g_signal_emit_by_name(static_cast<End *>(self)->other->rtc, "add-ice-candidate", mline, c);
    }
    static GstFlowReturn onSample(GstAppSink *sink, gpointer self)
    {
        GstSample *sample = gst_app_sink_pull_sample(sink);
        if (sample)
            gst_sample_unref(sample);
        ++static_cast<End *>(self)->frames;
        return GST_FLOW_OK;
    }
    static void onPad(GstElement *, GstPad *pad, gpointer self)
    {
        auto *end = static_cast<End *>(self);
        if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
            return;
        // Picture and sound arrive on separate pads, told apart by the media field of the caps.
        // The string lives inside the caps, so it is compared before they are released.
        GstCaps *caps = gst_pad_get_current_caps(pad);
        const gchar *media = caps ? gst_structure_get_string(gst_caps_get_structure(caps, 0), "media") : nullptr;
        const bool video = media && g_str_equal(media, "video");
        if (caps)
            gst_caps_unref(caps);
        GstElement *bin = gst_parse_bin_from_description(
            video ? "queue ! rtpvp8depay ! vp8dec ! videoconvert ! video/x-raw,format=BGRx ! appsink name=sink "
                    "sync=false max-buffers=1 drop=true"
                  : "queue ! rtpopusdepay ! opusdec ! audioconvert ! audioresample ! fakesink sync=true",
            TRUE, nullptr);
        // The sound branch ends in a fakesink that keeps to the clock and needs no callback.
        if (video) {
            GstElement *sink = gst_bin_get_by_name(GST_BIN(bin), "sink");
            static GstAppSinkCallbacks callbacks{nullptr, nullptr, &RawMesh::onSample, nullptr, {}};
            gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, end, nullptr);
            gst_object_unref(sink);
        }
        gst_bin_add(GST_BIN(end->pipeline), bin);
        gst_element_sync_state_with_parent(bin);
        GstPad *in = gst_element_get_static_pad(bin, "sink");
        gst_pad_link(pad, in);
        gst_object_unref(in);
    }

    int _nodes;
    std::vector<GstElement *> _pipelines;
    // Held by pointer because an atomic member makes End immovable, and because the signal
    // handlers keep its address.
    std::vector<std::unique_ptr<End>> _ends; // node * nodes + peer; a node's own slot has no connection
};

} // namespace rawwebrtc
