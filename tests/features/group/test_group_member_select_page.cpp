/*
 * Tests the page where members or friends are ticked for a group action: invite, remove, mute,
 * unmute or add as manager. The rule tests pass crowd() or friend rows straight to
 * GroupMemberSelectRules. The page tests sign in, seed the local database where needed, install
 * answers with serve(), and then show() a page, tick rows and confirm(). The outcome is read from
 * the results the page popped, the requests the fake service recorded and the toast text. Seeding
 * and serve() must come before show(), because the page loads its candidates as soon as it is
 * shown.
 */
#include "core/theme/app_themes.h"
#include "features/group/models/group_member_select_rules.h"
#include "features/group/pages/group_member_select_page.h"
#include "features/group/widgets/group_member_select_list.h"
#include "support/page_host.h"
#include "support/pictures.h"
#include "support/rows.h"
#include "support/wait_for.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

const QString kMe = QStringLiteral("100");
const QString kGroup = QStringLiteral("5");

// Each letter in flags sets one key: M for isManager, x for isMuted, q for quit. "Mx" gives a
// muted manager. A letter left out leaves its key absent instead of writing false.
QJsonObject member(const QString &id, const QString &name, const char *flags = "")
{
    QJsonObject m{{QStringLiteral("userId"), id}, {QStringLiteral("showNickName"), name}};
    const QString f = QString::fromLatin1(flags);
    if (f.contains(QLatin1Char('M')))
        m.insert(QStringLiteral("isManager"), true);
    if (f.contains(QLatin1Char('x')))
        m.insert(QStringLiteral("isMuted"), true);
    if (f.contains(QLatin1Char('q')))
        m.insert(QStringLiteral("quit"), true);
    return m;
}

// Owner 1, managers 2 and (when I am a manager) me, ordinary 3 (muted) and 4, 6 who left, 7 muted manager.
QList<QJsonObject> crowd(const char *myFlags)
{
    // The expected lists in candidates_data follow this order. Member 1 is muted but has no
    // manager flag, so nothing except the owner id handed to the rule makes it the owner.
    return {member(QStringLiteral("1"), QStringLiteral("群主"), "x"), member(QStringLiteral("2"), QStringLiteral("管理")
                                                                           , "M"),
            member(kMe, QStringLiteral("我"), myFlags),   member(QStringLiteral("3"), QStringLiteral("Alice"), "x"),
            member(QStringLiteral("4"), QStringLiteral("Bob")), member(QStringLiteral("6"), QStringLiteral("走了"), "q"),
            member(QStringLiteral("7"), QStringLiteral("禁言管理"), "Mx")};
}

// toString gives an empty string for a numeric id, so this works on rows whose userId is text, as
// member() writes it.
QStringList idsOf(const QList<QJsonObject> &rows)
{
    QStringList out;
    for (const QJsonObject &r : rows)
        out << r.value(QLatin1String("userId")).toString();
    return out;
}

// The same for the page's own rows, where the id has already been read out of the map.
QStringList idsOf(const QList<GroupSelectRow> &rows)
{
    QStringList out;
    for (const GroupSelectRow &r : rows)
        out << r.member.id;
    return out;
}

// The id is a number here while kGroup is text; the service may send either kind.
QJsonObject groupOwnedBy(const QString &ownerId)
{
    return QJsonObject{{QStringLiteral("id"), 5}, {QStringLiteral("ownerId"), ownerId}};
}

} // namespace

class TestGroupMemberSelectPage final : public QObject {
    Q_OBJECT

    std::unique_ptr<PageHost> h;
    // Gets one entry for each pop, also when the page answers with an invalid QVariant, so its
    // size counts how often the page closed itself.
    QList<QVariant> popped;

    ProviderContainer &signedIn()
    {
        return h->signIn();
    }

    // Shows a page whose pop is only recorded, so the page stays alive and its model can be read
    // after it has "closed". The wait ends once the candidates are loaded or after five seconds;
    // its result is dropped, and a page that never gets ready fails in the caller's own checks.
    GroupMemberSelectPage &show(ProviderContainer &c, GroupMemberSelectPage::Inputs in)
    {
        PageNavigation nav;
        nav.pop = [this](const QVariant &result) { popped << result; };
        auto *page = &h->show(new GroupMemberSelectPage(c, std::move(in), nav, h->newWindow()));
        (void)testing::turnUntil([page] { return page->candidatesReady(); }, std::chrono::seconds(5));
        return *page;
    }

