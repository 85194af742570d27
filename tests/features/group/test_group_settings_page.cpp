/*
 * Drives the group settings page through its whole life: opening from the local store, refreshing
 * from a fake service, and then the actions each role may take. A test usually seeds the store,
 * sets the service's answers, shows the page and waits until its count of finished loads goes up
 * before touching anything. Results are then checked in several places at once: the widgets, the
 * toast, the requests recorded by the service, the pages pushed and the rows left in the database.
 * Time that matters to a test runs on a manual clock, and most other waiting is done by turning
 * the event loop until a condition holds.
 */
#include "core/common/async.h"
#include "core/theme/app_themes.h"
#include "features/group/pages/group_settings_page.h"
#include "features/group/widgets/group_settings_widgets.h"
#include "features/group/widgets/group_upgrade_sheet.h"
#include "shared/dialog_test_support.h"
#include "shared/navigation/desktop_pane_providers.h"
#include "shared/widgets/overlay_layer.h"
#include "shared/widgets/settings_form.h"
#include "support/manual_clock.h"
#include "support/page_host.h"
#include "support/rows.h"
#include "support/wait_for.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

const QString kMe = QStringLiteral("100");
// The bare id. The conversation of the same group is stored under "group_5", and several tests
// need rows under both forms.
const QString kGroup = QStringLiteral("5");

QJsonObject obj(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

// An ordinary member has no isManager key at all, so the rows also cover its absence.
QJsonObject person(const QString &id, const QString &name, bool manager = false)
{
    QJsonObject m{{QStringLiteral("userId"), id}, {QStringLiteral("showNickName"), name}};
    if (manager)
        m.insert(QStringLiteral("isManager"), QStringLiteral("1")); // the tolerant rule, not only true
    return m;
}

// Members in a fixed order: the owner "1", then me when asked for, then fillers from "200" up.
// crowd(4, true) gives 1, 100, 200, 201. The rows have no picture, so an avatar seen in a test
// must come from elsewhere.
QJsonArray crowd(int n, bool withMe, bool meManager = false)
{
    QJsonArray a{person(QStringLiteral("1"), QStringLiteral("群主"))};
    if (withMe)
        a.append(person(kMe, QStringLiteral("我自己"), meManager));
    // The loop watches the size of the array and not i, so n is the total including the fixed
    // rows.
    for (int i = 0; a.size() < n; ++i)
        a.append(person(QString::number(200 + i), QStringLiteral("成员%1").arg(i)));
    return a;
}

// A group of the service as the settings page reads it.
QJsonObject serviceGroup(const QString &ownerId, int memberCount = 30)
{
    // The two names differ on purpose, so a test can tell which of them ended up where. The flags
    // come as the text "true" and the number 1, to send both forms through the tolerant reading.
    QJsonObject g = obj(R"({"id":5,"name":"服务群","showGroupName":"旧名","isTop":"true","isDnd":1,"notice":"n"})");
    g.insert(QStringLiteral("headImageThumb"), QStringLiteral("http://img.test/t.png"));
    g.insert(QStringLiteral("ownerId"), ownerId);
    // The default of 30 is larger than any list the tests fetch, so the header's known count and
    // total count cannot be confused.
    g.insert(QStringLiteral("memberCount"), memberCount);
    return g;
}

// Reduces the grid to a list of words, "m" for a person and the label for an action cell, so order
// and number can be compared in one step.
QStringList shape(const QList<GroupGridCell> &cells)
{
    QStringList out;
    for (const GroupGridCell &c : cells)
        out << (c.kind == GroupGridCell::Kind::member ? QStringLiteral("m") : GroupMemberCell::actionLabel(c.kind));
    return out;
}

} // namespace

class TestGroupSettingsPage final : public QObject {
    Q_OBJECT

    std::unique_ptr<PageHost> h;

    ProviderContainer &signedIn() { return h->signIn(); }

    // Returns at once without waiting for the load, so that tests can look at the state before the
    // service has answered. Those that need the loaded page wait for finishedLoads() themselves.
    GroupSettingsPage &show(ProviderContainer &c, const QString &argument = QStringLiteral("group_5"),
                            int width = 400, int height = 900)
    {
        return h->show(new GroupSettingsPage(c, argument, {}, h->newWindow(QSize(width, height))));
    }

    // Answers the group, its members and notices; everything else (the syncs) gets an empty answer.
    void serve(const QJsonObject &group, const QJsonArray &members, int membersDelayMs = 0)
    {
        // The catch-all comes first and keeps background calls quiet; the paths registered after
        // it have to win over it. A test may call onPrefix() again later to change one of these
        // answers.
        FakeService &s = h->session.rest.service;
        for (const char *method : {"GET", "POST", "PUT", "DELETE"})
            s.onPrefix(method, QStringLiteral("/"),
                       [](const FakeRequest &) { return FakeResponse::envelope(0, QJsonValue::Null); });
        s.onPrefix("GET", QStringLiteral("/group/find/"),
                   [group](const FakeRequest &) { return FakeResponse::envelope(0, group); });
        // Only the members can be delayed. Together with a manual clock this holds the page
        // between its local and its loaded state for as long as a test needs.
        s.onPrefix("GET", QStringLiteral("/group/members/"), [members, membersDelayMs](const FakeRequest &) {
            return FakeResponse::envelope(0, members).withDelay(membersDelayMs);
        });
        // The pinned notice stands second, so showing it proves that the pin decides and not the
        // position in the list.
        s.onPrefix("GET", QStringLiteral("/group/notice/list/"), [](const FakeRequest &) {
            return FakeResponse::envelope(0, QJsonDocument::fromJson(R"([{"content":"旧的"},{"content":"置顶公告","isTop":1}])").array());
        });
    }

    void seedLocal(bool withMe = true)
    {
        // The write runs on the database worker and is waited for here, so the rows are in place
        // before a page is opened after this call.
        testing::waitFor(h->session.db.worker().run([withMe](SqlConnection &c) {
            GroupSummaryEntity g = rows::group(kMe, kGroup, {.name = QStringLiteral("本地群")});
            rows::insert(c, g);
            rows::insert(c, rows::member(kMe, kGroup, QStringLiteral("1"), {.version = 2}));
            if (withMe)
                rows::insert(c, rows::member(kMe, kGroup, kMe, {.version = 3}));
            // Member 7 is stored locally but never returned by the service, which shows whether a
            // refresh merges with the stored rows or replaces them.
            rows::insert(c, rows::member(kMe, kGroup, QStringLiteral("7"), {.version = 1}));
            SessionEntity s = rows::session(kMe, QStringLiteral("group_5"), {.name = QStringLiteral("本地群")});
            s.targetId = kGroup;
            rows::insert(c, s);
        }));
    }

