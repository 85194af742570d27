// The meeting page's screen share on the fake engine, the clock by hand: what the answer holds,
// how long it waits for its candidates, the page's audio channel, and every way it lets go.
#include "core/common/async.h"
#include "features/call/services/call_engine.h"
#include "features/call/services/meeting_helper_peer_service.h"
#include "support/fake_webrtc_engine.h"
#include "support/manual_clock.h"
#include "support/wait_for.h"

#include <QJsonArray>
#include <QTest>

#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

// What the page offers: it receives video, and sends a data channel.
QString pageOffer(bool withVideo = true)
{
    // SDP lines end in CRLF, so each piece carries its own `\r\n` and the pieces can be joined as
    // they are.
    QString sdp = QStringLiteral("v=0\r\no=- 7 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n");
    // Both variants put one media line at mid 0, so the offer has two lines either way. The kind
    // alone differs, which lets the failure test show that a missing video line is what ends the
    // exchange.
    if (withVideo)
        sdp += QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:0\r\na=recvonly\r\na=rtpmap:96 VP8/90000\r\n");
    else
        sdp += QStringLiteral("m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\na=recvonly\r\na=rtpmap:111 OPUS/48000/2\r\n");
    sdp += QStringLiteral("m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\na=mid:1\r\n");
    return sdp;
}

// Written without the `a=` prefix or a line ending, so a test can look for the bare text or wrap
// it into a full SDP line.
const QString kCandidate = QStringLiteral("candidate:1 1 UDP 2015363327 127.0.0.1 40000 typ host");

// One exchange run on its own, its outcome kept.
struct Exchange {
    // Both stay empty while the exchange runs; `run` then fills exactly one of them, so `done`
    // turns true once and stays so.
    std::optional<QJsonObject> answer;
    std::optional<QString> failure;
    bool done() const { return answer || failure; }
};

// The SDP text and the outcome are taken by value, so the coroutine frame keeps them alive across
// its suspension. The service is a bare reference and has to exist for as long as the exchange
// uses it.
QCoro::Task<> run(MeetingHelperPeerService &service, QString sdp, std::shared_ptr<Exchange> out)
{
    try {
        out->answer = co_await service.handleLocalSdpExchange(std::move(sdp), QStringLiteral("offer"));
    } catch (const std::exception &e) {
        // An exception ends up as text in the outcome instead of leaving the detached task, so a
        // test can check a failure like any other result.
        out->failure = QString::fromUtf8(e.what());
    }
}

} // namespace

class TestMeetingHelperPeer final : public QObject {
    Q_OBJECT

    std::unique_ptr<ManualClock> clock;
    // Members are destroyed in reverse order, so the service goes before the engine it works with,
    // even if `cleanup` has not run.
    std::unique_ptr<testing::FakeWebRtcEngine> engine;
    std::unique_ptr<MeetingHelperPeerService> service;

    // Launches the exchange and hands back its outcome without waiting for the end. Tests that
    // step in midway use this and turn the event loop themselves.
    std::shared_ptr<Exchange> start(bool withVideo = true)
    {
        auto out = std::make_shared<Exchange>();
        runDetached(run(*service, pageOffer(withVideo), out), QStringLiteral("test exchange"));
        return out;
    }
    // Runs an exchange to its end, giving it five seconds of real time. On a timeout it warns and
    // returns the unfinished outcome, with neither field set, so the caller's own check on the
    // answer or the failure is what fails the test.
    std::shared_ptr<Exchange> exchange(bool withVideo = true)
    {
        std::shared_ptr<Exchange> out = start(withVideo);
        if (!testing::turnUntil([&] { return out->done(); }, std::chrono::seconds(5)))
            qWarning("the exchange did not end");
        return out;
    }
    // Null when there is no connection and also when there are several, so a test that
    // dereferences it also relies on there being exactly one. Polling conditions test it for null
    // first, since the connection appears partway through an exchange.
    testing::FakePeerConnection *only() const
    {
        const auto all = engine->connections();
        return all.size() == 1 ? all.front() : nullptr;
    }

private slots:
    // Qt Test runs this before every test function and every data row, so the engine's recorded
    // constraints and configurations start empty each time and can be compared with exact counts.
    void init()
    {
        clock = std::make_unique<ManualClock>();
        engine = std::make_unique<testing::FakeWebRtcEngine>();
        // The installed instance is a raw pointer; ownership stays with `engine`.
        CallEngine::installInstance(engine.get());
        service = std::make_unique<MeetingHelperPeerService>();
    }

