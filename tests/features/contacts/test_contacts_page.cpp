/*
 * Drives a real ContactsPage inside a PageHost, with a fake REST service, a local database and
 * recorded router pushes. Tests usually seed the store and the replies first, then sign in, show
 * the page and read its list models, providers, pushes and toasts. Width matters throughout: at
 * 1000 the page opens things in a detail pane through selectedContactRouteProvider, at 400 it
 * pushes routes. The TURN_ checks stand where a value may arrive on a later event loop turn; the
 * plain ones expect it at once. The last two tests also save screenshots.
 */
#include "core/theme/app_themes.h"
#include "features/contacts/pages/contacts_page.h"
#include "features/contacts/providers/contact_badge_notifier.h"
#include "features/contacts/providers/contacts_provider.h"
#include "features/contacts/widgets/contacts_list_model.h"
#include "shared/navigation/desktop_pane_providers.h"
#include "shared/navigation/responsive_push.h"
#include "shared/navigation/responsive_util.h"
#include "support/page_host.h"
#include "support/pictures.h"
#include "support/rows.h"
#include "support/wait_for.h"

#include "core/network/web_socket_manager.h"

#include <QAction>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QTest>

namespace {

// The signed-in user. Seeded rows must carry this id as their owner to belong to the account the
// page shows.
const QString kMe = QStringLiteral("5");

// Counts the person rows of one section by adding up booleans. Headers and load-more rows are left
// out, so the result is the number of friends actually listed, which can be lower than the figure
// in the header.
int personRows(const ContactsListModel &model, const QString &section)
{
    int n = 0;
    for (int i = 0; i < model.rowCount(); ++i)
        n += model.rowAt(i).kind == ContactRow::Kind::person && model.rowAt(i).section == section;
    return n;
}

QString headerFigure(const ContactsListModel &model, const QString &title)
{
    for (int i = 0; i < model.rowCount(); ++i) {
        const ContactRow &r = model.rowAt(i);
        if (r.kind == ContactRow::Kind::header && r.title == title)
            return r.counter;
    }
    return QStringLiteral("<none>");
}

// Finds the first row of a kind, or -1 if there is none. Positions go stale when the list grows,
// so callers look the row up again before each use.
int rowOfKind(const ContactsListModel &model, ContactRow::Kind kind)
{
    for (int i = 0; i < model.rowCount(); ++i) {
        if (model.rowAt(i).kind == kind)
            return i;
    }
    return -1;
}

// The friend snapshot of the look test: a custom group, plain friends, special care and the blacklist.
const char *const kSnapshot =
    "{\"customGroups\":[{\"groupId\":7,\"groupName\":\"同事\",\"sortNo\":1,"
    "\"friends\":[{\"id\":\"21\",\"nickname\":\"王工\",\"online\":true}]}],"
    "\"friendList\":[{\"id\":\"2\",\"nickname\":\"客服\"},{\"id\":\"22\",\"nickname\":\"李四\",\"isBusy\":true},"
    "{\"id\":\"23\",\"nickname\":\"赵六\",\"remarkNickName\":\"老赵\",\"beautifulMark\":\"8888\",\"isBfType\":1}],"
    "\"specialCareList\":[{\"id\":\"24\",\"nickname\":\"妈妈\",\"online\":true}],"
    "\"blacklistList\":[{\"targetUserId\":\"25\",\"nickname\":\"骚扰者\"}]}";
// The sender, 30, differs from kMe, so this event counts as a request from someone else.
const char *const kFriendRequest = "{\"cmd\":3,\"data\":{\"eventType\":70,\"sendId\":\"30\"}}";

// Writes the sync cursor row that firstShowSync() depends on. Only friendSince varies; a value of
// 0 leaves the row present but without a usable friend cursor.
void storeCursor(SqlConnection &c, qint64 friendSince)
{
    SyncCursorEntity row;
    row.userId = kMe;
    row.sessionSinceTime = 1;
    row.friendSinceTime = friendSince;
    row.groupSinceVersion = 0;
    row.updatedAt = QDateTime::currentDateTime();
    insertRow<SyncCursorsTable>(c, row);
}

} // namespace

