// The meeting home page against the fake service: the maximum and its dialogs, create and join,
// the replies it reads, the checks that stop a flow before any request, and how the meeting's
// window is opened (or the browser instead).
#include "core/common/provider_container.h"
#include "features/call/models/meeting_home_rules.h"
#include "features/call/pages/orvane_meeting_page.h"
#include "features/call/providers/call_pip_manager.h"
#include "features/call/providers/meeting_pip_manager.h"
#include "shared/dialog_test_support.h"
#include "shared/services/multi_window_launcher.h"
#include "shared/widgets/overlay_layer.h"
#include "support/call_fixture.h"
#include "support/held_meeting.h"
#include "support/page_host.h"
#include "support/wait_for.h"

#include <QDesktopServices>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Takes the place of the real window launcher and keeps the argument text of every attempt. With
// `works` off it reports failure, which drives the page to the browser.
class RecordingLauncher final : public MultiWindowLauncher {
public:
    bool createWindow(const QString &argumentsText) override
    {
        // Recorded before the result is returned, so a refused window still counts as an attempt.
        opened << argumentsText;
        return works;
    }
    QStringList opened;
    bool works = true;
};

} // namespace

// Stands in for the desktop's browser.
class BrowserRecorder final : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Has to be a slot: `QDesktopServices` calls its handler by name through the meta-object
    // system, and the name is given as the string "open" in `initTestCase`.
    void open(const QUrl &url) { opened << url; }
};

class TestMeetingHomePage final : public QObject {
    Q_OBJECT

    std::unique_ptr<PageHost> host;
    // Points into the state that `host` holds, so it is set anew in `init` and is not valid once
    // the host has been reset.
    ProviderContainer *ref = nullptr;
    // Not owned here: the page lives in the host's window and goes away with it, which is why the
    // pointer is cleared wherever that window is closed.
    OrvaneMeetingPage *page = nullptr;
    RecordingLauncher launcher;
    BrowserRecorder browser;

    FakeService &service() { return host->session.rest.service; }
    void drain() { host->session.rest.drain(); }
    // The three reply helpers wrap the data in an HTTP 200 envelope, so a null value stands for a
    // request that succeeded but brought no data. The value is captured by copy, since the handler
    // runs after the helper has returned.
    void selfReplies(const QJsonValue &data)
    {
        service().on("GET", QStringLiteral("/user/self"), [data](const FakeRequest &) { return FakeResponse::envelope(200, data); });
    }
    void createReplies(const QJsonValue &data)
    {
        service().on("POST", QStringLiteral("/meeting/create"),
                     [data](const FakeRequest &) { return FakeResponse::envelope(200, data); });
    }
    void joinReplies(const QJsonValue &data)
    {
        service().on("POST", QStringLiteral("/meeting/join"), [data](const FakeRequest &) { return FakeResponse::envelope(200, data); });
    }
    // Looks up the topmost overlay entry afresh on each call, so a result should not be kept
    // across a click that may close the dialog.
    OverlayEntry *dialog() { return dialogtest::topEntry(host->window.get()); }
    // Empty both when no dialog is open and when the open one has no message label, so a
    // comparison with a real text also proves that the dialog is there.
    QString dialogText()
    {
        OverlayEntry *d = dialog();
        const auto *text = d ? d->findChild<QLabel *>(QStringLiteral("modalMessage")) : nullptr;
        return text ? text->text() : QString();
    }
    // Counts requests to every path. Zero therefore means that a flow stopped before even asking
    // for the profile.
    int requests() const { return host->session.rest.service.requestCount(); }
    // Goes through the field and the button as a user would, then drains the service so that the
    // reply has been handled when it returns.
    void join(const QString &room)
    {
        page->roomField()->setText(room);
        QTest::mouseClick(page->joinButton(), Qt::LeftButton);
        drain();
    }
    // Parses the launcher's argument text, so comparisons do not depend on the order of its keys.
    static QJsonObject opened(const QString &text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

private slots:
    // These settings are global to the process and are made once for all tests. Both web schemes
    // are redirected, so a test cannot start the desktop's real browser through them.
    void initTestCase()
    {
        OverlayLayer::setAnimationsEnabled(false);
        MultiWindowLauncher::installInstance(&launcher);
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
    }
    // Undoes the global settings while the test object still exists; the launcher and the browser
    // recorder are its members and would otherwise leave dangling pointers behind.
    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        MultiWindowLauncher::installInstance(nullptr);
    }
    // The order follows the dependencies: signing in yields the provider container and `newWindow`
    // the window, and the page's constructor takes both.
    void init()
    {
        host = std::make_unique<PageHost>();
        ref = &host->signIn();
        host->newWindow();
        host->recordPushes();
        page = &host->show(new OrvaneMeetingPage(*ref, host->navigation(), host->window.get()));
        // The launcher and the recorder live as long as the test object, so what one test left in
        // them has to be cleared, including a `works` that was switched off.
        launcher.opened.clear();
        launcher.works = true;
        browser.opened.clear();
    }
    void cleanup()
    {
        // Both managers are singletons that outlive the host; a call or meeting left open would
        // stop the flows of the next test.
        CallPipManager::instance().close();
        MeetingPipManager::instance().close();
        page = nullptr;
        host.reset();
    }

