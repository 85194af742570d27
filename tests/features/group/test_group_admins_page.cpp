/*
 * Exercises the admins page at two levels: split() and memberName() call the model's static
 * functions directly, while the other tests open a GroupAdminsPage on a fake service and a local
 * database. Stored rows decide the path of a load: if seedLocal() has run, the page shows them and
 * asks only for the group map; otherwise it fetches the member list and stores it for a signed-in
 * user. Seeding and serve() therefore come before show(). Clicks go through clickRow(), and
 * results are read from the model's rows, the stored roles, the recorded requests and the recorded
 * pushes.
 */
#include "core/theme/app_themes.h"
#include "features/group/models/group_member_rows.h"
#include "features/group/pages/group_admins_page.h"
#include "features/group/widgets/group_admins_list.h"
#include "shared/widgets/overlay_layer.h"
#include "support/page_host.h"
#include "support/pictures.h"
#include "support/rows.h"
#include "support/wait_for.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QListView>
#include <QTest>

namespace {

using Kind = GroupAdminsModel::Kind;

const QString kMe = QStringLiteral("1");
const QString kGroup = QStringLiteral("5");

QJsonObject obj(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

QJsonArray arr(const char *text)
{
    return QJsonDocument::fromJson(text).array();
}

QList<QJsonObject> objects(const char *text)
{
    QList<QJsonObject> out;
    for (const QJsonValue &v : arr(text))
        out << v.toObject();
    return out;
}

// Every row as it reads: "title:群主", "owner:群主老李", "manager:小王", "empty:暂无管理员", "add:添加管理员".
QStringList rowsOf(const GroupAdminsModel *model)
{
    // Indexed by the numeric value of Kind, so the order must match the enum. Entries 0 and 2, the
    // two headings, both read "title" and differ only in the text that follows.
    static const char *const names[] = {"title", "owner", "title", "manager", "empty", "add"};
    QStringList out;
    for (int i = 0; i < model->rowCount(); ++i)
        out << QString::fromLatin1(names[int(model->kindAt(i))]) + QLatin1Char(':')
                + model->index(i).data().toString();
    return out;
}

// Going through QVariant makes an id read the same whether JSON holds "2" or 2. Only userId is
// looked at, so a member with just an id field gives an empty string.
QStringList idsOf(const QList<QJsonObject> &members)
{
    QStringList out;
    for (const QJsonObject &m : members)
        out << m.value(QLatin1String("userId")).toVariant().toString();
    return out;
}

} // namespace

class TestGroupAdminsPage final : public QObject {
    Q_OBJECT

    std::unique_ptr<PageHost> h;

    // With false there is no signed-in user, but h and its database still exist, so a test can
    // check that nothing was stored.
    ProviderContainer &signedIn(bool signedIn = true)
    {
        if (!signedIn)
            return h->session.makeSignedOutContainer();
        return h->signIn();
    }

    GroupAdminsPage &show(ProviderContainer &c, const QString &groupId = QStringLiteral("group_5"))
    {
        // The first finished load does not include the group map when rows are stored: groupInfo()
        // may still be empty on return, and tests that need it wait for it themselves.
        GroupAdminsPage &page = h->show(new GroupAdminsPage(c, groupId, {}, h->newWindow()));
        (void)testing::turnUntil([&page] { return page.finishedLoads() > 0; }, std::chrono::seconds(5));
        return page;
    }

    // The group map and the member list; removal answers removeCode, anything else answers empty.
    void serve(const QJsonObject &group, const QJsonArray &members, int removeCode = 0, int removeDelay = 0)
    {
        FakeService &s = h->session.rest.service;
        for (const char *method : {"GET", "POST", "PUT", "DELETE"})
            s.onPrefix(method, QStringLiteral("/"),
                       [](const FakeRequest &) { return FakeResponse::envelope(0, QJsonValue::Null); });
        s.onPrefix("GET", QStringLiteral("/group/find/"),
                   [group](const FakeRequest &) { return FakeResponse::envelope(0, group); });
        s.onPrefix("GET", QStringLiteral("/group/members/"),
                   [members](const FakeRequest &) { return FakeResponse::envelope(0, members); });
        // A removeCode other than 0 refuses with a message. The delay holds the answer back, which
        // leaves room for a second click while the first removal is pending.
        s.on("DELETE", QStringLiteral("/group/manager/remove"), [removeCode, removeDelay](const FakeRequest &) {
            return FakeResponse::envelope(removeCode, QJsonValue::Null,
                                          removeCode ? QStringLiteral("只有群主可以移除管理员") : QString())
                .withDelay(removeDelay);
        });
    }

