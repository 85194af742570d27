/*
 * Drives the friend group picker and the group management page in a real window against a local
 * database and a scripted REST service. A test seeds rows, registers answers for the paths it
 * needs, signs in, shows a page and then waits until the page has caught up with the store.
 * Seeding and registering come before the page is shown, because the page starts loading as soon
 * as it opens. Results are checked on three sides: what the page shows, what was sent, and what
 * the store holds afterwards. The window, the session and the store hang on one host object that
 * is rebuilt for each run, so no rows or recorded requests carry over.
 */
#include "core/theme/app_themes.h"
#include "features/contacts/pages/friend_group_manage_page.h"
#include "features/contacts/pages/friend_group_select_page.h"
#include "features/contacts/providers/contacts_provider.h"
#include "features/contacts/widgets/friend_group_choice_model.h"
#include "features/contacts/widgets/friend_pick_delegate.h"
#include "features/contacts/widgets/friend_pick_model.h"
#include "shared/dialog_test_support.h"
#include "shared/widgets/overlay_layer.h"
#include "shared/widgets/spinner.h"
#include "support/manual_clock.h"
#include "support/page_host.h"
#include "support/rows.h"
#include "support/wait_for.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

namespace {

const QString kMe = QStringLiteral("5");
const QString kFriend = QStringLiteral("21");

// Text that does not parse, or whose root is not an object, gives an empty object without any
// error, so a typing mistake in a literal shows up only as a failed comparison.
QJsonObject obj(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

// Gathers the display text of the marked rows in row order. A second mark would lengthen the list,
// so comparing with a one-name list also proves that no other row is marked.
QStringList markedNames(const FriendGroupChoiceModel &model)
{
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i) {
        if (model.index(i).data(FriendGroupChoiceModel::markedRole).toBool())
            out << model.index(i).data().toString();
    }
    return out;
}

// Reads the names from the model's row records, not through the display role, so it checks the
// content and order of the rows whatever is marked.
QStringList shownNames(const FriendGroupChoiceModel &model)
{
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i)
        out << model.rowAt(i).name;
    return out;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot whose name has a _data partner once per data
// row. The methods above the slots section are helpers and are not run by themselves.
class TestFriendGroupPages final : public QObject {
    Q_OBJECT

    std::unique_ptr<PageHost> h;

    ProviderContainer &signedIn() { return h->signIn(); }

    // The page always stands for kFriend, so a test seeds that id to give the picker a friend row,
    // or leaves it out to see the page without one.
    FriendGroupSelectPage &showSelect(ProviderContainer &c)
    {
        return h->show(new FriendGroupSelectPage(c, kFriend, h->navigation(), h->newWindow()));
    }

    FriendGroupManagePage &showManage(ProviderContainer &c, qint64 groupId)
    {
        return h->show(new FriendGroupManagePage(c, groupId, h->navigation(), h->newWindow()));
    }

    // Runs fn on the database worker and blocks until it is done, so the rows are in the store
    // before the next statement of the test. The lambda runs away from the test's own code, so
    // captures should be values, as with groupId in defaultRowMarked.
    void seed(std::function<void(SqlConnection &)> fn) { testing::waitFor(h->session.db.worker().run(std::move(fn))); }

    // Groups 3 and 4 are the fixed ids the tests refer to. Expected lists put 3 before 4, after
    // the default row that the picker adds itself.
    void seedGroups()
    {
        seed([](SqlConnection &c) {
            rows::insert(c, rows::friendGroup(kMe, 3, QStringLiteral("同事"), 1));
            rows::insert(c, rows::friendGroup(kMe, 4, QStringLiteral("家人"), 2));
        });
    }

    // Gives nullopt both for a friend without a row and for a row without a group. A test that
    // expects nullopt must therefore have seeded the friend, or the check would hold for a missing
    // row too.
    std::optional<qint64> storedGroup(const QString &friendId)
    {
        const std::optional<FriendEntity> row = testing::waitFor(h->session.db.getFriend(kMe, friendId));
        return row ? row->groupId : std::nullopt;
    }

    // The snapshot refresh at opening answers nothing, so it leaves the store alone.
    void serveEmptySnapshot()
    {
        h->session.rest.service.on("GET", QStringLiteral("/friend/bootstrap"),
                                   [](const FakeRequest &) { return FakeResponse::envelope(0, QJsonValue::Null); });
    }

