/*
 * Runs one WebRTC peer connection on GStreamer's webrtcbin: captured tracks are encoded and sent,
 * and the peer's tracks are decoded to a renderer or the speaker. GstPeerConnection lives on one
 * thread, while GStreamer calls back on its own; those callbacks hold ConnectionCore weakly and
 * post their news to the connection's thread, where Qt signals are emitted. Calls that webrtcbin
 * answers later go out with a promise, whose reply settles a Deferred that a coroutine awaits.
 * Candidates and remote tracks that arrive before the remote description are held until it is set.
 * close() undoes everything in a fixed order and fails whatever is still waiting.
 */
#include "core/webrtc/gst_peer_connection.h"

#include "core/common/debug_print.h"
#include "core/webrtc/gst_capture.h"
#include "core/webrtc/gst_frames.h"
#include "core/webrtc/gst_support.h"
#include "core/webrtc/sdp_text.h"

#include <QJsonDocument>
#include <QPointer>
#include <QThread>

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <mutex>

namespace webrtc::gst {

// The peer's track as listeners get it. It is built on a streaming thread in onPadAdded, then
// handed to the connection's thread. Afterwards only the two atomics are still written from a
// GStreamer thread, which is why they alone are atomic.
class GstRemoteTrack final : public RemoteTrack {
public:
    GstRemoteTrack(MediaKind kind, QString streamId)
        : _kind(kind)
        , _streamId(std::move(streamId))
    {
    }
    // Before it is handed out, on the connection's thread.
    void setStreamId(QString id) { _streamId = std::move(id); }
    [[nodiscard]] MediaKind kind() const override { return _kind; }
    [[nodiscard]] QString streamId() const override { return _streamId; }
    [[nodiscard]] std::shared_ptr<VideoRenderer> renderer() const override { return _renderer; }
    // Gives nothing until the first level message has come, so a caller can tell "not measured
    // yet" from silence.
    [[nodiscard]] std::optional<double> audioLevelDb() const override
    {
        if (!_heard)
            return std::nullopt;
        return _level.load();
    }

    void setRenderer(std::shared_ptr<VideoRenderer> r) { _renderer = std::move(r); }
    void setLevel(double db)
    {
        // The level is stored before the flag: a reader that sees _heard set is then sure to load
        // a measured value and not the initial minus infinity.
        _level = db;
        _heard = true;
    }

private:
    MediaKind _kind;
    QString _streamId;
    // Set for video tracks only; an audio track leaves it null, and close() checks for that before
    // ending the stream.
    std::shared_ptr<VideoRenderer> _renderer;
    std::atomic<double> _level{-std::numeric_limits<double>::infinity()};
    std::atomic<bool> _heard{false};
};

// What a connection sends from one capture track.
struct SendBranch {
    // Shared with the capture track, so the branch can still unsubscribe its appsrc when the track
    // itself has been let go.
    std::shared_ptr<TrackFeed> feed;
    Ref<GstElement> source;    // the appsrc the feed pushes into
    Ref<GstElement> payloader; // its "pt" follows the remote offer
    Ref<GstElement> filter;    // and so does the caps' payload
    MediaKind kind;
    // Chosen here rather than by the payloader: webrtcbin reads it from the filter's caps, so a
    // description names the stream's id before the first picture is encoded.
    guint ssrc;
    // The key by which branchOf() finds this branch, and the source of the m-line index in
    // followOfferedPayload().
    Ref<GstWebRTCRTPTransceiver> transceiver;
};

// A transceiver as the call screens see it. It reaches its connection only on the connection's
// thread and does nothing once that is gone. webrtcbin makes the transceivers of a remote offer
// only when it answers, so until a track is put on one, an offered m-line stands here by its index.
class GstTransceiver final : public RtpTransceiver {
public:
    GstTransceiver(GstPeerConnection *pc, Ref<GstWebRTCRTPTransceiver> t)
        : _pc(pc)
        , _t(std::move(t))
    {
        // Stays at G_MAXUINT while webrtcbin has given the transceiver no m-line; offered() then
        // has no section to look up.
        g_object_get(_t.get(), "mlineindex", &_mline, nullptr);
    }
    // Stands for an offered line alone: _t is empty until replaceTrack() attaches a track to that
    // line.
    GstTransceiver(GstPeerConnection *pc, guint offeredMline)
        : _pc(pc)
        , _mline(offeredMline)
    {
    }
    [[nodiscard]] QString mid() const override
    {
        // Before negotiation has settled a mid, the one the peer wrote in its offer is used.
        const QString own = stringProperty(_t.get(), "mid");
        return own.isEmpty() ? offered().mid : own;
    }
    [[nodiscard]] std::optional<MediaKind> receiverKind() const override
    {
        // The transceiver's own kind wins. When it is unknown, or there is no transceiver yet, the
        // m-line of the remote description decides; an m-line that is neither audio nor video
        // gives no kind.
        gint kind = GST_WEBRTC_KIND_UNKNOWN;
        if (_t)
            g_object_get(_t.get(), "kind", &kind, nullptr);
        if (kind == GST_WEBRTC_KIND_VIDEO)
            return MediaKind::Video;
        if (kind == GST_WEBRTC_KIND_AUDIO)
            return MediaKind::Audio;
        const QString offeredKind = offered().kind;
        if (offeredKind == QLatin1String("video"))
            return MediaKind::Video;
        if (offeredKind == QLatin1String("audio"))
            return MediaKind::Audio;
        return std::nullopt;
    }
    [[nodiscard]] std::optional<MediaKind> senderKind() const override
    {
        // What is sent is known from the attached branch and not from webrtcbin, so a transceiver
        // without a track of ours has no sender kind.
        if (!_pc || !_t)
            return std::nullopt;
        if (const SendBranch *b = _pc->branchOf(_t.get()))
            return b->kind;
        return std::nullopt;
    }
    [[nodiscard]] TransceiverDirection direction() const override
    {
        // With no transceiver to ask, the wish kept by setDirection() is the answer.
        if (!_t)
            return _direction;
        gint d = GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV;
        g_object_get(_t.get(), "direction", &d, nullptr);
        switch (GstWebRTCRTPTransceiverDirection(d)) {
        case GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY:
            return TransceiverDirection::SendOnly;
        case GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY:
            return TransceiverDirection::RecvOnly;
        case GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE:
            return TransceiverDirection::Inactive;
        // Takes in "none" as well as "sendrecv", so each value webrtcbin may hold maps to one of
        // the four directions.
        default:
            return TransceiverDirection::SendRecv;
        }
    }
    void setDirection(TransceiverDirection direction) override
    {
        // Kept even when a transceiver exists; replaceTrack() reads it back for a line that gets
        // its transceiver later.
        _direction = direction;
        if (!_t)
            return; // applied when a track makes the transceiver
        GstWebRTCRTPTransceiverDirection d = GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV;
        switch (direction) {
        case TransceiverDirection::SendRecv:
            break;
        case TransceiverDirection::SendOnly:
            d = GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY;
            break;
        case TransceiverDirection::RecvOnly:
            d = GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY;
            break;
        case TransceiverDirection::Inactive:
            d = GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE;
            break;
        }
        g_object_set(_t.get(), "direction", d, nullptr);
    }
    void replaceTrack(std::shared_ptr<MediaStreamTrack> track) override
    {
        if (!_pc)
            throw WebRtcError("连接已关闭");
        // An existing transceiver keeps its place and only its source changes. Without one, the
        // track is attached to the offered line and the transceiver that results is kept, so the
        // next call takes this first path.
        if (_t) {
            _pc->replaceTrack(_t.get(), track);
            return;
        }
        _t = _pc->sendOnOfferedLine(_mline, track);
        // The new transceiver knows nothing of a direction chosen earlier, so the remembered one
        // is applied now. If attaching throws, _t stays empty and the wish is still there for
        // another try.
        setDirection(_direction);
    }

private:
    // Reads and parses the remote description anew on each call, so it follows renegotiation. The
    // result is an empty section when the connection is gone, the index is unset, no remote
    // description exists, or the index lies past the last m-line.
    [[nodiscard]] sdp::MediaSection offered() const
    {
        if (!_pc || _mline == G_MAXUINT)
            return {};
        const std::optional<SessionDescription> remote = _pc->remoteDescription();
        return remote ? sdp::sections(remote->sdp).value(int(_mline)) : sdp::MediaSection{};
    }

