/*
 * Drives the call manager through a real window and checks what a user would meet: the call screen
 * on its backdrop, the floating card it shrinks to, and the way back. The manager is a
 * process-wide singleton, so init() builds a fresh window and router around it and cleanup() must
 * end the call before that window goes. Input goes in as show calls, state updates and mouse
 * events. The results are read from the overlay's geometry, the card's texts, the requests
 * recorded by the fixture's service and the router, which is a plain list of locations. Deletions
 * are deferred, so tests flush them before asking whether a screen is gone.
 */
#include "core/common/async.h"
#include "core/theme/app_themes.h"
#include "core/webrtc/video_renderer.h"
#include "features/call/providers/call_pip_manager.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/overlay_layer.h"
#include "support/call_fixture.h"
#include "support/pictures.h"
#include "support/rest_fixture.h"
#include "support/wait_for.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

namespace {

// One manager serves the whole process, so a call left open by one test would still be running in
// the next.
CallPipManager &calls()
{
    return CallPipManager::instance();
}

// What a call screen is to the layer: any widget. This one says which call it is.
QWidget *screen(const QString &text = QStringLiteral("通话界面"))
{
    // Made without a parent on purpose: the show methods take the widget over, even when they
    // refuse the call, so no test deletes it.
    auto *w = new QWidget;
    // A child widget paints its palette's window colour only with this flag; without it the
    // backdrop would shine through in the screenshots.
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, QColor(0x20, 0x24, 0x30));
    w->setPalette(p);
    auto *box = new QVBoxLayout(w);
    auto *label = new QLabel(text, w);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: white; font-size: 18px;"));
    box->addWidget(label);
    return w;
}