    // Clicks the picker's row showing name, once it shows whole.
    void clickChoice(FriendGroupSelectPage &page, const QString &name)
    {
        int row = -1;
        // The assignment sits inside the condition, so row holds the index from the evaluation
        // that succeeded. A negative value means the name is not in the model yet.
        TURN_VERIFY((row = page.choicesModel()->rowNamed(name)) >= 0);
        QListView *view = page.choicesView();
        // A failing check returns from this helper, not from the test that called it, so the
        // caller still runs its next lines after the failure is recorded.
        QVERIFY(view->isVisibleTo(h->window.get()));
        const QRect rect = view->visualRect(page.choicesModel()->index(row));
        // visualRect is in viewport coordinates, which is why both this check and the click use
        // the viewport and not the view. A row that is partly scrolled out could have its centre
        // outside the visible area, and the click would miss it.
        QVERIFY(view->viewport()->rect().contains(rect));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Returns the requests recorded since init, because the host is new for each run. A size of 1
    // thus means one move in the whole test, not one since the last check.
    QList<FakeRequest> moveRequests() const { return h->session.rest.service.requestsTo(QStringLiteral("/friend/group/move")); }

    // REST goes first, since an answer that arrives may queue database work. The worker is then
    // settled with that work already in its queue.
    void settle()
    {
        // The member function hides the free function of the same name, so the next call needs the
        // leading colons. Without them it would look for a member taking an argument and not
        // compile.
        h->session.rest.drain();
        ::settle(h->session.db.worker());
    }

private slots:
    // Runs before each test function and again before each data row. Overlay animations are
    // switched off before the host exists, so no page is shown with them on.
    void init()
    {
        OverlayLayer::setAnimationsEnabled(false);
        h = std::make_unique<PageHost>(QSize(400, 700), kMe, QString());
    }
    // Runs after a failed test as well. The theme is set on the application object, which outlives
    // the host, so a dark run would otherwise colour the tests after it.
    void cleanup()
    {
        AppThemes::apply(*qApp, AppThemes::lightTheme());
        h.reset();
    }

    // ---------------------------------------------------------------- the picker

    // The friend's own row marks his group even when he stands past the friend list's first page.
    void marksTheFriendsOwnGroup()
    {
        seedGroups();
        seed([](SqlConnection &c) {
            // Ids 1000 to 1118 with the nickname "a" fill 119 places, and the friend under test
            // has the nickname "zz", which makes him number 120 when sorted by name. Reading only
            // the start of the list would not find his group 4.
            for (int i = 0; i < 119; ++i)
                rows::insert(c, rows::friendRow(kMe, QString::number(1000 + i), {.nickname = QStringLiteral("a")}));
            rows::insert(c, rows::friendRow(kMe, kFriend, {.nickname = QStringLiteral("zz"), .groupId = 4}));
        });
        serveEmptySnapshot();
        ProviderContainer &c = signedIn();
        FriendGroupSelectPage &page = showSelect(c);
        TURN_COMPARE(page.markedGroupId(), std::optional<qint64>(4));
        TURN_COMPARE(markedNames(*page.choicesModel()), QStringList{QStringLiteral("家人")});
    }

    void defaultRowMarked_data()
    {
        QTest::addColumn<bool>("hasRow");
        QTest::addColumn<qint64>("groupId");
        // The group value is not used in this row, because nothing is inserted when hasRow is
        // false.
        QTest::newRow("no friend row") << false << qint64(0);
        QTest::newRow("group 0 is the default group") << true << qint64(0);
    }
    void defaultRowMarked()
    {
        QFETCH(bool, hasRow);
        QFETCH(qint64, groupId);
        seedGroups();
        if (hasRow)
            seed([groupId](SqlConnection &c) { rows::insert(c, rows::friendRow(kMe, kFriend, {.groupId = groupId})); });
        serveEmptySnapshot();
        ProviderContainer &c = signedIn();
        FriendGroupSelectPage &page = showSelect(c);
        // An unmarked page also reports nullopt before it has loaded anything. Settling first
        // makes the next check speak about the loaded state and not about the starting one.
        settle();
        QCOMPARE(page.markedGroupId(), std::optional<qint64>());
        TURN_COMPARE(shownNames(*page.choicesModel()),
                     (QStringList{QStringLiteral("默认分组 (无分组)"), QStringLiteral("同事"), QStringLiteral("家人")}));
        // A stored group 0 ends up on the default row just like a missing friend. The management
        // page treats 0 differently, see unknownGroup.
        QCOMPARE(markedNames(*page.choicesModel()), QStringList{QStringLiteral("默认分组 (无分组)")});
    }

    // The expected bodies are compared as parsed JSON, so key order and spacing do not matter, but
    // an extra or missing key does. A move of one friend carries his id twice, in friendIds and as
    // friendId.
    void moves_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("body");
        QTest::addColumn<std::optional<qint64>>("stored");
        QTest::newRow("into a group") << "家人" << R"({"groupId":4,"friendIds":[21],"friendId":21})"
                                      << std::optional<qint64>(4);
        // Leaving a group is sent as an explicit null for groupId, not by dropping the key, and
        // the stored group becomes nullopt, not 0.
        QTest::newRow("the default row clears the group")
            << "默认分组 (无分组)" << R"({"groupId":null,"friendIds":[21],"friendId":21})" << std::optional<qint64>();
    }
    void moves()
    {
        QFETCH(QString, row);
        QFETCH(QString, body);
        QFETCH(std::optional<qint64>, stored);
        seedGroups();
        // The friend starts in group 3, so both data rows change something: 3 to 4 in the first, 3
        // to no group in the second.
        seed([](SqlConnection &c) { rows::insert(c, rows::friendRow(kMe, kFriend, {.groupId = 3})); });
        serveEmptySnapshot();
        // The answer carries no data, so the new group in the store can't come from it. It has to
        // be written by the client once the move is accepted.
        h->session.rest.service.on("PUT", QStringLiteral("/friend/group/move"),
                                   [](const FakeRequest &) { return FakeResponse::envelope(0, QJsonValue::Null); });
        ProviderContainer &c = signedIn();
        FriendGroupSelectPage &page = showSelect(c);
        TURN_COMPARE(page.markedGroupId(), std::optional<qint64>(3));
        clickChoice(page, row);
        // The pop marks the end of the move. The toast, the request and the stored group are read
        // right after it without waiting, so they must be in place by the time the page closes.
        TURN_COMPARE(h->pops.size(), 1);
        QCOMPARE(PageHost::toastText(), QStringLiteral("已更新好友分组"));
        QCOMPARE(moveRequests().size(), 1);
        QCOMPARE(moveRequests()[0].json(), QJsonValue(obj(body.toUtf8().constData())));
        QCOMPARE(storedGroup(kFriend), stored);
    }

