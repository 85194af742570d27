/*
 * Drives a chat page's attachment actions, card sharing, forwarding and mentions from end to end,
 * with scripted replies in place of a live service. For each case init builds a fresh fixture with
 * one private and one group session and replaces the router push with a recorder, then open shows
 * a page in a window and replaces its image and video senders with recorders. A case emits an
 * action on the input bar or calls the send mixin, turns the event loop, and compares recorded
 * pushes, sent paths, toasts, overlay entries and stored rows. Several of the hooks are
 * process-wide, so cleanup puts them back after every case.
 */
#include "chat_fixture.h"

#include "core/common/async.h"
#include "core/common/toast_util.h"
#include "features/call/providers/call_pip_manager.h"
#include "features/call/providers/chat_private_video_page.h"
#include "features/call/providers/meeting_pip_manager.h"
#include "features/chat/models/chat_page_rules.h"
#include "features/chat/pages/chat_page.h"
#include "features/chat/pages/chat_page_send_mixin.h"
#include "features/chat/widgets/chat_action_sheet.h"
#include "features/chat/widgets/chat_at_selector_dialog.h"
#include "features/chat/widgets/chat_input_bar.h"
#include "features/chat/widgets/chat_text_controller.h"
#include "shared/navigation/responsive_push.h"
#include "shared/services/image_picker_util.h"
#include "shared/widgets/overlay_layer.h"
#include "support/fake_image_picker.h"
#include "support/held_meeting.h"
#include "support/call_fixture.h"
#include "support/pictures.h"

#include <QApplication>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// The private cases expect 42 as the peer: both the call target and the stored card's recvId come
// out as 42. Changing this id means changing those expectations as well.
const QString kPrivate = QStringLiteral("p2p_7_42");
// The digits after the prefix are the group id, which the answered URLs and the groupSays and
// memberRow calls repeat as a literal 300, so all of them have to change together.
const QString kGroup = QStringLiteral("group_300");
// At this width the camera, the favorites and the friend picker open as overlay entries inside the
// window; at kNarrow the same actions go through the router push. A case picks the size by the
// route it wants to check.
const QSize kDesktop(1100, 760);
const QSize kNarrow(420, 760);
// How long the service holds back its reply to a sent card. The case advances the fixture's clock
// by the same amount, so the time before and the time after the reply can be looked at separately.
constexpr int kReplyDelayMs = 1000;

using FakePicker = testing::FakeImagePicker;

// One recorded router push. Keeping extra beside the location lets a case check the arguments
// handed to the next page without that page being built.
struct Push {
    QString location;
    QVariant extra;
};

// The id and picture are fixed while the three names vary, because the cases built on this differ
// in which name reaches the card. A remark of std::nullopt means that none was set, which is not
// the same input as an empty string; cardName covers both.
FriendEntity friendRow(std::optional<QString> remark, const QString &shown, const QString &nick)
{
    FriendEntity f;
    f.friendId = QStringLiteral("55");
    f.remarkNickName = std::move(remark);
    f.showNickName = shown;
    f.nickname = nick;
    f.headImage = QStringLiteral("https://pics.example/55.png");
    return f;
}

} // namespace

// Qt Test runs init before and cleanup after each data row, not once per method, so the recorders
// below start empty for every row and nothing opened by one row is seen by the next.
class TestChatAttachments final : public QObject {
    Q_OBJECT

    std::unique_ptr<ChatFixture> f;
    // Owns the top-level windows. Each page is a child widget of its window, so clearing this list
    // destroys the pages too, and the pointers that open returned end with it.
    std::vector<std::unique_ptr<QWidget>> windows;
    QList<Push> pushes;
    // What the recorded push gives back to the code awaiting it, as if the pushed page had closed
    // with this value. An invalid QVariant plays a page left without a result. It is read at the
    // moment of the push, so a case has to set it before triggering the action.
    QVariant pushAnswer;
    // Paths in the order they reached the page's image hook; videosSent does the same for the
    // video hook. Keeping two lists lets a case prove that a video was not sent as a picture and
    // the other way round.
    QStringList imagesSent;
    QStringList videosSent;