    // Turns null when the connection is destroyed, which is how a transceiver kept by a call
    // screen learns that it has nothing left to act on.
    QPointer<GstPeerConnection> _pc;
    Ref<GstWebRTCRTPTransceiver> _t;
    guint _mline = G_MAXUINT;
    TransceiverDirection _direction = TransceiverDirection::SendRecv;
};

// A data channel the peer opened. What webrtcbin reports comes through the connection's core.
class GstDataChannel final : public DataChannel {
public:
    explicit GstDataChannel(Ref<GstWebRTCDataChannel> channel)
        : _channel(std::move(channel))
    {
    }
    [[nodiscard]] QString label() const override
    {
        return stringProperty(_channel.get(), "label");
    }
    [[nodiscard]] DataChannelState state() const override
    {
        // After detach() the answer is fixed, whatever webrtcbin's object still reports.
        if (_closed)
            return DataChannelState::Closed;
        gint s = GST_WEBRTC_DATA_CHANNEL_STATE_CONNECTING;
        g_object_get(_channel.get(), "ready-state", &s, nullptr);
        switch (GstWebRTCDataChannelState(s)) {
        case GST_WEBRTC_DATA_CHANNEL_STATE_OPEN:
            return DataChannelState::Open;
        case GST_WEBRTC_DATA_CHANNEL_STATE_CLOSING:
            return DataChannelState::Closing;
        case GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED:
            return DataChannelState::Closed;
        default:
            return DataChannelState::Connecting;
        }
    }
    // True only if webrtcbin took the text. A channel that is not open gives false without a try,
    // and an error is freed and likewise reported as false.
    bool sendText(const QString &text) override
    {
        if (state() != DataChannelState::Open)
            return false;
        GError *error = nullptr;
        const bool sent = gst_webrtc_data_channel_send_string_full(_channel.get(), text.toUtf8().constData(), &error);
        if (error)
            g_error_free(error);
        return sent;
    }
    void close() override
    {
        if (_closed)
            return;
        // Only asks for the close. The new state comes back through the channel's signals and
        // tellState().
        gst_webrtc_data_channel_close(_channel.get());
    }

    [[nodiscard]] GstWebRTCDataChannel *handle() const { return _channel.get(); }
    // The connection closed: the channel is gone with it.
    void detach()
    {
        if (_closed)
            return;
        _closed = true;
        emit stateChanged(DataChannelState::Closed);
    }
    // Several signals can report one change, for example "on-open" and "notify::ready-state".
    // Comparing with the last state told turns them into a single stateChanged.
    void tellState()
    {
        const DataChannelState s = state();
        if (s == _told)
            return;
        _told = s;
        emit stateChanged(s);
    }

private:
    Ref<GstWebRTCDataChannel> _channel;
    DataChannelState _told = DataChannelState::Connecting;
    bool _closed = false;
};

namespace {

const char *const kClosed = "连接已关闭";
const char *const kNegotiationFailed = "协商失败";


// The encoding name looked up in the peer's SDP; it must match the codec that attach() builds for
// the kind.
QString encodingOf(MediaKind kind)
{
    return kind == MediaKind::Video ? QStringLiteral("VP8") : QStringLiteral("OPUS");
}

// The payload type and ssrc a send branch writes, and the caps webrtcbin reads them from.
void setPayload(GstElement *payloader, GstElement *filter, MediaKind kind, int payload, guint ssrc)
{
    // The payloader and the caps filter must agree on both numbers, or the packets no longer fit
    // the caps and the link fails. That is why they are changed together here and nowhere else.
    g_object_set(payloader, "pt", guint(payload), "ssrc", ssrc, nullptr);
    const QString caps = kind == MediaKind::Video
                             ? QStringLiteral("application/x-rtp,media=video,encoding-name=VP8,payload=%1,clock-rate=90000,ssrc=(uint)%2")
                             : QStringLiteral("application/x-rtp,media=audio,encoding-name=OPUS,payload=%1,clock-rate=48000,ssrc=(uint)%2");
    // Payload fills %1 and ssrc %2: video with payload 96 and ssrc 1234 ends in
    // "payload=96,clock-rate=90000,ssrc=(uint)1234".
    setCaps(filter, caps.arg(payload).arg(ssrc));
}

// Returns a floating reference, which gst_bin_add() takes over; an element that goes into no bin
// has to be released by the caller. Throws when the plugin that holds the factory is not
// installed.
GstElement *make(const char *factory)
{
    GstElement *e = gst_element_factory_make(factory, nullptr);
    if (!e)
        throw WebRtcError("媒体组件缺失");
    return e;
}

QString textOf(GstWebRTCSessionDescription *d)
{
    if (!d || !d->sdp)
        return {};
    // The text is allocated by GStreamer and copied into the QString before it is freed.
    gchar *text = gst_sdp_message_as_text(d->sdp);
    QString out = QString::fromUtf8(text);
    g_free(text);
    return out;
}

QString typeName(GstWebRTCSDPType type)
{
    switch (type) {
    case GST_WEBRTC_SDP_TYPE_OFFER:
        return QStringLiteral("offer");
    case GST_WEBRTC_SDP_TYPE_PRANSWER:
        return QStringLiteral("pranswer");
    case GST_WEBRTC_SDP_TYPE_ANSWER:
        return QStringLiteral("answer");
    case GST_WEBRTC_SDP_TYPE_ROLLBACK:
        return QStringLiteral("rollback");
    }
    return {};
}

std::optional<GstWebRTCSDPType> typeOf(const QString &name)
{
    // The inverse of typeName(). Any other word gives nothing, which makes descriptionOf() refuse
    // the description.
    if (name == QLatin1String("offer"))
        return GST_WEBRTC_SDP_TYPE_OFFER;
    if (name == QLatin1String("answer"))
        return GST_WEBRTC_SDP_TYPE_ANSWER;
    if (name == QLatin1String("pranswer"))
        return GST_WEBRTC_SDP_TYPE_PRANSWER;
    if (name == QLatin1String("rollback"))
        return GST_WEBRTC_SDP_TYPE_ROLLBACK;
    return std::nullopt;
}

// Parsed for webrtcbin; null when the text is no SDP. Never logged: it carries addresses.
GstWebRTCSessionDescription *descriptionOf(const SessionDescription &d)
{
    const std::optional<GstWebRTCSDPType> type = typeOf(d.type);
    if (!type)
        return nullptr;
    GstSDPMessage *message = nullptr;
    if (gst_sdp_message_new_from_text(d.sdp.toUtf8().constData(), &message) != GST_SDP_OK || !message)
        return nullptr;
    // Text that parses but has no m-line describes no session and is refused; a rollback alone may
    // be empty, since it only withdraws an earlier offer.
    if (gst_sdp_message_medias_len(message) == 0 && *type != GST_WEBRTC_SDP_TYPE_ROLLBACK) {
        gst_sdp_message_free(message);
        return nullptr;
    }
    // The session description takes ownership of the message, so freeing it also frees the
    // message. The caller owns the result.
    return gst_webrtc_session_description_new(*type, message);
}

// Empty while the property is unset. g_object_get() hands out a copy of the description, which has
// to be freed here after its text is taken.
std::optional<SessionDescription> readDescription(GstElement *webrtc, const char *property)
{
    GstWebRTCSessionDescription *d = nullptr;
    g_object_get(webrtc, property, &d, nullptr);
    if (!d)
        return std::nullopt;
    SessionDescription out{typeName(d->type), textOf(d)};
    gst_webrtc_session_description_free(d);
    return out;
}

// GObject enum properties are written through a gint, so the value is read into one and cast, not
// read straight into E.
template<typename E>
E enumProperty(GstElement *e, const char *property)
{
    gint v = 0;
    g_object_get(e, property, &v, nullptr);
    return E(v);
}

} // namespace

// The part GStreamer's threads may reach. They hold it weakly; what they report is posted to
// `poster`, which lives on the connection's thread, and the connection checks itself there.
struct ConnectionCore {
    // Cleared by Qt when the connection is destroyed; post() checks it before it calls into the
    // connection.
    QPointer<GstPeerConnection> owner;
    // A plain QObject that gives posted calls a thread to run on. It belongs to the core, not the
    // connection, so a streaming thread that has locked the core can post to it even while the
    // connection is being destroyed.
    QObject *poster = nullptr;
    bool testMedia = false;
    Ref<GstElement> pipeline;
    Ref<GstElement> webrtc;
    std::vector<SendBranch> sends;
    // Signal ids on webrtc, kept so that close() can disconnect them. Each data channel's ids sit
    // in channelHandlers beside a reference, because they must be disconnected from the channel
    // itself.
    std::vector<gulong> handlers;
    std::vector<std::pair<Ref<GstWebRTCDataChannel>, gulong>> channelHandlers;

