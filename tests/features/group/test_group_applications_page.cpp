/*
 * Drives the group applications page end to end: a PageHost supplies window, session and fake
 * service, serve() scripts the answers, and show() opens the page and waits for its first loads.
 * The tests then click, scroll, wheel or drag, and compare what the models and labels show with
 * the requests the service recorded. Progress is followed through the page's counters of finished
 * loads and actions, so the numbers in a test build on each other and an extra load anywhere
 * shifts those after it. A test signs in first, then serves, then shows, because the page starts
 * loading as it opens. Two data-driven tests and the invitation views check the pure row functions
 * without opening a page.
 */
#include "core/common/async.h"
#include "core/common/json_read.h"
#include "core/theme/app_themes.h"
#include "features/contacts/providers/contact_badge_notifier.h"
#include "features/group/pages/group_applications_page.h"
#include "features/group/widgets/group_application_list.h"
#include "features/message/providers/message_providers.h"
#include "shared/widgets/app_refresh_indicator.h"
#include "shared/widgets/list_gesture_controller.h"
#include "support/page_host.h"
#include "support/pictures.h"
#include "support/rows.h"
#include "support/wait_for.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QListView>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>

using namespace GroupApplicationRows;

namespace {

// The signed-in user. Records give this id both as the number 100 and as the text "100", and both
// must be recognised as the same person.
const QString kMe = QStringLiteral("100");
// Addressed to kMe and still waiting by its inviteeStatus. Its group id 9 is what the join tests
// look for as the conversation "group_9".
const char *const kWaitingInvite = R"({"id":7,"inviteeId":"100","inviteeStatus":1,"groupId":9,"groupName":"读书会"})";

// Text that is not an object gives an empty one, the same as "{}", so a broken literal behaves
// like a record without fields.
QJsonObject obj(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

QJsonArray arr(const char *text)
{
    return QJsonDocument::fromJson(text).array();
}

// The total is given separately and may exceed the number of records. That is how a test announces
// further pages, for example 20 records with a total of 25.
QJsonObject page(const QJsonArray &records, qint64 total)
{
    return QJsonObject{{QStringLiteral("records"), records}, {QStringLiteral("total"), total}};
}

// n waiting join requests with ids from `first`.
QJsonArray requests(int first, int n)
{
    // requests(21, 5) gives the ids 21 to 25, so pages can be joined without gaps or repeats, and
    // n = 0 gives an empty list. No status is set, which counts as waiting.
    QJsonArray out;
    for (int i = first; i < first + n; ++i)
        out << QJsonObject{{QStringLiteral("id"), i}, {QStringLiteral("recvNickName"), QStringLiteral("群%1").arg(i)},
                           {QStringLiteral("sendNickName"), QStringLiteral("小红")}};
    return out;
}

} // namespace

// These let QTest columns and QFETCH carry the two enums. The macro has to stand outside any
// namespace and before the first addColumn<Kind>().
Q_DECLARE_METATYPE(GroupApplicationRows::Kind)
Q_DECLARE_METATYPE(GroupApplicationRows::Action)

class TestGroupApplicationsPage final : public QObject {
    Q_OBJECT

    std::unique_ptr<PageHost> h;

    // Comes first in a page test, since show() needs the container it returns. The host behind it
    // lives from init() to cleanup().
    ProviderContainer &signedIn()
    {
        return h->signIn();
    }

    // Opens the page and runs the event loop until the given number of loads has finished, four by
    // default for the lists fetched at the start. The answers must already be set up with serve().
    // Running out of the five seconds is not reported here, so it appears as a mismatch in the
    // checks that follow.
    GroupApplicationsPage &show(ProviderContainer &c, int loads = 4)
    {
        auto *p = &h->show(new GroupApplicationsPage(c, {}, h->newWindow()));
        (void)testing::turnUntil([p, loads] { return p->finishedLoads() >= loads; }, std::chrono::seconds(5));
        return *p;
    }

