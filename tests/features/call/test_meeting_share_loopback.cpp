// The meeting page's screen share on the real engine: a bare webrtcbin page offers, the service
// answers with the screen (the test picture, or the X11 screen of the virtual display that
// tests/support/with-xvfb starts), the pictures reach the page, the page's channel reaches the
// service, and a stop lets go of the channel and of every pipeline.
#include "core/webrtc/gst_engine.h"
#include "features/call/services/call_engine.h"
#include "features/call/services/meeting_helper_peer_service.h"
#include "support/bare_page_offerer.h"
#include "support/wait_for.h"

#include <QJsonObject>
#include <QTest>

#include <gst/sdp/sdp.h>

#include <optional>

using namespace std::chrono_literals;

namespace {

// What the answer says, per m-line kind.
struct AnswerFacts {
    int videoLines = 0;
    bool videoSendOnly = false;
    int candidates = 0;
    int loopbackCandidates = 0;
};

AnswerFacts factsOf(const QString &sdp)
{
    AnswerFacts f;
    GstSDPMessage *message = nullptr;
    if (gst_sdp_message_new_from_text(sdp.toUtf8().constData(), &message) != GST_SDP_OK)
        return f;
    for (guint i = 0; i < gst_sdp_message_medias_len(message); ++i) {
        const GstSDPMedia *media = gst_sdp_message_get_media(message, i);
        if (g_strcmp0(gst_sdp_media_get_media(media), "video") == 0) {
            ++f.videoLines;
            f.videoSendOnly = gst_sdp_media_get_attribute_val(media, "sendonly") != nullptr;
        }
        for (guint a = 0; a < gst_sdp_media_attributes_len(media); ++a) {
            const GstSDPAttribute *attribute = gst_sdp_media_get_attribute(media, a);
            if (g_strcmp0(attribute->key, "candidate") != 0)
                continue;
            ++f.candidates;
            if (QString::fromUtf8(attribute->value).contains(QStringLiteral(" 127.0.0.1 ")))
                ++f.loopbackCandidates;
        }
    }
    gst_sdp_message_free(message);
    return f;
}

} // namespace

class TestMeetingShareLoopback final : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { CallEngine::installInstance(nullptr); }

    void sharesTheScreenWithThePage_data()
    {
        QTest::addColumn<bool>("testMedia");
        QTest::newRow("test picture") << true;
        QTest::newRow("X11 screen") << false;
    }
    void sharesTheScreenWithThePage()
    {
        QFETCH(bool, testMedia);
        if (!testMedia) {
            if (qEnvironmentVariableIsEmpty("DISPLAY"))
                QSKIP("no X display: run through tests/support/with-xvfb");
            // The virtual display's screen is the one shared, even when run from a Wayland desktop.
            qunsetenv("WAYLAND_DISPLAY");
            qunsetenv("XDG_SESSION_TYPE");
        }
        QCOMPARE(webrtc::GstEngine::livePipelines(), 0);
        webrtc::GstEngine engine(webrtc::GstEngineOptions{.testMedia = testMedia});
        CallEngine::installInstance(&engine);
        MeetingHelperPeerService service;
        testing::BarePageOfferer page;

        const QString offer = page.offer();
        QVERIFY2(!offer.isEmpty(), "the page gathered nothing");
        QVERIFY(offer.contains(QStringLiteral("a=candidate:")));
        QJsonObject reply;
        try {
            reply = testing::waitFor(service.handleLocalSdpExchange(offer, QStringLiteral("offer")));
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        QCOMPARE(reply.value(QStringLiteral("type")).toString(), QStringLiteral("answer"));
        const QString answer = reply.value(QStringLiteral("sdp")).toString();
        const AnswerFacts facts = factsOf(answer);
        QCOMPARE(facts.videoLines, 1);
        QVERIFY(facts.videoSendOnly);
        QVERIFY2(facts.candidates > 0, "the answer carries no candidates");
        // Test media reaches 127.0.0.1 on every machine; the X11 case uses the machine's own addresses.
        if (testMedia)
            QVERIFY(facts.loopbackCandidates > 0);

        // The page's own video line carries the screen: the service added none beside it.
        QVERIFY(service.connection());
        const auto lines = service.connection()->transceivers();
        QCOMPARE(int(lines.size()), 1);
        QCOMPARE(lines.front()->receiverKind(), std::optional<webrtc::MediaKind>(webrtc::MediaKind::Video));
        QCOMPARE(lines.front()->senderKind(), std::optional<webrtc::MediaKind>(webrtc::MediaKind::Video));
        QCOMPARE(lines.front()->direction(), webrtc::TransceiverDirection::SendOnly);

        QVERIFY(page.applyAnswer(answer));
        QVERIFY2(testing::turnUntil([&] { return page.frames() >= 10; }, 30s),
                 qPrintable(QStringLiteral("%1 pictures arrived").arg(page.frames())));
        // The share's test picture is blue, not the camera's bars.
        if (testMedia)
            QVERIFY2(page.blueness() > 100, qPrintable(QStringLiteral("blue less red %1").arg(page.blueness())));
        QVERIFY(testing::turnUntil([&] { return page.channelOpened() && service.audioChannel(); }, 10s));
        QCOMPARE(service.audioChannel()->label(), QStringLiteral("audioChannel"));
        QCOMPARE(service.audioChannel()->state(), webrtc::DataChannelState::Open);
        // No desktop sound is captured, so nothing about it is ever told.
        QCOMPARE(page.messages(), 0);

        // What the engine holds for a share: the capture and the connection.
        QCOMPARE(webrtc::GstEngine::livePipelines(), 2);
        testing::waitFor(service.stopScreenShare());
        QVERIFY(!service.audioChannel());
        QVERIFY(!service.connection());
        QVERIFY(!service.holdsStream());
        QVERIFY2(testing::turnUntil([&] { return page.channelClosed(); }, 10s), "the page never saw its channel close");
        QCOMPARE(page.messages(), 0);
        TURN_COMPARE(webrtc::GstEngine::livePipelines(), 0);
    }
};

QTEST_MAIN(TestMeetingShareLoopback)
#include "test_meeting_share_loopback.moc"
