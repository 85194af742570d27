/*
 * Builds a receive-only webrtcbin pipeline, takes it through one offer and answer exchange and
 * measures what arrives. The constructor wires the callbacks and starts the pipeline, offer()
 * blocks until the finished description can be read, and applyAnswer() hands over the peer's
 * reply; from then on the getters can be polled. GStreamer calls back on threads of its own, so
 * results reach the test through atomics, and the end of gathering through a flag under a mutex.
 */
#pragma once

// A stand-in for the meeting web page on bare webrtcbin (127.0.0.1 only): it offers to receive
// VP8 video and opens the "audioChannel" data channel, counts the pictures that arrive in an
// appsink (decoded, or only depayloaded where a bench weighs the sender alone), and hands out
// its offer only once its own gathering is complete, with its candidates inside, as a page
// that does not trickle does.
#include "core/webrtc/gst_support.h"

#include <QString>

#include <gst/app/gstappsink.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>
#include <gst/webrtc/webrtc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace testing {

// The SDP text of a webrtcbin's local description; empty without one.
inline QString localDescriptionText(GstElement *rtc)
{
    GstWebRTCSessionDescription *local = nullptr;
    // Reading a boxed property through g_object_get yields a copy, so both the description and the
    // text made from it are freed here.
    g_object_get(rtc, "local-description", &local, nullptr);
    if (!local)
        return {};
    gchar *text = gst_sdp_message_as_text(local->sdp);
    const QString out = QString::fromUtf8(text);
    g_free(text);
    gst_webrtc_session_description_free(local);
    return out;
}

// Waits, from any thread, for a webrtcbin's ICE gathering to complete.
class GatheringLatch {
public:
    // Has to be called before gathering starts: the handler reacts to state changes and the
    // current state is not looked at here. The element keeps a bare pointer to the latch, which
    // therefore must not go away while the element can still signal.
    void watch(GstElement *rtc)
    {
        g_signal_connect(rtc, "notify::ice-gathering-state", G_CALLBACK(&GatheringLatch::onGathering), this);
    }
    [[nodiscard]] bool wait(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(_mutex);
        // The predicate is checked before sleeping too, so a gathering that completed before this
        // call returns true at once, and a spurious wakeup goes back to waiting. False means the
        // timeout ran out.
        return _gathered.wait_for(lock, timeout, [this] { return _complete; });
    }

private:
    static void onGathering(GstElement *rtc, GParamSpec *, gpointer self)
    {
        auto *o = static_cast<GatheringLatch *>(self);
        GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
        // The notification says only that the property changed, so the value is read back; the
        // change from new to gathering ends here and only complete goes on.
        g_object_get(rtc, "ice-gathering-state", &state, nullptr);
        if (state != GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE)
            return;
        {
            // Setting the flag under the mutex closes the gap between a waiter's check and its
            // sleep, in which a notification would otherwise be lost.
            std::lock_guard lock(o->_mutex);
            o->_complete = true;
        }
        o->_gathered.notify_all();
    }

    std::mutex _mutex;
    std::condition_variable _gathered;
    // Goes true once and is not reset, so the latch tells of the first completed gathering.
    bool _complete = false;
};

