/*
 * Drives the new-friends page in a real window against a fake REST service, so a check can follow
 * a mouse click through to the requests sent, the rows shown and the shared friend-request badge.
 * A test registers the service's answers first, signs in to get the provider container, shows the
 * page and then waits for the list to load. From there it clicks inside row rectangles supplied by
 * the delegate and reads back the model, toast text, tab labels and request log. The host object
 * ties these together and is rebuilt around each test, so no answer or recorded request carries
 * over.
 */
#include "core/theme/app_themes.h"
#include "features/contacts/pages/new_friends_page.h"
#include "features/contacts/providers/contact_badge_notifier.h"
#include "features/contacts/widgets/friend_requests_delegate.h"
#include "features/contacts/widgets/friend_requests_model.h"
#include "support/page_host.h"
#include "support/pictures.h"
#include "support/rows.h"
#include "support/wait_for.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QTest>

using add_friend_rows::RequestSide;

namespace {

// The signed-in user's id. Which side of a request holds it decides the tab: as recvId the row
// counts as received, as sendId it counts as sent.
const QString kMe = QStringLiteral("5");

// Builds a request addressed to the signed-in user. Keys in extra are inserted last and replace
// the defaults, so passing {"sendNickName", ""} gives a row with an empty name instead of "来自…".
QJsonObject received(int id, const QString &from, const QJsonObject &extra = {})
{
    QJsonObject r{{"id", id}, {"sendId", from}, {"recvId", kMe}, {"sendNickName", "来自" + from}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        r.insert(it.key(), it.value());
    return r;
}

// The mirror of received(): the signed-in user is the sender, and the name comes from
// recvNickName. As there, extra wins over the defaults.
QJsonObject sent(int id, const QString &to, const QJsonObject &extra = {})
{
    QJsonObject r{{"id", id}, {"sendId", kMe}, {"recvId", to}, {"recvNickName", "给" + to}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        r.insert(it.key(), it.value());
    return r;
}

} // namespace

// Each test function, and each data row of one, runs between init() and cleanup(), so h is valid
// throughout a test body and the helpers use it unchecked.
class TestNewFriendsPage final : public QObject {
    Q_OBJECT

    std::unique_ptr<PageHost> h;

    ProviderContainer &signedIn() { return h->signIn(); }

    NewFriendsPage &show(ProviderContainer &c) { return h->show(new NewFriendsPage(c, h->newWindow())); }

    // Must run before the page is shown, since the page asks for the list on its own. The handler
    // keeps its own copy of the list because it runs later, when the request arrives, and it gives
    // the same answer every time.
    void answerList(const QJsonValue &list)
    {
        h->session.rest.service.on("GET", QStringLiteral("/friend/request/list"),
                                   [list](const FakeRequest &) { return FakeResponse::envelope(0, list); });
    }

    // Gives all three actions the same outcome. Code 0 is a success with null data and no message;
    // any other code carries "申请已过期", which the page is expected to show in its failure toast.
    void answerActions(int code = 0)
    {
        for (const char *action : {"approve", "reject", "recall"}) {
            h->session.rest.service.on("POST", QStringLiteral("/friend/request/") + QLatin1String(action),
                                       [code](const FakeRequest &) {
                                   return FakeResponse::envelope(code, QJsonValue::Null,
                                                                 code ? QStringLiteral("申请已过期") : QString());
                               });
        }
    }

    // Counts logged requests by path without the query: a reject sent as
    // "/friend/request/reject?id=…" still counts under "/friend/request/reject". The comparison
    // yields a bool, which adds 1 for a match and 0 otherwise.
    [[nodiscard]] int count(const QString &path) const
    {
        int n = 0;
        for (const FakeRequest &r : h->session.rest.service.requests())
            n += r.path == path;
        return n;
    }

    // Takes one of the delegate's rectangle functions, applies it to the row's rectangle and
    // clicks the centre. visualRect() is in viewport coordinates, so the click goes to the
    // viewport and not to the view. Nothing here checks that the row draws a button at that spot,
    // which lets a test click where a button is expected to be missing.
    static void clickOn(NewFriendsPage &page, int row, QRect (*where)(const QRect &))
    {
        QListView *view = page.listView();
        const QRect r = view->visualRect(page.model()->index(row));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, where(r).center());
    }

private slots:
    void init()
    {
        // A new host means an empty request log and a zero badge to start from. Pushes have to be
        // recorded before the page can navigate, or the avatar test would have no list to compare.
        h = std::make_unique<PageHost>(QSize(420, 700), kMe, QString());
        h->recordPushes();
    }
    void cleanup() { h.reset(); }

    void loadSplitsTabsAndClearsTheBadge()
    {
        // Requests 1 and 2 name the user as receiver and 3 as sender. Request 4 runs between two
        // other ids, so it belongs to neither tab, which gives the labels (2) and (1).
        answerList(QJsonObject{{"data", QJsonArray{received(1, "30"), received(2, "31", {{"handlerType", 1}}),
                                                   sent(3, "32"), QJsonObject{{"id", 4}, {"sendId", "8"}, {"recvId", "9"}}}}});
        ProviderContainer &c = signedIn();
        // The badge is raised to 2 first, so the 0 expected after the load shows that it was
        // cleared and not merely untouched.
        contactBadgeProvider(c).incrementFriendRequests();
        contactBadgeProvider(c).incrementFriendRequests();
        NewFriendsPage &page = show(c);
        // This check comes straight after show(), before the list answer has been handled; the
        // next one waits for the page to change over.
        QCOMPARE(page.content(), NewFriendsPage::Content::loading);
        TURN_COMPARE(page.content(), NewFriendsPage::Content::list);
        QCOMPARE(contactBadgeProvider(c).value().friendRequestsCount, 0);
        QCOMPARE(page.tabLabel(0), QStringLiteral("我收到的(2)"));
        QCOMPARE(page.tabLabel(1), QStringLiteral("我发起的(1)"));
        QCOMPARE(page.model()->sideAt(0), RequestSide::approveReject);
        QCOMPARE(page.model()->sideAt(1), RequestSide::agreed);
        // Request 1 carries no remark, so the row falls back to a standard sentence.
        QCOMPARE(page.model()->rowAt(0).remark, QStringLiteral("对方请求添加您为好友"));

        // The avatar opens the other party's profile on the router.
        clickOn(page, 0, &FriendRequestsDelegate::avatarRect);
        // The model holds the rows of the selected tab, so after this click row 0 is request 3 and
        // no longer request 1.
        QTest::mouseClick(page.tabItem(1), Qt::LeftButton);
        QCOMPARE(page.selectedTab(), 1);
        QCOMPARE(page.model()->rowCount(), 1);
        QCOMPARE(page.model()->sideAt(0), RequestSide::recall);
        clickOn(page, 0, &FriendRequestsDelegate::avatarRect);
        // A received request passes its own id along as requestId, while a sent one opens the
        // profile with the user id alone.
        QCOMPARE(h->pushes, (QStringList{"/user_profile?id=30&requestId=1", "/user_profile?id=32"}));
        // Both tabs are filled from one load; switching between them asks for nothing new.
        QCOMPARE(count(QStringLiteral("/friend/request/list")), 1);
    }

    void emptyTabs()
    {
        answerList(QJsonArray{received(1, "30")});
        NewFriendsPage &page = show(signedIn());
        TURN_COMPARE(page.content(), NewFriendsPage::Content::list);
        // Emptiness is judged per tab: the load brought one received request, yet the sent tab has
        // no rows and shows its own text.
        page.selectTab(1);
        QCOMPARE(page.content(), NewFriendsPage::Content::empty);
        QCOMPARE(page.emptyText(), QStringLiteral("您未发起申请"));
    }

    void emptyLook_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::newRow("light") << false << QSize(420, 700);
        QTest::newRow("dark") << true << QSize(420, 700);
        // With an odd width and height, centred content falls on half pixels: 421 / 2 is 210.5.
        // This row captures how the page looks then.
        QTest::newRow("light odd") << false << QSize(421, 701);
    }
    void emptyLook()
    {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
        answerList(QJsonArray{received(1, "30")});
        NewFriendsPage &page = show(signedIn());
        // The host was built at 420 by 700, so both the window and the page inside it are brought
        // to the row's size.
        h->window->resize(size);
        page.resize(size);
        TURN_COMPARE(page.content(), NewFriendsPage::Content::list);
        page.selectTab(1);
        QCOMPARE(page.content(), NewFriendsPage::Content::empty);
        // Spaces in the row name become underscores, so "light odd" ends up as
        // new_friends_empty_light_odd.
        QVERIFY(testing::saveScreenshot(*h->window, QStringLiteral("new_friends_empty_")
                                                   + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_')));
        // The theme is set on the application, which outlives the host, so light is put back for
        // the tests that follow.
        AppThemes::apply(*qApp, AppThemes::lightTheme());
    }

    void failedLoadKeepsBadgeAndRetries_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("error");
        // The service reports success here, but the second element is a number. One bad element
        // rejects the whole list: the tab label stays at (0) although the first element is a
        // proper request.
        QTest::newRow("a non-map element") << QByteArray(R"([{"id":1,"recvId":"5"},7])") << 0
                                           << "好友申请数据格式错误";
        QTest::newRow("service failure") << QByteArray("null") << 500 << "列表不可用";
    }
    void failedLoadKeepsBadgeAndRetries()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, code);
        // A JSON document has an array or an object at its top level, so a bare null could not be
        // parsed alone. The reply is wrapped in brackets and taken out again as element 0.
        const QJsonValue data = QJsonDocument::fromJson("[" + reply + "]").array().at(0);
        bool broken = true;
        // broken is captured by reference so that the test can repair the service between the
        // first load and the retry, without registering a second handler.
        h->session.rest.service.on("GET", QStringLiteral("/friend/request/list"), [&broken, data, code](const FakeRequest &) {
            if (!broken)
                return FakeResponse::envelope(0, QJsonArray{received(1, "30")});
            return FakeResponse::envelope(code, data, code ? QStringLiteral("列表不可用") : QString());
        });
        ProviderContainer &c = signedIn();
        contactBadgeProvider(c).incrementFriendRequests();
        NewFriendsPage &page = show(c);
        TURN_COMPARE(page.content(), NewFriendsPage::Content::error);
        QTEST(page.errorText(), "error");
        // A failed load leaves the badge alone, since the user has not seen the requests it
        // counts. The successful retry below is what clears it.
        QCOMPARE(contactBadgeProvider(c).value().friendRequestsCount, 1);
        QCOMPARE(page.tabLabel(0), QStringLiteral("我收到的(0)"));

