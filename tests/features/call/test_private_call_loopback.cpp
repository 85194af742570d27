// Two call screens in one process on the real engine (test pictures and tone, 127.0.0.1): A
// calls B, a mirror of the service turns each request into the event the other side reads,
// both connect and see pictures, and a hang-up ends the other side's call.
#include "core/webrtc/gst_engine.h"
#include "core/webrtc/video_renderer.h"
#include "features/call/providers/call_pip_manager.h"
#include "features/call/providers/chat_private_video_page.h"
#include "features/call/services/call_engine.h"
#include "features/call/services/ringtone_player.h"
#include "features/call/widgets/chat_private_video_widget.h"
#include "shared/widgets/overlay_layer.h"
#include "support/mirror_call_relay.h"
#include "support/session_fixture.h"
#include "support/silent_ringtone.h"
#include "support/wait_for.h"

#include <QAbstractButton>
#include <QJsonDocument>
#include <QTimer>
#include <QTest>

#include <memory>

namespace {

const QString kA = QStringLiteral("5");
const QString kB = QStringLiteral("9");
const QString kSession = QStringLiteral("p2p_5_9");

} // namespace

// QTest calls init() and cleanup() around each data row, so the video and the voice call start
// from fresh objects, and the row's last check, in cleanup(), is that no pipeline is left.
class TestPrivateCallLoopback final : public QObject {
    Q_OBJECT

    std::unique_ptr<SessionFixture> f;
    // Owned here, while CallEngine is given the raw pointer; cleanup() therefore takes that
    // pointer out before it resets this.
    std::unique_ptr<webrtc::GstEngine> engine;
    std::unique_ptr<MirrorCallRelay> relay;
    std::unique_ptr<QWidget> bWindow;

private slots:
    void init()
    {
        OverlayLayer::setAnimationsEnabled(false);
        f = std::make_unique<SessionFixture>();
        f->rest.window.resize(1000, 760);
        // The process has one active user, so B's screen too runs while A is the active one; who B
        // is comes from the constructor arguments and the relay.
        CurrentUserNotifier::setActiveUserId(kA);
        engine = std::make_unique<webrtc::GstEngine>(webrtc::GstEngineOptions{.testMedia = true});
        CallEngine::installInstance(engine.get());
        RingtonePlayer::setFactory([]() { return std::make_unique<SilentRingtone>(); });
        relay = std::make_unique<MirrorCallRelay>(*f, kA, kB);
        // Reached through static functions, these two notifiers outlive a row; a value left by an
        // earlier call would still be there for the next screens.
        ChatPrivateVideoPage::cancelledSessionNotifier().setValue(std::nullopt);
        ChatPrivateVideoPage::otherDeviceAcceptedNotifier().setValue(std::nullopt);
        bWindow = std::make_unique<QWidget>();
        bWindow->resize(380, 640);
    }

    void cleanup()
    {
        CallPipManager::instance().close();
        bWindow.reset();
        // deleteLater() leaves widgets alive until this event is delivered, and the count of live
        // pipelines below must come after they are gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        f->settle();
        TURN_COMPARE(webrtc::GstEngine::livePipelines(), 0);
        RingtonePlayer::setFactory({});
        // The order matters: the raw pointer goes before the engine it names, and the relay before
        // the fixture it was built over.
        CallEngine::installInstance(nullptr);
        relay.reset();
        f.reset();
        engine.reset();
    }

    void aCallsBAndHangsUp_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("video") << "video";
        QTest::newRow("voice") << "voice";
    }
    void aCallsBAndHangsUp()
    {
        QFETCH(QString, mode);
        // A's screen is the call layer's; B's stands in a window of its own.
        auto *a = new ChatPrivateVideoWidget({mode, kSession, kB, true, false});
        CallPipManager::instance().showPrivateCall(a, &f->rest.window, true, mode, kB);
        a->start();
        // The fourth field is false here and true for A: B is the called side. The window is the
        // parent and deletes this screen in cleanup().
        auto *b = new ChatPrivateVideoWidget({mode, kSession, kA, false, false}, bWindow.get());
        b->resize(bWindow->size());
        b->start();

        // Nothing here shows bWindow, so isVisible() would be false for its children in any case;
        // isHidden() tells the button's own state.
        TURN_VERIFY(!b->acceptButton()->isHidden() && b->state().statusText().startsWith(QStringLiteral("邀请你进行")));
        b->acceptButton()->click();
        QVERIFY(testing::turnUntil([&] { return a->state().connected() && b->state().connected(); },
                                   std::chrono::seconds(20)));
        if (mode == QLatin1String("video")) {
            QVERIFY(testing::turnUntil(
                [&] {
                    return a->state().remoteRenderer()->framesReceived() > 0
                        && b->state().remoteRenderer()->framesReceived() > 0;
                },
                std::chrono::seconds(20)));
            QVERIFY(CallPipManager::instance().state().remoteRenderer == a->state().remoteRenderer());
        }
        // A hears B's tone; B mutes and A hears silence.
        QVERIFY(testing::turnUntil([&] { return a->state().remoteAudioLevelDb().value_or(-200) > -40; },
                                   std::chrono::seconds(10)));
        b->state().toggleMute();
        // The fallbacks differ so that a missing level passes neither wait: -200 is not above -40
        // for the tone, and 0 is not below -90 for the silence.
        QVERIFY(testing::turnUntil([&] { return a->state().remoteAudioLevelDb().value_or(0) < -90; },
                                   std::chrono::seconds(10)));
        // The duration runs on both sides.
        QVERIFY(testing::turnUntil([&] { return a->state().callSeconds() >= 1 && b->state().callSeconds() >= 1; },
                                   std::chrono::seconds(5)));

        QString aEnd;
        QString bEnd;
        // Connected before the click that sets the closing off. Each reason is copied while the
        // signal is delivered, as the screen may be gone when the comparisons run.
        connect(&a->state(), &ChatPrivateVideoWidgetState::closed, this, [&aEnd, s = &a->state()] { aEnd = s->endReason(); });
        connect(&b->state(), &ChatPrivateVideoWidgetState::closed, this, [&bEnd, s = &b->state()] { bEnd = s->endReason(); });
        a->hangupButton()->click();
        TURN_VERIFY(!CallPipManager::instance().hasOverlay());
        // Only the screen reads the frame here: it closes with its own words.
        TURN_COMPARE(bEnd, QStringLiteral("对方已挂断，通话结束"));
        QCOMPARE(aEnd, QStringLiteral("通话已结束"));
        // One hang-up request for the two screens: B, ended by the event, sends none of its own.
        QCOMPARE(f->rest.service.requestsTo(QStringLiteral("/webrtc/private/handup")).size(), 1);
    }
};

QTEST_MAIN(TestPrivateCallLoopback)
#include "test_private_call_loopback.moc"
