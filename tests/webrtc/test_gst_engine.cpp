#include "core/common/debug_print.h"
#include "core/webrtc/gst_engine.h"
#include "core/webrtc/gst_support.h"
#include "core/webrtc/sdp_text.h"
#include "support/wait_for.h"

#include <QJsonArray>
#include <QSet>
#include <QTest>

#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

using namespace webrtc;
using testing::turnUntil;

namespace {

const QVariantMap kVideoCall{
    {"audio", QVariantMap{{"mandatory", QVariantMap{{"echoCancellation", "false"}, {"googEchoCancellation", "false"},
                                                      {"googEchoCancellation2", "false"}, {"noiseSuppression", "false"},
                                                      {"googNoiseSuppression", "false"}, {"googNoiseSuppression2", "false"},
                                                      {"autoGainControl", "false"}, {"googAutoGainControl", "false"}}},
                          {"optional", QVariantList{}}}},
    {"video", QVariantMap{{"facingMode", "user"},
                          {"mandatory", QVariantMap{{"minWidth", "320"}, {"minHeight", "240"}, {"minFrameRate", "30"}}},
                          {"optional", QVariantList{}}}},
};

QJsonObject noServers()
{
    return QJsonObject{{"iceServers", QJsonArray{}}, {"sdpSemantics", "unified-plan"}};
}

// One side of a call: its connection and what arrived from the other side.
struct Side {
    std::unique_ptr<PeerConnection> pc;
    std::shared_ptr<RemoteTrack> video;
    std::shared_ptr<RemoteTrack> audio;
    QList<IceCandidate> sent;
};

// Network sockets (UDP or TCP) this process holds open; local socket pairs are not counted.
int openSockets()
{
    QSet<QString> network;
    for (const char *table : {"/proc/self/net/udp", "/proc/self/net/udp6", "/proc/self/net/tcp", "/proc/self/net/tcp6"}) {
        // A /proc file reports no size; a stream reads it to its end.
        std::ifstream in(table);
        std::string line;
        std::getline(in, line); // the header
        while (std::getline(in, line)) {
            const QStringList fields = QString::fromStdString(line).simplified().split(QLatin1Char(' '));
            if (fields.size() > 9)
                network.insert(fields[9]);
        }
    }
    int n = 0;
    std::error_code error;
    for (const auto &fd : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        // Qt would make "socket:[inode]" into a path; the link's own text is wanted.
        const QString target = QString::fromStdString(std::filesystem::read_symlink(fd.path(), error).string());
        if (target.startsWith(QLatin1String("socket:[")) && network.contains(target.mid(8).chopped(1)))
            ++n;
    }
    return n;
}

// The mean brightness of a picture, 0 to 255.
double brightness(const QImage &image)
{
    const QImage small = image.scaled(32, 32).convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x)
            sum += small.pixelColor(x, y).value();
    return sum / (small.width() * small.height());
}