    // Everything answers empty; the member actions answer code or a refusal.
    void serve(int actionCode = 0, const QJsonArray &members = {})
    {
        // The catch-all for every method goes in first, and the narrower GET answer for the member
        // list is added after it and must win for those paths.
        FakeService &s = h->session.rest.service;
        for (const char *method : {"GET", "POST", "PUT", "DELETE"})
            s.onPrefix(method, QStringLiteral("/"), [actionCode](const FakeRequest &r) {
                // Matches by the first letters after the prefix: /group/members/remove begins with
                // /group/members/r and gets actionCode, while the fetch /group/members/5 does not
                // and keeps code 0.
                const bool action = r.path.startsWith(QLatin1String("/group/members/m"))
                    || r.path.startsWith(QLatin1String("/group/members/r")) || r.path == QLatin1String("/group/invite")
                    || r.path.startsWith(QLatin1String("/group/manager"));
                // The message is sent only with a refusal; refusalStays expects to find it at the
                // end of the toast.
                return FakeResponse::envelope(action ? actionCode : 0, QJsonValue::Null,
                                              action && actionCode ? QStringLiteral("无权操作") : QString());
            });
        s.onPrefix("GET", QStringLiteral("/group/members/"),
                   [members](const FakeRequest &) { return FakeResponse::envelope(0, members); });
    }

    // Everything that is not a GET counts as an action, in the order the service received it, so
    // member fetches do not disturb the counts.
    QList<FakeRequest> actions() const
    {
        QList<FakeRequest> out;
        for (const FakeRequest &r : h->session.rest.service.requests())
            if (r.method != "GET")
                out << r;
        return out;
    }

    void seedFriends()
    {
        // Waits for the worker, so the friends are stored before a page reads them. Friend 3 is
        // also in crowd() and so counts as already in the group; 20 has a remark that is shown in
        // place of "zed"; 21 has just a nickname.
        testing::waitFor(h->session.db.worker().run([](SqlConnection &c) {
            rows::insert(c, rows::friendRow(kMe, QStringLiteral("3"), {.nickname = QStringLiteral("alice")}));
            rows::insert(c, rows::friendRow(kMe, QStringLiteral("20"),
                                            {.nickname = QStringLiteral("zed"),
                                             .remarkNickName = QStringLiteral("Zhang San")}));
            rows::insert(c, rows::friendRow(kMe, QStringLiteral("21"), {.nickname = QStringLiteral("ann")}));
        }));
    }

    // Searches the rows now shown, so a row hidden by the search field is not found. The first
    // match wins and -1 means none. Tests look rows up by name so that they do not depend on the
    // order of the friend list.
    static int rowNamed(const GroupMemberSelectModel *model, const QString &name)
    {
        for (int i = 0; i < model->rowCount(); ++i)
            if (model->rowAt(i).member.name == name)
                return i;
        return -1;
    }

private slots:
    void init()
    {
        // A new host gives each test its own recorded requests, database and pushes. The test
        // object itself lives through all tests, so popped has to be emptied by hand.
        h = std::make_unique<PageHost>(QSize(400, 700), kMe);
        popped.clear();
        h->recordPushes();
    }
    // Runs after a failed test as well, so pages and windows do not stay on into the next one.
    void cleanup() { h.reset(); }

