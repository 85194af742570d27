/*
 * Runs the group notice page in a host window against a scripted service, and checks roles, order,
 * publishing, pinning, deleting and what survives a refusal. A test signs in, may store a member
 * row, scripts the service with serve, and then calls show, which waits for the first load;
 * handlers and rows have to be in place by then. Actions go in through the page, its buttons or
 * its sheet, and results are read from the recorded requests, the toast and the list model with
 * its card layout. The answer to a list request is built from the shared array `served` when the
 * request arrives, so changing that array mid-test decides what the next reload brings.
 */
#include "core/theme/app_themes.h"
#include "features/group/pages/group_notice_list_page.h"
#include "features/group/services/group_notice_notifier.h"
#include "features/group/widgets/group_notice_list.h"
#include "shared/widgets/app_menu.h"
#include "shared/dialog_test_support.h"
#include "shared/widgets/overlay_layer.h"
#include "support/page_host.h"
#include "support/pictures.h"
#include "support/rows.h"
#include "support/wait_for.h"

#include <QJsonArray>
#include <QAbstractItemModelTester>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace {

// The signed-in user. Group answers with ownerId "100", or with owner.id 100, make this user the
// owner; ownerId "1" makes somebody else the owner.
const QString kMe = QStringLiteral("100");
// The bare group id, as found in member rows and in the change signal. The page itself is opened
// with "group_5", and request bodies carry the number 5.
const QString kGroup = QStringLiteral("5");

// Text that does not parse gives an empty object instead of an error, so a typo in a literal shows
// up as a failed comparison or a missing role.
QJsonObject obj(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

// Works for numeric ids alone: toInt() turns a text id into 0.
QList<int> idsOf(const QList<QJsonObject> &notices)
{
    QList<int> out;
    for (const QJsonObject &n : notices)
        out << n.value(QLatin1String("id")).toInt();
    return out;
}

} // namespace

// Qt Test runs init and cleanup around each test function and again around each of its data rows,
// so the host and the notices below never carry over from one row to the next.
class TestGroupNoticeListPage final : public QObject {
    Q_OBJECT

    std::unique_ptr<PageHost> h;
    // The list handler reads this member at request time through the captured this pointer. A test
    // that expects a reload to bring something new changes it before triggering the action.
    QJsonArray served;

    ProviderContainer &signedIn()
    {
        return h->signIn();
    }

    // Creates the page and returns once a load has finished, or after five seconds at most. The
    // result of the wait is dropped, so a load that never ends appears as a failure in the
    // caller's own checks.
    GroupNoticeListPage &show(ProviderContainer &c, const QString &groupId = QStringLiteral("group_5"))
    {
        // The model tester created next is a child of the page, so it lives as long as the page
        // and reports broken model signals as test failures during all later reloads.
        auto *page = &h->show(new GroupNoticeListPage(c, groupId, {}, h->newWindow()));
        new QAbstractItemModelTester(page->noticeModel(), QAbstractItemModelTester::FailureReportingMode::QtTest, page);
        (void)testing::turnUntil([page] { return page->finishedLoads() > 0; }, std::chrono::seconds(5));
        return *page;
    }

    // The group, the notices in `served`; changes are accepted unless `refuse` names their path prefix.
    void serve(const QJsonObject &group, const QString &refuse = {})
    {
        // Changes are matched by the prefix "/", which covers any path, while the two GET handlers
        // are bound to their own paths. Refusing a prefix therefore leaves loading untouched.
        FakeService &s = h->session.rest.service;
        for (const char *method : {"POST", "PUT", "DELETE"})
            s.onPrefix(method, QStringLiteral("/"), [refuse](const FakeRequest &r) {
                // A refusal is an envelope with a non-zero code and a message. With refuse set to
                // "/group/notice/", pin, delete and publish are all turned down; with it empty,
                // this branch is skipped.
                if (!refuse.isEmpty() && r.path.startsWith(refuse))
                    return FakeResponse::envelope(1, QJsonValue::Null, QStringLiteral("无权限"));
                return FakeResponse::envelope(0, QJsonValue::Null);
            });
        // The group is captured by value, so the answer stays the same for the whole test even
        // though the caller's object was a temporary.
        s.onPrefix("GET", QStringLiteral("/group/find/"),
                   [group](const FakeRequest &) { return FakeResponse::envelope(0, group); });
        s.onPrefix("GET", QStringLiteral("/group/notice/list/"),
                   [this](const FakeRequest &) { return FakeResponse::envelope(0, served); });
    }

