// The forward picker against the fake service and a temp store: what it lists and how the
// app bar follows the selection, the confirmation for one target, the batch, and when the
// picker closes; pictures of the list, the multi-select and the confirmation in both themes.
#include "core/database/table_access.h"
#include "core/theme/app_themes.h"
#include "features/message/pages/forward_selector_page.h"
#include "features/message/widgets/forward_target_model.h"
#include "shared/dialog_test_support.h"
#include "shared/widgets/overlay_layer.h"
#include "support/page_host.h"
#include "support/rows.h"
#include "support/wait_for.h"

#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

namespace {

// Before each test a signed-in host with a fresh window and four seeded targets is built; the test
// then opens the picker with a request and drives it through row taps and button clicks. Results
// are read from three places: the page's own state, the requests the fake service recorded, and
// the pops the host collected. Loading, the dialog and sending finish over later event loop turns,
// so steps that depend on them wait with turnUntil. Answers have to be registered before the click
// that sends, and open() has to return before rowOf can find a key.
const QString kMe = QStringLiteral("100");

// The row belongs to the same conversation that forwardOf names as its source, so the messages and
// the request agree.
MessageEntity textRow(const QString &id, const QString &content)
{
    return rows::message(kMe, id, QStringLiteral("p2p_100_9"), {.content = content});
}

} // namespace

class TestForwardSelectorPage final : public QObject {
    Q_OBJECT

    std::unique_ptr<PageHost> host;
    // Valid only between open() and cleanup(); it points at the page shown in the host's current
    // window.
    ForwardSelectorPage *page = nullptr;

    FakeService &service() { return host->session.rest.service; }
    AppDatabase &db() { return host->session.db; }

    // Nina and Hikers have conversations, while Climbers is only a group and Otto only a friend.
    // The taps by key and the order expected in listsTheStoreOnce rest on exactly these four.
    void seed()
    {
        await(db().saveSession(rows::session(kMe, QStringLiteral("p2p_100_9"), {.targetId = QStringLiteral("9"),
                                                                                 .name = QStringLiteral("Nina")})));
        await(db().saveSession(rows::session(kMe, QStringLiteral("group_42"), {.name = QStringLiteral("Hikers"), .time = 900})));
        await(db().saveGroupSummary(rows::group(kMe, QStringLiteral("43"), {.name = QStringLiteral("Climbers")})));
        const FriendEntity otto = rows::friendRow(kMe, QStringLiteral("12"), {.nickname = QStringLiteral("Otto")});
        // The lambda runs on the database worker, so it carries its own copy of the friend; await
        // makes sure the row is there before the page loads.
        await(db().worker().run([otto](SqlConnection &c) { insertRow<FriendsTable>(c, otto); }));
    }
    void open(ForwardRequest request)
    {
        // The page is given the host's navigation, which is how a test can see the picker close in
        // host->pops.
        page = &host->show(new ForwardSelectorPage(*host->session.container, std::move(request), host->navigation(),
                                                   host->window.get()));
        QVERIFY(testing::turnUntil([&] { return !page->isLoading(); }));
    }
    // Searches the rows the model shows now, so the result changes with the search text and must
    // not be kept across a search. A key that is not listed gives -1.
    int rowOf(const QString &key) const
    {
        for (int i = 0; i < page->model()->rowCount(); ++i)
            if (page->model()->rowAt(i).key == key)
                return i;
        return -1;
    }
    void answerSends()
    {
        service().on("POST", QStringLiteral("/message/send"),
                     [](const FakeRequest &) { return FakeResponse::envelope(200, QJsonObject{{QStringLiteral("id"), "900"}}); });
    }
    // Looks only inside the topmost overlay entry and returns null while there is none, so it can
    // be polled until the dialog appears.
    QPushButton *dialogButton(const char *name) const
    {
        QWidget *entry = dialogtest::topEntry(host->window.get());
        return entry ? entry->findChild<QPushButton *>(QLatin1String(name)) : nullptr;
    }
    static ForwardRequest forwardOf(QList<MessageEntity> messages, ForwardType type = ForwardType::oneByOne)
    {
        ForwardRequest r;
        r.messages = std::move(messages);
        r.sourceSessionId = QStringLiteral("p2p_100_9");
        r.forwardType = type;
        return r;
    }

private slots:
    // Without transitions a dialog can be clicked or pictured as soon as its button is found.
    void initTestCase() { OverlayLayer::setAnimationsEnabled(false); }
    void init()
    {
        host = std::make_unique<PageHost>(QSize(420, 560), kMe);
        host->signIn();
        host->newWindow();
        // The store is filled before a test calls open(), because the page lists what it finds
        // while loading.
        seed();
    }
    void cleanup()
    {
        // Cleared before the host is destroyed, so the pointer does not outlive the window.
        page = nullptr;
        host.reset();
    }

