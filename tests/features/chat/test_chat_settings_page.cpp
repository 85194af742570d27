/*
 * Exercises the private chat's settings page and its naming rules against a fixture that stands in
 * for the service and holds a local database. A test first stores rows and registers the service's
 * answers, then builds the page with show(), waits in loaded() for its first load, and compares
 * the page, its tiles, the stored rows and the recorded requests. Rows and answers have to be in
 * place before show(), because the page starts loading on its own. Pushes to the app's router end
 * up in a list, so navigation is checked as plain location strings. Values that reach the page
 * from the database are polled, since they may arrive after the load has finished.
 */
#include "chat_fixture.h"

#include "core/common/clock.h"
#include "core/theme/app_themes.h"
#include "features/chat/models/chat_settings_rules.h"
#include "features/chat/pages/chat_settings_page.h"
#include "features/chat/widgets/chat_drawer_navigator.h"
#include "shared/dialog_test_support.h"
#include "shared/navigation/desktop_nested_navigator.h"
#include "shared/navigation/page_registry.h"
#include "shared/navigation/responsive_push.h"
#include "shared/widgets/overlay_layer.h"
#include "shared/widgets/settings_form.h"
#include "support/rest_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

namespace {

// Request paths, JSON bodies and expected locations below spell out 42 as well, so a new value
// here has to be carried through all of them.
const QString kPeer = QStringLiteral("42");
// What p2pSessionId gives for own id 7 and peer 42, smaller number first. Rows stored under
// another key would not be the conversation the page looks up.
const QString kSession = QStringLiteral("p2p_7_42");

using Sources = ChatSettingsRules::Sources;

// Fills only the fields the naming rules read; the row stays in memory and is never stored. Pass
// an empty string for a name that should be skipped.
FriendEntity friendOf(const QString &id, const QString &remark, const QString &show, const QString &nick)
{
    FriendEntity f;
    f.userId = QStringLiteral("7");
    f.friendId = id;
    f.remarkNickName = remark;
    f.showNickName = show;
    f.nickname = nick;
    return f;
}

// Without the second argument the result is a conversation with no friend joined to it, the case
// in which its own name is used.
SessionWithDetail sessionOf(const QString &name, std::optional<FriendEntity> joined = std::nullopt)
{
    SessionWithDetail s;
    s.session.sessionId = kSession;
    s.session.name = name;
    s.friendRow = std::move(joined);
    return s;
}

} // namespace

class TestChatSettingsPage final : public QObject {
    Q_OBJECT

    std::unique_ptr<ChatFixture> f;
    // Owns the page through the widget tree. The page is built on f->ref(), so host has to go
    // before f; declaring it after f gives that order on destruction too.
    std::unique_ptr<QWidget> host;
    // Locations in the order they were pushed. An empty list proves that a navigation stayed off
    // the router.
    QStringList pushed;

    // A second call deletes the host and page of the first, so a reference returned earlier is no
    // longer valid after it.
    ChatSettingsPage &show(const QString &peer = kPeer, int width = 400)
    {
        host = std::make_unique<QWidget>();
        host->resize(width, 800);
        auto *page = new ChatSettingsPage(f->ref(), peer, {}, host.get());
        // The host has no layout, so the page gets its size by hand, and before it is shown: the
        // width decides whether it has a back button.
        page->resize(host->size());
        host->show();
        return *page;
    }

    // Finds a widget by object name; the tiles carry their title as theirs. Returns null instead
    // of failing, so that callers can poll with QTRY_VERIFY until the page has built the widget.
    template<typename W = QWidget>
    W *child(const QString &name) const
    {
        // Several widgets may bear one name. Visibility is asked relative to the host, which skips
        // those hidden inside the page.
        for (W *w : host->findChildren<W *>(name)) {
            if (w->isVisibleTo(host.get()))
                return w;
        }
        return nullptr;
    }

