/*
 * Tests the page that lists a group's members: loading, order, search, the actions sheet, taps on
 * a member and nickname editing. A test signs in as the user whose role it needs, stores member
 * rows for that user or leaves the store empty, installs answers with serve() and then calls
 * show(). Stored rows spare the member request, while the group map still comes from the service
 * and settles who the owner is. Checks read the page's model and title, the recorded pushes, the
 * toast and the number of requests to a path.
 */
#include "core/theme/app_themes.h"
#include "features/group/pages/group_members_page.h"
#include "features/group/widgets/group_members_list.h"
#include "shared/dialog_test_support.h"
#include "shared/widgets/overlay_layer.h"
#include "support/page_host.h"
#include "support/pictures.h"
#include "support/rows.h"
#include "support/wait_for.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QToolButton>

namespace {

const QString kMe = QStringLiteral("100");
// Stored rows and service paths use this bare id, while show() passes "group_5"; the page has to
// strip the prefix, or neither would match.
const QString kGroup = QStringLiteral("5");

QJsonObject obj(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

// Keeps the display order, so comparing the result also checks the sorting.
QStringList idsOf(const GroupMembersModel *model)
{
    QStringList out;
    for (int i = 0; i < model->rowCount(); ++i)
        out << model->rowAt(i).member.id;
    return out;
}

} // namespace

class TestGroupMembersPage final : public QObject {
    Q_OBJECT

    std::unique_ptr<PageHost> h;

    // The role under test follows from who signs in. Local rows are kept per user, so a test that
    // passes another id must seed its rows under that id too.
    ProviderContainer &signedIn(const QString &me = kMe)
    {
        return h->signIn(me);
    }

    // Returns once the first load has ended, or after five seconds. The wait's result is dropped,
    // so a load that never ends is caught by the caller's checks.
    GroupMembersPage &show(ProviderContainer &c, const QString &groupId = QStringLiteral("group_5"))
    {
        auto *page = &h->show(new GroupMembersPage(c, groupId, {}, h->newWindow()));
        (void)testing::turnUntil([page] { return page->finishedLoads() > 0; }, std::chrono::seconds(5));
        return *page;
    }

    // The group (owner 1 unless given), its members and the user look-ups; anything else answers empty.
    void serve(const QJsonObject &group, const QJsonArray &members, int groupCode = 0)
    {
        // The empty answer for every path goes in first; the narrower ones added below take over
        // for the group, its members and the users.
        FakeService &s = h->session.rest.service;
        for (const char *method : {"GET", "POST", "PUT", "DELETE"})
            s.onPrefix(method, QStringLiteral("/"),
                       [](const FakeRequest &) { return FakeResponse::envelope(0, QJsonValue::Null); });
        s.onPrefix("GET", QStringLiteral("/group/find/"), [group, groupCode](const FakeRequest &) {
            return FakeResponse::envelope(groupCode, group, groupCode ? QStringLiteral("群不存在") : QString());
        });
        s.onPrefix("GET", QStringLiteral("/group/members/"),
                   [members](const FakeRequest &) { return FakeResponse::envelope(0, members); });
        // The id is the last part of the path, and the picture address is built from it, so a test
        // can tell whose picture was opened.
        s.onPrefix("GET", QStringLiteral("/user/find/"), [](const FakeRequest &r) {
            const QString id = r.path.section(QLatin1Char('/'), -1);
            return FakeResponse::envelope(
                0, QJsonObject{{QStringLiteral("id"), id},
                               {QStringLiteral("headImage"), QStringLiteral("http://img.test/") + id + ".png"}});
        });
    }