    // The order matters: the service is destroyed while the engine is still alive and installed,
    // then the global pointer is cleared, and the engine goes last so that no dangling instance is
    // left for the next test.
    void cleanup()
    {
        service.reset();
        CallEngine::installInstance(nullptr);
        engine.reset();
        clock.reset();
    }

    void answersWithTheScreenOnThePagesVideo()
    {
        const std::shared_ptr<Exchange> out = exchange();
        // Prints the exception's text when there is no answer, since a bare check would hide why
        // the exchange failed.
        QVERIFY2(out->answer, qPrintable(out->failure.value_or(QString())));
        QCOMPARE(out->answer->value(QStringLiteral("type")).toString(), QStringLiteral("answer"));
        // The candidates travel inside the answer: there is nobody to send them to otherwise.
        const QString sdp = out->answer->value(QStringLiteral("sdp")).toString();
        // Matching the line breaks on both sides proves that the candidate is a complete attribute
        // line, not a fragment inside another one.
        QVERIFY(sdp.contains(QStringLiteral("\r\na=") + kCandidate + QStringLiteral("\r\n")));
        QCOMPARE(engine->displayConstraints.size(), 1);
        QCOMPARE(engine->displayConstraints.first(),
                 (QVariantMap{{QStringLiteral("video"), true}, {QStringLiteral("audio"), true}}));
        // The list of ICE servers is present but empty, so the connection is set up without STUN
        // or TURN.
        QCOMPARE(engine->configurations.first(),
                 (QJsonObject{{QStringLiteral("iceServers"), QJsonArray()}, {QStringLiteral("sdpSemantics"), QStringLiteral("unified-plan")}}));
        // The page's own video line sends the screen; nothing was added beside it.
        testing::FakePeerConnection *pc = only();
        QVERIFY(pc);
        const auto lines = pc->transceivers();
        // Two for the two media lines of the offer, the video and the data channel; a separately
        // added screen track would make a third.
        QCOMPARE(int(lines.size()), 2);
        // The page offered `recvonly`, so the matching direction on this side is send-only.
        QCOMPARE(lines.front()->direction(), webrtc::TransceiverDirection::SendOnly);
        QCOMPARE(lines.front()->senderKind(), std::optional<webrtc::MediaKind>(webrtc::MediaKind::Video));
        QCOMPARE(int(pc->sentTracks().size()), 1);
        QVERIFY(sdp.contains(QStringLiteral("a=sendonly")));
        QVERIFY(service->holdsStream());
    }

    // Each row breaks the exchange at a different step: at the offer's content, at the screen
    // capture and at the creation of the answer.
    void failuresLeaveNothingHeld_data()
    {
        QTest::addColumn<bool>("withVideo");
        QTest::addColumn<bool>("captureFails");
        QTest::addColumn<bool>("answerFails");
        QTest::newRow("an offer without video") << false << false << false;
        QTest::newRow("the screen refused") << true << true << false;
        QTest::newRow("the engine refuses the answer") << true << false << true;
    }
    void failuresLeaveNothingHeld()
    {
        QFETCH(bool, withVideo);
        QFETCH(bool, captureFails);
        QFETCH(bool, answerFails);
        // The script has to be set before the exchange starts, because the engine is used while it
        // runs.
        engine->script.failDisplayCapture = captureFails;
        engine->script.failCreateAnswer = answerFails;
        const std::shared_ptr<Exchange> out = exchange(withVideo);
        QVERIFY(out->failure);
        QVERIFY(!service->holdsStream());
        QVERIFY(!service->connection());
        // The service dropping its pointer is not enough: the engine must count no live connection
        // either, or one would have leaked.
        QCOMPARE(int(engine->connections().size()), 0);
        // Only a refused screen never got as far as a connection.
        QCOMPARE(engine->configurations.size(), captureFails ? 0 : 1);
    }

