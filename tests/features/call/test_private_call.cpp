/*
 * Drives the private call screen through whole calls without a network, a camera or real time.
 * Each test opens a ChatPrivateVideoWidget in the CallPipManager's layer, feeds it peer signals as
 * message frames, and reads back the recorded REST requests, toasts, ring count and fake peer
 * connections. init() builds a new CallRig for each test and resets the static notifiers, because
 * the pages and the manager keep process-wide state. Time moves by the manual clock, so timeouts,
 * heartbeats and the call duration come at exact seconds. The TURN_ checks wait for a condition
 * while the plain Qt checks look at once, and the choice between them is part of what a test
 * asserts.
 */
#include "core/common/frame_type.h"
#include "core/theme/app_themes.h"
#include "core/webrtc/video_renderer.h"
#include "features/call/pages/call_routes.h"
#include "features/call/providers/call_pip_manager.h"
#include "features/call/providers/chat_private_video_page.h"
#include "features/call/services/call_engine.h"
#include "features/call/services/ringtone_player.h"
#include "features/call/widgets/chat_private_video_widget.h"
#include "shared/navigation/page_registry.h"
#include "shared/widgets/overlay_layer.h"
#include "support/call_rig.h"
#include "support/call_signals.h"
#include "support/fake_webrtc_engine.h"
#include "support/manual_clock.h"
#include "support/pictures.h"
#include "support/rows.h"
#include "support/session_fixture.h"
#include "support/wait_for.h"

#include <QAbstractButton>
#include <QJsonDocument>
#include <QPointer>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

// These values come back in literal form in the expectations, such as uid=9 in the setup request
// and "9" as the name of an unknown peer, so changing one here means changing those too.
const QString kMe = QStringLiteral("5");
const QString kPeer = QStringLiteral("9");
const QString kSession = QStringLiteral("p2p_5_9");

// A ring tone that only says whether it plays.
class FakeRingtone final : public RingtonePlayer {
public:
    // Keeps a reference to the counter, not a copy, so the counter has to outlive the tone.
    explicit FakeRingtone(int &playing)
        : _playing(playing)
    {
    }
    // A tone destroyed while playing takes itself off the counter, so dropping the player counts
    // as silence just as stop() does.
    ~FakeRingtone() override { stop(); }
    void play() override
    {
        // Counts the change from silent to playing, not the calls: play() followed by resume()
        // adds one, and a single stop() brings the counter back to 0.
        if (!_on)
            ++_playing;
        _on = true;
    }
    void resume() override { play(); }
    void stop() override
    {
        // A stop() without a play() before it leaves the counter alone, so it can't go below zero
        // through this tone.
        if (_on)
            --_playing;
        _on = false;
    }
    [[nodiscard]] bool isPlaying() const override { return _on; }

private:
    int &_playing;
    bool _on = false;
};

// Builds a signalling frame addressed to kMe. The fixed keys are inserted after extra is copied,
// so a type, sendId or recvId in extra is overwritten.
QJsonObject callFrame(int type, const QString &sender, const QJsonObject &extra = {})
{
    QJsonObject data = extra;
    data.insert(QStringLiteral("type"), type);
    data.insert(QStringLiteral("sendId"), sender);
    data.insert(QStringLiteral("recvId"), kMe);
    return QJsonObject{{QStringLiteral("cmd"), 3}, {QStringLiteral("data"), data}};
}

// The text to expect in a remote description that was pushed with description() and the same tag.
// Different tags let a test tell which of several descriptions was applied.
QString sdpText(const char *tag)
{
    return testing::twoLineSdp(QLatin1String(tag));
}

QJsonObject description(const char *type, const char *tag)
{
    return testing::sdpObject(QLatin1String(type), QLatin1String(tag));
}

// The payload travels as a string of compact JSON under "content", not as a nested object:
// {"sdpMid":"0"} becomes the text {"sdpMid":"0"} inside the frame's data.
QJsonObject withContent(const QJsonObject &content)
{
    return {{QStringLiteral("content"), QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact))}};
}

} // namespace