    // Stores the user's own row in the group, with or without the manager flag. Tests call it
    // before show, so that the role is already there when the page looks for it.
    void seedMember(bool manager)
    {
        // The insert runs on the database worker, hence the wait before going on.
        testing::waitFor(h->session.db.worker().run([manager](SqlConnection &c) {
            GroupMemberEntity me = rows::member(kMe, kGroup, kMe, {.showNickName = QStringLiteral("我")});
            me.isManager = manager;
            rows::insert(c, me);
        }));
    }

    // Requests that alter something, in the order the service recorded them. GETs are left out so
    // that loads and reloads do not disturb the counts.
    QList<FakeRequest> changes() const
    {
        QList<FakeRequest> out;
        for (const FakeRequest &r : h->session.rest.service.requests())
            if (r.method != "GET")
                out << r;
        return out;
    }

    // The cards that show a menu button.
    int menus(const GroupNoticeListPage &page) const
    {
        // A card without a menu button has an empty menu rectangle in its layout, which is how a
        // painted card tells the two cases apart.
        int n = 0;
        for (int row = 0; row < page.noticeModel()->rowCount(); ++row)
            n += page.noticeList()->layoutAt(row).menu.isEmpty() ? 0 : 1;
        return n;
    }

    // Contents in row order, read from the model and not from the page's notices, so a comparison
    // covers what the list displays.
    QStringList contents(const GroupNoticeListPage &page) const
    {
        QStringList out;
        for (int row = 0; row < page.noticeModel()->rowCount(); ++row)
            out << page.noticeModel()->rowAt(row).content;
        return out;
    }