// A page's offer as a browser makes it: a receive-only video m-line and a data channel, from a
// bare webrtcbin driven the way a page drives its peer connection.
class BrowserOfferer {
public:
    explicit BrowserOfferer(const char *videoCaps = "application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000")
    {
        gst_init(nullptr, nullptr);
        _pipeline = gst_pipeline_new(nullptr);
        _webrtc = gst_element_factory_make("webrtcbin", nullptr);
        g_object_set(_webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
        gst_bin_add(GST_BIN(_pipeline), _webrtc);
        webrtc::gst::useLoopbackOnly(_webrtc);
        g_signal_connect(_webrtc, "on-ice-candidate", G_CALLBACK(&BrowserOfferer::onCandidate), this);
        g_signal_connect(_webrtc, "pad-added", G_CALLBACK(&BrowserOfferer::onPad), this);
        gst_element_set_state(_pipeline, GST_STATE_PLAYING);
        GstCaps *caps = gst_caps_from_string(videoCaps);
        GstWebRTCRTPTransceiver *t = nullptr;
        g_signal_emit_by_name(_webrtc, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, caps, &t);
        gst_caps_unref(caps);
        if (t)
            gst_object_unref(t);
        g_signal_emit_by_name(_webrtc, "create-data-channel", "audioChannel", nullptr, &_channel);
    }
    ~BrowserOfferer()
    {
        gst_element_set_state(_pipeline, GST_STATE_NULL);
        if (_channel)
            g_object_unref(_channel);
        gst_object_unref(_pipeline);
    }

    SessionDescription offer()
    {
        GstPromise *p = gst_promise_new();
        g_signal_emit_by_name(_webrtc, "create-offer", nullptr, p);
        gst_promise_wait(p);
        GstWebRTCSessionDescription *d = nullptr;
        gst_structure_get(gst_promise_get_reply(p), "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &d, nullptr);
        gst_promise_unref(p);
        p = gst_promise_new();
        g_signal_emit_by_name(_webrtc, "set-local-description", d, p);
        gst_promise_wait(p);
        gst_promise_unref(p);
        gchar *text = gst_sdp_message_as_text(d->sdp);
        SessionDescription out{QStringLiteral("offer"), QString::fromUtf8(text)};
        g_free(text);
        gst_webrtc_session_description_free(d);
        return out;
    }
    void takeAnswer(const SessionDescription &answer)
    {
        GstSDPMessage *message = nullptr;
        gst_sdp_message_new_from_text(answer.sdp.toUtf8().constData(), &message);
        GstWebRTCSessionDescription *d = gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_ANSWER, message);
        GstPromise *p = gst_promise_new();
        g_signal_emit_by_name(_webrtc, "set-remote-description", d, p);
        gst_promise_wait(p);
        gst_promise_unref(p);
        gst_webrtc_session_description_free(d);
    }
    void addCandidate(const IceCandidate &c)
    {
        g_signal_emit_by_name(_webrtc, "add-ice-candidate", guint(c.sdpMLineIndex), c.candidate.toUtf8().constData());
    }
    // Candidates gathered since the last call.
    QList<IceCandidate> takeCandidates()
    {
        std::lock_guard lock(_mutex);
        return std::exchange(_candidates, {});
    }
    [[nodiscard]] int frames() const { return _frames; }

private:
    static void onCandidate(GstElement *, guint mline, gchar *candidate, gpointer self)
    {
        auto *o = static_cast<BrowserOfferer *>(self);
        std::lock_guard lock(o->_mutex);
        o->_candidates << IceCandidate{QString::fromUtf8(candidate), QString(), int(mline)};
    }
    static void onHandoff(GstElement *, GstBuffer *, GstPad *, gpointer self) { ++static_cast<BrowserOfferer *>(self)->_frames; }
    static void onPad(GstElement *, GstPad *pad, gpointer self)
    {
        auto *o = static_cast<BrowserOfferer *>(self);
        if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
            return;
        GstElement *bin = gst_parse_bin_from_description("rtpvp8depay ! vp8dec ! fakesink name=count signal-handoffs=true sync=false",
                                                         TRUE, nullptr);
        GstElement *sink = gst_bin_get_by_name(GST_BIN(bin), "count");
        g_signal_connect(sink, "handoff", G_CALLBACK(&BrowserOfferer::onHandoff), o);
        gst_object_unref(sink);
        gst_bin_add(GST_BIN(o->_pipeline), bin);
        gst_element_sync_state_with_parent(bin);
        GstPad *in = gst_element_get_static_pad(bin, "sink");
        gst_pad_link(pad, in);
        gst_object_unref(in);
    }

    GstElement *_pipeline = nullptr;
    GstElement *_webrtc = nullptr;
    GstWebRTCDataChannel *_channel = nullptr;
    std::mutex _mutex;
    QList<IceCandidate> _candidates;
    std::atomic<int> _frames{0};
};

} // namespace