    // Request pages by tab and page number, the invitation list and the pending pages; the rest answers empty.
    struct Served {
        // Left empty, it stands for an empty page with total 0. Returning Undefined makes the
        // service answer with code 500, which is how a test scripts a failed load.
        std::function<QJsonValue(const QString &tab, int pageNo)> requestPage;
        // Sent as it is, so a test may give a bare array or an object with a "data" key. Undefined
        // again means a 500 answer.
        QJsonValue invites = QJsonArray();
        // Follows the same rules as requestPage, but has no tab to tell apart.
        std::function<QJsonValue(int pageNo)> pendingPage;
        // Shared by the eight action paths; a value other than 0 makes the service refuse them.
        int actionCode = 0;
    };
    // The handlers keep copies of the struct, so changing a Served after this call has no effect.
    // A test that needs different answers later either captures a shared flag, as failedLoads()
    // does, or registers new handlers, as dragPullRefreshes() does.
    void serve(Served s)
    {
        FakeService &svc = h->session.rest.service;
        // A catch-all for requests a test has no interest in, such as those under "/home/" that
        // syncRequests() counts. Without it they would depend on how the fake service treats an
        // unknown path.
        for (const char *method : {"GET", "POST", "PUT", "DELETE"})
            svc.onPrefix(method, QStringLiteral("/"),
                         [](const FakeRequest &) { return FakeResponse::envelope(0, QJsonValue::Null); });
        svc.on("GET", QStringLiteral("/group/request/page"), [s](const FakeRequest &r) {
            const QJsonValue v = s.requestPage ? s.requestPage(r.queryValue(QStringLiteral("tab")),
                                                               r.queryValue(QStringLiteral("pageNo")).toInt())
                                               : QJsonValue(page({}, 0));
            // Undefined cannot be sent as JSON, which leaves it free to serve as the mark for a
            // failure.
            return v.isUndefined() ? FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("服务繁忙"))
                                   : FakeResponse::envelope(0, v);
        });
        svc.on("GET", QStringLiteral("/group/invite/request/list"), [s](const FakeRequest &) {
            return s.invites.isUndefined() ? FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("服务繁忙"))
                                           : FakeResponse::envelope(0, s.invites);
        });
        svc.on("GET", QStringLiteral("/group/invite/request/admin/pending/page"), [s](const FakeRequest &r) {
            const QJsonValue v = s.pendingPage ? s.pendingPage(r.queryValue(QStringLiteral("pageNo")).toInt())
                                               : QJsonValue(page({}, 0));
            return v.isUndefined() ? FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("服务繁忙"))
                                   : FakeResponse::envelope(0, v);
        });
        // Copied out so that the action handlers hold one number and not the whole struct.
        const int code = s.actionCode;
        for (const char *path : {"/group/request/approve", "/group/request/reject", "/group/request/recall",
                                 "/group/invite/request/invitee/approve", "/group/invite/request/invitee/reject",
                                 "/group/invite/request/admin/approve", "/group/invite/request/admin/reject",
                                 "/group/invite/request/recall"})
            svc.on("POST", QString::fromLatin1(path), [code](const FakeRequest &) {
                // The text accompanies a refusal only. failedAction() expects it again at the end
                // of the toast.
                return FakeResponse::envelope(code, QJsonValue::Null, code ? QStringLiteral("已处理过") : QString());
            });
    }

    QList<FakeRequest> requestsTo(const QString &path) const { return h->session.rest.service.requestsTo(path); }

    // Counts requests under "/home/". Opening the page may already have caused some, so a test
    // compares the number before and after an action and does not rely on a fixed value.
    int syncRequests() const
    {
        int n = 0;
        for (const FakeRequest &r : h->session.rest.service.requests())
            n += r.path.startsWith(QLatin1String("/home/")) ? 1 : 0;
        return n;
    }

    // An empty result means the row has no decision to show, which is how the tests recognise a
    // row still waiting.
    static QString labelOf(const GroupApplicationModel *m, int row) { return statusLabel(m->rowAt(row).status); }

    // The buttons are not widgets of their own, so their place is computed from the row's
    // rectangle by the delegate and the viewport is clicked there. The click is sent whether or
    // not the row still offers the button, which lets a test prove that a decided row ignores it.
    static void clickButton(GroupApplicationsPage &p, Kind kind, int row, Action action)
    {
        QListView *list = p.listView(kind);
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          GroupApplicationDelegate::buttonRect(kind, rect, action).center());
    }

    // Maps the five kinds onto the page: the two request lists have a tab each, while the three
    // invitation lists share tab 2 and are told apart by the chip.
    static void showKind(GroupApplicationsPage &p, Kind kind)
    {
        switch (kind) {
        case Kind::receivedRequest:
            p.selectTab(0);
            break;
        case Kind::sentRequest:
            p.selectTab(1);
            break;
        default:
            p.selectTab(2);
            // Received is chip 0, pending chip 1, and sentInvite falls through to chip 2.
            p.selectSubTab(kind == Kind::receivedInvite ? 0 : kind == Kind::pendingInvite ? 1 : 2);
        }
    }

    // One waiting record in every list, each with id 7 (the sent invitation 8, as it shares their list).
    Served oneOfEach(const char *invite = kWaitingInvite)
    {
        // Both request tabs receive the same record, because the tab argument is ignored. The
        // parameter replaces the invitation addressed to me; the one with id 8, sent by user 100,
        // stays.
        Served s;
        s.requestPage = [](const QString &, int) { return QJsonValue(page(requests(7, 1), 1)); };
        s.invites = QJsonArray{obj(invite), obj(R"({"id":8,"inviter":{"id":100},"invitee":{"nickname":"阿杰"}})")};
        s.pendingPage = [](int) { return QJsonValue(page(arr(R"([{"id":7,"groupName":"读书会"}])"), 1)); };
        return s;
    }