    // Builds and shows a window holding one page and returns a borrowed pointer to the page. The
    // result is nullptr when the window does not get exposed in time, so callers check it with
    // QVERIFY before going on.
    ChatPage *open(const QString &sessionId, QSize size = kDesktop)
    {
        // The replies are registered before the page is constructed, so that the first requests
        // made for the group already find them. Members start out empty; cases that need some add
        // them later.
        if (sessionId == kGroup) {
            f->answer("GET", QStringLiteral("/group/find/300"), ChatFixture::obj(R"({"id":300,"ownerId":99})"));
            f->answer("GET", QStringLiteral("/group/members/300"), QJsonArray());
            f->answer("GET", QStringLiteral("/group/notice/list/300"), QJsonArray());
        }
        auto window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        // Without margins the page fills its window exactly, so the width passed to open is also
        // the width the page has for choosing between its narrow and wide behaviour.
        layout->setContentsMargins(0, 0, 0, 0);
        auto *page = new ChatPage(f->ref(), sessionId, window.get());
        layout->addWidget(page);
        window->resize(size);
        window->show();
        // On this return the window has not been moved into the list yet, so the local unique_ptr
        // destroys it together with the page.
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        // Toasts are shown through this process-wide key, which refers to the window of the
        // current case. cleanup detaches it before that window is destroyed.
        ToastUtil::navigatorKey().attach(window.get());
        windows.push_back(std::move(window));
        // Installed after construction because the hooks belong to the page's own send mixin. They
        // note the path and leave the second argument, the callback, uncalled, so nothing that
        // depends on it runs in these cases.
        page->send().sendImageHook = [this](const QString &path, std::function<void()>) { imagesSent << path; };
        page->send().sendVideoHook = [this](const QString &path, std::function<void()>) { videosSent << path; };
        // Waits until the group's top message listener exists, a sign that the asynchronous
        // opening has got that far. The result is dropped, so a timeout is not reported here and
        // shows up only in the later checks of the case.
        if (page->data().chatType() == ChatType::group)
            (void)f->pumpUntil([&] { return bool(page->data().topMessageListener()); });
        // A few more turns let work queued by the opening run now, so that it does not mix with
        // what the case triggers next.
        for (int i = 0; i < 5; ++i)
            f->pump();
        return page;
    }
    // Null both when the page has no overlay layer and when the layer has nothing open, so
    // !topEntry(page) reads as "no dialog or sheet" in either situation.
    static OverlayEntry *topEntry(QWidget *page)
    {
        OverlayLayer *layer = OverlayLayer::find(page);
        return layer ? layer->topEntry() : nullptr;
    }
    // Gives the content of the topmost entry if it is a T. Null covers two situations, nothing
    // open and something else on top, so a negated check proves only that this kind of content is
    // not on top.
    template<typename T>
    static T *shown(QWidget *page)
    {
        OverlayEntry *top = topEntry(page);
        return top ? qobject_cast<T *>(top->content()) : nullptr;
    }
    // Goes in through the input bar's signal rather than a method of the page, so the page's
    // connection and its choice by action name are tested as well. Several cases look at the
    // overlay or the toast straight after this call without turning the event loop, which means
    // those have to appear before the signal returns.
    static void act(ChatPage *page, const QString &action)
    {
        emit page->inputBar()->attachmentActionTriggered(action);
    }
    // Looks a row up by candidate id, because its position depends on whether the everyone row, id
    // "-1", is offered. The click goes to the viewport, whose coordinates visualRect uses. QFAIL
    // returns from this helper alone: the case is marked as failed but carries on after the call.
    static void tapRow(ChatAtSelectorDialog &picker, const QString &id)
    {
        const QList<AtCandidate> &rows = picker.model()->rows();
        for (int i = 0; i < rows.size(); ++i) {
            if (rows.at(i).id == id) {
                const QRect r = picker.list()->visualRect(picker.model()->index(i));
                QTest::mouseClick(picker.list()->viewport(), Qt::LeftButton, {}, r.center());
                return;
            }
        }
        QFAIL(qPrintable(QStringLiteral("no row ") + id));
    }

private slots:
    void init()
    {
        // Switched off so that checks on open entries and their geometry do not depend on how far
        // a transition has run.
        OverlayLayer::setAnimationsEnabled(false);
        f = std::make_unique<ChatFixture>();
        // An empty history means the sessions start without messages, which the card cases rely on
        // when they expect no stored row before the reply or after a refusal.
        f->answer("GET", QStringLiteral("/message/history"), QJsonArray());
        f->answer("PUT", QStringLiteral("/session/read"), QJsonValue::Null);
        SessionEntity single = f->sessionRow(kPrivate);
        single.id = 1;
        SessionEntity group = f->sessionRow(kGroup);
        group.id = 2;
        f->insert(single);
        f->insert(group);
        pushes.clear();
        pushAnswer = QVariant();
        imagesSent.clear();
        videosSent.clear();
        // The push hook is process-wide and captures this object, so it is installed afresh for
        // every case and cleared in cleanup.
        ResponsiveNavigation::setRouterPush([this](QString location, QVariant extra) -> QCoro::Task<QVariant> {
            pushes << Push{location, extra};
            const QVariant answer = pushAnswer;
            // The answer is passed as a parameter because a coroutine copies its parameters into
            // its own frame. A capture would live in the temporary lambda object, which is gone
            // once this statement ends, while the task may still be awaited. Taking the copy here
            // also keeps a later change of pushAnswer out of a push already made.
            return [](QVariant a) -> QCoro::Task<QVariant> { co_return a; }(answer);
        });
    }
    // The order matters: the toast key is detached while its window still exists, then the windows
    // go with their pages, and after them the fixture whose reference the pages were built with.
    // Qt Test calls this even when a check has ended the case early, so the process-wide hooks are
    // reset on that path too.
    void cleanup()
    {
        ToastUtil::navigatorKey().detach();
        windows.clear();
        f.reset();
        ResponsiveNavigation::setRouterPush({});
        ImagePickerUtil::setBackend({});
        ChatPrivateVideoPage::setStartCallHook({});
        // refusedDuringACall leaves a call or a meeting running. Both singletons outlive the case,
        // and without closing them the next row would start out busy and have its own actions
        // refused.
        CallPipManager::instance().close();
        MeetingPipManager::instance().close();
    }