    // The maximum is accepted as a number, as numeric text or nested one level down under `data`.
    // Expected values are spelled `qint64` because a row's type must match its column exactly.
    void theMaximumSizesTheMeeting_data()
    {
        QTest::addColumn<QJsonValue>("self");
        QTest::addColumn<qint64>("maximum");
        QTest::newRow("number") << QJsonValue(QJsonObject{{"maxMeetingCount", 5}}) << qint64(5);
        QTest::newRow("text") << QJsonValue(QJsonObject{{"maxMeetingCount", "5"}}) << qint64(5);
        QTest::newRow("only under data") << QJsonValue(QJsonObject{{"data", QJsonObject{{"maxMeetingCount", 8}}}}) << qint64(8);
    }
    void theMaximumSizesTheMeeting()
    {
        QFETCH(QJsonValue, self);
        QFETCH(qint64, maximum);
        selfReplies(self);
        // The room arrives as the number 8848 and must reach the window as the text "8848", as
        // checked at the end.
        createReplies(QJsonObject{{"roomId", 8848}, {"joinUrl", "https://meet.example/r/8848?token=t"}});
        // One press runs three stages: the profile request, the confirmation dialog built from its
        // maximum, and, once confirmed, the create request.
        QTest::mouseClick(page->createCard(), Qt::LeftButton);
        drain();
        QVERIFY(!page->isBusy());
        QCOMPARE(dialogText(), meeting_home::confirmText(maximum));
        QVERIFY(dialogText().contains(QString::number(maximum)));
        // Only the buttons answer this dialog.
        dialogtest::tapOutside(dialog());
        QVERIFY(dialog());
        // The dialog being open must not have created a meeting yet; that waits for the confirm
        // button.
        QCOMPARE(service().requestCount(QStringLiteral("/meeting/create")), 0);
        dialogtest::clickChild(dialog(), QStringLiteral("modalConfirm"));
        drain();
        const QList<FakeRequest> creates = service().requestsTo(QStringLiteral("/meeting/create"));
        QCOMPARE(creates.size(), 1);
        // The body holds a JSON number in every row, so the text "5" from the profile has been
        // converted before it is sent.
        QCOMPARE(creates.first().json().toObject(), (QJsonObject{{"maxParticipants", maximum}}));
        QCOMPARE(launcher.opened.size(), 1);
        // The order of the keys is checked on the raw text, because the parsed comparison that
        // follows cannot see it.
        QVERIFY(launcher.opened.first().startsWith(QStringLiteral("{\"url\":")));
        QCOMPARE(opened(launcher.opened.first()),
                 (QJsonObject{{"url", "https://meet.example/r/8848?token=t"}, {"roomId", "8848"}}));
    }