    std::mutex mutex; // guards what streaming threads touch below
    // Finds the track for a level message by the element that posted it. The pointer is only a key
    // and is not dereferenced through this map.
    std::map<GstElement *, std::shared_ptr<GstRemoteTrack>> levels;
    // Remote tracks that close() must end, kept here because they are made on streaming threads.
    std::vector<std::shared_ptr<GstRemoteTrack>> remotes;
    bool closed = false;

    // The steps still waiting, failed by close().
    struct Waiting {
        // done lets promiseFor() drop steps that are over; fail rejects the rest when the
        // connection closes. Both hide the result type, so steps of different types fit in one
        // list.
        std::function<bool()> done;
        std::function<void(std::exception_ptr)> fail;
    };
    std::vector<Waiting> pending;

    ~ConnectionCore()
    {
        // The last reference may be dropped by a streaming thread that had just locked the core,
        // so the object is deleted by its own thread's event loop and not here.
        if (poster)
            poster->deleteLater();
    }

    // Runs fn on the connection's thread while the connection lives; from any thread.
    template<typename Fn>
    static void post(const std::weak_ptr<ConnectionCore> &weak, Fn fn)
    {
        std::shared_ptr<ConnectionCore> core = weak.lock();
        if (!core)
            return;
        // Queued even when called from the connection's own thread: fn does not run inside the
        // caller, and calls posted one after another run in that order. Candidates rely on this to
        // arrive before the end of gathering.
        QMetaObject::invokeMethod(
            core->poster,
            [weak, fn = std::move(fn)]() mutable {
                // Locked and checked a second time, because the connection may have closed between
                // posting and running. The lambda holds only the weak pointer, so a waiting call
                // does not keep the core alive.
                std::shared_ptr<ConnectionCore> c = weak.lock();
                if (c && c->owner && !c->closed)
                    fn(*c->owner);
            },
            Qt::QueuedConnection);
    }
};

namespace {

using WeakCore = std::weak_ptr<ConnectionCore>;

void freeWeak(gpointer data, GClosure *)
{
    delete static_cast<WeakCore *>(data);
}

template<typename Callback>
gulong connectWeak(const std::shared_ptr<ConnectionCore> &core, gpointer instance, const char *signal, Callback callback)
{
    // The closure owns a weak pointer on the heap, and freeWeak deletes it when the handler is
    // disconnected or the instance dies. A strong one would form a cycle, as the core holds
    // webrtcbin and webrtcbin holds the closure.
    return g_signal_connect_data(instance, signal, G_CALLBACK(callback), new WeakCore(core), &freeWeak,
                                 GConnectFlags(0));
}

void onIceCandidate(GstElement *, guint mline, gchar *candidate, gpointer data)
{
    // Copied at once: the string belongs to the signal's emission and is gone when the posted call
    // runs.
    const QString text = QString::fromUtf8(candidate);
    ConnectionCore::post(*static_cast<WeakCore *>(data),
                         [mline, text](GstPeerConnection &pc) { pc.onLocalCandidate(int(mline), text); });
}

void onNotify(GstElement *, GParamSpec *spec, gpointer data)
{
    // Only the property's name travels. onPropertyChanged() reads the value later, so it sees the
    // state as it is then, which may be newer than the one that caused this notify.
    const QByteArray property(g_param_spec_get_name(spec));
    ConnectionCore::post(*static_cast<WeakCore *>(data),
                         [property](GstPeerConnection &pc) { pc.onPropertyChanged(property); });
}

void onIncomingChannel(GstElement *, GstWebRTCDataChannel *channel, gpointer data)
{
    // Holds a reference across the thread change. The QObject around the channel is made inside
    // the posted call, so that it belongs to the connection's thread.
    Ref<GstWebRTCDataChannel> held = Ref<GstWebRTCDataChannel>::share(channel);
    ConnectionCore::post(*static_cast<WeakCore *>(data), [held](GstPeerConnection &pc) {
        pc.onDataChannel(std::make_shared<GstDataChannel>(held));
    });
}

void onChannelChanged(GstWebRTCDataChannel *channel, gpointer data)
{
    // The raw pointer serves only as an identity to compare with the known handles; the posted
    // call does not dereference it, so it needs no reference.
    ConnectionCore::post(*static_cast<WeakCore *>(data), [channel](GstPeerConnection &pc) { pc.onDataChannelState(channel); });
}

void onChannelNotify(GstWebRTCDataChannel *channel, GParamSpec *, gpointer data)
{
    onChannelChanged(channel, data);
}

void onChannelText(GstWebRTCDataChannel *channel, gchar *text, gpointer data)
{
    const QString message = QString::fromUtf8(text);
    ConnectionCore::post(*static_cast<WeakCore *>(data),
                         [channel, message](GstPeerConnection &pc) { pc.onDataChannelText(channel, message); });
}

// Runs on a streaming thread for each decoded picture. A sample that gives no picture is skipped
// with GST_FLOW_OK, as an error return would stop the stream.
GstFlowReturn onRemoteFrame(GstAppSink *sink, gpointer data)
{
    QImage image = pullImage(sink);
    if (image.isNull())
        return GST_FLOW_OK;
    // Held weakly, so the sink does not keep a renderer alive that its track and the screens have
    // let go.
    auto *renderer = static_cast<std::weak_ptr<VideoRenderer> *>(data);
    if (std::shared_ptr<VideoRenderer> r = renderer->lock())
        r->present(std::move(image));
    return GST_FLOW_OK;
}

void freeRendererRef(gpointer data)
{
    delete static_cast<std::weak_ptr<VideoRenderer> *>(data);
}

// A remote m-line began to flow: depayload, decode and hand to a renderer or the speaker.
void onPadAdded(GstElement *, GstPad *pad, gpointer data)
{
    // Sink pads requested for sending raise "pad-added" too; only source pads carry the peer's
    // media.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    std::shared_ptr<ConnectionCore> core = static_cast<WeakCore *>(data)->lock();
    if (!core)
        return;
    // A pad may have no caps set yet at this moment; the query then tells what it can produce.
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure *s = caps ? gst_caps_get_structure(caps, 0) : nullptr;
    // These strings live inside the caps, so they are copied before the unref below. A missing
    // field becomes an empty string, and the pad then ends in the fakesink.
    const QString media = s ? QString::fromUtf8(gst_structure_get_string(s, "media")) : QString();
    const QString encoding = s ? QString::fromUtf8(gst_structure_get_string(s, "encoding-name")).toUpper() : QString();
    if (caps)
        gst_caps_unref(caps);
    const QString streamId = stringProperty(pad, "msid");
    // Stays at the maximum when the pad names no transceiver. It turns to -1 when passed on as
    // int, and looking up section -1 later gives an empty one.
    guint mline = G_MAXUINT;
    // Not each version of webrtcbin's pads has the property, and reading an unknown one only
    // raises a warning, so it is looked for first.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(pad), "transceiver")) {
        GObject *transceiver = nullptr;
        g_object_get(pad, "transceiver", &transceiver, nullptr);
        if (transceiver) {
            g_object_get(transceiver, "mlineindex", &mline, nullptr);
            g_object_unref(transceiver);
        }
    }