    // Matches the start of the path and keeps the order in which requests came in. The query is
    // not part of the match; tests that care about it look at rawPath.
    QList<FakeRequest> requestsTo(const QString &prefix) const
    {
        QList<FakeRequest> out;
        for (const FakeRequest &r : h->session.rest.service.requests()) {
            if (r.path.startsWith(prefix))
                out << r;
        }
        return out;
    }

    // The shown one: a replaced row lingers hidden until its deferred delete.
    template<typename W = QWidget>
    W *child(const QString &name) const
    {
        // isVisibleTo() asks whether the widget would show inside the window, so hidden leftovers
        // are skipped. A null result is meaningful too: tests use it to state that something is
        // not offered.
        for (W *w : h->window->findChildren<W *>(name)) {
            if (w->isVisibleTo(h->window.get()))
                return w;
        }
        return nullptr;
    }

    static void tap(QWidget *w)
    {
        // A failed check here leaves only this helper: the test is marked as failed, but the
        // caller carries on with its next line.
        QVERIFY(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
    }

    void answerInput(const QString &text)
    {
        OverlayEntry *entry = nullptr;
        // The dialog opens on a later turn of the event loop, so the entry is looked up again each
        // time until it is there.
        TURN_VERIFY((entry = dialogtest::topEntry(h->window.get())) != nullptr);
        auto *field = entry->content()->findChild<QLineEdit *>(QStringLiteral("modalField"));
        QVERIFY(field);
        field->setText(text); // key clicks carry ASCII only
        dialogtest::clickChild(entry->content(), QStringLiteral("modalConfirm"));
    }

    void answerConfirm(bool yes)
    {
        OverlayEntry *entry = nullptr;
        TURN_VERIFY((entry = dialogtest::topEntry(h->window.get())) != nullptr);
        dialogtest::clickChild(entry->content(), yes ? QStringLiteral("modalConfirm") : QStringLiteral("modalCancel"));
    }

    // Blocks until the database has answered; empty when there is no row. Reading fresh each time
    // lets it stand inside a waiting comparison.
    std::optional<GroupSummaryEntity> summary()
    {
        return testing::waitFor(h->session.db.getGroupSummary(kMe, kGroup));
    }

    std::optional<SessionEntity> session(const QString &id)
    {
        return testing::waitFor(h->session.db.getSession(kMe, id));
    }

private slots:
    void init()
    {
        // With animations on, dialogs would take real time to come and go; switched off, they are
        // settled after a few turns.
        OverlayLayer::setAnimationsEnabled(false);
        // The name given here reappears in the text proposed to someone who applies to join.
        h = std::make_unique<PageHost>(QSize(400, 900), kMe, QStringLiteral("小明"));
        // From here on navigation is noted in h->pushes and can be compared as plain route
        // strings.
        h->recordPushes();
    }
    // The host goes first and takes its windows with it. The theme is put back because the role
    // views leave the other one applied to the whole application.
    void cleanup()
    {
        h.reset();
        AppThemes::apply(*qApp, AppThemes::lightTheme());
    }

    // The local rows paint first; the member refresh asks from the highest stored
    // version; then the service's group shows and is written back.
    void localFirstThenService_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::newRow("session id") << "group_5";
        QTest::newRow("bare id") << "5";
    }
    void localFirstThenService()
    {
        QFETCH(QString, argument);
        ManualClock clock;
        seedLocal();
        // The service sends 1, 100 and 200 to 209. With 1, 100 and 7 already stored, two overlap,
        // so 12 + 3 - 2 = 13 members remain.
        QJsonArray members = crowd(12, true, true);
        serve(serviceGroup(QStringLiteral("1")), members, 1000);
        ProviderContainer &c = signedIn();
        GroupSettingsPage &page = show(c, argument);

        // The clock stands still, so the members' answer cannot have arrived yet: these three can
        // only come from the store.
        TURN_COMPARE(page.members().size(), 3);
        QCOMPARE(GroupSettingsRules::plainName(page.groupMap()), QStringLiteral("本地群"));
        TURN_VERIFY(child(QStringLiteral("groupCardName"))
                    && child(QStringLiteral("groupCardName"))->accessibleName() == QStringLiteral("本地群"));
        QVERIFY(!page.isPinned());
        TURN_COMPARE(requestsTo(QStringLiteral("/group/members/")).size(), 1);
        // The stored versions are 2, 3 and 1, so the refresh asks for what came after 3.
        QCOMPARE(requestsTo(QStringLiteral("/group/members/")).first().rawPath,
                 QByteArray("/group/members/5?version=3"));
        // The group itself is not asked for while the members' answer is still out; the two calls
        // run one after the other.
        QCOMPARE(requestsTo(QStringLiteral("/group/find/")).size(), 0);

        clock.advance(std::chrono::milliseconds(1000));
        TURN_COMPARE(page.finishedLoads(), 1);
        QCOMPARE(GroupSettingsRules::plainName(page.groupMap()), QStringLiteral("服务群"));
        QCOMPARE(page.noticeText(), QStringLiteral("置顶公告"));
        // "true" and 1 are the tolerant rule's truths: a pinned group never shows unpinned.
        QVERIFY(page.isPinned());
        QVERIFY(page.isDnd());
        QVERIFY(page.roles().manager); // "isManager": "1" from the service, through the stored row
        QVERIFY(!page.roles().visitor);
        QCOMPARE(page.members().first().value(QLatin1String("userId")).toString(), QStringLiteral("1"));
        QCOMPARE(page.members().size(), 13); // the 3 stored rows, the fetched ones saved beside them
        TURN_VERIFY(child<QLabel>(QStringLiteral("memberCount"))
                    && child<QLabel>(QStringLiteral("memberCount"))->text() == QStringLiteral("13/30人"));

        // The group's row takes showGroupName, while the conversation's row further down takes
        // name. Swapping the two would show the old name in the conversation list.
        TURN_COMPARE(summary().value_or(GroupSummaryEntity{}).name, QStringLiteral("旧名"));
        // The row is checked for once before the lines below dereference a fresh read of it.
        const std::optional<SessionEntity> row = session(QStringLiteral("group_5"));
        QVERIFY(row);
        TURN_COMPARE(session(QStringLiteral("group_5"))->name, QStringLiteral("服务群"));
        QCOMPARE(session(QStringLiteral("group_5"))->title, std::optional<QString>(QStringLiteral("服务群")));
        QCOMPARE(session(QStringLiteral("group_5"))->avatar, QStringLiteral("http://img.test/t.png"));
        // Whether the page was opened with "group_5" or "5", the service sees the bare id.
        QCOMPARE(requestsTo(QStringLiteral("/group/find/")).first().rawPath, QByteArray("/group/find/5"));
    }