    void listsTheStoreOnce()
    {
        open(forwardOf({textRow(QStringLiteral("1"), QStringLiteral("hi"))}));
        QStringList keys;
        for (int i = 0; i < page->model()->rowCount(); ++i)
            keys << page->model()->rowAt(i).key;
        // A group without a conversation is listed under the key its conversation would have,
        // group_43, but a friend without one under the bare id 12.
        QCOMPARE(keys, (QStringList{"p2p_100_9", "group_42", "group_43", "12"}));
        QCOMPARE(page->titleText(), QStringLiteral("选择聊天"));
        QCOMPARE(page->actionButton()->text(), QStringLiteral("多选"));
    }

    // The selection survives a search; the button counts groups and friends apart.
    void multiSelectAndSearch()
    {
        open(forwardOf({textRow(QStringLiteral("1"), QStringLiteral("hi"))}, ForwardType::merge));
        QCOMPARE(page->titleText(), QStringLiteral("选择聊天 (合并转发)"));
        QTest::mouseClick(page->actionButton(), Qt::LeftButton);
        QCOMPARE(page->actionButton()->text(), QStringLiteral("取消多选"));
        page->tapRow(rowOf(QStringLiteral("group_42")));
        page->tapRow(rowOf(QStringLiteral("12")));
        QCOMPARE(page->actionButton()->text(), QStringLiteral("发送 (群:1/10 好友:1/300)"));
        // Lower-case "climb" has to find "Climbers", so the match ignores case. Row 0 is then the
        // only row, and tapping it adds group_43.
        page->searchField()->setText(QStringLiteral("climb"));
        QCOMPARE(page->model()->rowCount(), 1);
        page->tapRow(0);
        page->searchField()->clear();
        // The keys come back in the order they were tapped, across the search: 42 and 12 before
        // it, 43 during it.
        QCOMPARE(page->selectedKeys(), (QStringList{"group_42", "12", "group_43"}));
        // A second tap takes the friend out again, leaving two groups and no friend in the
        // button's counts.
        page->tapRow(rowOf(QStringLiteral("12")));
        QCOMPARE(page->actionButton()->text(), QStringLiteral("发送 (群:2/10 好友:0/300)"));
    }

    // One target: the dialog, then one send; the picker closes after it.
    void oneTargetAfterTheDialog()
    {
        answerSends();
        open(forwardOf({textRow(QStringLiteral("1"), QStringLiteral("hello there"))}));
        page->tapRow(rowOf(QStringLiteral("12")));
        QPushButton *send = nullptr;
        // The lambda stores the button as it polls, so send is set once the wait succeeds.
        QVERIFY(testing::turnUntil([&] { return (send = dialogButton("modalConfirm")) != nullptr; }));
        QCOMPARE(send->text(), QStringLiteral("发送"));
        QTest::mouseClick(send, Qt::LeftButton);
        QVERIFY(testing::turnUntil([&] { return !host->pops.isEmpty(); }));
        const QList<FakeRequest> sent = service().requestsTo(QStringLiteral("/message/send"));
        QCOMPARE(sent.size(), 1);
        // Friend 12 has no conversation, so its id is made for the send: p2p_12_100 has the
        // smaller number first. Sorted as text, 100 would come before 12. A body that cannot be
        // read turns into an empty object and fails the comparison.
        QCOMPARE(sent.first().decryptedJson().value_or(QJsonValue()).toObject().value(QLatin1String("sessionId")).toString(),
                 QStringLiteral("p2p_12_100"));
        QCOMPARE(PageHost::toastText(), QStringLiteral("转发成功"));
    }