    // Local rows: 1 the owner by the summary, 2 a manager, me, 3 with a remark.
    void seedLocal(const QString &summaryOwner = QStringLiteral("1"), bool forbidAdd = false)
    {
        // Waits until the rows are stored; a page shown earlier could find the store empty and
        // fetch the members instead.
        testing::waitFor(h->session.db.worker().run([summaryOwner, forbidAdd](SqlConnection &c) {
            GroupSummaryEntity g = rows::group(kMe, kGroup);
            // The owner is known only from the group's summary; the member row of 1 carries no
            // mark for it.
            g.ownerId = summaryOwner;
            g.isForbidAddFriend = forbidAdd;
            rows::insert(c, g);
            GroupMemberEntity manager = rows::member(kMe, kGroup, QStringLiteral("2"), {.showNickName = QStringLiteral("管理")});
            manager.isManager = true;
            // Stored in the order 3, 2, me, 1, which is not the order expected on screen, so a
            // correct list has to come from the page's sorting. Member 3 has a remark that differs
            // from the nickname, for the search test.
            rows::insert(c, rows::member(kMe, kGroup, QStringLiteral("3"),
                                         {.showNickName = QStringLiteral("bob"), .remarkNickName = QStringLiteral("Alice Wu")}));
            rows::insert(c, manager);
            rows::insert(c, rows::member(kMe, kGroup, kMe, {.showNickName = QStringLiteral("我")}));
            rows::insert(c, rows::member(kMe, kGroup, QStringLiteral("1"), {.showNickName = QStringLiteral("群主")}));
        }));
    }

    // Counts exact matches of the path, whatever the method; /group/members/remarkNickName is not
    // counted as /group/members/5.
    int requestsTo(const QString &path) const
    {
        int n = 0;
        for (const FakeRequest &r : h->session.rest.service.requests())
            n += r.path == path ? 1 : 0;
        return n;
    }

private slots:
    void init()
    {
        // Without animations a sheet or dialog stands in its final place at once, for clicks and
        // pictures.
        OverlayLayer::setAnimationsEnabled(false);
        h = std::make_unique<PageHost>(QSize(400, 700), kMe);
        h->recordPushes();
    }
    void cleanup() { h.reset(); }

    // Local rows: no member request; the local owner leads until the service names its own.
    void localRowsThenServiceOwner()
    {
        ProviderContainer &c = signedIn();
        // The stored owner is 3 while the service names 1, so the two sorts give different first
        // rows.
        seedLocal(QStringLiteral("3"));
        serve(obj(R"({"id":5,"ownerId":"1"})"), {});
        // Held back, so the first sort by the stored owner can be seen.
        h->session.rest.service.onPrefix("GET", QStringLiteral("/group/find/"), [](const FakeRequest &) {
            return FakeResponse::envelope(0, QJsonObject{{QStringLiteral("ownerId"), QStringLiteral("1")}})
                .withDelay(300);
        });
        h->window = std::make_unique<QWidget>(); // left at its own size
        // Built by hand because show() waits for the load to finish and would miss the state in
        // between.
        auto *page = new GroupMembersPage(c, QStringLiteral("group_5"), {}, h->window.get());
        h->window->show();
        // All four stored rows appear while the group reply is still held back.
        TURN_COMPARE(page->model()->rowCount(), 4);
        QCOMPARE(idsOf(page->model()).first(), QStringLiteral("3"));
        QVERIFY(!page->model()->isOwnerRow(0)); // no badge before the group map
        TURN_VERIFY(page->groupMap().has_value());
        // Owner first, then the manager, then the ordinary members; 3 loses the lead as soon as
        // the service names 1.
        QCOMPARE(idsOf(page->model()), (QStringList{"1", "2", "3", kMe}));
        QVERIFY(page->model()->isOwnerRow(0));
        QCOMPARE(page->title(), QStringLiteral("群聊成员 (4)"));
        // Stored rows are enough, so the members are not requested, while the group is asked for
        // once.
        QCOMPARE(requestsTo(QStringLiteral("/group/members/5")), 0);
        QCOMPARE(requestsTo(QStringLiteral("/group/find/5")), 1);
    }

    void emptyStoreFetches()
    {
        ProviderContainer &c = signedIn();
        serve(obj(R"({"id":5,"ownerId":"1"})"),
              QJsonDocument::fromJson(R"([{"userId":"1","showNickName":"群主"},{"userId":"100","nickname":"我"},
                                          {"userId":"4","showNickName":"m4","isManager":true}])").array());
        GroupMembersPage &page = show(c);
        // Manager 4 was served last but moves ahead of me, an ordinary member.
        QCOMPARE(idsOf(page.model()), (QStringList{"1", "4", kMe}));
        // The fetched members are written to the database, so a later visit can start from stored
        // rows.
        QCOMPARE(testing::waitFor(h->session.db.getGroupMembers(kMe, kGroup)).size(), 3);
    }

