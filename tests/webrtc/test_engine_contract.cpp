/*
 * Puts two engines through the same tests, so that a difference between them shows up as a failing
 * row. Each test's data function adds one row per engine, holding a factory; the test body calls
 * it for a fresh engine and then works through the Engine interface. The first test runs a whole
 * call inside one process, with each peer's signals feeding the other. The rest check single
 * rules, among them requests that must fail with a WebRtcError.
 */
#include "core/webrtc/gst_engine.h"
#include "core/webrtc/sdp_text.h"
#include "support/fake_webrtc_engine.h"
#include "support/wait_for.h"

#include <QJsonArray>
#include <QTest>

#include <functional>
#include <memory>

using namespace webrtc;
using testing::turnUntil;

namespace {

using MakeEngine = std::function<std::unique_ptr<Engine>()>;

const QVariantMap kVideoCall{
    {"audio", QVariantMap{{"mandatory", QVariantMap{{"echoCancellation", "false"}}}, {"optional", QVariantList{}}}},
    {"video", QVariantMap{{"facingMode", "user"},
                          {"mandatory", QVariantMap{{"minWidth", "320"}, {"minHeight", "240"}, {"minFrameRate", "30"}}},
                          {"optional", QVariantList{}}}},
};

const QJsonObject kNoServers{{"iceServers", QJsonArray{}}, {"sdpSemantics", "unified-plan"}};

// What one end has sent and received so far, filled in by the signal handlers. They hold
// references to both peers, so a Peer must not move once it is wired.
struct Peer {
    std::unique_ptr<PeerConnection> pc;
    std::vector<std::shared_ptr<RemoteTrack>> tracks;
    QList<IceCandidate> sent;
    bool gathered = false;
};

} // namespace

// What the call state machines rely on of an engine, held by the GStreamer engine and by the
// fake their tests use alike.
class TestEngineContract final : public QObject {
    Q_OBJECT

    static void engines()
    {
        // The column holds a factory, not an engine, so each row builds its engine inside the test
        // and destroys it there; no state passes from one row to another.
        QTest::addColumn<MakeEngine>("make");
        QTest::newRow("gstreamer") << MakeEngine([] {
            return std::make_unique<GstEngine>(GstEngineOptions{.testMedia = true});
        });
        QTest::newRow("fake") << MakeEngine([] { return std::make_unique<testing::FakeWebRtcEngine>(); });
    }

private slots:
    void callBetweenTwoPeers_data() { engines(); }
    void callBetweenTwoPeers()
    {
        QFETCH(MakeEngine, make);
        std::unique_ptr<Engine> engine = make();
        std::shared_ptr<MediaStream> local = testing::waitFor(engine->getUserMedia(kVideoCall));
        QCOMPARE(local->tracksOf(MediaKind::Audio).size(), std::size_t(1));
        QCOMPARE(local->tracksOf(MediaKind::Video).size(), std::size_t(1));
        QVERIFY(local->renderer());

        Peer a{engine->createPeerConnection(kNoServers)};
        Peer b{engine->createPeerConnection(kNoServers)};
        for (auto &t : local->tracks())
            a.pc->addTrack(t, local->id());
        const auto wire = [](Peer &from, Peer &to) {
            QObject::connect(from.pc.get(), &PeerConnection::iceCandidate, from.pc.get(), [&from, &to](const IceCandidate &c) {
                from.sent << c;
                auto task = to.pc->addIceCandidate(c);
                (void)task;
            });
            QObject::connect(from.pc.get(), &PeerConnection::iceGatheringComplete, from.pc.get(),
                             [&from] { from.gathered = true; });
            QObject::connect(to.pc.get(), &PeerConnection::remoteTrack, to.pc.get(),
                             [&to](std::shared_ptr<RemoteTrack> t) { to.tracks.push_back(t); });
        };
        // Connected before the first description is set, since candidates and tracks can be
        // announced from then on and a missed signal is not repeated.
        wire(a, b);
        wire(b, a);

        // A candidate of the offer reaching b before its remote description is held, not refused.
        const SessionDescription offer = testing::waitFor(a.pc->createOffer());
        QCOMPARE(offer.type, QStringLiteral("offer"));
        testing::waitFor(a.pc->setLocalDescription(offer));
        QCOMPARE(a.pc->signalingState(), SignalingState::HaveLocalOffer);
        testing::waitFor(b.pc->setRemoteDescription(offer));
        const SessionDescription answer = testing::waitFor(b.pc->createAnswer());
        QCOMPARE(answer.type, QStringLiteral("answer"));
        testing::waitFor(b.pc->setLocalDescription(answer));
        testing::waitFor(a.pc->setRemoteDescription(answer));

        // One audio and one video track make the two. Only a's gathering is awaited, since only
        // a's candidates are checked below.
        QVERIFY(turnUntil([&] { return b.tracks.size() == 2 && a.gathered; }));
        QCOMPARE(a.pc->iceGatheringState(), IceGatheringState::Complete);
        for (const auto &t : b.tracks) {
            // The id given to addTrack must come out at the other end, for sound and picture
            // alike.
            QCOMPARE(t->streamId(), local->id());
            if (t->kind() == MediaKind::Video) {
                QVERIFY(turnUntil([&] { return t->renderer()->framesReceived() >= 10; }));
                QCOMPARE(t->renderer()->frame().size(), QSize(320, 240));
            }
        }
        // A candidate names its media section twice, by index and by mid, and both must mean the
        // same one. QList::value yields a default section for an index out of range instead of
        // reading past the list.
        const QList<sdp::MediaSection> sections = sdp::sections(a.pc->localDescription()->sdp);
        QVERIFY(!a.sent.isEmpty());
        for (const IceCandidate &c : std::as_const(a.sent))
            QCOMPARE(c.sdpMid, sections.value(c.sdpMLineIndex).mid);
        QVERIFY(turnUntil([&] { return a.pc->connectionState() == PeerConnectionState::Connected; }));

        a.pc->close();
        b.pc->close();
        // Checked with no wait: the state must already be Closed once close has returned.
        QCOMPARE(a.pc->connectionState(), PeerConnectionState::Closed);
        for (auto &t : local->tracks())
            t->stop();
    }