// The engine on loopback: two peers in this process with test sources negotiate and send each
// other pictures and sound; closing at any step leaves nothing behind.
class TestGstEngine final : public QObject {
    Q_OBJECT

    GstEngine _engine{GstEngineOptions{.testMedia = true}};

    void wire(Side &from, Side &to)
    {
        QObject::connect(from.pc.get(), &PeerConnection::iceCandidate, from.pc.get(),
                         [&from, &to](const IceCandidate &c) {
                             from.sent << c;
                             auto task = to.pc->addIceCandidate(c);
                             (void)task;
                         });
        QObject::connect(to.pc.get(), &PeerConnection::remoteTrack, to.pc.get(),
                         [&to](std::shared_ptr<RemoteTrack> t) { (t->kind() == MediaKind::Video ? to.video : to.audio) = t; });
    }

    void negotiate(Side &caller, Side &callee)
    {
        wire(caller, callee);
        wire(callee, caller);
        const SessionDescription offer = testing::waitFor(caller.pc->createOffer());
        QCOMPARE(offer.type, QStringLiteral("offer"));
        testing::waitFor(caller.pc->setLocalDescription(offer));
        testing::waitFor(callee.pc->setRemoteDescription(offer));
        const SessionDescription answer = testing::waitFor(callee.pc->createAnswer());
        QCOMPARE(answer.type, QStringLiteral("answer"));
        testing::waitFor(callee.pc->setLocalDescription(answer));
        testing::waitFor(caller.pc->setRemoteDescription(answer));
    }

private slots:
    // Our own pipeline text: what the captures build from, and what it must refuse.
    void launchText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("made");
        QTest::newRow("chain with caps and a tee's branches")
            << "videotestsrc name=src is-live=true ! video/x-raw,width=64,height=48 ! tee name=t t. ! queue ! fakesink "
               "name=a t. ! queue leaky=downstream ! fakesink name=b"
            << true;
        QTest::newRow("unknown element") << "videotestsrc ! nosuchelement ! fakesink" << false;
        QTest::newRow("unknown property") << "videotestsrc nosuchproperty=1 ! fakesink" << false;
        QTest::newRow("property before any element") << "is-live=true videotestsrc ! fakesink" << false;
        QTest::newRow("link first") << "! fakesink" << false;
        QTest::newRow("dangling link") << "videotestsrc !" << false;
        QTest::newRow("double link") << "videotestsrc ! ! fakesink" << false;
        QTest::newRow("unknown branch") << "videotestsrc ! tee name=t u. ! fakesink" << false;
        QTest::newRow("empty") << "" << false;
    }
    void launchText()
    {
        QFETCH(QString, text);
        QFETCH(bool, made);
        GstElement *pipeline = gst::launch(text);
        QCOMPARE(pipeline != nullptr, made);
        if (!pipeline)
            return;
        // Names survive joining the pipeline, and the tee feeds both branches.
        GstElement *a = gst_bin_get_by_name(GST_BIN(pipeline), "a");
        GstElement *b = gst_bin_get_by_name(GST_BIN(pipeline), "b");
        QVERIFY(a && b);
        std::atomic<int> buffers{0};
        for (GstElement *sink : {a, b}) {
            g_object_set(sink, "signal-handoffs", TRUE, nullptr);
            g_signal_connect(sink, "handoff", G_CALLBACK(+[](GstElement *, GstBuffer *, GstPad *, gpointer count) {
                                 ++*static_cast<std::atomic<int> *>(count);
                             }),
                             &buffers);
        }
        QVERIFY(gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);
        const bool flowed = turnUntil([&] { return buffers.load() >= 4; });
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(a);
        gst_object_unref(b);
        gst_object_unref(pipeline);
        QVERIFY(flowed);
    }

    void callOnLoopback()
    {
        std::shared_ptr<MediaStream> a = testing::waitFor(_engine.getUserMedia(kVideoCall));
        std::shared_ptr<MediaStream> b = testing::waitFor(_engine.getUserMedia(kVideoCall));
        Side caller{_engine.createPeerConnection(noServers())};
        Side callee{_engine.createPeerConnection(noServers())};
        for (auto &t : a->tracks())
            caller.pc->addTrack(t, a->id());
        for (auto &t : b->tracks())
            callee.pc->addTrack(t, b->id());
        negotiate(caller, callee);

        QVERIFY(turnUntil([&] { return caller.video && callee.video && caller.audio && callee.audio; }));
        QVERIFY(turnUntil([&] {
            return caller.video->renderer()->framesReceived() >= 10 && callee.video->renderer()->framesReceived() >= 10;
        }));
        QCOMPARE(callee.video->renderer()->frame().size(), QSize(320, 240));
        QCOMPARE(caller.video->renderer()->frame().size(), QSize(320, 240));
        QCOMPARE(callee.video->streamId(), a->id());

        // Candidates went out trickled, each naming its m-line by mid as well.
        QVERIFY(!caller.sent.isEmpty());
        const QList<sdp::MediaSection> sections = sdp::sections(caller.pc->localDescription()->sdp);
        for (const IceCandidate &c : std::as_const(caller.sent))
            QCOMPARE(c.sdpMid, sections.value(c.sdpMLineIndex).mid);

        // The tone arrives; muted, silence does.
        const auto loud = [&] { return callee.audio->audioLevelDb().value_or(-200) > -40; };
        QVERIFY(turnUntil(loud));
        for (auto &t : a->tracksOf(MediaKind::Audio))
            t->setEnabled(false);
        QVERIFY(turnUntil([&] { return callee.audio->audioLevelDb().value_or(0) < -90; }));
        for (auto &t : a->tracksOf(MediaKind::Audio))
            t->setEnabled(true);
        QVERIFY(turnUntil(loud));

        // The camera off: the peer sees no picture of it, only black.
        QVERIFY(brightness(callee.video->renderer()->frame()) > 30);
        for (auto &t : a->tracksOf(MediaKind::Video))
            t->setEnabled(false);
        QVERIFY(turnUntil([&] { return brightness(callee.video->renderer()->frame()) < 5; }));

        caller.pc->close();
        callee.pc->close();
        for (auto &t : a->tracks())
            t->stop();
        for (auto &t : b->tracks())
            t->stop();
        QCOMPARE(GstEngine::livePipelines(), 0);
    }

    // Candidates that reach a connection before its remote description are held and applied
    // after it; one naming an m-line the description lacks is dropped. The call still flows.
    void candidatesBeforeTheDescriptionAreHeld()
    {
        std::shared_ptr<MediaStream> a = testing::waitFor(_engine.getUserMedia(kVideoCall));
        Side caller{_engine.createPeerConnection(noServers())};
        Side callee{_engine.createPeerConnection(noServers())};
        for (auto &t : a->tracks())
            caller.pc->addTrack(t, a->id());
        bool gathered = false;
        QObject::connect(caller.pc.get(), &PeerConnection::iceCandidate, caller.pc.get(),
                         [&caller](const IceCandidate &c) { caller.sent << c; });
        QObject::connect(caller.pc.get(), &PeerConnection::iceGatheringComplete, caller.pc.get(), [&gathered] { gathered = true; });
        // The callee's candidates never reach the caller: only the held ones can join the two.
        QObject::connect(callee.pc.get(), &PeerConnection::remoteTrack, callee.pc.get(),
                         [&callee](std::shared_ptr<RemoteTrack> t) { (t->kind() == MediaKind::Video ? callee.video : callee.audio) = t; });

        const SessionDescription offer = testing::waitFor(caller.pc->createOffer());
        testing::waitFor(caller.pc->setLocalDescription(offer));
        QVERIFY(turnUntil([&] { return gathered; }));
        QVERIFY(!caller.sent.isEmpty());
        // Every candidate first, one of them for an m-line that does not exist, then the offer.
        testing::waitFor(callee.pc->addIceCandidate(IceCandidate{caller.sent.first().candidate, QStringLiteral("nowhere"), 7}));
        for (const IceCandidate &c : std::as_const(caller.sent))
            testing::waitFor(callee.pc->addIceCandidate(IceCandidate{c.candidate, c.sdpMid, -1})); // by mid alone
        testing::waitFor(callee.pc->setRemoteDescription(offer));
        const SessionDescription answer = testing::waitFor(callee.pc->createAnswer());
        testing::waitFor(callee.pc->setLocalDescription(answer));
        testing::waitFor(caller.pc->setRemoteDescription(answer));
        QVERIFY(turnUntil([&] { return callee.video && callee.video->renderer()->framesReceived() >= 10; }));

        caller.pc->close();
        callee.pc->close();
        for (auto &t : a->tracks())
            t->stop();
    }

    // One capture sent on three connections: each peer gets pictures; one closing stops only its own.
    void oneCaptureFeedsThreeConnections()
    {
        std::shared_ptr<MediaStream> a = testing::waitFor(_engine.getUserMedia(kVideoCall));
        std::vector<std::unique_ptr<Side>> senders;
        std::vector<std::unique_ptr<Side>> receivers;
        for (int i = 0; i < 3; ++i) {
            senders.push_back(std::make_unique<Side>(Side{_engine.createPeerConnection(noServers())}));
            receivers.push_back(std::make_unique<Side>(Side{_engine.createPeerConnection(noServers())}));
            for (auto &t : a->tracks())
                senders.back()->pc->addTrack(t, a->id());
            negotiate(*senders.back(), *receivers.back());
        }
        const auto framesOf = [&](int i) {
            return receivers[i]->video ? receivers[i]->video->renderer()->framesReceived() : 0;
        };
        QVERIFY(turnUntil([&] { return framesOf(0) >= 10 && framesOf(1) >= 10 && framesOf(2) >= 10; }));

        senders[0]->pc->close();
        const int before1 = framesOf(1);
        const int before2 = framesOf(2);
        QVERIFY(turnUntil([&] { return framesOf(1) >= before1 + 10 && framesOf(2) >= before2 + 10; }));
        for (auto &s : senders)
            s->pc->close();
        for (auto &r : receivers)
            r->pc->close();
        for (auto &t : a->tracks())
            t->stop();
        QCOMPARE(GstEngine::livePipelines(), 0);
    }

    // TURN credentials go to the ICE agent, never to the log, however the connection runs.
    void credentialsNeverReachTheLog()
    {
        QStringList lines;
        const DebugSink previous = setDebugSink([&lines](const QString &line) { lines << line; });
        {
            const QJsonObject configuration{
                {"iceServers", QJsonArray{QJsonObject{{"urls", QJsonArray{"turn:127.0.0.1:3478?transport=udp", "stun:127.0.0.1:3478"}},
                                                      {"username", "caller"},
                                                      {"credential", "s3cr3t:pa@ss"}}}},
                {"sdpSemantics", "unified-plan"}};
            std::shared_ptr<MediaStream> a = testing::waitFor(_engine.getUserMedia(kVideoCall));
            Side caller{_engine.createPeerConnection(configuration)};
            Side callee{_engine.createPeerConnection(configuration)};
            for (auto &t : a->tracks())
                caller.pc->addTrack(t, a->id());
            negotiate(caller, callee);
            QVERIFY(turnUntil([&] { return caller.pc->iceGatheringState() == IceGatheringState::Complete; }));
            caller.pc->close();
            callee.pc->close();
            for (auto &t : a->tracks())
                t->stop();
        }
        setDebugSink(previous);
        const QString all = lines.join(QLatin1Char('\n'));
        QVERIFY(all.contains(QLatin1String("******")));
        QVERIFY(!all.contains(QLatin1String("s3cr3t")));
        QVERIFY(!all.contains(QLatin1String("s3cr3t%3Apa%40ss")));
        QVERIFY(!all.contains(QLatin1String("a=candidate")) && !all.contains(QLatin1String("candidate:")));
    }

    // The screen share's answer to a page: the offered video m-line is reused to send under the
    // payload type the page chose, the page's channel comes up with its label, and pictures reach the page.
    void answersABrowserStyleOffer_data()
    {
        QTest::addColumn<int>("payload");
        QTest::newRow("the engine's own payload type") << 96;
        QTest::newRow("another payload type") << 100;
    }
    void answersABrowserStyleOffer()
    {
        QFETCH(int, payload);
        const QByteArray caps = "application/x-rtp,media=video,encoding-name=VP8,payload=" + QByteArray::number(payload)
            + ",clock-rate=90000";
        BrowserOfferer page(caps.constData());
        std::shared_ptr<MediaStream> screen = testing::waitFor(_engine.getUserMedia(QVariantMap{{"video", true}}));
        Side answerer{_engine.createPeerConnection(noServers())};
        std::shared_ptr<DataChannel> channel;
        QObject::connect(answerer.pc.get(), &PeerConnection::dataChannel, answerer.pc.get(),
                         [&channel](std::shared_ptr<DataChannel> c) { channel = c; });
        QObject::connect(answerer.pc.get(), &PeerConnection::iceCandidate, answerer.pc.get(),
                         [&page](const IceCandidate &c) { page.addCandidate(c); });

        const SessionDescription offer = page.offer();
        const int offered = int(sdp::sections(offer.sdp).size());
        testing::waitFor(answerer.pc->setRemoteDescription(offer));
        std::shared_ptr<RtpTransceiver> video;
        for (auto &t : answerer.pc->transceivers())
            if (!video && (t->receiverKind() == MediaKind::Video || t->senderKind() == MediaKind::Video))
                video = t;
        QVERIFY(video);
        video->setDirection(TransceiverDirection::SendOnly);
        video->replaceTrack(screen->tracksOf(MediaKind::Video).front());
        QCOMPARE(video->senderKind(), std::optional<MediaKind>(MediaKind::Video));
        const SessionDescription answer = testing::waitFor(answerer.pc->createAnswer());
        testing::waitFor(answerer.pc->setLocalDescription(answer));
        const QList<sdp::MediaSection> sections = sdp::sections(answer.sdp);
        QCOMPARE(int(sections.size()), offered); // nothing added
        QCOMPARE(sections[0].direction, QStringLiteral("sendonly"));
        QCOMPARE(sdp::payloadType(answer.sdp, 0, QStringLiteral("VP8")), std::optional<int>(payload));
        page.takeAnswer(answer);

        QVERIFY(turnUntil([&] {
            for (const IceCandidate &c : page.takeCandidates())
                (void)testing::waitFor(answerer.pc->addIceCandidate(c));
            return page.frames() >= 10 && channel && channel->state() == DataChannelState::Open;
        }));
        QCOMPARE(channel->label(), QStringLiteral("audioChannel"));

        answerer.pc->close();
        QCOMPARE(channel->state(), DataChannelState::Closed);
        for (auto &t : screen->tracks())
            t->stop();
    }

    // An offer of a codec the engine cannot send: that m-line carries nothing in the answer
    // (webrtcbin answers it inactive), and the rest of the answer stands.
    void refusesAnOfferedCodecItCannotSend()
    {
        BrowserOfferer page("application/x-rtp,media=video,encoding-name=H264,payload=102,clock-rate=90000");
        std::shared_ptr<MediaStream> camera = testing::waitFor(_engine.getUserMedia(QVariantMap{{"video", true}}));
        Side answerer{_engine.createPeerConnection(noServers())};
        const SessionDescription offer = page.offer();
        testing::waitFor(answerer.pc->setRemoteDescription(offer));
        for (auto &t : answerer.pc->transceivers())
            if (t->receiverKind() == MediaKind::Video)
                t->replaceTrack(camera->tracksOf(MediaKind::Video).front());
        const SessionDescription answer = testing::waitFor(answerer.pc->createAnswer());
        const QList<sdp::MediaSection> sections = sdp::sections(answer.sdp);
        QCOMPARE(sections.size(), qsizetype(2));
        QVERIFY(sections[0].rejected || sections[0].direction == QLatin1String("inactive"));
        QCOMPARE(sections[1].kind, QStringLiteral("application"));
        testing::waitFor(answerer.pc->setLocalDescription(answer));
        answerer.pc->close();
        for (auto &t : camera->tracks())
            t->stop();
    }

    // Capturing opens no network port, nor does a connection before its local description; its
    // ports close with it.
    void portsOpenOnlyWhenNegotiating()
    {
        const int before = openSockets();
        std::shared_ptr<MediaStream> a = testing::waitFor(_engine.getUserMedia(kVideoCall));
        auto pc = _engine.createPeerConnection(noServers());
        for (auto &t : a->tracks())
            pc->addTrack(t, a->id());
        const SessionDescription offer = testing::waitFor(pc->createOffer());
        QCOMPARE(openSockets(), before);
        testing::waitFor(pc->setLocalDescription(offer));
        QVERIFY(turnUntil([&] { return openSockets() > before; }));
        pc->close();
        QCOMPARE(openSockets(), before);
        for (auto &t : a->tracks())
            t->stop();
    }

    // Switching the camera changes the picture the capture gives (test media: bars, then a ball on black).
    void switchingTheCameraChangesThePicture()
    {
        std::shared_ptr<MediaStream> a = testing::waitFor(_engine.getUserMedia(kVideoCall));
        const auto shown = [&] { return a->renderer()->framesReceived() > 0 ? brightness(a->renderer()->frame()) : -1.0; };
        QVERIFY(turnUntil([&] { return shown() > 30; }));
        testing::waitFor(_engine.switchCamera(a->tracksOf(MediaKind::Video).front()));
        QVERIFY(turnUntil([&] { return shown() >= 0 && shown() < 30; }));
        testing::waitFor(_engine.switchCamera(a->tracksOf(MediaKind::Video).front()));
        QVERIFY(turnUntil([&] { return shown() > 30; }));
        QVERIFY_THROWS_EXCEPTION(WebRtcError, testing::waitFor(_engine.switchCamera(a->tracksOf(MediaKind::Audio).front())));
        for (auto &t : a->tracks())
            t->stop();
    }

    // A connection closed while a step waits: the step fails, nothing crashes, no pipeline stays.
    void closingMidwayFailsWhatWaits_data()
    {
        QTest::addColumn<bool>("duringGathering");
        QTest::newRow("during negotiation") << false;
        QTest::newRow("during gathering") << true;
    }
    void closingMidwayFailsWhatWaits()
    {
        QFETCH(bool, duringGathering);
        {
            std::shared_ptr<MediaStream> a = testing::waitFor(_engine.getUserMedia(kVideoCall));
            auto pc = _engine.createPeerConnection(noServers());
            for (auto &t : a->tracks())
                pc->addTrack(t, a->id());
            if (duringGathering) {
                const SessionDescription offer = testing::waitFor(pc->createOffer());
                auto setting = pc->setLocalDescription(offer);
                pc->close();
                QVERIFY_THROWS_EXCEPTION(WebRtcError, testing::waitFor(std::move(setting)));
            } else {
                auto offering = pc->createOffer();
                pc.reset(); // destroyed, not only closed
                QVERIFY_THROWS_EXCEPTION(WebRtcError, testing::waitFor(std::move(offering)));
            }
            for (auto &t : a->tracks())
                t->stop();
        }
        QCOMPARE(GstEngine::livePipelines(), 0);
    }
};

QTEST_GUILESS_MAIN(TestGstEngine)
#include "test_gst_engine.moc"