    void emptyReplyShowsNothingFound()
    {
        ProviderContainer &c = signedIn();
        serve(obj(R"({"id":5,"ownerId":"1"})"), {});
        GroupMembersPage &page = show(c);
        QVERIFY(!page.isLoading());
        // An empty reply is a valid end of loading: no rows, no spinner, and below, a single
        // request without a retry.
        QCOMPARE(page.model()->rowCount(), 0);
        QVERIFY(page.findChild<QLabel *>()); // the empty text stands in the body
        QCOMPARE(requestsTo(QStringLiteral("/group/members/5")), 1);
    }

    // No user or no group: nothing is asked and the spinner does not turn for ever.
    void nothingToLoad()
    {
        ProviderContainer &c = signedIn();
        serve(obj(R"({"id":5})"), {});
        GroupMembersPage &page = show(c, QString());
        QVERIFY(!page.isLoading());
        // Even the group look-up stays away, although serve() would have answered it.
        QVERIFY(h->session.rest.service.requests().isEmpty());
    }

    void searchAndTitle()
    {
        ProviderContainer &c = signedIn();
        seedLocal();
        serve(obj(R"({"id":5,"ownerId":"1"})"), {});
        GroupMembersPage &page = show(c);
        // Trimmed and matched without regard to case against the remark "Alice Wu". The title
        // changes to the number of hits while a search is on.
        page.searchField()->setText(QStringLiteral("  ALICE "));
        QCOMPARE(idsOf(page.model()), QStringList{"3"});
        QCOMPARE(page.title(), QStringLiteral("搜索成员 (1)"));
        page.searchField()->setText(QStringLiteral("Bob")); // the name behind the remark counts too
        QCOMPARE(idsOf(page.model()), QStringList{"3"});
        page.searchField()->clear();
        QCOMPARE(page.title(), QStringLiteral("群聊成员 (4)"));
    }

    // Who sees the "more" control and which entries its sheet holds.
    void moreAndSheet_data()
    {
        QTest::addColumn<QString>("me");
        QTest::addColumn<QString>("group");
        QTest::addColumn<bool>("more");
        QTest::addColumn<QStringList>("entries");
        // The order matters, since the sheet's entries are compared as a list.
        const QStringList all{"邀请新成员", "移除群成员", "禁言成员", "解除成员禁言"};
        // An ordinary member can do nothing but invite; with that switched off the sheet would be
        // empty, so the control is hidden too.
        QTest::newRow("member, invites off") << kMe << R"({"ownerId":"1","isAllowInvite":false})" << false << QStringList{};
        // An absent isAllowInvite counts as allowed.
        QTest::newRow("member, invites by default") << kMe << R"({"ownerId":"1"})" << true << QStringList{"邀请新成员"};
        // The same switch does not bind a manager, who keeps the invite entry.
        QTest::newRow("manager") << "2" << R"({"ownerId":"1","isAllowInvite":false})" << true << all;
        QTest::newRow("owner") << "1" << R"({"ownerId":"1"})" << true << all;
        // The quit mark is on the group map here. It takes away the invite entry, the first in the
        // list, and leaves the rest to the owner.
        QTest::newRow("owner marked as quit") << "1" << R"({"ownerId":"1","quit":true})" << true << all.mid(1);
    }
    void moreAndSheet()
    {
        QFETCH(QString, me);
        QFETCH(QString, group);
        QFETCH(bool, more);
        QFETCH(QStringList, entries);
        ProviderContainer &c = signedIn(me);
        testing::waitFor(h->session.db.worker().run([me](SqlConnection &c) {
            for (const char *id : {"1", "2", "3", "100"}) {
                GroupMemberEntity m = rows::member(me, kGroup, QString::fromLatin1(id));
                // Manager rights come from this stored flag, while ownership comes from the
                // ownerId in the served group.
                m.isManager = QLatin1String(id) == QLatin1String("2");
                rows::insert(c, m);
            }
        }));
        serve(QJsonDocument::fromJson(group.toUtf8()).object(), {});
        GroupMembersPage &page = show(c);
        QCOMPARE(page.showsMore(), more);
        QCOMPARE(page.sheetEntries(), entries);
    }

