#include "core/common/debug_print.h"
#include "core/webrtc/gst_engine.h"
#include "core/webrtc/sdp_text.h"
#include "support/wait_for.h"

#include <QJsonArray>
#include <QTest>

#include <cmath>
#include <memory>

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