    // Stored: the summary names 1 the owner; 2 is a manager, 3 an ordinary member.
    void seedLocal()
    {
        testing::waitFor(h->session.db.worker().run([](SqlConnection &c) {
            GroupSummaryEntity g = rows::group(kMe, kGroup);
            // The owner is named here, on the summary, and not by a flag on a member row, so the
            // row for "1" below leaves isManager alone.
            g.ownerId = kMe;
            rows::insert(c, g);
            rows::insert(c, rows::member(kMe, kGroup, kMe, {.showNickName = QStringLiteral("群主老李")}));
            GroupMemberEntity manager =
                rows::member(kMe, kGroup, QStringLiteral("2"), {.showNickName = QStringLiteral("小王")});
            manager.isManager = true;
            rows::insert(c, manager);
            rows::insert(c, rows::member(kMe, kGroup, QStringLiteral("3"), {.showNickName = QStringLiteral("小张")}));
        }));
    }

    // Tells a member who is not stored (nullopt) from one stored without the role (false). A plain
    // bool would let a deleted row pass for a removed role.
    std::optional<bool> storedManager(const QString &memberId)
    {
        for (const GroupMemberEntity &m : testing::waitFor(h->session.db.getGroupMembers(kMe, kGroup)))
            if (m.memberUserId == memberId)
                return m.isManager;
        return std::nullopt;
    }

    int requestsTo(const QString &path) const { return h->session.rest.service.requestCount(path); }

    // Clicks the centre of the row found for kind, or with onRemove the centre of the delegate's
    // remove area. A QVERIFY that fails in here returns from this helper only; the caller runs on
    // with the test already marked as failed.
    void clickRow(GroupAdminsPage &page, Kind kind, bool onRemove = false, bool twice = false)
    {
        QListView *list = page.listView();
        const int row = page.model()->rowOf(kind);
        QVERIFY(row >= 0);
        // Rows are painted by a delegate and are not widgets, so clicks go to the viewport, in
        // whose coordinates visualRect() answers. A row that is not laid out has an empty
        // rectangle, which the height check catches.
        const QRect rect = list->visualRect(page.model()->index(row));
        QVERIFY(rect.height() > 0);
        const QPoint at = onRemove ? GroupAdminsDelegate::removeRect(rect).center() : rect.center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        // What a window system sends for the second click of a double click.
        if (twice) {
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
        }
    }

private slots:
    void init()
    {
        OverlayLayer::setAnimationsEnabled(false);
        // The host's user is "1", the same id that the seeded summary and the served group maps
        // name as owner.
        h = std::make_unique<PageHost>(QSize(400, 640), kMe, QStringLiteral("老李"));
        h->recordPushes();
    }
    void cleanup() { h.reset(); }