    GstBin *bin = GST_BIN(core->pipeline.get());
    std::vector<GstElement *> chain;
    std::shared_ptr<GstRemoteTrack> track;
    try {
        if (media == QLatin1String("video") && encoding == QLatin1String("VP8")) {
            track = std::make_shared<GstRemoteTrack>(MediaKind::Video, streamId);
            auto renderer = std::make_shared<VideoRenderer>();
            // Made on a streaming thread, but used on the connection's. Only the thread that owns
            // a QObject may push it elsewhere, so this has to happen here.
            renderer->moveToThread(core->poster->thread());
            track->setRenderer(renderer);
            GstElement *filter = make("capsfilter");
            setCaps(filter, QStringLiteral("video/x-raw,format=BGRx"));
            GstElement *sink = make("appsink");
            // Live video prefers the newest picture: nothing waits for the clock, one picture is
            // kept at most, and a picture not fetched in time gives way to the next.
            g_object_set(sink, "sync", FALSE, "max-buffers", 1, "drop", TRUE, nullptr);
            static GstAppSinkCallbacks callbacks{nullptr, nullptr, &onRemoteFrame, nullptr, {}};
            gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new std::weak_ptr<VideoRenderer>(renderer),
                                       &freeRendererRef);
            chain = {make("queue"), make("rtpvp8depay"), make("vp8dec"), make("videoconvert"), filter, sink};
        } else if (media == QLatin1String("audio") && encoding == QLatin1String("OPUS")) {
            track = std::make_shared<GstRemoteTrack>(MediaKind::Audio, streamId);
            GstElement *level = make("level");
            // The interval is in nanoseconds: 100 * GST_MSECOND is 100,000,000, so about ten
            // readings a second reach onBusMessage().
            g_object_set(level, "interval", guint64(100 * GST_MSECOND), "post-messages", TRUE, nullptr);
            // Test connections play into a fakesink, so they need no sound device; sync below
            // keeps either sink at the pace of the clock.
            GstElement *sink = core->testMedia ? make("fakesink") : make("autoaudiosink");
            g_object_set(sink, "sync", TRUE, nullptr);
            chain = {make("queue"), make("rtpopusdepay"), make("opusdec"), make("audioconvert"), make("audioresample"),
                     level, sink};
            std::lock_guard lock(core->mutex);
            // Entered before the element is linked or started, so its first level message already
            // finds the track.
            core->levels[level] = track;
        } else {
            // Other media is swallowed. Data pushed from a pad that is linked to nothing returns a
            // "not linked" error, which could stop more than this one stream.
            chain = {make("fakesink")};
        }
    } catch (const WebRtcError &) {
        for (GstElement *e : chain)
            gst_object_unref(gst_object_ref_sink(e));
        debugPrint(QStringLiteral("webrtc: a remote track could not be played"));
        return;
    }
    for (GstElement *e : chain)
        gst_bin_add(bin, e);
    // Written as i + 1 < size so that a chain of one, the lone fakesink, links nothing; a chain of
    // six makes five links.
    for (std::size_t i = 0; i + 1 < chain.size(); ++i)
        linkUnchecked(chain[i], chain[i + 1]);
    // The pipeline is already playing and new elements start in the null state. They are brought
    // up before the pad is linked, since an element that is not yet active would refuse the first
    // packets.
    for (GstElement *e : chain)
        gst_element_sync_state_with_parent(e);
    GstPad *sinkPad = gst_element_get_static_pad(chain.front(), "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
    // Media without a track went to the fakesink and is not announced to anyone.
    if (!track)
        return;
    {
        std::lock_guard lock(core->mutex);
        core->remotes.push_back(track);
    }
    debugPrint(QStringLiteral("webrtc: remote %1 track").arg(media));
    ConnectionCore::post(core, [track, mline](GstPeerConnection &pc) { pc.onRemoteTrack(track, int(mline)); });
}

// A sync handler: it runs on the thread that posts the message, often a streaming one, so it goes
// to shared state only through the mutex and to the track only through its atomics.
GstBusSyncReply onBusMessage(GstBus *, GstMessage *message, gpointer data)
{
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ELEMENT: {
        const GstStructure *s = gst_message_get_structure(message);
        if (!s || !gst_structure_has_name(s, "level"))
            break;
        std::shared_ptr<ConnectionCore> core = static_cast<WeakCore *>(data)->lock();
        if (!core)
            break;
        std::shared_ptr<GstRemoteTrack> track;
        {
            // The lock covers the lookup alone. The shared pointer copied out keeps the track
            // alive if close() clears the map right after.
            std::lock_guard lock(core->mutex);
            auto it = core->levels.find(GST_ELEMENT(GST_MESSAGE_SRC(message)));
            if (it != core->levels.end())
                track = it->second;
        }
        const GValue *rms = gst_structure_get_value(s, "rms");
        if (!track || !rms)
            break;
        // The rms field holds one value in decibels per channel and the loudest counts: -35 and
        // -20 give -20. Starting at minus infinity lets any real value win, and an empty array
        // reads as silence.
        double loudest = -std::numeric_limits<double>::infinity();
        // level still posts the old array type; the newer one is read too.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        if (GST_VALUE_HOLDS_ARRAY(rms)) {
            for (guint i = 0; i < gst_value_array_get_size(rms); ++i)
                loudest = std::max(loudest, g_value_get_double(gst_value_array_get_value(rms, i)));
        } else if (G_VALUE_HOLDS(rms, g_value_array_get_type())) {
            auto *values = static_cast<GValueArray *>(g_value_get_boxed(rms));
            for (guint i = 0; values && i < values->n_values; ++i)
                loudest = std::max(loudest, g_value_get_double(g_value_array_get_nth(values, i)));
        }
        G_GNUC_END_IGNORE_DEPRECATIONS
        track->setLevel(loudest);
        break;
    }
    case GST_MESSAGE_ERROR:
        // The error's own text names devices and paths: only that one happened is told.
        debugPrint(QStringLiteral("webrtc: a connection's media failed"));
        break;
    default:
        break;
    }
    return GST_BUS_PASS;
}

void freeWeakCore(gpointer data)
{
    delete static_cast<WeakCore *>(data);
}

// A step handed to webrtcbin with a promise, and what its reply becomes.
template<typename T>
struct PromiseStep {
    WeakCore core;
    Deferred<T> result;
    std::function<T(GstPeerConnection &, const GstStructure *)> onReply;
};

// Called when the promise changes state, on whatever thread does that, so the wait returns at
// once. A reply with an "error" field counts as a failure, just as an interrupted or expired
// promise does; a null reply is a success without data.
template<typename T>
void onPromise(GstPromise *promise, gpointer data)
{
    auto *step = static_cast<PromiseStep<T> *>(data);
    const bool replied = gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED;
    const GstStructure *reply = replied ? gst_promise_get_reply(promise) : nullptr;
    if (!replied || (reply && gst_structure_has_field(reply, "error"))) {
        step->result.reject(std::make_exception_ptr(WebRtcError(kNegotiationFailed)));
        return;
    }
    // The reply lives as long as the promise: what the connection needs is copied out here.
    GstStructure *copy = reply ? gst_structure_copy(reply) : nullptr;
    auto result = step->result;
    auto onReply = step->onReply;
    ConnectionCore::post(step->core, [copy, result, onReply](GstPeerConnection &pc) {
        // onReply runs first and its value resolves the result, so its effects are in place when
        // the awaiting coroutine goes on. What it throws becomes the rejection.
        try {
            result.resolve(onReply(pc, copy));
        } catch (...) {
            result.reject(std::current_exception());
        }
        if (copy)
            gst_structure_free(copy);
    });
    // The connection may be gone before the post arrives: the step then fails when it closes.
}

template<typename T>
void freeStep(gpointer data)
{
    delete static_cast<PromiseStep<T> *>(data);
}