    // Presses confirm or cancel in the topmost overlay. The dialog has to be requested first.
    void answerDialog(bool yes)
    {
        OverlayEntry *entry = nullptr;
        // The lookup is part of the condition, so entry is set by the same evaluation that tests
        // it and is not null on the next line.
        TURN_VERIFY((entry = dialogtest::topEntry(h->window.get())) != nullptr);
        dialogtest::clickChild(entry->content(), yes ? QStringLiteral("modalConfirm") : QStringLiteral("modalCancel"));
    }

private slots:
    void init()
    {
        // Without animations, overlays have no transitions for the checks on open and closed
        // sheets to wait out.
        OverlayLayer::setAnimationsEnabled(false);
        h = std::make_unique<PageHost>(QSize(420, 720), kMe);
        // Notice 2 is pinned and sorts first, so the page shows 2, 1, 3. Tests that use at(1)
        // therefore act on notice 1, which is not pinned.
        served = QJsonDocument::fromJson(R"([{"id":1,"content":"一"},{"id":2,"content":"二","isTop":true},
            {"id":3,"content":"三"}])").array();
    }
    // Drops the host after each run, also after a failed one, before init builds the next.
    void cleanup() { h.reset(); }

    // The rows cover both spellings of ownership and the one accepted source of the manager role:
    // the locally stored member row.
    void rolesDecideWhoManages_data()
    {
        QTest::addColumn<QByteArray>("group");
        QTest::addColumn<int>("localRow"); // 0 none, 1 plain member, 2 manager
        QTest::addColumn<bool>("owner");
        QTest::addColumn<bool>("manager");
        QTest::newRow("owner by ownerId") << QByteArray(R"({"ownerId":"100"})") << 1 << true << false;
        // The id is a number here and text in the row above; both have to match the user "100". No
        // member row is stored, so ownership must follow from the group answer alone.
        QTest::newRow("owner by owner.id") << QByteArray(R"({"owner":{"id":100}})") << 0 << true << false;
        QTest::newRow("manager by own row") << QByteArray(R"({"ownerId":"1"})") << 2 << false << true;
        // An isManager flag inside the group answer must not grant rights, since it does not come
        // from the user's own member row.
        QTest::newRow("manager flag elsewhere gives nothing") << QByteArray(R"({"ownerId":"1","isManager":true})")
                                                              << 0 << false << false;
        QTest::newRow("plain member") << QByteArray(R"({"ownerId":"1"})") << 1 << false << false;
    }
    // Owner and manager see "+" and a menu on every card; a member sees neither.
    void rolesDecideWhoManages()
    {
        QFETCH(QByteArray, group);
        QFETCH(int, localRow);
        QFETCH(bool, owner);
        QFETCH(bool, manager);
        ProviderContainer &c = signedIn();
        // With 0 no row is written at all, which differs from 1, where a row exists but has no
        // manager flag.
        if (localRow)
            seedMember(localRow == 2);
        serve(QJsonDocument::fromJson(group).object());
        GroupNoticeListPage &page = show(c);
        QCOMPARE(page.isOwner(), owner);
        QCOMPARE(page.isManager(), manager);
        QCOMPARE(page.publishButton()->isVisibleTo(h->window.get()), owner || manager);
        // Three is the number of notices set in init: with rights each card has a menu, without
        // them none has.
        QCOMPARE(menus(page), owner || manager ? 3 : 0);
        // Called directly, past the hidden button, to prove that the page itself refuses to open
        // the sheet for a plain member.
        page.showPublishSheet();
        QCOMPARE(page.publishSheet() != nullptr, owner || manager);
    }

    void listsPinnedFirstWithCardDetails()
    {
        ProviderContainer &c = signedIn();
        // isAtAll arrives as the number 1 here and as true in other tests; both must count as set.
        served = QJsonDocument::fromJson(R"([{"id":1,"content":"一","createTime":1709287500},
            {"id":2,"content":"二","isTop":true,"isAtAll":1,"publisherNickName":"群主"},{"id":3,"content":"三"}])")
                     .array();
        serve(obj(R"({"ownerId":"1"})"));
        GroupNoticeListPage &page = show(c);
        // Pinned notices move to the front and the others keep the order of the answer, so 1, 2, 3
        // becomes 2, 1, 3.
        QCOMPARE(idsOf(page.notices()), (QList<int>{2, 1, 3}));
        QCOMPARE(contents(page), (QStringList{QStringLiteral("二"), QStringLiteral("一"), QStringLiteral("三")}));
        const GroupNoticeModel &model = *page.noticeModel();
        QCOMPARE(model.rowAt(0).publisher, QStringLiteral("群主"));
        QVERIFY(model.rowAt(0).pinned && model.rowAt(0).atAll);
        QVERIFY(!model.rowAt(1).pinned && !model.rowAt(1).atAll);
        // Notice 2 has two badges, one for being pinned and one for addressing everyone; notice 1
        // is neither and has none.
        QCOMPARE(page.noticeList()->layoutAt(0).badges.size(), 2);
        QCOMPARE(page.noticeList()->layoutAt(1).badges.size(), 0);
        // Only the notice with a time has a time line.
        QVERIFY(model.rowAt(0).time.isEmpty());
        QVERIFY(!model.rowAt(1).time.isEmpty());
        QVERIFY(page.noticeList()->layoutAt(0).time.isEmpty());
        QVERIFY(!page.noticeList()->layoutAt(1).time.isEmpty());
        // The list is painted: no widget stands for a card.
        QVERIFY(page.noticeList()->viewport()->findChildren<QWidget *>().isEmpty());
    }

    void emptyListShowsItsText()
    {
        ProviderContainer &c = signedIn();
        // An empty list is a successful answer with no rows, so the text must come from the count
        // and not from an error.
        served = {};
        serve(obj(R"({"ownerId":"1"})"));
        GroupNoticeListPage &page = show(c);
        auto *empty = page.findChild<QLabel *>(QStringLiteral("noticeEmpty"));
        QVERIFY(empty && empty->isVisibleTo(h->window.get()));
    }

    // Owner and manager alike: the sheet refuses blank text, then sends both switches.
    void publishFromTheSheet_data()
    {
        QTest::addColumn<bool>("asOwner");
        QTest::newRow("owner") << true;
        QTest::newRow("manager") << false;
    }
    void publishFromTheSheet()
    {
        QFETCH(bool, asOwner);
        ProviderContainer &c = signedIn();
        // The owner case stores a plain row, so the right to publish can come from ownerId alone;
        // the manager case stores the flag and names another owner.
        seedMember(!asOwner);
        serve(asOwner ? obj(R"({"ownerId":"100"})") : obj(R"({"ownerId":"1"})"));
        GroupNoticeListPage &page = show(c);
        // The notifier is a shared instance. Attaching the spy after show keeps the first load out
        // of its count.
        QSignalSpy told(&GroupNoticeNotifier::instance(), &GroupNoticeNotifier::noticesChanged);
        QTest::mouseClick(page.publishButton(), Qt::LeftButton);
        QVERIFY(page.publishSheet());
        QWidget *sheet = page.publishSheet()->content();
        auto *field = sheet->findChild<QPlainTextEdit *>(QStringLiteral("noticeField"));
        QVERIFY(field);
        // Spaces alone count as blank. The toast is compared without waiting, the sheet must
        // remain open, and no request may have gone out.
        field->setPlainText(QStringLiteral("   "));
        dialogtest::clickChild(sheet, QStringLiteral("发布公告"));
        QCOMPARE(PageHost::toastText(), QStringLiteral("公告内容不能为空"));
        QVERIFY(page.publishSheet());
        QCOMPARE(changes().size(), 0);

        // The spaces around the text are there to be trimmed: the body compared below holds the
        // bare text.
        field->setPlainText(QStringLiteral("  周五开会  "));
        QTest::mouseClick(sheet->findChild<QWidget *>(QStringLiteral("noticeTop")), Qt::LeftButton);
        QTest::mouseClick(sheet->findChild<QWidget *>(QStringLiteral("noticeAtAll")), Qt::LeftButton);
        // Added before the click, because publishing triggers a reload that reads `served`. The
        // three notices plus this one give the four expected at the end.
        served.append(obj(R"({"id":9,"content":"周五开会"})"));
        dialogtest::clickChild(sheet, QStringLiteral("发布公告"));
        TURN_COMPARE(PageHost::toastText(), QStringLiteral("发布成功"));
        TURN_VERIFY(page.publishSheet() == nullptr);
        const QList<FakeRequest> sent = changes();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().path, QStringLiteral("/group/notice/publish"));
        // Whole objects are compared, so an additional field in the body fails the test just as a
        // missing one does.
        QCOMPARE(sent.first().json().toObject(),
                 obj(R"({"groupId":5,"content":"周五开会","isTop":true,"isAtAll":true})"));
        TURN_COMPARE(page.notices().size(), 4);
        QCOMPARE(told.size(), 1);
        // The signal carries the bare id "5", although the page was opened with "group_5".
        QCOMPARE(told.first().first().toString(), kGroup);
    }

    // Characters as the user sees them: an emoji, even one joined from several, is one.
    void contentIsCappedAt500_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("typed");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<int>("kept");
        QTest::newRow("letters over") << "a" << 501 << "500/500" << 500;
        // This emoji takes two UTF-16 units, so 500 of them make a QString of length 1000. A cap
        // based on QString::size() would cut the text in half.
        QTest::newRow("emoji at the cap") << QString::fromUtf8("😀") << 500 << "500/500" << 500;
        QTest::newRow("emoji over") << QString::fromUtf8("😀") << 501 << "500/500" << 500;
        // Three emoji joined by two zero-width joiners take eight units. Three copies are 24 units
        // long and still count as 3.
        QTest::newRow("joined emoji") << QString::fromUtf8("👨‍👩‍👧") << 3 << "3/500" << 3;
    }
    void contentIsCappedAt500()
    {
        QFETCH(QString, unit);
        QFETCH(int, typed);
        QFETCH(QString, counter);
        QFETCH(int, kept);
        ProviderContainer &c = signedIn();
        serve(obj(R"({"ownerId":"100"})"));
        GroupNoticeListPage &page = show(c);
        page.showPublishSheet();
        auto *field = page.publishSheet()->content()->findChild<QPlainTextEdit *>(QStringLiteral("noticeField"));
        field->setPlainText(unit.repeated(typed));
        // Checked right after setPlainText, so the cut has to happen within the text change
        // itself. The kept text must also end on a whole character: a split emoji would not equal
        // the repeated unit.
        QCOMPARE(field->toPlainText(), unit.repeated(kept));
        QCOMPARE(page.publishSheet()->content()->findChild<QLabel *>(QStringLiteral("noticeCounter"))->text(), counter);
    }

    // "发布公告" while a pin still waits for the service: the sheet and its text stay, and the
    // notice goes once the pin has its answer; a sheet closed while waiting sends nothing.
    void publishWaitsForTheActionUnderWay_data()
    {
        QTest::addColumn<bool>("closeWhileWaiting");
        QTest::newRow("waits, then sends") << false;
        QTest::newRow("closed while waiting") << true;
    }
    void publishWaitsForTheActionUnderWay()
    {
        QFETCH(bool, closeWhileWaiting);
        ProviderContainer &c = signedIn();
        serve(obj(R"({"ownerId":"100"})"));
        // Set after serve, to replace its immediate answer for this path. The delay keeps the pin
        // unanswered through the 50 ms wait further down.
        h->session.rest.service.on("PUT", QStringLiteral("/group/notice/top"), [](const FakeRequest &) {
            return FakeResponse::envelope(0, QJsonValue::Null).withDelay(1500);
        });
        GroupNoticeListPage &page = show(c);
        page.toggleTopNotice(page.notices().at(1));
        // Waits until the pin has reached the service. Publishing earlier would not prove that it
        // queues behind an action already under way.
        TURN_COMPARE(changes().size(), 1);
        QTest::mouseClick(page.publishButton(), Qt::LeftButton);
        // A guarded pointer, since the entry may be deleted once the sheet closes; the last check
        // accepts either a deleted or a closed entry.
        QPointer<OverlayEntry> sheetEntry = page.publishSheet();
        QVERIFY(sheetEntry);
        QWidget *sheet = sheetEntry->content();
        sheet->findChild<QPlainTextEdit *>(QStringLiteral("noticeField"))->setPlainText(QStringLiteral("周五开会"));
        dialogtest::clickChild(sheet, QStringLiteral("发布公告"));
        QTest::qWait(50);
        QVERIFY(sheetEntry && !sheetEntry->isClosed());
        QCOMPARE(sheet->findChild<QPlainTextEdit *>(QStringLiteral("noticeField"))->toPlainText(),
                 QStringLiteral("周五开会"));
        // Still the pin alone: the publish click has been taken but nothing sent.
        QCOMPARE(changes().size(), 1);
        if (closeWhileWaiting)
            QTest::mouseClick(sheet->findChild<QToolButton *>(QStringLiteral("noticeSheetClose")), Qt::LeftButton);
        // This toast marks the pin's answer, the moment from which a waiting publish may go out.
        TURN_VERIFY(PageHost::toastText() == QStringLiteral("已将该公告设为置顶"));
        if (closeWhileWaiting) {
            // Gives a wrongly kept publish time to leave before the count is checked; testing at
            // once could pass too early.
            QTest::qWait(50);
            QCOMPARE(changes().size(), 1);
            return;
        }
        TURN_COMPARE(PageHost::toastText(), QStringLiteral("发布成功"));
        const QList<FakeRequest> sent = changes();
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.last().path, QStringLiteral("/group/notice/publish"));
        TURN_VERIFY(!sheetEntry || sheetEntry->isClosed());
    }

    // A tap on a card's menu button opens that notice's menu; its entry pins the notice.
    void menuButtonOpensTheCardsMenu()
    {
        ProviderContainer &c = signedIn();
        serve(obj(R"({"ownerId":"100"})"));
        GroupNoticeListPage &page = show(c);
        GroupNoticeView *list = page.noticeList();
        // Row 1 is notice 1. Cards are painted, so there is no button widget to find: the click
        // goes to the viewport at the centre of the rectangle from the layout.
        const QRect menu = list->layoutAt(1).menu;
        QVERIFY(!menu.isEmpty());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, menu.center());
        AppMenu *shown = nullptr;
        TURN_VERIFY((shown = h->window->findChild<AppMenu *>()) != nullptr && shown->isVisible());
        QStringList entries;
        QAction *pin = nullptr;
        for (QAction *a : shown->actions()) {
            entries << a->text();
            if (a->text() == QStringLiteral("置顶公告"))
                pin = a;
        }
        // Besides fixing the entries and their order, this guards the next line: pin is null if
        // its entry is missing, and a failed comparison leaves the test here.
        QCOMPARE(entries, (QStringList{QStringLiteral("置顶公告"), QStringLiteral("删除公告")}));
        pin->trigger();
        TURN_COMPARE(PageHost::toastText(), QStringLiteral("已将该公告设为置顶"));
        QCOMPARE(changes().first().json().toObject(), obj(R"({"groupId":5,"noticeId":1,"isTop":true})"));
        // Beside the button, a tap opens nothing.
        shown->close();
        testing::settleEvents();
        // The layout is read again, as the pin may have caused a reload since the first click.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->layoutAt(1).content.center());
        testing::settleEvents();
        // A closed menu object may still exist for a while, so the check is that none is visible,
        // not that none is found.
        for (AppMenu *m : h->window->findChildren<AppMenu *>())
            QVERIFY(!m->isVisible());
    }

    // A reload applies the new list as keyed steps: the pin moves a row and repaints the two it touched.
    void reloadMovesRowsInPlace()
    {
        ProviderContainer &c = signedIn();
        serve(obj(R"({"ownerId":"100"})"));
        GroupNoticeListPage &page = show(c);
        // The spies are attached after the first load, so that filling the empty model is not
        // counted.
        QSignalSpy resets(page.noticeModel(), &QAbstractItemModel::modelReset);
        QSignalSpy moves(page.noticeModel(), &QAbstractItemModel::rowsMoved);
        QSignalSpy inserts(page.noticeModel(), &QAbstractItemModel::rowsInserted);
        // Notice 1 becomes pinned and notice 2 loses its pin, so the sorted order goes from 2, 1,
        // 3 to 1, 2, 3. The same ids remain, which is why no insert is expected.
        served = QJsonDocument::fromJson(R"([{"id":1,"content":"一","isTop":true},{"id":2,"content":"二"},
            {"id":3,"content":"三"}])").array();
        page.toggleTopNotice(page.notices().at(1));
        // The first load came from show; the second is the reload after the pin.
        TURN_COMPARE(page.finishedLoads(), 2);
        QCOMPARE(contents(page), (QStringList{QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")}));
        QVERIFY(page.noticeModel()->rowAt(0).pinned);
        QVERIFY(!page.noticeModel()->rowAt(1).pinned);
        QCOMPARE(resets.size(), 0);
        QCOMPARE(inserts.size(), 0);
        // Only a lower bound, because moving 1 up and moving 2 down lead to the same order.
        QVERIFY(moves.size() >= 1);
    }

    void pinAndUnpin_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("toast");
        // index 0 is the pinned notice 2 after sorting.
        QTest::newRow("unpin") << 0 << QByteArray(R"({"groupId":5,"noticeId":2,"isTop":false})")
                               << QStringLiteral("已取消置顶");
        QTest::newRow("pin") << 1 << QByteArray(R"({"groupId":5,"noticeId":1,"isTop":true})")
                             << QStringLiteral("已将该公告设为置顶");
    }
    // The page sends the opposite of the notice's present state: at index 0 notice 2 is pinned, so
    // isTop is false; at index 1 notice 1 is not, so it is true. The user acts as manager here,
    // not as owner.
    void pinAndUnpin()
    {
        QFETCH(int, index);
        QFETCH(QByteArray, body);
        QFETCH(QString, toast);
        ProviderContainer &c = signedIn();
        seedMember(true);
        serve(obj(R"({"ownerId":"1"})"));
        GroupNoticeListPage &page = show(c);
        QSignalSpy told(&GroupNoticeNotifier::instance(), &GroupNoticeNotifier::noticesChanged);
        page.toggleTopNotice(page.notices().at(index));
        TURN_COMPARE(PageHost::toastText(), toast);
        const QList<FakeRequest> sent = changes();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().method, QByteArray("PUT"));
        QCOMPARE(sent.first().path, QStringLiteral("/group/notice/top"));
        QCOMPARE(sent.first().json().toObject(), QJsonDocument::fromJson(body).object());
        // A successful change leads to one reload and one signal to listeners.
        TURN_COMPARE(page.finishedLoads(), 2);
        QCOMPARE(told.size(), 1);
    }

    void deleteAsksFirst_data()
    {
        // A QJsonValue column lets the same test carry a number in one row and text in the other.
        QTest::addColumn<QJsonValue>("id");
        QTest::addColumn<QByteArray>("rawPath");
        QTest::newRow("numeric id") << QJsonValue(7) << QByteArray("/group/notice/delete/5/7");
        // The slashes and the question mark must be percent-encoded. Left as they are, they would
        // split the id into several path segments and start a query.
        QTest::newRow("text id is one encoded segment")
            << QJsonValue(QStringLiteral("a/../b?c")) << QByteArray("/group/notice/delete/5/a%2F..%2Fb%3Fc");
    }
    void deleteAsksFirst()
    {
        QFETCH(QJsonValue, id);
        QFETCH(QByteArray, rawPath);
        ProviderContainer &c = signedIn();
        served = QJsonArray{QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("content"), QStringLiteral("旧")}}};
        serve(obj(R"({"ownerId":"100"})"));
        GroupNoticeListPage &page = show(c);
        // The first round cancels and the second confirms, so one test shows that the request
        // depends on the answer. The short wait gives a request sent in spite of the cancel time
        // to be recorded.
        page.deleteNotice(page.notices().first());
        answerDialog(false);
        QTest::qWait(20);
        QCOMPARE(changes().size(), 0);

        page.deleteNotice(page.notices().first());
        answerDialog(true);
        TURN_COMPARE(PageHost::toastText(), QStringLiteral("已删除该公告"));
        const QList<FakeRequest> sent = changes();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().method, QByteArray("DELETE"));
        // Compared in raw form, because a decoded path would hide whether the id was encoded.
        QCOMPARE(sent.first().rawPath, rawPath);
    }

    void serviceRefusalKeepsTheList_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("toast");
        QTest::newRow("pin") << QStringLiteral("pin") << QStringLiteral("操作失败: 无权限");
        QTest::newRow("delete") << QStringLiteral("delete") << QStringLiteral("删除失败: 无权限");
        QTest::newRow("publish") << QStringLiteral("publish") << QStringLiteral("发布失败: 无权限");
    }
    void serviceRefusalKeepsTheList()
    {
        QFETCH(QString, action);
        QFETCH(QString, toast);
        ProviderContainer &c = signedIn();
        // The prefix covers the paths of all three actions, so the rows differ just in how the
        // action is started and in the toast's opening words; the service's own message follows
        // the colon.
        serve(obj(R"({"ownerId":"100"})"), QStringLiteral("/group/notice/"));
        GroupNoticeListPage &page = show(c);
        QSignalSpy told(&GroupNoticeNotifier::instance(), &GroupNoticeNotifier::noticesChanged);
        // A copy of the list as loaded, kept for the comparison after the refusal.
        const QList<QJsonObject> before = page.notices();
        if (action == QStringLiteral("pin")) {
            page.toggleTopNotice(before.at(1));
        } else if (action == QStringLiteral("delete")) {
            page.deleteNotice(before.at(1));
            answerDialog(true);
        } else {
            page.showPublishSheet();
            QWidget *sheet = page.publishSheet()->content();
            sheet->findChild<QPlainTextEdit *>(QStringLiteral("noticeField"))->setPlainText(QStringLiteral("x"));
            dialogtest::clickChild(sheet, QStringLiteral("发布公告"));
        }
        TURN_COMPARE(PageHost::toastText(), toast);
        QVERIFY(page.notices() == before);
        // The count stays at the first load and the notifier stays silent: a refused change
        // neither reloads nor tells others.
        QCOMPARE(page.finishedLoads(), 1);
        QCOMPARE(told.size(), 0);
        if (action == QStringLiteral("publish")) {
            // Nothing typed is lost: the sheet stays with its text, ready to send again.
            QVERIFY(page.publishSheet());
            QWidget *sheet = page.publishSheet()->content();
            QCOMPARE(sheet->findChild<QPlainTextEdit *>(QStringLiteral("noticeField"))->toPlainText(),
                     QStringLiteral("x"));
            // The button has to be usable again after the failure, or the kept text could not be
            // sent without reopening the sheet.
            QVERIFY(sheet->findChild<QPushButton *>(QStringLiteral("发布公告"))->isEnabled());
        }
    }

    // A reload that fails after an action leaves the earlier list on screen.
    void failedReloadKeepsTheList()
    {
        ProviderContainer &c = signedIn();
        serve(obj(R"({"ownerId":"100"})"));
        GroupNoticeListPage &page = show(c);
        const QList<QJsonObject> before = page.notices();
        // Replaces the list handler after the first load has succeeded. The pin is still accepted,
        // so it is the reload alone that fails.
        h->session.rest.service.onPrefix("GET", QStringLiteral("/group/notice/list/"), [](const FakeRequest &) {
            return FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("忙"));
        });
        page.toggleTopNotice(before.at(1));
        // A failed load counts as finished too; without that this wait would not end. It also
        // means the counter alone says nothing about success.
        TURN_COMPARE(page.finishedLoads(), 2);
        QVERIFY(page.notices() == before);
    }

    void screenshots()
    {
        ProviderContainer &c = signedIn();
        // The notices mix a creation time given as a number, one given as text and one left out,
        // so the pictures show cards with full details beside a bare one.
        served = QJsonDocument::fromJson(R"([{"id":1,"content":"本周六上午十点在三楼会议室开会，请大家准时参加。",
            "publisherNickName":"管理员小王","createTime":1709287500},
            {"id":2,"content":"群内禁止发广告，违者移出。","isTop":true,"isAtAll":true,"publisherNickName":"群主老李",
            "createTime":"1709201100000"},{"id":3,"content":"欢迎新成员！"}])")
                     .array();
        // The user must be the owner, or showPublishSheet would open nothing and the second
        // picture would lack the sheet.
        serve(obj(R"({"ownerId":"100"})"));
        for (const bool dark : {false, true}) {
            // The theme is set before the page is created, and each pass shows a new page, so
            // nothing from the light pass is reused in the dark one.
            AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
            GroupNoticeListPage &page = show(c);
            QVERIFY(testing::saveScreenshot(*h->window, dark ? QStringLiteral("group_notice_list_dark")
                                                        : QStringLiteral("group_notice_list_light")));
            page.showPublishSheet();
            QVERIFY(testing::saveScreenshot(*h->window, dark ? QStringLiteral("group_notice_publish_dark")
                                                        : QStringLiteral("group_notice_publish_light")));
        }
        // The theme belongs to the application, which outlives this test, so light is put back for
        // whatever runs next.
        AppThemes::apply(*qApp, AppThemes::lightTheme());
    }
};

// Supplies main with the application object that widgets need. The class with Q_OBJECT is defined
// in a source file, so its generated moc code has to be included after it.
QTEST_MAIN(TestGroupNoticeListPage)
#include "test_group_notice_list_page.moc"