    // QVERIFY returns from this helper only, not from the test that called it, so callers wait for
    // the widget before they tap it.
    static void tap(QWidget *w)
    {
        QVERIFY(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
    }

    void storeFriend(FriendEntity row) { f->insert(row); }

    // The flags are free to contradict the service's record, which lets a test tell which of the
    // two sources the page used.
    void storeSession(bool top, bool dnd)
    {
        SessionEntity s = f->sessionRow(kSession);
        s.targetId = kPeer;
        s.isTop = top;
        s.isDnd = dnd;
        f->insert(s);
    }

    // Nothing known of the peer on the service: the page stays with the local rows.
    void serveNoRecord()
    {
        // The user look-up follows a friend look-up that found nothing, so both need an answer
        // here.
        f->answer("GET", QStringLiteral("/friend/find/42"), QJsonValue::Null);
        f->answer("GET", QStringLiteral("/user/find/42"), QJsonValue::Null);
    }

    // Counts finished loads instead of looking at content, so it also works when the service knows
    // nothing of the peer.
    bool loaded(ChatSettingsPage &page) { return f->until([&page] { return page.finishedLoads() > 0; }); }

private slots:
    void init()
    {
        // Dialogs then open and close without a transition the tests would have to wait for.
        OverlayLayer::setAnimationsEnabled(false);
        f = std::make_unique<ChatFixture>();
        pushed.clear();
        // Takes the router's place: notes the location and finishes at once with an empty result.
        // The closure holds this object, which is why cleanup() takes it out again.
        ResponsiveNavigation::setRouterPush([this](QString location, QVariant) -> QCoro::Task<QVariant> {
            pushed << location;
            // The inner lambda captures nothing, so the coroutine does not refer back to the
            // closure, a temporary that is gone after this statement.
            return []() -> QCoro::Task<QVariant> { co_return QVariant(); }();
        });
    }
    void cleanup()
    {
        // The theme belongs to the whole application, and looks() ends with the opposite one set;
        // without this the next test would start in it.
        AppThemes::apply(*qApp, AppThemes::lightTheme());
        // The page goes first, while the fixture it was built on still exists.
        host.reset();
        ResponsiveNavigation::setRouterPush({});
        f.reset();
    }

    void privateSessionId_data()
    {
        QTest::addColumn<QString>("me");
        QTest::addColumn<QString>("peer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("smaller first") << "42" << "7" << "p2p_7_42";
        QTest::newRow("already ordered") << "7" << "42" << "p2p_7_42";
        // As texts "100" sorts before "9"; as numbers 9 is smaller, hence p2p_9_100.
        QTest::newRow("numbers, not texts, are compared") << "100" << "9" << "p2p_9_100";
        // When either id is not a positive number there is no ordering: the own id comes first and
        // the peer's second, both as given.
        QTest::newRow("peer not numeric") << "42" << "abc" << "p2p_42_abc";
        // Ordered by number this would be p2p_0_42; zero does not count as an id, so the own 42
        // stays in front.
        QTest::newRow("zero is not positive") << "42" << "0" << "p2p_42_0";
        // The empty id still takes its place, which leaves two underscores in a row.
        QTest::newRow("no own id") << "" << "7" << "p2p__7";
    }
    void privateSessionId()
    {
        QFETCH(QString, me);
        QFETCH(QString, peer);
        QTEST(ChatSettingsRules::p2pSessionId(me, peer), "expected");
    }

    // Order of preference: the friend row's remark, show name and nickname, then the friend joined
    // to the conversation, then the conversation's name, and last a fixed text for an unknown
    // user.
    void displayName()
    {
        const auto none = std::optional<FriendEntity>();
        const auto noSession = std::optional<SessionWithDetail>();
        // One table instead of data rows: the first mismatch ends the test, and the case's name in
        // the failure tells which it was.
        const struct {
            const char *name;
            std::optional<FriendEntity> friendRow;
            std::optional<SessionWithDetail> session;
            QString expected;
        } cases[] = {
            {"remark first", friendOf(kPeer, "备注", "展示", "昵称"), noSession, "备注"},
            {"empty remark gives the show name", friendOf(kPeer, "", "展示", "昵称"), noSession, "展示"},
            {"nickname last", friendOf(kPeer, "", "", "昵称"), noSession, "昵称"},
            {"the joined friend without an own row", none, sessionOf("会话", friendOf(kPeer, "", "连接", "x")), "连接"},
            {"the own row wins over the joined one", friendOf(kPeer, "自己", "", ""),
             sessionOf("会话", friendOf(kPeer, "连接", "", "")), "自己"},
            {"the conversation's name", none, sessionOf("会话"), "会话"},
            {"nothing known", none, noSession, "未知用户"},
        };
        for (const auto &c : cases) {
            Sources s;
            s.friendRow = c.friendRow;
            s.session = c.session;
            QVERIFY2(ChatSettingsRules::displayName(s) == c.expected, c.name);
        }
    }

    // One Sources object is filled step by step, so the order of the checks matters: each sees
    // what was set before it. The number goes from the bare id to the record's mark and then to
    // the friend row's mark, which wins over the record.
    void shownNumberAndGroup()
    {
        Sources s;
        QCOMPARE(ChatSettingsRules::shownNumber(s, kPeer), kPeer);
        s.record = ChatFixture::obj(R"({"user":{"beautifulMark":"88888"}})");
        QCOMPARE(ChatSettingsRules::shownNumber(s, kPeer), QStringLiteral("88888"));
        // A friend row has to exist before the next line can write through the optional.
        s.friendRow = friendOf(kPeer, "", "", "n");
        s.friendRow->beautifulMark = QStringLiteral("66666");
        QCOMPARE(ChatSettingsRules::shownNumber(s, kPeer), QStringLiteral("66666"));

        QCOMPARE(ChatSettingsRules::friendGroupName(s), QStringLiteral("默认分组"));
        // A group id alone is not enough: until a group with id 5 is in the list, the default name
        // stays.
        s.friendRow->groupId = 5;
        QCOMPARE(ChatSettingsRules::friendGroupName(s), QStringLiteral("默认分组")); // no such group
        s.groups = {rows::friendGroup(QStringLiteral("7"), 5, QStringLiteral("同事"))};
        QCOMPARE(ChatSettingsRules::friendGroupName(s), QStringLiteral("同事"));

        // A user may name himself like the service's accounts; only the reserved id is official.
        QVERIFY(ChatSettingsRules::isOfficial(QStringLiteral("2")));
        // The whole id is compared; 22 merely begins with the reserved 2.
        QVERIFY(!ChatSettingsRules::isOfficial(QStringLiteral("22")));
    }

    // The record's flags drive the switches, whatever the local rows say, and a friend's record is stored.
    void recordDrivesSwitches()
    {
        // The opposite of the record below: locally not pinned and muted, on the service pinned
        // and not muted. A page that read the local row would fail both checks.
        storeSession(false, true);
        // The flags come in three forms, the text "1", the number 0 and a boolean, and each has to
        // be understood.
        f->answer("GET", QStringLiteral("/friend/find/42"),
                  ChatFixture::obj(R"({"id":42,"isFriend":true,"isTop":"1","isDnd":0,"isSpecialCare":true,)"
                                   R"("showNickName":"服务昵称","groupId":3})"));
        ChatSettingsPage &page = show();
        QVERIFY(loaded(page));
        QVERIFY(page.isTopOn());
        QVERIFY(!page.isDndOn());
        QVERIFY(page.isSpecialCareOn());
        // Storing the record may finish after the load does, so the row is waited for.
        QVERIFY(f->until([this] { return await(f->db().getFriend(f->me, kPeer)).has_value(); }));
        QTRY_COMPARE(page.displayName(), QStringLiteral("服务昵称"));
        // The friend look-up gave a record, so the user look-up must not be made at all.
        QCOMPARE(f->service().requestCount(QStringLiteral("/user/find/42")), 0);
    }

    // Without a friend record the user's is read; it is not stored unless it says he is a friend.
    void userRecordWhenNoFriend()
    {
        f->answer("GET", QStringLiteral("/friend/find/42"), QJsonValue::Null);
        f->answer("GET", QStringLiteral("/user/find/42"), ChatFixture::obj(R"({"id":42,"nickname":"路人"})"));
        ChatSettingsPage &page = show();
        QVERIFY(loaded(page));
        // The user's record is kept in the same place as a friend's would be, although the peer is
        // no friend.
        QVERIFY(page.friendRecord().has_value());
        QVERIFY(!page.isTopOn());
        QVERIFY(!page.isSpecialCareOn());
        QVERIFY(!await(f->db().getFriend(f->me, kPeer)).has_value());
    }

    // Without any record the local rows set the switches; the friend row is the peer's own,
    // found although he stands far past the contact list's first page.
    void localRowsBeyondTheFirstPage()
    {
        // Friends 1000 to 1118 are named a0 to a118. The peer's name starts with zz, so by name he
        // is the last of 120.
        for (int i = 0; i < 119; ++i)
            storeFriend(rows::friendRow(f->me, QString::number(1000 + i), {.nickname = QStringLiteral("a%1").arg(i)}));
        FriendEntity peer = rows::friendRow(f->me, kPeer, {.nickname = QStringLiteral("zz 最后"), .groupId = 9});
        peer.isSpecialCare = true;
        storeFriend(peer);
        f->insert(rows::friendGroup(f->me, 9, QStringLiteral("大学同学")));
        // Pinned is set here on the conversation and special care on the friend row, so the page
        // has to draw on both.
        storeSession(true, false);
        serveNoRecord();
        ChatSettingsPage &page = show();
        QVERIFY(loaded(page));
        QTRY_COMPARE(page.friendGroupName(), QStringLiteral("大学同学"));
        QCOMPARE(page.displayName(), QStringLiteral("zz 最后"));
        QVERIFY(page.isTopOn());
        QVERIFY(!page.isDndOn());
        QVERIFY(page.isSpecialCareOn());
        // child() may still return null at this point; the wait comes before the pointer is used.
        QTRY_VERIFY(child<SettingsTile>(QStringLiteral("设置好友分组")));
        QCOMPARE(child<SettingsTile>(QStringLiteral("设置好友分组"))->value(), QStringLiteral("大学同学"));
    }

    // Each row names a switch, the path it calls, the body expected there and the toast. The body
    // is compared as JSON, so key order does not matter, but types do: friendId is the number 42
    // while sessionId is a text.
    void switches_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("toast");
        QTest::newRow("pin") << "置顶聊天" << "/session/top" << R"({"isTop":true,"sessionId":"p2p_7_42"})"
                             << "已置顶聊天";
        QTest::newRow("do not disturb") << "消息免打扰" << "/session/dnd" << R"({"isDnd":true,"sessionId":"p2p_7_42"})"
                                        << "已开启免打扰";
        QTest::newRow("special care") << "特别关心" << "/friend/special-care" << R"({"friendId":42,"specialCare":true})"
                                      << "已设为特别关心";
    }
    // Each switch asks the service, then writes the conversation and friend rows.
    void switches()
    {
        QFETCH(QString, title);
        QFETCH(QString, path);
        QFETCH(QString, body);
        storeFriend(rows::friendRow(f->me, kPeer));
        storeSession(false, false);
        serveNoRecord();
        // An answer without data still counts as success.
        f->answer("PUT", path, QJsonValue::Null);
        ChatSettingsPage &page = show();
        QVERIFY(loaded(page));
        QTRY_VERIFY(child<SettingsSwitchTile>(title));
        tap(child<SettingsSwitchTile>(title));
        QFETCH(QString, toast);
        QTRY_COMPARE(RestFixture::toastText(), toast);
        const QList<FakeRequest> sent = f->service().requestsTo(path);
        // One tap, one request: a switch that sent its state again after the store changed would
        // fail here.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].json(), QJsonValue(ChatFixture::obj(body.toUtf8().constData())));
        const std::optional<FriendEntity> row = await(f->db().getFriend(f->me, kPeer));
        const std::optional<SessionEntity> session = await(f->db().getSession(f->me, kSession));
        // Both rows have to be found before the checks below read through the optionals.
        QVERIFY(row && session);
        // Pinning and muting are written to the friend row and the conversation alike. Special
        // care belongs to the friend row alone, and the conversation's flags must stay off.
        if (title == QStringLiteral("置顶聊天"))
            QVERIFY(row->isTop && session->isTop);
        else if (title == QStringLiteral("消息免打扰"))
            QVERIFY(row->isDnd && session->isDnd);
        else
            QVERIFY(row->isSpecialCare && !session->isTop && !session->isDnd);
        // The tile is looked up afresh on each poll, so this holds even if it was replaced
        // meanwhile.
        QTRY_VERIFY(child<SettingsSwitchTile>(title) && child<SettingsSwitchTile>(title)->isChecked());
    }

    // A switch's tap changes that tile only: the rows are the same objects afterwards, none added or gone,
    // while the store's answers to the writes reach the page; the friend group's value changes in place.
    void switchTapKeepsEveryTile()
    {
        storeFriend(rows::friendRow(f->me, kPeer, {.nickname = QStringLiteral("老王"), .groupId = 9}));
        f->insert(rows::friendGroup(f->me, 9, QStringLiteral("同事")));
        storeSession(false, false);
        serveNoRecord();
        f->answer("PUT", QStringLiteral("/session/dnd"), QJsonValue::Null);
        ChatSettingsPage &page = show();
        QVERIFY(loaded(page));
        QTRY_COMPARE(page.friendGroupName(), QStringLiteral("同事"));
        // A QPointer turns null once its widget is deleted, which is how a rebuilt tile is noticed
        // later.
        QList<QPointer<QWidget>> kept;
        for (QWidget *w : host->findChildren<QWidget *>()) {
            if (qobject_cast<SettingsTile *>(w) || qobject_cast<SettingsSwitchTile *>(w))
                kept << w;
        }
        // Tiles and switch tiles together. Adding a row to the page or removing one changes this
        // number.
        QCOMPARE(kept.size(), 7);
        QPointer<SettingsTile> group = child<SettingsTile>(QStringLiteral("设置好友分组"));
        QTRY_COMPARE(group->value(), QStringLiteral("同事"));

        auto *dnd = child<SettingsSwitchTile>(QStringLiteral("消息免打扰"));
        tap(dnd);
        QVERIFY(dnd->isChecked()); // shown before the service answers
        QTRY_COMPARE(RestFixture::toastText(), QStringLiteral("已开启免打扰"));
        // The empty default stands in while the row is missing, so polling never reads an empty
        // optional.
        QTRY_VERIFY(await(f->db().getFriend(f->me, kPeer)).value_or(FriendEntity{}).isDnd);
        // The new group is stored before the friend moves into it, so its name can be found as
        // soon as his group id changes.
        f->insert(rows::friendGroup(f->me, 10, QStringLiteral("家人")));
        await(f->db().moveFriendsToGroup(f->me, {kPeer}, 10));
        // This is the tile found before the tap, so the new name must have been set on it and not
        // on a successor.
        QTRY_COMPARE(group->value(), QStringLiteral("家人"));
        QTest::qWait(0); // lets any deferred delete happen, so a replaced tile would show as gone
        for (const QPointer<QWidget> &w : kept)
            QVERIFY(w);
        // The loop above shows that no tile has gone; equal counts show that none was added.
        QCOMPARE(host->findChildren<SettingsTile *>().size() + host->findChildren<SettingsSwitchTile *>().size(),
                 kept.size());
        QVERIFY(dnd->isChecked());
    }

    void refusedSwitchReverts_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("path");
        QTest::newRow("pin") << "置顶聊天" << "/session/top";
        QTest::newRow("do not disturb") << "消息免打扰" << "/session/dnd";
        QTest::newRow("special care") << "特别关心" << "/friend/special-care";
    }
    // A refusal puts the value shown before back and leaves the store as it was.
    void refusedSwitchReverts()
    {
        QFETCH(QString, title);
        QFETCH(QString, path);
        storeFriend(rows::friendRow(f->me, kPeer));
        storeSession(false, false);
        serveNoRecord();
        // The text given here is the service's reason; the page puts its own prefix before it in
        // the toast.
        f->fail("PUT", path, QStringLiteral("网络不通"));
        ChatSettingsPage &page = show();
        QVERIFY(loaded(page));
        QTRY_VERIFY(child<SettingsSwitchTile>(title));
        tap(child<SettingsSwitchTile>(title));
        QTRY_COMPARE(RestFixture::toastText(), QStringLiteral("操作失败: 网络不通"));
        QTRY_VERIFY(child<SettingsSwitchTile>(title) && !child<SettingsSwitchTile>(title)->isChecked());
        // The page's own state has to go back as well, not just the tile's look.
        QVERIFY(!page.isTopOn() && !page.isDndOn() && !page.isSpecialCareOn());
        const std::optional<FriendEntity> row = await(f->db().getFriend(f->me, kPeer));
        const std::optional<SessionEntity> session = await(f->db().getSession(f->me, kSession));
        QVERIFY(row && session);
        QVERIFY(!row->isTop && !row->isDnd && !row->isSpecialCare && !session->isTop && !session->isDnd);
    }