        broken = false;
        QTest::mouseClick(page.retryButton(), Qt::LeftButton);
        TURN_COMPARE(page.content(), NewFriendsPage::Content::list);
        QCOMPARE(contactBadgeProvider(c).value().friendRequestsCount, 0);
        QCOMPARE(page.tabLabel(0), QStringLiteral("我收到的(1)"));
    }

    void approveOnceThenBootstrapAndSync()
    {
        answerList(QJsonArray{received(1, "30"), received(2, "31")});
        answerActions();
        ProviderContainer &c = signedIn();
        NewFriendsPage &page = show(c);
        TURN_COMPARE(page.content(), NewFriendsPage::Content::list);
        // These have to follow the load, because a successful load resets the badge to 0.
        contactBadgeProvider(c).incrementFriendRequests();
        contactBadgeProvider(c).incrementFriendRequests();

        clickOn(page, 0, &FriendRequestsDelegate::approveRect);
        // The spinner is expected at once, with no waiting, because it is what marks the request
        // as being handled.
        QCOMPARE(page.model()->sideAt(0), RequestSide::spinner);
        clickOn(page, 0, &FriendRequestsDelegate::approveRect);
        // Calls the action directly, past the button. With the second click above, that makes
        // three attempts while the request is in progress, and the count of 1 below shows that the
        // later two sent nothing.
        page._approve(page.requests().at(0));
        TURN_COMPARE(page.model()->sideAt(0), RequestSide::agreed);
        QCOMPARE(PageHost::toastText(), QStringLiteral("已同意好友申请"));
        // Approving one request takes one off the badge, 2 to 1; the rejection further down takes
        // it to 0.
        QCOMPARE(contactBadgeProvider(c).value().friendRequestsCount, 1);
        // Agreed can show before the follow-up work is over, so the test waits until the id is
        // released before it counts requests.
        TURN_VERIFY(page.processingIds().isEmpty());
        QCOMPARE(count(QStringLiteral("/friend/request/approve")), 1);
        QVERIFY(count(QStringLiteral("/friend/bootstrap")) >= 1);
        // The home data may be refreshed by either endpoint, so the two counts are added and one
        // call to either is enough.
        QVERIFY(count(QStringLiteral("/home/sync")) + count(QStringLiteral("/home/bootstrap")) >= 1);

        clickOn(page, 1, &FriendRequestsDelegate::rejectRect);
        TURN_COMPARE(page.model()->sideAt(1), RequestSide::rejected);
        QCOMPARE(PageHost::toastText(), QStringLiteral("已拒绝申请"));
        QCOMPARE(contactBadgeProvider(c).value().friendRequestsCount, 0);
    }

    void actionIdGoesEncodedIntoTheQuery()
    {
        // The id is text with query characters in it, unlike the numbers used elsewhere. Left as
        // it is, "7&x=1" would reach the service as id 7 plus an extra key x.
        answerList(QJsonArray{QJsonObject{{"id", "7&x=1"}, {"sendId", "30"}, {"recvId", kMe}}});
        answerActions();
        NewFriendsPage &page = show(signedIn());
        TURN_COMPARE(page.content(), NewFriendsPage::Content::list);
        clickOn(page, 0, &FriendRequestsDelegate::rejectRect);
        TURN_COMPARE(count(QStringLiteral("/friend/request/reject")), 1);
        for (const FakeRequest &r : h->session.rest.service.requests()) {
            // path leaves out the query, so the encoding can only be checked on rawPath.
            if (r.path == QLatin1String("/friend/request/reject"))
                QCOMPARE(r.rawPath, QByteArray("/friend/request/reject?id=7%26x%3D1"));
        }
    }

    void recallDropsTheSentCount()
    {
        // Request 3 has no status and can be recalled; request 4 has status 4 and shows as
        // waiting.
        answerList(QJsonArray{sent(3, "32"), sent(4, "33", {{"status", 4}})});
        answerActions();
        ProviderContainer &c = signedIn();
        contactBadgeProvider(c).incrementFriendRequests();
        NewFriendsPage &page = show(c);
        // The received tab is selected at first and has no rows here, so a finished load shows as
        // empty, not as list.
        TURN_COMPARE(page.content(), NewFriendsPage::Content::empty);
        page.selectTab(1);
        QCOMPARE(page.tabLabel(1), QStringLiteral("我发起的(2)"));
        QCOMPARE(page.model()->sideAt(1), RequestSide::waiting);
        // The load cleared the earlier increment, so the badge is 1 from here on. It must still be
        // 1 after the recall, which concerns a sent request and not a received one.
        contactBadgeProvider(c).incrementFriendRequests();
        clickOn(page, 0, &FriendRequestsDelegate::recallRect);
        TURN_COMPARE(page.tabLabel(1), QStringLiteral("我发起的(1)"));
        QCOMPARE(PageHost::toastText(), QStringLiteral("已撤回好友申请"));
        QCOMPARE(contactBadgeProvider(c).value().friendRequestsCount, 1);
        // The request waiting in another state has no recall button.
        clickOn(page, 0, &FriendRequestsDelegate::recallRect);
        // Pending work is run first, so that a recall started by the last click would be in the
        // log when it is counted.
        h->session.rest.drain();
        QCOMPARE(count(QStringLiteral("/friend/request/recall")), 1);
    }

    void failedActionChangesNothing()
    {
        answerList(QJsonArray{received(1, "30")});
        answerActions(500);
        ProviderContainer &c = signedIn();
        NewFriendsPage &page = show(c);
        TURN_COMPARE(page.content(), NewFriendsPage::Content::list);
        contactBadgeProvider(c).incrementFriendRequests();
        clickOn(page, 0, &FriendRequestsDelegate::approveRect);
        // The toast puts the page's own prefix before the message the service sent.
        TURN_COMPARE(PageHost::toastText(), QStringLiteral("操作失败：申请已过期"));
        TURN_VERIFY(page.processingIds().isEmpty());
        QCOMPARE(page.model()->sideAt(0), RequestSide::approveReject);
        QCOMPARE(contactBadgeProvider(c).value().friendRequestsCount, 1);
        // A refused approval must not refresh the friend list, and the row gets its two buttons
        // back so the user can try again.
        QCOMPARE(count(QStringLiteral("/friend/bootstrap")), 0);
    }

    void look_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void look()
    {
        QFETCH(bool, dark);
        AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
        // The rows cover a custom remark, a handled request, an empty name and id, and several
        // statuses. One status is the text "2" and another the number 2, as both forms are
        // accepted in the list.
        answerList(QJsonArray{received(1, "30", {{"remark", "我是你的大学同学小王"}}), received(2, "31", {{"status", 2}}),
                              received(3, "", {{"sendNickName", ""}, {"handlerType", 2}}), sent(4, "32"),
                              sent(5, "33", {{"status", "2"}}), sent(6, "34", {{"status", 3}})});
        NewFriendsPage &page = show(signedIn());
        TURN_COMPARE(page.content(), NewFriendsPage::Content::list);
        const QString dir = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR", QDir::tempPath());
        QDir().mkpath(dir);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // Item views lay out their rows lazily, so the layout is forced before the window is
        // grabbed.
        page.listView()->doItemsLayout();
        QVERIFY(h->window->grab().save(dir + QStringLiteral("/new_friends_received_") + theme + QStringLiteral(".png")));
        page.selectTab(1);
        page.listView()->doItemsLayout();
        QVERIFY(h->window->grab().save(dir + QStringLiteral("/new_friends_sent_") + theme + QStringLiteral(".png")));
        AppThemes::apply(*qApp, AppThemes::lightTheme());
    }
};

QTEST_MAIN(TestNewFriendsPage)
#include "test_new_friends_page.moc"