    // An action done on the selection page reloads the whole list from the service.
    void sheetOpensSelection()
    {
        ProviderContainer &c = signedIn(QStringLiteral("1"));
        // With rows stored, the first load sends no member request, so the one counted after the
        // click can only be the reload.
        testing::waitFor(h->session.db.worker().run([](SqlConnection &c) {
            for (const char *id : {"1", "3"})
                rows::insert(c, rows::member(QStringLiteral("1"), kGroup, QString::fromLatin1(id)));
        }));
        serve(obj(R"({"id":5,"ownerId":"1"})"),
              QJsonDocument::fromJson(R"([{"userId":"1"},{"userId":"3","isMuted":true}])").array());
        GroupMembersPage &page = show(c);
        page.showActionsSheet();
        OverlayEntry *sheet = nullptr;
        // The sheet appears on a later turn of the event loop, so it is polled for and kept for
        // the click below.
        TURN_VERIFY((sheet = dialogtest::topEntry(h->window.get())) != nullptr);
        QVERIFY(testing::saveScreenshot(*h->window, QStringLiteral("group_members_sheet")));
        // Stands for a selection page that finished its action. It must be set before the click,
        // which pushes at once.
        h->pushAnswer = true;
        dialogtest::clickChild(sheet->content(), QStringLiteral("禁言成员"));
        TURN_COMPARE(requestsTo(QStringLiteral("/group/members/5")), 1);
        QCOMPARE(h->pushes, QStringList{"/group_member_select?type=muteMember"});
        QCOMPARE(h->pushExtras.first().value(QStringLiteral("groupId")).toString(), kGroup);
        // The page hands its members over, so the selection page need not fetch them again.
        QCOMPARE(h->pushExtras.first().value(QStringLiteral("members")).value<QList<QJsonObject>>().size(), 2);
    }

    void memberTaps_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<bool>("forbid");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("location");
        // Adding is forbidden in this row and the next two, yet the profile opens: the rule does
        // not touch one's own row, the owner or a manager.
        QTest::newRow("own row") << kMe << true << QString() << "/user_profile?id=100&isSelf=true&source=2";
        QTest::newRow("the owner") << "1" << true << QString() << "/user_profile?id=1&source=2";
        QTest::newRow("a manager") << "2" << true << QString() << "/user_profile?id=2&source=2";
        QTest::newRow("ordinary, adding allowed") << "3" << false << QString() << "/user_profile?id=3&source=2";
        // Here the tap gives a toast and only the picture, which cannot be saved. The picture's
        // address is percent-encoded so that it stays a single query value.
        QTest::newRow("ordinary, adding forbidden")
            << "3" << true << "群管理员已禁止普通成员互相添加好友"
            << "/photo_viewer?url=http%3A%2F%2Fimg.test%2F3.png&canSave=false";
    }
    void memberTaps()
    {
        QFETCH(QString, member);
        QFETCH(bool, forbid);
        QFETCH(QString, toast);
        QFETCH(QString, location);
        ProviderContainer &c = signedIn();
        // The ban comes from the stored summary; the group served below has no key for it.
        seedLocal(QStringLiteral("1"), forbid);
        serve(obj(R"({"id":5,"ownerId":"1"})"), {});
        GroupMembersPage &page = show(c);
        QJsonObject tapped;
        // A tap takes the map the page holds, so it is looked up by id; the check below stops the
        // test if the member is not in the list.
        for (const QJsonObject &m : page.members())
            if (m.value(QLatin1String("userId")).toString() == member)
                tapped = m;
        QVERIFY(!tapped.isEmpty());
        page.onMemberClick(tapped);
        // The push may wait for the user look-up, so it is polled for instead of being read
        // straight after the tap.
        TURN_COMPARE(h->pushes.size(), 1);
        QCOMPARE(h->pushes.first(), location);
        if (!toast.isEmpty())
            QCOMPARE(PageHost::toastText(), toast);
    }

