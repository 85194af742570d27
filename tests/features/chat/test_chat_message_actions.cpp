/*
 * Drives a ChatPage, backed by a fixture's local database and fake HTTP service, through the
 * actions a user can take on messages: recall, delete, collect, forward, pin, multi-select,
 * invitations, mentions, and avatar or picture taps. A typical test programs the service's answers
 * and stores rows first, then opens the page, calls a handler or clicks a widget, and compares the
 * toast, the requests sent, the stored rows and the recorded navigation. The router's push is
 * replaced by one that only records, so a test that needs the pushed page builds it from the
 * record. Handlers are coroutines, so results are reached by pumping the event loop until a task
 * or condition is done. Pages work on the fixture's container, so windows must go before the
 * fixture.
 */
#include "chat_fixture.h"

#include "core/common/toast_util.h"
#include "core/theme/app_themes.h"
#include "features/chat/pages/chat_page.h"
#include "features/chat/pages/photo_viewer_page.h"
#include "features/chat/widgets/chat_bubble.h"
#include "features/chat/widgets/chat_action_sheet.h"
#include "features/chat/widgets/chat_message_list.h"
#include "features/chat/widgets/chat_multi_select_bar.h"
#include "features/chat/widgets/chat_top_message_bar.h"
#include "features/message/pages/forward_selector_page.h"
#include "features/message/widgets/forward_target_model.h"
#include "features/message/providers/group_top_message_notifier.h"
#include "features/sync/services/sync_service.h"
#include "shared/navigation/page_registry.h"
#include "shared/navigation/responsive_push.h"
#include "shared/widgets/windowed_list_view.h"
#include "shared/widgets/app_menu.h"
#include "shared/widgets/overlay_layer.h"
#include "support/pictures.h"
#include "support/rows.h"

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// The ids are read as well as compared: 7 is the account and 42 the peer, so a tap on one's own
// avatar expects id=7. The number in group_300 is the one the group endpoints are called with, and
// open() recognises a group by the prefix.
const QString kPrivate = QStringLiteral("p2p_7_42");
const QString kGroup = QStringLiteral("group_300");
// The width decides how pages open. In a narrow window the picture viewer arrives as a routed push
// that lands in pushes, while at the desktop size it is an overlay inside the chat's window and
// pushes stays empty.
const QSize kDesktop(1100, 760);
const QSize kNarrow(420, 760);

// One recorded navigation. The extra is kept as the handler passed it, so a test can either look
// into its map or hand it to the route parser.
struct Push {
    QString location;
    QVariant extra;
};

// The page a push opens, built the way the router builds it: the route's arguments from the
// location and extra, then the page of the registry that attach filled.
template<typename Page, typename Attach>
std::unique_ptr<Page> pageOf(const Push &push, Attach &&attach)
{
    // A fresh registry for each call means only the route added by attach can match, and nothing
    // leaks into the shared PageRegistry::instance().
    PageRegistry registry;
    attach(registry);
    const RouteState state = RouteState::parse(push.location, push.extra);
    const PageEntry *entry = registry.find(state.path);
    if (!entry)
        return nullptr;
    QWidget *page = registry.build(state.path, entry->arguments(state, RouteContext{}));
    // A page of another type gives a null cast. No owner has taken the page yet at that point, so
    // it is deleted here, and the caller gets null just as it does for an unknown path.
    auto *typed = qobject_cast<Page *>(page);
    if (!typed)
        delete page;
    return std::unique_ptr<Page>(typed);
}

std::unique_ptr<PhotoViewerPage> viewerOf(const Push &push)
{
    return pageOf<PhotoViewerPage>(push, [](PageRegistry &r) { registerPhotoViewerRoute(r); });
}

// The picker is registered with the test's own container, so it lists the sessions and sends
// through the service that the test has prepared.
std::unique_ptr<ForwardSelectorPage> pickerOf(const Push &push, ProviderContainer &ref)
{
    return pageOf<ForwardSelectorPage>(push, [&ref](PageRegistry &r) { registerForwardSelectorRoute(r, ref); });
}

// Finds the row by its key, which for a chat target is the session id, and gives -1 when it is not
// listed. The picker must have finished loading, or a stored session is not found either.
int pickerRow(const ForwardSelectorPage &picker, const QString &key)
{
    for (int i = 0; i < picker.model()->rowCount(); ++i)
        if (picker.model()->rowAt(i).key == key)
            return i;
    return -1;
}

} // namespace

// Qt Test runs the private slots as tests, with init() before and cleanup() after each function
// and each of its data rows, so no page, row or request carries over. The members above the slots
// are helpers and are not run by themselves.
class TestChatMessageActions final : public QObject {
    Q_OBJECT

    std::unique_ptr<ChatFixture> f;
    // Owns the top-level windows, with the chat page as a child of each. Being declared after the
    // fixture, it is also destroyed before it.
    std::vector<std::unique_ptr<QWidget>> windows;
    // Filled by the recording push that init() installs. Entries pile up within a test, so a
    // second push is found at the end with a size of 2.
    QList<Push> pushes;

    // Shows a page in a window of its own and pumps until its first loads have had time to settle.
    // It may be called more than once in a test. The returned pointer is owned by the window and
    // is good until cleanup(). Answers and rows that the page should see while loading must be set
    // up before the call.
    ChatPage *open(const QString &sessionId, QSize size = kDesktop)
    {
        auto window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *page = new ChatPage(f->ref(), sessionId, window.get());
        layout->addWidget(page);
        window->resize(size);
        window->show();
        // On failure the local window is destroyed with its page and the caller gets null, which
        // is why the tests verify the pointer before using it.
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        // Toasts belong to the window opened last, so with two chats open the second one is the
        // anchor.
        ToastUtil::navigatorKey().attach(window.get());
        windows.push_back(std::move(window));
        for (int i = 0; i < 5; ++i)
            f->pump();
        // A group page gets its top message listener some time after it is shown. Waiting for it
        // here lets a test pin a message straight after opening without the page missing the
        // change. A timeout is ignored at this point and shows up in the test's own checks.
        if (sessionId.startsWith(QLatin1String("group_")))
            (void)f->pumpUntil([&] { return bool(page->data().topMessageListener()); });
        for (int i = 0; i < 3; ++i)
            f->pump();
        return page;
    }
    // Runs a handler to its end by pumping until the wrapper has set the flag. A failed QVERIFY
    // returns only from this helper: the failure is recorded, but the calling test goes on with
    // its next line.
    void run(QCoro::Task<> task)
    {
        bool done = false;
        // The task and the flag are parameters, not captures, because parameters live in the
        // coroutine's frame while captures would live in the lambda object, which is gone at the
        // end of this statement, before the coroutine resumes.
        auto wrapper = [](QCoro::Task<> t, bool &d) -> QCoro::Task<> {
            co_await std::move(t);
            d = true;
        }(std::move(task), done);
        QVERIFY(f->pumpUntil([&] { return done; }));
    }
    // Gives a null string when no toast is up. That compares equal to an empty one, so a test can
    // check for silence by comparing with QString().
    static QString toast()
    {
        ToastWidget *t = ToastUtil::currentToast();
        return t ? t->message() : QString();
    }
    // Answers the three reads a group page makes for group 300. The default owner is 99, not the
    // account, so a test starts as an ordinary member unless it says otherwise. Call it before
    // open().
    void answerGroup(const char *info = "{\"id\":300,\"ownerId\":99}")
    {
        f->answer("GET", QStringLiteral("/group/find/300"), ChatFixture::obj(info));
        f->answer("GET", QStringLiteral("/group/members/300"), QJsonArray());
        f->answer("GET", QStringLiteral("/group/notice/list/300"), QJsonArray());
    }
    // Writes a message to the database and returns the same entity for passing to a handler. The
    // time follows the fixture's row counter, one second per step: a counter of 3 gives
    // 1709286000000 + 3000 = 1709286003000. An empty content keeps the text that messageRow()
    // chose.
    MessageEntity stored(const QString &sessionId, const QString &id, const QString &type = QStringLiteral("text"),
                         const QString &content = QString())
    {
        MessageEntity m = f->messageRow(sessionId, id, 1709286000000 + f->nextRowId * 1000);
        m.type = type;
        if (!content.isEmpty())
            m.content = content;
        f->insert(m);
        return m;
    }
    // Reads from the database and not from the page's list, so a check on the result covers what
    // was persisted and not just what is drawn.
    QList<MessageEntity> rowsOf(const QString &sessionId)
    {
        return await(f->db().getMessagePage(f->me, sessionId, 100));
    }
    // Requests are looked up by their decoded path without the query. The recall test finds its
    // request under a/b?c although the raw path holds the encoded form.
    QList<FakeRequest> sent(const QString &path) const { return f->service().requestsTo(path); }
    // The account's role and the group's rules as the store says them; a private chat has neither.
    void setRole(ChatPage *page, bool owner, bool forbid)
    {
        // A private chat ignores the flags, so a data row may pass forbid = true for one and still
        // expect the action to go through.
        if (page->data().chatType() != ChatType::group)
            return;
        // One flag switches the forward, save and collect rules together. The verification fails
        // inside this helper, so the calling test would still run on.
        QVERIFY(f->groupSays(page->data(), QStringLiteral("300"),
                             {.owner = owner, .forbidForward = forbid, .forbidSave = forbid, .forbidCollect = forbid}));
    }

private slots:
    // Sets up what the tests rely on before a page opens. The history answer is empty, so a chat
    // shows just the rows a test has stored until the test replaces that answer. With animations
    // off, overlays and sheets need no waiting for a transition.
    void init()
    {
        OverlayLayer::setAnimationsEnabled(false);
        f = std::make_unique<ChatFixture>();
        f->answer("GET", QStringLiteral("/message/history"), QJsonArray());
        f->answer("PUT", QStringLiteral("/session/read"), QJsonValue::Null);
        pushes.clear();
        // Records the navigation and returns a task that is already finished with an empty result,
        // as if the page had been closed without a choice. A handler that awaits the push can
        // therefore run to its end.
        ResponsiveNavigation::setRouterPush([this](QString location, QVariant extra) -> QCoro::Task<QVariant> {
            pushes.append({location, extra});
            return []() -> QCoro::Task<QVariant> { co_return QVariant(); }();
        });
    }
    // The order matters: the toast anchor lets go of the window first, then the windows take their
    // pages down, and only then does the fixture go, because the pages were built on its
    // container.
    void cleanup()
    {
        ToastUtil::navigatorKey().detach();
        windows.clear();
        f.reset();
        // The recording push captures this test object, so it is taken out again along with
        // everything else that is shared by the process.
        ResponsiveNavigation::setRouterPush({});
        // The theme belongs to the application and not to a window, so the dark screenshot row
        // would otherwise colour the tests after it.
        AppThemes::apply(*qApp, AppThemes::lightTheme());
    }