// Call it on the connection's thread only: the list of waiting steps is not locked. The caller
// owns the returned promise and drops it after handing it to webrtcbin.
template<typename T>
GstPromise *promiseFor(const std::shared_ptr<ConnectionCore> &core, const Deferred<T> &result,
                       std::function<T(GstPeerConnection &, const GstStructure *)> onReply)
{
    auto *step = new PromiseStep<T>{core, result, std::move(onReply)};
    // Finished steps are swept out on each new one, so the list does not grow over a long call
    // with many negotiations.
    std::erase_if(core->pending, [](const ConnectionCore::Waiting &w) { return w.done(); });
    core->pending.push_back({[result]() { return result.done(); }, [result](std::exception_ptr e) { result.reject(std::move(e)); }});
    return gst_promise_new_with_change_func(&onPromise<T>, step, &freeStep<T>);
}

// Shared by offer and answer. The field is the name under which webrtcbin puts the description in
// its reply, "offer" for "create-offer" and "answer" for "create-answer".
Deferred<SessionDescription> describe(const std::shared_ptr<ConnectionCore> &core, const char *action,
                                      const char *field)
{
    Deferred<SessionDescription> result;
    if (core->closed) {
        result.reject(std::make_exception_ptr(WebRtcError(kClosed)));
        return result;
    }
    const std::string key(field);
    GstPromise *promise = promiseFor<SessionDescription>(
        core, result, [key](GstPeerConnection &, const GstStructure *reply) -> SessionDescription {
            GstWebRTCSessionDescription *d = nullptr;
            // gst_structure_get() hands out a copy, freed below once its text is taken. A reply
            // without the field throws, and onPromise() turns that into a rejection.
            if (!reply || !gst_structure_get(reply, key.c_str(), GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &d, nullptr) || !d)
                throw WebRtcError(kNegotiationFailed);
            SessionDescription out{typeName(d->type), textOf(d)};
            gst_webrtc_session_description_free(d);
            return out;
        });
    g_signal_emit_by_name(core->webrtc.get(), action, nullptr, promise);
    // Drops this function's reference; webrtcbin holds its own until it has replied.
    gst_promise_unref(promise);
    return result;
}

} // namespace

// ------------------------------------------------------------------ GstPeerConnection

GstPeerConnection::GstPeerConnection(const QJsonObject &configuration, bool testMedia)
    : _core(std::make_shared<ConnectionCore>())
{
    // Has to come before any other GStreamer call in this class.
    if (!ensureInitialised())
        throw WebRtcError("媒体引擎无法启动");
    _core->owner = this;
    _core->poster = new QObject(); // lives on this thread, as the connection does
    _core->testMedia = testMedia;

    debugPrint(QStringLiteral("webrtc: new connection, configuration ")
               + QString::fromUtf8(QJsonDocument(maskedForLog(configuration).toObject()).toJson(QJsonDocument::Compact)));

    // Made before the pipeline, so that a missing plugin throws while pipelineMade() has not yet
    // been called and has no pipelineFreed() to match.
    GstElement *webrtc = make("webrtcbin");
    GstElement *pipeline = gst_pipeline_new(nullptr);
    _core->pipeline = Ref<GstElement>(GST_ELEMENT(gst_object_ref_sink(pipeline)));
    pipelineMade();
    // All m-lines share one transport, so there is a single set of ports and one ICE connection
    // for audio, video and data.
    g_object_set(webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
    gst_bin_add(GST_BIN(pipeline), webrtc);
    _core->webrtc = Ref<GstElement>::share(webrtc);

    // The mapped servers carry credentials: set, never logged.
    const IceAgentSettings ice = iceAgentSettings(PeerConfiguration::fromJson(configuration));
    if (!ice.stunServer.isEmpty())
        g_object_set(webrtc, "stun-server", ice.stunServer.toUtf8().constData(), nullptr);
    for (const QString &turn : ice.turnServers) {
        gboolean added = FALSE;
        g_signal_emit_by_name(webrtc, "add-turn-server", turn.toUtf8().constData(), &added);
        if (!added)
            debugPrint(QStringLiteral("webrtc: a TURN server was refused"));
    }
    if (testMedia)
        useLoopbackOnly(webrtc);

    // Connected before the pipeline plays, so no early state or candidate is missed.
    _core->handlers = {
        connectWeak(_core, webrtc, "on-ice-candidate", &onIceCandidate),
        connectWeak(_core, webrtc, "notify::ice-gathering-state", &onNotify),
        connectWeak(_core, webrtc, "notify::ice-connection-state", &onNotify),
        connectWeak(_core, webrtc, "notify::connection-state", &onNotify),
        connectWeak(_core, webrtc, "notify::signaling-state", &onNotify),
        connectWeak(_core, webrtc, "pad-added", &onPadAdded),
        connectWeak(_core, webrtc, "on-data-channel", &onIncomingChannel),
    };
    GstBus *bus = gst_element_get_bus(pipeline);
    // The handler gets a weak pointer of its own, which freeWeakCore() deletes when close()
    // removes the handler.
    gst_bus_set_sync_handler(bus, &onBusMessage, new WeakCore(_core), &freeWeakCore);
    gst_object_unref(bus);

    // Nothing is gathered or sent before both descriptions: webrtcbin opens its ports then.
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // The destructor does not run for an object whose constructor throws, so the teardown is
        // called by hand.
        close();
        throw WebRtcError("创建连接失败");
    }
}

GstPeerConnection::~GstPeerConnection()
{
    // Does nothing if the owner has already closed the connection.
    close();
}

// The gate for whatever is to be sent. Only a CaptureTrack has a feed to subscribe to, so a null
// track or one of another class is refused, as is any track once the connection is closed.
std::shared_ptr<CaptureTrack> GstPeerConnection::ownTrack(const std::shared_ptr<MediaStreamTrack> &track) const
{
    auto captured = std::dynamic_pointer_cast<CaptureTrack>(track);
    if (_closed || !captured)
        throw WebRtcError(_closed ? kClosed : "不是本机采集的媒体");
    return captured;
}

SendBranch &GstPeerConnection::attach(const std::shared_ptr<CaptureTrack> &captured, const QString &streamId,
                                      const char *padName)
{
    const MediaKind kind = captured->kind();
    GstBin *bin = GST_BIN(_core->pipeline.get());
    GstPad *sink = gst_element_request_pad_simple(_core->webrtc.get(), padName);
    if (!sink)
        throw WebRtcError("无法发送这路媒体");

    GstElement *source = make("appsrc");
    setCaps(source, captured->feed()->caps());
    // With block off, a feed's push does not wait when the queue reaches its limit of 8 MiB for
    // video or 1 MiB for audio. Buffers are stamped on arrival with this pipeline's own running
    // time, so the feed need not know its clock.
    g_object_set(source, "format", GST_FORMAT_TIME, "is-live", TRUE, "do-timestamp", TRUE, "max-bytes",
                 guint64(kind == MediaKind::Video ? 8 << 20 : 1 << 20), "block", FALSE, nullptr);
    GstElement *payloader = nullptr;
    std::vector<GstElement *> chain{source, make("queue")};
    if (kind == MediaKind::Video) {
        GstElement *encoder = make("vp8enc");
        // Speed goes before quality: the deadline of 1 asks for the fastest encoding. A key frame
        // comes at least every 60 pictures, two seconds at 30 a second, which bounds how long a
        // receiver shows a damaged picture. The bitrate is in bits per second.
        g_object_set(encoder, "deadline", gint64(1), "cpu-used", 8, "keyframe-max-dist", 60, "error-resilient", 1,
                     "target-bitrate", 1200000, nullptr);
        payloader = make("rtpvp8pay");
        chain.insert(chain.end(), {make("videoconvert"), make("videoscale"), encoder, payloader});
    } else {
        GstElement *encoder = make("opusenc");
        payloader = make("rtpopuspay");
        chain.insert(chain.end(), {make("audioconvert"), make("audioresample"), encoder, payloader});
    }
    GstElement *filter = make("capsfilter");
    // Zero and the top values stand for "unset" in parts of the RTP stack.
    const guint ssrc = guint(g_random_int_range(1, G_MAXINT32));
    // 96 and 111 hold when we make the offer; when we answer, followOfferedPayload() replaces them
    // with the peer's numbers.
    setPayload(payloader, filter, kind, kind == MediaKind::Video ? 96 : 111, ssrc);
    chain.push_back(filter);

    for (GstElement *e : chain)
        gst_bin_add(bin, e);
    for (std::size_t i = 0; i + 1 < chain.size(); ++i)
        linkUnchecked(chain[i], chain[i + 1]);
    // The pad has "msid" only in newer versions of GStreamer, so it is looked for before it is
    // set. An empty stream id leaves the pad as it is.
    if (!streamId.isEmpty() && g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "msid"))
        g_object_set(sink, "msid", streamId.toUtf8().constData(), nullptr);
    GObject *transceiver = nullptr;
    // The transceiver comes into being with the requested pad. This call returns a reference of
    // our own, which the branch's Ref takes over below.
    g_object_get(sink, "transceiver", &transceiver, nullptr);
    GstPad *out = gst_element_get_static_pad(filter, "src");
    gst_pad_link(out, sink);
    gst_object_unref(out);
    gst_object_unref(sink);
    for (GstElement *e : chain)
        gst_element_sync_state_with_parent(e);

    SendBranch branch{captured->feed(), Ref<GstElement>::share(source), Ref<GstElement>::share(payloader),
                      Ref<GstElement>::share(filter), kind, ssrc,
                      Ref<GstWebRTCRTPTransceiver>(GST_WEBRTC_RTP_TRANSCEIVER(transceiver))};
    // A track put on while answering takes the offer's payload type as the earlier ones did.
    if (const std::optional<SessionDescription> remote = remoteDescription(); remote && remote->type == QLatin1String("offer"))
        followOfferedPayload(branch, remote->sdp);
    // Last on purpose: the feed may push from now on, and by then the chain is linked, started and
    // set to the right payload type.
    captured->feed()->subscribe(GST_APP_SRC(source));
    _core->sends.push_back(std::move(branch));
    return _core->sends.back();
}