    // Zero, a missing field, empty text and text that is no number all count as having no maximum,
    // and none of them is an error.
    void withoutAMaximumTheUpgradeIsOffered_data()
    {
        QTest::addColumn<QJsonValue>("self");
        // Holds the object name of the button to click, or "outside" for a tap beside the dialog.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("membership");
        QTest::newRow("zero") << QJsonValue(QJsonObject{{"maxMeetingCount", 0}}) << "modalConfirm" << true;
        QTest::newRow("missing") << QJsonValue(QJsonObject{{"userId", 1}}) << "modalConfirm" << true;
        QTest::newRow("empty text") << QJsonValue(QJsonObject{{"maxMeetingCount", ""}}) << "modalCancel" << false;
        QTest::newRow("not a number") << QJsonValue(QJsonObject{{"maxMeetingCount", "x"}}) << "outside" << false;
    }
    void withoutAMaximumTheUpgradeIsOffered()
    {
        QFETCH(QJsonValue, self);
        QFETCH(QString, answer);
        QFETCH(bool, membership);
        selfReplies(self);
        page->handleCreateMeeting();
        drain();
        QCOMPARE(dialogText(), QString::fromUtf16(meeting_home::kUpgradeText));
        // Unlike the confirmation, this dialog can be dismissed by a tap outside, which has the
        // same effect as cancelling.
        if (answer == QLatin1String("outside"))
            dialogtest::tapOutside(dialog());
        else
            dialogtest::clickChild(dialog(), answer);
        drain();
        QVERIFY(!dialog());
        // Confirming leads to the membership page; the other two ways out push nothing.
        QCOMPARE(host->pushes, membership ? QStringList{QStringLiteral("/orvane_meeting_member")} : QStringList{});
        QCOMPARE(service().requestCount(QStringLiteral("/meeting/create")), 0);
    }

    // An empty `url` marks the rows in which no window may open; those expect a toast instead.
    void theRepliesItReads_data()
    {
        QTest::addColumn<QString>("flow");
        QTest::addColumn<QJsonValue>("reply");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("room");
        QTest::newRow("create, URL under meetingResult")
            << "create" << QJsonValue(QJsonObject{{"roomId", "77"}, {"meetingResult", QJsonObject{{"joinUrl", "https://m.example/77"}}}})
            << "" << "https://m.example/77" << "77";
        // A missing room does not stop the flow: the URL is enough to open the window, and
        // `roomId` is passed as empty text.
        QTest::newRow("create without a room") << "create" << QJsonValue(QJsonObject{{"joinUrl", "https://m.example/x"}}) << ""
                                             << "https://m.example/x" << "";
        QTest::newRow("create without a URL") << "create" << QJsonValue(QJsonObject{{"roomId", "77"}})
                                            << "未能获取到会议入会链接" << "" << "";
        // A default `QJsonValue` is null, so this is a reply with no data at all, and it gets a
        // different message from an object that merely lacks the URL.
        QTest::newRow("create without data") << "create" << QJsonValue() << "创建会议失败，服务器未返回有效数据" << "" << "";
        // The window gets the room that was typed, "5", even though the reply names 999.
        QTest::newRow("join, its own room") << "join" << QJsonValue(QJsonObject{{"roomId", "999"}, {"joinUrl", "https://m.example/5"}})
                                          << "" << "https://m.example/5" << "5";
        QTest::newRow("join without a URL") << "join" << QJsonValue(QJsonObject{}) << "未能获取到会议入会链接" << "" << "";
        QTest::newRow("join without data") << "join" << QJsonValue() << "加入会议失败，服务器未返回有效数据" << "" << "";
    }
    void theRepliesItReads()
    {
        QFETCH(QString, flow);
        QFETCH(QJsonValue, reply);
        QFETCH(QString, toast);
        QFETCH(QString, url);
        QFETCH(QString, room);
        if (flow == QLatin1String("create")) {
            selfReplies(QJsonObject{{"maxMeetingCount", 3}});
            createReplies(reply);
            page->handleCreateMeeting();
            drain();
            // Creating needs this extra step, as the request is sent after the dialog is
            // confirmed; joining sends its request straight away.
            dialogtest::clickChild(dialog(), QStringLiteral("modalConfirm"));
            drain();
        } else {
            joinReplies(reply);
            join(QStringLiteral("5"));
        }
        TURN_COMPARE(PageHost::toastText(), toast);
        if (url.isEmpty()) {
            QVERIFY(launcher.opened.isEmpty());
            return;
        }
        QCOMPARE(launcher.opened.size(), 1);
        QCOMPARE(opened(launcher.opened.first()), (QJsonObject{{"url", url}, {"roomId", room}}));
    }