private slots:
    // QTest runs this before each test function and again for each data row, so loads, requests
    // and toasts start afresh. The width of 400 is the narrow layout.
    void init()
    {
        h = std::make_unique<PageHost>(QSize(400, 700), kMe);
    }
    // Runs after a failed test as well, so a page left open by an early return is gone before the
    // next host is made.
    void cleanup()
    {
        h.reset();
    }

    // Codes 2, 3 and 4 have labels, and numeric text counts like the number. An empty label is
    // expected both for waiting and for values without a known meaning, so this table does not
    // separate those two.
    void statusLabels_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("label");
        QTest::newRow("absent") << "{}" << "";
        QTest::newRow("waiting") << R"({"status":1})" << "";
        QTest::newRow("agreed") << R"({"status":2})" << "已同意";
        QTest::newRow("numeric text") << R"({"status":"3"})" << "已拒绝";
        QTest::newRow("recalled") << R"({"status":4})" << "已撤回";
        QTest::newRow("not numeric") << R"({"status":"abc"})" << "";
        QTest::newRow("unknown code") << R"({"status":9})" << "";
        QTest::newRow("boolean") << R"({"status":true})" << "";
    }
    void statusLabels()
    {
        QFETCH(QString, record);
        QFETCH(QString, label);
        // The bytes behind qPrintable() live until the end of this statement, which is long enough
        // as the text is parsed within it.
        QCOMPARE(statusLabel(statusOf(obj(qPrintable(record)))), label);
    }

    // The rows fix the order of preference. For a request the title is recvNickName, then
    // groupName, then "群聊"; the message line is the remark, then the reason, then a stock text. A
    // line about a person is left out when no name is known.
    void rowTexts_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("avatar");
        QTest::newRow("request, flat keys")
            << Kind::receivedRequest
            << R"({"recvNickName":"读书会","sendNickName":"小红","remark":"我是小红","groupHeadImage":"http://a"})"
            << "读书会" << QStringList{"申请人: 小红", "我是小红"} << "http://a";
        // The sender and the group picture are read from nested objects here, and must give the
        // same result as the flat keys in the row above.
        QTest::newRow("request, nested keys and no message")
            << Kind::sentRequest
            << R"({"recvNickName":"读书会","sendUser":{"nickname":"小红"},"group":{"headImage":"http://g"}})"
            << "读书会" << QStringList{"申请人: 小红", "申请加入群聊"} << "http://g";
        // With no group picture, the sender's picture is used. No sender name is given either, so
        // the applicant line disappears and the reason stands alone.
        QTest::newRow("request, reason and sender picture")
            << Kind::receivedRequest << R"({"recvNickName":"g","reason":"想加入","sendHeadImage":"s.png"})" << "g"
            << QStringList{"想加入"} << "s.png";
        QTest::newRow("request without recvNickName") << Kind::receivedRequest << R"({"groupName":"读书会"})"
                                                      << "读书会" << QStringList{"申请加入群聊"} << "";
        QTest::newRow("request without any name") << Kind::receivedRequest << "{}" << "群聊"
                                                  << QStringList{"申请加入群聊"} << "";
        QTest::newRow("received invitation")
            << Kind::receivedInvite << R"({"group":{"name":"读书会","headImage":"http://g"},"inviter":{"nickname":"阿杰"}})"
            << "读书会" << QStringList{"邀请人: 阿杰"} << "http://g";
        QTest::newRow("received invitation, no inviter") << Kind::receivedInvite << R"({"groupName":"读书会"})"
                                                         << "读书会" << QStringList{} << "";
        // A sent invitation names the invitee. The inviter is in the record but must not appear,
        // since that is the user looking at the list.
        QTest::newRow("sent invitation")
            << Kind::sentInvite << R"({"inviteeNickName":"阿杰","inviterNickName":"我"})" << "群聊"
            << QStringList{"被邀请: 阿杰"} << "";
        // Both names are known, yet no lines are expected, unlike the received and sent
        // invitations.
        QTest::newRow("pending invitation")
            << Kind::pendingInvite << R"({"groupName":"读书会","inviterNickName":"阿杰","inviteeNickName":"小红"})"
            << "读书会" << QStringList{} << "";
    }
    void rowTexts()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, record);
        QFETCH(QString, title);
        QFETCH(QStringList, lines);
        QFETCH(QString, avatar);
        const RowTexts t = textsOf(kind, obj(qPrintable(record)));
        QCOMPARE(t.title, title);
        QCOMPARE(t.lines, lines);
        QCOMPARE(t.avatar, avatar);
    }

    // Received: addressed to me and still waiting by "inviteeStatus", else "status"; sent: by me, any status.
    void invitationViews()
    {
        // The records vary one thing at a time: flat or nested ids, ids and statuses as number or
        // text, and a missing status. The bare 5 at the end is not an object and must not turn up
        // in either view.
        const QList<QJsonObject> all = json::objectsOf(arr(R"([
            {"id":1,"inviteeId":100,"inviteeStatus":1,"status":2},
            {"id":2,"invitee":{"id":"100"},"status":1},
            {"id":3,"inviteeId":"100","status":2},
            {"id":4,"inviteeId":"100","inviteeStatus":"1"},
            {"id":5,"inviteeId":"101","status":1,"inviterId":100},
            {"id":6,"inviter":{"id":"100"},"status":4},
            {"id":7,"inviteeId":"100"},
            5
        ])"));
        // Keeps the order of the list, so the comparisons below also check that a view does not
        // rearrange its records.
        const auto ids = [](const QList<QJsonObject> &list) {
            QList<int> out;
            for (const QJsonObject &r : list)
                out << r.value(QLatin1String("id")).toInt();
            return out;
        };
        // Record 1 is in because inviteeStatus 1 wins over status 2, record 4 because "1" counts
        // as 1, and record 7 because no status means waiting. Record 3 is already decided, 5 is
        // addressed to 101, and 6 names no invitee.
        QCOMPARE(ids(receivedInvites(all, kMe)), (QList<int>{1, 2, 4, 7}));
        QCOMPARE(ids(sentInvites(all, kMe)), (QList<int>{5, 6}));
        QVERIFY(receivedInvites(all, QString()).isEmpty());
        // Most records name no inviter. If a missing id were allowed to equal an empty user id,
        // they would all be listed as sent by me.
        QVERIFY(sentInvites(all, QString()).isEmpty());
    }

    // The start loads all four lists once, the tabs count them, and the badge is cleared.
    void startTabsAndChips()
    {
        ProviderContainer &c = signedIn();
        // One count of each sort is raised before the page opens. Afterwards the group count must
        // be 0 and the friend count still 1, so the page clears its own badge and leaves the other
        // alone.
        contactBadgeProvider(c).incrementGroupApplications();
        contactBadgeProvider(c).incrementFriendRequests();
        Served s;
        // The two tabs answer in different shapes, one with "records" and one with "data", and the
        // page has to read both.
        s.requestPage = [](const QString &tab, int) {
            return tab == QLatin1String("recv") ? QJsonValue(page(requests(1, 2), 2))
                                                : QJsonValue(QJsonObject{{"data", requests(50, 1)}, {"total", 1}});
        };
        // Of these, record 1 waits for me, record 2 is already accepted and record 3 was sent by
        // me. One received and one sent invitation remain.
        s.invites = QJsonObject{{"data", arr(R"([{"id":1,"inviteeId":100,"inviteeStatus":1},
                                                 {"id":2,"inviteeId":100,"inviteeStatus":2},
                                                 {"id":3,"inviterId":100}])")}};
        s.pendingPage = [](int) { return QJsonValue(page(arr(R"([{"id":9},{"id":10},{"id":11}])"), 3)); };
        serve(s);
        GroupApplicationsPage &p = show(c);
        QCOMPARE(p.tabText(0), QStringLiteral("收到申请(2)"));
        QCOMPARE(p.tabText(1), QStringLiteral("发出申请(1)"));
        QCOMPARE(p.tabText(2), QStringLiteral("群邀请(4)"));
        QCOMPARE(p.chipText(1), QStringLiteral("待审核(3)"));
        // Polled, because the badge may be cleared after the loads have finished. The friend count
        // can then be compared directly.
        TURN_COMPARE(contactBadgeProvider(c).value().groupApplicationsCount, qint64(0));
        QCOMPARE(contactBadgeProvider(c).value().friendRequestsCount, qint64(1));
        const QList<FakeRequest> pages = requestsTo(QStringLiteral("/group/request/page"));
        QCOMPARE(pages.size(), 2);
        QStringList tabs;
        for (const FakeRequest &r : pages) {
            tabs << r.queryValue(QStringLiteral("tab"));
            QCOMPARE(r.queryValue(QStringLiteral("pageNo")), QStringLiteral("1"));
            QCOMPARE(r.queryValue(QStringLiteral("pageSize")), QStringLiteral("20"));
        }
        // The two tabs are loaded side by side, so the order in which their requests arrive is not
        // fixed.
        tabs.sort();
        QCOMPARE(tabs, (QStringList{"recv", "send"}));
        QCOMPARE(requestsTo(QStringLiteral("/group/invite/request/list")).size(), 1);
        QCOMPARE(requestsTo(QStringLiteral("/group/invite/request/admin/pending/page")).size(), 1);

        // One stop on the walk through the page: the tab and chip to click, the kind that must
        // then be shown, and its number of rows.
        struct Step {
            int tab;
            int sub;
            Kind shown;
            int rows;
        };
        for (const Step &step : {Step{0, 0, Kind::receivedRequest, 2}, Step{1, 0, Kind::sentRequest, 1},
                                 Step{2, 0, Kind::receivedInvite, 1}, Step{2, 1, Kind::pendingInvite, 3},
                                 Step{2, 2, Kind::sentInvite, 1}}) {
            // Real clicks on the named widgets, so the tab bar and the chips are tested along with
            // the selection behind them.
            QTest::mouseClick(p.findChild<QWidget *>(QStringLiteral("groupApplicationsTab%1").arg(step.tab)),
                              Qt::LeftButton);
            // The chips belong to the invitations tab. For other stops the sub value is unused and
            // no chip is clicked.
            if (step.tab == 2)
                QTest::mouseClick(
                    p.findChild<QAbstractButton *>(QStringLiteral("groupApplicationsChip%1").arg(step.sub)),
                    Qt::LeftButton);
            QCOMPARE(p.shownKind(), step.shown);
            QCOMPARE(p.chipsShown(), step.tab == 2);
            QCOMPARE(p.findChild<QWidget *>(QStringLiteral("groupApplicationsChip0"))->isVisible(), step.tab == 2);
            // Comparing the widgets themselves shows that the list is in view and not the empty
            // state in its place.
            QCOMPARE(p.shownContent(), p.listView(step.shown));
            QCOMPARE(p.model(step.shown)->rowCount(), step.rows);
        }
        // Lists that hold rows are not asked again by tab changes.
        QCOMPARE(requestsTo(QStringLiteral("/group/request/page")).size(), 2);
        QCOMPARE(requestsTo(QStringLiteral("/group/invite/request/admin/pending/page")).size(), 1);
    }

    // Empty lists: each tab's own text, and a tab change reloads an empty paged list.
    void emptyStatesAndReloads()
    {
        // Follows finishedLoads() through a fixed walk over the tabs. The four loads at the start
        // are the base, and each later number says which step asked the service again.
        ProviderContainer &c = signedIn();
        serve({});
        GroupApplicationsPage &p = show(c);
        QCOMPARE(p.emptyText(), QStringLiteral("您还未收到群申请"));
        QVERIFY(testing::saveScreenshot(*h->window, QStringLiteral("group_applications_empty")));
        p.selectTab(1);
        TURN_COMPARE(p.finishedLoads(), 5);
        QCOMPARE(p.emptyText(), QStringLiteral("您还未发起群申请"));
        // The received chip is selected, and that view comes from the invitation list, which is
        // not paged. Nothing is loaded, so the count remains 5 until the pending chip raises it to
        // 6.
        p.selectTab(2);
        QCOMPARE(p.emptyText(), QStringLiteral("暂无收到的邀请"));
        p.selectSubTab(1);
        TURN_COMPARE(p.finishedLoads(), 6);
        QCOMPARE(p.emptyText(), QStringLiteral("暂无待审核的邀请"));
        p.selectSubTab(2);
        QCOMPARE(p.emptyText(), QStringLiteral("暂无发起的邀请"));
        QCOMPARE(p.finishedLoads(), 6); // the views of the invitation list load nothing
        p.selectTab(0);
        TURN_COMPARE(p.finishedLoads(), 7);
        // With the "待审核" chip selected the invitations tab reloads the pending list.
        p.selectTab(2);
        // The third pending request: one was made at the start and one when this chip was first
        // selected. The list is still empty, so choosing the chip loads it again.
        p.selectSubTab(1);
        p.selectTab(0);
        // Two loads have ended since 7: the pending list from the chip and the received requests
        // from going back to tab 0.
        TURN_COMPARE(p.finishedLoads(), 9);
        p.selectTab(2);
        TURN_COMPARE(p.finishedLoads(), 10);
        QCOMPARE(requestsTo(QStringLiteral("/group/invite/request/admin/pending/page")).size(), 4);
    }

    // Scrolling near the end loads the next page once; a list holding its total loads nothing.
    void paging()
    {
        // Served as 20 + 5 records with a total of 25, so exactly one further page exists.
        ProviderContainer &c = signedIn();
        Served s;
        s.requestPage = [](const QString &tab, int pageNo) {
            if (tab != QLatin1String("recv"))
                return QJsonValue(page({}, 0));
            return QJsonValue(pageNo == 1 ? page(requests(1, 20), 25) : page(requests(21, 5), 25));
        };
        serve(s);
        GroupApplicationsPage &p = show(c);
        GroupApplicationModel *m = p.model(Kind::receivedRequest);
        QCOMPARE(m->recordCount(), 20);
        QCOMPARE(m->rowCount(), 21); // the spinner row
        QScrollBar *bar = p.listView(Kind::receivedRequest)->verticalScrollBar();
        // A precondition of the steps below. With a shorter range, the top of the list would
        // already lie within the loading distance and the page would load without a scroll.
        QVERIFY(bar->maximum() > GroupApplicationsPage::kLoadMoreDistance);
        // One pixel short of the distance, where nothing may load yet. The next move lands exactly
        // on the limit and does start the load.
        bar->setValue(bar->maximum() - GroupApplicationsPage::kLoadMoreDistance - 1);
        QCOMPARE(p.pageNo(Kind::receivedRequest), 1);
        bar->setValue(bar->maximum() - GroupApplicationsPage::kLoadMoreDistance);
        // Another scroll event while page 2 is on its way. Together with the direct loadMore()
        // call it would ask for page 3, or for page 2 twice, if a running load did not block
        // further ones.
        bar->setValue(bar->maximum());
        p.loadMore(Kind::receivedRequest); // still loading: nothing more
        TURN_COMPARE(m->recordCount(), 25);
        QCOMPARE(m->rowCount(), 25);
        QCOMPARE(p.pageNo(Kind::receivedRequest), 2);
        // Row 24 is the last of 25 and holds id 25, so the second page was appended behind the
        // first in order.
        QCOMPARE(m->rowAt(24).key, QStringLiteral("25"));
        p.loadMore(Kind::receivedRequest);
        // Moves away and back, because setting the bar to the value it already has would give no
        // change signal and so test nothing.
        bar->setValue(0);
        bar->setValue(bar->maximum());
        // Gives an unwanted request time to be sent; that nothing happens cannot be awaited by a
        // condition.
        QTest::qWait(50);
        QList<int> asked;
        for (const FakeRequest &r : requestsTo(QStringLiteral("/group/request/page")))
            if (r.queryValue(QStringLiteral("tab")) == QLatin1String("recv"))
                asked << r.queryValue(QStringLiteral("pageNo")).toInt();
        QCOMPARE(asked, (QList<int>{1, 2}));
        // A pull on the tab reloads from page 1.
        runDetached(p.refresh(), QStringLiteral("test.refresh"));
        QCOMPARE(m->recordCount(), 0); // emptied before the request
        TURN_COMPARE(m->recordCount(), 20);
        // The page number goes back from 2 to 1 with the refresh, so the next load continues with
        // page 2 again.
        QCOMPARE(p.pageNo(Kind::receivedRequest), 1);
    }

    // Pulling past the top with the wheel reloads the shown tab, once per pull; a wheel mid-list does not.
    void wheelPullRefreshes()
    {
        ProviderContainer &c = signedIn();
        Served s;
        s.requestPage = [](const QString &tab, int) {
            return QJsonValue(tab == QLatin1String("recv") ? page(requests(1, 20), 20) : page({}, 0));
        };
        serve(s);
        GroupApplicationsPage &p = show(c);
        // Sends the event straight to the viewport, so its effect is visible as soon as the call
        // returns and isLoading() can be checked without waiting. A positive dy turns the wheel
        // towards the top, and 120 is one notch of a usual wheel.
        const auto wheel = [](QWidget *target, int dy) {
            QWheelEvent e(QPointF(50, 50), target->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, dy), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(target, &e);
        };
        const auto recvPages = [this] {
            int n = 0;
            for (const FakeRequest &r : requestsTo(QStringLiteral("/group/request/page")))
                n += r.queryValue(QStringLiteral("tab")) == QLatin1String("recv") ? 1 : 0;
            return n;
        };
        QScrollBar *bar = p.listView(Kind::receivedRequest)->verticalScrollBar();
        // From the middle of the list, even four notches must be plain scrolling and must not
        // count towards a pull.
        bar->setValue(300);
        wheel(p.listView(Kind::receivedRequest)->viewport(), 480);
        QVERIFY(!p.isLoading(Kind::receivedRequest));
        bar->setValue(0);
        wheel(p.listView(Kind::receivedRequest)->viewport(), 120);
        QVERIFY(!p.isLoading(Kind::receivedRequest)); // not yet past the trigger distance
        // The two notches add up: 120 was below the trigger, 240 is past it. The pull has to
        // survive from one event to the next.
        wheel(p.listView(Kind::receivedRequest)->viewport(), 120);
        QVERIFY(p.isLoading(Kind::receivedRequest));
        wheel(p.listView(Kind::receivedRequest)->viewport(), 480); // the reload still runs
        TURN_COMPARE(p.model(Kind::receivedRequest)->recordCount(), 20);
        // One request from the start and one from the pull. The large wheel step during the reload
        // added none.
        QCOMPARE(recvPages(), 2);
        // The empty state pulls too, and on the invitations tab both of its lists reload.
        p.selectTab(2);
        p.selectSubTab(2);
        // Read after the tab and chip were chosen. Neither choice loads anything here, since the
        // chips passed on the way show the unpaged invitation list.
        const int loads = p.finishedLoads();
        wheel(p.shownContent(), 480);
        // One pull gives two finished loads, because the invitations tab reloads the invitation
        // list and the pending list together.
        TURN_COMPARE(p.finishedLoads(), loads + 2);
        QCOMPARE(requestsTo(QStringLiteral("/group/invite/request/list")).size(), 2);
        QCOMPARE(requestsTo(QStringLiteral("/group/invite/request/admin/pending/page")).size(), 2);
    }

    // A drag down from the top of a list or of the empty state reloads the shown tab once: the header follows it
    // up to the trigger distance, a pull that starts on a button does not press it, a pull while the reload runs
    // starts nothing and presses nothing, and a short drag stays a tap.
    void dragPullRefreshes_data()
    {
        // The rows cover a list and an empty state, on a tab with one list and on the tab with
        // two. The expected requests are written as asked() spells them: the path, then "?" and
        // the tab if there is one.
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("onEmptyState");
        QTest::addColumn<QStringList>("reloaded");
        QTest::addColumn<QString>("approvePath"); // of the first row's "同意", on a list
        const QStringList invitations{QStringLiteral("/group/invite/request/admin/pending/page"),
                                      QStringLiteral("/group/invite/request/list")};
        QTest::newRow("received requests, from a button")
            << 0 << false << QStringList{QStringLiteral("/group/request/page?recv")}
            << QStringLiteral("/group/request/approve");
        QTest::newRow("received invitations, from a button")
            << 2 << false << invitations << QStringLiteral("/group/invite/request/invitee/approve");
        QTest::newRow("sent requests, empty")
            << 1 << true << QStringList{QStringLiteral("/group/request/page?send")} << QString();
        QTest::newRow("invitations I sent, empty") << 2 << true << invitations << QString();
    }
    // One full pull is taken apart to look at it before the release, then two more gestures are
    // made while its reload is held up. Rows with a button end with a short drag that has to act
    // as a tap.
    void dragPullRefreshes()
    {
        QFETCH(int, tab);
        QFETCH(bool, onEmptyState);
        QFETCH(QStringList, reloaded);
        QFETCH(QString, approvePath);
        ProviderContainer &c = signedIn();
        Served s;
        s.requestPage = [](const QString &tab, int) {
            return QJsonValue(tab == QLatin1String("recv") ? page(requests(1, 3), 3) : page({}, 0));
        };
        // One waiting invitation to me and none from me, so chip 0 shows a row with buttons while
        // chip 2 shows the empty state.
        s.invites = arr((QByteArray("[") + kWaitingInvite + "]").constData());
        serve(s);
        GroupApplicationsPage &p = show(c);
        p.selectTab(tab);
        if (tab == 2 && onEmptyState)
            p.selectSubTab(2);
        // Without this wait, the reload caused by selecting an empty tab could still run and
        // swallow the first pull.
        TURN_VERIFY(!p.isLoading(p.shownKind())); // an empty tab reloads when selected
        // The list and the empty state are both scroll areas, so the same gesture code can work on
        // the viewport of either.
        auto *content = qobject_cast<QAbstractScrollArea *>(p.shownContent());
        QVERIFY(content);
        QCOMPARE(content == p.listView(p.shownKind()), !onEmptyState);
        // Slow answers from here on, so a second pull meets the first one's reload.
        FakeService &svc = h->session.rest.service;
        // Registered again over the handlers from serve(), with the same contents but 300 ms of
        // delay. That leaves room for the second and third gesture to fall inside the first
        // reload.
        for (const char *path : {"/group/request/page", "/group/invite/request/list",
                                 "/group/invite/request/admin/pending/page"})
            svc.on("GET", QString::fromLatin1(path), [invites = s.invites](const FakeRequest &r) {
                const bool recv = r.queryValue(QStringLiteral("tab")) == QLatin1String("recv");
                const QJsonValue v = r.path == QLatin1String("/group/invite/request/list")
                                         ? invites
                                         : QJsonValue(page(recv ? requests(1, 3) : QJsonArray(), recv ? 3 : 0));
                return FakeResponse::envelope(0, v).withDelay(300);
            });
        // Drops the requests of the opening, so asked() reports what the gestures caused and
        // nothing else.
        svc.clearRequests();
        // Lists each recorded request, not just the reloads, so an unwanted press of a button
        // would appear here too. Sorting removes the arbitrary order of parallel requests.
        const auto asked = [&svc] {
            QStringList out;
            for (const FakeRequest &r : svc.requests()) {
                const QString tabName = r.queryValue(QStringLiteral("tab"));
                out << (tabName.isEmpty() ? r.path : r.path + QLatin1Char('?') + tabName);
            }
            std::sort(out.begin(), out.end());
            return out;
        };
        QWidget *viewport = content->viewport();
        auto *header = p.findChild<QWidget *>(QStringLiteral("groupApplicationsPull"));
        QVERIFY(header);
        const Kind kind = p.shownKind();
        // On a list the gesture begins in the middle of the first row's approve button, the
        // hardest place for telling a pull from a tap.
        const QPoint start =
            onEmptyState ? QPoint(viewport->width() / 2, 20)
                         : GroupApplicationDelegate::buttonRect(
                               kind, p.listView(kind)->visualRect(p.model(kind)->index(0, 0)), Action::approve)
                               .center();
        // Presses, moves in four steps and releases: for 100 the moves are at 25, 50, 75 and 100
        // pixels. The move events are built by hand so that they carry the left button as held
        // down.
        const auto drag = [&](int by) {
            QTest::mousePress(viewport, Qt::LeftButton, {}, start);
            for (int i = 1; i <= 4; ++i) {
                const QPointF at = start + QPoint(0, by * i / 4);
                QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                                 Qt::NoModifier);
                QApplication::sendEvent(viewport, &move);
            }
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, start + QPoint(0, by));
        };
        // The first pull is written out, because the header and the absence of requests have to be
        // checked while the button is still down.
        QTest::mousePress(viewport, Qt::LeftButton, {}, start);
        QMouseEvent move(QEvent::MouseMove, start + QPoint(0, 100), viewport->mapToGlobal(start + QPoint(0, 100)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QCOMPARE(header->maximumHeight(), BallPulseIndicator::kTriggerDistance); // capped
        QTest::qWait(20);
        QVERIFY(asked().isEmpty()); // nothing before the release
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, start + QPoint(0, 100));
        std::sort(reloaded.begin(), reloaded.end());
        // Returns once the requests are recorded. Their answers are delayed, so the reload is
        // still running for the next two drags.
        TURN_COMPARE(asked(), reloaded);
        drag(100);
        // Starts and ends on the button, yet must neither reload nor press while the reload runs.
        drag(12); // within the button
        // The header folds back to height 0 after the reload, which also marks the moment from
        // which a new gesture counts again.
        TURN_COMPARE(header->maximumHeight(), 0);
        QTest::qWait(50);
        QCOMPARE(asked(), reloaded); // the first reload was still running
        // The empty states have no button, so the tap check applies to the list rows only.
        if (approvePath.isEmpty())
            return;
        // Three gestures have started on the button by now and none of them may have pressed it.
        QVERIFY(requestsTo(approvePath).isEmpty());
        // A short drag on the button is still a tap on it.
        drag(ListGestureController::kPullTapSlop - 1);
        // One pixel below the slop is still a tap, so exactly one approval goes out.
        TURN_COMPARE(requestsTo(approvePath).size(), 1);
    }

    // A failed page: a reset list stays empty with its old total; a failed pending page ends the paging.
    void failedLoads()
    {
        ProviderContainer &c = signedIn();
        // The handlers copy their lambdas, and copies of a shared pointer still point to the same
        // flag. Switching it later changes the answers without registering them again.
        auto failRecv = std::make_shared<bool>(false);
        auto failPending = std::make_shared<bool>(false);
        Served s;
        s.requestPage = [failRecv](const QString &tab, int) {
            if (tab == QLatin1String("recv") && *failRecv)
                return QJsonValue(QJsonValue::Undefined);
            return QJsonValue(page(requests(1, tab == QLatin1String("recv") ? 2 : 0), 2));
        };
        // Fails from the first load on. The failed load is counted as finished too, otherwise
        // show() would not reach its four.
        s.invites = QJsonValue(QJsonValue::Undefined);
        s.pendingPage = [failPending](int pageNo) {
            if (*failPending)
                return QJsonValue(QJsonValue::Undefined);
            // 20 of 30 records, so the pending list has another page to ask for when the failure
            // is switched on.
            return QJsonValue(pageNo == 1 ? page(requests(1, 20), 30) : page({}, 30));
        };
        serve(s);
        GroupApplicationsPage &p = show(c);
        QCOMPARE(p.tabText(0), QStringLiteral("收到申请(2)"));
        *failRecv = true;
        runDetached(p.refresh(), QStringLiteral("test.refresh"));
        TURN_COMPARE(p.finishedLoads(), 5);
        // The list was emptied before the request and the failure brought nothing back, so the
        // empty state has taken its place. The tab text still says 2, because the total changes
        // with an answer and not with the reset.
        QVERIFY(p.shownContent() != p.listView(Kind::receivedRequest));
        QCOMPARE(p.emptyText(), QStringLiteral("您还未收到群申请"));
        QCOMPARE(p.tabText(0), QStringLiteral("收到申请(2)"));

        p.selectTab(2);
        QCOMPARE(p.emptyText(), QStringLiteral("暂无收到的邀请"));
        p.selectSubTab(2);
        QCOMPARE(p.emptyText(), QStringLiteral("暂无发起的邀请"));
        p.selectSubTab(1);
        // The pending list already holds rows, so choosing its chip loads nothing and the count of
        // finished loads stays at 5.
        QCOMPARE(p.model(Kind::pendingInvite)->recordCount(), 20);
        *failPending = true;
        p.loadMore(Kind::pendingInvite);
        TURN_COMPARE(p.finishedLoads(), 6);
        QCOMPARE(p.model(Kind::pendingInvite)->recordCount(), 20);
        // The 20 records stay, but the total drops to 0. The list then counts as complete, and
        // scrolling does not repeat the failing request.
        QCOMPARE(p.total(Kind::pendingInvite), 0);
        QCOMPARE(p.model(Kind::pendingInvite)->rowCount(), 20); // no spinner row: the paging ended
        runDetached(p.refresh(), QStringLiteral("test.refresh"));
        // Both invitation lists are reloaded and both fail, which takes the count from 6 to 8.
        TURN_COMPARE(p.finishedLoads(), 8);
        QCOMPARE(p.emptyText(), QStringLiteral("暂无待审核的邀请"));
        QCOMPARE(p.chipText(1), QStringLiteral("待审核(0)"));
    }

    // One row per button on each kind of list: the path it must call, the toast on success and the
    // label that replaces the buttons.
    void actions_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("label");
        QTest::newRow("approve request") << Kind::receivedRequest << Action::approve << "/group/request/approve"
                                         << "已同意申请" << "已同意";
        QTest::newRow("reject request") << Kind::receivedRequest << Action::reject << "/group/request/reject"
                                        << "已拒绝申请" << "已拒绝";
        QTest::newRow("recall request") << Kind::sentRequest << Action::recall << "/group/request/recall"
                                        << "已撤回申请" << "已撤回";
        QTest::newRow("accept invitation") << Kind::receivedInvite << Action::approve
                                           << "/group/invite/request/invitee/approve" << "已入群成功" << "已同意";
        QTest::newRow("decline invitation") << Kind::receivedInvite << Action::reject
                                            << "/group/invite/request/invitee/reject" << "已拒绝邀请" << "已拒绝";
        QTest::newRow("approve as admin") << Kind::pendingInvite << Action::approve
                                          << "/group/invite/request/admin/approve" << "审核已通过" << "已同意";
        QTest::newRow("reject as admin") << Kind::pendingInvite << Action::reject
                                         << "/group/invite/request/admin/reject" << "已拒绝申请" << "已拒绝";
        QTest::newRow("recall invitation") << Kind::sentInvite << Action::recall << "/group/invite/request/recall"
                                           << "已撤回成功" << "已撤回";
    }
    // Each button sends its request once, even when tapped twice, and puts its label in place of the buttons.
    void actions()
    {
        QFETCH(Kind, kind);
        QFETCH(Action, action);
        QFETCH(QString, path);
        QFETCH(QString, toast);
        QFETCH(QString, label);
        ProviderContainer &c = signedIn();
        serve(oneOfEach());
        GroupApplicationsPage &p = show(c);
        showKind(p, kind);
        QCOMPARE(p.shownContent(), p.listView(kind));
        // The row must start out undecided, or the label checked at the end would prove nothing.
        QCOMPARE(labelOf(p.model(kind), 0), QString());
        clickButton(p, kind, 0, action);
        // Sent before the event loop has run, so the first request is still open. The guard has to
        // ignore this tap.
        clickButton(p, kind, 0, action);
        TURN_COMPARE(p.finishedActions(), 1);
        QCOMPARE(PageHost::toastText(), toast);
        const QList<FakeRequest> sent = requestsTo(path);
        QCOMPARE(sent.size(), 1);
        // The sent invitation is the record with id 8; the other four lists hold id 7.
        QCOMPARE(sent.first().queryValue(QStringLiteral("id")), kind == Kind::sentInvite ? "8" : "7");
        QCOMPARE(labelOf(p.model(kind), 0), label);
        // A row with its label offers no buttons any more.
        clickButton(p, kind, 0, action);
        // The tap above should do nothing, so there is no event to wait for; a short pause lets a
        // wrong request show itself.
        QTest::qWait(20);
        QCOMPARE(requestsTo(path).size(), 1);
    }

    // A refused action keeps the buttons and says why.
    void failedAction()
    {
        ProviderContainer &c = signedIn();
        Served s = oneOfEach();
        s.actionCode = 500;
        serve(s);
        GroupApplicationsPage &p = show(c);
        clickButton(p, Kind::receivedRequest, 0, Action::approve);
        TURN_COMPARE(p.finishedActions(), 1);
        // The toast joins a fixed prefix and the message of the service, here the text serve()
        // attaches to a refusal.
        QCOMPARE(PageHost::toastText(), QStringLiteral("操作失败: 已处理过"));
        QCOMPARE(labelOf(p.model(Kind::receivedRequest), 0), QString());
        // The guard is released: a second tap tries again.
        clickButton(p, Kind::receivedRequest, 0, Action::approve);
        // The counter includes failed actions, so 2 shows that the second tap was accepted and
        // also ran to its end.
        TURN_COMPARE(p.finishedActions(), 2);
        QCOMPARE(requestsTo(QStringLiteral("/group/request/approve")).size(), 2);
    }

    // The flag says whether accepting leads to membership at once. The last column is the number
    // of received invitations left in the tab's count.
    void acceptInvitation_data()
    {
        QTest::addColumn<QString>("invite");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("joins");
        QTest::addColumn<int>("inviteTab"); // the "群邀请" count afterwards
        // Without an inviteeStatus the view goes by the status, so the accepted record leaves the
        // received invitations and 0 remain.
        QTest::newRow("joined") << R"({"id":7,"inviteeId":"100","groupId":9,"groupName":"读书会",
                                      "groupHeadImage":"http://img.test/g9.png"})"
                                << "已入群成功" << true << 0;
        // Agreeing is not yet joining here: the toast says so, and neither a conversation nor a
        // sync may follow.
        QTest::newRow("waits for an admin")
            << R"({"id":7,"inviteeId":"100","groupId":9,"groupName":"读书会","needAdminApprove":true})"
            << "已同意，待管理员审核" << false << 0;
        // The inviteeStatus of 1 still marks the record as waiting, so it stays in the count after
        // the acceptance. The group id is text in this row and must lead to "group_9" all the
        // same.
        QTest::newRow("still listed by inviteeStatus")
            << R"({"id":7,"inviteeId":"100","inviteeStatus":1,"groupId":"9","groupName":"读书会"})" << "已入群成功"
            << true << 1;
    }
    // Joining by an invitation puts the group's conversation in the list and starts a sync.
    void acceptInvitation()
    {
        QFETCH(QString, invite);
        QFETCH(QString, toast);
        QFETCH(bool, joins);
        QFETCH(int, inviteTab);
        ProviderContainer &c = signedIn();
        StateProvider<SessionsValue> &sessions = sessionsStreamProvider(c);
        serve(oneOfEach(qPrintable(invite)));
        GroupApplicationsPage &p = show(c);
        // Sessions that have not been loaded yet count as not containing the group, which also
        // keeps the loop from reading absent data.
        const auto hasGroup = [&sessions] {
            if (!sessions.value().hasData())
                return false;
            for (const SessionEntity &s : *sessions.value().data)
                if (s.sessionId == QLatin1String("group_9"))
                    return true;
            return false;
        };
        QVERIFY(!hasGroup());
        QCOMPARE(p.tabText(2), QStringLiteral("群邀请(2)"));
        showKind(p, Kind::receivedInvite);
        // Taken right before the tap, so requests from signing in and opening the page do not
        // count as the sync caused by joining.
        const int syncsBefore = syncRequests();
        clickButton(p, Kind::receivedInvite, 0, Action::approve);
        TURN_COMPARE(p.finishedActions(), 1);
        QCOMPARE(PageHost::toastText(), toast);
        // The fixed 1 is the pending record from oneOfEach(). Before the tap the count was 1 + 1 =
        // 2; afterwards it is 1 + inviteTab.
        QCOMPARE(p.tabText(2), QStringLiteral("群邀请(%1)").arg(1 + inviteTab));
        if (joins) {
            // The conversation and the sync follow the acceptance on their own schedule, so both
            // are polled and not compared at once.
            TURN_VERIFY(hasGroup());
            TURN_VERIFY(syncRequests() > syncsBefore);
            for (const SessionEntity &s : *sessions.value().data)
                if (s.sessionId == QLatin1String("group_9")) {
                    QCOMPARE(s.name, QStringLiteral("读书会"));
                    QCOMPARE(s.type, qint64(2));
                }
        } else {
            // The opposite case has nothing to wait for, so a fixed pause stands in before
            // checking that nothing was added.
            QTest::qWait(100);
            QVERIFY(!hasGroup());
            QCOMPARE(syncRequests(), syncsBefore);
        }
    }

    // Closing the page while the acceptance is on its way still leaves the joined group's conversation.
    void joinOutlivesThePage()
    {
        ProviderContainer &c = signedIn();
        // Taken from the container and not from the page, so it can still be read after the window
        // has been closed.
        StateProvider<SessionsValue> &sessions = sessionsStreamProvider(c);
        serve(oneOfEach());
        GroupApplicationsPage &p = show(c);
        showKind(p, Kind::receivedInvite);
        clickButton(p, Kind::receivedInvite, 0, Action::approve);
        // Closes while the request is on its way. The reference p must not be used from here on,
        // so the rest is observed through the toast and the sessions.
        h->closeWindow();
        TURN_COMPARE(PageHost::toastText(), QStringLiteral("已入群成功"));
        // hasData() is tested first, and the && keeps the search from touching the data while
        // there is none.
        TURN_VERIFY(sessions.value().hasData() &&
                    std::any_of(sessions.value().data->cbegin(), sessions.value().data->cend(),
                                [](const SessionEntity &s) { return s.sessionId == QLatin1String("group_9"); }));
    }

    // A desktop window centres the page at its reading width; a narrow one gives it the whole width.
    void widthFollowsTheWindow_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("columnWidth");
        QTest::newRow("narrow") << 400 << 400;
        QTest::newRow("desktop") << 1000 << GroupApplicationsPage::kMaxDesktopWidth;
    }
    void widthFollowsTheWindow()
    {
        QFETCH(int, windowWidth);
        QFETCH(int, columnWidth);
        ProviderContainer &c = signedIn();
        serve({});
        GroupApplicationsPage &p = show(c);
        h->window->resize(windowWidth, 700);
        // The page is given the new size directly, so the layout does not depend on the host
        // passing the resize on.
        p.resize(h->window->size());
        QListView *list = p.listView(Kind::receivedRequest);
        // Reaches the centred column as the grandparent of the list. Another layer of widgets
        // between them would make this measure the wrong one.
        QWidget *column = list->parentWidget()->parentWidget();
        TURN_COMPARE(column->width(), columnWidth);
        const QPoint left = column->mapTo(&p, QPoint(0, 0));
        // Equal margins on both sides: (400 - 400) / 2 = 0 for the narrow window, and half of what
        // the reading width leaves over at 1000.
        QCOMPARE(left.x(), (windowWidth - columnWidth) / 2);
    }

    void screenshots()
    {

        ProviderContainer &c = signedIn();
        Served s;
        // Three rows for the picture: one waiting with its buttons, one agreed, and one refused
        // with its status given as text.
        s.requestPage = [](const QString &, int) {
            return QJsonValue(page(arr(R"([
                {"id":1,"recvNickName":"周末徒步群","sendNickName":"小红","remark":"我是小红，想一起爬山"},
                {"id":2,"recvNickName":"读书会","sendNickName":"阿杰","status":2},
                {"id":3,"recvNickName":"摄影交流","sendUser":{"nickname":"Lily"},"status":"3"}])"), 3));
        };
        s.invites = arr(R"([{"id":5,"groupName":"读书会","inviterNickName":"阿杰","inviteeId":"100","inviteeStatus":1}])");
        serve(s);
        // The theme is applied before the page is made, and each round opens a new page, so the
        // waiting in show() starts from zero loads again.
        for (const bool dark : {false, true}) {
            AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
            GroupApplicationsPage &p = show(c);
            QVERIFY(testing::saveScreenshot(*h->window, dark ? QStringLiteral("group_applications_dark")
                                                        : QStringLiteral("group_applications_light")));
            p.selectTab(2);
            QTest::qWait(250); // the tab's underline grows in
            QVERIFY(testing::saveScreenshot(*h->window, dark ? QStringLiteral("group_applications_invites_dark")
                                                        : QStringLiteral("group_applications_invites_light")));
        }
        // The theme belongs to the application and would carry over into whatever runs after this
        // test in the same process.
        AppThemes::apply(*qApp, AppThemes::lightTheme());
    }
};

QTEST_MAIN(TestGroupApplicationsPage)
#include "test_group_applications_page.moc"