    // All three keys are cleared, and history loaded later skips what came before the clear.
    void clearHistory()
    {
        storeFriend(rows::friendRow(f->me, kPeer));
        storeSession(false, false);
        // One old message under each key a private chat's history may be stored by: 42, p2p_42 and
        // p2p_7_42. Their ids, such as "old p2p_42", differ, so each deletion can be checked
        // separately.
        for (const QString &key : {kPeer, QStringLiteral("p2p_42"), kSession})
            f->insert(f->messageRow(key, QStringLiteral("old ") + key, 1700000000000));
        serveNoRecord();
        ChatSettingsPage &page = show();
        QVERIFY(loaded(page));
        QTRY_VERIFY(child(QStringLiteral("清空聊天记录")));
        tap(child(QStringLiteral("清空聊天记录")));
        OverlayEntry *entry = nullptr;
        // The assignment sits inside the condition so that each poll asks again and the entry
        // found is kept for the click.
        QTRY_VERIFY((entry = dialogtest::topEntry(host.get())) != nullptr);
        dialogtest::clickChild(entry->content(), QStringLiteral("modalConfirm"));
        QTRY_COMPARE(RestFixture::toastText(), QStringLiteral("聊天记录已清空"));
        QTRY_VERIFY(!page.isClearing());
        for (const QString &key : {kPeer, QStringLiteral("p2p_42"), kSession})
            QVERIFY2(!await(f->db().getMessageByMessageId(f->me, QStringLiteral("old ") + key)), qPrintable(key));
        const std::optional<SessionEntity> session = await(f->db().getSession(f->me, kSession));
        // The clear leaves its moment on the conversation, later than the old messages; the
        // history load below depends on it.
        QVERIFY(session && session->clearTimestamp > 1700000000000);
        // No request is recorded under this path during the clear.
        QCOMPARE(f->service().requestsTo(QStringLiteral("/message")).size(), 0);

        // One minute after the clear in milliseconds, so this message is on the far side of the
        // mark whatever the clock says.
        const qint64 later = session->clearTimestamp + 60000;
        const auto item = [](const char *id, qint64 time) {
            return QJsonObject{{QStringLiteral("messageId"), QString::fromLatin1(id)},
                               {QStringLiteral("sendId"), 42},
                               {QStringLiteral("content"), QStringLiteral("x")},
                               {QStringLiteral("timestamp"), QJsonValue(time)}};
        };
        // One message on each side of the clear in the same answer: "after" must be stored and
        // "before" dropped.
        f->answer("GET", QStringLiteral("/message/history"), QJsonArray{item("after", later), item("before", 1700000000000)});
        await(f->open(kSession).loadHistory());
        QVERIFY(await(f->db().getMessageByMessageId(f->me, QStringLiteral("after"))).has_value());
        QVERIFY(!await(f->db().getMessageByMessageId(f->me, QStringLiteral("before"))).has_value());
    }