    void closingFailsWhatWaits_data() { engines(); }
    void closingFailsWhatWaits()
    {
        QFETCH(MakeEngine, make);
        std::unique_ptr<Engine> engine = make();
        auto pc = engine->createPeerConnection(kNoServers);
        // The task is kept but not awaited, and then its connection is destroyed. The wait must
        // end in an error, because a task that nobody finishes would leave its caller suspended
        // for good.
        auto offering = pc->createOffer();
        pc.reset();
        QVERIFY_THROWS_EXCEPTION(WebRtcError, testing::waitFor(std::move(offering)));
    }

    void cameraSwitchesOnlyForVideo_data() { engines(); }
    void cameraSwitchesOnlyForVideo()
    {
        QFETCH(MakeEngine, make);
        std::unique_ptr<Engine> engine = make();
        std::shared_ptr<MediaStream> local = testing::waitFor(engine->getUserMedia(kVideoCall));
        testing::waitFor(engine->switchCamera(local->tracksOf(MediaKind::Video).front()));
        // An audio track of the same stream must be refused with an error, not silently ignored.
        QVERIFY_THROWS_EXCEPTION(WebRtcError, testing::waitFor(engine->switchCamera(local->tracksOf(MediaKind::Audio).front())));
        for (auto &t : local->tracks())
            t->stop();
    }

    // A share is the picture alone, however much was asked.
    void displayMediaIsOnePicture_data() { engines(); }
    void displayMediaIsOnePicture()
    {
        QFETCH(MakeEngine, make);
        std::unique_ptr<Engine> engine = make();
        std::shared_ptr<MediaStream> screen =
            testing::waitFor(engine->getDisplayMedia(QVariantMap{{"video", true}, {"audio", true}}));
        QCOMPARE(screen->tracks().size(), std::size_t(1));
        QCOMPARE(screen->tracksOf(MediaKind::Video).size(), std::size_t(1));
        QVERIFY(screen->renderer());
        for (auto &t : screen->tracks())
            t->stop();
    }

    void nothingToCaptureFails_data() { engines(); }
    void nothingToCaptureFails()
    {
        QFETCH(MakeEngine, make);
        std::unique_ptr<Engine> engine = make();
        // Both kinds are named and switched off: an engine must refuse this, not return a stream
        // without tracks.
        QVERIFY_THROWS_EXCEPTION(WebRtcError,
                                 testing::waitFor(engine->getUserMedia(QVariantMap{{"audio", false}, {"video", false}})));
    }
};

QTEST_GUILESS_MAIN(TestEngineContract)
#include "test_engine_contract.moc"