// Delivers one left-button event straight to the target and returns once it is handled, so a check
// may follow at once. `held` is the state after the event: the left button for a press or a move,
// none for a release.
void sendMouse(QWidget *target, QEvent::Type type, QPointF global, Qt::MouseButtons held)
{
    // Worked out anew for each event, because the target may have moved since the last one while
    // the drag goes on in global coordinates.
    const QPointF local = target->mapFromGlobal(global);
    QMouseEvent e(type, local, local, global, Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

// A renderer that already holds a picture, as opposed to a freshly made one, which exists but has
// nothing to show. The card has to tell the two apart.
std::shared_ptr<webrtc::VideoRenderer> streaming()
{
    auto r = std::make_shared<webrtc::VideoRenderer>();
    QImage picture(32, 24, QImage::Format_RGB32);
    picture.fill(QColor(0x30, 0x80, 0xC0));
    r->present(picture);
    return r;
}

} // namespace

// Qt Test runs the private slots as tests, with init() and cleanup() around each table row, and
// feeds a test from the slot of the same name ending in _data. The helpers above the slots are not
// run by themselves.
class TestCallOverlay final : public QObject {
    Q_OBJECT

    std::unique_ptr<RestFixture> rest;
    // The router's pages, bottom first, as the navigator key sees them.
    QStringList stack;

    // Belongs to the fixture, so it is there only between init() and cleanup().
    QWidget &window() { return rest->window; }

    // The width decides the layout: at 1000 the call screen is a card on a backdrop, at 600 it
    // fills the window. The window must also be shown, or isVisible() would be false for
    // everything in it.
    void useWindow(QSize size)
    {
        window().resize(size);
        window().show();
    }

    // Goes through the overlay, so it needs a running call. Fetch it again after a close rather
    // than keeping the pointer.
    CallFloatingCard *card() const { return calls().overlay()->floatingCard(); }

private slots:
    void init()
    {
        // With animations off, geometry and visibility are final as soon as a call returns, which
        // lets the tests compare them without waiting.
        OverlayLayer::setAnimationsEnabled(false);
        rest = std::make_unique<RestFixture>();
        stack = QStringList{QStringLiteral("/")};
        NavigatorKey &key = ToastUtil::navigatorKey();
        // The router is only this list: a push made by the manager shows as one more entry and a
        // pop as one fewer.
        key.setPushHandler([this](const QString &location) { stack << location; });
        // Refuses to take the last page, so the list never runs empty and the location reader
        // below may call last() on it.
        key.setPopHandler([this]() {
            if (stack.size() < 2)
                return false;
            stack.removeLast();
            return true;
        });
        key.setLocationReader([this]() { return stack.last(); });
        // The expected positions in the tests come from this size, such as 1000 - 136 = 864 for
        // the left side of the video card.
        useWindow(QSize(1000, 760));
    }

    void cleanup()
    {
        // Goes first, while the window that carries the overlay still exists.
        calls().close();
        // Closing only schedules the deletion. Sending the deferred deletes by hand carries them
        // out here, without a return to the event loop, so no old screen reaches into the next
        // test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ToastUtil::navigatorKey().setPopHandler({});
        ToastUtil::navigatorKey().setLocationReader({});
        rest.reset();
    }

    // ---------------------------------------------------------------- showing

    void showCentresTheCardOnTheBackdrop()
    {
        // Set up before the call, so that the one signal for showing it is counted.
        QSignalSpy changed(&calls(), &CallPipManager::changed);
        // Clears itself when the widget is deleted, which is how the tests learn that a screen is
        // gone without touching freed memory.
        QPointer<QWidget> s = screen();
        // A null context makes the manager take the navigator's window, as the layer's parent
        // below shows.
        calls().showPrivateCall(s, nullptr, true, QStringLiteral("video"), QStringLiteral("9"));
        QVERIFY(calls().hasOverlay());
        QCOMPARE(changed.size(), 1);
        CallOverlayWrapper *layer = calls().overlay();
        QCOMPARE(layer->parentWidget(), &window());
        QCOMPARE(layer->geometry(), window().rect());
        // The 380 by 640 card is centred: (1000 - 380) / 2 = 310 from the left and (760 - 640) / 2
        // = 60 from the top.
        QCOMPARE(layer->screenCard()->geometry(), QRect(310, 60, 380, 640));
        QVERIFY(layer->screenCard()->isAncestorOf(s));
        // Settled when the call is shown, before the card is first needed: 120 wide plus a margin
        // of 16 gives 1000 - 136 = 864.
        QVERIFY(s->isVisible());
        // The card waits where the card's width and 16 more fit at the right.
        QCOMPARE(calls().state().position, QPointF(1000 - 136, 80));
        QVERIFY(!card()->isVisible());

        // Narrow, the call screen takes the whole window.
        window().resize(600, 800);
        // Nothing turns the event loop after the resize, so the layer has to follow the window
        // within the resize itself.
        QCOMPARE(layer->geometry(), window().rect());
        QCOMPARE(layer->screenCard()->geometry(), QRect(0, 0, 600, 800));
    }

    // Both kinds of call share one overlay, so each show method must refuse whichever kind is
    // running. The four rows cover every pair.
    void aSecondCallIsIgnored_data()
    {
        QTest::addColumn<bool>("firstGroup");
        QTest::addColumn<bool>("secondGroup");
        QTest::newRow("one-to-one, then one-to-one") << false << false;
        QTest::newRow("one-to-one, then group") << false << true;
        QTest::newRow("group, then one-to-one") << true << false;
        QTest::newRow("group, then group") << true << true;
    }
    void aSecondCallIsIgnored()
    {
        QFETCH(bool, firstGroup);
        QFETCH(bool, secondGroup);
        QPointer<QWidget> first = screen();
        if (firstGroup)
            calls().showGroupCall(first, &window(), QStringLiteral("300"));
        else
            calls().showPrivateCall(first, &window(), true, QStringLiteral("voice"), QStringLiteral("9"));
        CallOverlayWrapper *layer = calls().overlay();
        // Made after the first call, so whatever it counts comes from the second.
        QSignalSpy changed(&calls(), &CallPipManager::changed);
        QPointer<QWidget> second = screen();
        if (secondGroup)
            calls().showGroupCall(second, &window(), QStringLiteral("400"));
        else
            calls().showPrivateCall(second, &window(), true, QStringLiteral("video"), QStringLiteral("8"));
        // The same layer, kind and target mean that the running call was neither replaced nor
        // rewritten.
        QCOMPARE(calls().overlay(), layer);
        QCOMPARE(calls().isGroupCall(), firstGroup);
        QCOMPARE(calls().targetId(), firstGroup ? QStringLiteral("300") : QStringLiteral("9"));
        QCOMPARE(changed.size(), 0);
        // The refused screen never runs unseen.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The manager owns a refused screen too and has to delete it. The first screen must
        // survive the same flush.
        QVERIFY(!second);
        QVERIFY(first);
    }

    void withoutAWindowNoCallStarts()
    {
        // With the navigator detached and a null context there is no window left to carry the
        // overlay. The call must not start, yet the screen handed over still has to be deleted.
        ToastUtil::navigatorKey().detach();
        QPointer<QWidget> s = screen();
        calls().showPrivateCall(s, nullptr, true, QStringLiteral("voice"), QStringLiteral("9"));
        QVERIFY(!calls().hasOverlay());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!s);
    }

    // Ending happens in two steps: the call is inactive and its screen hidden before close()
    // returns, and the widget itself goes with the deferred deletes.
    void closeDisposesTheScreen()
    {
        QPointer<QWidget> s = screen();
        calls().showPrivateCall(s, &window(), true, QStringLiteral("voice"), QStringLiteral("9"));
        calls().close();
        // Inactive at once, for every busy test that asks next.
        QVERIFY(!calls().hasOverlay());
        // Reading through the pointer here relies on the deletion being deferred; a close() that
        // deleted at once would leave it null.
        QVERIFY(!s->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!s);
    }

    void theWindowGoingEndsTheCall()
    {
        // A window of the test's own, since destroying the fixture's would take the rest of the
        // test with it.
        auto other = std::make_unique<QWidget>();
        other->resize(900, 700);
        QPointer<QWidget> s = screen();
        calls().showPrivateCall(s, other.get(), true, QStringLiteral("voice"), QStringLiteral("9"));
        QSignalSpy changed(&calls(), &CallPipManager::changed);
        other.reset();
        QVERIFY(!calls().hasOverlay());
        QCOMPARE(changed.size(), 1);
        // No flush is needed here: the screen sits below the window in the widget tree, and Qt
        // deletes children together with their parent.
        QVERIFY(!s);
    }

    // ---------------------------------------------------------------- minimised

    void aTapOnTheBackdropMinimises()
    {
        // The click is sent to the layer itself in both cases, not to the child under the point,
        // so the layer must decide by position. The card covers x 310 to 690 and y 60 to 700,
        // which leaves (20, 20) on the backdrop.
        QPointer<QWidget> s = screen();
        calls().showPrivateCall(s, &window(), true, QStringLiteral("voice"), QStringLiteral("9"));
        CallOverlayWrapper *layer = calls().overlay();
        // Inside the card nothing happens.
        QTest::mouseClick(layer, Qt::LeftButton, {}, layer->screenCard()->geometry().center());
        QVERIFY(!calls().state().minimised);
        QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(calls().state().minimised);
        // The screen stays, hidden and out of reach, under the floating card.
        QVERIFY(s);
        QVERIFY(!layer->isVisible());
        QVERIFY(!s->isVisible());
        QVERIFY(card()->isVisible());
        // (500, 400) lay inside the call screen before. Finding another widget there shows that
        // the hidden screen takes no clicks from the page.
        QCOMPARE(QApplication::widgetAt(window().mapToGlobal(QPoint(500, 400))) == s.data(), false);
    }

    // A group call takes the video layout. An empty name falls back to a fixed text for the kind
    // of call. Until the call is connected the status is a calling text, longer on the voice card,
    // with an orange dot; then it is the running time with a green one.
    void cardLayouts_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<bool>("video");
        QTest::addColumn<QString>("shownName");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("dot");
        QTest::newRow("voice, calling, no name")
            << false << "voice" << "" << false << 0 << false << "语音通话" << "呼叫中..." << "#ff9f0a";
        QTest::newRow("voice, connected") << false << "voice" << "李雷" << true << 65 << false << "李雷" << "01:05"
                                          << "#34c759";
        QTest::newRow("video, calling, no name")
            << false << "video" << "" << false << 0 << true << "通话中" << "呼叫" << "#ff9f0a";
        QTest::newRow("video, an hour in") << false << "video" << "韩梅梅" << true << 3725 << true << "韩梅梅"
                                           << "62:05" << "#34c759";
        QTest::newRow("group") << true << "video" << "" << false << 0 << true << "群通话" << "呼叫" << "#ff9f0a";
        QTest::newRow("group named by its call") << true << "video" << "读书会" << true << 5 << true << "读书会"
                                                 << "00:05" << "#34c759";
    }
    void cardLayouts()
    {
        QFETCH(bool, group);
        QFETCH(QString, mode);
        QFETCH(QString, name);
        QFETCH(bool, connected);
        QFETCH(int, seconds);
        QFETCH(bool, video);
        QFETCH(QString, shownName);
        QFETCH(QString, status);
        QFETCH(QString, dot);
        if (group)
            calls().showGroupCall(screen(), &window(), QStringLiteral("300"));
        else
            calls().showPrivateCall(screen(), &window(), true, mode, QStringLiteral("9"));
        // Fields left out of the braces keep what the state holds. Designated initialisers have to
        // follow the order in which the struct declares its fields, so a new one goes in its place
        // and not at the end.
        calls().updateState({.callSeconds = seconds, .isConnected = connected, .targetName = name});
        calls().minimize(&window());
        CallFloatingCard *c = card();
        QCOMPARE(c->layout(), video ? CallFloatingCard::Layout::video : CallFloatingCard::Layout::voice);
        QCOMPARE(c->cardRect().size(), video ? QSize(120, 160) : QSize(170, 60));
        QCOMPARE(c->nameText(), shownName);
        QCOMPARE(c->statusText(), status);
        QCOMPARE(c->dotColor().name(), dot);
        // The right margin is 16 for either layout, so the stored position depends on the card's
        // width: 120 + 16 = 136 puts the video card at 864, 170 + 16 = 186 puts the voice card at
        // 814.
        QCOMPARE(c->cardRect().topLeft(), QPoint(1000 - (video ? 136 : 186), 80));
    }

    // The order of choice is the peer's picture, then the own camera unless it is off, then the
    // avatar. The camera row has a local picture ready, so only the flag keeps it from being
    // shown.
    void theVideoCardShowsTheBestPicture_data()
    {
        QTest::addColumn<bool>("remote");
        QTest::addColumn<bool>("local");
        QTest::addColumn<bool>("cameraOff");
        QTest::addColumn<int>("shows");
        using S = CallFloatingCard::Shows;
        QTest::newRow("the peer") << true << true << false << int(S::remoteVideo);
        QTest::newRow("the own camera") << false << true << false << int(S::localVideo);
        QTest::newRow("camera off") << false << true << true << int(S::avatar);
        QTest::newRow("nothing yet") << false << false << false << int(S::avatar);
    }
    void theVideoCardShowsTheBestPicture()
    {
        QFETCH(bool, remote);
        QFETCH(bool, local);
        QFETCH(bool, cameraOff);
        QFETCH(int, shows);
        calls().showPrivateCall(screen(), &window(), true, QStringLiteral("video"), QStringLiteral("9"));
        // Both renderers exist in every row, some without a picture. A card that only looked for a
        // non-null pointer would pick an empty one.
        auto remoteRenderer = remote ? streaming() : std::make_shared<webrtc::VideoRenderer>();
        auto localRenderer = local ? streaming() : std::make_shared<webrtc::VideoRenderer>();
        calls().updateState(
            {.isCameraOff = cameraOff, .localRenderer = localRenderer, .remoteRenderer = remoteRenderer});
        calls().minimize(&window());
        // The streams are announced on the next turn; the card follows them.
        TURN_COMPARE(int(card()->shows()), shows);
        // The avatar is checked on its own, so that it can't stay on top of a picture or be
        // missing when there is none.
        QCOMPARE(card()->avatar()->isVisible(), shows == int(CallFloatingCard::Shows::avatar));
    }

    // Minutes aren't carried over into hours: 3725 seconds are 62 * 60 + 5, shown as 62:05. Two
    // digits are the least, not the most, so 6000 gives 100:00.
    void durationText_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << 0 << "00:00";
        QTest::newRow("a minute") << 65 << "01:05";
        QTest::newRow("past the hour") << 3725 << "62:05";
        QTest::newRow("three digits") << 6000 << "100:00";
    }
    void durationText()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(CallOverlayWrapper::_formatDuration(seconds), text);
    }

    // Two positions are in play: the stored one follows the pointer without limit, and the drawn
    // one is the stored one held inside the window. That is why a card dragged too far stays at
    // the edge until the pointer has come all the way back.
    void dragStoresWhereItWasDraggedAndDrawsInside()
    {
        calls().showPrivateCall(screen(), &window(), true, QStringLiteral("video"), QStringLiteral("9"));
        calls().minimize(&window());
        CallFloatingCard *c = card();
        // The greatest left side at which the 120 wide card still fits: 880.
        const int edge = 1000 - 120;
        const QPointF start = c->mapToGlobal(QPointF(c->rect().center()));
        QPointF at = start;
        // Adds up the pointer's path in global coordinates, so each move goes on from where the
        // last one ended, even when the drawn card stood still.
        const auto dragBy = [&](qreal dx) {
            at += QPointF(dx, 0);
            sendMouse(c, QEvent::MouseMove, at, Qt::LeftButton);
        };
        sendMouse(c, QEvent::MouseButtonPress, at, Qt::LeftButton);
        // Right to the edge, then 500 past it.
        dragBy(edge - c->cardRect().left());
        // The card started at 864, so this first step was 16.
        QCOMPARE(c->cardRect().left(), edge);
        for (int i = 0; i < 5; ++i)
            dragBy(100);
        // Five steps of 100 take the stored x to 1380, while the card is still drawn at 880.
        QCOMPARE(calls().state().position.x(), qreal(edge + 500));
        QCOMPARE(c->cardRect().left(), edge);
        // Back: nothing moves until the 500 are undone.
        dragBy(-499);
        // 1380 - 499 = 881 is still one past the edge, so nothing is seen to move.
        QCOMPARE(c->cardRect().left(), edge);
        dragBy(-11);
        // 881 - 11 = 870 is inside again, and the card is drawn 10 left of the edge.
        QCOMPARE(c->cardRect().left(), edge - 10);
        sendMouse(c, QEvent::MouseButtonRelease, at, Qt::NoButton);
        // A drag is no tap.
        QVERIFY(calls().state().minimised);

        // Up past the top it stops at the top.
        calls().updatePosition(40, -300);
        // The same limit holds for a position set directly and at the top: y -300 is drawn at 0,
        // while x 40 fits and stays.
        QCOMPARE(c->cardRect().topLeft(), QPoint(40, 0));
    }

    // A group call gets its route back at any width, a one-to-one call only in a narrow window.
    // The id holds an ampersand, which has to go out as %26; left plain it would end the value and
    // begin another query parameter.
    void aTapMaximises_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QString>("pushed"); // empty: nothing
        QTest::newRow("group, its route with the id encoded")
            << true << QSize(1000, 760) << "/chat_group_video?groupId=a%26b";
        QTest::newRow("one-to-one on the desktop") << false << QSize(1000, 760) << "";
        QTest::newRow("one-to-one, narrow") << false << QSize(600, 800) << "/chat_private_video?mode=voice&targetId=a%26b";
    }
    void aTapMaximises()
    {
        QFETCH(bool, group);
        // This local hides the method of the same name, hence the this-> in the calls below.
        QFETCH(QSize, window);
        QFETCH(QString, pushed);
        // Comes before the call is shown, since the width at hand decides whether a route is
        // pushed.
        useWindow(window);
        if (group)
            calls().showGroupCall(screen(), &this->window(), QStringLiteral("a&b"));
        else
            calls().showPrivateCall(screen(), &this->window(), true, QStringLiteral("voice"), QStringLiteral("a&b"));
        calls().minimize(&this->window());
        // Taken after minimising, which may pop a page itself, so the comparison at the end sees
        // only what the tap did.
        const QStringList before = stack;
        CallFloatingCard *c = card();
        // cardRect() is in the coordinates of the card's parent. Taking pos() away gives the
        // card's own, which mapToGlobal() expects.
        const QPointF middle = c->mapToGlobal(QPointF(c->cardRect().center() - c->pos()));
        // Press and release at one point with no move between them is what makes this a tap and
        // not a drag.
        sendMouse(c, QEvent::MouseButtonPress, middle, Qt::LeftButton);
        sendMouse(c, QEvent::MouseButtonRelease, middle, Qt::NoButton);
        QVERIFY(!calls().state().minimised);
        QVERIFY(calls().overlay()->isVisible());
        QVERIFY(!c->isVisible());
        QCOMPARE(stack, pushed.isEmpty() ? before : before + QStringList{pushed});
    }

    // Minimising may take away only the page that belongs to the call, told by its route and by
    // the kind of call. Anything else on top is a page the user is reading and has to stay.
    void minimisingPopsOnlyTheCallsOwnRoute_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<QString>("top");
        QTest::addColumn<bool>("popped");
        QTest::newRow("one-to-one over a profile") << false << "/user_profile?id=3" << false;
        QTest::newRow("one-to-one over its placeholder") << false << "/chat_private_video?mode=voice&targetId=9" << true;
        QTest::newRow("group over its route") << true << "/chat_group_video?groupId=300" << true;
        QTest::newRow("group over a chat") << true << "/chat?id=group_300" << false;
    }
    void minimisingPopsOnlyTheCallsOwnRoute()
    {
        QFETCH(bool, group);
        QFETCH(QString, top);
        QFETCH(bool, popped);
        // init() left one page, so the list now holds two: one is left after a pop, two when
        // nothing was popped.
        stack << top;
        if (group)
            calls().showGroupCall(screen(), &window(), QStringLiteral("300"));
        else
            calls().showPrivateCall(screen(), &window(), true, QStringLiteral("voice"), QStringLiteral("9"));
        calls().minimize(&window());
        QCOMPARE(stack.last(), popped ? QStringLiteral("/") : top);
        // Minimising again does nothing more.
        calls().minimize(&window());
        // In the popped rows the pop handler would refuse the root anyway; in the others a second
        // pop would show here as a size of 1.
        QCOMPARE(stack.size(), popped ? 1 : 2);
    }

    // ---------------------------------------------------------------- leaving

    void hangup_data()
    {
        // The group's id goes out without its "group_" prefix. The call ends on this side whatever
        // the service answers, and without a peer it ends with no request at all.
        QTest::addColumn<bool>("group");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("request"); // empty: none
        QTest::newRow("group call") << true << "group_300" << 200 << "/webrtc/group/quit?groupId=300";
        QTest::newRow("one-to-one") << false << "9" << 200 << "/webrtc/private/handup?uid=9";
        QTest::newRow("one-to-one, service fails") << false << "9" << 500 << "/webrtc/private/handup?uid=9";
        QTest::newRow("one-to-one without a peer") << false << "" << 200 << "";
    }
    void hangup()
    {
        QFETCH(bool, group);
        QFETCH(QString, target);
        QFETCH(int, code);
        QFETCH(QString, request);
        // Both routes get an answer in every row, so a request to the wrong one is recorded and
        // fails the comparison below. The code is captured by value because the handler runs
        // later.
        for (const char *path : {"/webrtc/group/quit", "/webrtc/private/handup"})
            rest->service.on("POST", QLatin1String(path), [code](const FakeRequest &) {
                return FakeResponse::envelope(code, QJsonValue::Null, QStringLiteral("服务繁忙"));
            });
        if (group)
            calls().showGroupCall(screen(), &window(), target);
        else
            calls().showPrivateCall(screen(), &window(), true, QStringLiteral("voice"), target);
        calls().minimize(&window());
        // From the floating card, twice: one request.
        const QPointer<QAbstractButton> button = card()->hangupButton();
        button->click();
        if (button)
            button->click();
        // Hanging up is asynchronous, so the overlay may outlast the click and the test has to
        // wait for it to go.
        TURN_VERIFY(!calls().hasOverlay());
        rest->drain();
        QStringList sent;
        for (const FakeRequest &r : rest->service.requests())
            sent << QString::fromUtf8(r.rawPath);
        // The raw path includes the query, so a wrong or unstripped id fails here as well as a
        // second request.
        QCOMPARE(sent, request.isEmpty() ? QStringList() : QStringList{request});
    }

    void aLateHangupLeavesTheNextCall()
    {
        // The delay keeps the answer for peer 9 on its way while the call to peer 8 begins.
        rest->service.on("POST", QStringLiteral("/webrtc/private/handup"),
                         [](const FakeRequest &) { return FakeResponse::envelope(200).withDelay(200); });
        calls().showPrivateCall(screen(), &window(), true, QStringLiteral("voice"), QStringLiteral("9"));
        bool done = false;
        // The flag is passed as an argument and not captured: a lambda's captures die with the
        // temporary lambda at the end of this statement, while a coroutine's parameters live in
        // its frame. The task starts at once and runs to its first wait before the next line.
        runDetached(
            [](bool &done) -> QCoro::Task<> {
                co_await calls().hangup();
                done = true;
            }(done),
            QStringLiteral("hangup"));
        // The call ended another way meanwhile, and a new one began.
        calls().close();
        calls().showPrivateCall(screen(), &window(), true, QStringLiteral("voice"), QStringLiteral("8"));
        TURN_VERIFY(done);
        // The old hang-up has finished by now. Had it closed whatever call was current, this one
        // would be gone.
        QVERIFY(calls().hasOverlay());
        QCOMPARE(calls().targetId(), QStringLiteral("8"));
    }

    // ---------------------------------------------------------------- state

    void aNewCallStartsClean()
    {
        // Fills the state with values that differ from the defaults, so that anything carried into
        // the next call is noticed.
        calls().showPrivateCall(screen(), &window(), true, QStringLiteral("video"), QStringLiteral("9"));
        calls().updateState({.callSeconds = 30,
                             .isCameraOff = true,
                             .isConnected = true,
                             .localRenderer = streaming(),
                             .remoteRenderer = streaming(),
                             .targetAvatar = QStringLiteral("http://127.0.0.1:1/a.png"),
                             .targetName = QStringLiteral("李雷")});
        // An empty name or avatar keeps what is held; the mute flag is only taken.
        calls().updateState({.isMuted = true, .targetAvatar = QString(), .targetName = QString()});
        QCOMPARE(calls().state().targetName, QStringLiteral("李雷"));
        QCOMPARE(calls().state().targetAvatar, QStringLiteral("http://127.0.0.1:1/a.png"));
        calls().close();
        // Without a call nothing is taken.
        calls().updateState({.targetName = QStringLiteral("王五")});

        calls().showPrivateCall(screen(), &window(), true, QStringLiteral("voice"), QStringLiteral("8"));
        // A reference to the manager's own state, read after the second call began. The empty name
        // also shows that the update made between the calls was dropped.
        const CallPipState &s = calls().state();
        QCOMPARE(s.targetName, QString());
        QCOMPARE(s.targetAvatar, QString());
        QCOMPARE(s.callSeconds, 0);
        QCOMPARE(s.isConnected, false);
        QCOMPARE(s.isCameraOff, false);
        // Null, not merely without a picture: the new call must not keep the old call's renderers
        // alive.
        QVERIFY(!s.localRenderer);
        QVERIFY(!s.remoteRenderer);
        calls().minimize(&window());
        // The fallback text for a nameless voice call, so the card too has forgotten the old name.
        QCOMPARE(card()->nameText(), QStringLiteral("语音通话"));
    }

    // Saves three pictures for each theme and size, twelve in all: the full screen, the video card
    // and the voice card. It checks only that they could be saved.
    void screenshots()
    {
        for (const bool dark : {false, true}) {
            AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
            const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
            // A page behind the call, in the theme's colours.
            auto *page = new QLabel(QStringLiteral("聊天页面"), &window());
            page->setAlignment(Qt::AlignCenter);
            page->setAutoFillBackground(true);
            // Puts the page beneath its siblings in the window, so it can't cover the call.
            page->lower();
            for (const QSize size : {QSize(1000, 760), QSize(480, 800)}) {
                // Only names the picture; the layout itself follows from the window's size.
                const QString layout = size.width() >= 720 ? QStringLiteral("desktop") : QStringLiteral("narrow");
                useWindow(size);
                page->setGeometry(window().rect());
                calls().showPrivateCall(screen(), &window(), true, QStringLiteral("video"), QStringLiteral("9"));
                // 754 seconds are 12 * 60 + 34, so the card reads 12:34.
                calls().updateState({.callSeconds = 754, .isConnected = true, .targetName = QStringLiteral("韩梅梅")});
                QVERIFY(testing::saveScreenshot(window(), QStringLiteral("call_full_%1_%2").arg(layout, theme)));
                calls().minimize(&window());
                QVERIFY(testing::saveScreenshot(window(), QStringLiteral("call_card_video_%1_%2").arg(layout, theme)));
                calls().close();
                calls().showPrivateCall(screen(), &window(), true, QStringLiteral("voice"), QStringLiteral("9"));
                calls().updateState({.targetName = QStringLiteral("一个名字很长很长的联系人")});
                calls().minimize(&window());
                QVERIFY(testing::saveScreenshot(window(), QStringLiteral("call_card_voice_%1_%2").arg(layout, theme)));
                calls().close();
                // Clears away both closed calls before the next size, or their widgets would pile
                // up while the loop never returns to the event loop.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
            delete page;
        }
        // The theme belongs to the application, so it is put back for whatever runs after this
        // test.
        AppThemes::apply(*qApp, AppThemes::lightTheme());
    }
};

// Supplies main() with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestCallOverlay)
#include "test_call_overlay.moc"