    void cancellingTheDialogSendsNothing()
    {
        open(forwardOf({textRow(QStringLiteral("1"), QStringLiteral("hi"))}));
        page->tapRow(rowOf(QStringLiteral("group_42")));
        QPushButton *cancel = nullptr;
        QVERIFY(testing::turnUntil([&] { return (cancel = dialogButton("modalCancel")) != nullptr; }));
        QTest::mouseClick(cancel, Qt::LeftButton);
        // A request that must not happen gives nothing to wait for, so the loop runs for 100 ms to
        // let a wrong send show up.
        QTest::qWait(100);
        QCOMPARE(service().requestCount(QStringLiteral("/message/send")), 0);
        QVERIFY(host->pops.isEmpty());
    }

    // A merge the service refuses keeps the picker open, and it can go again.
    void aRefusedMergeStaysOpen()
    {
        service().on("POST", QStringLiteral("/message/forward/merge"),
                     [](const FakeRequest &) { return FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("太多了")); });
        open(forwardOf({textRow(QStringLiteral("1"), QStringLiteral("a")), textRow(QStringLiteral("2"), QStringLiteral("b"))},
                       ForwardType::merge));
        QTest::mouseClick(page->actionButton(), Qt::LeftButton);
        page->tapRow(rowOf(QStringLiteral("group_42")));
        page->tapRow(rowOf(QStringLiteral("12")));
        // With several targets the button sends at once; no dialog is answered between this click
        // and the request.
        QTest::mouseClick(page->actionButton(), Qt::LeftButton);
        // One request covers both targets. Waiting for it first matters: isSending() could still
        // be false before the send begins, and the next wait would then pass too early.
        QVERIFY(testing::turnUntil([&] { return service().requestCount(QStringLiteral("/message/forward/merge")) == 1; }));
        QVERIFY(testing::turnUntil([&] { return !page->isSending(); }));
        QCOMPARE(PageHost::toastText(), QStringLiteral("转发失败: 太多了"));
        QVERIFY(host->pops.isEmpty());
        QVERIFY(page->actionButton()->isEnabled());
    }

    void screenshots_data() { dialogtest::addThemeRows(); }
    void screenshots()
    {
        QFETCH(bool, dark);
        // As the app sets a theme: its palette and its style sheet, for every widget.
        AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
        // The theme is set on the whole application, so the guard puts it back even when a failed
        // check returns early; otherwise later tests would run in it.
        const auto restore = qScopeGuard([] {
            QApplication::setPalette(QPalette());
            qApp->setStyleSheet(QString());
        });
        open(forwardOf({textRow(QStringLiteral("1"), QStringLiteral("周六早上八点在北门集合，记得带水和外套，山上风大。别迟到！"))}));
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        dialogtest::saveShot(host->window.get(), QStringLiteral("forward_selector_") + theme);
        QTest::mouseClick(page->actionButton(), Qt::LeftButton);
        page->tapRow(rowOf(QStringLiteral("group_42")));
        page->tapRow(rowOf(QStringLiteral("12")));
        // The header lays the wider button out on the next turn.
        QTest::qWait(50);
        dialogtest::saveShot(host->window.get(), QStringLiteral("forward_selector_multi_") + theme);
        // Tapping both rows again empties the selection, so the next click on the button leaves
        // multi-select instead of sending. Only then does a tap on one row open the confirmation.
        page->tapRow(rowOf(QStringLiteral("group_42")));
        page->tapRow(rowOf(QStringLiteral("12")));
        QTest::mouseClick(page->actionButton(), Qt::LeftButton);
        page->tapRow(rowOf(QStringLiteral("group_42")));
        QVERIFY(testing::turnUntil([&] { return dialogButton("modalConfirm") != nullptr; }));
        dialogtest::saveShot(host->window.get(), QStringLiteral("forward_selector_confirm_") + theme);
        QTest::mouseClick(dialogButton("modalCancel"), Qt::LeftButton);
    }
};

// QTEST_MAIN creates the application object the widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestForwardSelectorPage)
#include "test_forward_selector_page.moc"