    // The rows sit on both sides of the limit: nine pictures pass without a toast, ten send nine
    // and explain why. The row with none makes sure that an empty choice neither sends nor
    // complains.
    void picturesAreCappedAtNine_data()
    {
        QTest::addColumn<int>("picked");
        QTest::addColumn<int>("sent");
        QTest::addColumn<QString>("toastText");
        QTest::newRow("none") << 0 << 0 << QString();
        QTest::newRow("three") << 3 << 3 << QString();
        QTest::newRow("nine") << 9 << 9 << QString();
        QTest::newRow("ten") << 10 << 9 << QStringLiteral("最多只能选择9张图片");
    }
    // The paths come from a fake picker installed as the backend, so the rule for cutting the
    // choice down is tested without a system dialog.
    void picturesAreCappedAtNine()
    {
        QFETCH(int, picked);
        QFETCH(int, sent);
        QFETCH(QString, toastText);
        QTemporaryDir dir;
        auto picker = std::make_shared<FakePicker>();
        picker->duration = 1000;
        for (int i = 0; i < picked; ++i) {
            const QString path = dir.filePath(QStringLiteral("p%1.png").arg(i));
            // Real files are written so that the picked paths lead to readable pictures for any
            // step that opens them before sending.
            QImage(8, 8, QImage::Format_ARGB32).save(path);
            picker->files << path;
        }
        ImagePickerUtil::setBackend(picker);
        ChatPage *page = open(kPrivate);
        QVERIFY(page);
        act(page, QStringLiteral("image"));
        QVERIFY(f->pumpUntil([&] { return imagesSent.size() == sent; }, 20));
        // The wait above ends as soon as the count matches, which for the empty choice is at once.
        // These turns give a surplus send, such as a tenth picture, time to appear before the
        // comparison.
        for (int i = 0; i < 3; ++i)
            f->pump();
        // Comparing with the start of the picked list checks the order and which picture was
        // dropped, not just the number: with ten files, mid(0, 9) leaves out the last one.
        QCOMPARE(imagesSent, picker->files.mid(0, sent));
        QCOMPARE(ChatFixture::toast(), toastText);
    }