    void cancelledClearKeepsMessages()
    {
        storeSession(false, false);
        f->insert(f->messageRow(kSession, QStringLiteral("keep"), 1700000000000));
        serveNoRecord();
        ChatSettingsPage &page = show();
        QVERIFY(loaded(page));
        // Opens the dialog directly; the way through the tile is covered by clearHistory().
        page.showClearConfirm();
        OverlayEntry *entry = nullptr;
        QTRY_VERIFY((entry = dialogtest::topEntry(host.get())) != nullptr);
        dialogtest::clickChild(entry->content(), QStringLiteral("modalCancel"));
        QTRY_VERIFY(!dialogtest::topEntry(host.get()));
        // Gives work still under way the chance to run, so that a clear started despite the cancel
        // would show in the look-up.
        f->drain();
        QVERIFY(await(f->db().getMessageByMessageId(f->me, QStringLiteral("keep"))).has_value());
    }

    // Every row leads where it should; ids and names travel percent-encoded.
    void navigation()
    {
        // Both characters have a meaning in a query: unencoded, this id would be cut at the
        // ampersand and start a parameter named b.
        const QString odd = QStringLiteral("a&b=c");
        // Answers are registered under the decoded path; the encoded form is checked at the end
        // through rawPath.
        f->answer("GET", QStringLiteral("/friend/find/a&b=c"), QJsonValue::Null);
        f->answer("GET", QStringLiteral("/user/find/a&b=c"), QJsonValue::Null);
        FriendEntity row = rows::friendRow(f->me, odd, {.nickname = QStringLiteral("张 三&")});
        storeFriend(row);
        ChatSettingsPage &page = show(odd);
        QVERIFY(loaded(page));
        QTRY_COMPARE(page.displayName(), QStringLiteral("张 三&"));
        // The order of these four calls is the order of the indexes checked below.
        page.openFriendGroup();
        page.openHistorySearch();
        page.openComplaint();
        page.openProfile();
        QTRY_COMPARE(pushed.size(), 4);
        QCOMPARE(pushed[0], QStringLiteral("/friend_group_select?friendId=a%26b%3Dc"));
        // The peer's id is not a number, so the own 7 comes first and the joined key is encoded as
        // a whole.
        QCOMPARE(pushed[1], QStringLiteral("/search_chat_history?sessionId=p2p_7_a%26b%3Dc"));
        // The name's space becomes %20 and its ampersand %26, so the name ends where the id
        // parameter begins.
        QCOMPARE(pushed[2], QStringLiteral("/complaint_initiate?name=%E5%BC%A0%20%E4%B8%89%26&id=a%26b%3Dc&type=1"));
        QCOMPARE(pushed[3], QStringLiteral("/user_profile?id=a%26b%3Dc"));
        // The look-ups carry the id as one encoded path segment.
        for (const char *path : {"/friend/find/a&b=c", "/user/find/a&b=c"}) {
            const QList<FakeRequest> asked = f->service().requestsTo(QString::fromLatin1(path));
            QCOMPARE(asked.size(), 1);
            QVERIFY2(asked[0].rawPath.endsWith("/a%26b%3Dc"), asked[0].rawPath.constData());
        }
    }