    // A refused move changes neither side and keeps the page open.
    void refusedMove()
    {
        seedGroups();
        seed([](SqlConnection &c) { rows::insert(c, rows::friendRow(kMe, kFriend, {.groupId = 3})); });
        serveEmptySnapshot();
        // The envelope's message is what the toast repeats after its own prefix, so the text here
        // and the one expected below belong together.
        h->session.rest.service.on("PUT", QStringLiteral("/friend/group/move"), [](const FakeRequest &) {
            return FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("分组已满"));
        });
        ProviderContainer &c = signedIn();
        FriendGroupSelectPage &page = showSelect(c);
        TURN_COMPARE(page.markedGroupId(), std::optional<qint64>(3));
        page.selectGroup(4);
        // Waits for the answer to be handled. Busy is already set when the picking call returns,
        // as choicesFollowTheStoreInPlace checks after its click, so this does not pass before the
        // request has begun.
        TURN_VERIFY(!page.isBusy());
        QCOMPARE(PageHost::toastText(), QStringLiteral("移动分组失败: 分组已满"));
        QCOMPARE(h->pops.size(), 0);
        QVERIFY(!page.isBusy());
        QCOMPARE(storedGroup(kFriend), std::optional<qint64>(3));
    }

    // The page is built once: the rows follow the store in place, the typed name survives every
    // change, and a running move shows the spinner instead of the form.
    void choicesFollowTheStoreInPlace()
    {
        seedGroups();
        seed([](SqlConnection &c) { rows::insert(c, rows::friendRow(kMe, kFriend, {.groupId = 3})); });
        serveEmptySnapshot();
        h->session.rest.service.on("PUT", QStringLiteral("/friend/group/move"), [](const FakeRequest &) {
            // The delay keeps the move running long enough for the busy state to be seen before
            // the page pops.
            return FakeResponse::envelope(0, QJsonValue::Null).withDelay(300);
        });
        ProviderContainer &c = signedIn();
        FriendGroupSelectPage &page = showSelect(c);
        // Watches the model's signals for as long as it lives and reports broken index, insert or
        // remove sequences as failures of this test. It is attached before the store changes, so
        // those updates are covered.
        QAbstractItemModelTester tester(page.choicesModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        TURN_COMPARE(markedNames(*page.choicesModel()), QStringList{QStringLiteral("同事")});
        QListView *view = page.choicesView();
        // The typed name equals that of the group added below, so a page that cleared or rewrote
        // the field when this group turned up would be caught.
        page.nameField()->setText(QStringLiteral("球友"));
        int resets = 0;
        // Connected after the first marks have appeared, so only resets during the later updates
        // count. A reset would drop the view's selection and scroll position, which updating in
        // place keeps.
        connect(page.choicesModel(), &QAbstractItemModel::modelReset, this, [&resets] { ++resets; });

        FriendGroupEntity added = rows::friendGroup(kMe, 9, QStringLiteral("球友"), 3);
        testing::waitFor(h->session.db.saveFriendGroup(added));
        // The group list is refreshed by hand after the save. The move further down gets no such
        // call, and the mark has to follow it through the friend's own row.
        contactsProviders(c).refreshFriendGroups();
        TURN_COMPARE(shownNames(*page.choicesModel()), (QStringList{QStringLiteral("默认分组 (无分组)"),
                                                                    QStringLiteral("同事"), QStringLiteral("家人"),
                                                                    QStringLiteral("球友")}));
        // The list is as tall as its content: the default row plus groups 3, 4 and 9 make 4 rows.
        // Any other height would leave a gap or hide a row, and clickChoice needs its row whole.
        QCOMPARE(view->height(), 4 * view->visualRect(page.choicesModel()->index(0)).height());
        // This move is written straight to the store and sends nothing, which is why one request
        // is expected at the end, the one from the click.
        testing::waitFor(h->session.db.moveFriendsToGroup(kMe, {kFriend}, 4));
        TURN_COMPARE(markedNames(*page.choicesModel()), QStringList{QStringLiteral("家人")});
        QCOMPARE(resets, 0);
        QCOMPARE(page.choicesView(), view);
        QCOMPARE(page.nameField()->text(), QStringLiteral("球友"));

        auto *spinner = h->window->findChild<Spinner *>(QStringLiteral("friendGroupBusy"));
        // The spinner exists from the start and is merely hidden. The pointer is tested first so
        // that a missing spinner fails the check and does not crash it.
        QVERIFY(spinner && !spinner->isVisibleTo(h->window.get()));
        clickChoice(page, QStringLiteral("球友"));
        // Read without turning the event loop: the click itself sets the busy state, which leaves
        // no moment in which a second click could start another move.
        QVERIFY(page.isBusy());
        TURN_VERIFY(spinner->isVisibleTo(h->window.get()) && !view->isVisibleTo(h->window.get()));
        TURN_COMPARE(h->pops.size(), 1);
        QCOMPARE(moveRequests().size(), 1);
        QCOMPARE(page.nameField()->text(), QStringLiteral("球友"));
    }

    // Three spaces count as an empty name. The refusal comes straight from createGroup, so nothing
    // has to be awaited before the toast and the request count are read.
    void blankNameSendsNothing()
    {
        serveEmptySnapshot();
        ProviderContainer &c = signedIn();
        FriendGroupSelectPage &page = showSelect(c);
        page.nameField()->setText(QStringLiteral("   "));
        page.createGroup();
        QVERIFY(!page.isBusy());
        QCOMPARE(PageHost::toastText(), QStringLiteral("请输入分组名称"));
        QCOMPARE(h->session.rest.service.requestCount(QStringLiteral("/friend/group/create")), 0);
    }

    void createAnswers_data()
    {
        QTest::addColumn<QJsonValue>("data");
        QTest::addColumn<qint64>("groupId");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("sortNo");
        // The envelope already has a data field, and this answer nests another one inside it. The
        // id 12 and the name come from the inner object; the name in the answer wins over the
        // typed one, and a missing sortNo gives 0.
        QTest::newRow("wrapped again under data") << QJsonValue(obj(R"({"data":{"id":12,"groupName":"A"}})"))
                                                  << qint64(12) << "A" << qint64(0);
        // With both keys present groupId 13 is taken and id 99 ignored, and numbers sent as text
        // are read as numbers. The answer has no name, so the typed one is stored after trimming.
        QTest::newRow("groupId before id, text numbers")
            << QJsonValue(obj(R"({"groupId":"13","id":99,"sortNo":"4"})")) << qint64(13) << "新组" << qint64(4);
    }
    // An answer with an id stores that group at once.
    void createAnswers()
    {
        QFETCH(QJsonValue, data);
        QFETCH(qint64, groupId);
        serveEmptySnapshot();
        h->session.rest.service.on("POST", QStringLiteral("/friend/group/create"),
                                   [data](const FakeRequest &) { return FakeResponse::envelope(0, data); });
        ProviderContainer &c = signedIn();
        FriendGroupSelectPage &page = showSelect(c);
        // The opening snapshot must be through before the group is created, so that what is found
        // later is the work of createGroup alone.
        TURN_COMPARE(page.finishedFetches(), 1);
        page.nameField()->setText(QStringLiteral("  新组 "));
        page.createGroup();
        TURN_VERIFY(!page.isBusy());
        QCOMPARE(PageHost::toastText(), QStringLiteral("新建分组成功"));
        QVERIFY(page.nameField()->text().isEmpty());
        const QList<FakeRequest> sent = h->session.rest.service.requestsTo(QStringLiteral("/friend/group/create"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].json().toObject().value(QStringLiteral("groupName")).toString(), QStringLiteral("新组"));
        // The stream may deliver an empty list before the new group. No groups were seeded, so
        // once the list has an entry, the first one is the created group.
        TURN_VERIFY(friendGroupsStreamProvider(c).value().data && !friendGroupsStreamProvider(c).value().data->isEmpty());
        const FriendGroupEntity g = friendGroupsStreamProvider(c).value().data->first();
        QCOMPARE(g.groupId, groupId);
        QTEST(g.groupName, "name");
        QTEST(g.sortNo, "sortNo");
        // The friend is not moved into it.
        QCOMPARE(moveRequests().size(), 0);
    }

    // Three forms of an answer without a usable id: no data, an empty inner object and the id 0.
    // Zero counts as missing here, so no group 0 is stored.
    void createWithoutIdReloads_data()
    {
        QTest::addColumn<QJsonValue>("data");
        QTest::newRow("null data") << QJsonValue(QJsonValue::Null);
        QTest::newRow("null inner data") << QJsonValue(obj(R"({"data":null})"));
        QTest::newRow("id 0") << QJsonValue(obj(R"({"id":0})"));
    }
    // Without a usable id the snapshot is fetched again; the new group comes with it.
    void createWithoutIdReloads()
    {
        QFETCH(QJsonValue, data);
        int snapshots = 0;
        h->session.rest.service.on("GET", QStringLiteral("/friend/bootstrap"), [&snapshots](const FakeRequest &) {
            ++snapshots;
            // The first snapshot, fetched when the page opens, brings nothing. From the second on
            // it contains group 31, so finding that group proves that a new fetch was made after
            // the create.
            return FakeResponse::envelope(
                0, snapshots == 1 ? QJsonValue(QJsonValue::Null)
                                  : QJsonValue(obj(R"({"data":{"customGroups":[{"groupId":31,"groupName":"新组"}]}})")));
        });
        h->session.rest.service.on("POST", QStringLiteral("/friend/group/create"),
                                   [data](const FakeRequest &) { return FakeResponse::envelope(0, data); });
        ProviderContainer &c = signedIn();
        FriendGroupSelectPage &page = showSelect(c);
        // Uses up the first, empty snapshot. If the create ran earlier, the count of 2 below would
        // no longer tell which fetch belongs to what.
        TURN_COMPARE(page.finishedFetches(), 1);
        page.nameField()->setText(QStringLiteral("新组"));
        page.createGroup();
        TURN_VERIFY(!page.isBusy());
        QCOMPARE(PageHost::toastText(), QStringLiteral("新建分组成功，同步列表中..."));
        // One fetch for opening and one for the create. It is read without waiting, so the second
        // must have gone out before the page stops being busy.
        QCOMPARE(snapshots, 2);
        TURN_VERIFY(friendGroupsStreamProvider(c).value().data && friendGroupsStreamProvider(c).value().data->size() == 1);
        QCOMPARE(friendGroupsStreamProvider(c).value().data->first().groupId, 31);
    }

    // A successful create empties the field, a refused one leaves it alone, so the name can be
    // changed and sent again without retyping.
    void refusedCreateKeepsTheName()
    {
        serveEmptySnapshot();
        h->session.rest.service.on("POST", QStringLiteral("/friend/group/create"), [](const FakeRequest &) {
            return FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("名称重复"));
        });
        ProviderContainer &c = signedIn();
        FriendGroupSelectPage &page = showSelect(c);
        page.nameField()->setText(QStringLiteral("同事"));
        page.createGroup();
        TURN_VERIFY(!page.isBusy());
        QCOMPARE(PageHost::toastText(), QStringLiteral("新建分组失败: 名称重复"));
        QCOMPARE(page.nameField()->text(), QStringLiteral("同事"));
        QVERIFY(!page.isBusy());
    }