    void nicknameEdit_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("sent");
        QTest::newRow("blanks send nothing") << "   " << 0;
        QTest::newRow("a name is trimmed and sent") << "  新名 " << 1;
    }
    void nicknameEdit()
    {
        QFETCH(QString, typed);
        QFETCH(int, sent);
        // Signed in as the owner, because editing a member's nickname needs rights that canEdit()
        // reports.
        ProviderContainer &c = signedIn(QStringLiteral("1"));
        testing::waitFor(h->session.db.worker().run([](SqlConnection &c) {
            for (const char *id : {"1", "3"})
                rows::insert(c, rows::member(QStringLiteral("1"), kGroup, QString::fromLatin1(id)));
        }));
        serve(obj(R"({"id":5,"ownerId":"1"})"), {});
        GroupMembersPage &page = show(c);
        QVERIFY(page.model()->canEdit());
        // The members list and the model must agree on index 1, or the edit would go to someone
        // other than the row shown there.
        QCOMPARE(page.members().at(1).value(QLatin1String("userId")).toString(), page.model()->rowAt(1).member.id);
        page.editNickname(page.members().at(1));
        OverlayEntry *entry = nullptr;
        TURN_VERIFY((entry = dialogtest::topEntry(h->window.get())) != nullptr);
        auto *field = entry->content()->findChild<QLineEdit *>(QStringLiteral("modalField"));
        QVERIFY(field);
        field->setText(typed);
        dialogtest::clickChild(entry->content(), QStringLiteral("modalConfirm"));
        // A sent name ends in a toast that can be waited for. Blanks leave nothing to wait for, so
        // the event loop gets one turn in which a wrongly sent request could show up.
        if (sent)
            TURN_COMPARE(PageHost::toastText(), QStringLiteral("修改成功"));
        else
            QTest::qWait(0);
        QCOMPARE(requestsTo(QStringLiteral("/group/members/remarkNickName")), sent);
        if (sent) {
            // The body must hold the trimmed name: "  新名 " goes out as "新名".
            for (const FakeRequest &r : h->session.rest.service.requests())
                if (r.path == QLatin1String("/group/members/remarkNickName"))
                    QCOMPARE(r.json().toObject().value(QLatin1String("remarkNickName")).toString(),
                             QStringLiteral("新名"));
        }
    }

    void screenshots()
    {
        ProviderContainer &c = signedIn(QStringLiteral("1"));
        testing::waitFor(h->session.db.worker().run([](SqlConnection &c) {
            // One owner, one manager and one ordinary member, so the pictures show how each kind
            // of row looks.
            GroupMemberEntity manager = rows::member(QStringLiteral("1"), kGroup, QStringLiteral("2"),
                                                     {.showNickName = QStringLiteral("管理员小王")});
            manager.isManager = true;
            rows::insert(c, rows::member(QStringLiteral("1"), kGroup, QStringLiteral("1"),
                                         {.showNickName = QStringLiteral("群主老李")}));
            rows::insert(c, manager);
            rows::insert(c, rows::member(QStringLiteral("1"), kGroup, QStringLiteral("3"),
                                         {.showNickName = QStringLiteral("普通成员")}));
        }));
        serve(obj(R"({"id":5,"ownerId":"1"})"), {});
        for (const bool dark : {false, true}) {
            AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
            GroupMembersPage &page = show(c);
            // Asking for a row's place lays the rows out now rather than on the next turn.
            QVERIFY(page.listView()->visualRect(page.listView()->model()->index(0, 0)).height() > 0);
            QVERIFY(testing::saveScreenshot(*h->window, dark ? QStringLiteral("group_members_dark")
                                                        : QStringLiteral("group_members_light")));
        }
        // Puts the light theme back for the whole application, which outlives this test.
        AppThemes::apply(*qApp, AppThemes::lightTheme());
    }
};

QTEST_MAIN(TestGroupMembersPage)
#include "test_group_members_page.moc"