    void split_data()
    {
        // QtTest stores a streamed C string as a QString, so JSON text travels in QString columns
        // and is turned back into UTF-8 before it is parsed.
        QTest::addColumn<QString>("members");
        QTest::addColumn<QString>("ownerId");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QStringList>("managers");
        // Member 1 is flagged, 2 is known by id alone, 3 has no flag and 4 a false one. With owner
        // "1" the managers are 2 and 5. With no owner, or with 9, who is not in the list, 1 counts
        // as a manager again.
        const char *crowd = R"([{"userId":"1","isManager":true},{"id":"2","isManager":true},{"userId":"3"},
                                {"userId":"4","isManager":false},{"userId":"5","isManager":true}])";
        QTest::newRow("owner flagged as manager is only the owner") << crowd << "1" << "1" << QStringList{"2", "5"};
        QTest::newRow("no owner id: every flagged member manages") << crowd << "" << "" << QStringList{"1", "2", "5"};
        QTest::newRow("owner not among the members") << crowd << "9" << "" << QStringList{"1", "2", "5"};
        QTest::newRow("owner known by id") << R"([{"id":"7"},{"userId":"8","isManager":true}])" << "7" << "7"
                                           << QStringList{"8"};
    }
    void split()
    {
        QFETCH(QString, members);
        QFETCH(QString, ownerId);
        QFETCH(QString, owner);
        QFETCH(QStringList, managers);
        const GroupAdminsModel::Split s = GroupAdminsModel::split(objects(members.toUtf8().constData()), ownerId);
        QCOMPARE(s.owner ? GroupMemberRows::idOf(*s.owner) : QString(), owner);
        QStringList ids;
        for (const QJsonObject &m : s.managers)
            ids << GroupMemberRows::idOf(m);
        // Compared as a list, so split() must also keep the order in which the members came.
        QCOMPARE(ids, managers);
    }

    // A remark beats showNickName, and nickname and nickName each beat userName; the fallback
    // comes last. Empty text and null count as absent, and a number becomes text, 42 giving "42".
    void memberName_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("name");
        QTest::newRow("remark first") << R"({"remarkNickName":"备注","showNickName":"显示"})" << "备注";
        QTest::newRow("empty remark skipped") << R"({"remarkNickName":"","showNickName":"显示"})" << "显示";
        QTest::newRow("nickname") << R"({"showNickName":null,"nickname":"昵称","userName":"u"})" << "昵称";
        QTest::newRow("nickName") << R"({"nickName":"昵称2","userName":"u"})" << "昵称2";
        QTest::newRow("user name") << R"({"userName":"u"})" << "u";
        QTest::newRow("numeric name") << R"({"userName":42})" << "42";
        QTest::newRow("nothing: the fallback") << R"({"userId":"3"})" << "管理员";
    }
    void memberName()
    {
        QFETCH(QString, member);
        QFETCH(QString, name);
        QCOMPARE(GroupAdminsModel::getMemberName(obj(member.toUtf8().constData()), QStringLiteral("管理员")), name);
        // Does not depend on the row: with no member at all, the fallback is returned as given.
        QCOMPARE(GroupAdminsModel::getMemberName(std::nullopt, QStringLiteral("群主")), QStringLiteral("群主"));
    }

    void noGroupIdAsksNothing()
    {
        ProviderContainer &c = signedIn();
        serve(obj(R"({"id":5,"ownerId":"1"})"), {});
        // Cutting the "group_" prefix leaves no id, so there is nothing to ask for. The page must
        // still leave its loading state and show the placeholders.
        GroupAdminsPage &page = show(c, QStringLiteral("group_"));
        QVERIFY(!page.isLoading());
        // The outer parentheses keep the commas inside the braces from being read as separators of
        // macro arguments.
        QCOMPARE(rowsOf(page.model()),
                 (QStringList{"title:群主", "owner:群主", "title:管理员 (0)", "empty:暂无管理员", "add:添加管理员"}));
        QCOMPARE(h->session.rest.service.requestCount(), 0);
    }

    // Stored rows show at once; only the group map is asked, the members are not fetched.
    void storedRowsFirst()
    {
        ProviderContainer &c = signedIn();
        seedLocal();
        // The served list has 9 as manager and no 2, so the 小王 expected below can only come from
        // the database.
        serve(obj(R"({"id":5,"ownerId":"1"})"), arr(R"([{"userId":"1"},{"userId":"9","isManager":true}])"));
        GroupAdminsPage &page = show(c);
        QVERIFY(!page.isLoading());
        QCOMPARE(rowsOf(page.model()),
                 (QStringList{"title:群主", "owner:群主老李", "title:管理员 (1)", "manager:小王", "add:添加管理员"}));
        // members() holds the stored list in full, ordinary member 3 included, although the rows
        // show only the owner and the manager.
        QCOMPARE(page.members().size(), 3);
        // The map may arrive after the stored rows, so its request is counted only once the answer
        // is in.
        TURN_VERIFY(page.groupInfo().has_value());
        QCOMPARE(requestsTo(QStringLiteral("/group/members/5")), 0);
        QCOMPARE(requestsTo(QStringLiteral("/group/find/5")), 1);
    }

    // Nothing stored (or nobody signed in): the service's list, written back only for a signed-in user.
    void serviceList_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("stored");
        QTest::newRow("signed in") << true << 3;
        QTest::newRow("nobody signed in") << false << 0;
    }
    void serviceList()
    {
        QFETCH(bool, signedIn);
        QFETCH(int, stored);
        // The fetched bool hides the method of the same name, hence this->.
        ProviderContainer &c = this->signedIn(signedIn);
        // The owner is flagged as manager too, yet the heading expected below counts 1, because
        // the owner is taken out of the managers. Member 2 is shown by nickname, having no
        // showNickName.
        serve(obj(R"({"id":5,"ownerId":"1"})"),
              arr(R"([{"userId":"1","showNickName":"群主老李","isManager":true},
                      {"userId":"2","nickname":"小王","isManager":true},{"userId":"3","showNickName":"小张"}])"));
        GroupAdminsPage &page = show(c);
        QCOMPARE(rowsOf(page.model()),
                 (QStringList{"title:群主", "owner:群主老李", "title:管理员 (1)", "manager:小王", "add:添加管理员"}));
        QCOMPARE(page.groupInfo().value_or(QJsonObject()).value(QLatin1String("ownerId")).toString(), kMe);
        // Both data rows look under kMe, so 0 means the signed-out load left nothing behind for
        // that user.
        QCOMPARE(testing::waitFor(h->session.db.getGroupMembers(kMe, kGroup)).size(), stored);
        if (stored)
            QCOMPARE(storedManager(QStringLiteral("2")), std::optional<bool>(true));
    }

    // A failed service load ends the spinner and shows the placeholders; an empty list writes nothing.
    void failedOrEmptyService_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("members refused") << true;
        QTest::newRow("members empty") << false;
    }
    void failedOrEmptyService()
    {
        QFETCH(bool, fails);
        ProviderContainer &c = signedIn();
        serve(obj(R"({"id":5,"ownerId":"1"})"), {});
        // Registered after serve() for the same prefix, so it has to take the place of the list
        // set there.
        if (fails)
            h->session.rest.service.onPrefix("GET", QStringLiteral("/group/members/"), [](const FakeRequest &) {
                return FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("服务繁忙"));
            });
        GroupAdminsPage &page = show(c);
        QVERIFY(!page.isLoading());
        // The group map names "1" as owner, but with no member to match, the owner row can show
        // only its fallback name.
        QCOMPARE(rowsOf(page.model()),
                 (QStringList{"title:群主", "owner:群主", "title:管理员 (0)", "empty:暂无管理员", "add:添加管理员"}));
        QCOMPARE(requestsTo(QStringLiteral("/group/members/5")), 1);
        QVERIFY(testing::waitFor(h->session.db.getGroupMembers(kMe, kGroup)).isEmpty());
    }

    // A double click on "移除" sends one request; the stored role and the list follow. An empty
    // service list leaves the stored rows alone, so the role there is the page's own write.
    void removeSendsOneRequest_data()
    {
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("the service's list follows")
            << R"([{"userId":"1","showNickName":"群主老李"},{"userId":"2","showNickName":"小王"}])"
            << QStringList{"title:群主", "owner:群主老李", "title:管理员 (0)", "empty:暂无管理员", "add:添加管理员"};
        QTest::newRow("an empty service list")
            << "[]" << QStringList{"title:群主", "owner:群主", "title:管理员 (0)", "empty:暂无管理员", "add:添加管理员"};
    }
    void removeSendsOneRequest()
    {
        QFETCH(QString, after);
        QFETCH(QStringList, rows);
        ProviderContainer &c = signedIn();
        seedLocal();
        // The stored rows satisfy the first load, so this list is fetched only after the removal,
        // and one request for it is expected below. The 150 ms delay keeps the removal pending
        // while the second click comes in.
        serve(obj(R"({"id":5,"ownerId":"1"})"), arr(after.toUtf8().constData()), 0, 150);
        GroupAdminsPage &page = show(c);
        // Taken before the click, so the wait below ends with the reload that follows the removal
        // and not with the load show() waited for.
        const int loads = page.finishedLoads();
        clickRow(page, Kind::manager, true, true);
        TURN_VERIFY(page.finishedLoads() > loads);
        const QList<FakeRequest> removes = h->session.rest.service.requestsTo(QStringLiteral("/group/manager/remove"));
        QCOMPARE(removes.size(), 1);
        const QJsonObject body = removes.first().json().toObject();
        QCOMPARE(body.value(QLatin1String("groupId")).toVariant().toString(), kGroup);
        QCOMPARE(body.value(QLatin1String("userIds")).toArray().size(), 1);
        QCOMPARE(body.value(QLatin1String("userIds")).toArray().first().toVariant().toString(), QStringLiteral("2"));
        QCOMPARE(PageHost::toastText(), QStringLiteral("已成功移除管理员"));
        QCOMPARE(storedManager(QStringLiteral("2")), std::optional<bool>(false));
        QCOMPARE(requestsTo(QStringLiteral("/group/members/5")), 1);
        // After the empty list the owner's name is gone from the screen although the stored rows
        // remain: the page shows the service's latest answer, not the database.
        QCOMPARE(rowsOf(page.model()), rows);
    }

    void clicksBesideRemoveDoNothing()
    {
        ProviderContainer &c = signedIn();
        seedLocal();
        serve(obj(R"({"id":5,"ownerId":"1"})"), {});
        GroupAdminsPage &page = show(c);
        // The centre of a manager row lies outside the remove area, so this is a plain click on
        // the row.
        clickRow(page, Kind::manager);
        clickRow(page, Kind::owner);
        // Nothing should happen, so there is no event to wait for. The pause gives a stray request
        // time to be recorded before the counts are read.
        QTest::qWait(50);
        QCOMPARE(requestsTo(QStringLiteral("/group/manager/remove")), 0);
        QVERIFY(h->pushes.isEmpty());
    }

    void refusedRemoveKeepsTheRow()
    {
        ProviderContainer &c = signedIn();
        seedLocal();
        serve(obj(R"({"id":5,"ownerId":"1"})"), {}, 403);
        GroupAdminsPage &page = show(c);
        const int loads = page.finishedLoads();
        clickRow(page, Kind::manager, true);
        TURN_COMPARE(PageHost::toastText(), QStringLiteral("移除管理员失败: 只有群主可以移除管理员"));
        QCOMPARE(requestsTo(QStringLiteral("/group/manager/remove")), 1);
        // A refused removal starts no reload, so the counter stands where it was before the click.
        QCOMPARE(page.finishedLoads(), loads);
        QCOMPARE(storedManager(QStringLiteral("2")), std::optional<bool>(true));
        // Owner heading 0, owner 1, managers heading 2, first manager 3: the row has kept its
        // place.
        QCOMPARE(page.model()->rowOf(Kind::manager), 3);
        // The refusal frees the control for another try.
        clickRow(page, Kind::manager, true);
        TURN_COMPARE(requestsTo(QStringLiteral("/group/manager/remove")), 2);
    }

    // The add row opens the selection page; only its true reloads from the service.
    void addThroughSelection_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<int>("fetches");
        QTest::newRow("added") << QVariant(true) << 1;
        QTest::newRow("closed with false") << QVariant(false) << 0;
        QTest::newRow("closed without a result") << QVariant() << 0;
    }
    void addThroughSelection()
    {
        QFETCH(QVariant, answer);
        QFETCH(int, fetches);
        ProviderContainer &c = signedIn();
        seedLocal();
        serve(obj(R"({"id":5,"ownerId":"1"})"),
              arr(R"([{"userId":"1","showNickName":"群主老李"},{"userId":"2","showNickName":"小王","isManager":true},
                      {"userId":"3","showNickName":"小张","isManager":true}])"));
        GroupAdminsPage &page = show(c);
        TURN_VERIFY(page.groupInfo().has_value());
        // The page receives this as the result of its push, so it must be set before the click.
        h->pushAnswer = answer;
        const int loads = page.finishedLoads();
        clickRow(page, Kind::addManagers);
        TURN_COMPARE(h->pushes, QStringList{"/group_member_select?type=addAdmin"});
        const QVariantMap extra = h->pushExtras.first();
        QCOMPARE(extra.value(QStringLiteral("groupId")).toString(), QStringLiteral("group_5"));
        // The selection page is handed all stored members, ordinary member 3 included, and not
        // just the managers.
        QCOMPARE(idsOf(extra.value(QStringLiteral("members")).value<QList<QJsonObject>>()),
                 (QStringList{kMe, "2", "3"}));
        QCOMPARE(extra.value(QStringLiteral("group")).value<QJsonObject>().value(QLatin1String("ownerId")).toString(),
                 kMe);
        if (fetches) {
            TURN_VERIFY(page.finishedLoads() > loads);
            // Stored as an ordinary member, 3 comes back from the service as a manager: the count
            // rises from 1 to 2, and the check below finds the new role in the database.
            QCOMPARE(rowsOf(page.model()), (QStringList{"title:群主", "owner:群主老李", "title:管理员 (2)",
                                                        "manager:小王", "manager:小张", "add:添加管理员"}));
            QCOMPARE(storedManager(QStringLiteral("3")), std::optional<bool>(true));
        } else {
            QTest::qWait(50);
        }
        QCOMPARE(requestsTo(QStringLiteral("/group/members/5")), fetches);
    }

    // Before the group map arrives, the stored owner keeps the owner off the selection page.
    void addBeforeTheGroupMap()
    {
        ProviderContainer &c = signedIn();
        seedLocal();
        serve(obj(R"({"id":5,"ownerId":"1"})"), {});
        // Replaces the group answer from serve() with one that is a second late, so show() returns
        // on the stored rows while the map is still on its way.
        h->session.rest.service.onPrefix("GET", QStringLiteral("/group/find/"),
                                 [](const FakeRequest &) {
                                     return FakeResponse::envelope(0, obj(R"({"id":5,"ownerId":"1"})")).withDelay(1000);
                                 });
        GroupAdminsPage &page = show(c);
        QVERIFY(!page.groupInfo());
        page.openAddAdmins();
        TURN_COMPARE(h->pushes.size(), 1);
        // Exactly one key: this map is built from the stored owner, while the service's answer
        // would carry id as well.
        QCOMPARE(h->pushExtras.first().value(QStringLiteral("group")).value<QJsonObject>(),
                 (QJsonObject{{QStringLiteral("ownerId"), kMe}}));
    }

    void screenshots()
    {
        ProviderContainer &c = signedIn();
        seedLocal();
        testing::waitFor(h->session.db.worker().run([](SqlConnection &c) {
            // A second manager with a very long name shows in the pictures how such a row is
            // drawn.
            GroupMemberEntity manager = rows::member(kMe, kGroup, QStringLiteral("4"),
                                                     {.showNickName = QStringLiteral("一个名字特别特别长的管理员成员")});
            manager.isManager = true;
            rows::insert(c, manager);
        }));
        serve(obj(R"({"id":5,"ownerId":"1"})"), {});
        for (const bool dark : {false, true}) {
            AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
            GroupAdminsPage &page = show(c);
            // An empty rectangle would mean that the list was not laid out yet and the picture
            // would lack its rows.
            QVERIFY(page.listView()->visualRect(page.model()->index(0)).height() > 0);
            QVERIFY(testing::saveScreenshot(*h->window, dark ? QStringLiteral("group_admins_dark")
                                                        : QStringLiteral("group_admins_light")));
        }
        // Puts the application-wide theme back to light after the dark pass.
        AppThemes::apply(*qApp, AppThemes::lightTheme());
    }
};

QTEST_MAIN(TestGroupAdminsPage)
#include "test_group_admins_page.moc"