    // send_image carries its path behind the colon of the action itself, while camera gets it from
    // the map returned by the camera page, whose type entry decides between the image and the
    // video hook. A map with an empty path and no map at all both have to end without a send.
    void sendImageAndMediaResults_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QVariant>("cameraResult");
        QTest::addColumn<QStringList>("images");
        QTest::addColumn<QStringList>("videos");
        QTest::newRow("send_image") << QStringLiteral("send_image:/tmp/a.png") << QVariant()
                                    << QStringList{QStringLiteral("/tmp/a.png")} << QStringList{};
        QTest::newRow("camera photo") << QStringLiteral("camera")
                                      << QVariant(QVariantMap{{QStringLiteral("path"), QStringLiteral("/tmp/c.jpg")},
                                                              {QStringLiteral("type"), QStringLiteral("image")}})
                                      << QStringList{QStringLiteral("/tmp/c.jpg")} << QStringList{};
        QTest::newRow("camera video") << QStringLiteral("camera")
                                      << QVariant(QVariantMap{{QStringLiteral("path"), QStringLiteral("/tmp/c.mp4")},
                                                              {QStringLiteral("type"), QStringLiteral("video")}})
                                      << QStringList{} << QStringList{QStringLiteral("/tmp/c.mp4")};
        QTest::newRow("camera without a path") << QStringLiteral("camera")
                                               << QVariant(QVariantMap{{QStringLiteral("path"), QString()},
                                                                       {QStringLiteral("type"), QStringLiteral("image")}})
                                               << QStringList{} << QStringList{};
        QTest::newRow("camera cancelled") << QStringLiteral("camera") << QVariant() << QStringList{} << QStringList{};
    }
    // Runs at the narrow size, where the camera is a router push and pushAnswer can therefore
    // stand for its result.
    void sendImageAndMediaResults()
    {
        QFETCH(QString, action);
        QFETCH(QVariant, cameraResult);
        QFETCH(QStringList, images);
        QFETCH(QStringList, videos);
        pushAnswer = cameraResult;
        ChatPage *page = open(kPrivate, kNarrow);
        QVERIFY(page);
        act(page, action);
        for (int i = 0; i < 3; ++i)
            f->pump();
        QCOMPARE(imagesSent, images);
        QCOMPARE(videosSent, videos);
        // The size check keeps first() from being called on an empty list: without a push the
        // comparison fails against an empty string instead of stopping the run.
        if (action == QLatin1String("camera"))
            QCOMPARE(pushes.size() ? pushes.first().location : QString(), QStringLiteral("/mivo_camera"));
    }

    // Closing the overlay entry with a map plays the camera finishing with a photo, the wide
    // counterpart of pushAnswer. The empty push list shows that the router was not used in
    // addition to the dialog.
    void desktopCameraOpensInADialog()
    {
        ChatPage *page = open(kPrivate);
        QVERIFY(page);
        act(page, QStringLiteral("camera"));
        OverlayEntry *dialog = topEntry(page);
        QVERIFY(dialog);
        QVERIFY(pushes.isEmpty());
        dialog->close(QVariantMap{{QStringLiteral("path"), QStringLiteral("/tmp/d.jpg")},
                                  {QStringLiteral("type"), QStringLiteral("image")}});
        QVERIFY(f->pumpUntil([&] { return !imagesSent.isEmpty(); }, 10));
        QCOMPARE(imagesSent, QStringList{QStringLiteral("/tmp/d.jpg")});
        QVERIFY(videosSent.isEmpty());
    }

    // Calls and the camera are refused with different texts, and a held meeting counts as busy
    // just as a call does. The meeting column selects which of the two is set up.
    void refusedDuringACall_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("meeting");
        QTest::addColumn<QString>("toastText");
        const QString calling = QStringLiteral("正在语音/视频通话，无法再次发起");
        const QString camera = QStringLiteral("通话过程中不能使用拍摄功能");
        QTest::newRow("voice call in a call") << QStringLiteral("voice_call") << false << calling;
        QTest::newRow("video call in a meeting") << QStringLiteral("video_call") << true << calling;
        QTest::newRow("camera in a call") << QStringLiteral("camera") << false << camera;
        QTest::newRow("camera in a meeting") << QStringLiteral("camera") << true << camera;
    }
    // A refusal has to stop the action before any of its usual effects, so the case checks the
    // toast and also that no sheet opened, nothing was pushed and no call began.
    void refusedDuringACall()
    {
        QFETCH(QString, action);
        QFETCH(bool, meeting);
        QFETCH(QString, toastText);
        int started = 0;
        // Counts calls that get as far as being started; zero at the end shows that the refusal
        // came earlier.
        ChatPrivateVideoPage::setStartCallHook(
            [&](QWidget *, bool, const QString &, const QString &, const QString &) { ++started; });
        ChatPage *page = open(kPrivate, kNarrow);
        QVERIFY(page);
        // The call or meeting begins after the page is open, so a page that looked for one only
        // while being built would not pass.
        if (meeting)
            testing::holdMeeting(QStringLiteral("room"));
        else
            testing::startCall(QStringLiteral("9"));
        act(page, action);
        f->pump();
        QCOMPARE(ChatFixture::toast(), toastText);
        QVERIFY(!shown<ChatActionSheet>(page));
        QVERIFY(pushes.isEmpty());
        QCOMPARE(started, 0);
    }

    // The tap column is the index of the sheet's button: 0 video, 1 voice, 2 cancel. The third row
    // shows that the button and not the action decides the mode, since voice_call followed by
    // button 0 starts a video call.
    void privateCallSheet_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("tap");
        QTest::addColumn<QStringList>("started");
        QTest::newRow("video call, video") << QStringLiteral("video_call") << 0 << QStringList{QStringLiteral("video 42")};
        QTest::newRow("voice call, voice") << QStringLiteral("voice_call") << 1 << QStringList{QStringLiteral("voice 42")};
        QTest::newRow("voice call, video") << QStringLiteral("voice_call") << 0 << QStringList{QStringLiteral("video 42")};
        QTest::newRow("cancel") << QStringLiteral("voice_call") << 2 << QStringList{};
    }
    // Takes a private call from the action through the sheet to the start hook, which notes what
    // would have been called instead of opening the call page.
    void privateCallSheet()
    {
        QFETCH(QString, action);
        QFETCH(int, tap);
        QFETCH(QStringList, started);
        QStringList calls;
        ChatPrivateVideoPage::setStartCallHook(
            [&](QWidget *, bool host, const QString &mode, const QString &sessionId, const QString &target) {
                // A failed check here leaves only the lambda, before the append below, so the
                // final comparison of calls fails too. A successful start is noted as mode and
                // target, for example "video 42".
                QVERIFY(host);
                QCOMPARE(sessionId, kPrivate);
                calls << mode + QLatin1Char(' ') + target;
            });
        ChatPage *page = open(kPrivate);
        QVERIFY(page);
        // Opens the panel first, so that the later check proves that the action closed it rather
        // than that it was closed all along.
        page->changePanel(ChatPageRules::Panel::more, true);
        act(page, action);
        auto *sheet = shown<ChatActionSheet>(page);
        QVERIFY(sheet);
        QVERIFY(!page->panels().showMorePanel);
        QCOMPARE(sheet->button(0)->text(), QStringLiteral("视频通话"));
        QCOMPARE(sheet->button(1)->text(), QStringLiteral("语音通话"));
        QCOMPARE(sheet->button(2)->text(), QStringLiteral("取消"));
        // No button has been clicked yet, so calls is still empty and the condition rests on
        // started alone. Only the cancel row expects no call, so the screenshot is written once
        // and not for every row.
        if (calls.isEmpty() && started.isEmpty())
            QVERIFY(testing::saveScreenshot(*page->window(), QStringLiteral("chat_call_sheet")));
        QTest::mouseClick(sheet->button(tap), Qt::LeftButton);
        // Polls because the sheet may go away in a later turn. The turns after it give the chosen
        // call time to start, and in the cancel row they give a call that should not happen time
        // to show itself.
        QTRY_VERIFY(!topEntry(page));
        for (int i = 0; i < 3; ++i)
            f->pump();
        QCOMPARE(calls, started);
    }

    // In a group the two call actions and the meeting action lead to the same page, so one set of
    // expectations serves all three rows.
    void groupCallsAndMeetingOpenTheMeetingHome_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("voice call") << QStringLiteral("voice_call");
        QTest::newRow("video call") << QStringLiteral("video_call");
        QTest::newRow("meeting") << QStringLiteral("orvane_meeting");
    }
    // A group offers no choice between voice and video: the action pushes the meeting page
    // directly, and no sheet may be open afterwards. The panel is opened beforehand for the same
    // reason as in privateCallSheet.
    void groupCallsAndMeetingOpenTheMeetingHome()
    {
        QFETCH(QString, action);
        ChatPage *page = open(kGroup, kNarrow);
        QVERIFY(page);
        page->changePanel(ChatPageRules::Panel::more, true);
        act(page, action);
        f->pump();
        QCOMPARE(pushes.size(), 1);
        QCOMPARE(pushes.first().location, QStringLiteral("/orvane_meeting"));
        QVERIFY(!page->panels().showMorePanel);
        QVERIFY(!topEntry(page));
    }

    // The last row uses a name the page has no action for, and it has to end in the same toast as
    // the two known but unavailable ones instead of being ignored.
    void unfinishedActionsSaySo_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("red packet") << QStringLiteral("red_packet");
        QTest::newRow("transfer") << QStringLiteral("transfer");
        QTest::newRow("unknown") << QStringLiteral("poll");
    }
    void unfinishedActionsSaySo()
    {
        QFETCH(QString, action);
        ChatPage *page = open(kPrivate);
        QVERIFY(page);
        act(page, action);
        QCOMPARE(ChatFixture::toast(), QStringLiteral("功能处理中..."));
        QVERIFY(!topEntry(page));
    }

    void favoritesNameTheChat_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("narrow") << kNarrow;
        QTest::newRow("desktop") << QSize(900, 700);
    }
    // Both layouts have to tell the favorites which chat they send to. At the narrow size this is
    // visible as targetSessionId in the pushed location; the wide size opens a dialog instead,
    // where the case checks the geometry and that nothing was pushed.
    void favoritesNameTheChat()
    {
        QFETCH(QSize, size);
        ChatPage *page = open(kGroup, size);
        QVERIFY(page);
        act(page, QStringLiteral("favorite"));
        f->pump();
        if (size == kNarrow) {
            QCOMPARE(pushes.size(), 1);
            QCOMPARE(pushes.first().location, QStringLiteral("/favorites?targetSessionId=group_300"));
            return;
        }
        // The window is 900 by 700. Its width less 40 on either side leaves 820, more than 500, so
        // the width stays at its maximum of 500. Its height less 40 above and below leaves 620,
        // less than 650, so the height becomes 620.
        OverlayEntry *dialog = topEntry(page);
        QVERIFY(dialog);
        // At most 500 by 650, and 40 clear of the window's edges.
        QCOMPARE(dialog->cardGeometry().size(), QSize(ChatPageSendMixin::kFavoritesDialogWidth, 620));
        QVERIFY(pushes.isEmpty());
    }

    // Only the first row is refused. The ban is aimed at ordinary members, so an owner or a
    // manager gets through although sharing is still forbidden.
    void cardSharingInAGroup_data()
    {
        QTest::addColumn<bool>("owner");
        QTest::addColumn<bool>("manager");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("refused");
        QTest::newRow("member, sharing forbidden") << false << false << false << true;
        QTest::newRow("member, sharing allowed") << false << false << true << false;
        QTest::newRow("owner, sharing forbidden") << true << false << false << false;
        QTest::newRow("manager, sharing forbidden") << false << true << false << false;
    }
    void cardSharingInAGroup()
    {
        QFETCH(bool, owner);
        QFETCH(bool, manager);
        QFETCH(bool, allowed);
        QFETCH(bool, refused);
        ChatPage *page = open(kGroup, kNarrow);
        QVERIFY(page);
        ChatPageDataMixin &d = page->data();
        // Gives the page the role and the sharing flag once it is open. The result is verified
        // because the action below decides by these flags, and without them the outcome would say
        // nothing about the rule.
        QVERIFY(f->groupSays(d, QStringLiteral("300"), {.owner = owner, .manager = manager, .shareCard = allowed}));
        act(page, QStringLiteral("card"));
        f->pump();
        // An equality of two booleans, so it works in both directions: the toast has to be there
        // when the row expects a refusal and has to be absent when it does not.
        QCOMPARE(ChatFixture::toast() == QStringLiteral("群主已禁止普通成员分享名片"), refused);
        QCOMPARE(pushes.size(), refused ? 0 : 1);
        if (!refused)
            QCOMPARE(pushes.first().location, QStringLiteral("/friend_selector"));
    }

    // Follows one card from the picker to the store: the dialog's result becomes a request,
    // nothing is stored while the reply is held back, and one row appears after it. A row written
    // on sending would leave a card in the chat that the service may still refuse.
    void cardIsStoredOnlyOnceAccepted()
    {
        // The id and sendTime in this reply are the values expected in the stored row later. The
        // delay opens a gap between the request and the reply in which the store can be examined.
        f->service().on("POST", QStringLiteral("/message/send"), [](const FakeRequest &) {
            return FakeResponse::envelope(200, ChatFixture::obj(R"({"id":9001,"seqNo":0,"sendTime":1708387300000})"))
                .withDelay(kReplyDelayMs);
        });
        ChatPage *page = open(kPrivate);
        QVERIFY(page);
        act(page, QStringLiteral("card"));
        OverlayEntry *dialog = topEntry(page);
        QVERIFY(dialog);
        QVERIFY(dialog->cardGeometry().width() <= ChatPageSendMixin::kFriendDialogWidth);
        // A second tap while the picker is open opens nothing more.
        act(page, QStringLiteral("card"));
        QCOMPARE(OverlayLayer::find(page)->entries().size(), 1);
        // All the names are filled in, so the request shows which one is preferred: the remark 老同学
        // has to win over Shown and Nick.
        dialog->close(QVariantMap{{QStringLiteral("friendId"), QStringLiteral("55")},
                                  {QStringLiteral("remarkNickName"), QStringLiteral("老同学")},
                                  {QStringLiteral("showNickName"), QStringLiteral("Shown")},
                                  {QStringLiteral("nickname"), QStringLiteral("Nick")},
                                  {QStringLiteral("headImage"), QStringLiteral("https://pics.example/55.png")}});
        // Waits for the request to arrive, not for its reply, which is still being held back at
        // this point.
        QVERIFY(testing::turnUntil([&] { return f->service().requestCount(QStringLiteral("/message/send")) == 1; },
                                   std::chrono::seconds(5)));
        const QJsonObject body = ChatFixture::bodyOf(f->service().requestsTo(QStringLiteral("/message/send")).first());
        QCOMPARE(body.value(QLatin1String("type")).toInt(), 5);
        const QJsonObject card{{QStringLiteral("userId"), QStringLiteral("55")},
                               {QStringLiteral("nickName"), QStringLiteral("老同学")},
                               {QStringLiteral("headImage"), QStringLiteral("https://pics.example/55.png")}};
        // The card travels as JSON text inside the content string, so the text is parsed first.
        // Comparing objects instead of strings keeps the order of the keys out of the result.
        QCOMPARE(QJsonDocument::fromJson(body.value(QLatin1String("content")).toString().toUtf8()).object(), card);
        // Lets the database worker finish its queue before the store is read. Otherwise a row
        // written too early could still be waiting there and the empty result would prove nothing.
        settle(f->db().worker());
        QVERIFY(f->rows(kPrivate).isEmpty());

        // Releases the held reply. The row is written asynchronously after that, hence the wait
        // instead of an immediate read.
        f->clock.advance(std::chrono::milliseconds(kReplyDelayMs));
        QVERIFY(f->until([&] { return f->rows(kPrivate).size() == 1; }));
        const MessageEntity row = f->rows(kPrivate).first();
        // Id and time come from the reply and not from this side: 9001 as a number there, "9001"
        // as text here. The kind is stored twice, by name and as the number 5 that was sent.
        QCOMPARE(row.messageId, QStringLiteral("9001"));
        QCOMPARE(row.type, QStringLiteral("user_card"));
        QCOMPARE(row.messageType, qint64(5));
        QCOMPARE(row.status, qint64(1));
        QCOMPARE(row.recvId, QStringLiteral("42"));
        QCOMPARE(row.timestamp, qint64(1708387300000));
        QVERIFY(row.isSelf);
        QVERIFY(!row.extraJson);
    }

    // Calls the mixin directly and skips the picker, since only the handling of the refusal
    // matters here. The reason given by the service has to reach the user, and the chat must stay
    // without a row.
    void refusedCardLeavesNoRow()
    {
        f->fail("POST", QStringLiteral("/message/send"), QStringLiteral("对方已拒收"));
        ChatPage *page = open(kPrivate);
        QVERIFY(page);
        runDetached(page->send().sendContactCard(friendRow(std::nullopt, QStringLiteral("Shown"), QStringLiteral("Nick"))),
                    QStringLiteral("card"));
        // Waits for the prefix alone. If the reason after it is wrong, the next comparison fails
        // with both texts in the output instead of this wait simply timing out.
        QVERIFY(f->pumpUntil([&] { return ChatFixture::toast().startsWith(QStringLiteral("发送名片失败: ")); }));
        QCOMPARE(ChatFixture::toast(), QStringLiteral("发送名片失败: 对方已拒收"));
        QVERIFY(f->rows(kPrivate).isEmpty());
    }

    // The name is chosen in the order remark, shown name, nickname, and an empty string counts as
    // missing: an empty remark with shown name S gives S, and no remark with an empty shown name
    // gives the nickname N.
    void cardName_data()
    {
        QTest::addColumn<std::optional<QString>>("remark");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("name");
        QTest::newRow("remark first") << std::optional<QString>(QStringLiteral("R")) << QStringLiteral("S")
                                      << QStringLiteral("R");
        QTest::newRow("empty remark") << std::optional<QString>(QString()) << QStringLiteral("S") << QStringLiteral("S");
        QTest::newRow("no remark, no shown name") << std::optional<QString>() << QString() << QStringLiteral("N");
    }
    // contactCardContent is static and works on the friend row alone, so no page is opened.
    void cardName()
    {
        QFETCH(std::optional<QString>, remark);
        QFETCH(QString, shown);
        QFETCH(QString, name);
        QCOMPARE(ChatPageSendMixin::contactCardContent(friendRow(remark, shown, QStringLiteral("N")))
                     .value(QLatin1String("nickName"))
                     .toString(),
                 name);
    }

    // A tap of -1 marks the row in which no sheet may appear; 0, 1 and 2 are its buttons for one
    // by one, merged and cancel. An empty forwardType stands for no push. In the private rows the
    // forbidden value is never handed to the page, so there it only documents that nothing blocks
    // the sheet.
    void forwardOptions_data()
    {
        QTest::addColumn<QString>("sessionId");
        QTest::addColumn<bool>("forbidden");
        QTest::addColumn<bool>("owner");
        QTest::addColumn<int>("tap");
        QTest::addColumn<QString>("forwardType");
        QTest::newRow("member, forbidden") << kGroup << true << false << -1 << QString();
        QTest::newRow("owner, forbidden, merged") << kGroup << true << true << 1 << QStringLiteral("merge");
        QTest::newRow("group, one by one") << kGroup << false << false << 0 << QStringLiteral("oneByOne");
        QTest::newRow("private, merged") << kPrivate << true << false << 1 << QStringLiteral("merge");
        QTest::newRow("cancel") << kPrivate << false << false << 2 << QString();
    }
    void forwardOptions()
    {
        QFETCH(QString, sessionId);
        QFETCH(bool, forbidden);
        QFETCH(bool, owner);
        QFETCH(int, tap);
        QFETCH(QString, forwardType);
        ChatPage *page = open(sessionId, kNarrow);
        QVERIFY(page);
        // A private chat has no group flags to forbid anything.
        if (sessionId == kGroup)
            QVERIFY(f->groupSays(page->data(), QStringLiteral("300"), {.owner = owner, .forbidForward = forbidden}));
        // Two messages with different ids and times, so that the comparison at the end can notice
        // a lost one or a changed order.
        const QList<MessageEntity> picked{f->messageRow(sessionId, QStringLiteral("m1"), 1000),
                                          f->messageRow(sessionId, QStringLiteral("m2"), 2000)};
        page->send().showForwardOptionsBottomSheet(page, picked);
        auto *sheet = shown<ChatActionSheet>(page);
        if (tap < 0) {
            QVERIFY(!sheet);
            QCOMPARE(ChatFixture::toast(), QStringLiteral("群管理员已禁止转发群消息"));
            return;
        }
        QVERIFY(sheet);
        QCOMPARE(sheet->button(0)->text(), QStringLiteral("逐条转发"));
        QCOMPARE(sheet->button(1)->text(), QStringLiteral("合并转发"));
        QTest::mouseClick(sheet->button(tap), Qt::LeftButton);
        f->pump();
        if (forwardType.isEmpty()) {
            QVERIFY(pushes.isEmpty());
            return;
        }
        QCOMPARE(pushes.size(), 1);
        QCOMPARE(pushes.first().location, QStringLiteral("/forward_selector"));
        // The selector page receives everything in this one map. The messages in it are maps as
        // well, so they are compared by messageId, and the source session has to be named along
        // with whether it is a group.
        const QVariantMap extra = pushes.first().extra.toMap();
        QCOMPARE(extra.value(QStringLiteral("forwardType")).toString(), forwardType);
        QCOMPARE(extra.value(QStringLiteral("sourceSessionId")).toString(), sessionId);
        QCOMPARE(extra.value(QStringLiteral("isGroupSource")).toBool(), sessionId == kGroup);
        QStringList ids;
        for (const QVariant &m : extra.value(QStringLiteral("messages")).toList())
            ids << m.toMap().value(QStringLiteral("messageId")).toString();
        QCOMPARE(ids, (QStringList{QStringLiteral("m1"), QStringLiteral("m2")}));
    }

    // Takes one text through three openings of the picker: a first choice, a second that keeps the
    // choice and adds everyone, and a third closed without confirming. Each step starts from the
    // text and the ids the previous one left, so they cannot be reordered.
    void mentionsReplaceTheTypedAt()
    {
        ChatPage *page = open(kGroup);
        QVERIFY(page);
        // The chat learns of members 1 and 2; 3 joins the store after.
        f->storeMembers(page->data(), QStringLiteral("300"),
                        {f->memberRow(QStringLiteral("300"), QStringLiteral("1")),
                         f->memberRow(QStringLiteral("300"), QStringLiteral("2"))});
        // Goes straight into the store and past the page's own list of members. The picker then
        // offers member 3, whom the page cannot name yet.
        f->insert(f->memberRow(QStringLiteral("300"), QStringLiteral("3")));
        ChatPageDataMixin &d = page->data();
        // The owner may mention everyone.
        QVERIFY(f->groupSays(d, QStringLiteral("300"), {.owner = true}));
        ChatTextController &text = page->textController();
        // Setting a text that ends in "@" is enough to open the picker, just as typing it would
        // be. The opening is asynchronous, hence the wait that follows.
        text.setText(QStringLiteral("hi @"));
        QVERIFY(f->pumpUntil([&] { return shown<ChatAtSelectorDialog>(page) != nullptr; }, 20));
        ChatAtSelectorDialog *picker = shown<ChatAtSelectorDialog>(page);
        QCOMPARE(picker->model()->rows().size(), 4); // everyone and three members
        // Another "@" report while the picker is open opens no second one.
        runDetached(page->send().openAtSelector(text), QStringLiteral("@"));
        f->pump();
        QCOMPARE(OverlayLayer::find(page)->entries().size(), 1);
        tapRow(*picker, QStringLiteral("2"));
        tapRow(*picker, QStringLiteral("3"));
        QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
        // A member not known to the chat yet is written by id.
        const QString expected = QStringLiteral("hi @member 2 @用户 3 ");
        QTRY_COMPARE(text.text(), expected);
        // Both ends of the selection have to sit behind the inserted text, so that typing goes on
        // after the mention and replaces nothing.
        QCOMPARE(text.selectionBase(), int(expected.size()));
        QCOMPARE(text.selectionExtent(), int(expected.size()));
        QCOMPARE(d.atUserIds(), QStringList({QStringLiteral("2"), QStringLiteral("3")}));
        // Both ids are kept for sending, but an item needs a member known to the chat. Member 2
        // has one and member 3 does not, which leaves one item for two ids.
        QCOMPARE(d.atUsers().size(), 1);

        // Opened again with the earlier choice: both are written again, the new one after.
        text.setText(text.text() + QStringLiteral("@"));
        QVERIFY(f->pumpUntil([&] { return shown<ChatAtSelectorDialog>(page) != nullptr; }, 20));
        picker = shown<ChatAtSelectorDialog>(page);
        // The reopened picker starts with 2 and 3 already selected. The single tap below therefore
        // adds to the choice, and confirming it writes three mentions.
        QCOMPARE(picker->selected(), d.atUserIds());
        tapRow(*picker, QStringLiteral("-1"));
        QTest::mouseClick(picker->confirmButton(), Qt::LeftButton);
        const QString again = expected + QStringLiteral("@member 2 @用户 3 @全体成员 ");
        // The last "@" is replaced by all three mentions while the earlier pair stays in the text.
        // Members 2 and 3 now stand there twice, yet the ids are not doubled: three are kept and
        // not five.
        QTRY_COMPARE(text.text(), again);
        QCOMPARE(d.atUserIds().size(), 3);

        // Closed: the "@" stays and the mentions are what they were.
        text.setText(again + QStringLiteral("@"));
        QVERIFY(f->pumpUntil([&] { return shown<ChatAtSelectorDialog>(page) != nullptr; }, 20));
        QTest::mouseClick(shown<ChatAtSelectorDialog>(page)->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(!topEntry(page));
        f->pump();
        QCOMPARE(text.text(), again + QStringLiteral("@"));
        QCOMPARE(d.atUserIds().size(), 3);
    }

    void everyoneOnlyForOwnersAndManagers_data()
    {
        QTest::addColumn<bool>("owner");
        QTest::addColumn<bool>("manager");
        QTest::addColumn<bool>("everyone");
        QTest::newRow("member") << false << false << false;
        QTest::newRow("owner") << true << false << true;
        QTest::newRow("manager") << false << true << true;
    }
    // Opens the picker through openAtSelector instead of typing, as only the offered rows matter.
    // When the everyone entry is offered it has to be the first row.
    void everyoneOnlyForOwnersAndManagers()
    {
        QFETCH(bool, owner);
        QFETCH(bool, manager);
        QFETCH(bool, everyone);
        ChatPage *page = open(kGroup);
        QVERIFY(page);
        // Gives the picker a real member to list, so that in the row for an ordinary member the
        // entry for everyone is missing from a list that has something in it.
        f->insert(f->memberRow(QStringLiteral("300"), QStringLiteral("1")));
        QVERIFY(f->groupSays(page->data(), QStringLiteral("300"), {.owner = owner, .manager = manager}));
        runDetached(page->send().openAtSelector(page->textController()), QStringLiteral("@"));
        QVERIFY(f->pumpUntil([&] { return shown<ChatAtSelectorDialog>(page) != nullptr; }, 20));
        const QList<AtCandidate> rows = shown<ChatAtSelectorDialog>(page)->model()->rows();
        // The emptiness check comes first because first() must not be called on an empty list.
        QCOMPARE(!rows.isEmpty() && rows.first().isEveryone, everyone);
    }

    // Calls openAtSelector directly, past whatever decides about typed text, so the method itself
    // has to turn a private chat away.
    void noPickerInAPrivateChat()
    {
        ChatPage *page = open(kPrivate);
        QVERIFY(page);
        runDetached(page->send().openAtSelector(page->textController()), QStringLiteral("@"));
        f->pump();
        QVERIFY(!topEntry(page));
    }

    // Carets count UTF-16 units, and the inserted "@A " is three units long. In "hi @" with the
    // caret at 4 the "@" goes, leaving 3, and 3 + 3 = 6. In "hi" with the caret at 2 there is
    // nothing to replace, so 2 + 3 = 5.
    void mentionInsertion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("caretAfter");
        QTest::newRow("the typed @ is replaced") << QStringLiteral("hi @") << 4 << QStringLiteral("hi @A ") << 6;
        QTest::newRow("no @ before the caret") << QStringLiteral("hi") << 2 << QStringLiteral("hi@A ") << 5;
        QTest::newRow("in the middle") << QStringLiteral("@x") << 1 << QStringLiteral("@A x") << 3;
        QTest::newRow("at the start") << QStringLiteral("x") << 0 << QStringLiteral("@A x") << 3;
        // The emoji takes two UTF-16 units, so the caret behind "😀@" is at 3. Removing the "@"
        // leaves 2 and the insertion makes it 5; counting characters as the reader sees them would
        // end one short.
        QTest::newRow("after an emoji, in UTF-16 units")
            << QStringLiteral("😀@") << 3 << QStringLiteral("😀@A ") << 5;
    }
    // insertMentions is static and needs nothing but the controller's text and selection, so a
    // bare controller is enough.
    void mentionInsertion()
    {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(QString, result);
        QFETCH(int, caretAfter);
        ChatTextController controller;
        controller.setValue(text, caret, caret);
        ChatPageSendMixin::insertMentions(controller, QStringLiteral("@A "));
        QCOMPARE(controller.text(), result);
        QCOMPARE(controller.selectionBase(), caretAfter);
        QCOMPARE(controller.selectionExtent(), caretAfter);
    }

    // Compares the two forms that picked ids take, the text in the input and the items of the
    // input bar. The four ids stand for everyone, a member with a remark, a member without a shown
    // name and somebody who is not a member.
    void mentionTextAndItems()
    {
        QHash<QString, GroupMemberEntity> members;
        GroupMemberEntity withRemark = f->memberRow(QStringLiteral("300"), QStringLiteral("1"));
        withRemark.remarkNickName = QStringLiteral("阿一");
        // Without a shown name both forms fall back to the bare id: "@2 " in the text and "2=2"
        // among the items. The unknown 9 is treated differently, as "@用户 9 " in the text and with
        // no item at all.
        GroupMemberEntity nameless = f->memberRow(QStringLiteral("300"), QStringLiteral("2"));
        nameless.showNickName.clear();
        members.insert(QStringLiteral("1"), withRemark);
        members.insert(QStringLiteral("2"), nameless);
        const QStringList ids{QStringLiteral("-1"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("9")};
        // The text carries the shown nickname; the input bar's items prefer the remark.
        QCOMPARE(ChatPageSendMixin::mentionText(ids, members),
                 QStringLiteral("@全体成员 @member 1 @2 @用户 9 "));
        // Opens the chat through the fixture and not through this class's open, since only the
        // chat's data is read. The members have to be stored before mentionsPicked, which can make
        // items only for those it knows.
        ChatPageDataMixin &d = f->open(kGroup);
        f->storeMembers(d, QStringLiteral("300"), members.values());
        d.mentionsPicked(ids);
        QStringList items;
        for (const QJsonObject &o : d.atUsers())
            items << o.value(QLatin1String("userId")).toString() + QLatin1Char('=')
                         + o.value(QLatin1String("showNickName")).toString();
        QCOMPARE(items, QStringList({QStringLiteral("-1=全体成员"), QStringLiteral("1=阿一"), QStringLiteral("2=2")}));
    }
};

// Supplies a main function with a QApplication, which the widgets above need. The moc output is
// included after it because a Q_OBJECT class defined in a .cpp file needs its generated code in
// the same translation unit.
QTEST_MAIN(TestChatAttachments)
#include "test_chat_attachments.moc"