    // The drawer of a private chat shows the page; the profile then stacks inside the drawer.
    void inTheChatDrawer()
    {
        // No host is made in this test, so child() cannot be used here; the page is reached
        // through the drawer.
        serveNoRecord();
        registerChatSettingsRoute(PageRegistry::instance(), f->ref());
        ChatDrawerNavigator drawer(QStringLiteral("/chat_settings?friendId=42"));
        drawer.resize(900, 700);
        drawer.show();
        auto *page = qobject_cast<ChatSettingsPage *>(drawer.navigator()->currentPage());
        QVERIFY(page);
        QCOMPARE(page->friendId(), kPeer);
        QVERIFY(loaded(*page));
        page->openProfile();
        // The settings page and the profile on top of it.
        QTRY_COMPARE(drawer.navigator()->depth(), 2);
        QVERIFY(pushed.isEmpty());
        // The registry outlives the test while the factory was registered with this fixture, so it
        // is taken out before cleanup() destroys the fixture.
        PageRegistry::instance().setPageFactory(QStringLiteral("/chat_settings"), {});
    }

    void copyNumber()
    {
        serveNoRecord();
        ChatSettingsPage &page = show();
        QVERIFY(loaded(page));
        page.copyNumber();
        // Neither a record nor a friend row gives a mark, so the number shown and copied is the
        // bare id. The clipboard and the toast are set within the call, hence no waiting.
        QCOMPARE(QApplication::clipboard()->text(), kPeer);
        QCOMPARE(RestFixture::toastText(), QStringLiteral("ID已复制"));
    }