    // What each role sees: header entry, management, grid cells, sharing and the bottom button.
    void roleViews_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("dark");
        for (const char *role : {"owner", "manager", "member", "visitor"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 light").arg(QLatin1String(role)))) << role << false;
            QTest::newRow(qPrintable(QStringLiteral("%1 dark").arg(QLatin1String(role)))) << role << true;
        }
    }
    void roleViews()
    {
        QFETCH(QString, role);
        QFETCH(bool, dark);
        AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
        const bool owner = role == QLatin1String("owner");
        const bool visitor = role == QLatin1String("visitor");
        QJsonObject group = serviceGroup(owner ? kMe : QStringLiteral("1"));
        group.insert(QStringLiteral("isTop"), true);
        group.insert(QStringLiteral("isDnd"), false);
        // A visitor is simply someone whose id is missing from the list. Twenty people are more
        // than the grid can show, so its limit is reached in each role.
        serve(group, crowd(20, !visitor, role == QLatin1String("manager")));
        ProviderContainer &c = signedIn();
        // Tall enough for the whole page in the screenshot.
        GroupSettingsPage &page = show(c, QStringLiteral("group_5"), 400, 1500);
        TURN_COMPARE(page.finishedLoads(), 1);
        TURN_VERIFY(child(QStringLiteral("memberGrid")) && !page.members().isEmpty());

        const bool om = owner || role == QLatin1String("manager");
        QCOMPARE(page.roles().visitor, visitor);
        const QStringList cells = shape(page.gridCells());
        QStringList expected;
        if (om)
            expected << QStringLiteral("邀请") << QStringLiteral("移除");
        else if (!visitor)
            expected << QStringLiteral("邀请");
        // The grid holds ten cells, and actions take their places from the members: 2 + 6 + 2 for
        // owner and manager, 1 + 9 for a member, 10 people for a visitor.
        for (int i = 0; i < (om ? 6 : visitor ? 10 : 9); ++i)
            expected << QStringLiteral("m");
        if (om)
            expected << QStringLiteral("禁言") << QStringLiteral("取消禁言");
        QCOMPARE(cells, expected);
        // The cells planned by the page and those really built by the widget are checked
        // separately, since the widget may follow a turn later.
        TURN_VERIFY(child<GroupMemberGrid>(QStringLiteral("memberGrid"))->cellCount() == expected.size());

        // The rows carry their label as object name, so a role's rights can be read from which
        // names are found.
        QCOMPARE(child(QStringLiteral("群升级")) != nullptr, owner);
        QCOMPARE(child(QStringLiteral("群管理")) != nullptr, om);
        QCOMPARE(child(QStringLiteral("群二维码")) != nullptr, !visitor);
        QCOMPARE(child(QStringLiteral("置顶聊天")) != nullptr, !visitor);
        QCOMPARE(child(QStringLiteral("分享该群聊")) != nullptr, !visitor);
        QVERIFY(child(QStringLiteral("投诉举报")));
        QCOMPARE(child(QStringLiteral("加入群聊")) != nullptr, visitor);
        QCOMPARE(child(QStringLiteral("解散群聊")) != nullptr, owner);
        QCOMPARE(child(QStringLiteral("退出群聊")) != nullptr, !visitor && !owner);
        QCOMPARE(child(QStringLiteral("发送消息")) != nullptr, !visitor);
        QVERIFY(child(QStringLiteral("groupSettingsBack")));

        // Review mode hides the upgrade entry from the owner too.
        if (owner) {
            // The change has to reach the open page without a reload, and setting it back must
            // bring the entry again.
            c.isLaunchProvider.setValue(1);
            TURN_VERIFY(!child(QStringLiteral("群升级")));
            c.isLaunchProvider.setValue(0);
            TURN_VERIFY(child(QStringLiteral("群升级")));
        }
        // One turn of the event loop lets the layout settle before the picture is taken.
        QTest::qWait(0);
        dialogtest::saveShot(h->window.get(), QStringLiteral("group_settings_%1_%2").arg(role, dark ? "dark" : "light"));
        // A theme switched while shown reaches every row.
        AppThemes::apply(*qApp, dark ? AppThemes::lightTheme() : AppThemes::darkTheme());
        QTest::qWait(0);
        QTest::qWait(0);
        dialogtest::saveShot(h->window.get(),
                             QStringLiteral("group_settings_%1_%2_switched").arg(role, dark ? "light" : "dark"));
    }

    void desktopHasNoBackNorSendButton()
    {
        serve(serviceGroup(QStringLiteral("1")), crowd(4, true));
        ProviderContainer &c = signedIn();
        GroupSettingsPage &page = show(c, QStringLiteral("group_5"), 1000);
        TURN_COMPARE(page.finishedLoads(), 1);
        // The page's own quit button is awaited first; without it, the two absences below could be
        // true merely because nothing was built yet.
        TURN_VERIFY(child(QStringLiteral("退出群聊")));
        QVERIFY(!child(QStringLiteral("groupSettingsBack")));
        QVERIFY(!child(QStringLiteral("发送消息")));
        dialogtest::saveShot(h->window.get(), QStringLiteral("group_settings_desktop"));
    }

    void skeletonWhileNoMemberIsKnown()
    {
        // The answer is delayed by a second and the manual clock is never advanced. As nothing was
        // seeded either, the page stays in the state where no member is known.
        serve(serviceGroup(QStringLiteral("1")), QJsonArray(), 1000);
        ManualClock clock;
        ProviderContainer &c = signedIn();
        show(c);
        TURN_VERIFY(child<GroupMemberGrid>(QStringLiteral("memberGrid")));
        QVERIFY(child<GroupMemberGrid>(QStringLiteral("memberGrid"))->isSkeleton());
        QCOMPARE(h->window->findChildren<QWidget *>(QStringLiteral("skeletonCell")).size(), 10);
        // An empty list is not taken for being a visitor: the quit button stands there while the
        // members are still unknown.
        QCOMPARE(child<QPushButton>(QStringLiteral("退出群聊"))->text(), QStringLiteral("退出群聊"));
    }