    // ---------------------------------------------------------------- one message

    void recallTellsTheServiceThenRewritesTheRow_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("wirePath");
        QTest::newRow("number") << "501" << QByteArray("/message/recall/501?sessionId=p2p_7_42");
        // An id is one path segment whatever it contains. The slash becomes %2F and the question
        // mark %3F, so the only bare question mark left is the one that starts the query.
        QTest::newRow("text with separators") << "a/b?c" << QByteArray("/message/recall/a%2Fb%3Fc?sessionId=p2p_7_42");
    }
    void recallTellsTheServiceThenRewritesTheRow()
    {
        QFETCH(QString, id);
        QFETCH(QByteArray, wirePath);
        const MessageEntity row = stored(kPrivate, id);
        // The handler is registered under the plain id. The encoding is checked on rawPath further
        // down, which keeps the bytes as they were sent.
        f->service().on("DELETE", QStringLiteral("/message/recall/") + id,
                        [](const FakeRequest &) { return FakeResponse::envelope(200); });
        ChatPage *page = open(kPrivate);
        QVERIFY(page);
        run(page->onRecall(row));
        const QList<FakeRequest> calls = sent(QStringLiteral("/message/recall/") + id);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().method, QByteArray("DELETE"));
        QCOMPARE(calls.first().rawPath, wirePath);
        QCOMPARE(toast(), QStringLiteral("撤回成功"));
        // Two checks are needed: the notice must be there, and the original text must be gone. A
        // notice added next to an untouched message would pass the first and fail the second.
        const QList<MessageEntity> rows = rowsOf(kPrivate);
        QVERIFY(std::any_of(rows.begin(), rows.end(),
                            [](const MessageEntity &m) { return m.content == QStringLiteral("你撤回了一条消息"); }));
        QVERIFY(std::none_of(rows.begin(), rows.end(), [&](const MessageEntity &m) { return m.content == row.content; }));
    }

    void refusedRecallKeepsTheRow()
    {
        const MessageEntity row = stored(kPrivate, QStringLiteral("502"));
        // The service's own reason must reach the user, so the toast expected below is the failure
        // prefix followed by this text.
        f->fail("DELETE", QStringLiteral("/message/recall/502"), QStringLiteral("超过撤回时间"));
        ChatPage *page = open(kPrivate);
        QVERIFY(page);
        run(page->onRecall(row));
        QCOMPARE(toast(), QStringLiteral("撤回失败: 超过撤回时间"));
        QCOMPARE(rowsOf(kPrivate).first().content, row.content);
    }

    void aSecondTapWhileTheRequestRunsSendsNothing()
    {
        const MessageEntity row = stored(kPrivate, QStringLiteral("503"));
        // The delay of 600 ms keeps both first requests unanswered while the second taps are made.
        f->service().on("DELETE", QStringLiteral("/message/recall/503"),
                        [](const FakeRequest &) { return FakeResponse::envelope(200).withDelay(600); });
        f->service().on("PUT", QStringLiteral("/message/collect/toggle"),
                        [](const FakeRequest &) { return FakeResponse::envelope(200).withDelay(600); });
        ChatPage *page = open(kPrivate);
        QVERIFY(page);
        int finished = 0;
        // Like run(), but it counts finished tasks without waiting, so two can be in flight
        // together. It takes its arguments as parameters for the same reason as the wrapper in
        // run().
        const auto counted = [](QCoro::Task<> t, int &n) -> QCoro::Task<> {
            co_await std::move(t);
            ++n;
        };
        // QCoro tasks start when they are called, so both requests are under way after these two
        // lines. The collect is expected to go out although a recall of the same message is still
        // running, so one action does not block the other.
        auto firstRecall = counted(page->onRecall(row), finished);
        auto firstCollect = counted(page->onCollect(row), finished);
        // The repeated taps must finish without a request of their own.
        run(page->onRecall(row));
        run(page->onCollect(row));
        // Both first tasks must be over before the requests are counted, so that a repeat held
        // back until the answer would be seen as well.
        QVERIFY(f->pumpUntil([&] { return finished == 2; }));
        QCOMPARE(sent(QStringLiteral("/message/recall/503")).size(), 1);
        QCOMPARE(sent(QStringLiteral("/message/collect/toggle")).size(), 1);
        // Once answered, the action may run again.
        run(page->onCollect(row));
        // One request from the first round and one from this call make two.
        QCOMPARE(sent(QStringLiteral("/message/collect/toggle")).size(), 2);
    }

    void deleteIsLocalAndStaysDeleted()
    {
        const MessageEntity row = stored(kPrivate, QStringLiteral("504"));
        ChatPage *page = open(kPrivate);
        QVERIFY(page);
        // Opening the chat sends requests too, so the check below starts from this count and looks
        // only at those made since the delete.
        const int before = int(f->service().requests().size());
        run(page->onDelete(row));
        QCOMPARE(toast(), QStringLiteral("消息已删除"));
        // The row was the only one in the chat, so the session must now be empty in the database.
        QVERIFY(rowsOf(kPrivate).isEmpty());
        // Recorded, so a later history page does not bring it back; the service is not told.
        QCOMPARE(await(f->db().getDeletedMessageIds(f->me, {QStringLiteral("504")})),
                 QSet<QString>{QStringLiteral("504")});
        for (const FakeRequest &r : f->service().requests().mid(before))
            QVERIFY2(!r.path.contains(QLatin1String("504")), qPrintable(r.path));
        // A history page that still holds it does not bring it back; its neighbour is stored.
        QJsonArray page504;
        // Two messages are served, the deleted 504 and a new 505. Finding 505 afterwards proves
        // that the page was really processed, so the absence of 504 is not just a load that stored
        // nothing.
        for (const char *id : {"504", "505"})
            page504.append(QJsonObject{{QStringLiteral("messageId"), QString::fromLatin1(id)},
                                       {QStringLiteral("sendId"), 42},
                                       {QStringLiteral("content"), QStringLiteral("again")},
                                       {QStringLiteral("timestamp"), qint64(1709286900000)}});
        // Replaces the empty history from init() now that the page has done its first load.
        f->answer("GET", QStringLiteral("/message/history"), page504);
        run(page->data().loadHistory());
        QVERIFY(!await(f->db().getMessageByMessageId(f->me, QStringLiteral("504"))));
        QVERIFY(await(f->db().getMessageByMessageId(f->me, QStringLiteral("505"))));
    }

    // A store that refuses the delete: the user is told so, the message stays, and a batch
    // keeps its selection for another try.
    void refusedDeleteSaysSoAndKeepsTheSelection_data()
    {
        QTest::addColumn<bool>("batch");
        QTest::newRow("one message") << false;
        QTest::newRow("selected messages") << true;
    }
    void refusedDeleteSaysSoAndKeepsTheSelection()
    {
        QFETCH(bool, batch);
        const MessageEntity first = stored(kPrivate, QStringLiteral("506"));
        const MessageEntity second = stored(kPrivate, QStringLiteral("507"));
        ChatPage *page = open(kPrivate);
        QVERIFY(page);
        // The trigger makes SQLite abort a DELETE on messages with this text, which must turn up
        // in the toast below. It is installed after the page has opened, through the database's
        // own worker, which hands out the connection.
        await(f->db().worker().run([](SqlConnection &c) {
            c.executeRaw("CREATE TRIGGER refuse BEFORE DELETE ON messages BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
        }));
        if (batch) {
            // Entering the mode already picks the first message, so one more toggle gives both ids
            // expected below.
            page->onEnterMultiSelect(first);
            page->toggleSelect(second);
            run(page->onBatchDelete());
            QVERIFY(page->isMultiSelectMode());
            QCOMPARE(page->selectedMessageIds(), (QSet<QString>{QStringLiteral("506"), QStringLiteral("507")}));
        } else {
            run(page->onDelete(first));
        }
        QVERIFY2(toast().startsWith(QStringLiteral("删除失败: ")), qPrintable(toast()));
        QVERIFY(toast().contains(QStringLiteral("disk I/O error")));
        // Both rows must remain in either case: the single delete touches one of them, the batch
        // both.
        QCOMPARE(rowsOf(kPrivate).size(), 2);
    }

    void collectFollowsTheGroupRule_data()
    {
        QTest::addColumn<QString>("sessionId");
        QTest::addColumn<bool>("owner");
        QTest::addColumn<bool>("forbid");
        QTest::addColumn<bool>("sends");
        QTest::addColumn<QString>("toast");
        // The rule binds only a group member who is not the owner. The private row passes forbid =
        // true to show that the flag means nothing there, and the owner row shows that the same
        // rule lets the owner through.
        QTest::newRow("private") << kPrivate << false << true << true << "已收藏";
        QTest::newRow("group member, allowed") << kGroup << false << false << true << "已收藏";
        QTest::newRow("group member, forbidden") << kGroup << false << true << false << "群管理员已禁止收藏群消息";
        QTest::newRow("group owner, forbidden") << kGroup << true << true << true << "已收藏";
    }
    void collectFollowsTheGroupRule()
    {
        QFETCH(QString, sessionId);
        QFETCH(bool, owner);
        QFETCH(bool, forbid);
        QFETCH(bool, sends);
        QFETCH(QString, toast);
        answerGroup();
        f->answer("PUT", QStringLiteral("/message/collect/toggle"), QJsonValue::Null);
        const MessageEntity row = stored(sessionId, QStringLiteral("505"));
        ChatPage *page = open(sessionId);
        QVERIFY(page);
        setRole(page, owner, forbid);
        run(page->onCollect(row));
        // The data column named toast hides the helper of the same name, so the helper has to be
        // called through this.
        QCOMPARE(this->toast(), toast);
        const QList<FakeRequest> calls = sent(QStringLiteral("/message/collect/toggle"));
        QCOMPARE(calls.size(), sends ? 1 : 0);
        if (sends) {
            QCOMPARE(calls.first().method, QByteArray("PUT"));
            const QJsonObject body = calls.first().json().toObject();
            // The id is stored as text but must travel as a JSON number: toInteger() gives 0 for a
            // string, so "505" in the body would fail here.
            QCOMPARE(body.value(QLatin1String("messageId")).toInteger(), 505);
            QCOMPARE(body.value(QLatin1String("sessionId")).toString(), sessionId);
            QCOMPARE(body.value(QLatin1String("collected")).toBool(), true);
        }
    }

    void forwardOneFollowsTheGroupRule()
    {
        answerGroup();
        const MessageEntity row = stored(kGroup, QStringLiteral("506"));
        // The narrow size makes the target picker a routed push, so both the refusal and the
        // success can be read from pushes.
        ChatPage *page = open(kGroup, kNarrow);
        QVERIFY(page);
        setRole(page, false, true);
        page->onForward(row);
        QCOMPARE(toast(), QStringLiteral("群管理员已禁止转发群消息"));
        QVERIFY(pushes.isEmpty());
        // The rule stays on and only the role changes, so the push that follows is due to
        // ownership alone.
        setRole(page, true, true);
        page->onForward(row);
        // There is no task to await for a forward, so the push is polled for.
        QTRY_COMPARE(pushes.size(), 1);
        QCOMPARE(pushes.first().location, QStringLiteral("/forward_selector"));
        // The extra must carry where the messages come from as well as the messages themselves,
        // since the picker gets nothing else from the chat.
        const QVariantMap extra = pushes.first().extra.toMap();
        QCOMPARE(extra.value(QStringLiteral("sourceSessionId")).toString(), kGroup);
        QCOMPARE(extra.value(QStringLiteral("isGroupSource")).toBool(), true);
        const QVariantList messages = extra.value(QStringLiteral("messages")).toList();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().toMap().value(QStringLiteral("messageId")).toString(), QStringLiteral("506"));
    }

    void quoteGoesToTheComposer()
    {
        const MessageEntity row = stored(kPrivate, QStringLiteral("507"), QStringLiteral("text"), QStringLiteral("原话"));
        ChatPage *page = open(kPrivate);
        QVERIFY(page);
        // A quote is state of the open chat that the composer reads. No answer is programmed
        // because none is needed.
        page->onQuote(row);
        QVERIFY(page->data().quotedMessage());
        QCOMPARE(page->data().quotedMessage()->messageId, QStringLiteral("507"));
    }

    void pinReachesEveryOpenChatOfTheGroup()
    {
        answerGroup();
        f->answer("POST", QStringLiteral("/group/setTopMessage/300"), QJsonValue::Null);
        const MessageEntity row = stored(kGroup, QStringLiteral("508"), QStringLiteral("0"), QStringLiteral("置顶的话"));
        ChatPage *page = open(kGroup);
        // A second window on the same group. It takes no part in the pin and must still show it.
        ChatPage *other = open(kGroup);
        QVERIFY(page && other);
        // The sender's name is passed in by the caller and must come back as sendNickName in the
        // pinned message. The request itself carries just the message id.
        run(page->onSetTopMessage(row, QStringLiteral("小王")));
        const QList<FakeRequest> calls = sent(QStringLiteral("/group/setTopMessage/300"));
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().queryValue(QStringLiteral("messageId")), QStringLiteral("508"));
        QCOMPARE(toast(), QStringLiteral("置顶成功"));
        // The page that pinned and the one that only listened must hold the same id, name and
        // text.
        for (ChatPage *p : {page, other}) {
            QVERIFY(p->data().topMessage());
            QCOMPARE(p->data().topMessage()->value(QLatin1String("messageId")).toString(), QStringLiteral("508"));
            QCOMPARE(p->data().topMessage()->value(QLatin1String("sendNickName")).toString(), QStringLiteral("小王"));
            QCOMPARE(p->data().topMessage()->value(QLatin1String("content")).toString(), QStringLiteral("置顶的话"));
        }
        // The bar follows the page's data a little later, so its visibility is polled, not
        // compared at once.
        QTRY_VERIFY(other->topMessageBar()->isVisible());
    }

    void pinInAPrivateChatDoesNothing()
    {
        const MessageEntity row = stored(kPrivate, QStringLiteral("509"));
        ChatPage *page = open(kPrivate);
        QVERIFY(page);
        run(page->onSetTopMessage(row, QStringLiteral("小王")));
        // The number is the peer's id from p2p_7_42, the one a pin that mistook the session for a
        // group would use.
        QVERIFY(sent(QStringLiteral("/group/setTopMessage/42")).isEmpty());
        QVERIFY(!page->data().topMessage());
    }

    // ---------------------------------------------------------------- multi-select

    void pickingStopsAtFiftyAndTheLastUnpickLeaves()
    {
        ChatPage *page = open(kPrivate);
        QVERIFY(page);
        // The message that opens the mode counts as picked, so p0 here and p1 to p49 from the loop
        // make exactly 50. The rows are built but not stored: a selection does not need them in
        // the database.
        page->onEnterMultiSelect(f->messageRow(kPrivate, QStringLiteral("p0"), 1000));
        QVERIFY(page->isMultiSelectMode());
        for (int i = 1; i < 50; ++i)
            page->toggleSelect(f->messageRow(kPrivate, QStringLiteral("p%1").arg(i), 1000 + i));
        QCOMPARE(toast(), QString());
        // The 51st pick is refused with a toast and leaves the selection as it was, so the two
        // sizes and the bar's text below all stay at 50.
        page->toggleSelect(f->messageRow(kPrivate, QStringLiteral("p50"), 1050));
        QCOMPARE(toast(), QStringLiteral("一次最多只能选择50条消息"));
        QCOMPARE(page->selectedMessageIds().size(), 50);
        QCOMPARE(page->selectedMessages().size(), 50);
        QCOMPARE(page->multiSelectBar()->countText(), QStringLiteral("已选择 50/50 项"));
        // Toggling p0 to p48 again takes 49 away and leaves p49 alone, with the mode still on.
        for (int i = 0; i < 49; ++i)
            page->toggleSelect(f->messageRow(kPrivate, QStringLiteral("p%1").arg(i), 1000 + i));
        QVERIFY(page->isMultiSelectMode());
        QCOMPARE(page->selectedMessages().first().messageId, QStringLiteral("p49"));
        // Removing the last pick ends the mode by itself, and the bar is gone with it, so
        // multiSelectBar() gives null from here on.
        page->toggleSelect(f->messageRow(kPrivate, QStringLiteral("p49"), 1049));
        QVERIFY(!page->isMultiSelectMode());
        QVERIFY(!page->multiSelectBar());
    }

    void rechargeCardsAreRefusedForForwardAndCollectButDeleted()
    {
        // Narrow, so that a forward wrongly let through would be seen in pushes at the end.
        ChatPage *page = open(kPrivate, kNarrow);
        QVERIFY(page);
        // These three message types are treated alike as recharge cards. Each round pairs one with
        // an ordinary text message, so a single card is enough to refuse the whole batch.
        for (const char *card : {"recharge_card", "24", "recharge"}) {
            const MessageEntity text = stored(kPrivate, QStringLiteral("t_") + QLatin1String(card));
            const MessageEntity recharge = stored(kPrivate, QStringLiteral("r_") + QLatin1String(card),
                                                  QString::fromLatin1(card), QStringLiteral("{}"));
            page->onEnterMultiSelect(text);
            page->toggleSelect(recharge);
            page->onBatchForward();
            QCOMPARE(toast(), QStringLiteral("充值类卡片消息暂不支持转发"));
            run(page->onBatchCollect());
            QCOMPARE(toast(), QStringLiteral("充值类卡片消息暂不支持收藏"));
            // A refusal keeps the mode and the picks, so the delete below acts on the same two
            // messages.
            QVERIFY(page->isMultiSelectMode());
            // Delete has no such restriction. It leaves the mode and empties the chat, which gives
            // the next card type a clean start.
            run(page->onBatchDelete());
            QCOMPARE(toast(), QStringLiteral("已批量删除"));
            QVERIFY(!page->isMultiSelectMode());
            QVERIFY(rowsOf(kPrivate).isEmpty());
        }
        QVERIFY(pushes.isEmpty());
        QVERIFY(sent(QStringLiteral("/message/collect/toggle")).isEmpty());
    }

    void batchCollectStopsAtTheFirstFailure_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QStringList>("tried");
        QTest::addColumn<QString>("toast");
        // The batch goes one message at a time and stops at the first refusal: 601 is accepted,
        // 602 is tried and fails, and 603 is not sent. The toast then names the service's reason
        // instead of success.
        QTest::newRow("second fails") << "602" << QStringList{"601", "602"} << "收藏失败: 收藏夹已满";
        QTest::newRow("all collected") << "" << QStringList{"601", "602", "603"} << "批量收藏成功";
    }
    void batchCollectStopsAtTheFirstFailure()
    {
        QFETCH(QString, failing);
        QFETCH(QStringList, tried);
        QFETCH(QString, toast);
        // The answer depends on the id in the body, so the same endpoint can accept one message
        // and refuse the next.
        f->service().on("PUT", QStringLiteral("/message/collect/toggle"), [failing](const FakeRequest &r) {
            const qint64 id = r.json().toObject().value(QLatin1String("messageId")).toInteger();
            return QString::number(id) == failing ? FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("收藏夹已满"))
                                                  : FakeResponse::envelope(200);
        });
        ChatPage *page = open(kPrivate);
        QVERIFY(page);
        // Picking order, not the order of the list.
        page->onEnterMultiSelect(stored(kPrivate, QStringLiteral("601")));
        page->toggleSelect(stored(kPrivate, QStringLiteral("602")));
        page->toggleSelect(stored(kPrivate, QStringLiteral("603")));
        QTest::mouseClick(page->multiSelectBar()->collectButton(), Qt::LeftButton);
        // A click returns no task to await, so the final toast marks the end of the batch.
        QVERIFY(f->pumpUntil([&] { return this->toast() == toast; }));
        QStringList ids;
        for (const FakeRequest &r : sent(QStringLiteral("/message/collect/toggle")))
            ids << QString::number(r.json().toObject().value(QLatin1String("messageId")).toInteger());
        // The list is compared in the order of sending, so this checks both where the batch
        // stopped and that it kept the picking order.
        QCOMPARE(ids, tried);
        // Collecting leaves the mode on in both rows, unlike a batch delete that succeeds.
        QVERIFY(page->isMultiSelectMode());
    }

    void batchActionsFollowTheGroupRule()
    {
        answerGroup();
        ChatPage *page = open(kGroup, kNarrow);
        QVERIFY(page);
        // A member under the forbidding rule. Both batch actions are refused here with their own
        // texts, and the pick survives for the second half of the test.
        setRole(page, false, true);
        page->onEnterMultiSelect(stored(kGroup, QStringLiteral("701")));
        page->onBatchForward();
        QCOMPARE(toast(), QStringLiteral("群管理员已禁止转发群消息"));
        run(page->onBatchCollect());
        QCOMPARE(toast(), QStringLiteral("群管理员已禁止收藏群消息"));
        QVERIFY(pushes.isEmpty());
        setRole(page, false, false);
        QTest::mouseClick(page->multiSelectBar()->forwardButton(), Qt::LeftButton);
        // One by one or merged, then the picker of targets.
        ChatActionSheet *sheet = nullptr;
        QTRY_VERIFY((sheet = page->window()->findChild<ChatActionSheet *>()) != nullptr);
        // The second button is the merged forward, as the forwardType compared below confirms.
        QTest::mouseClick(sheet->button(1), Qt::LeftButton);
        QTRY_COMPARE(pushes.size(), 1);
        QCOMPARE(pushes.first().location, QStringLiteral("/forward_selector"));
        QCOMPARE(pushes.first().extra.toMap().value(QStringLiteral("forwardType")).toString(), QStringLiteral("merge"));
        // Opening the picker does not end the selection.
        QVERIFY(page->isMultiSelectMode());
    }

    // From the chat's forward options through the picker's route to the service: one message to
    // one chat after the confirmation, then two merged into one record for two chats.
    void forwardsGoThroughThePickersRoute()
    {
        answerGroup();
        // The picker offers stored sessions, so both targets must be saved before it is built.
        await(f->db().saveSession(f->sessionRow(kPrivate)));
        await(f->db().saveSession(f->sessionRow(kGroup)));
        const MessageEntity first = stored(kGroup, QStringLiteral("801"), QStringLiteral("text"), QStringLiteral("first words"));
        const MessageEntity second = stored(kGroup, QStringLiteral("802"), QStringLiteral("text"), QStringLiteral("more words"));
        // The id in this answer is the one under which the forwarded copy must later be found in
        // the local database.
        f->answer("POST", QStringLiteral("/message/send"), ChatFixture::obj("{\"id\":\"9001\"}"));
        f->answer("POST", QStringLiteral("/message/forward/merge"), ChatFixture::obj("{\"successCount\":2}"));
        ChatPage *page = open(kGroup, kNarrow);
        QVERIFY(page);
        setRole(page, true, false);

        page->onForward(first);
        QTRY_COMPARE(pushes.size(), 1);
        std::unique_ptr<ForwardSelectorPage> picker = pickerOf(pushes.first(), f->ref());
        QVERIFY(picker);
        picker->resize(kNarrow);
        picker->show();
        // Rows can be looked up only after loading. Before that pickerRow() would give -1.
        QVERIFY(f->pumpUntil([&] { return !picker->isLoading(); }));
        // In its initial state the picker treats a tap as the final choice and asks for
        // confirmation. The button is found by its object name, since the dialog is not reachable
        // through the picker itself.
        picker->tapRow(pickerRow(*picker, kPrivate));
        QPushButton *send = nullptr;
        QVERIFY(f->pumpUntil([&] { return (send = picker->window()->findChild<QPushButton *>(QStringLiteral("modalConfirm"))); }));
        QTest::mouseClick(send, Qt::LeftButton);
        QVERIFY(f->pumpUntil([&] { return f->sendBodies().size() == 1; }));
        const QJsonObject body = f->sendBodies().first();
        QCOMPARE(body.value(QLatin1String("content")).toString(), QStringLiteral("first words"));
        QCOMPARE(body.value(QLatin1String("sessionId")).toString(), kPrivate);
        // Waits until the sent copy is stored under the service's id, so the forward has done its
        // work before the picker is destroyed.
        QVERIFY(f->pumpUntil([&] { return f->row(QStringLiteral("9001")).has_value(); }));
        picker.reset();

        page->onEnterMultiSelect(first);
        page->toggleSelect(second);
        QTest::mouseClick(page->multiSelectBar()->forwardButton(), Qt::LeftButton);
        ChatActionSheet *sheet = nullptr;
        QTRY_VERIFY((sheet = page->window()->findChild<ChatActionSheet *>()) != nullptr);
        QTest::mouseClick(sheet->button(1), Qt::LeftButton);
        // The push of the first forward is still in the list, so the second makes two and is read
        // from the end.
        QTRY_COMPARE(pushes.size(), 2);
        picker = pickerOf(pushes.last(), f->ref());
        QVERIFY(picker);
        picker->show();
        QVERIFY(f->pumpUntil([&] { return !picker->isLoading(); }));
        // The first click switches the picker to choosing several targets, so the two taps mark
        // rows instead of asking for confirmation. The second click sends to the marked ones.
        QTest::mouseClick(picker->actionButton(), Qt::LeftButton);
        picker->tapRow(pickerRow(*picker, kPrivate));
        picker->tapRow(pickerRow(*picker, kGroup));
        QTest::mouseClick(picker->actionButton(), Qt::LeftButton);
        QVERIFY(f->pumpUntil([&] { return !sent(QStringLiteral("/message/forward/merge")).isEmpty(); }));
        const QList<FakeRequest> merges = sent(QStringLiteral("/message/forward/merge"));
        QCOMPARE(merges.size(), 1);
        // Reads the body in its decrypted form when there is one and as plain JSON otherwise, so
        // the checks below hold either way.
        const QJsonObject merge = merges.first().decryptedJson().value_or(merges.first().json()).toObject();
        // The ids must be numbers in picking order, and the source is the group's bare number
        // taken from group_300, not the session id.
        QCOMPARE(merge.value(QLatin1String("messageIds")).toArray(), (QJsonArray{801, 802}));
        QCOMPARE(merge.value(QLatin1String("source")).toObject().value(QLatin1String("chatId")).toInteger(), 300);
        QCOMPARE(merge.value(QLatin1String("targets")).toArray().size(), 2);
    }

    // ---------------------------------------------------------------- invitations

    void invitationAnswersRewriteTheCard_data()
    {
        QTest::addColumn<int>("answer"); // 0 accept, 1 refuse, 2 withdraw
        QTest::addColumn<bool>("needsApproval");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QList<qint64>>("statuses"); // status, inviteeStatus, adminStatus (-1: untouched)
        QTest::addColumn<bool>("syncs");
        // Both accept rows use the same endpoint and differ only in the card. With approval
        // needed, the invitee's part is settled (2) while the other two fields stand at 1. Without
        // it, all three go to 2.
        QTest::newRow("accept, approval needed") << 0 << true << "/group/invite/request/invitee/approve"
                                                 << "已同意，待管理员审核" << QList<qint64>{1, 2, 1} << true;
        QTest::newRow("accept") << 0 << false << "/group/invite/request/invitee/approve" << "已同意入群"
                                << QList<qint64>{2, 2, 2} << true;
        // Refusing and withdrawing bring in no new group, so no sync is expected, whereas
        // accepting must start one.
        QTest::newRow("refuse") << 1 << false << "/group/invite/request/invitee/reject" << "已拒绝入群邀请"
                                << QList<qint64>{3, 3, -1} << false;
        QTest::newRow("withdraw") << 2 << false << "/group/invite/request/recall" << "已撤回邀请"
                                  << QList<qint64>{4, -1, -1} << false;
    }
    void invitationAnswersRewriteTheCard()
    {
        QFETCH(int, answer);
        QFETCH(bool, needsApproval);
        QFETCH(QString, path);
        QFETCH(QString, toast);
        QFETCH(QList<qint64>, statuses);
        QFETCH(bool, syncs);
        f->answer("POST", path, QJsonValue::Null);
        QJsonObject card{{QStringLiteral("id"), 900},         {QStringLiteral("groupId"), 300},
                         {QStringLiteral("status"), 0},       {QStringLiteral("inviteeStatus"), 0},
                         {QStringLiteral("adminStatus"), 0}};
        // The key is left out of the card when no approval is needed, not set to false, so the
        // handler has to read its absence as no.
        if (needsApproval)
            card.insert(QStringLiteral("needAdminApprove"), true);
        // The card is the message's content. The handlers below get only the card, so the page
        // itself must find the message that holds it in order to rewrite it.
        const MessageEntity row = stored(kPrivate, QStringLiteral("800"), QStringLiteral("group_invite_card"),
                                         QString::fromUtf8(QJsonDocument(card).toJson(QJsonDocument::Compact)));
        ChatPage *page = open(kPrivate);
        QVERIFY(page);
        // Remembers that a sync was seen. The sync may be over again before the test looks, so
        // asking for the current state later could miss it.
        bool synced = false;
        // Serves as the context of the connection: when it goes out of scope the lambda is
        // disconnected, and with it the references to this function's locals. It is declared after
        // synced and so goes first.
        QObject watch;
        connect(&f->session.sync.isSyncingNotifier(), &ProviderBase::changed, &watch,
                [&] { synced = synced || f->session.sync.isSyncing(); });
        // Only the handler picked by the row is called, and it starts running here.
        QCoro::Task<> task = answer == 0   ? page->onApproveInvite(card)
                             : answer == 1 ? page->onRejectInvite(card)
                                           : page->onRecallInvite(card);
        run(std::move(task));
        const QList<FakeRequest> calls = sent(path);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().queryValue(QStringLiteral("id")), QStringLiteral("900"));
        QCOMPARE(this->toast(), toast);
        // Read back from the database, so the check covers the stored card and not the object that
        // was passed in.
        const QJsonObject content =
            QJsonDocument::fromJson(await(f->db().getMessageByMessageId(f->me, QStringLiteral("800")))->content.toUtf8())
                .object();
        const char *keys[] = {"status", "inviteeStatus", "adminStatus"};
        // An untouched field keeps the 0 it started with: the refuse row {3, 3, -1} expects 3, 3
        // and 0.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(content.value(QLatin1String(keys[i])).toInteger(), statuses.at(i) < 0 ? 0 : statuses.at(i));
        // The sync may begin after the handler's task has ended, so the accept rows pump until it
        // has been seen.
        QVERIFY(f->pumpUntil([&] { return synced == syncs; }, 5));
        QCOMPARE(synced, syncs);
    }

    void cardsWithoutAnIdAskNothing()
    {
        ChatPage *page = open(kPrivate);
        QVERIFY(page);
        // The id key is present but blank, which must count as no id at all.
        const QJsonObject card{{QStringLiteral("groupId"), 300}, {QStringLiteral("id"), QString()}};
        run(page->onApproveInvite(card));
        QCOMPARE(toast(), QStringLiteral("未找到邀请ID"));
        // The next refusal has the same text as this one, so a leftover toast would satisfy the
        // comparison. The anchor is renewed in between.
        ToastUtil::navigatorKey().detach();
        ToastUtil::navigatorKey().attach(windows.back().get());
        run(page->onRejectInvite(card));
        QCOMPARE(toast(), QStringLiteral("未找到邀请ID"));
        run(page->onRecallInvite(card));
        // Looks through all requests by prefix, so one check covers the accept, reject and
        // withdraw endpoints.
        for (const FakeRequest &r : f->service().requests())
            QVERIFY2(!r.path.startsWith(QLatin1String("/group/invite")), qPrintable(r.path));
    }

    void invitationIdsFallBackAndAreEncoded()
    {
        f->answer("POST", QStringLiteral("/group/invite/request/invitee/reject"), QJsonValue::Null);
        ChatPage *page = open(kPrivate);
        QVERIFY(page);
        // The card has no id, so inviteId is used. Unencoded, the value would split into id=9 and
        // a second parameter x=1. The two checks below make sure it arrives whole and that no x
        // exists.
        run(page->onRejectInvite(QJsonObject{{QStringLiteral("inviteId"), QStringLiteral("9&x=1")}}));
        const QList<FakeRequest> calls = sent(QStringLiteral("/group/invite/request/invitee/reject"));
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().queryValue(QStringLiteral("id")), QStringLiteral("9&x=1"));
        QVERIFY(!calls.first().query.hasQueryItem(QStringLiteral("x")));
    }

    // ---------------------------------------------------------------- mentions and avatars

    void mentionFromAnAvatarGoesAtTheCaret_data()
    {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("inserted");
        // The name falls back in steps: the member's name in the group, then the bare id for a
        // member without one, then a generic word with the id for someone not in the list. A space
        // ends each, so typing can go on.
        QTest::newRow("member") << "51" << "@小李 ";
        QTest::newRow("member without a name") << "52" << "@52 ";
        QTest::newRow("not a member") << "55" << "@用户 55 ";
    }
    void mentionFromAnAvatarGoesAtTheCaret()
    {
        QFETCH(QString, userId);
        QFETCH(QString, inserted);
        answerGroup();
        ChatPage *page = open(kGroup);
        QVERIFY(page);
        GroupMemberEntity named = f->memberRow(QStringLiteral("300"), QStringLiteral("51"));
        named.showNickName = QStringLiteral("小李");
        GroupMemberEntity unnamed = f->memberRow(QStringLiteral("300"), QStringLiteral("52"));
        unnamed.showNickName.clear();
        // The service's member list is empty in this test, so the two members are put in after the
        // page has loaded.
        f->storeMembers(page->data(), QStringLiteral("300"), {named, unnamed});
        ChatTextController &c = page->textController();
        // Puts the caret between the second and third character with nothing selected, so the
        // mention must split the text and not land at its end.
        c.setValue(QStringLiteral("你好世界"), 2, 2);
        page->onAtMember(userId);
        QCOMPARE(c.text(), QStringLiteral("你好") + inserted + QStringLiteral("世界"));
        // The caret must end up behind the inserted text. For member 51 that is 2 + 4 = 6, and for
        // the stranger 55 it is 2 + 7 = 9.
        QCOMPARE(c.selectionExtent(), 2 + int(inserted.size()));
        QCOMPARE(page->data().atUserIds(), QStringList{userId});
        // A second mention writes the text again but keeps one id.
        page->onAtMember(userId);
        QCOMPARE(page->data().atUserIds(), QStringList{userId});
        QCOMPARE(c.text().count(inserted), 2);
    }

    void noMentionOfOneselfOrInAPrivateChat()
    {
        answerGroup();
        ChatPage *group = open(kGroup);
        ChatPage *single = open(kPrivate);
        QVERIFY(group && single);
        // Two separate rules are tried: the account's own id in a group, and a valid peer in a
        // private chat. Neither may touch the draft.
        group->onAtMember(f->me);
        single->onAtMember(QStringLiteral("42"));
        QCOMPARE(group->draftText(), QString());
        QCOMPARE(single->draftText(), QString());
        QVERIFY(group->data().atUserIds().isEmpty());
    }

    void avatarRefreshStoresTheNewestAvatar()
    {
        answerGroup();
        // The same person is stored twice, as a member of the group and as a friend, and one
        // refresh must update both rows.
        f->insert(f->memberRow(QStringLiteral("300"), QStringLiteral("42")));
        f->insert(rows::friendRow(f->me, QStringLiteral("42")));
        f->answer("GET", QStringLiteral("/user/find/42"),
                  ChatFixture::obj("{\"user\":{\"friend\":{\"nickname\":\"小王\",\"headImage\":\"https://a/new.png\"}}}"));
        ChatPage *page = open(kGroup);
        QVERIFY(page);
        std::optional<QString> avatar;
        // run() takes a task without a result, so this wrapper stores the avatar on the way. It
        // captures nothing and takes parameters, so everything it uses after resuming lives in its
        // frame.
        run([](ChatPage *p, std::optional<QString> &out) -> QCoro::Task<> {
            out = co_await p->onRefreshAvatar(QStringLiteral("42"));
        }(page, avatar));
        QCOMPARE(avatar, std::optional<QString>(QStringLiteral("https://a/new.png")));
        const std::optional<FriendEntity> peer = await(f->db().getFriend(f->me, QStringLiteral("42")));
        QVERIFY(peer);
        QCOMPARE(peer->headImage, QStringLiteral("https://a/new.png"));
        const QList<GroupMemberEntity> members = await(f->db().getGroupMembers(f->me, QStringLiteral("300")));
        // Still one member: the row was updated in place, not added again.
        QCOMPARE(members.size(), 1);
        QCOMPARE(members.first().headImage, QStringLiteral("https://a/new.png"));
    }

    void avatarTapOpensTheRightPage_data()
    {
        QTest::addColumn<QString>("sessionId");
        QTest::addColumn<bool>("own");
        QTest::addColumn<bool>("owner");
        QTest::addColumn<int>("summary"); // -1 none, 0 allows adding friends, 1 forbids it
        QTest::addColumn<QString>("groupInfo"); // the service's answer, "fail" for an error
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("toast");
        // A profile opened from a group carries source=2. The private chat and one's own avatar
        // open it without a source.
        const QString profile = QStringLiteral("/user_profile?id=42&isSelf=false&source=2");
        QTest::newRow("private") << kPrivate << false << false << -1 << "" << "/user_profile?id=42&isSelf=false" << "";
        QTest::newRow("own, group") << kGroup << true << false << -1 << "" << "/user_profile?id=7&isSelf=true" << "";
        // The owner may open the profile although the summary forbids adding friends. The same
        // summary sends an ordinary member to the picture viewer two rows further down.
        QTest::newRow("owner taps a member") << kGroup << false << true << 1 << "" << profile << "";
        QTest::newRow("member, summary allows") << kGroup << false << false << 0 << "" << profile << "";
        QTest::newRow("member, summary forbids")
            << kGroup << false << false << 1 << "" << "/photo_viewer" << "群管理员已禁止普通成员互相添加好友";
        // Without a stored summary the group is asked for over the network. An answer without the
        // flag counts as permission.
        QTest::newRow("member, no summary, service allows") << kGroup << false << false << -1 << "{}" << profile << "";
        // The REST layer has told the failure; the profile opens all the same.
        QTest::newRow("member, no summary, service fails") << kGroup << false << false << -1 << "fail" << profile << "boom";
        // The flag arrives as the text "1" here and must be understood as forbidding.
        QTest::newRow("member, no summary, service forbids")
            << kGroup << false << false << -1 << "{\"isForbidAddFriend\":\"1\"}" << "/photo_viewer"
            << "群管理员已禁止普通成员互相添加好友";
    }
    void avatarTapOpensTheRightPage()
    {
        QFETCH(QString, sessionId);
        QFETCH(bool, own);
        QFETCH(bool, owner);
        QFETCH(int, summary);
        QFETCH(QString, groupInfo);
        QFETCH(QString, location);
        QFETCH(QString, toast);
        answerGroup();
        f->answer("GET", QStringLiteral("/user/find/42"), ChatFixture::obj("{\"headImage\":\"https://a/h.png\"}"));
        f->answer("GET", QStringLiteral("/user/find/7"), ChatFixture::obj("{\"headImage\":\"https://a/me.png\"}"));
        ChatPage *page = open(sessionId, kNarrow);
        QVERIFY(page);
        // The page's own loads are done: what the tap reads is set here.
        await(f->db().worker().run([me = f->me](SqlConnection &c) {
            deleteRows<GroupSummariesTable>(c, "WHERE \"user_id\" = ?", me);
        }));
        if (summary >= 0) {
            GroupSummaryEntity s = rows::group(f->me, QStringLiteral("300"));
            // Ownership is read from the summary, so the owner row needs one even though the rule
            // in it is then ignored.
            s.ownerId = owner ? f->me : QStringLiteral("99");
            s.isForbidAddFriend = summary == 1;
            f->insert(s);
        }
        for (int i = 0; i < 3; ++i)
            f->pump();
        // The group's answer is swapped only now. The page has opened on the ordinary one, so the
        // change reaches the tap alone.
        if (groupInfo == QLatin1String("fail"))
            f->fail("GET", QStringLiteral("/group/find/300"), QStringLiteral("boom"));
        else if (!groupInfo.isEmpty())
            f->answer("GET", QStringLiteral("/group/find/300"), QJsonDocument::fromJson(groupInfo.toUtf8()).object());
        // The role reaches the page's data with a delay. A tap made too early would be judged by
        // the old role.
        QVERIFY(f->pumpUntil([&] { return page->data().isGroupOwner() == owner; }));
        MessageEntity row = f->messageRow(sessionId, QStringLiteral("900"), 1000);
        row.isSelf = own;
        row.sendId = own ? f->me : QStringLiteral("42");
        run(page->_handleAvatarTap(row, QPoint(10, 10)));
        QCOMPARE(pushes.size(), 1);
        QCOMPARE(pushes.first().location, location);
        // When adding friends is forbidden, the tap shows the avatar itself, and the address must
        // be the one the user lookup returned for 42.
        if (location == QLatin1String("/photo_viewer")) {
            const std::unique_ptr<PhotoViewerPage> viewer = viewerOf(pushes.first());
            QVERIFY(viewer);
            QCOMPARE(viewer->count(), 1);
            QCOMPARE(viewer->currentUrl(), QStringLiteral("https://a/h.png"));
        }
        QCOMPARE(this->toast(), toast);
    }

    // On the desktop the avatar's viewer is a dialog over the chat, built by the registry too.
    void desktopAvatarViewerShowsThePicture()
    {
        // The forbidding flag leads the tap to the picture instead of the profile.
        answerGroup(R"({"id":300,"ownerId":99,"isForbidAddFriend":"1"})");
        // The picture is served by the fake service under its real local address, so the viewer
        // downloads and decodes it as usual.
        const QString picture = f->service().httpUrl().toString() + QStringLiteral("/pic/h.png");
        f->service().on("GET", QStringLiteral("/pic/h.png"), [](const FakeRequest &) {
            return FakeResponse::text(testing::solidPng({300, 300}, QColor(0x3B, 0xC6, 0xD9)), "image/png");
        });
        f->answer("GET", QStringLiteral("/user/find/42"), QJsonObject{{QStringLiteral("headImage"), picture}});
        // The desktop dialog is built from the shared registry, so the route has to be registered
        // there. It is taken out again at the end of the test.
        registerPhotoViewerRoute(PageRegistry::instance());
        ChatPage *page = open(kGroup, kDesktop);
        QVERIFY(page);
        MessageEntity row = f->messageRow(kGroup, QStringLiteral("901"), 1000);
        row.sendId = QStringLiteral("42");
        // The tap's task ends when the viewer closes.
        bool done = false;
        // run() would not do here: it waits for the task to finish, and this one is still open
        // while the viewer is on the screen.
        auto tap = [](QCoro::Task<> t, bool &d) -> QCoro::Task<> {
            co_await std::move(t);
            d = true;
        }(page->_handleAvatarTap(row, QPoint(10, 10)), done);
        OverlayLayer *layer = nullptr;
        QVERIFY(f->pumpUntil([&] {
            layer = OverlayLayer::find(page);
            return layer && layer->topEntry();
        }));
        auto *viewer = qobject_cast<PhotoViewerPage *>(layer->topEntry()->content());
        QVERIFY(viewer);
        QCOMPARE(viewer->count(), 1);
        QCOMPARE(viewer->currentUrl(), picture);
        // The dialog replaces navigation, so nothing may have been pushed.
        QVERIFY(pushes.isEmpty());
        // Loading and decoding take time, so the middle pixel is polled until it has the colour of
        // the served picture.
        QVERIFY(f->pumpUntil([&] {
            const QImage shot = viewer->grab().toImage();
            return shot.pixelColor(shot.width() / 2, shot.height() / 2) == QColor(0x3B, 0xC6, 0xD9);
        }));
        QVERIFY(testing::saveScreenshot(*page->window(), QStringLiteral("photo_viewer_desktop_dialog")));
        layer->topEntry()->close();
        // Closing must let the tap's task finish. Waiting for it also keeps the flag it refers to
        // alive until the last use.
        QVERIFY(f->pumpUntil([&] { return done; }));
        PageRegistry::instance().setPageFactory(QStringLiteral("/photo_viewer"), {});
    }

    // A narrow chat has no gallery dialog: a picture's tap opens the routed viewer on every
    // picture of the chat, at the one tapped.
    void narrowPictureTapOpensTheViewerOnTheChatsPictures()
    {
        const QString base = f->service().httpUrl().toString();
        for (const char *name : {"/pic/a.png", "/pic/b.png"})
            f->service().on("GET", QString::fromLatin1(name), [](const FakeRequest &) {
                return FakeResponse::text(testing::solidPng({40, 30}, Qt::darkCyan), "image/png");
            });
        const QString first = base + QStringLiteral("/pic/a.png");
        const QString second = base + QStringLiteral("/pic/b.png");
        // A message of type "1" carries its picture as JSON with address and size. The row stored
        // first is also the older one, so it comes first in the viewer.
        stored(kPrivate, QStringLiteral("970"), QStringLiteral("1"),
               QStringLiteral(R"({"url":"%1","w":40,"h":30})").arg(first));
        stored(kPrivate, QStringLiteral("971"), QStringLiteral("1"),
               QStringLiteral(R"({"url":"%1","w":40,"h":30})").arg(second));
        ChatPage *page = open(kPrivate, kNarrow);
        QVERIFY(page);
        ChatMessageList *list = page->messageList();
        QVERIFY(f->pumpUntil([&] { return list->model().rowOf(QStringLiteral("970")) >= 0; }));
        // The cast is unchecked and rests on a message row being drawn by a ChatBubble. The image
        // view tested next shows that it is drawn as a picture.
        auto *bubble = static_cast<ChatBubble *>(list->view().rowWidget(list->model().rowOf(QStringLiteral("970"))));
        QVERIFY(bubble && bubble->imageView());
        // Clicks the middle of the content area as laid out, because the bubble widget also covers
        // space around it.
        QTest::mouseClick(bubble, Qt::LeftButton, {}, bubble->currentLayout().content.center());
        QVERIFY(f->pumpUntil([&] { return !pushes.isEmpty(); }));
        QCOMPARE(pushes.first().location, QStringLiteral("/photo_viewer"));
        const std::unique_ptr<PhotoViewerPage> viewer = viewerOf(pushes.first());
        QVERIFY(viewer);
        // Both pictures of the chat must be there although one was tapped. The viewer starts at
        // the tapped one, and the next step leads to the other.
        QCOMPARE(viewer->count(), 2);
        QCOMPARE(viewer->currentUrl(), first);
        viewer->showNext();
        QCOMPARE(viewer->currentUrl(), second);
    }

    // ---------------------------------------------------------------- the menu on the screen

    void menuEntriesReachTheHandlers()
    {
        f->answer("PUT", QStringLiteral("/message/collect/toggle"), QJsonValue::Null);
        const MessageEntity row = stored(kPrivate, QStringLiteral("950"));
        ChatPage *page = open(kPrivate);
        QVERIFY(page);
        QMenu *menu = page->_showMessageMenu(row, page->mapToGlobal(QPoint(100, 100)));
        QVERIFY(menu);
        QStringList labels;
        for (QAction *a : menu->actions())
            labels << a->text();
        // The exact list also fixes the positions used below: index 3 is collect and index 4 is
        // multi-select.
        QCOMPARE(labels, (QStringList{QStringLiteral("复制"), QStringLiteral("引用"), QStringLiteral("转发"),
                                      QStringLiteral("收藏"), QStringLiteral("多选"), QStringLiteral("删除")}));
        menu->actions().at(3)->trigger();
        QVERIFY(f->pumpUntil([&] { return toast() == QStringLiteral("已收藏"); }));
        // The menu is built again for the second action, and the pointer to the first one is not
        // used any more.
        menu = page->_showMessageMenu(row, page->mapToGlobal(QPoint(100, 100)));
        menu->actions().at(4)->trigger();
        QTRY_VERIFY(page->isMultiSelectMode());
        QCOMPARE(page->selectedMessageIds(), QSet<QString>{QStringLiteral("950")});
    }

    void theListsSignalsReachTheScreen()
    {
        answerGroup();
        f->answer("GET", QStringLiteral("/user/find/42"), ChatFixture::obj("{\"headImage\":\"https://a/h.png\"}"));
        f->answer("POST", QStringLiteral("/group/invite/request/invitee/reject"), QJsonValue::Null);
        const MessageEntity row = stored(kGroup, QStringLiteral("960"));
        ChatPage *page = open(kGroup, kNarrow);
        QVERIFY(page);
        ChatMessageList *list = page->messageList();
        // The signals are emitted by hand, so this checks the page's wiring and not the mouse
        // handling of the list.
        emit list->menuRequested(row, page->mapToGlobal(QPoint(50, 50)));
        QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
        // An open popup takes the input, so it is closed before the next signal.
        QApplication::activePopupWidget()->close();
        emit list->avatarTapped(row, QPoint(5, 5));
        QVERIFY(f->pumpUntil([&] { return !pushes.isEmpty(); }));
        // Only the start is compared, as a group adds its source to the address.
        QVERIFY(pushes.first().location.startsWith(QStringLiteral("/user_profile?id=42")));
        emit list->atMemberRequested(QStringLiteral("42"));
        // The member list is empty, so 42 gets the form for someone who is not a member.
        QCOMPARE(page->draftText(), QStringLiteral("@用户 42 "));
        emit list->inviteRejected(row, QJsonObject{{QStringLiteral("id"), 77}});
        QVERIFY(f->pumpUntil([&] { return toast() == QStringLiteral("已拒绝入群邀请"); }));
    }

    void multiSelectBarActsOnlyWithAPick()
    {
        // The bar stands alone here, without a chat page, so only its own rules count.
        ChatMultiSelectBar bar;
        int forwards = 0, collects = 0, deletes = 0, cancels = 0;
        connect(&bar, &ChatMultiSelectBar::forwardRequested, this, [&] { ++forwards; });
        connect(&bar, &ChatMultiSelectBar::collectRequested, this, [&] { ++collects; });
        connect(&bar, &ChatMultiSelectBar::deleteRequested, this, [&] { ++deletes; });
        connect(&bar, &ChatMultiSelectBar::cancelRequested, this, [&] { ++cancels; });
        bar.resize(400, ChatMultiSelectBar::kHeight);
        bar.show();
        // With nothing picked, forward, collect and delete must stay silent, while cancel still
        // works because it is the way out of the mode.
        for (QToolButton *b : {bar.forwardButton(), bar.collectButton(), bar.deleteButton(), bar.cancelButton()})
            QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(bar.countText(), QStringLiteral("已选择 0/50 项"));
        QCOMPARE(forwards + collects + deletes, 0);
        QCOMPARE(cancels, 1);
        bar.setCount(3);
        QCOMPARE(bar.countText(), QStringLiteral("已选择 3/50 项"));
        for (QToolButton *b : {bar.forwardButton(), bar.collectButton(), bar.deleteButton()})
            QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(forwards, 1);
        QCOMPARE(collects, 1);
        QCOMPARE(deletes, 1);
        // The bar shows the number it is given without capping it. The limit of 50 is kept by the
        // page when a message is picked.
        bar.setCount(64);
        QCOMPARE(bar.countText(), QStringLiteral("已选择 64/50 项"));
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        // The tag of the row becomes the end of the file name, as in chat_multi_select_light, so
        // the tags must differ.
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void screenshots()
    {
        QFETCH(bool, dark);
        // Applied before the page is created, so that it is drawn in the right theme from the
        // start.
        AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
        const QStringList texts = {QStringLiteral("周末一起去爬山吗？"), QStringLiteral("好啊，几点出发"),
                                   QStringLiteral("早上八点，地铁站见"), QStringLiteral("收到 👍")};
        QList<MessageEntity> rows;
        for (int i = 0; i < texts.size(); ++i) {
            // One minute lies between messages: the second has 1709286000000 + 60000 =
            // 1709286060000. Odd rows are the account's own, so both sides of the chat are in the
            // picture.
            MessageEntity m = f->messageRow(kPrivate, QStringLiteral("s%1").arg(i), 1709286000000 + i * 60000);
            m.content = texts.at(i);
            m.isSelf = i % 2 == 1;
            m.sendId = m.isSelf ? f->me : QStringLiteral("42");
            f->insert(m);
            rows << m;
        }
        ChatPage *page = open(kPrivate);
        QVERIFY(page);
        // All four bubbles must be in the list before the picture is taken.
        QVERIFY(f->pumpUntil([&] { return page->messageList()->model().rowCount() == texts.size(); }));
        // Picks the second and fourth message, both one's own, so picked and unpicked rows appear
        // side by side.
        page->onEnterMultiSelect(rows.at(1));
        page->toggleSelect(rows.at(3));
        for (int i = 0; i < 5; ++i)
            f->pump();
        QVERIFY(page->multiSelectBar());
        QVERIFY(testing::saveScreenshot(*windows.back(), QStringLiteral("chat_multi_select_") +
                                                              QString::fromLatin1(QTest::currentDataTag())));
    }
};

// Creates the QApplication that widgets need and runs the class. The moc file is included below
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestChatMessageActions)
#include "test_chat_message_actions.moc"