    // A profile without any data is a failure with its own toast, unlike a profile that merely
    // lacks the maximum, which leads to the upgrade dialog.
    void profileWithoutData()
    {
        selfReplies(QJsonValue());
        page->handleCreateMeeting();
        drain();
        TURN_COMPARE(PageHost::toastText(), QStringLiteral("获取用户信息失败，请重试"));
        QVERIFY(!dialog());
    }

    void theRoomIsSentTrimmedAsOneValue()
    {
        joinReplies(QJsonObject{{"joinUrl", "https://m.example/1"}});
        // Spaces alone trim to nothing, so the page asks for a room number and sends no request.
        join(QStringLiteral("   "));
        TURN_COMPARE(PageHost::toastText(), QStringLiteral("请输入会议号"));
        QCOMPARE(requests(), 0);
        // The outer spaces are dropped and the rest travels as a single value. If the `&` went out
        // unescaped, the server would read room "1" and a second parameter `x` with the value "2",
        // which the checks below rule out.
        join(QStringLiteral("  1&x=2 "));
        const QList<FakeRequest> joins = service().requestsTo(QStringLiteral("/meeting/join"));
        QCOMPARE(joins.size(), 1);
        QCOMPARE(joins.first().queryValue(QStringLiteral("roomId")), QStringLiteral("1&x=2"));
        QVERIFY(!joins.first().query.hasQueryItem(QStringLiteral("x")));
        // The room goes in the query even though this is a POST.
        QVERIFY(joins.first().body.isEmpty());
        QCOMPARE(opened(launcher.opened.value(0)).value(QStringLiteral("roomId")).toString(), QStringLiteral("1&x=2"));
    }

    void aCallOrAMeetingStopsBothFlowsFirst()
    {
        selfReplies(QJsonObject{{"maxMeetingCount", 3}});
        testing::startCall(QStringLiteral("9"), QStringLiteral("voice"), host->window.get());
        page->handleCreateMeeting();
        TURN_COMPARE(PageHost::toastText(), QStringLiteral("正在通话中，请结束通话后再操作"));
        join(QStringLiteral("5"));
        QCOMPARE(requests(), 0);
        // Ends the call first, so that the meeting alone is what stops the flows in the second
        // half.
        CallPipManager::instance().close();

        testing::holdMeeting(QStringLiteral("1"));
        page->handleCreateMeeting();
        TURN_COMPARE(PageHost::toastText(), QStringLiteral("您已在会议中"));
        // Joining while the held meeting is minimized must bring it back to the foreground, still
        // without any request.
        MeetingPipManager::instance().minimize(nullptr);
        join(QStringLiteral("5"));
        QVERIFY(!MeetingPipManager::instance().isMinimized());
        QCOMPARE(requests(), 0);
    }