class TestPrivateCall final : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::CallRig> rig;
    // The three pointers borrow from the rig: init() sets them anew for each test, and they dangle
    // once cleanup() has reset it.
    ManualClock *clock = nullptr;
    SessionFixture *f = nullptr;
    testing::FakeWebRtcEngine *engine = nullptr;
    // How many fake tones play at this moment: 1 while a call rings, 0 once it is answered, ended
    // or closed.
    int ringing = 0;

    FakeService &service() { return f->rest.service; }

    // The signalling requests in order, each as "action" or "action?uid".
    QStringList sent() const
    {
        QStringList out;
        for (const FakeRequest &r : f->rest.service.requests()) {
            // Requests outside this prefix, such as the one for the ICE servers, are left out. The
            // prefix is 16 characters long, so "/webrtc/private/setup" gives "setup"; the query
            // string is seen in rawPath, not here.
            if (r.path.startsWith(QLatin1String("/webrtc/private/")))
                out << r.path.mid(16);
        }
        return out;
    }
    QList<FakeRequest> requestsTo(const QString &action) const
    {
        return f->rest.service.requestsTo(QStringLiteral("/webrtc/private/") + action);
    }

    // Puts a screen into the layer and starts it. start() comes last, so the screen already stands
    // in the overlay when its preparation begins, and a call that ends early has an overlay to
    // close. The layer governs the screen's life from here on: after the call closes the returned
    // pointer must not be used.
    ChatPrivateVideoWidget *open(bool isHost, const QString &mode = QStringLiteral("video"), bool autoAccept = false)
    {
        auto *screen = new ChatPrivateVideoWidget({mode, kSession, kPeer, isHost, autoAccept});
        CallPipManager::instance().showPrivateCall(screen, &f->rest.window, isHost, mode, kPeer);
        screen->start();
        return screen;
    }

    // Delivers a frame as if it came from the server link. Several tests check the result straight
    // after this call, so they count on the screen handling the frame before push() returns.
    void push(const QJsonObject &frame) { emit f->link.messageStream(frame); }

    // Until the screen's preparation is over: capture, connection, and the caller's setup.
    void prepared(ChatPrivateVideoWidget *screen)
    {
        // Waits until a peer connection exists. For a callee that is enough, as it sends nothing
        // while it rings; a caller also has its setup request to finish, which shows in the status
        // text.
        TURN_VERIFY(!engine->connections().empty());
        if (screen->state().arguments().isHost)
            TURN_COMPARE(screen->state().statusText(), QStringLiteral("等待对方接受邀请..."));
    }

    testing::FakePeerConnection *pc() const
    {
        // The newest live connection, or null before one is made and after the call has released
        // it. Call it after prepared() when the result is dereferenced.
        const auto all = engine->connections();
        return all.empty() ? nullptr : all.back();
    }

    // A caller through to connected: accepted, offered, answered.
    void connectCaller(ChatPrivateVideoWidget *screen)
    {
        // The order follows the protocol: the peer's accept makes the caller send its offer, and
        // the answer is pushed after that offer has gone out, since there would be nothing to
        // answer before. Calling this after an earlier prepared() is fine, because the conditions
        // it waits for still hold.
        prepared(screen);
        push(callFrame(FrameType::callAccepted, kPeer));
        TURN_COMPARE(requestsTo(QStringLiteral("offer")).size(), 1);
        push(callFrame(FrameType::callAnswer, kPeer, withContent(description("answer", "answer"))));
        TURN_VERIFY(screen->state().connected());
    }

    void connectCallee(ChatPrivateVideoWidget *screen)
    {
        // The mirror of connectCaller(): the tap sends the accept, the peer's offer follows, and
        // the screen answers it by itself. The offer is held back until the accept is out, which
        // is the usual order; the early offer has a test of its own.
        prepared(screen);
        screen->acceptButton()->click();
        TURN_COMPARE(requestsTo(QStringLiteral("accept")).size(), 1);
        push(callFrame(FrameType::callOffer, kPeer, withContent(description("offer", "offer"))));
        TURN_VERIFY(screen->state().connected());
    }

