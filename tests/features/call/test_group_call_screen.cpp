// The group call screen over its state, on the fake engine and the fake service: the tile grid,
// what each tile shows, the bars and controls, and the route that puts the call in the layer.
#include "app/app_router.h"
#include "app/my_app.h"
#include "core/common/frame_type.h"
#include "core/webrtc/video_renderer.h"
#include "features/call/models/group_call_rules.h"
#include "features/call/pages/call_routes.h"
#include "features/call/providers/call_pip_manager.h"
#include "features/call/providers/chat_group_video_page.h"
#include "features/call/providers/chat_private_video_page.h"
#include "features/call/services/call_engine.h"
#include "features/call/widgets/chat_group_video_widget.h"
#include "shared/navigation/back_gesture.h"
#include "shared/navigation/page_registry.h"
#include "shared/navigation/route_builder.h"
#include "shared/widgets/call_round_button.h"
#include "shared/widgets/overlay_layer.h"
#include "shared/widgets/video_view.h"
#include "support/call_rig.h"
#include "support/call_signals.h"
#include "support/fake_webrtc_engine.h"
#include "support/manual_clock.h"
#include "support/pictures.h"
#include "support/session_fixture.h"
#include "support/wait_for.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <memory>

using namespace std::chrono_literals;

namespace {

const QString kMe = QStringLiteral("5");
const QString kGroup = QStringLiteral("12");

// Ties the frame to kGroup, the group that open() shows; the type and sender vary by test.
QJsonObject groupFrame(int type, const QString &sender, const QJsonObject &content)
{
    return testing::groupCallFrame(type, sender, kGroup, content);
}

// Says who joined and under what name, but nothing about devices. A member known only from this
// frame starts behind the placeholder until a device frame says otherwise.
QJsonObject joinFrame(const QString &sender, const QString &nickName)
{
    return groupFrame(FrameType::groupCallMemberJoined, sender,
                      {{QStringLiteral("id"), sender}, {QStringLiteral("nickName"), nickName}});
}

// Carries a session description and no name, so a sender that is in no list falls back to the
// label "成员" with its devices taken as on.
QJsonObject offerFrame(const QString &sender)
{
    return groupFrame(FrameType::groupCallOffer, sender, testing::sdpObject(QStringLiteral("offer"), sender));
}

// Both flags travel together, so changing one means stating the other as well. The key is spelled
// isMicroPhone, with a capital P.
QJsonObject deviceFrame(const QString &sender, bool camera, bool microphone)
{
    return groupFrame(FrameType::groupCallMediaState, sender,
                      {{QStringLiteral("isCamera"), camera}, {QStringLiteral("isMicroPhone"), microphone}});
}

} // namespace

// Every screen here goes through the CallPipManager singleton, as in the app, while the rig
// underneath is built anew for each test.
class TestGroupCallScreen final : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::CallRig> rig;
    // This pointer and the two below borrow from the rig: init() sets them, and they are invalid
    // once cleanup() has dropped it.
    ManualClock *clock = nullptr;
    SessionFixture *f = nullptr;
    testing::FakeWebRtcEngine *engine = nullptr;

    FakeService &service() { return f->rest.service; }
    // Takes the last part of the path: "join" finds the requests to /webrtc/group/join.
    QList<FakeRequest> requestsTo(const QString &action) const
    {
        return f->rest.service.requestsTo(QStringLiteral("/webrtc/group/") + action);
    }

    // The screen is handed to the manager's layer before start(), so it already has its place when
    // the call begins to run. The default arguments describe a call this user started with an
    // empty member list.
    ChatGroupVideoWidget *open(bool isHost, const QString &inviterId = kMe, const QString &userInfos = QStringLiteral("[]"))
    {
        auto *screen = new ChatGroupVideoWidget({kGroup, inviterId, isHost, userInfos, false});
        CallPipManager::instance().showGroupCall(screen, &f->rest.window, kGroup);
        screen->start();
        return screen;
    }
    // Until the camera is open: the preview is the mirrored capture.
    void captured(ChatGroupVideoWidget *screen)
    {
        // The renderer has to exist before its mirror flag can be read, hence the order in the
        // condition. A host joins without accepting anything, so for a host the wait runs on until
        // joined; an invitee would never get there by itself.
        TURN_VERIFY(screen->state().localRenderer() && screen->state().localRenderer()->mirror());
        if (screen->state().arguments().isHost)
            TURN_VERIFY(screen->state().joined());
    }
    // On return the camera is open and the host is in the call, so tests can push member frames
    // straight away.
    ChatGroupVideoWidget *openHost(const QString &userInfos = QStringLiteral("[]"))
    {
        ChatGroupVideoWidget *screen = open(true, kMe, userInfos);
        captured(screen);
        return screen;
    }
    // Invited by 9, not joined yet.
    ChatGroupVideoWidget *openWaiting()
    {
        ChatGroupVideoWidget *screen = open(false, QStringLiteral("9"));
        captured(screen);
        f->settle();
        return screen;
    }

    // Emits the link's own signal in place of a network message. Several tests check the tiles on
    // the very next line, so they rely on the frame being handled before emit returns.
    void push(const QJsonObject &frame) { emit f->link.messageStream(frame); }