    void tapsWhileARequestRunsDoNothing()
    {
        // The stalled reply keeps the page busy for the rest of the test.
        service().on("POST", QStringLiteral("/meeting/join"), [](const FakeRequest &) { return FakeResponse::stall(); });
        page->roomField()->setText(QStringLiteral("5"));
        QTest::mouseClick(page->joinButton(), Qt::LeftButton);
        // Waits until the request has arrived at the service instead of draining, because its
        // reply is not going to come.
        QVERIFY(testing::turnUntil([&] { return service().requestCount(QStringLiteral("/meeting/join")) == 1; }));
        QVERIFY(page->isBusy());
        QTest::mouseClick(page->joinButton(), Qt::LeftButton);
        page->handleCreateMeeting();
        // Leaves a wrongly sent second request the time to reach the service before the count is
        // read.
        QTest::qWait(50);
        QCOMPARE(requests(), 1);
        // A reply after the page has gone opens nothing.
        host->closeWindow();
        // Closing the window took the page with it, so the pointer must not be used any more.
        page = nullptr;
        QTest::qWait(50);
        QVERIFY(launcher.opened.isEmpty());
    }

    // The URL comes from the server's reply, so its scheme decides whether the desktop may open
    // it. A `file` or `javascript` URL is refused with a toast.
    void withoutAWindowTheBrowserTakesAWebPageOnly_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("browsed");
        QTest::newRow("https") << "https://m.example/r/1" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
    }
    void withoutAWindowTheBrowserTakesAWebPageOnly()
    {
        QFETCH(QString, url);
        QFETCH(bool, browsed);
        launcher.works = false;
        joinReplies(QJsonObject{{"joinUrl", url}});
        join(QStringLiteral("1"));
        // The window is tried first in every row; the browser is the fallback once the launcher
        // has returned false.
        QCOMPARE(launcher.opened.size(), 1);
        QCOMPARE(browser.opened, browsed ? QList<QUrl>{QUrl(url)} : QList<QUrl>{});
        TURN_COMPARE(PageHost::toastText(), browsed ? QString() : QStringLiteral("无法打开系统浏览器，请手动复制链接"));
    }

    void screenshots_data() { dialogtest::addThemeRows(); }
    // Saves the page and its two dialogs, once per theme row.
    void screenshots()
    {
        QFETCH(bool, dark);
        host->window->resize(400, 760);
        dialogtest::applyTheme(host->window.get(), dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        dialogtest::saveShot(host->window.get(), QStringLiteral("meeting_home_") + theme);
        // A maximum of 0 brings up the upgrade dialog, and the 50 set further down brings up the
        // confirmation, so one page shows both.
        selfReplies(QJsonObject{{"maxMeetingCount", 0}});
        page->handleCreateMeeting();
        drain();
        QVERIFY(dialog());
        dialogtest::saveShot(host->window.get(), QStringLiteral("meeting_upgrade_dialog_") + theme);
        // The first dialog has to be closed before the flow is started again, or the next picture
        // could show both.
        dialogtest::clickChild(dialog(), QStringLiteral("modalCancel"));
        selfReplies(QJsonObject{{"maxMeetingCount", 50}});
        page->handleCreateMeeting();
        drain();
        QVERIFY(dialog());
        dialogtest::saveShot(host->window.get(), QStringLiteral("meeting_create_dialog_") + theme);
        dialogtest::clickChild(dialog(), QStringLiteral("modalCancel"));
    }

    void reviewModeHidesTheBanner()
    {
        QVERIFY(page->banner()->isVisible());
        QTest::mouseClick(page->banner(), Qt::LeftButton);
        QCOMPARE(host->pushes, QStringList{QStringLiteral("/orvane_meeting_member")});
        // Changing the provider's value has to take effect on the page already shown, without
        // building it again; the create card stays visible.
        ref->isLaunchProvider.setValue(1);
        QVERIFY(!page->banner()->isVisible());
        QVERIFY(page->createCard()->isVisible());
    }
};

QTEST_MAIN(TestMeetingHomePage)
#include "test_meeting_home_page.moc"
