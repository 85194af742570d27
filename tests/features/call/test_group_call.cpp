// The group call's state on the fake engine and the fake service, the clock by hand: who it
// listens to, when it connects and to whom, what it sends, and every way it ends.
#include "core/common/frame_type.h"
#include "core/common/toast_util.h"
#include "core/webrtc/video_renderer.h"
#include "features/call/providers/call_pip_manager.h"
#include "features/call/providers/chat_group_video_page.h"
#include "features/call/providers/chat_group_video_widget_state.h"
#include "features/call/services/call_engine.h"
#include "shared/widgets/overlay_layer.h"
#include "support/call_rig.h"
#include "support/call_signals.h"
#include "support/fake_webrtc_engine.h"
#include "support/manual_clock.h"
#include "support/session_fixture.h"
#include "support/wait_for.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

// The signed-in user of each case: init() builds the rig with this id. A call whose inviter is
// this id counts as the user's own invitation, and frames sent under it create no member.
const QString kMe = QStringLiteral("5");

// Wraps a pushed group frame. The group defaults to 12, the one most cases open, and the leave and
// refusal frames pass no content at all, which differs from passing an empty object.
QJsonObject groupFrame(int type, const QString &sender, const QString &groupId = QStringLiteral("12"),
                       const std::optional<QJsonValue> &content = std::nullopt)
{
    return testing::groupCallFrame(type, sender, groupId, content);
}

// The SDP text that description() carries for the same tag. A case pushes description("offer",
// "from8") and then expects sdpText("from8") on the connection, so the tag tells which description
// was applied.
QString sdpText(const char *tag)
{
    return testing::twoLineSdp(QLatin1String(tag));
}

QJsonObject description(const char *type, const char *tag)
{
    return testing::sdpObject(QLatin1String(type), QLatin1String(tag));
}

// An incoming candidate with the fields a connection needs to apply it. Its text differs from the
// scripted local candidates, so the two directions cannot be mixed up.
QJsonObject candidate()
{
    return {{QStringLiteral("sdpMid"), QStringLiteral("0")},
            {QStringLiteral("sdpMLineIndex"), 0},
            {QStringLiteral("candidate"), QStringLiteral("candidate:9 1 UDP 1 127.0.0.1 40009 typ host")}};
}

// Builds the userInfos argument, which the call takes as JSON text and not as a list. Each id is
// written under both "id" and "userId"; no nickname or device flags are given.
QString members(const QStringList &ids)
{
    QJsonArray list;
    for (const QString &id : ids)
        list.append(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("userId"), id}});
    return testing::compactJson(list);
}

} // namespace