private slots:
    void init()
    {
        // The rig comes first because the pointers below reach into it.
        rig = std::make_unique<testing::CallRig>(kMe);
        clock = &rig->clock;
        f = &rig->f;
        engine = &rig->engine;
        ringing = 0;
        // Set before a test opens a screen, so that its tones count in ringing. The factory
        // captures this object, which is why cleanup() takes it away again.
        RingtonePlayer::setFactory([this]() { return std::make_unique<FakeRingtone>(ringing); });
        // These notifiers are static and keep their last value. A cancelled session left over from
        // one test would close the next test's call, since they all use kSession.
        ChatPrivateVideoPage::cancelledSessionNotifier().setValue(std::nullopt);
        ChatPrivateVideoPage::otherDeviceAcceptedNotifier().setValue(std::nullopt);
        ChatPrivateVideoPage::autoAcceptNotifier().setValue(false);
    }

    void cleanup()
    {
        // The rig goes before the factory is cleared, so whatever it tears down still finds the
        // fake ring tone in place.
        rig.reset();
        RingtonePlayer::setFactory({});
    }

    // ---------------------------------------------------------------- the caller

    void callerRingsOut()
    {
        // Follows an outgoing call from its first status to the waiting one. The first status and
        // the ring tone are checked without waiting, so both must be there as soon as open()
        // returns, ahead of the setup request.
        ChatPrivateVideoWidget *screen = open(true);
        QCOMPARE(screen->state().statusText(), QStringLiteral("正在呼叫对方..."));
        QCOMPARE(ringing, 1);
        prepared(screen);
        QCOMPARE(sent(), QStringList{QStringLiteral("setup")});
        QCOMPARE(requestsTo(QStringLiteral("setup")).first().rawPath,
                 QByteArray("/webrtc/private/setup?uid=9&mode=video"));
        // Only hang-up until connected.
        QVERIFY(!screen->acceptButton()->isVisible() && screen->acceptButton()->isHidden());
        QVERIFY(screen->shownControls().isEmpty());
        QCOMPARE(screen->shownStatus(), QStringLiteral("等待对方接受邀请..."));
    }

    void callerGivesUpAfterAMinute_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::newRow("nobody answers") << false;
        QTest::newRow("answered in time") << true;
    }
    // The limit is checked from both sides: at 59 s the call must still stand, and at 60 s it is
    // cancelled unless the peer has accepted. In the accepted row no answer ever arrives, so it is
    // the accept alone, not the connection, that ends the waiting limit.
    void callerGivesUpAfterAMinute()
    {
        QFETCH(bool, accepted);
        ChatPrivateVideoWidget *screen = open(true);
        prepared(screen);
        if (accepted) {
            push(callFrame(FrameType::callAccepted, kPeer));
            TURN_COMPARE(requestsTo(QStringLiteral("offer")).size(), 1);
        }
        clock->advance(59s);
        QVERIFY(CallPipManager::instance().hasOverlay());
        clock->advance(1s);
        if (!accepted) {
            // The minute's heartbeat goes out beside it, in either order.
            TURN_VERIFY(sent().contains(QStringLiteral("cancel")));
            QCOMPARE(f->rest.toastText(), QStringLiteral("对方无人接听，通话已取消"));
            QVERIFY(!CallPipManager::instance().hasOverlay());
            QCOMPARE(ringing, 0);
            return;
        }
        // Lets outstanding work finish before checking that something did not happen; a cancel
        // still on its way would otherwise be missed.
        f->settle();
        QVERIFY(!sent().contains(QStringLiteral("cancel")));
        QVERIFY(CallPipManager::instance().hasOverlay());
    }

    // The request depends on who hangs up and how far the call has come. A caller sends cancel
    // until the call is connected, even after the peer's accept, and handup from then on. A callee
    // sends reject while it rings, but handup as soon as it has tapped accept.
    void hangupByState_data()
    {
        QTest::addColumn<bool>("isHost");
        QTest::addColumn<int>("stage"); // 0 ringing, 1 accepted (102 / accept tapped), 2 connected
        QTest::addColumn<QString>("request");
        QTest::newRow("caller ringing") << true << 0 << "cancel";
        QTest::newRow("caller after the accept") << true << 1 << "cancel";
        QTest::newRow("caller connected") << true << 2 << "handup";
        QTest::newRow("callee ringing") << false << 0 << "reject";
        QTest::newRow("callee after accepting") << false << 1 << "handup";
        QTest::newRow("callee connected") << false << 2 << "handup";
    }
    void hangupByState()
    {
        QFETCH(bool, isHost);
        QFETCH(int, stage);
        QFETCH(QString, request);
        ChatPrivateVideoWidget *screen = open(isHost);
        prepared(screen);
        if (stage == 1 && isHost) {
            push(callFrame(FrameType::callAccepted, kPeer));
            TURN_COMPARE(requestsTo(QStringLiteral("offer")).size(), 1);
        } else if (stage == 1) {
            screen->acceptButton()->click();
            TURN_COMPARE(requestsTo(QStringLiteral("accept")).size(), 1);
            QCOMPARE(screen->shownStatus(), QStringLiteral("正在建立连接..."));
            QVERIFY(screen->acceptButton()->isHidden());
        } else if (stage == 2) {
            if (isHost)
                connectCaller(screen);
            else
                connectCallee(screen);
        }
        // Connecting leaves requests behind, candidates among them. They are allowed to finish and
        // are then cleared, so that sent() below holds the hang-up request and nothing else.
        f->settle();
        service().clearRequests();
        screen->hangupButton()->click();
        TURN_VERIFY(!CallPipManager::instance().hasOverlay());
        QCOMPARE(sent(), QStringList{request});
        QCOMPARE(f->rest.toastText(), QStringLiteral("通话已结束"));
    }

    // Once connected, repeated signals must leave the negotiation as it is. A second accept would
    // show as a second offer, a stray offer as an answer request, and a second answer as the text
    // tagged "again" in the remote description.
    void aRepeatedAcceptOrOfferDoesNotRenegotiate()
    {
        ChatPrivateVideoWidget *caller = open(true);
        connectCaller(caller);
        push(callFrame(FrameType::callAccepted, kPeer));
        push(callFrame(FrameType::callOffer, kPeer, withContent(description("offer", "other"))));
        push(callFrame(FrameType::callAnswer, kPeer, withContent(description("answer", "again"))));
        f->settle();
        QCOMPARE(requestsTo(QStringLiteral("offer")).size(), 1);
        QCOMPARE(requestsTo(QStringLiteral("answer")).size(), 0);
        QCOMPARE(pc()->remoteDescription()->sdp, sdpText("answer"));
    }

    // ---------------------------------------------------------------- the callee

    void calleeRings_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("status");
        QTest::newRow("voice") << "voice" << "邀请你进行语音通话";
        QTest::newRow("video") << "video" << "邀请你进行视频通话";
    }
    // An incoming call shows its invitation, rings and offers both buttons, yet sends nothing to
    // the server before the user decides. The devices are already captured at this point, once.
    void calleeRings()
    {
        QFETCH(QString, mode);
        QFETCH(QString, status);
        ChatPrivateVideoWidget *screen = open(false, mode);
        TURN_COMPARE(screen->state().statusText(), status);
        QCOMPARE(screen->shownStatus(), status);
        // isHidden() reads the button's own flag. isVisible() would also depend on the window and
        // each parent being shown.
        QVERIFY(!screen->acceptButton()->isHidden());
        QVERIFY(!screen->hangupButton()->isHidden());
        QVERIFY(screen->shownControls().isEmpty());
        QCOMPARE(ringing, 1);
        // A voice call never opens the camera.
        QCOMPARE(engine->captureConstraints.size(), 1);
        // Compares two truths: the "video" constraint is a map exactly when the mode is "video".
        // For a voice call it must be something other than a map.
        QCOMPARE(engine->captureConstraints.first().value(QStringLiteral("video")).typeId() == QMetaType::QVariantMap,
                 mode == QLatin1String("video"));
        QVERIFY(sent().isEmpty());
    }

    void calleeConnects()
    {
        // Two candidates are scripted before the screen opens, so that both their number and their
        // order can be checked in the requests.
        engine->script.candidates = {QStringLiteral("candidate:1 1 UDP 1 127.0.0.1 40000 typ host"),
                                     QStringLiteral("candidate:2 1 UDP 1 127.0.0.1 40002 typ srflx")};
        ChatPrivateVideoWidget *screen = open(false, QStringLiteral("voice"));
        connectCallee(screen);
        QCOMPARE(ringing, 0);
        // Candidates wait for the answer request, then go in the order gathered.
        TURN_COMPARE(requestsTo(QStringLiteral("candidate")).size(), 2);
        const QStringList order = sent();
        QVERIFY(order.indexOf(QStringLiteral("answer")) < order.indexOf(QStringLiteral("candidate")));
        QCOMPARE(requestsTo(QStringLiteral("candidate")).at(0).json().toObject().value(QStringLiteral("candidate")).toString(),
                 engine->script.candidates.at(0));
        // A missing key would read as undefined and a text "0" as a string, and neither equals the
        // number 0, so this also checks that the index is sent as a number.
        QCOMPARE(requestsTo(QStringLiteral("candidate")).at(0).json().toObject().value(QStringLiteral("sdpMLineIndex")),
                 QJsonValue(0));
        // The voice call's controls, its speaker off; the duration runs.
        QCOMPARE(screen->shownControls().size(), 2);
        QCOMPARE(screen->shownControls().at(1)->text(), QStringLiteral("听筒"));
        // 65 s is 1 minute and 5 seconds, shown as 01:05. The manager holds the same count as
        // plain seconds for its card, so the two must move together.
        clock->advance(65s);
        QCOMPARE(screen->shownStatus(), QStringLiteral("01:05"));
        QCOMPARE(CallPipManager::instance().state().callSeconds, 65);
        QVERIFY(CallPipManager::instance().state().isConnected);
    }

    // The caller's candidates are held until the peer's answer arrives, not just until its own
    // offer is sent. The settle() after the offer gives a candidate sent too early the time to
    // show up.
    void callerCandidatesWaitForTheAnswer()
    {
        ChatPrivateVideoWidget *screen = open(true);
        prepared(screen);
        push(callFrame(FrameType::callAccepted, kPeer));
        TURN_COMPARE(requestsTo(QStringLiteral("offer")).size(), 1);
        f->settle();
        QCOMPARE(requestsTo(QStringLiteral("candidate")).size(), 0);
        push(callFrame(FrameType::callAnswer, kPeer, withContent(description("answer", "plain"))));
        TURN_COMPARE(requestsTo(QStringLiteral("candidate")).size(), 1);
    }

    // ---------------------------------------------------------------- consent

    void anOfferBeforeAcceptWaitsForTheUser_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("accepted") << true;
        QTest::newRow("rejected") << false;
    }
    // An offer and a candidate that arrive while the call still rings are kept but not applied: no
    // remote description is set and no answer goes out without the user's consent. Rejecting drops
    // them and sends just the reject; accepting applies the kept offer first and the candidate
    // after it.
    void anOfferBeforeAcceptWaitsForTheUser()
    {
        QFETCH(bool, accept);
        ChatPrivateVideoWidget *screen = open(false);
        prepared(screen);
        push(callFrame(FrameType::callOffer, kPeer, withContent(description("offer", "early"))));
        push(callFrame(FrameType::callCandidate, kPeer,
                   withContent({{"candidate", "candidate:9 1 UDP 1 127.0.0.1 50000 typ host"},
                                {"sdpMid", "0"},
                                {"sdpMLineIndex", 0}})));
        f->settle();
        QVERIFY(!pc()->remoteDescription());
        QVERIFY(sent().isEmpty());
        if (!accept) {
            screen->hangupButton()->click();
            TURN_VERIFY(!CallPipManager::instance().hasOverlay());
            QCOMPARE(sent(), QStringList{QStringLiteral("reject")});
            return;
        }
        screen->acceptButton()->click();
        TURN_VERIFY(screen->state().connected());
        QCOMPARE(pc()->remoteDescription()->sdp, sdpText("early"));
        // Just the first two requests are compared, since the callee's own candidates may follow
        // them. The accept has to reach the server before the answer.
        QCOMPARE(sent().mid(0, 2), (QStringList{QStringLiteral("accept"), QStringLiteral("answer")}));
        TURN_COMPARE(pc()->appliedCandidates.size(), 1);
    }

    // Accepting works before the peer connection exists. The offer and candidate that follow are
    // queued and applied, in that order, when the connection is made, and the offer is answered
    // once.
    void signalsBeforeTheConnectionAreKept()
    {
        // The ICE servers are slow: nothing exists to apply signals to yet.
        service().on("GET", QStringLiteral("/webrtc/config/iceServers"), [](const FakeRequest &) {
            return FakeResponse::envelope(200, QJsonObject{{QStringLiteral("iceServers"), QJsonArray()}})
                .withDelay(5000);
        });
        ChatPrivateVideoWidget *screen = open(false);
        screen->acceptButton()->click();
        TURN_COMPARE(requestsTo(QStringLiteral("accept")).size(), 1);
        push(callFrame(FrameType::callOffer, kPeer, withContent(description("offer", "before"))));
        push(callFrame(FrameType::callCandidate, kPeer,
                   withContent({{"candidate", "candidate:9 1 UDP 1 127.0.0.1 50000 typ host"},
                                {"sdpMid", "0"},
                                {"sdpMLineIndex", 0}})));
        QVERIFY(engine->connections().empty());
        // The reply's delay of 5000 ms runs on the manual clock, so this step is what delivers the
        // ICE servers and lets the connection be built.
        clock->advance(5s);
        TURN_VERIFY(screen->state().connected());
        QCOMPARE(pc()->remoteDescription()->sdp, sdpText("before"));
        TURN_COMPARE(pc()->appliedCandidates.size(), 1);
        QCOMPARE(requestsTo(QStringLiteral("answer")).size(), 1);
    }

    // With autoAccept the call never rings and accepts without a tap. The flag lives in a static
    // notifier, so the end of the call must lower it; otherwise the next incoming call would be
    // answered without asking.
    void autoAnswerBelongsToOneCall()
    {
        ChatPrivateVideoWidget *first = open(false, QStringLiteral("voice"), true);
        QCOMPARE(ringing, 0);
        QVERIFY(ChatPrivateVideoPage::autoAcceptNotifier().value());
        TURN_COMPARE(requestsTo(QStringLiteral("accept")).size(), 1);
        first->hangupButton()->click();
        TURN_VERIFY(!CallPipManager::instance().hasOverlay());
        QVERIFY(!ChatPrivateVideoPage::autoAcceptNotifier().value());
        // Qt delivers deferred deletions apart from ordinary posted events. Sending them here
        // destroys the first screen before the second opens, so nothing of it can add to the ring
        // count or the requests checked below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        service().clearRequests();

        ChatPrivateVideoWidget *second = open(false, QStringLiteral("voice"));
        TURN_COMPARE(second->state().statusText(), QStringLiteral("邀请你进行语音通话"));
        QCOMPARE(ringing, 1);
        f->settle();
        QVERIFY(sent().isEmpty());
    }

    // ---------------------------------------------------------------- events and ends

    void endsFromThePeer_data()
    {
        // Each row is a frame that ends the call and the toast it must give. A failure shows the
        // server's reason if there is one and a fixed text if not. A reason of 200 characters is
        // cut to 79 plus the ellipsis, 80 in all.
        QTest::addColumn<int>("type");
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<QString>("toast");
        QTest::newRow("rejected") << int(FrameType::callRejected) << QJsonObject() << "对方拒绝了您的通话请求";
        QTest::newRow("cancelled") << int(FrameType::callHangUp) << QJsonObject() << "对方取消了呼叫";
        QTest::newRow("failed, with a reason")
            << int(FrameType::callFailed) << QJsonObject{{"content", "对方正忙"}} << "对方正忙";
        QTest::newRow("failed, a long reason cut")
            << int(FrameType::callFailed) << QJsonObject{{"content", QString(200, QChar(u'长'))}}
            << QString(79, QChar(u'长')) + QChar(0x2026);
        QTest::newRow("failed") << int(FrameType::callFailed) << QJsonObject() << "通话失败";
        QTest::newRow("hung up") << int(FrameType::callPeerHungUp) << QJsonObject() << "对方已挂断，通话结束";
    }
    // When the peer or the server ends the call, the screen closes, stops ringing and frees its
    // connection but sends no hang-up of its own, since the other side already knows.
    void endsFromThePeer()
    {
        QFETCH(int, type);
        QFETCH(QJsonObject, extra);
        QFETCH(QString, toast);
        ChatPrivateVideoWidget *screen = open(true);
        prepared(screen);
        // Takes the setup request off the record, so that the empty list further down speaks of
        // the ending alone.
        service().clearRequests();
        // From somebody else it is nothing.
        push(callFrame(type, QStringLiteral("8"), extra));
        QVERIFY(CallPipManager::instance().hasOverlay());
        push(callFrame(type, kPeer, extra));
        QVERIFY(!CallPipManager::instance().hasOverlay());
        QCOMPARE(f->rest.toastText(), toast);
        f->settle();
        QVERIFY(sent().isEmpty());
        QVERIFY(engine->connections().empty());
        QCOMPARE(ringing, 0);
    }

    void aCandidateFromAnotherUserIsIgnored()
    {
        ChatPrivateVideoWidget *screen = open(true);
        connectCaller(screen);
        const QJsonObject candidate = withContent(
            {{"candidate", "candidate:9 1 UDP 1 127.0.0.1 50000 typ host"}, {"sdpMid", "0"}, {"sdpMLineIndex", 0}});
        // The stranger's candidate goes first. If it were taken, it would be counted by the time
        // the peer's is applied, and the second check after settle() catches one that comes late.
        push(callFrame(FrameType::callCandidate, QStringLiteral("8"), candidate));
        push(callFrame(FrameType::callCandidate, kPeer, candidate));
        TURN_COMPARE(pc()->appliedCandidates.size(), 1);
        f->settle();
        QCOMPARE(pc()->appliedCandidates.size(), 1);
    }

    void heartbeats_data()
    {
        QTest::addColumn<bool>("isHost");
        QTest::addColumn<bool>("connect");
        QTest::addColumn<int>("beats"); // in 30 s
        QTest::newRow("caller ringing") << true << false << 2;
        QTest::newRow("callee ringing") << false << false << 0;
        QTest::newRow("caller connected") << true << true << 2;
        QTest::newRow("callee connected") << false << true << 2;
    }
    // A beat is due every 15 s, so 30 s give two. A ringing callee sends none. A connected caller
    // still gives two and not four, which shows that connecting does not start a second timer
    // beside the one from the ringing.
    void heartbeats()
    {
        QFETCH(bool, isHost);
        QFETCH(bool, connect);
        QFETCH(int, beats);
        ChatPrivateVideoWidget *screen = open(isHost);
        if (connect && isHost)
            connectCaller(screen);
        else if (connect)
            connectCallee(screen);
        else
            prepared(screen);
        service().clearRequests();
        clock->advance(15s);
        clock->advance(15s);
        f->settle();
        QCOMPARE(requestsTo(QStringLiteral("heartbeat")).size(), beats);
    }

    // Covers a cancellation that arrives before the screen is there to hear it: the value is
    // already set when the screen starts, so waiting for a change alone would miss it. The overlay
    // is still there right after open() and closes a moment later, without a reject, as the caller
    // has already gone.
    void aCancellationPublishedBeforeTheScreenClosesIt()
    {
        ChatPrivateVideoPage::cancelledSessionNotifier().setValue(kSession);
        ChatPrivateVideoWidget *screen = open(false);
        QVERIFY(CallPipManager::instance().hasOverlay());
        TURN_VERIFY(!CallPipManager::instance().hasOverlay());
        QCOMPARE(f->rest.toastText(), QStringLiteral("对方已取消呼叫"));
        Q_UNUSED(screen);
        f->settle();
        QVERIFY(sent().isEmpty());
        QCOMPARE(ringing, 0);
    }

    void anEndPublishedWhileOpenClosesIt_data()
    {
        QTest::addColumn<bool>("elsewhere");
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("toast"); // empty: stays open
        QTest::newRow("cancelled") << false << kSession << "对方已取消呼叫";
        QTest::newRow("answered elsewhere") << true << kSession << "通话已在其他设备接听";
        QTest::newRow("another session") << false << "p2p_5_8" << "";
    }
    // The value counts for the session it names and for no other: "p2p_5_8" leaves the call for
    // "p2p_5_9" open. The overlay is checked without waiting, so the close has to happen while the
    // value is being set.
    void anEndPublishedWhileOpenClosesIt()
    {
        QFETCH(bool, elsewhere);
        QFETCH(QString, session);
        QFETCH(QString, toast);
        ChatPrivateVideoWidget *screen = open(false);
        prepared(screen);
        (elsewhere ? ChatPrivateVideoPage::otherDeviceAcceptedNotifier() : ChatPrivateVideoPage::cancelledSessionNotifier())
            .setValue(session);
        QCOMPARE(CallPipManager::instance().hasOverlay(), toast.isEmpty());
        if (!toast.isEmpty())
            QCOMPARE(f->rest.toastText(), toast);
    }

    // Closing through the manager is not a hang-up by the user: no request and no toast, but the
    // connection, ring tone, screen and timers must all go.
    void anOutsideCloseReleasesEverythingQuietly()
    {
        // Taken before the screen opens, so the comparison at the end shows that each timer the
        // call started is gone.
        const int before = clock->activeTimers();
        ChatPrivateVideoWidget *screen = open(true);
        connectCaller(screen);
        QPointer<ChatPrivateVideoWidget> guard(screen);
        f->settle();
        service().clearRequests();
        CallPipManager::instance().close();
        QVERIFY(engine->connections().empty());
        QCOMPARE(ringing, 0);
        QCOMPARE(f->rest.toastText(), QString());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!guard);
        f->settle();
        QCOMPARE(clock->activeTimers(), before);
        // A full minute covers both the 15 s heartbeat and the caller's 60 s limit; one that had
        // survived the close would send a request here.
        clock->advance(60s);
        f->settle();
        QVERIFY(sent().isEmpty());
    }

    // The devices are captured before the setup request, so when that fails the peer is never rung
    // and there is nothing to cancel. The toast is compared by its beginning because the error's
    // own text follows the colon.
    void aCaptureFailureSendsNothing()
    {
        engine->script.failCapture = true;
        open(true);
        TURN_VERIFY(!CallPipManager::instance().hasOverlay());
        QVERIFY(f->rest.toastText().startsWith(QStringLiteral("获取麦克风或摄像头失败: ")));
        f->settle();
        QVERIFY(sent().isEmpty());
    }

    // The toast is the fixed text, not the message the server sent with its 500.
    void aFailedSetupCloses()
    {
        service().on("POST", QStringLiteral("/webrtc/private/setup"), [](const FakeRequest &) {
            return FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("对方不在线"));
        });
        open(true);
        TURN_VERIFY(!CallPipManager::instance().hasOverlay());
        QCOMPARE(f->rest.toastText(), QStringLiteral("发起呼叫失败"));
    }

    // ---------------------------------------------------------------- the screen

    void thePeersNameOrItsId_data()
    {
        // The first row stores both a remark and a user, which shows that the remark wins over the
        // cached name. With neither, the peer's id stands in.
        QTest::addColumn<bool>("friendRow");
        QTest::addColumn<bool>("userRow");
        QTest::addColumn<QString>("name");
        QTest::newRow("a friend's remark") << true << true << "老同学";
        QTest::newRow("a cached user") << false << true << "小九";
        QTest::newRow("nobody known") << false << false << "9";
    }
    void thePeersNameOrItsId()
    {
        QFETCH(bool, friendRow);
        QFETCH(bool, userRow);
        QFETCH(QString, name);
        if (friendRow) {
            // The insert runs on the database worker, so the test waits for it; otherwise the
            // screen could look up the name before the row exists.
            testing::waitFor(f->db.worker().run([](SqlConnection &c) {
                rows::insert(c, rows::friendRow(kMe, kPeer, {.remarkNickName = QStringLiteral("老同学")}));
            }));
        }
        if (userRow)
            testing::waitFor(f->db.saveUser(rows::user(kPeer, QStringLiteral("小九"))));
        ChatPrivateVideoWidget *screen = open(false, QStringLiteral("voice"));
        TURN_COMPARE(screen->shownName(), name);
        if (name != kPeer)
            QCOMPARE(CallPipManager::instance().state().targetName, name);
    }

    void cameraControls()
    {
        // A video call has three controls, where the voice call has two. The button pointers are
        // fetched once and used throughout, so the buttons must change their texts in place rather
        // than be replaced.
        ChatPrivateVideoWidget *screen = open(true);
        connectCaller(screen);
        QList<QAbstractButton *> controls = screen->shownControls();
        QCOMPARE(controls.size(), 3);
        QCOMPARE(controls.at(0)->text(), QStringLiteral("静音"));
        QCOMPARE(controls.at(1)->text(), QStringLiteral("关闭摄像头"));
        QCOMPARE(controls.at(2)->text(), QStringLiteral("翻转镜头"));
        QVERIFY(screen->showsRemoteVideo());
        QVERIFY(!screen->showsPeerBlock());
        // A switch that works, one that fails.
        controls.at(2)->click();
        TURN_COMPARE(engine->cameraSwitches, 1);
        TURN_VERIFY(!screen->state().frontCamera());
        // The failed switch gives a toast and does not add to cameraSwitches, so the count stays
        // at 1 from here on.
        engine->script.failSwitchCamera = true;
        controls.at(2)->click();
        TURN_COMPARE(f->rest.toastText(), QStringLiteral("翻转摄像头失败"));
        // Camera off: the tile instead of the preview, the card told, and no switching.
        controls.at(1)->click();
        QCOMPARE(controls.at(1)->text(), QStringLiteral("已关摄像头"));
        QVERIFY(screen->showsCameraOffTile());
        QVERIFY(!screen->showsPreview());
        QVERIFY(CallPipManager::instance().state().isCameraOff);
        // Switching is made to work again before the click with the camera off. A count that stays
        // at 1 then means the click was refused, not that the engine failed.
        engine->script.failSwitchCamera = false;
        controls.at(2)->click();
        f->settle();
        QCOMPARE(engine->cameraSwitches, 1);
        // Muting comes on top of the camera being off. Both are needed for the last check, which
        // wants the audio and the video track disabled alike.
        controls.at(0)->click();
        QCOMPARE(controls.at(0)->text(), QStringLiteral("已静音"));
        // What the peer gets: silence and no picture.
        for (const auto &track : pc()->sentTracks())
            QVERIFY(!track->enabled());
    }

    // Minimising keeps the call: the overlay stays and just its state changes.
    void theMinimiseButtonShrinksTheCall()
    {
        ChatPrivateVideoWidget *screen = open(true);
        screen->minimiseButton()->click();
        QVERIFY(CallPipManager::instance().state().minimised);
        QVERIFY(CallPipManager::instance().hasOverlay());
    }

    // Takes four pictures in each theme, from one outgoing video call and one incoming voice call.
    // The peer is stored first so that the pictures show a name instead of the id.
    void screenshots()
    {
        testing::waitFor(f->db.saveUser(rows::user(kPeer, QStringLiteral("韩梅梅"))));
        f->rest.window.show();
        for (const bool dark : {false, true}) {
            AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
            const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
            // Pending events are processed first so that layout and painting catch up with the
            // last change. The theme is added to the name, as in
            // private_call_connected_video_dark, so the two rounds don't overwrite each other.
            const auto shot = [&](const QString &name) {
                QCoreApplication::processEvents();
                QVERIFY(testing::saveScreenshot(f->rest.window, name + QLatin1Char('_') + theme));
            };
            // Closes the call and delivers the deferred deletion at once, so the next call starts
            // with an empty layer and without the old screen.
            const auto end = [&]() {
                CallPipManager::instance().close();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                f->settle();
            };
            ChatPrivateVideoWidget *screen = open(true);
            prepared(screen);
            shot(QStringLiteral("private_call_ringing_out_video"));
            connectCaller(screen);
            // Being connected does not yet mean that the remote picture is there; without this
            // wait the screenshot could be taken before the stream is attached.
            TURN_VERIFY(screen->state().remoteRenderer() && screen->state().remoteRenderer()->hasStream());
            shot(QStringLiteral("private_call_connected_video"));
            end();
            screen = open(false, QStringLiteral("voice"));
            TURN_COMPARE(screen->shownName(), QStringLiteral("韩梅梅"));
            TURN_COMPARE(screen->state().statusText(), QStringLiteral("邀请你进行语音通话"));
            shot(QStringLiteral("private_call_ringing_in_voice"));
            connectCallee(screen);
            clock->advance(75s);
            shot(QStringLiteral("private_call_connected_voice"));
            end();
        }
        // The theme is set on the application, not on this window, so it would carry over into the
        // tests that run after this one.
        AppThemes::apply(*qApp, AppThemes::lightTheme());
    }

    // At the window's initial size the call goes straight into the layer and no route is pushed.
    // The second startCall() names another peer and mode but must leave the running screen in
    // place, which the comparison of the pointers shows.
    void startCallOnTheDesktopGoesIntoTheLayer()
    {
        PageRegistry registry;
        registerCallRoutes(registry);
        ChatPrivateVideoPage::startCall(&f->rest.window, true, QStringLiteral("voice"), kSession, kPeer);
        QVERIFY(CallPipManager::instance().hasOverlay());
        auto *screen = qobject_cast<ChatPrivateVideoWidget *>(CallPipManager::instance().overlay()->callScreen());
        QVERIFY(screen);
        QVERIFY(screen->state().isShown());
        // A second call changes nothing.
        ChatPrivateVideoPage::startCall(&f->rest.window, false, QStringLiteral("video"), kSession, QStringLiteral("8"));
        QCOMPARE(CallPipManager::instance().overlay()->callScreen(), screen);
        QCOMPARE(f->rest.pushes, QStringList());
        // The hook is static and outlives the local registry, so it is cleared before the next
        // test.
        ChatPrivateVideoPage::setStartCallHook({});
    }

    void thePlaceholderRoutePutsItsCallIntoTheLayer()
    {
        PageRegistry registry;
        registerCallRoutes(registry);
        f->rest.window.resize(600, 800);
        const RouteArgs args{{QStringLiteral("mode"), QStringLiteral("voice")},
                             {QStringLiteral("sessionId"), kSession},
                             {QStringLiteral("targetId"), kPeer},
                             {QStringLiteral("isHost"), true},
                             {QStringLiteral("autoAccept"), false}};
        QWidget *page = registry.build(QStringLiteral("/chat_private_video"), args);
        QVERIFY(page);
        page->setParent(&f->rest.window);
        // Once drawn it hands its call to the layer.
        QVERIFY(!CallPipManager::instance().hasOverlay());
        TURN_VERIFY(CallPipManager::instance().hasOverlay());
        auto *screen = qobject_cast<ChatPrivateVideoWidget *>(CallPipManager::instance().overlay()->callScreen());
        QVERIFY(screen);
        QCOMPARE(screen->state().arguments().targetId, kPeer);
        // Back minimises; pushed again to bring the call back, it only stands in.
        QVERIFY(dynamic_cast<PageNavigator *>(page)->canPop());
        dynamic_cast<PageNavigator *>(page)->pop(QVariant());
        QVERIFY(CallPipManager::instance().state().minimised);
        QWidget *again = registry.build(QStringLiteral("/chat_private_video"), args);
        again->setParent(&f->rest.window);
        // Gives the second page its chance to hand over a call. The screen in the layer must stay
        // the same object, so the running call is neither replaced nor started again.
        QCoreApplication::processEvents();
        QCOMPARE(CallPipManager::instance().overlay()->callScreen(), screen);
        // With the call on its card, or over, back leaves the placeholder as any page.
        QVERIFY(!dynamic_cast<PageNavigator *>(again)->canPop());
        CallPipManager::instance().close();
        QVERIFY(!dynamic_cast<PageNavigator *>(page)->canPop());
        ChatPrivateVideoPage::setStartCallHook({});
    }

    // At 600 pixels wide the call goes through a route instead, and the layer stays empty because
    // the push is just recorded here. The ids contain an ampersand on purpose: "a&b" has to become
    // "a%26b", or the query would be split in the middle of the id.
    void startCallOnANarrowWindowPushesTheRoute()
    {
        PageRegistry registry;
        registerCallRoutes(registry);
        f->rest.window.resize(600, 800);
        ChatPrivateVideoPage::startCall(&f->rest.window, true, QStringLiteral("voice"), QStringLiteral("p2p_5_a&b"),
                                        QStringLiteral("a&b"));
        QVERIFY(!CallPipManager::instance().hasOverlay());
        QCOMPARE(f->rest.pushes,
                 QStringList{QStringLiteral(
                     "/chat_private_video?mode=voice&sessionId=p2p_5_a%26b&targetId=a%26b&isHost=true&autoAccept=false")});
        ChatPrivateVideoPage::setStartCallHook({});
    }
};

// Supplies main() with the Qt application and runs the private slots, pairing each test with the
// slot of the same name ending in _data. The .moc include after it is needed because the Q_OBJECT
// class is defined in a source file, not in a header.
QTEST_MAIN(TestPrivateCall)
#include "test_private_call.moc"