// Holds one PageHost per test run. Anything a test wants in the store or among the replies goes in
// through h before the page is shown, as the page may start its sync on being shown.
class TestContactsPage final : public QObject {
    Q_OBJECT

    std::unique_ptr<PageHost> h;

    ProviderContainer &signedIn() { return h->signIn(); }

    // Creates the page in a new window of the given width and a fixed height of 700. Tests that
    // need another height resize both window and page afterwards.
    ContactsPage &show(ProviderContainer &c, int width)
    {
        return h->show(new ContactsPage(c, h->newWindow(QSize(width, 700))));
    }

    // Inserts count friends with ids made of the prefix and a running number: the default prefix
    // "1" with i = 0 gives "11000", and 120 friends end at "11119". Adding to 1000 keeps the ids
    // at equal length for counts up to 9000. A second call needs another prefix, or the ids
    // repeat.
    void seedFriends(int count, const QString &prefix = QStringLiteral("1"))
    {
        // The insert runs on the database worker, and await holds the test until it is done, so a
        // page shown afterwards finds the rows.
        await(h->session.db.worker().run([count, prefix](SqlConnection &c) {
            for (int i = 0; i < count; ++i)
                rows::insert(c, rows::friendRow(kMe, prefix + QString::number(1000 + i)));
        }));
    }

    // Every request path the service saw.
    QStringList paths() const
    {
        QStringList out;
        for (const FakeRequest &r : h->session.rest.service.requests())
            out << r.path;
        return out;
    }

private slots:
    // Qt Test calls this before every test function and again for every data row, so no rows,
    // replies or pushes carry over from one row to the next.
    void init()
    {
        h = std::make_unique<PageHost>(QSize(400, 700), kMe, QString());
        h->recordPushes();
    }
    // Runs even when a check has failed and left the test early. The theme is set on the
    // application object, which outlives the host, so a dark row would otherwise colour the tests
    // after it.
    void cleanup()
    {
        h.reset();
        AppThemes::apply(*qApp, AppThemes::lightTheme());
    }