// Each case opens a call through open() or one of its variants, pushes frames or moves the clock,
// then reads the recorded requests, the fake connections and the overlay's state. The rig owns the
// fakes; the call belongs to its screen, so a case that ends the call must not touch the state
// afterwards except through a QPointer.
class TestGroupCall final : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::CallRig> rig;
    // This and the next two pointers point into the rig. They are set in init() and are valid only
    // until cleanup() resets it.
    ManualClock *clock = nullptr;
    SessionFixture *f = nullptr;
    testing::FakeWebRtcEngine *engine = nullptr;
    // Becomes null when the state is destroyed, which lets removedFromOutsideSendsNothing check
    // that the state is really gone and not just closed.
    QPointer<ChatGroupVideoWidgetState> call;

    FakeService &service() { return f->rest.service; }

    // The group requests in order, each as its action.
    QStringList sent() const
    {
        // The prefix "/webrtc/group/" is 14 characters long, so mid(14) turns
        // "/webrtc/group/offer" into "offer". Requests to other paths are skipped, which lets a
        // case compare the whole list exactly.
        QStringList out;
        for (const FakeRequest &r : f->rest.service.requests()) {
            if (r.path.startsWith(QLatin1String("/webrtc/group/")))
                out << r.path.mid(14);
        }
        return out;
    }
    // The JSON bodies sent to one action, oldest first. The size of the list doubles as the count
    // of requests, also for requests the service refused.
    QList<QJsonObject> bodiesOf(const QString &action) const
    {
        QList<QJsonObject> out;
        for (const FakeRequest &r : f->rest.service.requestsTo(QStringLiteral("/webrtc/group/") + action))
            out << r.json().toObject();
        return out;
    }

    // The state in the call layer, as the group screen puts it there.
    ChatGroupVideoWidgetState *open(ChatGroupVideoWidgetState::Arguments args)
    {
        // The screen is both the page in the overlay and the parent of the state, so removing the
        // screen destroys the call with it.
        auto *screen = new QWidget;
        // args.groupId has to be read here, before the next statement moves args into the state.
        CallPipManager::instance().showGroupCall(screen, &f->rest.window, args.groupId);
        auto *state = new ChatGroupVideoWidgetState(std::move(args), screen);
        state->start(screen);
        call = state;
        return state;
    }
    // Opens a call the user hosts and waits until it has joined. The group id carries the "group_"
    // prefix while the pushed frames use the bare 12, so the cases built on this also rely on the
    // two being matched.
    ChatGroupVideoWidgetState *openHost(const QString &userInfos = members({QStringLiteral("5"), QStringLiteral("8"), QStringLiteral("9")}))
    {
        // The arguments are, in order, the group id, the inviter's id, whether the user is the
        // host, the member list as JSON and whether to accept automatically. The QPointer turns
        // null if the call ends during the wait, and null is then returned.
        QPointer<ChatGroupVideoWidgetState> s = open({QStringLiteral("group_12"), kMe, true, userInfos, false});
        waitFor([&] { return !s || s->joined(); });
        return s;
    }
    // An invitee of 9 that has not joined yet, its camera open.
    ChatGroupVideoWidgetState *openInvitee(const QString &groupId = QStringLiteral("12"),
                                           const QString &userInfos = members({QStringLiteral("9"), QStringLiteral("5"), QStringLiteral("8")}))
    {
        // A call that ends at once (answered elsewhere before it opened) is gone by the time it is looked at.
        QPointer<ChatGroupVideoWidgetState> s = open({groupId, QStringLiteral("9"), false, userInfos, false});
        // A recorded capture request together with a local renderer means the camera step was
        // reached. An invitee of somebody else stops there until _onAccept(), so waiting for
        // joined() would run into the timeout.
        waitFor([&] { return !s || (s->localRenderer() && !engine->captureConstraints.isEmpty()); });
        f->settle();
        return s;
    }
    // An invitee of 9 that has accepted. Unlike the host it starts with no connection, so it suits
    // the cases where the other side sends the offer.
    ChatGroupVideoWidgetState *openJoined()
    {
        QPointer<ChatGroupVideoWidgetState> s = openInvitee();
        // The call may already be over, which leaves s null; accepting is then skipped and null is
        // returned.
        if (s)
            s->_onAccept();
        waitFor([&] { return !s || s->joined(); });
        return s;
    }

    // Emits the frame on the link's stream as if it had just arrived. Handling may continue over
    // later turns of the event loop, so cases follow a push with settle() or a TURN_ macro before
    // checking.
    void push(const QJsonObject &frame) { emit f->link.messageStream(frame); }
    // In the fixture's helpers, which return what they made: the case itself checks the outcome.
    static void waitFor(const std::function<bool()> &condition)
    {
        // Gives up after five seconds with a warning only. QVERIFY cannot stand in the open
        // helpers because it expands to a plain return, which does not compile in a function that
        // returns a value.
        if (!testing::turnUntil(condition, std::chrono::seconds(5)))
            qWarning("fixture step did not complete");
    }

    // The single live connection, or null when there is none or more than one. Callers use the
    // result directly, so they first make sure that exactly one exists.
    testing::FakePeerConnection *only() const
    {
        const auto all = engine->connections();
        return all.size() == 1 ? all.front() : nullptr;
    }