    // Who each action may touch, by who opens the page.
    void candidates_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("myFlags");
        QTest::addColumn<QStringList>("ids");
        const QString me = kMe;
        // Everyone but myself and 6, who left, is listed; an owner may remove managers 2 and 7.
        QTest::newRow("owner removes managers, not self") << "removeMember" << me << "" << QStringList{"1", "2", "3", "4", "7"};
        QTest::newRow("manager removes ordinary only") << "removeMember" << "1" << "M" << QStringList{"3", "4"};
        // 1, 3 and 7 are muted already, so of the others only 2 and 4 remain.
        QTest::newRow("owner mutes unmuted others") << "muteMember" << me << "" << QStringList{"2", "4"};
        QTest::newRow("manager mutes ordinary unmuted") << "muteMember" << "1" << "M" << QStringList{"4"};
        // Lists those who are muted. The owner id is mine here, so 1 is an ordinary member and
        // appears, and so do I.
        QTest::newRow("muted owner unmutes self too") << "unmuteMember" << me << "x" << QStringList{"1", me, "3", "7"};
        QTest::newRow("muted manager never sees self") << "unmuteMember" << "1" << "Mx" << QStringList{"3"};
        QTest::newRow("add manager skips owner and managers") << "addAdmin" << "1" << "" << QStringList{me, "3", "4"};
        QTest::newRow("manager adding sees the same") << "addAdmin" << "1" << "M" << QStringList{"3", "4"};
        // Without an owner id nobody is the owner, and nobody is treated as one.
        QTest::newRow("no owner id: owner listed") << "removeMember" << "" << "" << QStringList{"1", "3", "4"};
    }
    void candidates()
    {
        QFETCH(QString, type);
        QFETCH(QString, owner);
        QFETCH(QString, myFlags);
        QFETCH(QStringList, ids);
        const QByteArray flags = myFlags.toLatin1();
        const QList<QJsonObject> members = crowd(flags.constData());
        const QList<QJsonObject> got = GroupMemberSelectRules::memberCandidates(
            GroupMemberSelectRules::typeNamed(type), members, owner, kMe);
        QCOMPARE(idsOf(got), ids);
        // A row without the key would give Undefined, which is not equal to false, so every
        // candidate must carry an explicit unticked mark.
        for (const QJsonObject &row : got)
            QCOMPARE(row.value(QLatin1String("selected")), QJsonValue(false));
    }

    void friendRowsAndInviteIds()
    {
        FriendEntity remarked = rows::friendRow(kMe, QStringLiteral("20"), {.nickname = QStringLiteral("zed"),
                                                                             .remarkNickName = QStringLiteral("张三")});
        // With both names emptied there is nothing to show, so the row falls back to 成员.
        FriendEntity bare = rows::friendRow(kMe, QStringLiteral("21"), {.nickname = QString(), .showNickName = QString()});
        FriendEntity gone = rows::friendRow(kMe, QStringLiteral("22"));
        // A deleted friend is left out of the list altogether, while one already in the group
        // stays in it as a ticked, disabled row.
        gone.deleted = true;
        FriendEntity inGroup = rows::friendRow(kMe, QStringLiteral("3"));
        const QList<QJsonObject> rowsOut = GroupMemberSelectRules::friendCandidates(
            {remarked, bare, gone, inGroup}, {member(QStringLiteral("3"), QStringLiteral("A"))});
        QCOMPARE(idsOf(rowsOut), (QStringList{"20", "21", "3"}));
        QCOMPARE(rowsOut.at(0).value(QLatin1String("showNickName")).toString(), QStringLiteral("张三"));
        QCOMPARE(rowsOut.at(1).value(QLatin1String("showNickName")).toString(), QStringLiteral("成员"));
        QCOMPARE(rowsOut.at(2).value(QLatin1String("disabled")), QJsonValue(true));
        QCOMPARE(rowsOut.at(2).value(QLatin1String("selected")), QJsonValue(true));

        QList<GroupSelectRow> chosen;
        for (const QJsonObject &r : rowsOut)
            chosen << GroupMemberSelectModel::rowOf(r);
        // This row has only a friendId, and that one is no number, to reach the check on the id
        // itself.
        chosen << GroupMemberSelectModel::rowOf({{QStringLiteral("friendId"), QStringLiteral("abc")}});
        // Existing members and ids that are no number stay out; the rest go as integers.
        QCOMPARE(GroupMemberSelectRules::inviteIds(chosen), (QJsonArray{20, 21}));
    }

    void invitesOnlyNewFriendsOnce()
    {
        ProviderContainer &c = signedIn();
        seedFriends();
        serve();
        // An invitation needs no group map, only the group id, here in its "group_5" form.
        GroupMemberSelectPage &page =
            show(c, {GroupSelectType::inviteMember, QStringLiteral("group_5"), std::nullopt, crowd("")});
        const GroupMemberSelectModel *model = page.model();
        // Three friends and not the seven members: the handed members only decide which friends
        // are disabled.
        QCOMPARE(model->rowCount(), 3);
        const int alice = rowNamed(model, QStringLiteral("alice"));
        QVERIFY(alice >= 0);
        page.toggleRow(alice); // a member's row ignores taps
        QVERIFY(model->rowAt(alice).selected);

        // Only the member is ticked: nothing new to invite.
        page.confirm();
        TURN_COMPARE(PageHost::toastText(), QStringLiteral("请选择要操作的成员"));
        QVERIFY(actions().isEmpty());
        QVERIFY(popped.isEmpty());

        page.toggleRow(rowNamed(model, QStringLiteral("Zhang San")));
        page.confirm();
        // Called before the event loop turns, while the first request is still under way. One pop
        // and one request below show that it was ignored.
        page.confirm(); // a double tap
        TURN_COMPARE(popped.size(), 1);
        QCOMPARE(popped.first(), QVariant(true));
        QCOMPARE(PageHost::toastText(), QStringLiteral("已发送邀请，等待对方确认"));
        const QList<FakeRequest> sent = actions();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().path, QStringLiteral("/group/invite"));
        // Alice's row is ticked too, yet her id stays out of the body; 20 goes out as a number
        // although the row holds text.
        QCOMPARE(sent.first().json().toObject().value(QLatin1String("friendIds")), QJsonValue(QJsonArray{20}));
    }

    void removeDeletesLocalRows()
    {
        ProviderContainer &c = signedIn();
        testing::waitFor(h->session.db.worker().run([](SqlConnection &c) {
            for (const char *id : {"1", "3", "4"})
                rows::insert(c, rows::member(kMe, kGroup, QString::fromLatin1(id)));
        }));
        serve();
        GroupMemberSelectPage &page =
            show(c, {GroupSelectType::removeMember, kGroup, groupOwnedBy(QStringLiteral("1")), crowd("M")});
        QCOMPARE(idsOf(page.model()->candidates()), (QStringList{"3", "4"}));
        page.toggleRow(0);
        page.confirm();
        TURN_COMPARE(popped.size(), 1);
        QCOMPARE(PageHost::toastText(), QStringLiteral("已将选中的 1 位成员移出群聊"));
        const QList<FakeRequest> sent = actions();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().method, QByteArray("DELETE"));
        QCOMPARE(sent.first().path, QStringLiteral("/group/members/remove"));
        // Reads the database and not the page, to prove that the removed member's stored row is
        // gone as well.
        const QList<GroupMemberEntity> left = testing::waitFor(h->session.db.getGroupMembers(kMe, kGroup));
        QStringList leftIds;
        for (const GroupMemberEntity &m : left)
            leftIds << m.memberUserId;
        // The comparison should not depend on the order in which the database returns rows.
        leftIds.sort();
        QCOMPARE(leftIds, (QStringList{"1", "4"}));
    }

    // A refusal keeps the page and its ticks, and the next tap tries again.
    void refusalStays()
    {
        ProviderContainer &c = signedIn();
        serve(500);
        GroupMemberSelectPage &page =
            show(c, {GroupSelectType::muteMember, kGroup, groupOwnedBy(kMe), crowd("")});
        page.toggleRow(0);
        page.confirm();
        TURN_COMPARE(PageHost::toastText(), QStringLiteral("操作失败: 无权操作"));
        QVERIFY(popped.isEmpty());
        QCOMPARE(page.model()->chosen().size(), 1);
        // Tapped after the refusal's toast has appeared, so this is a retry and not a double tap
        // on a pending action. The tick is still there, so nothing has to be chosen again.
        page.confirm();
        TURN_COMPARE(actions().size(), 2);
        QCOMPARE(actions().first().json().toObject().value(QLatin1String("isMuted")), QJsonValue(true));
    }

    // The bare route form: member actions list nothing; invites list friends but send nothing.
    void routeFormSendsNothing()
    {
        ProviderContainer &c = signedIn();
        seedFriends();
        serve();
        {
            GroupMemberSelectPage &page =
                show(c, GroupMemberSelectPage::inputsFrom({{QStringLiteral("type"), QStringLiteral("muteMember")}}));
            // The friends seeded above must not turn up under a member action.
            QCOMPARE(page.model()->rowCount(), 0);
        }
        GroupMemberSelectPage &page =
            show(c, GroupMemberSelectPage::inputsFrom({{QStringLiteral("type"), QStringLiteral("inviteMember")}}));
        // Without a group nobody counts as a member already, so row 0 can be ticked whichever
        // friend it is. The tick is needed to get past the check for an empty selection and reach
        // the one for the group.
        QCOMPARE(page.model()->rowCount(), 3);
        page.toggleRow(0);
        page.confirm();
        TURN_COMPARE(PageHost::toastText(), QStringLiteral("缺少群组信息，无法操作"));
        QVERIFY(actions().isEmpty());
        QVERIFY(popped.isEmpty());
        QVERIFY(h->session.rest.service.requests().isEmpty()); // no member fetch without a group either
    }

    void fetchesMembersWhenNoneHanded()
    {
        ProviderContainer &c = signedIn();
        QJsonArray served;
        for (const QJsonObject &m : crowd(""))
            served.append(m);
        serve(0, served);
        // An empty member list is what makes the page ask the service.
        GroupMemberSelectPage &page = show(c, {GroupSelectType::unmuteMember, kGroup, groupOwnedBy(kMe), {}});
        QCOMPARE(idsOf(page.model()->candidates()), (QStringList{"1", "3", "7"}));
        int fetches = 0;
        for (const FakeRequest &r : h->session.rest.service.requests())
            fetches += r.path == QLatin1String("/group/members/5") ? 1 : 0;
        // The list must be asked for exactly once, under the bare group id.
        QCOMPARE(fetches, 1);
    }

    void searchKeepsTicks()
    {
        ProviderContainer &c = signedIn();
        serve();
        GroupMemberSelectPage &page =
            show(c, {GroupSelectType::removeMember, kGroup, groupOwnedBy(kMe), crowd("")});
        page.toggleRow(rowNamed(page.model(), QStringLiteral("Bob")));
        // The search text is trimmed and case is ignored, so "  ALI " finds Alice.
        page.searchField()->setText(QStringLiteral("  ALI "));
        QCOMPARE(page.model()->rowCount(), 1);
        QCOMPARE(page.model()->rowAt(0).member.name, QStringLiteral("Alice"));
        page.searchField()->clear();
        QCOMPARE(page.model()->rowCount(), 5);
        // Bob was hidden while the search was on; his tick must belong to the member and not to
        // the visible row.
        QCOMPARE(idsOf(page.model()->chosen()), QStringList{"4"});
        page.searchField()->setText(QStringLiteral("nobody"));
        QCOMPARE(page.model()->rowCount(), 0);
    }

    // Ticked, unticked and disabled marks on the invite page, in both themes.
    void screenshots()
    {
        ProviderContainer &c = signedIn();
        seedFriends();
        serve();
        for (const bool dark : {false, true}) {
            // The theme is applied before the page is built, so each picture shows a page made
            // under its own theme.
            AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
            GroupMemberSelectPage &page =
                show(c, {GroupSelectType::inviteMember, kGroup, std::nullopt, crowd("")});
            // Gives the picture its three states: ann ticked, Zhang San unticked, and alice
            // disabled because she is in the group.
            page.toggleRow(rowNamed(page.model(), QStringLiteral("ann")));
            QVERIFY(testing::saveScreenshot(*h->window, dark ? QStringLiteral("group_member_select_dark")
                                                        : QStringLiteral("group_member_select_light")));
        }
        // The theme belongs to the application and would otherwise stay dark for the tests that
        // follow.
        AppThemes::apply(*qApp, AppThemes::lightTheme());
    }

    // The unmute page opened from the mute page answers the opener.
    void unmuteAnswersOpener_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::newRow("done") << QVariant(true);
        // An invalid QVariant is what a push yields when the opened page is left without a result.
        QTest::newRow("backed out") << QVariant();
    }
    void unmuteAnswersOpener()
    {
        QFETCH(QVariant, answer);
        ProviderContainer &c = signedIn();
        serve();
        // No second page is opened; the host records the push and gives this value back as its
        // answer. It has to be set before the click.
        h->pushAnswer = answer;
        GroupMemberSelectPage &page =
            show(c, {GroupSelectType::muteMember, QStringLiteral("group_5"), groupOwnedBy(kMe), crowd("")});
        auto *unmute = page.findChild<QToolButton *>(QStringLiteral("解除禁言"));
        QVERIFY(unmute);
        QTest::mouseClick(unmute, Qt::LeftButton);
        TURN_COMPARE(popped.size(), 1);
        // The mute page closes with the very answer it received, also when that is the invalid
        // one.
        QCOMPARE(popped.first(), answer);
        QCOMPARE(h->pushes, QStringList{"/group_member_select?type=unmuteMember"});
        // Rebuilds the inputs as the route would: the recorded extras plus the type, which travels
        // in the query string. This checks that what the mute page hands over can be read back by
        // inputsFrom.
        const GroupMemberSelectPage::Inputs handed = GroupMemberSelectPage::inputsFrom(
            [&] {
                QVariantMap args = h->pushExtras.first();
                args.insert(QStringLiteral("type"), QStringLiteral("unmuteMember"));
                return args;
            }());
        QCOMPARE(handed.type, GroupSelectType::unmuteMember);
        QCOMPARE(handed.groupId, QStringLiteral("group_5"));
        // All of crowd() is passed on, not just 2 and 4, who can be muted; the unmute page needs
        // the muted members to build its own list.
        QCOMPARE(handed.members.size(), 7);
        QVERIFY(handed.group.has_value());
    }
};

QTEST_MAIN(TestGroupMemberSelectPage)
#include "test_group_member_select_page.moc"