    // The list hidden from ordinary members: owner, managers and me in the grid, the whole count in the header,
    // and a toast instead of the member page.
    void forbidViewMembers()
    {
        QJsonObject group = serviceGroup(QStringLiteral("1"));
        group.insert(QStringLiteral("isForbidViewMembers"), QStringLiteral("true"));
        // Thirteen people in all, of whom the grid may show three: the owner 1, me and the manager
        // 300. The header must not give away less than the whole count.
        QJsonArray members = crowd(12, true);
        members.append(person(QStringLiteral("300"), QStringLiteral("管理"), true));
        serve(group, members);
        ProviderContainer &c = signedIn();
        GroupSettingsPage &page = show(c);
        TURN_COMPARE(page.finishedLoads(), 1);
        QCOMPARE(shape(page.gridCells()), (QStringList{QStringLiteral("邀请"), "m", "m", "m"}));
        TURN_VERIFY(child<QLabel>(QStringLiteral("memberCount"))
                    && child<QLabel>(QStringLiteral("memberCount"))->text() == QStringLiteral("13/30人"));
        // The count and the "all members" row lead to the same place, so both are tapped before
        // the check that nothing was pushed.
        tap(child(QStringLiteral("memberCount")));
        TURN_COMPARE(PageHost::toastText(), QStringLiteral("群管理员已禁止查看群成员列表"));
        tap(child(QStringLiteral("查看全部群成员")));
        QVERIFY(h->pushes.isEmpty());
    }

    // An ordinary member may not befriend another one: a toast and the enlarged avatar; the owner's profile opens.
    void forbidAddFriend()
    {
        QJsonObject group = serviceGroup(QStringLiteral("1"));
        group.insert(QStringLiteral("isForbidAddFriend"), 1);
        QJsonArray members = crowd(3, true);
        serve(group, members);
        // The member rows have no picture, so the address in the viewer's route must come from
        // this lookup. It is expected percent-encoded there, as it is itself a value in a query.
        h->session.rest.service.onPrefix("GET", QStringLiteral("/user/find/"), [](const FakeRequest &) {
            const QJsonObject user{{QStringLiteral("id"), QStringLiteral("200")},
                                   {QStringLiteral("headImage"), QStringLiteral("http://img.test/a.png")}};
            return FakeResponse::envelope(0, QJsonObject{{QStringLiteral("user"), user}});
        });
        ProviderContainer &c = signedIn();
        GroupSettingsPage &page = show(c);
        TURN_COMPARE(page.finishedLoads(), 1);
        page.onMemberClick(person(QStringLiteral("200"), QStringLiteral("成员0")));
        TURN_COMPARE(PageHost::toastText(), QStringLiteral("群管理员已禁止普通成员互相添加好友"));
        TURN_COMPARE(h->pushes, QStringList{QStringLiteral("/photo_viewer?url=http%3A%2F%2Fimg.test%2Fa.png&canSave=false")});
        // Emptied between the clicks so that each comparison sees just the one route its own click
        // caused.
        h->pushes.clear();
        page.onMemberClick(person(QStringLiteral("1"), QStringLiteral("群主")));
        TURN_COMPARE(h->pushes, QStringList{QStringLiteral("/user_profile?id=1&source=2")});
        h->pushes.clear();
        // My own row is exempt from the ban as well and opens my profile, marked with isSelf.
        page.onMemberClick(person(kMe, QStringLiteral("我")));
        TURN_COMPARE(h->pushes, QStringList{QStringLiteral("/user_profile?id=100&isSelf=true&source=2")});
    }