private slots:
    // Qt Test runs this before each case and again for each data row, so a row never sees the
    // calls or requests of the one before it.
    void init()
    {
        rig = std::make_unique<testing::CallRig>(kMe);
        clock = &rig->clock;
        f = &rig->f;
        engine = &rig->engine;
        // Both notifiers are static and outlive the rig. Without the reset, an id published by one
        // row would close the next call for that group, and a leftover auto-accept would carry
        // over.
        ChatGroupVideoPage::otherDeviceAcceptedNotifier().setValue(std::nullopt);
        ChatGroupVideoPage::autoAcceptNotifier().setValue(false);
    }

    void cleanup()
    {
        rig.reset();
        // The location reader and pop handler sit on a shared key, and the pop handler of
        // endPopsOnlyItsOwnPage refers to a local counter of that case. Empty ones replace them
        // here so that no later case calls into it.
        ToastUtil::navigatorKey().setLocationReader({});
        ToastUtil::navigatorKey().setPopHandler({});
    }

    // ---------------------------------------------------------------- whom it hears

    void onlyItsOwnGroup_data()
    {
        // The "group_" prefix may stand on either side and does not count; what remains must match
        // as a whole. The row 12 against 123 would be heard if only the beginning were compared.
        QTest::addColumn<QString>("callGroup");
        QTest::addColumn<QString>("eventGroup");
        QTest::addColumn<bool>("heard");
        QTest::newRow("prefixed call, bare event") << "group_12" << "12" << true;
        QTest::newRow("bare call, prefixed event") << "12" << "group_12" << true;
        QTest::newRow("another group") << "12" << "13" << false;
        QTest::newRow("a longer id") << "12" << "123" << false;
    }
    void onlyItsOwnGroup()
    {
        QFETCH(QString, callGroup);
        QFETCH(QString, eventGroup);
        QFETCH(bool, heard);
        // The empty member list makes the count start at 0, so a participant found later can only
        // come from the pushed frame.
        ChatGroupVideoWidgetState *s = open({callGroup, kMe, true, QStringLiteral("[]"), false});
        TURN_VERIFY(s->joined());
        push(groupFrame(FrameType::groupCallMemberJoined, QStringLiteral("8"), eventGroup,
                        QJsonObject{{QStringLiteral("nickName"), QStringLiteral("Ann")}}));
        f->settle();
        // A heard join has three effects: a list entry, a connection and an offer. A frame of
        // another group must have none of them, not even the entry.
        QCOMPARE(s->participants().size(), heard ? 1 : 0);
        QCOMPARE(int(engine->connections().size()), heard ? 1 : 0);
        QCOMPARE(bodiesOf(QStringLiteral("offer")).size(), heard ? 1 : 0);
    }

    // ---------------------------------------------------------------- participants

    void joinedMemberGetsEveryKey()
    {
        ChatGroupVideoWidgetState *s = openHost(QStringLiteral("[]"));
        // With an empty content object, each value checked below is a default filled in by the
        // call: a general nickname, camera off and microphone on.
        push(groupFrame(FrameType::groupCallMemberJoined, QStringLiteral("8"), QStringLiteral("12"), QJsonObject()));
        TURN_COMPARE(s->participants().size(), 1);
        const QJsonObject p = s->participants().first();
        QCOMPARE(p.value(QStringLiteral("id")).toString(), QStringLiteral("8"));
        QCOMPARE(p.value(QStringLiteral("nickName")).toString(), QStringLiteral("群成员"));
        QCOMPARE(p.value(QStringLiteral("headImage")).toString(), QString());
        // Comparing with a QJsonValue is strict: a missing key would be undefined and not equal to
        // false, so this also proves that the key was written.
        QCOMPARE(p.value(QStringLiteral("isCamera")), QJsonValue(false));
        QCOMPARE(p.value(QStringLiteral("isMicroPhone")), QJsonValue(true));
        // The same member again replaces the entry and never offers twice.
        push(groupFrame(FrameType::groupCallMemberJoined, QStringLiteral("8"), QStringLiteral("12"),
                        QJsonObject{{QStringLiteral("nickName"), QStringLiteral("Ann")}, {QStringLiteral("isCamera"), true}}));
        // Settling before the counts gives a wrongly made second connection or offer time to show
        // up.
        f->settle();
        QCOMPARE(s->participants().size(), 1);
        QCOMPARE(s->participants().first().value(QStringLiteral("nickName")).toString(), QStringLiteral("Ann"));
        QCOMPARE(int(engine->connections().size()), 1);
        QCOMPARE(bodiesOf(QStringLiteral("offer")).size(), 1);
        // A media state names the member's devices; one for nobody listed changes nothing.
        push(groupFrame(FrameType::groupCallMediaState, QStringLiteral("8"), QStringLiteral("12"),
                        QJsonObject{{QStringLiteral("isMicroPhone"), false}}));
        push(groupFrame(FrameType::groupCallMediaState, QStringLiteral("77"), QStringLiteral("12"),
                        QJsonObject{{QStringLiteral("isCamera"), false}}));
        f->settle();
        QCOMPARE(s->participants().size(), 1);
        QCOMPARE(s->participants().first().value(QStringLiteral("isMicroPhone")), QJsonValue(false));
        // The media state named only the microphone. The camera was true since the second join and
        // becomes null, so a device missing from the frame is overwritten and does not keep its
        // old value.
        QCOMPARE(s->participants().first().value(QStringLiteral("isCamera")), QJsonValue(QJsonValue::Null));
    }

    // The first frame's content does not parse, and the second parses but is an array where an
    // object is needed. Both are dropped without a member, and the valid join of 9 after them
    // still works.
    void malformedContentEndsOnlyItsFrame()
    {
        ChatGroupVideoWidgetState *s = openHost(QStringLiteral("[]"));
        push(groupFrame(FrameType::groupCallMemberJoined, QStringLiteral("8"), QStringLiteral("12"), QJsonValue(QStringLiteral("{not json"))));
        push(groupFrame(FrameType::groupCallOffer, QStringLiteral("8"), QStringLiteral("12"), QJsonValue(QStringLiteral("[1]"))));
        push(groupFrame(FrameType::groupCallMemberJoined, QStringLiteral("9"), QStringLiteral("12"), QJsonObject()));
        f->settle();
        QCOMPARE(s->participants().size(), 1);
        QCOMPARE(s->memberIds(), QStringList{QStringLiteral("9")});
        QVERIFY(s->isShown());
    }

    void startingMembers_data()
    {
        QTest::addColumn<QString>("userInfos");
        QTest::addColumn<int>("count");
        QTest::newRow("a list of maps") << members({"9", "5", "8"}) << 3;
        QTest::newRow("not JSON") << "[{" << 0;
        QTest::newRow("not a list") << "{\"id\":\"9\"}" << 0;
        // One element that is not a map discards the whole list: the count is 0, not 1, although
        // the entry for 9 is well formed.
        QTest::newRow("an element not a map") << "[{\"id\":\"9\"},7]" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    // The invitee is still waiting when 8 leaves, so a call that ends here is refused with
    // "reject" and not left with "quit".
    void startingMembers()
    {
        QFETCH(QString, userInfos);
        QFETCH(int, count);
        ChatGroupVideoWidgetState *s = openInvitee(QStringLiteral("12"), userInfos);
        QCOMPARE(s->participants().size(), count);
        // Without members the first one leaving leaves too few: the call ends, refusing.
        push(groupFrame(FrameType::groupCallMemberLeft, QStringLiteral("8")));
        // With three listed, 9 and 5 remain after 8 leaves and the call goes on with a toast. The
        // malformed lists all start at 0, so the same frame ends the call.
        if (count >= 3) {
            f->settle();
            QVERIFY(s->isShown());
            QCOMPARE(f->rest.toastText(), QStringLiteral("用户 8 退出了通话"));
            return;
        }
        TURN_VERIFY(!CallPipManager::instance().hasOverlay());
        QCOMPARE(sent(), QStringList{QStringLiteral("reject")});
        QCOMPARE(f->rest.toastText(), QStringLiteral("通话结束"));
    }

    // Leaving and refusing take the same path and differ only in the toast. The id 008 would come
    // out as 8 if it were converted to a number on the way.
    void leavingMemberTakesItsTile_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("toast");
        QTest::newRow("left") << int(FrameType::groupCallMemberLeft) << "用户 008 退出了通话";
        QTest::newRow("refused") << int(FrameType::groupCallRejected) << "用户 008 拒绝了通话邀请";
    }
    void leavingMemberTakesItsTile()
    {
        QFETCH(int, type);
        QFETCH(QString, toast);
        ChatGroupVideoWidgetState *s = openHost(members({"5", "008", "9"}));
        push(groupFrame(FrameType::groupCallMemberJoined, QStringLiteral("008"), QStringLiteral("12"), QJsonObject()));
        push(groupFrame(FrameType::groupCallMemberJoined, QStringLiteral("9"), QStringLiteral("12"), QJsonObject()));
        // memberIds() holds just the two others, while participants() also counts the user's own
        // entry from the starting list. That is why the counts after 008 has gone are 1 and 2.
        TURN_COMPARE(s->memberIds().size(), 2);
        // The join of 008 was pushed first, so the front connection is its own. The QPointer shows
        // later that the connection object was destroyed, not merely taken off the list.
        QPointer<webrtc::PeerConnection> leaving = engine->connections().front();
        push(groupFrame(type, QStringLiteral("008")));
        f->settle();
        QCOMPARE(s->memberIds(), QStringList{QStringLiteral("9")});
        QVERIFY(!s->rendererOf(QStringLiteral("008")));
        QVERIFY(!leaving);
        QCOMPARE(s->participants().size(), 2);
        // The id as it came, never read as a number.
        QCOMPARE(f->rest.toastText(), toast);
        QVERIFY(s->isShown());
        // Two participants, 5 and 9, are still enough to keep the call. When 9 leaves as well,
        // only 5 remains and the host quits.
        QVERIFY(!sent().contains(QStringLiteral("quit")));
        // The next one leaving leaves the host alone: it quits.
        push(groupFrame(FrameType::groupCallMemberLeft, QStringLiteral("9")));
        TURN_VERIFY(!CallPipManager::instance().hasOverlay());
        QCOMPARE(sent().last(), QStringLiteral("quit"));
        QCOMPARE(int(engine->connections().size()), 0);
    }

    // ---------------------------------------------------------------- connections

    void twoQuickJoinsMakeOneConnection()
    {
        // The two joins are pushed with no wait between them, so the second arrives before the
        // case has given the first any time to finish its connection and offer.
        ChatGroupVideoWidgetState *s = openHost();
        push(groupFrame(FrameType::groupCallMemberJoined, QStringLiteral("8"), QStringLiteral("12"), QJsonObject()));
        push(groupFrame(FrameType::groupCallMemberJoined, QStringLiteral("8"), QStringLiteral("12"), QJsonObject()));
        // An offer of the member after its join reuses the connection and offers nothing more.
        push(groupFrame(FrameType::groupCallInvitationList, QStringLiteral("8"), QStringLiteral("12"), QJsonArray{5}));
        // The frame just pushed is an invitation list from 8 that names the user's own id 5. Since
        // 8 already has a connection, it adds neither a second connection nor a second offer.
        f->settle();
        QCOMPARE(int(engine->connections().size()), 1);
        QCOMPARE(s->memberIds(), QStringList{QStringLiteral("8")});
        const QList<QJsonObject> offers = bodiesOf(QStringLiteral("offer"));
        QCOMPARE(offers.size(), 1);
        QCOMPARE(offers.first().value(QStringLiteral("userId")).toString(), QStringLiteral("8"));
        // The connection sends the own camera and microphone.
        QCOMPARE(int(only()->sentTracks().size()), 2);
    }

    void candidatesFollowTheirDescription()
    {
        // Scripted before the call opens, so that the connection made for 8 already finds these
        // candidates to report.
        engine->script.candidates = {QStringLiteral("candidate:1 1 UDP 1 127.0.0.1 40000 typ host"),
                                     QStringLiteral("candidate:2 1 UDP 1 127.0.0.1 40002 typ srflx")};
        openHost();
        push(groupFrame(FrameType::groupCallMemberJoined, QStringLiteral("8"), QStringLiteral("12"), QJsonObject()));
        TURN_COMPARE(bodiesOf(QStringLiteral("candidate")).size(), 2);
        // The member hears of them only once it has the offer to add them to.
        const QStringList order = sent();
        QVERIFY(order.indexOf(QStringLiteral("offer")) < order.indexOf(QStringLiteral("candidate")));
        const QJsonObject body = bodiesOf(QStringLiteral("candidate")).first();
        QCOMPARE(body.value(QStringLiteral("userId")).toString(), QStringLiteral("8"));
        // The candidate travels as JSON text inside the body, not as a nested object, for which
        // toString() would give an empty string. The check reads the end of that text, so
        // "candidate" has to be its last key.
        QVERIFY(body.value(QStringLiteral("candidate")).toString().endsWith(
            QStringLiteral("\"candidate\":\"candidate:1 1 UDP 1 127.0.0.1 40000 typ host\"}")));
    }

    void aRefusedDescriptionSendsNoCandidates_data()
    {
        QTest::addColumn<bool>("offering");
        QTest::newRow("offer refused") << true;
        QTest::newRow("answer refused") << false;
    }
    // Runs both directions: a host whose offer is refused after a member joins, and a joined
    // invitee whose answer is refused after a member's offer.
    void aRefusedDescriptionSendsNoCandidates()
    {
        QFETCH(bool, offering);
        const QString refused = offering ? QStringLiteral("offer") : QStringLiteral("answer");
        // The refusal is registered before the call opens, so it is in place for the first
        // description sent.
        service().on("POST", QStringLiteral("/webrtc/group/") + refused, [](const FakeRequest &) {
            return FakeResponse::envelope(500, QJsonValue(), QStringLiteral("busy"));
        });
        ChatGroupVideoWidgetState *s = offering ? openHost() : openJoined();
        if (offering)
            push(groupFrame(FrameType::groupCallMemberJoined, QStringLiteral("8"), QStringLiteral("12"), QJsonObject()));
        else
            push(groupFrame(FrameType::groupCallOffer, QStringLiteral("8"), QStringLiteral("12"), description("offer", "from8")));
        // The refused request must have gone out before the candidates are counted; otherwise a
        // count of 0 would only mean that nothing had happened yet.
        TURN_COMPARE(bodiesOf(refused).size(), 1);
        f->settle();
        // Candidates for a member that never got the description would only be refused as well.
        QCOMPARE(bodiesOf(QStringLiteral("candidate")).size(), 0);
        QVERIFY(s->isShown());
    }

    // A candidate or an answer from a member without a connection is dropped and creates none.
    // Only an offer makes the connection, and it is answered without an offer of our own.
    void offerWithoutConnectionIsAnswered()
    {
        ChatGroupVideoWidgetState *s = openJoined();
        push(groupFrame(FrameType::groupCallCandidate, QStringLiteral("8"), QStringLiteral("12"), candidate()));
        push(groupFrame(FrameType::groupCallAnswer, QStringLiteral("8"), QStringLiteral("12"), description("answer", "stray")));
        f->settle();
        QCOMPARE(int(engine->connections().size()), 0);
        push(groupFrame(FrameType::groupCallOffer, QStringLiteral("8"), QStringLiteral("12"), description("offer", "from8")));
        TURN_COMPARE(bodiesOf(QStringLiteral("answer")).size(), 1);
        QCOMPARE(bodiesOf(QStringLiteral("offer")).size(), 0);
        QCOMPARE(s->memberIds(), QStringList{QStringLiteral("8")});
        QCOMPARE(only()->remoteDescription()->sdp, sdpText("from8"));
        const QJsonObject answer = bodiesOf(QStringLiteral("answer")).first();
        QCOMPARE(answer.value(QStringLiteral("userId")).toString(), QStringLiteral("8"));
        QCOMPARE(answer.value(QStringLiteral("groupId")).toString(), QStringLiteral("12"));
        // Now the member's candidates reach its connection; an answer to an offer never sent does not.
        push(groupFrame(FrameType::groupCallCandidate, QStringLiteral("8"), QStringLiteral("12"), candidate()));
        push(groupFrame(FrameType::groupCallAnswer, QStringLiteral("8"), QStringLiteral("12"), description("answer", "late")));
        f->settle();
        // Two candidates were pushed in all, one before the offer and one after, yet only one is
        // applied: the early one was dropped and not kept for later.
        QCOMPARE(only()->appliedCandidates.size(), 1);
        // The remote description is still the member's offer, so the late answer did not replace
        // it.
        QCOMPARE(only()->remoteDescription()->sdp, sdpText("from8"));
        // The member's picture arrives and the floating card gets it.
        TURN_VERIFY(s->rendererOf(QStringLiteral("8")) && s->rendererOf(QStringLiteral("8"))->hasStream());
        QVERIFY(CallPipManager::instance().state().remoteRenderer == s->rendererOf(QStringLiteral("8")));
    }

    void answerGoesToTheOfferingConnection()
    {
        ChatGroupVideoWidgetState *s = openHost();
        push(groupFrame(FrameType::groupCallMemberJoined, QStringLiteral("8"), QStringLiteral("12"), QJsonObject()));
        TURN_COMPARE(bodiesOf(QStringLiteral("offer")).size(), 1);
        push(groupFrame(FrameType::groupCallAnswer, QStringLiteral("8"), QStringLiteral("12"), description("answer", "from8")));
        // The remote description is an optional that stays empty until the answer has been
        // applied, hence the wait before its text is read.
        TURN_VERIFY(only()->remoteDescription().has_value());
        QCOMPARE(only()->remoteDescription()->sdp, sdpText("from8"));
        QVERIFY(s->joined());
    }

    // Frames that name the user as sender must not make the call connect to itself, although id 5
    // is in the starting list.
    void ownEventsAreNoMember()
    {
        ChatGroupVideoWidgetState *s = openHost();
        push(groupFrame(FrameType::groupCallMemberJoined, kMe, QStringLiteral("12"), QJsonObject()));
        push(groupFrame(FrameType::groupCallOffer, kMe, QStringLiteral("12"), description("offer", "me")));
        f->settle();
        QCOMPARE(int(engine->connections().size()), 0);
        QVERIFY(s->memberIds().isEmpty());
    }

    // ---------------------------------------------------------------- consent

    void waitingInviteeSendsNothing()
    {
        ChatGroupVideoWidgetState *s = openInvitee();
        QVERIFY(s->waiting());
        QVERIFY(!s->joined());
        push(groupFrame(FrameType::groupCallMemberJoined, QStringLiteral("7"), QStringLiteral("12"),
                        QJsonObject{{QStringLiteral("nickName"), QStringLiteral("Kim")}}));
        push(groupFrame(FrameType::groupCallOffer, QStringLiteral("8"), QStringLiteral("12"), description("offer", "early")));
        push(groupFrame(FrameType::groupCallInvitationList, QStringLiteral("8"), QStringLiteral("12"), QJsonArray{5}));
        // Muting while waiting changes only the local setting. It is sent as a device request
        // after the join, as the check of "device" further down shows.
        s->_onSwitchMute();
        // Two full heartbeat intervals pass while waiting, so a heartbeat or a call timer started
        // before the accept would show in the checks below.
        clock->advance(ChatGroupVideoWidgetState::kHeartbeat * 2);
        f->settle();
        // Who joined is known; nobody got an offer, an answer, a candidate or a picture.
        QCOMPARE(s->participants().size(), 4);
        QCOMPARE(int(engine->connections().size()), 0);
        QCOMPARE(sent(), QStringList());
        QCOMPARE(s->callSeconds(), 0);

        s->_onAccept();
        TURN_VERIFY(s->joined());
        // The join, then what was set while waiting.
        TURN_COMPARE(sent(), (QStringList{QStringLiteral("join"), QStringLiteral("device")}));
        QCOMPARE(bodiesOf(QStringLiteral("device")).first().value(QStringLiteral("isMicroPhone")), QJsonValue(false));
        // The early offer is not kept and answered after the accept: the exact request list above
        // holds no answer. Only this fresh offer gets one.
        push(groupFrame(FrameType::groupCallOffer, QStringLiteral("8"), QStringLiteral("12"), description("offer", "now")));
        TURN_COMPARE(bodiesOf(QStringLiteral("answer")).size(), 1);
        clock->advance(ChatGroupVideoWidgetState::kHeartbeat);
        TURN_VERIFY(sent().contains(QStringLiteral("heartbeat")));
        QVERIFY(s->callSeconds() >= 15);
    }

    // An invitee joins without a tap when the inviter is the user's own id or when auto-accept is
    // set. None of the rows is a host, so that flag plays no part.
    void whoJoinsByItself_data()
    {
        QTest::addColumn<QString>("inviterId");
        QTest::addColumn<bool>("autoAccept");
        QTest::addColumn<bool>("joins");
        QTest::newRow("invited by another") << "9" << false << false;
        QTest::newRow("own invitation") << "5" << false << true;
        QTest::newRow("auto-accept") << "9" << true << true;
    }
    void whoJoinsByItself()
    {
        QFETCH(QString, inviterId);
        QFETCH(bool, autoAccept);
        QFETCH(bool, joins);
        ChatGroupVideoWidgetState *s = open({QStringLiteral("12"), inviterId, false, members({"9", "5", "8"}), autoAccept});
        TURN_VERIFY(!engine->captureConstraints.isEmpty());
        f->settle();
        QCOMPARE(s->joined(), joins);
        QCOMPARE(sent(), joins ? QStringList{QStringLiteral("join")} : QStringList());
        // Capture before joining, with the group call's picture.
        const QVariantMap video = engine->captureConstraints.first().value(QStringLiteral("video")).toMap();
        QCOMPARE(video.value(QStringLiteral("mandatory")).toMap().value(QStringLiteral("minWidth")).toString(), QStringLiteral("480"));
        QCOMPARE(video.value(QStringLiteral("mandatory")).toMap().value(QStringLiteral("minFrameRate")).toString(), QStringLiteral("25"));
        QCOMPARE(video.value(QStringLiteral("facingMode")).toString(), QStringLiteral("user"));
    }

    // Opening with auto-accept raises a shared flag, and ending the call has to lower it.
    // Otherwise the next invitation, here for group 13, would join without being asked.
    void autoAcceptIsOneCalls()
    {
        ChatGroupVideoWidgetState *first = open({QStringLiteral("12"), QStringLiteral("9"), false, members({"9", "5", "8"}), true});
        TURN_VERIFY(first->joined());
        QVERIFY(ChatGroupVideoPage::autoAcceptNotifier().value());
        first->_onQuit();
        TURN_VERIFY(!CallPipManager::instance().hasOverlay());
        QVERIFY(!ChatGroupVideoPage::autoAcceptNotifier().value());
        // Drops the first call's requests, so that the empty list checked below speaks for the
        // second call alone.
        service().clearRequests();
        ChatGroupVideoWidgetState *next = openInvitee(QStringLiteral("13"));
        QVERIFY(next->waiting());
        QCOMPARE(sent(), QStringList());
    }

    // ---------------------------------------------------------------- ends

    void hangupByStage_data()
    {
        QTest::addColumn<bool>("isHost");
        QTest::addColumn<bool>("captured");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("request");
        QTest::newRow("host before its camera") << true << false << false << "cancel";
        QTest::newRow("host in the call") << true << true << false << "quit";
        QTest::newRow("invitee waiting") << false << true << false << "reject";
        QTest::newRow("invitee joined") << false << true << true << "quit";
    }
    void hangupByStage()
    {
        QFETCH(bool, isHost);
        QFETCH(bool, captured);
        QFETCH(bool, accepted);
        QFETCH(QString, request);
        // Uses open() directly because openHost() would wait for the join, and the first row needs
        // the hangup to come before the camera is ready.
        ChatGroupVideoWidgetState *s = open({QStringLiteral("12"), isHost ? kMe : QStringLiteral("9"), isHost,
                                             members({"9", "5", "8"}), false});
        if (captured)
            TURN_VERIFY(!engine->captureConstraints.isEmpty() && s->localRenderer()->mirror());
        if (accepted) {
            s->_onAccept();
            TURN_VERIFY(s->joined());
        }
        // Gives the host time to finish joining after the capture; the "quit" expected for that
        // row depends on it.
        if (captured)
            f->settle();
        service().clearRequests();
        QString end;
        // The reason is copied while the signal is being delivered, since the state may already be
        // destroyed once the overlay is gone.
        connect(s, &ChatGroupVideoWidgetState::closed, this, [&end, s] { end = s->endReason(); });
        s->_onQuit();
        // The second hangup must do nothing. The list checked below holds exactly one request, so
        // a repeated leave would fail the case.
        s->_onQuit();
        TURN_VERIFY(!CallPipManager::instance().hasOverlay());
        QCOMPARE(sent(), QStringList{request});
        QCOMPARE(end, QStringLiteral("通话结束"));
    }

    void leaveFailureStillEnds()
    {
        ChatGroupVideoWidgetState *s = openJoined();
        // Registered after the join, so only leaving is refused. The overlay must close anyway; a
        // failed request may not keep the user in the call.
        service().on("POST", QStringLiteral("/webrtc/group/quit"), [](const FakeRequest &) {
            return FakeResponse::envelope(500, QJsonValue(), QStringLiteral("boom"));
        });
        s->_onQuit();
        TURN_VERIFY(!CallPipManager::instance().hasOverlay());
    }

    void startFailures_data()
    {
        QTest::addColumn<bool>("captureFails");
        QTest::addColumn<int>("joinCode"); // 0: the join is answered
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QStringList>("requests");
        // Only the beginning of the message is given, because the capture error's own text follows
        // it. The check therefore uses startsWith.
        QTest::newRow("no camera") << true << 0 << "麦克风或摄像头权限获取失败: " << QStringList();
        QTest::newRow("join refused") << false << 500 << "加入通话失败" << QStringList{"join"};
    }
    void startFailures()
    {
        QFETCH(bool, captureFails);
        QFETCH(int, joinCode);
        QFETCH(QString, toast);
        QFETCH(QStringList, requests);
        engine->script.failCapture = captureFails;
        if (joinCode) {
            service().on("POST", QStringLiteral("/webrtc/group/join"), [joinCode](const FakeRequest &) {
                return FakeResponse::envelope(joinCode, QJsonValue(), QStringLiteral("busy"));
            });
        }
        QString end;
        // The user is named as inviter, so the call goes on to join by itself. The refused row
        // would otherwise stop at waiting and never send the join.
        ChatGroupVideoWidgetState *s = open({QStringLiteral("12"), kMe, false, members({"9", "5", "8"}), false});
        // Connected after open() has returned, so the case relies on the failure closing the call
        // in a later turn of the event loop.
        connect(s, &ChatGroupVideoWidgetState::closed, this, [&end, s] { end = s->endReason(); });
        TURN_VERIFY(!CallPipManager::instance().hasOverlay());
        QVERIFY(end.startsWith(toast));
        // Without a camera nothing is sent at all. A refused join is the only request: since the
        // user never got in, no quit or cancel follows.
        QCOMPARE(sent(), requests);
        QCOMPARE(int(engine->connections().size()), 0);
    }

    void answeredOnAnotherDevice_data()
    {
        QTest::addColumn<QString>("published");
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("closes");
        QTest::newRow("bare id") << "12" << false << true;
        QTest::newRow("prefixed id") << "group_12" << false << true;
        // The value is set before the state exists, so the call has to look at the notifier's
        // current value when it starts and not only listen for changes.
        QTest::newRow("published before the screen") << "12" << true << true;
        QTest::newRow("another group") << "13" << false << false;
    }
    void answeredOnAnotherDevice()
    {
        QFETCH(QString, published);
        QFETCH(bool, before);
        QFETCH(bool, closes);
        if (before)
            ChatGroupVideoPage::otherDeviceAcceptedNotifier().setValue(published);
        ChatGroupVideoWidgetState *s = openInvitee(QStringLiteral("group_12"));
        Q_UNUSED(s);
        if (!before)
            ChatGroupVideoPage::otherDeviceAcceptedNotifier().setValue(published);
        f->settle();
        // The row for group 13 keeps its overlay: an answer published for another group must not
        // close this call.
        QCOMPARE(CallPipManager::instance().hasOverlay(), !closes);
        if (closes) {
            QCOMPARE(f->rest.toastText(), QStringLiteral("通话已在其他设备接听"));
            // No reject goes out, because the user is taking this call on another device and a
            // refusal would contradict that.
            QCOMPARE(sent(), QStringList());
        }
    }

    // The call ends in all three rows; only the page pop depends on what is on top. The one-to-one
    // row has a similar path, so a loose match on the route would show here.
    void endPopsOnlyItsOwnPage_data()
    {
        QTest::addColumn<QString>("top");
        QTest::addColumn<int>("pops");
        QTest::newRow("its page on top") << "/chat_group_video?groupId=12" << 1;
        QTest::newRow("another page on top") << "/settings" << 0;
        QTest::newRow("the one-to-one call page") << "/chat_private_video?targetId=9" << 0;
    }
    void endPopsOnlyItsOwnPage()
    {
        QFETCH(QString, top);
        QFETCH(int, pops);
        int popped = 0;
        ToastUtil::navigatorKey().setLocationReader([top] { return top; });
        // Counts the pops and returns true to report the page as popped. The counter is a local
        // taken by reference, so the handler must not be called once the case is over.
        ToastUtil::navigatorKey().setPopHandler([&popped] {
            ++popped;
            return true;
        });
        ChatGroupVideoWidgetState *s = openJoined();
        s->_onQuit();
        TURN_VERIFY(!CallPipManager::instance().hasOverlay());
        QCOMPARE(popped, pops);
    }

    // Closes the call through the overlay's manager and not through _onQuit(). The state must stop
    // and take its connection with it, but send no leave request.
    void removedFromOutsideSendsNothing()
    {
        ChatGroupVideoWidgetState *s = openJoined();
        push(groupFrame(FrameType::groupCallOffer, QStringLiteral("8"), QStringLiteral("12"), description("offer", "from8")));
        TURN_COMPARE(int(engine->connections().size()), 1);
        QVERIFY(s->isShown());
        service().clearRequests();
        CallPipManager::instance().close();
        // Over at once; the screen, and the state with it, go with the layer.
        QVERIFY(!s->isShown());
        // Deletes the screen and its state now. From here on s is dangling, so only the QPointer
        // call may be looked at.
        drain();
        QVERIFY(!call);
        QCOMPARE(int(engine->connections().size()), 0);
        // Two heartbeat intervals after the deletion show that no timer of the call is left to
        // send anything.
        clock->advance(ChatGroupVideoWidgetState::kHeartbeat * 2);
        f->settle();
        QCOMPARE(sent(), QStringList());
    }

    void durationAndOverlay()
    {
        ChatGroupVideoWidgetState *s = openHost();
        QCOMPARE(CallPipManager::instance().state().targetName, QStringLiteral("群通话 (group_12)"));
        QVERIFY(CallPipManager::instance().state().isConnected);
        QVERIFY(CallPipManager::instance().state().localRenderer == s->localRenderer());
        // 3725 seconds are 1 hour, 2 minutes and 5 seconds. The state and the overlay must show
        // the same count, so the overlay has to be updated as the clock moves.
        clock->advance(3725s);
        QCOMPARE(s->callSeconds(), 3725);
        QCOMPARE(CallPipManager::instance().state().callSeconds, 3725);
        s->_onSwitchCamera();
        QVERIFY(CallPipManager::instance().state().isCameraOff);
        TURN_COMPARE(bodiesOf(QStringLiteral("device")).size(), 1);
        const QJsonObject device = bodiesOf(QStringLiteral("device")).first();
        QCOMPARE(device.value(QStringLiteral("isCamera")), QJsonValue(false));
        // A device request carries both settings: only the camera was switched, yet the microphone
        // is sent too with its unchanged value true.
        QCOMPARE(device.value(QStringLiteral("isMicroPhone")), QJsonValue(true));
    }

private:
    // processEvents() alone does not reliably run deleteLater() when no event loop is active, as
    // in a test function. Sending the DeferredDelete events explicitly makes the deletion happen
    // before the next check.
    static void drain()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// Provides main() with an application object, which the widgets need. The moc output is included
// after it because a Q_OBJECT class declared in a .cpp file needs its generated code in the same
// translation unit.
QTEST_MAIN(TestGroupCall)
#include "test_group_call.moc"