void GstPeerConnection::followOfferedPayload(SendBranch &branch, const QString &offer)
{
    const QList<sdp::MediaSection> sections = sdp::sections(offer);
    const QLatin1String kind = branch.kind == MediaKind::Video ? QLatin1String("video") : QLatin1String("audio");
    // The branch's own m-line once it has one, else the first offered of its kind.
    guint line = G_MAXUINT;
    if (branch.transceiver)
        g_object_get(branch.transceiver.get(), "mlineindex", &line, nullptr);
    // The branch's own line counts only if it exists in this offer and has the same kind;
    // G_MAXUINT is ruled out before the cast to int. Otherwise -1 starts the search below.
    int mline = line != G_MAXUINT && int(line) < sections.size() && sections[int(line)].kind == kind ? int(line) : -1;
    for (int i = 0; mline < 0 && i < sections.size(); ++i)
        if (sections[i].kind == kind)
            mline = i;
    const std::optional<int> pt = mline >= 0 ? sdp::payloadType(offer, mline, encodingOf(branch.kind)) : std::nullopt;
    if (pt)
        setPayload(branch.payloader.get(), branch.filter.get(), branch.kind, *pt, branch.ssrc);
}

void GstPeerConnection::addTrack(std::shared_ptr<MediaStreamTrack> track, const QString &streamId)
{
    attach(ownTrack(track), streamId, "sink_%u");
}

std::shared_ptr<RtpTransceiver> GstPeerConnection::addTransceiver(std::shared_ptr<MediaStreamTrack> track,
                                                                  TransceiverDirection direction,
                                                                  const QStringList &streamIds)
{
    // value(0) is an empty string for an empty list, and attach() then sets no msid. Only the
    // first stream id is used.
    SendBranch &b = attach(ownTrack(track), streamIds.value(0), "sink_%u");
    auto t = std::make_shared<GstTransceiver>(this, b.transceiver);
    t->setDirection(direction);
    return t;
}

std::vector<std::shared_ptr<RtpTransceiver>> GstPeerConnection::transceivers()
{
    std::vector<std::shared_ptr<RtpTransceiver>> out;
    if (_closed)
        return out;
    GArray *all = nullptr;
    g_signal_emit_by_name(_core->webrtc.get(), "get-transceivers", &all);
    if (!all)
        return out;
    std::vector<Ref<GstWebRTCRTPTransceiver>> found;
    // Each one gets a reference of its own here, because the array is released right after.
    for (guint i = 0; i < all->len; ++i)
        found.push_back(Ref<GstWebRTCRTPTransceiver>::share(g_array_index(all, GstWebRTCRTPTransceiver *, i)));
    g_array_unref(all);
    const auto mlineOf = [](const Ref<GstWebRTCRTPTransceiver> &t) {
        guint mline = G_MAXUINT;
        g_object_get(t.get(), "mlineindex", &mline, nullptr);
        return mline;
    };
    std::map<guint, std::shared_ptr<RtpTransceiver>> byLine;
    std::vector<std::shared_ptr<RtpTransceiver>> unplaced;
    for (auto &t : found) {
        // Read before t is moved into the wrapper, which leaves t empty.
        const guint mline = mlineOf(t);
        auto wrapped = std::make_shared<GstTransceiver>(this, std::move(t));
        // A line holds one transceiver: a second that claims the same line goes to the end of the
        // list and is not lost.
        if (mline == G_MAXUINT || byLine.count(mline))
            unplaced.push_back(wrapped);
        else
            byLine[mline] = wrapped;
    }
    // The offered m-lines webrtcbin has made nothing for yet.
    if (const std::optional<SessionDescription> remote = remoteDescription()) {
        const QList<sdp::MediaSection> sections = sdp::sections(remote->sdp);
        for (int i = 0; i < sections.size(); ++i) {
            const bool media = sections[i].kind == QLatin1String("audio") || sections[i].kind == QLatin1String("video");
            if (media && !sections[i].rejected && !byLine.count(guint(i)))
                byLine[guint(i)] = std::make_shared<GstTransceiver>(this, guint(i));
        }
    }
    for (auto &[mline, t] : byLine)
        out.push_back(t);
    out.insert(out.end(), unplaced.begin(), unplaced.end());
    return out;
}

// The pointer leads into the vector of branches and holds only until attach() adds another. Null
// means that nothing of ours is sent on the transceiver.
SendBranch *GstPeerConnection::branchOf(GstWebRTCRTPTransceiver *transceiver)
{
    for (SendBranch &b : _core->sends)
        if (b.transceiver.get() == transceiver)
            return &b;
    return nullptr;
}

void GstPeerConnection::replaceTrack(GstWebRTCRTPTransceiver *transceiver, const std::shared_ptr<MediaStreamTrack> &track)
{
    const std::shared_ptr<CaptureTrack> captured = ownTrack(track);
    if (SendBranch *b = branchOf(transceiver)) {
        // The branch's encoder and payloader are built for one kind, so sound cannot take the
        // place of a picture or the reverse.
        if (b->kind != captured->kind())
            throw WebRtcError("媒体类型不符");
        // The same encoder goes on with the new picture or sound; a new size renegotiates inside the branch.
        b->feed->unsubscribe(GST_APP_SRC(b->source.get()));
        setCaps(b->source.get(), captured->feed()->caps());
        b->feed = captured->feed();
        b->feed->subscribe(GST_APP_SRC(b->source.get()));
        return;
    }
    // Made by webrtcbin for an offered m-line, without a pad yet: the pad named after the line joins it.
    guint mline = G_MAXUINT;
    g_object_get(transceiver, "mlineindex", &mline, nullptr);
    // Asking for the pad of that line must lead back to the same transceiver. If it leads to
    // another, the track would be sent elsewhere than the caller chose, and that is reported as a
    // failure.
    if (mline == G_MAXUINT || sendOnOfferedLine(mline, track).get() != transceiver)
        throw WebRtcError("无法发送这路媒体");
}

Ref<GstWebRTCRTPTransceiver> GstPeerConnection::sendOnOfferedLine(guint mline, const std::shared_ptr<MediaStreamTrack> &track)
{
    const std::shared_ptr<CaptureTrack> captured = ownTrack(track);
    const QByteArray name = "sink_" + QByteArray::number(mline);
    return attach(captured, QString(), name.constData()).transceiver;
}