    // A long press on a member's name copies it and opens nothing; a tap opens the profile.
    void longPressCopiesAName()
    {
        QApplication::clipboard()->clear();
        // The press is timed by this clock, so the test decides when it becomes a long one and
        // does not have to sleep.
        ManualClock clock;
        serve(serviceGroup(QStringLiteral("1")), crowd(3, true));
        ProviderContainer &c = signedIn();
        GroupSettingsPage &page = show(c);
        TURN_COMPARE(page.finishedLoads(), 1);
        // The cells are kept across refreshes: the one pressed is the one released.
        QPointer<GroupMemberCell> cell;
        TURN_VERIFY((cell = child<GroupMemberCell>(QStringLiteral("memberCell"))) != nullptr);
        // A point just below the avatar, on the name: the press that copies has to land there.
        const QPoint name(cell->width() / 2, GroupMemberCell::kAvatarSize + 10);
        QTest::mousePress(cell, Qt::LeftButton, {}, name);
        clock.advance(std::chrono::milliseconds(GroupMemberCell::kLongPressMs));
        // The press must not cause the cell to be rebuilt, or the release below would go to a
        // deleted widget.
        QVERIFY(cell);
        QTest::mouseRelease(cell, Qt::LeftButton, {}, name);
        const QString copied = QApplication::clipboard()->text();
        QCOMPARE(copied, cell->label());
        QCOMPARE(PageHost::toastText(), QStringLiteral("已复制"));
        // A click wrongly raised by the release might open the profile a turn later, so one turn
        // passes before the list is checked.
        QTest::qWait(0);
        QVERIFY(h->pushes.isEmpty());
        TURN_VERIFY((cell = child<GroupMemberCell>(QStringLiteral("memberCell"))) != nullptr);
        // The same point as before, this time without holding: only the duration separates copying
        // from opening.
        QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(cell->width() / 2, GroupMemberCell::kAvatarSize + 10));
        TURN_COMPARE(h->pushes.size(), 1);
    }

    // The store keeps the new name although the service's map carries the old "showGroupName";
    // the conversation row follows.
    void renameSurvivesTheMerge()
    {
        seedLocal();
        serve(serviceGroup(QStringLiteral("1")), crowd(4, true));
        ProviderContainer &c = signedIn();
        GroupSettingsPage &page = show(c);
        TURN_COMPARE(page.finishedLoads(), 1);
        // The page's own write-back has to be done before the rename starts. Otherwise it could
        // finish later and put the old name over the new one.
        TURN_COMPARE(summary()->name, QStringLiteral("旧名"));
        // The guarded pointer turns null if the tile is deleted, so the last line of the test can
        // tell an updated tile from a new one.
        const QPointer<SettingsTile> nameTile = child<SettingsTile>(QStringLiteral("群名称"));
        QVERIFY(nameTile);
        h->session.rest.service.clearRequests();
        page.renameGroup();
        page.renameGroup(); // a second tap while the first dialog is open does nothing
        answerInput(QStringLiteral("新名"));
        TURN_COMPARE(PageHost::toastText(), QStringLiteral("群名称修改成功"));
        const QList<FakeRequest> puts = requestsTo(QStringLiteral("/group/modify"));
        // One request for two calls: the second call found the first dialog still open and added
        // nothing.
        QCOMPARE(puts.size(), 1);
        const QJsonObject body = puts.first().json().toObject();
        QCOMPARE(body.value(QLatin1String("id")), QJsonValue(5));
        QCOMPARE(body.value(QLatin1String("name")), QJsonValue(QStringLiteral("新名")));
        // The change is sent together with fields that were not touched, so the notice must go
        // along with its old value.
        QCOMPARE(body.value(QLatin1String("notice")), QJsonValue(QStringLiteral("n")));
        // Read without waiting: by the time the success toast is up, the new name has to be in the
        // store already.
        QCOMPARE(summary()->name, QStringLiteral("新名"));
        QCOMPARE(session(QStringLiteral("group_5"))->name, QStringLiteral("新名"));
        QCOMPARE(GroupSettingsRules::plainName(page.groupMap()), QStringLiteral("新名"));
        TURN_VERIFY(child<SettingsTile>(QStringLiteral("群名称"))
                    && child<SettingsTile>(QStringLiteral("群名称"))->value() == QStringLiteral("新名"));
        QCOMPARE(child<SettingsTile>(QStringLiteral("群名称")), nameTile.data()); // the same tile, told its new value
    }

    // The nickname ban follows the local summary once the watch has delivered it; owners and managers are not bound.
    void nicknameBanFollowsTheStore_data()
    {
        QTest::addColumn<bool>("manager");
        QTest::newRow("member") << false;
        QTest::newRow("manager") << true;
    }
    void nicknameBanFollowsTheStore()
    {
        QFETCH(bool, manager);
        seedLocal();
        serve(serviceGroup(QStringLiteral("1")), crowd(4, true, manager));
        ProviderContainer &c = signedIn();
        GroupSettingsPage &page = show(c);
        TURN_COMPARE(page.finishedLoads(), 1);
        // The service's group has no such flag, so the ban cannot come from there and starts out
        // off.
        QVERIFY(!page.permissions().forbidModifyNick);
        // Written straight into the store behind the page's back. The page may learn of it only
        // through its watch, as no reload is started.
        testing::waitFor(h->session.db.updateGroupForbidModifyNick(kMe, kGroup, true));
        TURN_VERIFY(page.permissions().forbidModifyNick);
        page.editMyNickname();
        if (!manager) {
            QCOMPARE(PageHost::toastText(), QStringLiteral("群主/管理员已禁止普通成员修改群昵称"));
            // An ordinary member is stopped before the input opens, not after having typed a name.
            QCOMPARE(dialogtest::openEntries(h->window.get()), 0);
            return;
        }
        answerInput(QStringLiteral("群里的我"));
        TURN_COMPARE(PageHost::toastText(), QStringLiteral("群内昵称修改成功"));
        // The personal name travels in the group's own modify call as remarkNickName.
        QCOMPARE(requestsTo(QStringLiteral("/group/modify")).first().json().toObject().value(QLatin1String("remarkNickName")),
                 QJsonValue(QStringLiteral("群里的我")));
    }

    // An empty remark is sent and stored; the card falls back to the plain name.
    void emptyRemark()
    {
        seedLocal();
        QJsonObject group = serviceGroup(QStringLiteral("1"));
        group.insert(QStringLiteral("remarkGroupName"), QStringLiteral("备注名"));
        serve(group, crowd(4, true));
        ProviderContainer &c = signedIn();
        GroupSettingsPage &page = show(c);
        TURN_COMPARE(page.finishedLoads(), 1);
        // The remark takes precedence over both names while it has text.
        QCOMPARE(GroupSettingsRules::cardName(page.groupMap()), QStringLiteral("备注名"));
        page.editRemark();
        answerInput(QString());
        TURN_COMPARE(PageHost::toastText(), QStringLiteral("群名备注修改成功"));
        QCOMPARE(requestsTo(QStringLiteral("/group/modify")).first().json().toObject().value(QLatin1String("remarkGroupName")),
                 QJsonValue(QString()));
        // The optional must hold an empty text and not be empty itself: the remark was cleared by
        // me, which differs from never having been set.
        QCOMPARE(summary()->remarkGroupName, std::optional<QString>(QString()));
        QCOMPARE(GroupSettingsRules::cardName(page.groupMap()), QStringLiteral("服务群"));
    }

    // Pin and do-not-disturb ask the service first; a refusal keeps the switch and the store.
    void switchesServiceFirst_data()
    {
        QTest::addColumn<bool>("pin");
        QTest::addColumn<bool>("refused");
        QTest::newRow("pin") << true << false;
        QTest::newRow("pin refused") << true << true;
        QTest::newRow("dnd") << false << false;
        QTest::newRow("dnd refused") << false << true;
    }
    void switchesServiceFirst()
    {
        QFETCH(bool, pin);
        QFETCH(bool, refused);
        seedLocal();
        QJsonObject group = serviceGroup(QStringLiteral("1"));
        // The fixture has both flags on; they are switched off here so that a tap asks for true.
        group.insert(QStringLiteral("isTop"), false);
        group.insert(QStringLiteral("isDnd"), false);
        serve(group, crowd(4, true));
        const QString path = pin ? QStringLiteral("/session/top") : QStringLiteral("/session/dnd");
        // An answer for this exact path on top of the catch-all, so only the switch under test can
        // be refused.
        h->session.rest.service.on("PUT", path, [refused](const FakeRequest &) {
            return refused ? FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("拒绝"))
                           : FakeResponse::envelope(0, QJsonValue::Null);
        });
        ProviderContainer &c = signedIn();
        GroupSettingsPage &page = show(c);
        TURN_COMPARE(page.finishedLoads(), 1);
        tap(child(pin ? QStringLiteral("置顶聊天") : QStringLiteral("消息免打扰")));
        TURN_COMPARE(requestsTo(path).size(), 1);
        // The whole body is compared, so no further field may slip in. The conversation is named
        // by its prefixed id, not by the group's number.
        QCOMPARE(requestsTo(path).first().json(),
                 QJsonValue(QJsonObject{{QStringLiteral("sessionId"), QStringLiteral("group_5")},
                                        {pin ? QStringLiteral("isTop") : QStringLiteral("isDnd"), true}}));
        const QString toast = refused ? QStringLiteral("操作失败: 拒绝")
            : pin                     ? QStringLiteral("已置顶聊天")
                                      : QStringLiteral("已开启免打扰");
        TURN_COMPARE(PageHost::toastText(), toast);
        const SessionEntity row = *session(QStringLiteral("group_5"));
        // One expectation for both outcomes: after a success store, page and tile are on, after a
        // refusal all three are still off, and the tile must not keep the position it was tapped
        // into.
        QCOMPARE(pin ? row.isTop : row.isDnd, !refused);
        QCOMPARE(pin ? page.isPinned() : page.isDnd(), !refused);
        TURN_VERIFY(child<SettingsSwitchTile>(pin ? QStringLiteral("置顶聊天") : QStringLiteral("消息免打扰"))->isChecked()
                    == !refused);
    }

    // A switch's tap changes that tile only: every tile and section is the same object afterwards, none is
    // added or gone, and a reload that follows tells the kept tiles their values.
    void switchTapKeepsEveryTile()
    {
        seedLocal();
        QJsonObject group = serviceGroup(QStringLiteral("1"));
        group.insert(QStringLiteral("isTop"), false);
        // Shown as a manager, so the management row is among the tiles that are watched.
        serve(group, crowd(12, true, true));
        ProviderContainer &c = signedIn();
        GroupSettingsPage &page = show(c);
        TURN_COMPARE(page.finishedLoads(), 1);
        TURN_VERIFY(child<GroupMemberGrid>(QStringLiteral("memberGrid"))->cellCount() > 0);
        // Guarded pointers: each turns null when its widget is deleted, which is how a rebuilt row
        // would give itself away.
        QList<QPointer<QWidget>> kept;
        for (QWidget *w : h->window->findChildren<QWidget *>()) {
            if (qobject_cast<SettingsTile *>(w) || qobject_cast<SettingsSwitchTile *>(w)
                || qobject_cast<SettingsSection *>(w) || qobject_cast<GroupMemberCell *>(w))
                kept << w;
        }
        // Hidden widgets are counted too, so a replaced tile waiting for its deletion would raise
        // the number.
        const auto tiles = [this] {
            return h->window->findChildren<SettingsTile *>().size() + h->window->findChildren<SettingsSwitchTile *>().size();
        };
        const qsizetype tileCount = tiles();
        QCOMPARE(tileCount, 14);

        auto *top = child<SettingsSwitchTile>(QStringLiteral("置顶聊天"));
        QVERIFY(top && !top->isChecked());
        tap(top);
        TURN_COMPARE(PageHost::toastText(), QStringLiteral("已置顶聊天"));
        QVERIFY(top->isChecked());
        // The tile is busy while the request runs and has to be free again once the toast is up,
        // or it could not be tapped a second time.
        QVERIFY(!top->isBusy());
        // The load is started without awaiting it, as the page does not hand its end to the test;
        // the second finished load tells when it is over.
        runDetached(page.loadGroupDetails(), QStringLiteral("test.reload"));
        TURN_COMPARE(page.finishedLoads(), 2);
        QTest::qWait(0); // lets any deferred delete happen, so a replaced tile would show as gone
        for (const QPointer<QWidget> &w : kept)
            QVERIFY(w);
        QCOMPARE(tiles(), tileCount);
        QCOMPARE(child<SettingsSwitchTile>(QStringLiteral("置顶聊天")), top);
    }

    void clearHistoryTouchesBothSessions()
    {
        seedLocal();
        // A second conversation under the bare id, with one message in each, so that clearing just
        // one of them would leave a message behind.
        testing::waitFor(h->session.db.worker().run([](SqlConnection &c) {
            rows::insert(c, rows::session(kMe, kGroup));
            rows::insert(c, rows::message(kMe, QStringLiteral("m1"), QStringLiteral("group_5")));
            rows::insert(c, rows::message(kMe, QStringLiteral("m2"), kGroup));
        }));
        serve(serviceGroup(QStringLiteral("1")), crowd(4, true));
        ProviderContainer &c = signedIn();
        GroupSettingsPage &page = show(c);
        TURN_COMPARE(page.finishedLoads(), 1);
        // Taken after the load has ended, so the comparison at the end shows that clearing is
        // purely local and sends nothing.
        const int before = h->session.rest.service.requestCount();
        page.showClearConfirm();
        answerConfirm(true);
        TURN_COMPARE(PageHost::toastText(), QStringLiteral("聊天记录已清空"));
        QCOMPARE(testing::waitFor(h->session.db.getMessagePage(kMe, QStringLiteral("group_5"), 10)).size(), 0);
        QCOMPARE(testing::waitFor(h->session.db.getMessagePage(kMe, kGroup, 10)).size(), 0);
        // The conversation itself stays in the list and only notes the time of the clearing.
        QVERIFY(session(QStringLiteral("group_5"))->clearTimestamp > 0);
        QCOMPARE(h->session.rest.service.requestCount(), before);
    }

    // A visitor joins at once, or applies and is admitted (status 2) or waits.
    void joinOrApply_data()
    {
        QTest::addColumn<bool>("approval");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("member");
        QTest::newRow("join") << false << 0 << "成功加入群聊" << true;
        QTest::newRow("admitted") << true << 2 << "成功加入群聊" << true;
        QTest::newRow("pending") << true << 1 << "申请已提交，等待群主/管理员审核" << false;
    }
    void joinOrApply()
    {
        QFETCH(bool, approval);
        QFETCH(int, status);
        QFETCH(QString, toast);
        QFETCH(bool, member);
        // The store remembers the group as left; being admitted has to take that mark away again,
        // which the last line checks.
        testing::waitFor(h->session.db.worker().run([](SqlConnection &c) {
            rows::insert(c, rows::group(kMe, kGroup, {.quit = true}));
        }));
        QJsonObject group = serviceGroup(QStringLiteral("1"));
        group.insert(QStringLiteral("isApply"), approval);
        // Without me in the list the page opens in its visitor form.
        serve(group, crowd(4, false));
        // After the request the service lists me when it admitted me.
        auto joined = std::make_shared<bool>(false);
        // Replaces the members' answer given by serve(). The flag is shared through the pointer
        // because the handlers are copied and kept by the service, and the joining handlers below
        // must change what this one returns.
        h->session.rest.service.onPrefix("GET", QStringLiteral("/group/members/"), [joined](const FakeRequest &) {
            return FakeResponse::envelope(0, crowd(4, *joined));
        });
        h->session.rest.service.on("POST", QStringLiteral("/group/join/5"), [joined, member](const FakeRequest &) {
            *joined = member;
            return FakeResponse::envelope(0, QJsonValue::Null);
        });
        h->session.rest.service.on("POST", QStringLiteral("/group/request/apply"), [joined, member, status](const FakeRequest &) {
            *joined = member;
            // Status 2 admits at once, status 1 leaves the application waiting; the member list
            // follows the row's last column.
            return FakeResponse::envelope(0, QJsonObject{{QStringLiteral("status"), status}});
        });
        ProviderContainer &c = signedIn();
        GroupSettingsPage &page = show(c);
        TURN_COMPARE(page.finishedLoads(), 1);
        TURN_VERIFY(child(QStringLiteral("加入群聊")));
        tap(child(QStringLiteral("加入群聊")));
        if (approval) {
            TURN_VERIFY(child(QStringLiteral("applyForm")));
            // The proposed reason is built from the signed-in user's nickname.
            QCOMPARE(page.applyReasonEditor()->toPlainText(), QStringLiteral("我是 小明，申请加入群聊"));
            QTest::qWait(0);
            dialogtest::saveShot(h->window.get(), QStringLiteral("group_settings_apply_%1").arg(status));
            // With the reason emptied the application still needs a text, so the request below is
            // expected to carry the general wording without a name.
            page.applyReasonEditor()->clear();
            tap(child(QStringLiteral("applySubmit")));
            tap(child(QStringLiteral("applySubmit"))); // one application for a double tap
        }
        TURN_COMPARE(PageHost::toastText(), toast);
        if (approval) {
            const QList<FakeRequest> applies = requestsTo(QStringLiteral("/group/request/apply"));
            QCOMPARE(applies.size(), 1);
            // This body goes over the wire encrypted. If it cannot be decrypted, value_or() gives
            // a null value and the comparison fails instead of reading an empty optional.
            QCOMPARE(applies.first().decryptedJson().value_or(QJsonValue()),
                     QJsonValue(QJsonObject{{QStringLiteral("groupId"), 5},
                                            {QStringLiteral("remark"), QStringLiteral("申请加入群聊")}}));
        } else {
            QCOMPARE(requestsTo(QStringLiteral("/group/join/5")).size(), 1);
        }
        TURN_COMPARE(page.finishedLoads(), 2);
        QCOMPARE(page.roles().visitor, !member);
        QVERIFY(!page.isApplyFormOpen());
        if (member)
            TURN_COMPARE(summary()->quit, false);
    }

    // Quitting and dissolving delete both sessions (their messages stay), mark the group quit and go home.
    void quitAndDissolve_data()
    {
        QTest::addColumn<bool>("owner");
        QTest::newRow("member quits") << false;
        QTest::newRow("owner dissolves") << true;
    }
    void quitAndDissolve()
    {
        QFETCH(bool, owner);
        seedLocal();
        testing::waitFor(h->session.db.worker().run([](SqlConnection &c) {
            // Again a second conversation under the bare id, so that both forms have to disappear.
            rows::insert(c, rows::session(kMe, kGroup));
            rows::insert(c, rows::message(kMe, QStringLiteral("m1"), QStringLiteral("group_5")));
        }));
        serve(serviceGroup(owner ? kMe : QStringLiteral("1")), crowd(4, true));
        ProviderContainer &c = signedIn();
        // The desktop panes point at this group before it is left. All three selections must be
        // empty afterwards, or a pane would go on showing a group that is gone.
        selectedContactIdProvider(c).setValue(QStringLiteral("group_5"));
        selectedContactRouteProvider(c).setValue(QStringLiteral("group_info:5"));
        selectedSessionIdProvider(c).setValue(QStringLiteral("group_5"));
        GroupSettingsPage &page = show(c);
        TURN_COMPARE(page.finishedLoads(), 1);
        const QString button = owner ? QStringLiteral("解散群聊") : QStringLiteral("退出群聊");
        TURN_VERIFY(child(button));

        // Cancelling sends nothing.
        tap(child(button));
        answerConfirm(false);
        TURN_COMPARE(dialogtest::openEntries(h->window.get()), 0);
        QCOMPARE(requestsTo(QStringLiteral("/group/quit/")).size() + requestsTo(QStringLiteral("/group/delete/")).size(),
                 qsizetype(0));
        // The button answers again once the cancelled confirmation has been handled.
        TURN_VERIFY((QTest::mouseClick(child(button), Qt::LeftButton), dialogtest::topEntry(h->window.get()) != nullptr));
        answerConfirm(true);
        TURN_COMPARE(PageHost::toastText(), owner ? QStringLiteral("您解散了群聊") : QStringLiteral("您退出了群聊"));
        // The role decides the call: the owner deletes the group, a member quits it, and neither
        // sends the other's request.
        QCOMPARE(requestsTo(QStringLiteral("/group/delete/")).size(), owner ? 1 : 0);
        QCOMPARE(requestsTo(QStringLiteral("/group/quit/")).size(), owner ? 0 : 1);
        QCOMPARE(h->session.rest.locations, QStringList{QStringLiteral("/")});
        QVERIFY(!session(QStringLiteral("group_5")));
        QVERIFY(!session(kGroup));
        // The conversation rows are gone, yet the message m1 written above is still found.
        QCOMPARE(testing::waitFor(h->session.db.getMessagePage(kMe, QStringLiteral("group_5"), 10)).size(), 1);
        // The group's row is kept and only marked, so the store still knows the group after it was
        // left.
        QVERIFY(summary()->quit);
        QCOMPARE(selectedContactIdProvider(c).value(), std::nullopt);
        QCOMPARE(selectedContactRouteProvider(c).value(), std::nullopt);
        QCOMPARE(selectedSessionIdProvider(c).value(), std::nullopt);
        // The conversation list no longer has the group.
        for (const SessionEntity &s : testing::waitFor(h->session.db.getAllSessions(kMe)))
            QVERIFY(s.sessionId != QStringLiteral("group_5") && s.sessionId != kGroup);
    }

    void refusedQuitLeavesTheStore()
    {
        seedLocal();
        serve(serviceGroup(QStringLiteral("1")), crowd(4, true));
        // Registered for the exact path, so the refusal replaces the empty success of the
        // catch-all.
        h->session.rest.service.on("DELETE", QStringLiteral("/group/quit/5"), [](const FakeRequest &) {
            return FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("不能退出"));
        });
        ProviderContainer &c = signedIn();
        GroupSettingsPage &page = show(c);
        TURN_COMPARE(page.finishedLoads(), 1);
        page.showQuitConfirm();
        answerConfirm(true);
        TURN_COMPARE(PageHost::toastText(), QStringLiteral("操作失败: 不能退出"));
        // A refusal must leave everything as it was: the conversation is there, the group is not
        // marked as left and no navigation took place. That holds only if the service is asked
        // before the store is touched.
        QVERIFY(session(QStringLiteral("group_5")));
        QVERIFY(!summary()->quit);
        QVERIFY(h->session.rest.locations.isEmpty());
    }

    // A non-numeric id is refused before anything reaches the service.
    void nonNumericIdIsRefused()
    {
        serve(serviceGroup(QStringLiteral("1")), crowd(4, true));
        ProviderContainer &c = signedIn();
        GroupSettingsPage &page = show(c, QStringLiteral("group_a&b"));
        // A refused id still counts as a finished load, so the page does not stay in its loading
        // state.
        TURN_COMPARE(page.finishedLoads(), 1);
        QCOMPARE(page.groupId(), QStringLiteral("a&b"));
        TURN_COMPARE(PageHost::toastText(), QStringLiteral("群号无效"));
        // Joining and quitting are called directly, since each has to refuse the id on its own,
        // whatever the load did before.
        page.submitGroupJoin();
        page.showQuitConfirm();
        answerConfirm(true);
        // One turn gives a request that was wrongly started the chance to be recorded before the
        // list is searched.
        QTest::qWait(0);
        for (const FakeRequest &r : h->session.rest.service.requests())
            QVERIFY2(!r.path.startsWith(QLatin1String("/group/")), qPrintable(r.path));
    }

    // The owner picks one membership; a double tap on the confirm sends one upgrade.
    void upgradeSendsOneLevel()
    {
        serve(serviceGroup(kMe), crowd(4, true));
        h->session.rest.service.on("GET", QStringLiteral("/vip/commodity/active"), [](const FakeRequest &) {
            // The level comes once as a number and once as text, and only the second entry has a
            // member limit. Both must end up as choices that can be picked.
            return FakeResponse::envelope(0, QJsonDocument::fromJson(R"([{"memberLevel":1,"memberName":"VIP"},{"memberLevel":"2","memberName":"SVIP","groupMemberLimit":2000}])").array());
        });
        h->session.rest.service.on("POST", QStringLiteral("/group/upgradeLevel"), [](const FakeRequest &) {
            return FakeResponse::envelope(0, QJsonObject{{QStringLiteral("groupLevel"), 2}});
        });
        ProviderContainer &c = signedIn();
        GroupSettingsPage &page = show(c);
        TURN_COMPARE(page.finishedLoads(), 1);
        TURN_VERIFY(child<QToolButton>(QStringLiteral("群升级")));
        child<QToolButton>(QStringLiteral("群升级"))->click();
        GroupUpgradeSheet *sheet = nullptr;
        // The sheet exists before its offers have arrived, so both are awaited: the sheet itself
        // and the end of its loading.
        TURN_VERIFY((sheet = h->window->findChild<GroupUpgradeSheet *>()) != nullptr && !sheet->isLoading());
        // The first offer is chosen in advance, so the tap on the second below is a real change of
        // choice.
        QCOMPARE(sheet->selectedLevel(), qint64(1));
        const QList<QWidget *> options = sheet->findChildren<QWidget *>(QStringLiteral("upgradeOption"));
        QCOMPARE(options.size(), 2);
        QCOMPARE(options.at(1)->accessibleName(), QStringLiteral("SVIP (2000人)"));
        tap(options.at(1));
        QCOMPARE(sheet->selectedLevel(), qint64(2));
        auto *confirm = sheet->findChild<QPushButton *>(QStringLiteral("upgradeConfirm"));
        // The double click and the extra click together press the button more than twice while the
        // first request is still running; one request in the end proves the lock.
        QTest::mouseDClick(confirm, Qt::LeftButton);
        confirm->click();
        TURN_COMPARE(PageHost::toastText(), QStringLiteral("群等级升级成功"));
        const QList<FakeRequest> ups = requestsTo(QStringLiteral("/group/upgradeLevel"));
        QCOMPARE(ups.size(), 1);
        // Group and level travel in the query and not in a body, and the level is the tapped one,
        // not the preselected 1.
        QCOMPARE(ups.first().rawPath, QByteArray("/group/upgradeLevel?groupId=5&memberLevel=2"));
        // The upgrade causes a second load of the page, and the sheet closes by itself.
        TURN_COMPARE(page.finishedLoads(), 2);
        TURN_VERIFY(!h->window->findChild<GroupUpgradeSheet *>());
    }

    void upgradeIsTheOwnersOnly()
    {
        serve(serviceGroup(QStringLiteral("1")), crowd(4, true));
        ProviderContainer &c = signedIn();
        GroupSettingsPage &page = show(c);
        TURN_COMPARE(page.finishedLoads(), 1);
        // The entry is not shown to a member, so the method is called directly: it has to check
        // the role itself and open no sheet.
        page.showUpgradeSheet();
        QCOMPARE(PageHost::toastText(), QStringLiteral("仅群主可操作群升级"));
        QVERIFY(!h->window->findChild<GroupUpgradeSheet *>());
    }
};

// The application object is created by the macro before the test object. The moc code follows
// because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestGroupSettingsPage)
#include "test_group_settings_page.moc"