private slots:
    void init()
    {
        rig = std::make_unique<testing::CallRig>(kMe);
        clock = &rig->clock;
        f = &rig->f;
        engine = &rig->engine;
        // Both notifiers are static and outlive the rig, so a value left by one test would steer
        // the call in the next.
        ChatGroupVideoPage::otherDeviceAcceptedNotifier().setValue(std::nullopt);
        ChatGroupVideoPage::autoAcceptNotifier().setValue(false);
    }

    void cleanup()
    {
        // Frees the clock, fixture and engine the raw pointers refer to; they must not be used
        // again before the next init().
        rig.reset();
    }

    // ---------------------------------------------------------------- the grid

    void columnsByTileCount_data()
    {
        // The rows sit around the steps: 2 to 4 tiles share two columns, the fifth brings a third,
        // and 7 tiles still have three.
        QTest::addColumn<int>("tiles");
        QTest::addColumn<int>("columns");
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("2") << 2 << 2;
        QTest::newRow("4") << 4 << 2;
        QTest::newRow("5") << 5 << 3;
        QTest::newRow("7") << 7 << 3;
    }
    void columnsByTileCount()
    {
        QFETCH(int, tiles);
        QFETCH(int, columns);
        QCOMPARE(GroupCallRules::columns(tiles), columns);
    }

    void tileRects_data()
    {
        // The expected numbers rest on 60 above the grid, 140 below it, and 12 at the sides and
        // between tiles. In the first row 172 wide gives 172 / 0.8 = 215 high, and the second line
        // of tiles starts at 60 + 215 + 12 = 287.
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<int>("tiles");
        QTest::addColumn<QRectF>("first");
        QTest::addColumn<QRectF>("last");
        // Wide enough: two columns of (380 - 24 - 12) / 2 = 172 filling the width.
        QTest::newRow("two rows fit") << QSizeF(380, 1000) << 4 << QRectF(12, 60, 172, 215)
                                      << QRectF(196, 287, 172, 215);
        // Rows at most (500 - 60 - 140 - 12) / 2 = 144 high: 115.2 wide, the pair centred.
        QTest::newRow("rows too high, shrunk and centred")
            << QSizeF(380, 500) << 4 << QRectF(68.8, 60, 115.2, 144) << QRectF(196, 216, 115.2, 144);
        // Height is the limit here: 400 - 60 - 140 = 200, so the width is 200 * 0.8 = 160 and the
        // left edge (1000 - 160) / 2 = 420.
        QTest::newRow("one tile in a wide view") << QSizeF(1000, 400) << 1 << QRectF(420, 60, 160, 200)
                                                 << QRectF(420, 60, 160, 200);
        // 150 - 60 - 140 is negative, so the tiles shrink to nothing rather than to a negative
        // size. The gaps remain: the pair is 12 wide, centred from (380 - 12) / 2 = 184, and the
        // second line starts at 60 + 12 = 72. The third tile stands in the first column, so a
        // short last line is not centred by itself.
        QTest::newRow("no room above the controls") << QSizeF(380, 150) << 3 << QRectF(184, 60, 0, 0)
                                                     << QRectF(184, 72, 0, 0);
    }
    void tileRects()
    {
        QFETCH(QSizeF, size);
        QFETCH(int, tiles);
        QFETCH(QRectF, first);
        QFETCH(QRectF, last);
        const QList<QRectF> rects = GroupCallRules::tileRects(size, tiles);
        // Checked before first() and last(), which need a list that is not empty.
        QCOMPARE(rects.size(), tiles);
        QCOMPARE(rects.first(), first);
        QCOMPARE(rects.last(), last);
        // Whatever limits the size, the shape must hold. The 1 is added on both sides because
        // qFuzzyCompare does not work against zero, and the row without room has zero sizes.
        for (const QRectF &r : rects)
            QVERIFY(qFuzzyCompare(1 + r.width(), 1 + GroupCallRules::kWidthToHeight * r.height()));
    }

    void tilesFollowTheMembers_data()
    {
        // The tile count is the members plus the own tile: two joins and two offers make 2 + 2 + 1
        // = 5, which is also where the third column begins.
        QTest::addColumn<QStringList>("joins");
        QTest::addColumn<QStringList>("offers");
        QTest::addColumn<int>("tiles");
        QTest::addColumn<int>("columns");
        QTest::newRow("alone") << QStringList() << QStringList() << 1 << 1;
        QTest::newRow("three joined") << QStringList{"6", "7", "8"} << QStringList() << 4 << 2;
        QTest::newRow("four, joined and offering") << QStringList{"6", "7"} << QStringList{"8", "9"} << 5 << 3;
    }
    void tilesFollowTheMembers()
    {
        QFETCH(QStringList, joins);
        QFETCH(QStringList, offers);
        QFETCH(int, tiles);
        QFETCH(int, columns);
        ChatGroupVideoWidget *screen = openHost();
        // Joins go in before offers, and the order is checked below: members keep the order in
        // which they were first heard of, whichever frame brought them.
        for (const QString &id : joins)
            push(joinFrame(id, QStringLiteral("成员") + id));
        for (const QString &id : offers)
            push(offerFrame(id));
        TURN_COMPARE(screen->tileCount(), tiles);
        QCOMPARE(screen->columnCount(), columns);
        QCOMPARE(screen->tileLabel(0), QStringLiteral("我"));
        QVERIFY(screen->tileMirrored(0));
        QCOMPARE(screen->tileRenderer(0), screen->state().localRenderer());
        const QStringList order = joins + offers;
        // Tile 0 is the user's own, so member i stands at tile i + 1.
        for (int i = 0; i < order.size(); ++i) {
            QCOMPARE(screen->state().memberIds().at(i), order.at(i));
            QVERIFY(!screen->tileMirrored(i + 1));
        }
        // The grid stays between the title bar and the controls.
        QCOMPARE(screen->tileGeometry(0).top(), 60);
        QVERIFY(screen->tileGeometry(tiles - 1).bottom() < screen->height() - 140);
    }

    void aLeavingMemberTakesOnlyItsTile()
    {
        ChatGroupVideoWidget *screen = openHost();
        for (const char *id : {"6", "7", "8"})
            push(joinFrame(QString::fromLatin1(id), QStringLiteral("成员") + QLatin1String(id)));
        TURN_COMPARE(screen->tileCount(), 4);
        // Finds a view by the renderer it shows, not by its index, because the indexes shift when
        // a member leaves.
        const auto viewOf = [screen](const QString &id) -> VideoView * {
            for (VideoView *v : screen->findChildren<VideoView *>()) {
                if (v->renderer() == screen->state().rendererOf(id))
                    return v;
            }
            return nullptr;
        };
        // QPointer turns null if the widget is deleted, so a view that was destroyed and rebuilt
        // for the same member cannot pass the comparison below.
        QPointer<VideoView> six(viewOf(QStringLiteral("6")));
        QPointer<VideoView> eight(viewOf(QStringLiteral("8")));
        QVERIFY(six && eight);
        // The content is empty: the sender alone says who left.
        push(groupFrame(FrameType::groupCallMemberLeft, QStringLiteral("7"), {}));
        QCOMPARE(screen->tileCount(), 3);
        QCOMPARE(screen->tileLabel(1), QStringLiteral("成员6"));
        // Member 8 moves up from tile 3 to tile 2.
        QCOMPARE(screen->tileLabel(2), QStringLiteral("成员8"));
        QCOMPARE(screen->columnCount(), 2);
        // The others keep their views; only the one that left is gone.
        QCOMPARE(viewOf(QStringLiteral("6")), six.data());
        QCOMPARE(viewOf(QStringLiteral("8")), eight.data());
        // The own view and two members. Counting children shows that the third member's view has
        // left the widget tree, not merely been hidden.
        QCOMPARE(screen->findChildren<VideoView *>().size(), 3);
    }

    // ---------------------------------------------------------------- a tile

    void anUnlistedMemberIsAMemberWithDevicesOn()
    {
        // The member list is empty and no join is pushed, so the offer alone has to create the
        // tile.
        ChatGroupVideoWidget *screen = openHost();
        push(offerFrame(QStringLiteral("8")));
        TURN_COMPARE(screen->tileCount(), 2);
        QCOMPARE(screen->tileLabel(1), QStringLiteral("成员"));
        QVERIFY(!screen->tileMicrophoneOff(1));
        QVERIFY(!screen->tileShowsPlaceholder(1));
        // The picture that arrives with the connection replaces the empty one.
        TURN_VERIFY(screen->state().rendererOf(QStringLiteral("8"))->hasStream());
        QCOMPARE(screen->tileRenderer(1), screen->state().rendererOf(QStringLiteral("8")));
    }

    void aMembersCameraAndMicrophone_data()
    {
        // What a missing camera flag means depends on where the member comes from: in the
        // invitation's list it counts as on, in a join as off.
        QTest::addColumn<QString>("userInfos");
        QTest::addColumn<bool>("byJoin"); // else by its offer
        QTest::addColumn<bool>("placeholder");
        QTest::newRow("listed, camera not said") << R"([{"id":"8","nickName":"ann"}])" << false << false;
        // The id is a number here while frames carry the text "8", and both must name the same
        // member. A null camera is treated like one that was not given.
        QTest::newRow("listed, camera null") << R"([{"id":8,"nickName":"ann","isCamera":null}])" << false << false;
        QTest::newRow("listed, camera off") << R"([{"id":"8","nickName":"ann","isCamera":false}])" << false << true;
        QTest::newRow("joined, camera not said") << "[]" << true << true;
    }
    void aMembersCameraAndMicrophone()
    {
        QFETCH(QString, userInfos);
        QFETCH(bool, byJoin);
        QFETCH(bool, placeholder);
        ChatGroupVideoWidget *screen = openHost(userInfos);
        push(byJoin ? joinFrame(QStringLiteral("8"), QStringLiteral("ann")) : offerFrame(QStringLiteral("8")));
        TURN_COMPARE(screen->tileCount(), 2);
        QCOMPARE(screen->tileLabel(1), QStringLiteral("ann"));
        QCOMPARE(screen->tileShowsPlaceholder(1), placeholder);
        // No row says anything about the microphone, and it counts as on in each of them.
        QVERIFY(!screen->tileMicrophoneOff(1));
        // The two device frames set the flags to opposite values, then swap them. Mixing up camera
        // and microphone, or ignoring one of them, would fail one of the checks.
        push(deviceFrame(QStringLiteral("8"), true, false));
        QVERIFY(!screen->tileShowsPlaceholder(1));
        QVERIFY(screen->tileMicrophoneOff(1));
        push(deviceFrame(QStringLiteral("8"), false, true));
        QVERIFY(screen->tileShowsPlaceholder(1));
        QVERIFY(!screen->tileMicrophoneOff(1));
        // The own tile is untouched by a member's devices.
        QVERIFY(!screen->tileShowsPlaceholder(0));
        QVERIFY(!screen->tileMicrophoneOff(0));
    }

    void ownDevicesShowAtOnce_data()
    {
        // One body serves both buttons; the flag picks the button and the matching mark on the own
        // tile.
        QTest::addColumn<bool>("camera"); // else the microphone
        QTest::addColumn<QString>("onIcon");
        QTest::addColumn<QString>("offIcon");
        QTest::newRow("microphone") << false << "mic" << "mic_off";
        QTest::newRow("camera") << true << "videocam" << "videocam_off";
    }
    void ownDevicesShowAtOnce()
    {
        QFETCH(bool, camera);
        QFETCH(QString, onIcon);
        QFETCH(QString, offIcon);
        ChatGroupVideoWidget *screen = openHost();
        f->settle();
        CallRoundButton *toggle = camera ? screen->cameraButton() : screen->muteButton();
        // Reads the tile anew at each call, so the same lambda serves before and after the clicks.
        const auto ownOff = [&]() { return camera ? screen->tileShowsPlaceholder(0) : screen->tileMicrophoneOff(0); };
        QCOMPARE(toggle->text(), camera ? QStringLiteral("摄像头") : QStringLiteral("麦克风"));
        QCOMPARE(toggle->accessibleName(), toggle->text());
        QCOMPARE(toggle->icon(), onIcon);
        // The active look stands for a device that is switched off, so it is absent at the start.
        QVERIFY(!toggle->isActiveLook());
        QVERIFY(!ownOff());
        toggle->click();
        // Before the service heard anything.
        QVERIFY(requestsTo(QStringLiteral("device")).isEmpty());
        QVERIFY(ownOff());
        QCOMPARE(toggle->icon(), offIcon);
        QVERIFY(toggle->isActiveLook());
        // The click's single report goes out on a later turn of the event loop, after the tile and
        // icon have already changed.
        TURN_COMPARE(requestsTo(QStringLiteral("device")).size(), 1);
        toggle->click();
        // Switching back on is just as immediate: nothing is awaited between the second click and
        // these checks.
        QVERIFY(!ownOff());
        QCOMPARE(toggle->icon(), onIcon);
        QVERIFY(!toggle->isActiveLook());
    }

    // ---------------------------------------------------------------- the bars and the controls

    void theDurationOnlyOnceJoined()
    {
        // An invitee that has not accepted, so the call is on screen but its time has not begun.
        ChatGroupVideoWidget *screen = openWaiting();
        QCOMPARE(screen->title(), QStringLiteral("多人会议 - 12"));
        QVERIFY(!screen->showsDurationChip());
        QVERIFY(!screen->acceptButton()->isHidden());
        QCOMPARE(screen->acceptButton()->accessibleName(), QStringLiteral("接听"));
        // Accept stands right beside hang-up.
        QCOMPARE(screen->acceptButton()->y(), screen->hangupButton()->y());
        QVERIFY(screen->acceptButton()->x() > screen->hangupButton()->geometry().right());
        QVERIFY(screen->acceptButton()->x() < screen->cameraButton()->x());
        // These five seconds pass before joining and must not count: the chip still starts at
        // 00:00 below.
        clock->advance(5s);
        QVERIFY(!screen->showsDurationChip());

        screen->acceptButton()->click();
        // Accept disappears with the click itself, before the join request is seen, so it cannot
        // be pressed twice.
        QVERIFY(screen->acceptButton()->isHidden());
        TURN_COMPARE(requestsTo(QStringLiteral("join")).size(), 1);
        TURN_VERIFY(screen->showsDurationChip());
        QCOMPARE(screen->durationText(), QStringLiteral("00:00"));
        clock->advance(3725s);
        // 3725 = 62 * 60 + 5: minutes run on past 59 instead of turning into hours.
        QCOMPARE(screen->durationText(), QStringLiteral("62:05"));
        QVERIFY(screen->acceptButton()->isHidden());
    }

    void controlsSpreadAcrossTheBottom()
    {
        ChatGroupVideoWidget *screen = openHost();
        QVERIFY(screen->acceptButton()->isHidden());
        const QRect mute = screen->muteButton()->geometry();
        const QRect hangup = screen->hangupButton()->geometry();
        const QRect camera = screen->cameraButton()->geometry();
        QCOMPARE(hangup.size(), QSize(68, 68));
        QCOMPARE(screen->muteButton()->diameter(), 54);
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. The lowest edge
        // among the three buttons stands 30 above the bottom of the screen.
        QCOMPARE(std::max({mute.bottom(), hangup.bottom(), camera.bottom()}) + 1, screen->height() - 30);
        // The space left of the first button is the measure for the others. right() is inclusive
        // too, so each distance below takes off one more.
        const int gap = mute.left();
        QCOMPARE(hangup.left() - mute.right() - 1, gap);
        QCOMPARE(camera.left() - hangup.right() - 1, gap);
        // Four whole-pixel gaps can leave up to 3 pixels over, and these end up at the right: 207
        // free pixels make gaps of 51, and 54 at the end.
        QVERIFY(std::abs(screen->width() - camera.right() - 1 - gap) <= 3);
        QCOMPARE(screen->hangupButton()->accessibleName(), QStringLiteral("挂断"));
        QCOMPARE(screen->minimiseButton()->accessibleName(), QStringLiteral("最小化"));
    }

    void hangupLeaves_data()
    {
        // The same button sends a different request depending on whether the user is in the call
        // yet: an invitee who has not joined rejects, someone who has joined quits.
        QTest::addColumn<bool>("host");
        QTest::addColumn<QString>("request");
        QTest::newRow("waiting invitee") << false << "reject";
        QTest::newRow("joined host") << true << "quit";
    }
    void hangupLeaves()
    {
        QFETCH(bool, host);
        QFETCH(QString, request);
        ChatGroupVideoWidget *screen = host ? openHost() : openWaiting();
        f->settle();
        // Drops what opening the call sent, so the count below belongs to the click.
        service().clearRequests();
        screen->hangupButton()->click();
        // Leaving also has to empty the layer, and that may take some turns of the event loop.
        TURN_VERIFY(!CallPipManager::instance().hasOverlay());
        QCOMPARE(requestsTo(request).size(), 1);
    }

    // Done while the call is still waiting, so shrinking does not depend on having joined. The
    // overlay stays and the screen's state remains live in it.
    void minimiseShrinksTheCall()
    {
        ChatGroupVideoWidget *screen = openWaiting();
        screen->minimiseButton()->click();
        QVERIFY(CallPipManager::instance().state().minimised);
        QVERIFY(CallPipManager::instance().hasOverlay());
        QVERIFY(screen->state().isShown());
    }

    void screenshots()
    {
        f->rest.window.show();
        // One flat colour stands in for the camera, so the own tile looks the same on each run.
        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(QColor(0x4A, 0x6F, 0x8C));
        ChatGroupVideoWidget *screen = openWaiting();
        screen->state().localRenderer()->present(picture);
        QCoreApplication::processEvents();
        QVERIFY(testing::saveScreenshot(f->rest.window, QStringLiteral("group_call_waiting")));
        CallPipManager::instance().close();
        // Deferred deletions are delivered explicitly, so that what closing left to deleteLater()
        // is gone before the second call opens. The old screen pointer is not used again; it is
        // assigned anew below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        f->settle();

        screen = openHost(R"([{"id":"8","nickName":"ann"}])");
        // Sets up four tiles in order of arrival: the user, ann from the list, bob from his join,
        // and an unlisted member with the fallback name. Bob's devices are off and the user is
        // muted, so the picture holds the different tile states.
        screen->state().localRenderer()->present(picture);
        push(offerFrame(QStringLiteral("8")));
        push(joinFrame(QStringLiteral("6"), QStringLiteral("bob")));
        push(offerFrame(QStringLiteral("7")));
        push(deviceFrame(QStringLiteral("6"), false, false));
        TURN_VERIFY(screen->state().rendererOf(QStringLiteral("8"))->hasStream());
        screen->muteButton()->click();
        // The host has already joined and the clock moves only by hand, so the chip in the picture
        // reads 01:15.
        clock->advance(75s);
        QCoreApplication::processEvents();
        QVERIFY(testing::saveScreenshot(f->rest.window, QStringLiteral("group_call_four")));
    }

    // ---------------------------------------------------------------- the route

    void theRoutePutsOneCallIntoTheLayer()
    {
        // The route needs a router of its own, so this test builds one with a token, a user id and
        // a bare widget as its start page.
        ProviderContainer ref(std::optional<QString>(QStringLiteral("tok")));
        PageRegistry registry;
        registry.setPageFactory(QStringLiteral("/"), [](const RouteArgs &, const PageNavigation &) {
            return new QWidget;
        });
        registerCallRoutes(registry);
        AppRouter router(ref, []() { return std::optional<QString>(kMe); }, {}, nullptr, registry);
        // Without animation the current page changes at once, which the back steps below depend
        // on.
        router.view()->setAnimated(false);
        MyApp::installNavigation(router);
        router.go(QStringLiteral("/"));
        // From here the window is the view's parent, and the window outlives the local router.
        router.view()->setParent(&f->rest.window);
        router.view()->setGeometry(f->rest.window.rect());
        router.view()->show();

        // The space, & and % in the name are characters that a query value cannot carry as they
        // stand, so a wrong number of decodings would show in the comparison with args.userInfos.
        const QString infos = QStringLiteral(R"([{"id":"9","nickName":"a b&c%"}])");
        // As the invitation builds it: the list encoded once more inside its value.
        const QString location = RouteBuilder::build(
            QStringLiteral("/chat_group_video"),
            {{QStringLiteral("groupId"), kGroup},
             {QStringLiteral("inviterId"), QStringLiteral("9")},
             {QStringLiteral("isHost"), QStringLiteral("false")},
             {QStringLiteral("userInfos"), QString::fromLatin1(QUrl::toPercentEncoding(infos))}});
        router.push(location);
        // Pushing does not open the call on the spot; it reaches the layer on a later turn of the
        // event loop, so both moments are checked.
        QVERIFY(!CallPipManager::instance().hasOverlay());
        TURN_VERIFY(CallPipManager::instance().hasOverlay());
        // Null if the layer held some other kind of screen, which is why it is checked before use.
        auto *screen = qobject_cast<ChatGroupVideoWidget *>(CallPipManager::instance().overlay()->callScreen());
        QVERIFY(screen);
        QVERIFY(screen->state().isShown());
        const ChatGroupVideoWidgetState::Arguments &args = screen->state().arguments();
        QCOMPARE(args.groupId, kGroup);
        QCOMPARE(args.inviterId, QStringLiteral("9"));
        QVERIFY(!args.isHost && !args.autoAccept);
        QCOMPARE(args.userInfos, infos);
        QCOMPARE(CallPipManager::instance().targetId(), kGroup);
        TURN_VERIFY(screen->state().waiting());

        // Pushed again while the call is on: it only stands in.
        router.push(location);
        QCoreApplication::processEvents();
        f->settle();
        QCOMPARE(CallPipManager::instance().overlay()->callScreen(), screen);
        // The start page and two call locations: the second push adds a place in the stack without
        // replacing the running screen.
        QCOMPARE(router.locationStack().size(), 3);

        // Back shrinks the call and lets its place go; the call goes on.
        QVERIFY(BackGesture::goBack(router.view()->currentPage()));
        QVERIFY(CallPipManager::instance().state().minimised);
        QVERIFY(screen->state().isShown());
        QCOMPARE(router.locationStack().size(), 2);
        f->settle();
        // Shrinking is not hanging up, so no reject may have been sent for the invitation still
        // waiting.
        QVERIFY(requestsTo(QStringLiteral("reject")).isEmpty());
        // The placeholder left beneath, with the call on its card: back leaves it like any page.
        QVERIFY(BackGesture::goBack(router.view()->currentPage()));
        // Only the start page is left. The call lives in the layer rather than in the stack, so it
        // stays minimised and shown.
        QCOMPARE(router.locationStack().size(), 1);
        QVERIFY(CallPipManager::instance().state().minimised);
        QVERIFY(screen->state().isShown());

        CallPipManager::instance().close();
        // Deleted while the router and registry still exist; left to the window, the view would
        // outlast them both.
        delete router.view();
        // The hook is set through a static function and so would stay in place after this test's
        // router is gone; an empty one clears it.
        ChatPrivateVideoPage::setStartCallHook({});
    }
};

// Widgets need a full application object, unlike a test that draws nothing.
QTEST_MAIN(TestGroupCallScreen)
#include "test_group_call_screen.moc"