class BarePageOfferer {
public:
    explicit BarePageOfferer(bool decode = true)
        : _decode(decode)
    {
        gst_init(nullptr, nullptr);
        _pipeline = gst_pipeline_new(nullptr);
        _rtc = gst_element_factory_make("webrtcbin", nullptr);
        g_object_set(_rtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
        // The new element's reference is floating and the bin takes that one over; the extra
        // reference taken here is this object's own, released in the destructor.
        gst_bin_add(GST_BIN(_pipeline), GST_ELEMENT(gst_object_ref(_rtc)));
        webrtc::gst::useLoopbackOnly(_rtc);
        // Connected before the pipeline plays, like the gathering watch, so that no early signal
        // is missed.
        g_signal_connect(_rtc, "pad-added", G_CALLBACK(&BarePageOfferer::onPad), this);
        _gathering.watch(_rtc);
        GstCaps *caps = gst_caps_from_string("application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000");
        GstWebRTCRTPTransceiver *transceiver = nullptr;
        // Nothing is sent from here, so without this transceiver the offer would have no video
        // section for the peer to answer.
        g_signal_emit_by_name(_rtc, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, caps, &transceiver);
        gst_caps_unref(caps);
        if (transceiver)
            gst_object_unref(transceiver);
        gst_element_set_state(_pipeline, GST_STATE_PLAYING);
        // webrtcbin makes channels only once it runs.
        g_signal_emit_by_name(_rtc, "create-data-channel", "audioChannel", nullptr, &_channel);
        if (_channel) {
            g_signal_connect(_channel, "on-open", G_CALLBACK(&BarePageOfferer::onOpen), this);
            g_signal_connect(_channel, "on-close", G_CALLBACK(&BarePageOfferer::onClose), this);
            g_signal_connect(_channel, "on-message-string", G_CALLBACK(&BarePageOfferer::onText), this);
            g_signal_connect(_channel, "on-message-data", G_CALLBACK(&BarePageOfferer::onData), this);
        }
    }
    ~BarePageOfferer()
    {
        // Stopping comes first: it ends the streaming threads, so onSample no longer runs on an
        // object that is being taken apart.
        gst_element_set_state(_pipeline, GST_STATE_NULL);
        if (_channel) {
            g_signal_handlers_disconnect_by_data(_channel, this);
            gst_object_unref(_channel);
        }
        gst_object_unref(_rtc);
        gst_object_unref(_pipeline);
    }
    // A copy would release the same references twice, and the callbacks would still point at the
    // first object.
    BarePageOfferer(const BarePageOfferer &) = delete;
    BarePageOfferer &operator=(const BarePageOfferer &) = delete;

    // The offer, set as the local description, once gathering is complete; empty when it is not
    // within `timeout`.
    QString offer(std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        GstWebRTCSessionDescription *made = nullptr;
        GstPromise *p = gst_promise_new();
        g_signal_emit_by_name(_rtc, "create-offer", nullptr, p);
        gst_promise_wait(p);
        // The reply belongs to the promise, so the offer is copied out before the promise is
        // released.
        if (const GstStructure *reply = gst_promise_get_reply(p))
            gst_structure_get(reply, "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &made, nullptr);
        gst_promise_unref(p);
        if (!made)
            return {};
        p = gst_promise_new();
        // Setting the local description is what starts gathering, so the wait can only come after
        // it. The timeout bounds that wait alone, not the two promises before it.
        g_signal_emit_by_name(_rtc, "set-local-description", made, p);
        gst_promise_wait(p);
        gst_promise_unref(p);
        gst_webrtc_session_description_free(made);
        if (!_gathering.wait(timeout))
            return {};
        // webrtcbin writes each candidate it gathers into its local description.
        return localDescriptionText(_rtc);
    }

    // False when the text is no SDP or webrtcbin refuses it.
    bool applyAnswer(const QString &sdp)
    {
        GstSDPMessage *message = nullptr;
        if (gst_sdp_message_new_from_text(sdp.toUtf8().constData(), &message) != GST_SDP_OK)
            return false;
        // The description takes over the parsed message, so freeing the answer later frees both.
        GstWebRTCSessionDescription *answer = gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_ANSWER, message);
        GstPromise *p = gst_promise_new();
        g_signal_emit_by_name(_rtc, "set-remote-description", answer, p);
        // A refusal also arrives as a reply, one with an "error" field, so being replied to is not
        // enough. A reply without a structure counts as success.
        const bool ok = gst_promise_wait(p) == GST_PROMISE_RESULT_REPLIED
            && !(gst_promise_get_reply(p) && gst_structure_has_field(gst_promise_get_reply(p), "error"));
        gst_promise_unref(p);
        gst_webrtc_session_description_free(answer);
        return ok;
    }

    [[nodiscard]] int frames() const { return _frames; }
    // How much bluer than red the last decoded picture is on average, -255 to 255.
    [[nodiscard]] int blueness() const { return _blueness; }
    [[nodiscard]] bool channelOpened() const { return _opened; }
    [[nodiscard]] bool channelClosed() const { return _closed; }
    // Text and binary messages that arrived on the channel.
    [[nodiscard]] int messages() const { return _messages; }

private:
    static void onOpen(GstWebRTCDataChannel *, gpointer self) { static_cast<BarePageOfferer *>(self)->_opened = true; }
    static void onClose(GstWebRTCDataChannel *, gpointer self) { static_cast<BarePageOfferer *>(self)->_closed = true; }
    static void onText(GstWebRTCDataChannel *, gchar *, gpointer self) { ++static_cast<BarePageOfferer *>(self)->_messages; }
    static void onData(GstWebRTCDataChannel *, GBytes *, gpointer self) { ++static_cast<BarePageOfferer *>(self)->_messages; }
    static GstFlowReturn onSample(GstAppSink *sink, gpointer self)
    {
        auto *o = static_cast<BarePageOfferer *>(self);
        GstSample *sample = gst_app_sink_pull_sample(sink);
        if (!sample)
            return GST_FLOW_OK;
        // Without the decoder the buffer holds compressed VP8 and there are no pixels to weigh;
        // the blueness then stays 0.
        if (o->_decode)
            o->_blueness = bluenessOf(sample);
        gst_sample_unref(sample);
        // Counted after the blueness is stored, so a test that sees the count rise reads the
        // colour of that picture or of a later one.
        ++o->_frames;
        return GST_FLOW_OK;
    }
    // Of a BGRx picture, from a sample of its pixels.
    static int bluenessOf(GstSample *sample)
    {
        GstVideoInfo info;
        GstVideoFrame frame;
        // An unreadable picture yields 0, the same as one with equal blue and red.
        if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample))
            || !gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ))
            return 0;
        const auto *data = static_cast<const guint8 *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
        // Rows may be padded, so the step between them comes from the frame and not from width
        // times 4.
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
        const int width = GST_VIDEO_FRAME_WIDTH(&frame);
        const int height = GST_VIDEO_FRAME_HEIGHT(&frame);
        long sum = 0;
        int n = 0;
        // Visits a coarse grid: at 640x480 rows 30, 90 up to 450 and columns 40, 120 up to 600, 64
        // points in all. The minimum step of 1 keeps the loops moving when a side is under 8
        // pixels.
        for (int y = height / 16; y < height; y += std::max(1, height / 8))
            for (int x = width / 16; x < width; x += std::max(1, width / 8)) {
                const guint8 *p = data + y * stride + x * 4;
                // BGRx stores blue in byte 0 and red in byte 2, so a pure blue pixel adds 255 and
                // a pure red one takes 255 away.
                sum += int(p[0]) - int(p[2]);
                ++n;
            }
        gst_video_frame_unmap(&frame);
        return n ? int(sum / n) : 0;
    }
    static void onPad(GstElement *, GstPad *pad, gpointer self)
    {
        auto *o = static_cast<BarePageOfferer *>(self);
        // webrtcbin announces its sink pads by the same signal; only a source pad carries received
        // media.
        if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
            return;
        // With sync=false pictures are not held back for the clock, and a one-buffer sink that
        // drops keeps memory flat. TRUE exposes the queue's open input as the bin's own "sink"
        // pad, which is linked below; the appsink of the same name is found by its element name.
        GstElement *bin = gst_parse_bin_from_description(
            o->_decode ? "queue ! rtpvp8depay ! vp8dec ! videoconvert ! video/x-raw,format=BGRx ! appsink name=sink "
                         "sync=false max-buffers=1 drop=true"
                       : "queue ! rtpvp8depay ! appsink name=sink sync=false max-buffers=1 drop=true",
            TRUE, nullptr);
        GstElement *sink = gst_bin_get_by_name(GST_BIN(bin), "sink");
        static GstAppSinkCallbacks callbacks{nullptr, nullptr, &BarePageOfferer::onSample, nullptr, {}};
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, o, nullptr);
        gst_object_unref(sink);
        gst_bin_add(GST_BIN(o->_pipeline), bin);
        // The pipeline is already running, and a bin added to it stays stopped until synced; that
        // is done before linking so the first packets find it ready.
        gst_element_sync_state_with_parent(bin);
        GstPad *in = gst_element_get_static_pad(bin, "sink");
        gst_pad_link(pad, in);
        gst_object_unref(in);
    }

    const bool _decode;
    GstElement *_pipeline = nullptr;
    GstElement *_rtc = nullptr;
    GstWebRTCDataChannel *_channel = nullptr;
    GatheringLatch _gathering;
    // Written on GStreamer's threads and read by the test, hence atomic.
    std::atomic<int> _frames{0};
    std::atomic<int> _blueness{0};
    std::atomic<bool> _opened{false};
    std::atomic<bool> _closed{false};
    std::atomic<int> _messages{0};
};

} // namespace testing