    // Saves pictures for the eye and compares no pixels; the checks only make sure that the page
    // is complete before the first picture is taken.
    void looks_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void looks()
    {
        QFETCH(bool, dark);
        AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
        FriendEntity peer = rows::friendRow(f->me, kPeer, {.nickname = QStringLiteral("王小明"), .groupId = 9});
        peer.remarkNickName = QStringLiteral("小明同学");
        peer.vipStatus = 2;
        peer.beautifulMark = QStringLiteral("888888");
        storeFriend(peer);
        f->insert(rows::friendGroup(f->me, 9, QStringLiteral("大学同学")));
        storeSession(true, false);
        serveNoRecord();
        ChatSettingsPage &page = show();
        QVERIFY(loaded(page));
        QTRY_COMPARE(page.friendGroupName(), QStringLiteral("大学同学"));
        QTRY_VERIFY(child(QStringLiteral("chatSettingsUserCard")));
        dialogtest::saveShot(host.get(), QStringLiteral("chat_settings_%1").arg(dark ? "dark" : "light"));
        // A theme switched while shown reaches every row.
        AppThemes::apply(*qApp, dark ? AppThemes::lightTheme() : AppThemes::darkTheme());
        // Two turns of the event loop, so that updates posted while handling the theme change are
        // also done before the picture.
        QTest::qWait(0);
        QTest::qWait(0);
        // Named after the theme now in force, the opposite of the one the page started in.
        dialogtest::saveShot(host.get(), QStringLiteral("chat_settings_%1_switched").arg(dark ? "light" : "dark"));
    }

    void backOnlyOnNarrowWindows()
    {
        serveNoRecord();
        show(kPeer, 400);
        QTRY_VERIFY(child(QStringLiteral("chatSettingsBack")));
        show(kPeer, 900);
        // The header is awaited first: the missing back button then follows from the width of 900
        // and not from a page that is still being built.
        QTRY_VERIFY(child(QStringLiteral("chatSettingsHeader")));
        QVERIFY(!child(QStringLiteral("chatSettingsBack")));
        QTest::qWait(0);
        dialogtest::saveShot(host.get(), QStringLiteral("chat_settings_wide"));
    }
};

// Supplies main() with a QApplication, which widgets need. The moc file included after it is
// required because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestChatSettingsPage)
#include "test_chat_settings_page.moc"