QCoro::Task<SessionDescription> GstPeerConnection::createOffer()
{
    if (_closed)
        throw WebRtcError(kClosed);
    // The result lives in the coroutine's frame, and nothing of the connection is touched after
    // the wait. If close() comes first, it rejects the result and the caller gets the exception.
    const Deferred<SessionDescription> result = describe(_core, "create-offer", "offer");
    co_return co_await result;
}

QCoro::Task<SessionDescription> GstPeerConnection::createAnswer()
{
    if (_closed)
        throw WebRtcError(kClosed);
    const Deferred<SessionDescription> result = describe(_core, "create-answer", "answer");
    co_return co_await result;
}

// Taken by value because a coroutine outlives the call that starts it; a reference could dangle
// after the first suspension.
QCoro::Task<> GstPeerConnection::setLocalDescription(SessionDescription description)
{
    Deferred<Done> result;
    GstWebRTCSessionDescription *d = _closed ? nullptr : descriptionOf(description);
    if (!d) {
        // A closed connection or unusable text rejects the result here, so both paths end in the
        // one co_await below and the caller sees an ordinary exception.
        result.reject(std::make_exception_ptr(WebRtcError(_closed ? kClosed : kNegotiationFailed)));
    } else {
        GstPromise *promise = promiseFor<Done>(_core, result, [](GstPeerConnection &, const GstStructure *) { return Done{}; });
        g_signal_emit_by_name(_core->webrtc.get(), "set-local-description", d, promise);
        gst_promise_unref(promise);
        gst_webrtc_session_description_free(d);
    }
    co_await result;
}

QCoro::Task<> GstPeerConnection::setRemoteDescription(SessionDescription description)
{
    Deferred<Done> result;
    GstWebRTCSessionDescription *d = _closed ? nullptr : descriptionOf(description);
    if (!d) {
        result.reject(std::make_exception_ptr(WebRtcError(_closed ? kClosed : kNegotiationFailed)));
    } else {
        if (description.type == QLatin1String("offer")) {
            // Answering: what is sent goes out under the payload types the offer chose.
            for (SendBranch &b : _core->sends)
                followOfferedPayload(b, description.sdp);
        }
        // Runs once webrtcbin has accepted the description and before the result resolves, so a
        // caller that awaited this call finds held candidates applied and waiting tracks
        // announced.
        GstPromise *promise = promiseFor<Done>(_core, result, [](GstPeerConnection &pc, const GstStructure *) {
            pc.applyHeldCandidates();
            pc.announceRemoteTracks();
            return Done{};
        });
        g_signal_emit_by_name(_core->webrtc.get(), "set-remote-description", d, promise);
        gst_promise_unref(promise);
        gst_webrtc_session_description_free(d);
    }
    co_await result;
}

QCoro::Task<> GstPeerConnection::addIceCandidate(IceCandidate candidate)
{
    if (_closed)
        throw WebRtcError(kClosed);
    if (candidate.candidate.isEmpty())
        co_return; // the end of the peer's candidates
    // The candidate's m-line is looked up in the remote description, so one that comes too early
    // waits, in order of arrival, for applyHeldCandidates().
    if (!remoteDescription()) {
        _heldCandidates.push_back(std::move(candidate));
        co_return;
    }
    addCandidateNow(candidate);
    co_return;
}

void GstPeerConnection::applyHeldCandidates()
{
    std::vector<IceCandidate> held;
    // Emptied before the loop, so that each held candidate is applied once even if this runs again
    // for a later description.
    held.swap(_heldCandidates);
    for (const IceCandidate &c : held)
        addCandidateNow(c);
}

void GstPeerConnection::addCandidateNow(const IceCandidate &candidate)
{
    const std::optional<SessionDescription> remote = remoteDescription();
    const QList<sdp::MediaSection> sections = remote ? sdp::sections(remote->sdp) : QList<sdp::MediaSection>{};
    int mline = candidate.sdpMLineIndex;
    if (mline < 0 && !candidate.sdpMid.isEmpty()) {
        for (int i = 0; i < sections.size(); ++i)
            if (sections[i].mid == candidate.sdpMid)
                mline = i;
    }
    // Also catches a missing remote description, where the list is empty and no index fits.
    if (mline < 0 || mline >= sections.size()) {
        debugPrint(QStringLiteral("webrtc: a candidate for an unknown m-line was dropped"));
        return;
    }
    g_signal_emit_by_name(_core->webrtc.get(), "add-ice-candidate", guint(mline),
                          candidate.candidate.toUtf8().constData());
}

std::optional<SessionDescription> GstPeerConnection::localDescription() const
{
    // close() empties the reference, so a closed connection has no description to give;
    // remoteDescription() works the same way.
    if (!_core->webrtc)
        return std::nullopt;
    return readDescription(_core->webrtc.get(), "local-description");
}

std::optional<SessionDescription> GstPeerConnection::remoteDescription() const
{
    if (!_core->webrtc)
        return std::nullopt;
    return readDescription(_core->webrtc.get(), "remote-description");
}

SignalingState GstPeerConnection::signalingState() const
{
    if (_closed || !_core->webrtc)
        return SignalingState::Closed;
    switch (enumProperty<GstWebRTCSignalingState>(_core->webrtc.get(), "signaling-state")) {
    case GST_WEBRTC_SIGNALING_STATE_STABLE:
        return SignalingState::Stable;
    case GST_WEBRTC_SIGNALING_STATE_HAVE_LOCAL_OFFER:
        return SignalingState::HaveLocalOffer;
    case GST_WEBRTC_SIGNALING_STATE_HAVE_REMOTE_OFFER:
        return SignalingState::HaveRemoteOffer;
    case GST_WEBRTC_SIGNALING_STATE_HAVE_LOCAL_PRANSWER:
        return SignalingState::HaveLocalPranswer;
    case GST_WEBRTC_SIGNALING_STATE_HAVE_REMOTE_PRANSWER:
        return SignalingState::HaveRemotePranswer;
    case GST_WEBRTC_SIGNALING_STATE_CLOSED:
        return SignalingState::Closed;
    }
    // Reached only for a value outside the enum's names.
    return SignalingState::Stable;
}

IceGatheringState GstPeerConnection::iceGatheringState() const
{
    // The value last handled by onPropertyChanged(), not webrtcbin's current one. It can already
    // be Complete a moment before the signal for it is emitted.
    return _gathering;
}

PeerConnectionState GstPeerConnection::connectionState() const
{
    // close() emits no connectionStateChanged of its own; an owner that asks afterwards gets
    // Closed from here.
    if (_closed || !_core->webrtc)
        return PeerConnectionState::Closed;
    switch (enumProperty<GstWebRTCPeerConnectionState>(_core->webrtc.get(), "connection-state")) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_NEW:
        return PeerConnectionState::New;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING:
        return PeerConnectionState::Connecting;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED:
        return PeerConnectionState::Connected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED:
        return PeerConnectionState::Disconnected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED:
        return PeerConnectionState::Failed;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED:
        return PeerConnectionState::Closed;
    }
    return PeerConnectionState::New;
}

// Media can begin to flow before the remote description is readable. The track then waits, and the
// reply in setRemoteDescription() announces it.
void GstPeerConnection::onRemoteTrack(const std::shared_ptr<GstRemoteTrack> &track, int mline)
{
    _unannounced.push_back({track, mline});
    if (remoteDescription())
        announceRemoteTracks();
}

void GstPeerConnection::announceRemoteTracks()
{
    const std::optional<SessionDescription> remote = remoteDescription();
    if (!remote)
        return;
    // webrtcbin reads only a=msid; the older form names the stream beside the ssrc.
    const QList<sdp::MediaSection> sections = sdp::sections(remote->sdp);
    std::vector<std::pair<std::shared_ptr<GstRemoteTrack>, int>> tracks;
    // Taken out before anything is emitted: a listener may call back into the connection and cause
    // another announcement, and no track must be told twice.
    tracks.swap(_unannounced);
    for (auto &[track, mline] : tracks) {
        // Filled in before the signal, as a listener may sort tracks by stream at once. An unknown
        // m-line of -1 gives an empty section, so the id stays empty.
        if (track->streamId().isEmpty())
            track->setStreamId(sections.value(mline).streamId);
        emit remoteTrack(track);
    }
}