    void manageGroupOpens_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("inPane");
        QTest::newRow("desktop: the detail pane") << 1000 << true;
        QTest::newRow("narrow: the router") << 400 << false;
    }
    // Opens the options of a group, finds the manage action by its visible text and triggers it.
    // The wide page must fill the pane without a push, and the narrow one must push without
    // touching the pane.
    void manageGroupOpens()
    {
        QFETCH(int, width);
        QFETCH(bool, inPane);
        ProviderContainer &c = signedIn();
        ContactsPage &page = show(c, width);
        page.showGroupOptions(rows::friendGroup(kMe, 7, QStringLiteral("同事")), QPoint(10, 10));
        // Stays null if no action has that text, and the QVERIFY below then ends the test before
        // the pointer is used.
        QAction *manage = nullptr;
        for (QAction *a : page.findChildren<QAction *>()) {
            if (a->text() == QStringLiteral("管理分组"))
                manage = a;
        }
        QVERIFY(manage);
        manage->trigger();
        const QString where = QStringLiteral("/friend_group_manage?groupId=7");
        // Both places are checked in both layouts, so opening the route twice, once in the pane
        // and once by a push, would fail too.
        QCOMPARE(selectedContactRouteProvider(c).value(), inPane ? OptionalText(where) : OptionalText());
        QCOMPARE(h->pushes, inPane ? QStringList() : QStringList{where});
    }

    // The page starts with 50 of the 120 friends and grows by 50 with each tap on the load-more
    // row, while the header shows the full 120 from the start.
    void loadMoreListsEveryDefaultFriend()
    {
        seedFriends(120);
        ProviderContainer &c = signedIn();
        ContactsPage &page = show(c, 400);
        ContactsListModel &model = *page.friendsModel();
        TURN_COMPARE(personRows(model, QStringLiteral("default")), 50);
        TURN_COMPARE(headerFigure(model, QStringLiteral("我的好友")), QStringLiteral("120"));
        QCOMPARE(page.friendsState(), ContactsPage::ListState::list);
        for (int tap = 0; tap < 2; ++tap) {
            const int more = rowOfKind(model, ContactRow::Kind::loadMore);
            QVERIFY(more >= 0);
            page.activateRow(more);
            // The first tap expects min(120, 100) = 100 rows, the second min(120, 150) = 120.
            // Waiting here also lets the new rows settle before the next lookup.
            TURN_COMPARE(personRows(model, QStringLiteral("default")), std::min(120, 100 + tap * 50));
        }
        // The limit goes up in whole steps and is not cut to the number of friends, hence 150 and
        // not 120. With everybody listed, the load-more row has to be gone.
        QCOMPARE(friendLimitProvider(c).value(), 150);
        QCOMPARE(rowOfKind(model, ContactRow::Kind::loadMore), -1);
    }

    // Friend 11 is both in group 7 and under special care, so it must have a row in each section.
    // Friend 12 is blocked, so it must appear in the blacklist alone and not among the default
    // friends.
    void specialCareAndBlacklistPlacement()
    {
        await(h->session.db.worker().run([](SqlConnection &c) {
            rows::insert(c, rows::friendGroup(kMe, 7, QStringLiteral("同事")));
            FriendEntity cared = rows::friendRow(kMe, QStringLiteral("11"), {.groupId = 7});
            cared.isSpecialCare = true;
            rows::insert(c, cared);
            rows::insert(c, rows::friendRow(kMe, QStringLiteral("12")));
            rows::insert(c, rows::blocked(kMe, QStringLiteral("12"), QStringLiteral("拉黑")));
        }));
        ProviderContainer &c = signedIn();
        ContactsPage &page = show(c, 1000);
        ContactsListModel &model = *page.friendsModel();
        TURN_COMPARE(headerFigure(model, QStringLiteral("同事")), QStringLiteral("1"));
        page.activateRow(model.rowOf(QStringLiteral("h:group:7"))); // custom groups start closed
        // Row keys start with the section, as in "group7:11" and "special:11", which lets one
        // friend have two rows. A default friend uses the bare id, so the -1 for "12" below means
        // it has no default row.
        TURN_VERIFY(model.rowOf(QStringLiteral("group7:11")) >= 0);
        QVERIFY(model.rowOf(QStringLiteral("special:11")) >= 0);
        // The blacklist comes on a watch of its own, maybe a turn after the friends.
        TURN_COMPARE(personRows(model, QStringLiteral("blacklist")), 1);
        QCOMPARE(personRows(model, QStringLiteral("default")), 0);
        QCOMPARE(model.rowOf(QStringLiteral("12")), -1);

        // On the desktop a tap highlights both rows of the friend and fills the detail pane.
        page.activateRow(model.rowOf(QStringLiteral("special:11")));
        QCOMPARE(selectedContactRouteProvider(c).value(), OptionalText(QStringLiteral("user_profile:11")));
        QVERIFY(model.isSelected(model.rowOf(QStringLiteral("special:11"))));
        QVERIFY(model.isSelected(model.rowOf(QStringLiteral("group7:11"))));
        QVERIFY(h->pushes.isEmpty());
    }

    // Refuses the deletion first and accepts it second on the same page, showing that the local
    // group and its member change only after the service has agreed.
    void deleteGroupFailureLeavesTheStore()
    {
        await(h->session.db.worker().run([](SqlConnection &c) {
            rows::insert(c, rows::friendGroup(kMe, 7, QStringLiteral("同事")));
            rows::insert(c, rows::friendRow(kMe, QStringLiteral("11"), {.groupId = 7}));
        }));
        h->session.rest.service.on("DELETE", QStringLiteral("/friend/group/7"), [](const FakeRequest &) {
            return FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("分组不存在"));
        });
        ProviderContainer &c = signedIn();
        ContactsPage &page = show(c, 400);
        const FriendGroupEntity group = rows::friendGroup(kMe, 7, QStringLiteral("同事"));
        page._deleteFriendGroup(kMe, group);
        // The toast joins a fixed prefix with the message from the reply envelope. It also marks
        // the end of the deletion, so the store is read only after it.
        QTRY_COMPARE(PageHost::toastText(), QStringLiteral("删除失败: 分组不存在"));
        // Reads the database itself, since the list could still look right for a moment after a
        // wrong write.
        QCOMPARE(await(h->session.db.getFriend(kMe, QStringLiteral("11")))->groupId, OptInt(7));
        TURN_COMPARE(headerFigure(*page.friendsModel(), QStringLiteral("同事")), QStringLiteral("1"));

        // Once the service agrees the group goes, and its friend falls back to "我的好友".
        h->session.rest.service.on("DELETE", QStringLiteral("/friend/group/7"),
                                   [](const FakeRequest &) { return FakeResponse::envelope(200); });
        page._deleteFriendGroup(kMe, group);
        QTRY_COMPARE(PageHost::toastText(), QStringLiteral("删除成功"));
        TURN_COMPARE(headerFigure(*page.friendsModel(), QStringLiteral("同事")), QStringLiteral("<none>"));
        // Friend 11 was a member of group 7 until now, so the one default row can only be this
        // friend, moved over when its group went.
        TURN_COMPARE(personRows(*page.friendsModel(), QStringLiteral("default")), 1);
    }

    // The group goes once the service agrees, page or not, and the toast says how it went.
    void deleteGroupOutlivesThePage_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("toast");
        QTest::newRow("deleted") << true << "删除成功";
        QTest::newRow("refused") << false << "删除失败: 分组不存在";
    }
    // Starts a deletion, closes the window while the reply is still on its way and checks that the
    // work is finished all the same. After closeWindow() the test reads only the toast and the
    // store, never the page.
    void deleteGroupOutlivesThePage()
    {
        QFETCH(bool, accepted);
        QFETCH(QString, toast);
        await(h->session.db.worker().run([](SqlConnection &c) {
            rows::insert(c, rows::friendGroup(kMe, 7, QStringLiteral("同事")));
            rows::insert(c, rows::friendRow(kMe, QStringLiteral("11"), {.groupId = 7}));
        }));
        // The delay of 100 ms keeps the request open until the window has been closed; with an
        // instant reply the deletion might finish while the page still exists.
        h->session.rest.service.on("DELETE", QStringLiteral("/friend/group/7"), [accepted](const FakeRequest &) {
            return (accepted ? FakeResponse::envelope(200)
                             : FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("分组不存在")))
                .withDelay(100);
        });
        ProviderContainer &c = signedIn();
        ContactsPage &page = show(c, 400);
        page._deleteFriendGroup(kMe, rows::friendGroup(kMe, 7, QStringLiteral("同事")));
        h->closeWindow();
        QTRY_COMPARE(PageHost::toastText(), toast);
        // Accepted, the friend's group id is cleared; refused, it stays 7.
        QCOMPARE(await(h->session.db.getFriend(kMe, QStringLiteral("11")))->groupId, accepted ? OptInt() : OptInt(7));
    }

    // The incremental /home/sync needs a cursor row, a friend cursor other than 0 and at least one
    // stored friend. Each of the other rows takes away one of these and must fall back to the full
    // bootstrap.
    void firstShowSync_data()
    {
        QTest::addColumn<bool>("cursor");
        QTest::addColumn<qint64>("friendSince");
        QTest::addColumn<bool>("friends");
        QTest::addColumn<QString>("expected");
        QTest::newRow("cursor and friends") << true << qint64(100) << true << "/home/sync";
        QTest::newRow("friend cursor 0") << true << qint64(0) << true << "/friend/bootstrap";
        QTest::newRow("no cursor") << false << qint64(0) << true << "/friend/bootstrap";
        QTest::newRow("no friends") << true << qint64(100) << false << "/friend/bootstrap";
    }
    void firstShowSync()
    {
        QFETCH(bool, cursor);
        QFETCH(qint64, friendSince);
        QFETCH(bool, friends);
        QFETCH(QString, expected);
        await(h->session.db.worker().run([=](SqlConnection &c) {
            if (cursor)
                storeCursor(c, friendSince);
            if (friends)
                rows::insert(c, rows::friendRow(kMe, QStringLiteral("11")));
            // Inserted in all rows, with or without friends, so a stored session alone must not
            // count as having friends.
            rows::insert(c, rows::session(kMe, QStringLiteral("p2p_5_11")));
        }));
        h->session.rest.service.on("GET", QStringLiteral("/home/sync"),
                                   [](const FakeRequest &) { return FakeResponse::envelope(0, QJsonObject{}); });
        // The delay of 300 ms leaves time to see the loading flag and the skeleton before the
        // reply clears them.
        h->session.rest.service.on("GET", QStringLiteral("/friend/bootstrap"), [](const FakeRequest &) {
            return FakeResponse::envelope(0, QJsonObject{{"friendList", QJsonArray{}}}).withDelay(300);
        });
        ProviderContainer &c = signedIn();
        ContactsPage &page = show(c, 1000); // the desktop starts at once, whatever tab is selected
        // Confirms that the contacts tab, which is 1, was not selected, so the sync below was
        // started by the wide layout alone.
        QCOMPARE(currentTabProvider(c).value(), 0);
        TURN_VERIFY(paths().contains(expected));
        if (expected == QLatin1String("/friend/bootstrap")) {
            QVERIFY(page.isFriendsLoading());
            QCOMPARE(page.friendsState(), ContactsPage::ListState::skeleton);
            TURN_VERIFY(!page.isFriendsLoading());
            // The list replaces the skeleton even though the reply brings an empty friendList and
            // one row has no stored friends.
            QCOMPARE(page.friendsState(), ContactsPage::ListState::list);
        } else {
            QVERIFY(!page.isFriendsLoading());
            // The incremental path must not send a full bootstrap as well.
            QVERIFY(!paths().contains(QStringLiteral("/friend/bootstrap")));
        }
    }

    // A narrow page must not sync before its tab, number 1, is selected, and then only once.
    void narrowSyncWaitsForTheTab()
    {
        ProviderContainer &c = signedIn();
        ContactsPage &page = show(c, 400);
        // A request that should not happen cannot be polled for, so the test gives an early sync
        // 100 ms to show itself.
        QTest::qWait(100);
        QVERIFY(!page.contactsSyncStarted());
        QVERIFY(!paths().contains(QStringLiteral("/friend/bootstrap")));
        currentTabProvider(c).setValue(1);
        QVERIFY(page.contactsSyncStarted());
        TURN_VERIFY(paths().contains(QStringLiteral("/friend/bootstrap")));
        TURN_VERIFY(!page.isFriendsLoading()); // a failed bootstrap (404) still clears the flag
        // Leaves the tab and comes back, then waits again. The count must still be 1, since the
        // sync has already started for this page.
        currentTabProvider(c).setValue(0);
        currentTabProvider(c).setValue(1);
        QTest::qWait(100);
        QCOMPARE(paths().count(QStringLiteral("/friend/bootstrap")), 1);
    }

    // Selecting the groups tab starts its own bootstrap. The skeleton shows while the delayed
    // reply is out, and the empty state follows because neither the store nor the reply has a
    // group.
    void groupsTabBootstrapsWithSkeleton()
    {
        h->session.rest.service.on("GET", QStringLiteral("/group/bootstrap"), [](const FakeRequest &) {
            return FakeResponse::envelope(0, QJsonObject{}).withDelay(300);
        });
        ProviderContainer &c = signedIn();
        ContactsPage &page = show(c, 400);
        page.selectTab(1);
        TURN_VERIFY(page.isGroupsLoading());
        QCOMPARE(page.groupsState(), ContactsPage::ListState::skeleton);
        TURN_VERIFY(!page.isGroupsLoading());
        QCOMPARE(page.groupsState(), ContactsPage::ListState::empty);
    }

    void searchHandsTheKeywordOn()
    {
        ProviderContainer &c = signedIn();
        ContactsPage &page = show(c, 400);
        // Only spaces: the keyword is empty once trimmed, so a toast asks for one and no route is
        // pushed.
        page.searchField()->setText(QStringLiteral("   "));
        page.search();
        QCOMPARE(PageHost::toastText(), QStringLiteral("请输入搜索关键字"));
        QVERIFY(h->pushes.isEmpty());
        // The outer spaces are dropped and the inner one is kept and encoded, so " a b " becomes
        // a%20b in the route.
        page.searchField()->setText(QStringLiteral(" a b "));
        page.search();
        QCOMPARE(h->pushes, QStringList{QStringLiteral("/global_search?keyword=a%20b")});
        // Leaving the tab empties the box.
        currentTabProvider(c).setValue(1);
        // The tab was 0 until the line above. It has to be 1 first for this step to count as
        // leaving it.
        currentTabProvider(c).setValue(2);
        QVERIFY(page.searchField()->text().isEmpty());
    }

    // The limits of the badge text: 0 shows nothing, 99 is still written out and 100 turns into
    // "99+".
    void entryRowsFollowTheBadge_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << QString();
        QTest::newRow("99") << qint64(99) << QStringLiteral("99");
        QTest::newRow("100") << qint64(100) << QStringLiteral("99+");
    }
    void entryRowsFollowTheBadge()
    {
        QFETCH(qint64, count);
        QFETCH(QString, text);
        ProviderContainer &c = signedIn();
        ContactsPage &page = show(c, 400);
        // The two counts differ by one, so swapped entries would be noticed: with 99, the first
        // entry shows 99 while the second is given 100. The third entry has no badge.
        contactBadgeProvider(c).setValue({count, count + 1});
        QCOMPARE(page.entryBadgeText(0), text);
        QCOMPARE(page.entryBadgeText(1), contactBadgeText(count + 1));
        QCOMPARE(page.entryBadgeText(2), QString());
    }

    // Opens the same entries and the same group row in both layouts, on one page that is widened
    // halfway through. Narrow, the row for group 9 pushes the chat; split, it puts the group's
    // info in the pane.
    void entriesAndRowsOpenByLayout()
    {
        await(h->session.db.worker().run([](SqlConnection &c) { rows::insert(c, rows::group(kMe, QStringLiteral("9"))); }));
        ProviderContainer &c = signedIn();
        ContactsPage &narrow = show(c, 400);
        narrow.openEntry(0);
        narrow.selectTab(1);
        TURN_VERIFY(narrow.groupsModel()->rowOf(QStringLiteral("group_9")) >= 0);
        narrow.activateRow(narrow.groupsModel()->rowOf(QStringLiteral("group_9")));
        QCOMPARE(h->pushes, (QStringList{"/new_friends", "/chat?id=group_9"}));
        QVERIFY(!selectedContactRouteProvider(c).value());

        // The window and the page are both resized, and isSplit() confirms the new layout before
        // anything is opened in it.
        h->window->resize(1000, 700);
        narrow.resize(1000, 700);
        QVERIFY(narrow.isSplit());
        narrow.openEntry(2);
        QCOMPARE(selectedContactRouteProvider(c).value(), OptionalText(QStringLiteral("chat_system")));
        narrow.activateRow(narrow.groupsModel()->rowOf(QStringLiteral("group_9")));
        QCOMPARE(selectedContactRouteProvider(c).value(), OptionalText(QStringLiteral("group_info:9")));
        // The pane's route and the selected row are kept in two providers with different keys,
        // "group_info:9" and "group_9". Going back must clear both, or a row would stay
        // highlighted beside an empty pane.
        QCOMPARE(selectedContactIdProvider(c).value(), OptionalText(QStringLiteral("group_9")));
        // The shell's back action empties the pane.
        ResponsiveUtil::desktopBackHandler()();
        QVERIFY(!selectedContactRouteProvider(c).value());
        QVERIFY(!selectedContactIdProvider(c).value());
    }

    // The odd sizes, such as 401 by 701, cover layouts whose halves are not whole pixels.
    void loadingAndEmptyLook_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::newRow("light narrow") << false << QSize(400, 700);
        QTest::newRow("dark narrow") << true << QSize(400, 700);
        QTest::newRow("light odd") << false << QSize(401, 701);
        QTest::newRow("dark desktop") << true << QSize(1001, 701);
    }
    void loadingAndEmptyLook()
    {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
        // Long enough, at 1500 ms, for the skeleton to be checked and its screenshot saved before
        // the reply replaces it.
        h->session.rest.service.on("GET", QStringLiteral("/friend/bootstrap"), [](const FakeRequest &) {
            return FakeResponse::envelope(0, QJsonObject{}).withDelay(1500);
        });
        h->session.rest.service.on("GET", QStringLiteral("/group/bootstrap"),
                                   [](const FakeRequest &) { return FakeResponse::envelope(0, QJsonObject{}); });
        ProviderContainer &c = signedIn();
        // Selected before the page is shown, since a narrow page does not start its sync on any
        // other tab.
        currentTabProvider(c).setValue(1);
        ContactsPage &page = show(c, size.width());
        // show() always uses a height of 700, so the real size of the row is applied here to both
        // the window and the page.
        h->window->resize(size);
        page.resize(size);
        TURN_VERIFY(page.isFriendsLoading());
        QCOMPARE(page.friendsState(), ContactsPage::ListState::skeleton);
        // Turns the row name into part of a file name: "dark narrow" becomes dark_narrow, giving
        // each row its own pictures.
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
        QVERIFY(testing::saveScreenshot(*h->window, QStringLiteral("contacts_skeleton_") + tag));
        page.selectTab(1);
        TURN_COMPARE(page.groupsState(), ContactsPage::ListState::empty);
        QVERIFY(testing::saveScreenshot(*h->window, QStringLiteral("contacts_groups_empty_") + tag));
        TURN_VERIFY(!page.isFriendsLoading());
    }

    void lookAfterBootstrap_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::newRow("light narrow") << false << 400;
        QTest::newRow("dark narrow") << true << 400;
        QTest::newRow("light desktop") << false << 1000;
        QTest::newRow("dark desktop") << true << 1000;
    }
    // Loads kSnapshot through the bootstrap reply, so the rows come from the page's own sync and
    // not from seeding. It then checks a few of them, raises the badge and saves a picture.
    void lookAfterBootstrap()
    {
        QFETCH(bool, dark);
        QFETCH(int, width);
        AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
        const QByteArray snapshot = kSnapshot;
        h->session.rest.service.on("GET", QStringLiteral("/friend/bootstrap"), [snapshot](const FakeRequest &) {
            return FakeResponse::envelope(0, QJsonDocument::fromJson(snapshot).object());
        });
        ProviderContainer &c = signedIn();
        currentTabProvider(c).setValue(1);
        ContactsPage &page = show(c, width);
        // The end of loading is not enough by itself: the wait also asks for the row of friend 22,
        // so that the checks below run on a filled list.
        TURN_VERIFY(page.contactsSyncStarted() && !page.isFriendsLoading()
                    && page.friendsModel()->rowOf(QStringLiteral("22")) >= 0);
        QVERIFY(page.friendsModel()->rowOf(QStringLiteral("special:24")) >= 0);
        // User 25 is in the blacklist of the snapshot and must not turn up as a default friend.
        QCOMPARE(page.friendsModel()->rowOf(QStringLiteral("25")), -1);
        // A friend request from someone else raises the entry row's badge.
        emit WebSocketManager::instance().messageStream(
            QJsonDocument::fromJson(kFriendRequest).object());
        QCOMPARE(page.entryBadgeText(0), QStringLiteral("1"));
        // Only the widths 400 and 1000 are used, one on either side of 720. On the wide page a
        // friend is opened, so the picture shows a filled detail pane.
        if (width > 720)
            page.activateRow(page.friendsModel()->rowOf(QStringLiteral("22")));
        QTest::qWait(50);
        // Pictures go to the folder named in the environment, or to the system's temporary folder
        // if the variable is not set.
        const QString dir = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR", QDir::tempPath());
        QDir().mkpath(dir);
        const QString name = QStringLiteral("contacts_tab_%1_%2").arg(dark ? "dark" : "light", width > 720 ? "desktop" : "narrow");
        // save() returns false if the file cannot be written, which fails the test. Theme and
        // layout are both in the name, so the four rows do not overwrite each other.
        QVERIFY(h->window->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
};

QTEST_MAIN(TestContactsPage)
#include "test_contacts_page.moc"