    void gatheringWaitsAtMostThreeSeconds_data()
    {
        // The second column is the moment on the manual clock at which the reply becomes due: 200
        // when gathering ends by itself, 3000 when the cap cuts it off.
        QTest::addColumn<int>("finishAfterMs"); // -1: never
        QTest::addColumn<int>("repliedAfterMs");
        QTest::newRow("ends after 200 ms") << 200 << 200;
        QTest::newRow("never ends") << -1 << 3000;
    }
    void gatheringWaitsAtMostThreeSeconds()
    {
        QFETCH(int, finishAfterMs);
        QFETCH(int, repliedAfterMs);
        // Keeps gathering open, so it ends either through `finishGathering` or through the clock.
        engine->script.gatheringCompletes = false;
        const std::shared_ptr<Exchange> out = start();
        // Until the answer is set and its first candidate gathered.
        QVERIFY(testing::turnUntil([&] { return only() && only()->localDescription(); }, std::chrono::seconds(5)));
        // Stops one millisecond short of the due time: 199 in the first row, 2999 in the second.
        // The last step then shows that the cap falls at 3000 and not earlier.
        clock->advance(std::chrono::milliseconds(repliedAfterMs - 1));
        // Gives a reply that came too early the chance to show itself before the next check.
        QCoreApplication::processEvents();
        QVERIFY2(!out->done(), "replied before gathering ended or the cap");
        if (finishAfterMs >= 0)
            only()->finishGathering();
        else
            clock->advance(1ms);
        QVERIFY(testing::turnUntil([&] { return out->done(); }, std::chrono::seconds(5)));
        QVERIFY(out->answer);
        // Holds for the capped row too: a reply forced by the clock still carries the candidates
        // gathered so far.
        QVERIFY(out->answer->value(QStringLiteral("sdp")).toString().contains(kCandidate));
    }

    // The service picks the page's channel by its label, so `audioChannel` is kept and `chat` is
    // not.
    void theAudioChannelIsHeldAndClosed()
    {
        const std::shared_ptr<Exchange> out = exchange();
        QVERIFY(out->answer);
        auto audio = std::static_pointer_cast<testing::FakeDataChannel>(only()->openDataChannel(QStringLiteral("audioChannel")));
        auto other = std::static_pointer_cast<testing::FakeDataChannel>(only()->openDataChannel(QStringLiteral("chat")));
        QCOMPARE(service->audioChannel(), std::static_pointer_cast<webrtc::DataChannel>(audio));
        // Lets queued work run first; otherwise the checks that nothing was sent or closed could
        // pass just because it had not happened yet.
        QCoreApplication::processEvents();
        // Another channel of the page is its own: held by nobody here, still open.
        QCOMPARE(other->state(), webrtc::DataChannelState::Open);
        // No desktop sound here, so no format to tell the page.
        QVERIFY(audio->sent.isEmpty());
        QVERIFY(other->sent.isEmpty());
        testing::waitFor(service->stopScreenShare());
        QCOMPARE(audio->state(), webrtc::DataChannelState::Closed);
        QVERIFY(!service->audioChannel());
    }

    // The capture outlives a single exchange while the connection does not: a second offer gets a
    // new connection fed by the screen already held.
    void aSecondExchangeReusesTheScreen()
    {
        QVERIFY(exchange()->answer);
        // A `QPointer` turns null when its object is destroyed, which shows below that the first
        // connection was really deleted and not merely replaced.
        QPointer<testing::FakePeerConnection> first = only();
        QVERIFY(exchange()->answer);
        QCOMPARE(engine->displayConstraints.size(), 1);
        QVERIFY(!first);
        QCOMPARE(int(engine->connections().size()), 1);
        QVERIFY(service->connection());
    }