void GstPeerConnection::onDataChannel(const std::shared_ptr<GstDataChannel> &channel)
{
    GstWebRTCDataChannel *handle = channel->handle();
    // Each entry holds a reference to the channel, so the object is still there when close()
    // disconnects the handler from it.
    for (const char *signal : {"on-open", "on-close", "on-error"})
        _core->channelHandlers.emplace_back(Ref<GstWebRTCDataChannel>::share(handle),
                                            connectWeak(_core, handle, signal, &onChannelChanged));
    _core->channelHandlers.emplace_back(Ref<GstWebRTCDataChannel>::share(handle),
                                        connectWeak(_core, handle, "notify::ready-state", &onChannelNotify));
    _core->channelHandlers.emplace_back(Ref<GstWebRTCDataChannel>::share(handle),
                                        connectWeak(_core, handle, "on-message-string", &onChannelText));
    // Added before the signal: state changes and texts find their channel through this list.
    _channels.push_back(channel);
    debugPrint(QStringLiteral("webrtc: data channel ") + channel->label());
    emit dataChannel(channel);
    // It may have opened before the handlers were in place.
    channel->tellState();
}

// Finds the channel by comparing pointers. News of a channel that is no longer listed, as after
// close(), is dropped without a word.
void GstPeerConnection::onDataChannelState(GstWebRTCDataChannel *channel)
{
    for (const auto &c : _channels)
        if (c->handle() == channel)
            c->tellState();
}

void GstPeerConnection::onDataChannelText(GstWebRTCDataChannel *channel, const QString &text)
{
    for (const auto &c : _channels)
        if (c->handle() == channel)
            emit c->textReceived(text);
}

void GstPeerConnection::onLocalCandidate(int mline, const QString &candidate)
{
    if (_closed)
        return;
    IceCandidate c;
    c.candidate = candidate;
    c.sdpMLineIndex = mline;
    // webrtcbin names only the m-line; the peer may match by mid.
    if (const std::optional<SessionDescription> local = localDescription()) {
        const QList<sdp::MediaSection> sections = sdp::sections(local->sdp);
        // The mid stays empty when the local description has no such line; the peer then has the
        // index alone.
        if (mline >= 0 && mline < sections.size())
            c.sdpMid = sections[mline].mid;
    }
    emit iceCandidate(c);
}

// Reads the current value and not the one at the time of the notify. Two quick changes can thus
// read the same value twice: gathering drops the repeat, while the other states are emitted as
// read.
void GstPeerConnection::onPropertyChanged(const QByteArray &property)
{
    if (_closed)
        return;
    GstElement *webrtc = _core->webrtc.get();
    if (property == "ice-gathering-state") {
        IceGatheringState state = IceGatheringState::New;
        switch (enumProperty<GstWebRTCICEGatheringState>(webrtc, "ice-gathering-state")) {
        case GST_WEBRTC_ICE_GATHERING_STATE_NEW:
            state = IceGatheringState::New;
            break;
        case GST_WEBRTC_ICE_GATHERING_STATE_GATHERING:
            state = IceGatheringState::Gathering;
            break;
        case GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE:
            state = IceGatheringState::Complete;
            break;
        }
        if (state == _gathering)
            return;
        _gathering = state;
        if (state != IceGatheringState::Complete) {
            emit iceGatheringStateChanged(state);
            return;
        }
        // The state is read when this runs, so it may be "complete" while candidates webrtcbin
        // gathered before it still wait in the queue: the end is told behind them.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Checked again, because the connection may have been closed between queueing and
                // running.
                if (_closed)
                    return;
                emit iceGatheringStateChanged(IceGatheringState::Complete);
                emit iceGatheringComplete();
            },
            Qt::QueuedConnection);
    } else if (property == "ice-connection-state") {
        IceConnectionState state = IceConnectionState::New;
        switch (enumProperty<GstWebRTCICEConnectionState>(webrtc, "ice-connection-state")) {
        case GST_WEBRTC_ICE_CONNECTION_STATE_NEW:
            state = IceConnectionState::New;
            break;
        case GST_WEBRTC_ICE_CONNECTION_STATE_CHECKING:
            state = IceConnectionState::Checking;
            break;
        case GST_WEBRTC_ICE_CONNECTION_STATE_CONNECTED:
            state = IceConnectionState::Connected;
            break;
        case GST_WEBRTC_ICE_CONNECTION_STATE_COMPLETED:
            state = IceConnectionState::Completed;
            break;
        case GST_WEBRTC_ICE_CONNECTION_STATE_FAILED:
            state = IceConnectionState::Failed;
            break;
        case GST_WEBRTC_ICE_CONNECTION_STATE_DISCONNECTED:
            state = IceConnectionState::Disconnected;
            break;
        case GST_WEBRTC_ICE_CONNECTION_STATE_CLOSED:
            state = IceConnectionState::Closed;
            break;
        }
        debugPrint(QStringLiteral("webrtc: ICE connection state %1").arg(int(state)));
        emit iceConnectionStateChanged(state);
    } else if (property == "connection-state") {
        const PeerConnectionState state = connectionState();
        debugPrint(QStringLiteral("webrtc: connection state %1").arg(int(state)));
        emit connectionStateChanged(state);
    } else if (property == "signaling-state") {
        emit signalingStateChanged(signalingState());
    }
}

void GstPeerConnection::close()
{
    if (_closed)
        return;
    // Set before anything else, so that a slot which calls close() again from one of the steps
    // below returns at once.
    _closed = true;
    std::shared_ptr<ConnectionCore> core = _core;
    {
        std::lock_guard lock(core->mutex);
        core->closed = true;
    }
    // The feeds can outlive this connection, so they must stop pushing before the appsrcs are
    // taken down.
    for (SendBranch &b : core->sends)
        b.feed->unsubscribe(GST_APP_SRC(b.source.get()));
    if (core->webrtc) {
        // Disconnected before the pipeline stops, so the shutdown itself raises no news. It also
        // frees the weak pointers the closures own.
        for (gulong id : core->handlers)
            g_signal_handler_disconnect(core->webrtc.get(), id);
    }
    core->handlers.clear();
    for (auto &[channel, id] : core->channelHandlers)
        g_signal_handler_disconnect(channel.get(), id);
    core->channelHandlers.clear();
    if (core->pipeline) {
        // Waits for the streaming threads: nothing of this connection runs on them afterwards.
        gst_element_set_state(core->pipeline.get(), GST_STATE_NULL);
        GstBus *bus = gst_element_get_bus(core->pipeline.get());
        // Removing the handler also deletes its weak pointer to the core.
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        // The branches refer to elements inside the pipeline, so they go first and the pipeline
        // last. pipelineFreed() then answers the constructor's pipelineMade().
        core->sends.clear();
        core->webrtc = {};
        core->pipeline = {};
        pipelineFreed();
    }
    std::vector<std::shared_ptr<GstRemoteTrack>> remotes;
    {
        std::lock_guard lock(core->mutex);
        // Moved out under the lock and ended after it is released, so whatever endStream() sets
        // off does not run with the mutex held.
        remotes.swap(core->remotes);
        core->levels.clear();
    }
    for (const auto &r : remotes)
        if (r->renderer())
            r->renderer()->endStream();
    std::vector<ConnectionCore::Waiting> pending;
    // Failing a step may resume the coroutine that waits on it, and that code may call the
    // connection again. The list is swapped out first, so it cannot change during the loop.
    pending.swap(core->pending);
    for (auto &w : pending)
        w.fail(std::make_exception_ptr(WebRtcError(kClosed)));
    _heldCandidates.clear();
    _unannounced.clear();
    std::vector<std::shared_ptr<GstDataChannel>> channels;
    // Emptied before detach(), whose signal may lead a listener back here; by then the connection
    // no longer knows the channels.
    channels.swap(_channels);
    for (const auto &c : channels)
        c->detach();
    debugPrint(QStringLiteral("webrtc: connection closed"));
}

} // namespace webrtc::gst