    // ---------------------------------------------------------------- management

    void manageModelsPassTheTester()
    {
        FriendPickModel model(FriendPickModel::Kind::candidate);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRows({rows::friendRow(kMe, QStringLiteral("1")), rows::friendRow(kMe, QStringLiteral("2"))});
        // Checks are given by friend id and not by row number: id "2" stands in row 1, and that
        // row has to report the checked state.
        model.setChecked({QStringLiteral("2")});
        QCOMPARE(model.data(model.index(1), Qt::CheckStateRole).toInt(), int(Qt::Checked));
        // Emptying the model while the tester is attached also exercises the removal of rows, one
        // of them checked.
        model.setRows({});
    }

    // Three checked friends go in one request; the members tab then lists them.
    void batchAdd()
    {
        seedGroups();
        seed([](SqlConnection &c) {
            for (const char *id : {"31", "32", "33", "34"})
                rows::insert(c, rows::friendRow(kMe, QString::fromLatin1(id)));
        });
        h->session.rest.service.on("PUT", QStringLiteral("/friend/group/move"),
                                   [](const FakeRequest &) { return FakeResponse::envelope(0, QJsonValue::Null); });
        ProviderContainer &c = signedIn();
        FriendGroupManagePage &page = showManage(c, 3);
        QAbstractItemModelTester members(page.membersModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester candidates(page.candidatesModel(),
                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
        TURN_COMPARE(page.titleText(), QStringLiteral("管理分组: 同事"));
        TURN_COMPARE(page.hintText(), QStringLiteral("该分组下暂无成员\n滑动到右侧添加成员吧"));
        page.selectTab(1);
        QCOMPARE(page.candidatesModel()->rowCount(), 4);
        QVERIFY(!page.addButton()->isVisibleTo(h->window.get()));
        // Checked out of row order, so the count and the request can't depend on friends being
        // picked from top to bottom.
        for (int row : {2, 0, 1})
            page.toggleCandidate(row);
        QVERIFY(page.addButton()->isVisibleTo(h->window.get()));
        QCOMPARE(page.addButton()->text(), QStringLiteral("确认添加 (3)"));
        // Unchecking and checking again keeps one entry per friend.
        page.toggleCandidate(0);
        page.toggleCandidate(0);
        QCOMPARE(page.addButton()->text(), QStringLiteral("确认添加 (3)"));
        QTest::mouseClick(page.addButton(), Qt::LeftButton);
        TURN_COMPARE(PageHost::toastText(), QStringLiteral("添加成功"));
        QCOMPARE(moveRequests().size(), 1);
        const QJsonObject body = moveRequests()[0].json().toObject();
        QCOMPARE(body.value(QStringLiteral("groupId")).toInteger(), 3);
        QCOMPARE(body.value(QStringLiteral("friendIds")).toArray().size(), 3);
        // The single friendId key goes with a move of one friend, as in moves_data. With three
        // friends the list alone is sent.
        QVERIFY(!body.contains(QStringLiteral("friendId")));
        QCOMPARE(page.currentTab(), 0);
        QVERIFY(page.selectedIds().isEmpty());
        // The 4 friends split into 3 members and 1 candidate. Once the members have arrived the
        // candidates are read without waiting, so both lists must change together.
        TURN_COMPARE(page.membersModel()->rowCount(), 3);
        QCOMPARE(page.candidatesModel()->rowCount(), 1);
    }

    void removeMember()
    {
        seedGroups();
        seed([](SqlConnection &c) {
            rows::insert(c, rows::friendRow(kMe, QStringLiteral("31"), {.groupId = 3}));
            rows::insert(c, rows::friendRow(kMe, QStringLiteral("32"), {.groupId = 3}));
        });
        h->session.rest.service.on("PUT", QStringLiteral("/friend/group/move"),
                                   [](const FakeRequest &) { return FakeResponse::envelope(0, QJsonValue::Null); });
        ProviderContainer &c = signedIn();
        FriendGroupManagePage &page = showManage(c, 3);
        QAbstractItemModelTester members(page.membersModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        TURN_COMPARE(page.membersModel()->rowCount(), 2);
        // A tap on the row itself does nothing; only its button removes.
        QListView *view = page.membersView();
        const QRect first = view->visualRect(page.membersModel()->index(0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, first.center());
        // Gives a wrongly sent request time to arrive. Without it the count would be 0 simply
        // because nothing had been processed yet.
        settle();
        QCOMPARE(moveRequests().size(), 0);
        // The button's place is derived from the row's rectangle by the delegate itself, so the
        // test follows a changed layout. The click goes to the viewport, as for the row.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, FriendPickDelegate::removeRect(first).center());
        TURN_COMPARE(PageHost::toastText(), QStringLiteral("移除成功"));
        QCOMPARE(moveRequests().size(), 1);
        // Removing a member is a move to no group: the body has the same form as when the picker's
        // default row is chosen.
        QCOMPARE(moveRequests()[0].json(), QJsonValue(obj(R"({"groupId":null,"friendIds":[31],"friendId":31})")));
        TURN_COMPARE(page.membersModel()->rowCount(), 1);
        QCOMPARE(storedGroup(QStringLiteral("31")), std::optional<qint64>());
        QVERIFY(!page.isRemoving());
    }

    // Group 3 has no row here, yet the page still works with its number. After a refusal the
    // checked friend, the tab and the store are as before, so the same selection can be submitted
    // again.
    void refusedAddKeepsTheSelection()
    {
        seed([](SqlConnection &c) { rows::insert(c, rows::friendRow(kMe, QStringLiteral("31"))); });
        h->session.rest.service.on("PUT", QStringLiteral("/friend/group/move"), [](const FakeRequest &) {
            return FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("不行"));
        });
        ProviderContainer &c = signedIn();
        FriendGroupManagePage &page = showManage(c, 3);
        page.selectTab(1);
        TURN_COMPARE(page.candidatesModel()->rowCount(), 1);
        page.toggleCandidate(0);
        page.submitBatchAdd();
        TURN_VERIFY(!page.isSubmitting());
        QCOMPARE(PageHost::toastText(), QStringLiteral("添加失败: 不行"));
        QCOMPARE(page.selectedIds(), QStringList{QStringLiteral("31")});
        QCOMPARE(page.currentTab(), 1);
        QCOMPARE(storedGroup(QStringLiteral("31")), std::optional<qint64>());
    }

    // Group 0 (a route without a usable id): friends in group 0 are members, friends without one are not.
    void unknownGroup()
    {
        seed([](SqlConnection &c) {
            rows::insert(c, rows::friendRow(kMe, QStringLiteral("31"), {.groupId = 0}));
            rows::insert(c, rows::friendRow(kMe, QStringLiteral("32")));
        });
        ProviderContainer &c = signedIn();
        FriendGroupManagePage &page = showManage(c, 0);
        TURN_COMPARE(page.membersModel()->rowCount(), 1);
        QCOMPARE(page.titleText(), QStringLiteral("管理分组: 未知分组"));
        // The match on the group is exact: 0 is a value of its own and differs from a friend whose
        // group is not set, who stays a candidate.
        QCOMPARE(page.membersModel()->rowAt(0).friendId, QStringLiteral("31"));
        QCOMPARE(page.candidatesModel()->rowCount(), 1);
        QCOMPARE(page.candidatesModel()->rowAt(0).friendId, QStringLiteral("32"));
    }

    // The only friend is already a member, so the second tab has nobody to offer and shows its
    // hint in place of rows.
    void everyoneInTheGroup()
    {
        seed([](SqlConnection &c) { rows::insert(c, rows::friendRow(kMe, QStringLiteral("31"), {.groupId = 3})); });
        ProviderContainer &c = signedIn();
        FriendGroupManagePage &page = showManage(c, 3);
        TURN_COMPARE(page.membersModel()->rowCount(), 1);
        page.selectTab(1);
        QCOMPARE(page.hintText(), QStringLiteral("暂无可添加的好友"));
    }

    void looks_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    // The theme is applied before the pages are built, and its name ends each shot's name, so the
    // light and dark runs do not share one.
    void looks()
    {
        QFETCH(bool, dark);
        AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
        seedGroups();
        seed([](SqlConnection &c) {
            rows::insert(c, rows::friendRow(kMe, kFriend, {.nickname = QStringLiteral("王工"), .groupId = 3}));
            rows::insert(c, rows::friendRow(kMe, QStringLiteral("22"), {.nickname = QStringLiteral("李四"), .groupId = 3}));
            rows::insert(c, rows::friendRow(kMe, QStringLiteral("23"), {.nickname = QStringLiteral("赵六")}));
            rows::insert(c, rows::friendRow(kMe, QStringLiteral("24"), {.nickname = QStringLiteral("Emma")}));
        });
        serveEmptySnapshot();
        ProviderContainer &c = signedIn();
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        FriendGroupSelectPage &select = showSelect(c);
        TURN_COMPARE(select.markedGroupId(), std::optional<qint64>(3));
        TURN_COMPARE(markedNames(*select.choicesModel()), QStringList{QStringLiteral("同事")});
        // Shot once the rows stopped moving, not while a layout is still on its way.
        testing::settleEvents();
        dialogtest::saveShot(h->window.get(), QStringLiteral("friend_group_select_") + theme);
        FriendGroupManagePage &manage = showManage(c, 3);
        TURN_COMPARE(manage.membersModel()->rowCount(), 2);
        dialogtest::saveShot(h->window.get(), QStringLiteral("friend_group_manage_members_") + theme);
        manage.selectTab(1);
        // One of the two friends without a group is checked, so the shot has a checked and an
        // unchecked row as well as the add button.
        manage.toggleCandidate(1);
        dialogtest::saveShot(h->window.get(), QStringLiteral("friend_group_manage_add_") + theme);
    }

    // While a move runs the spinner stands where the form was; the clock holds it and its arc still.
    void busyLook()
    {
        AppThemes::apply(*qApp, AppThemes::lightTheme());
        seedGroups();
        seed([](SqlConnection &c) { rows::insert(c, rows::friendRow(kMe, kFriend, {.groupId = 3})); });
        serveEmptySnapshot();
        ProviderContainer &c = signedIn();
        FriendGroupSelectPage &page = showSelect(c);
        TURN_COMPARE(page.finishedFetches(), 1);
        TURN_COMPARE(markedNames(*page.choicesModel()), QStringList{QStringLiteral("同事")});
        // Created after the page has loaded, so the waits above do not depend on it. From here on
        // time moves when the test advances it.
        ManualClock clock;
        h->session.rest.service.on("PUT", QStringLiteral("/friend/group/move"), [](const FakeRequest &) {
            return FakeResponse::envelope(0, QJsonValue::Null).withDelay(100);
        });
        clickChoice(page, QStringLiteral("家人"));
        auto *spinner = h->window->findChild<Spinner *>(QStringLiteral("friendGroupBusy"));
        TURN_VERIFY(spinner && spinner->isVisibleTo(h->window.get()));
        testing::settleEvents();
        dialogtest::saveShot(h->window.get(), QStringLiteral("friend_group_select_busy"));
        // The request has to be there before the clock moves. The 100 ms advanced next are just
        // the answer's delay, after which the move completes and the page pops.
        TURN_COMPARE(moveRequests().size(), 1);
        clock.advance(std::chrono::milliseconds(100));
        TURN_COMPARE(h->pops.size(), 1);
    }

    // An empty remark shows the show nickname, as the other pickers do.
    void memberNames()
    {
        // The remark is set to an empty string, not left unset, because both must fall back to the
        // other name. A remark with text then takes over.
        FriendEntity f = rows::friendRow(kMe, QStringLiteral("31"), {.showNickName = QStringLiteral("小王")});
        f.remarkNickName = QString();
        QCOMPARE(FriendPickModel::displayName(f), QStringLiteral("小王"));
        f.remarkNickName = QStringLiteral("王哥");
        QCOMPARE(FriendPickModel::displayName(f), QStringLiteral("王哥"));
    }
};

// Supplies main with an application object, which widgets need. The moc output is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestFriendGroupPages)
#include "test_friend_group_pages.moc"