    // Stopping is allowed at any time, also before the first share, and leaves the service usable
    // for another one.
    void stopLetsGoOfEverything()
    {
        // With nothing held it only says so.
        testing::waitFor(service->stopScreenShare());
        QVERIFY(!service->holdsStream());

        QVERIFY(exchange()->answer);
        testing::waitFor(service->stopScreenShare());
        QVERIFY(!service->holdsStream());
        QVERIFY(!service->connection());
        QCOMPARE(int(engine->connections().size()), 0);
        // The next share asks for the screen again.
        QVERIFY(exchange()->answer);
        // Two captures here against one in the reuse test: stopping gives up the stream, so it
        // cannot be reused.
        QCOMPARE(engine->displayConstraints.size(), 2);
    }

    // The rows stop the share at two suspension points of the same exchange, before and after the
    // local description is set.
    void aStopDuringAnExchangeFailsIt_data()
    {
        QTest::addColumn<bool>("whileGathering");
        QTest::newRow("while the screen is captured") << false;
        QTest::newRow("while candidates are gathered") << true;
    }
    void aStopDuringAnExchangeFailsIt()
    {
        QFETCH(bool, whileGathering);
        // With gathering held open and the clock never advanced, neither the end of gathering nor
        // the cap can finish the exchange, so the stop is what ends it.
        engine->script.gatheringCompletes = false;
        const std::shared_ptr<Exchange> out = start();
        // Without this wait the stop follows directly on the start, before the test has turned the
        // event loop for the exchange.
        if (whileGathering)
            QVERIFY(testing::turnUntil([&] { return only() && only()->localDescription(); }, std::chrono::seconds(5)));
        testing::waitFor(service->stopScreenShare());
        QVERIFY(testing::turnUntil([&] { return out->done(); }, std::chrono::seconds(5)));
        // The interrupted caller must get an error; an answer would describe a connection that is
        // already gone.
        QVERIFY(out->failure);
        QVERIFY(!service->holdsStream());
        QVERIFY(!service->connection());
        QCOMPARE(int(engine->connections().size()), 0);
    }

    // Empty optionals fall back to 48000 Hz, two channels and interleaved samples, each
    // independently of the others.
    void metadataText_data()
    {
        QTest::addColumn<std::optional<double>>("sampleRate");
        QTest::addColumn<std::optional<int>>("channels");
        QTest::addColumn<std::optional<bool>>("nonInterleaved");
        QTest::addColumn<QString>("text");
        // The text is compared character by character, so the order of the keys and the `.0` on a
        // whole sample rate are part of the expected format.
        QTest::newRow("defaults") << std::optional<double>() << std::optional<int>() << std::optional<bool>()
                                  << R"({"type":"metadata","sampleRate":48000.0,"channels":2,"isNonInterleaved":false})";
        QTest::newRow("a record") << std::optional<double>(44100.5) << std::optional<int>(1) << std::optional<bool>(true)
                                  << R"({"type":"metadata","sampleRate":44100.5,"channels":1,"isNonInterleaved":true})";
    }
    void metadataText()
    {
        QFETCH(std::optional<double>, sampleRate);
        QFETCH(std::optional<int>, channels);
        QFETCH(std::optional<bool>, nonInterleaved);
        QFETCH(QString, text);
        QCOMPARE(MeetingHelperPeerService::metadataText({sampleRate, channels, nonInterleaved}), text);
    }
};

// Generates the `main` that runs the private slots as tests. The moc include after it is needed
// because the `Q_OBJECT` class is defined in this source file.
QTEST_MAIN(TestMeetingHelperPeer)
#include "test_meeting_helper_peer.moc"
