/*
 * Runs a real ZorvinPage in a test window against a fake service and checks the requests it sends,
 * the posts it holds and the widgets it shows. init() builds a fresh PageHost with forty posts,
 * and serve() installs handlers that read the test's fields when a request arrives, so a test can
 * change an answer or a delay between two loads. Most tests then call open(), which signs in,
 * shows the page and waits for its first load. From there they emit a tile's signals or click a
 * widget, let the event loop turn until the answer has landed, and compare request counts with
 * page state.
 */
#include "core/theme/app_themes.h"
#include "features/discover/pages/zorvin_page.h"
#include "features/discover/providers/zorvin_badge_notifier.h"
#include "features/discover/widgets/moment_comment_box.h"
#include "features/discover/widgets/moment_tile.h"
#include "features/discover/widgets/zorvin_feed_model.h"
#include "features/session/providers/signed_in_user.h"
#include "shared/navigation/page_registry.h"
#include "shared/navigation/route_table.h"
#include "shared/widgets/windowed_list_view.h"
#include "support/page_host.h"
#include "support/rows.h"
#include "support/wait_for.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using Mode = ZorvinFeedRules::Mode;

namespace {

// The signed-in user's id. post() defaults to author 7, so a test that needs a post of the user's
// own has to pass kMe.
const QString kMe = QStringLiteral("100");

// The id goes out as text although it is built from a number, and commentsNumber always matches
// the comments given. The like count is separate from the likers on purpose: likesAreCountedOnce()
// needs pairs that disagree, such as 0 likes with one liker. All posts share one createTime, so
// their order comes from their place in served alone.
QJsonObject post(int id, const QString &author = QStringLiteral("7"), int likes = 0, QJsonArray likers = {},
                 QJsonArray comments = {})
{
    return QJsonObject{{QStringLiteral("id"), QString::number(id)},
                       {QStringLiteral("posterId"), author},
                       {QStringLiteral("nickName"), QStringLiteral("作者") + author},
                       {QStringLiteral("invitationText"), QStringLiteral("第 %1 条").arg(id)},
                       {QStringLiteral("likesNumber"), likes},
                       {QStringLiteral("likeUsers"), likers},
                       {QStringLiteral("posterComments"), comments},
                       {QStringLiteral("commentsNumber"), comments.size()},
                       {QStringLiteral("createTime"), QStringLiteral("2026-12-30 10:00:00")}};
}

// A superior of "0" marks a comment on the post itself; it is also what the page's superiorId()
// goes back to once a reply was sent.
QJsonObject comment(const QString &id, const QString &who, const QString &name, const QString &superior = QStringLiteral("0"))
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("discussantId"), who},
                       {QStringLiteral("nickName"), name},
                       {QStringLiteral("superiorId"), superior},
                       {QStringLiteral("discussText"), QStringLiteral("说得好")}};
}

// Keeps the page's order, so comparing the result checks the order of the posts as well as which
// ones are there.
QStringList idsOf(const QList<PosterDTO> &posts)
{
    QStringList out;
    for (const PosterDTO &p : posts)
        out << p.id;
    return out;
}

// Null means the page no longer holds the post, which the delete tests rely on. The pointer leads
// into the page's list and may not outlive a change to it, so callers look the post up again
// instead of keeping it across a turn of the event loop.
const PosterDTO *find(const ZorvinPage &page, const QString &id)
{
    for (const PosterDTO &p : page.posts())
        if (p.id == id)
            return &p;
    return nullptr;
}

} // namespace

// The fields below are the script of the fake service. They live in the test object, not in the
// host, so they outlast a test and init() has to set each one back.
class TestZorvinPage final : public QObject {
    Q_OBJECT

    std::unique_ptr<PageHost> h;
    // What the service serves, newest first, paged by the request.
    QList<QJsonObject> served;
    // Answers the feed with null data, which is a different case from a page whose records are
    // empty.
    bool noData = false;
    int pagesOverride = 0; // 0: worked out from served
    // Read when a request comes in: set after open(), it slows the later loads and leaves the
    // first one quick.
    int feedDelayMs = 0;
    // The like state after the request as the service reports it: true for liked, false for
    // unliked. The page has to follow this answer rather than assume that a tap toggles.
    QJsonValue likeAnswer = true;
    int likeDelayMs = 0;

    FakeService &service() { return h->session.rest.service; }
    // Counts from the start of the test, first load included, because init() makes a new host with
    // a new service. The cast gives QCOMPARE the same type on both sides.
    int requestsTo(const QString &path) { return int(service().requestsTo(path).size()); }

    // Has to run after the host exists, as the handlers are registered with its service. Those
    // that capture this see the fields as they are at the time of the request, not as they were
    // here.
    void serve()
    {
        service().on("GET", QStringLiteral("/poster/friend/page"), [this](const FakeRequest &r) {
            if (noData)
                return FakeResponse::envelope(200, QJsonValue::Null).withDelay(feedDelayMs);
            // A missing or unreadable number converts to 0. Raising it to 1 gives the first page,
            // and for the size it also keeps the division further down from dividing by zero.
            const int page = std::max(1, r.queryValue(QStringLiteral("pageNo")).toInt());
            const int size = std::max(1, r.queryValue(QStringLiteral("pageSize")).toInt());
            QJsonArray records;
            // With 40 posts and 15 a page, page 3 covers indexes 30 to 39 and so has 10 records. A
            // page past the end leaves the loop without a round and answers with empty records.
            for (int i = (page - 1) * size; i < std::min(int(served.size()), page * size); ++i)
                records.append(served.at(i));
            // Rounds up: 40 posts by 15 give (40 + 14) / 15 = 3 pages. An empty list still reports
            // one page.
            const int pages = pagesOverride ? pagesOverride : std::max(1, int((served.size() + size - 1) / size));
            return FakeResponse::envelope(200, QJsonObject{{QStringLiteral("records"), records},
                                                           {QStringLiteral("current"), page},
                                                           {QStringLiteral("pages"), pages}})
                .withDelay(feedDelayMs);
        });
        // The request is not looked at, so the same answer goes to every post. A test that likes
        // two posts gets both liked.
        service().on("POST", QStringLiteral("/poster/like"), [this](const FakeRequest &) {
            return FakeResponse::envelope(200, likeAnswer).withDelay(likeDelayMs);
        });
        // Echoes what the page sent under a fixed id. Finding "c-new" in a post later proves that
        // the page stored the service's comment and not one it made up itself.
        service().on("POST", QStringLiteral("/poster/comment/add"), [](const FakeRequest &r) {
            const QJsonObject body = r.json().toObject();
            return FakeResponse::envelope(
                200, QJsonObject{{QStringLiteral("id"), QStringLiteral("c-new")},
                                 {QStringLiteral("discussantId"), body.value(QLatin1String("discussantId"))},
                                 {QStringLiteral("superiorId"), body.value(QLatin1String("superiorId"))},
                                 {QStringLiteral("discussText"), body.value(QLatin1String("discussText"))},
                                 {QStringLiteral("nickName"), QStringLiteral("小明")}});
        });
        service().on("POST", QStringLiteral("/poster/comment/delete"),
                     [](const FakeRequest &) { return FakeResponse::envelope(200); });
        service().on("POST", QStringLiteral("/poster/delete"), [](const FakeRequest &) { return FakeResponse::envelope(200); });
        // There is always something unread for this endpoint, which is what lights the bell's dot
        // in badgeMarksAndTheBellsDot().
        service().on("GET", QStringLiteral("/dynamic/notice/hasNoRead"),
                     [](const FakeRequest &) { return FakeResponse::envelope(200, true); });
    }

    // Pass wait as false to look at the page before its first load has ended, for cached posts or
    // placeholders. A wait that times out is not reported here; the caller's own checks then fail
    // on the missing posts.
    ZorvinPage &open(bool isSelf = false, std::optional<QString> userId = std::nullopt, bool wait = true,
                     QSize size = QSize(400, 760))
    {
        ProviderContainer &c = h->signIn();
        ZorvinPage &page = h->show(new ZorvinPage(c, isSelf, std::move(userId), h->navigation(), h->newWindow(size)));
        if (wait) {
            (void)testing::turnUntil([&page] { return page.finishedLoads() > 0; }, std::chrono::seconds(5));
            // The load counts as finished before everything it queued has run, so layout and
            // follow-up work get their turn before a test asks for tiles or positions.
            testing::settleEvents();
        }
        return page;
    }

    // Scrolls the list to its end and lets what that starts run.
    static void scrollToEnd(ZorvinPage &page)
    {
        // Reaching the end is what makes the page ask for the next page, so this stands for a load
        // request in the paging tests.
        page.listView()->setDistanceFromBottom(0);
        testing::settleEvents();
    }

    // Answers the dialog that a delete request opens. It searches the window and not the page,
    // since the dialog belongs to the window.
    static void confirm(QWidget *window, bool yes)
    {
        QPushButton *button = nullptr;
        const QString name = yes ? QStringLiteral("modalConfirm") : QStringLiteral("modalCancel");
        // The search is part of the condition, so it is repeated on every try until the dialog has
        // been built and shown.
        TURN_VERIFY((button = window->findChild<QPushButton *>(name)) != nullptr && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    }

private slots:
    // Order matters: the cache goes first, the host comes before serve(), and the posts are in
    // place before a test can open a page.
    void init()
    {
        // The cache of my posts is static and outlives pages and hosts. Left alone, posts from an
        // earlier test would show up at once in the next one.
        ZorvinPage::clearCacheForTests();
        h = std::make_unique<PageHost>(QSize(400, 760), kMe, QStringLiteral("小明"));
        // Pushed locations are collected in h->pushes instead of being opened, which is how the
        // tests see where a tap leads.
        h->recordPushes();
        served.clear();
        noData = false;
        pagesOverride = 0;
        feedDelayMs = 0;
        likeAnswer = true;
        likeDelayMs = 0;
        // Forty posts make three pages of 15, 15 and 10, enough for a full page, a further one and
        // a short last one.
        for (int i = 1; i <= 40; ++i)
            served << post(i);
        serve();
    }
    void cleanup() { h.reset(); }

    // The route's query picks the mode: my posts only for exactly "true".
    void modesFromTheQuery_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("friendUserId");
        // Modes and actions travel as int, which QFETCH and QCOMPARE handle without the enums
        // being registered as types.
        QTest::newRow("no query") << "/zorvin" << int(Mode::friendsFeed) << int(ZorvinBar::Action::camera) << "";
        QTest::newRow("isSelf=true") << "/zorvin?isSelf=true" << int(Mode::myPosts) << int(ZorvinBar::Action::bell) << kMe;
        // The comparison is case-sensitive, so this spelling falls through to the friends feed, as
        // a location without a query does.
        QTest::newRow("isSelf=TRUE") << "/zorvin?isSelf=TRUE" << int(Mode::friendsFeed) << int(ZorvinBar::Action::camera)
                                     << "";
        QTest::newRow("one user") << "/zorvin?isSelf=false&userId=5" << int(Mode::oneUser) << int(ZorvinBar::Action::none)
                                  << "5";
    }
    void modesFromTheQuery()
    {
        QFETCH(QString, location);
        QFETCH(int, mode);
        QFETCH(int, action);
        QFETCH(QString, friendUserId);
        ProviderContainer &c = h->signIn();
        // Three unread notices, because the pill also hides when there are none. Without them its
        // absence for one user would prove nothing about the mode.
        zorvinBadgeProvider(c).setValue(ZorvinBadgeState{3, false, false});
        // A registry of its own keeps this route out of the shared instance.
        PageRegistry registry;
        registerZorvinRoute(registry, c);
        RouteArgs args;
        // The arguments come from the route table's own parser, so the test covers the way from
        // the location text to the constructor and not just the constructor.
        for (const PageEntry &entry : routeTable()) {
            if (entry.path == QLatin1String("/zorvin"))
                args = entry.arguments(RouteState::parse(location), RouteContext{kMe});
        }
        QWidget *built = registry.build(QStringLiteral("/zorvin"), args, h->navigation());
        auto *page = qobject_cast<ZorvinPage *>(built);
        QVERIFY(page);
        // The registry builds the page without a window, so it is given its parent here, before it
        // is shown.
        page->setParent(h->newWindow());
        h->show(page);
        TURN_VERIFY(page->finishedLoads() > 0);
        QCOMPARE(int(page->mode()), mode);
        QCOMPARE(int(page->bar()->action()), action);
        const QList<FakeRequest> loads = service().requestsTo(QStringLiteral("/poster/friend/page"));
        QVERIFY(!loads.isEmpty());
        // The friends feed names nobody, so its expected value is empty. My posts are asked for
        // with the user's own id, the same way as another user's.
        QCOMPARE(loads.first().queryValue(QStringLiteral("friendUserId")), friendUserId);
        QCOMPARE(page->showsNoticesPill(), Mode(mode) != Mode::oneUser);
        // The title for one user depends on the profile that is loaded, so it is left to
        // headerNames().
        if (Mode(mode) == Mode::myPosts)
            QCOMPARE(page->title(), QStringLiteral("我的Zorvin"));
        else if (Mode(mode) == Mode::friendsFeed)
            QCOMPARE(page->title(), QStringLiteral("小明的Zorvin"));
    }

    // A pages value of 0 lets the service work the number out from the posts; another value
    // overrides it.
    void pagingStops_data()
    {
        QTest::addColumn<int>("posts");
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("noData");
        QTest::addColumn<int>("loads");
        QTest::newRow("one page of one") << 10 << 1 << false << 1;
        // 40 posts by 15 are three loads; the third reports current 3 of 3 and ends the paging.
        QTest::newRow("pages run out") << 40 << 0 << false << 3;
        // Null data has to end the paging at once, or each scroll would ask again for a page that
        // never comes.
        QTest::newRow("no data") << 40 << 0 << true << 1;
    }
    void pagingStops()
    {
        QFETCH(int, posts);
        QFETCH(int, pages);
        QFETCH(bool, noData);
        QFETCH(int, loads);
        served = served.mid(0, posts);
        pagesOverride = pages;
        // The fetched value hides the field of the same name, so the field needs this-> to be
        // reached.
        this->noData = noData;
        ZorvinPage &page = open();
        // Six rounds are more than the three loads the longest case needs. The surplus scrolls are
        // the real check: they must not send anything.
        for (int i = 0; i < 6; ++i) {
            scrollToEnd(page);
            (void)testing::turnUntil([&page] { return !page.isLoading(); }, std::chrono::seconds(5));
        }
        testing::settleEvents();
        QCOMPARE(requestsTo(QStringLiteral("/poster/friend/page")), loads);
        QVERIFY(!page.hasMore());
        QCOMPARE(int(page.posts().size()), noData ? 0 : posts);
    }

    // Paged in at the end, the rows wait below: the screen is not pulled onto them.
    void aPageAppendedKeepsTheScreen()
    {
        ZorvinPage &page = open();
        QCOMPARE(int(page.posts().size()), ZorvinFeedRules::kPageSize);
        const qint64 top = page.listView()->distanceFromTop();
        scrollToEnd(page);
        // Taken at the old end of the list, where the first page's last rows are on screen.
        const qint64 atEnd = page.listView()->distanceFromTop();
        TURN_COMPARE(int(page.posts().size()), 2 * ZorvinFeedRules::kPageSize);
        testing::settleEvents();
        // A list that stuck to its end would have moved down by the height of the 15 new rows, so
        // an equal distance means the same rows are still in view.
        QCOMPARE(page.listView()->distanceFromTop(), atEnd);
        // Makes sure the list did scroll; otherwise the two distances would be equal for the wrong
        // reason.
        QVERIFY(atEnd > top);
        // The first load and one more. Being pulled to the new end would have asked for a third
        // page.
        QCOMPARE(requestsTo(QStringLiteral("/poster/friend/page")), 2);
    }

    void noSecondLoadWhileOneRuns()
    {
        ZorvinPage &page = open();
        // Set after the first load, so that only the next one is slow enough for the calls below
        // to fall into it.
        feedDelayMs = 400;
        scrollToEnd(page);
        // If no load were running here, the refresh and the second scroll would not overlap with
        // anything.
        QVERIFY(page.isLoading());
        page.refresh();
        scrollToEnd(page);
        TURN_VERIFY(!page.isLoading());
        // The opening load and the one from the scroll; the refresh and the second scroll are
        // dropped, not queued for later.
        QCOMPARE(requestsTo(QStringLiteral("/poster/friend/page")), 2);
    }

    void likesAreCountedOnce_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("likes");
        QTest::addColumn<bool>("alreadyLiker");
        QTest::addColumn<int>("expectedLikes");
        QTest::addColumn<int>("expectedLikers");
        // The count and the list follow different rules: the count goes from 1 to 2, while a user
        // already among the likers is not added again.
        QTest::newRow("liked, already a liker") << true << 1 << true << 2 << 1;
        QTest::newRow("liked") << true << 0 << false << 1 << 1;
        // The user leaves the list of likers, but a count already at 0 stays there instead of
        // turning to -1.
        QTest::newRow("unliked at 0") << false << 0 << true << 0 << 0;
    }
    void likesAreCountedOnce()
    {
        QFETCH(bool, answer);
        QFETCH(int, likes);
        QFETCH(bool, alreadyLiker);
        QFETCH(int, expectedLikes);
        QFETCH(int, expectedLikers);
        QJsonArray likers;
        if (alreadyLiker)
            likers.append(QJsonObject{{QStringLiteral("id"), kMe}, {QStringLiteral("nickName"), QStringLiteral("小明")}});
        served[0] = post(1, QStringLiteral("7"), likes, likers);
        likeAnswer = answer;
        ZorvinPage &page = open();
        MomentTile *tile = page.tileOf(QStringLiteral("1"));
        QVERIFY(tile);
        // Emitting the tile's signal takes the same way into the page as a tap, without depending
        // on where the tile draws its button.
        emit tile->likeRequested(QStringLiteral("1"));
        // Looks the post up on each call, since the page may replace its list between two tries.
        const auto landed = [&]() {
            const PosterDTO *p = find(page, QStringLiteral("1"));
            return p->isLiked == answer && p->likesNumber == expectedLikes && int(p->likeUsers.size()) == expectedLikers;
        };
        TURN_VERIFY(landed());
        testing::settleEvents();
        // Checked again after the remaining events, so that an answer applied twice, which would
        // count 2 instead of 1, is caught.
        QVERIFY(landed());
        QCOMPARE(requestsTo(QStringLiteral("/poster/like")), 1);
    }

    // One request per post: a second tap while the first runs would flip the like back.
    void oneLikeAtATimePerPost()
    {
        likeDelayMs = 300;
        ZorvinPage &page = open();
        MomentTile *tile = page.tileOf(QStringLiteral("1"));
        emit tile->likeRequested(QStringLiteral("1"));
        emit tile->likeRequested(QStringLiteral("1"));
        // The block is per post: the like of post 2 goes out while that of post 1 is still
        // waiting.
        emit page.tileOf(QStringLiteral("2"))->likeRequested(QStringLiteral("2"));
        TURN_VERIFY(find(page, QStringLiteral("1"))->isLiked && find(page, QStringLiteral("2"))->isLiked);
        testing::settleEvents();
        // One request for each post; the second tap on post 1 is the one that is missing.
        QCOMPARE(requestsTo(QStringLiteral("/poster/like")), 2);
    }

    // The answer names its post: after a refresh that reordered the list it lands there.
    void aLikeLandsOnItsPostAfterARefresh()
    {
        likeDelayMs = 300;
        ZorvinPage &page = open();
        emit page.tileOf(QStringLiteral("3"))->likeRequested(QStringLiteral("3"));
        // With 15 posts on the first page, post 3 moves from index 2 to index 12, and index 2 now
        // holds post 13.
        std::reverse(served.begin(), served.begin() + ZorvinFeedRules::kPageSize);
        page.refresh();
        // The refresh has no delay and the like takes 300 ms, so the new order is normally in
        // place before the answer arrives.
        TURN_VERIFY(!page.isLoading() && page.posts().first().id == QStringLiteral("15"));
        TURN_VERIFY(find(page, QStringLiteral("3")) && find(page, QStringLiteral("3"))->isLiked);
        // Only that post took it.
        int liked = 0;
        // Had the answer gone to the old index, post 13 would be counted here.
        for (const PosterDTO &p : page.posts())
            liked += p.isLiked ? 1 : 0;
        QCOMPARE(liked, 1);
    }

    void aReplyNamesItsCommentAndGoesLast()
    {
        served[0] = post(1, QStringLiteral("7"), 0, {},
                         QJsonArray{comment(QStringLiteral("c1"), QStringLiteral("8"), QStringLiteral("阿花")),
                                    comment(QStringLiteral("c2"), QStringLiteral("9"), QStringLiteral("阿草"))});
        ZorvinPage &page = open();
        MomentTile *tile = page.tileOf(QStringLiteral("1"));
        // A copy, because the page's own list changes while the reply is under way.
        const PosterComment first = find(page, QStringLiteral("1"))->posterComments.first();
        emit tile->replyRequested(QStringLiteral("1"), first);
        QVERIFY(page.isCommentBarShown());
        QCOMPARE(page.superiorId(), QStringLiteral("c1"));
        QCOMPARE(page.commentInput()->placeholderText(), QStringLiteral("回复 阿花..."));
        page.commentInput()->setText(QStringLiteral("  同意  "));
        QTest::mouseClick(page.commentBox()->sendButton(), Qt::LeftButton);
        TURN_COMPARE(requestsTo(QStringLiteral("/poster/comment/add")), 1);
        const QJsonObject body = service().requestsTo(QStringLiteral("/poster/comment/add")).first().json().toObject();
        QCOMPARE(body.value(QLatin1String("superiorId")).toString(), QStringLiteral("c1"));
        // The text is sent trimmed, without the two spaces typed on either side.
        QCOMPARE(body.value(QLatin1String("discussText")).toString(), QStringLiteral("同意"));
        QCOMPARE(body.value(QLatin1String("discussantId")).toString(), kMe);
        // Two comments were served and the answer adds a third, without the feed being loaded
        // again.
        TURN_COMPARE(int(find(page, QStringLiteral("1"))->posterComments.size()), 3);
        QCOMPARE(find(page, QStringLiteral("1"))->posterComments.last().id, QStringLiteral("c-new"));
        QCOMPARE(find(page, QStringLiteral("1"))->commentsNumber, 3);
        QVERIFY(!page.isCommentBarShown());
        QCOMPARE(page.commentInput()->text(), QString());
        // The target has to be cleared along with the text, or the next comment on a post would go
        // out as a reply to c1.
        QCOMPARE(page.superiorId(), QStringLiteral("0"));
        QCOMPARE(PageHost::toastText(), QStringLiteral("发送成功"));
    }

    void spacesOnlySendNothing()
    {
        ZorvinPage &page = open();
        emit page.tileOf(QStringLiteral("1"))->commentRequested(QStringLiteral("1"));
        QCOMPARE(page.commentInput()->placeholderText(), QStringLiteral("评论..."));
        page.commentInput()->setText(QStringLiteral("   "));
        QTest::mouseClick(page.commentBox()->sendButton(), Qt::LeftButton);
        QCOMPARE(PageHost::toastText(), QStringLiteral("请输入评论内容"));
        // A request sent by mistake would leave only with the next events, so they have to run
        // before zero is worth checking.
        testing::settleEvents();
        QCOMPARE(requestsTo(QStringLiteral("/poster/comment/add")), 0);
        // Unlike after a successful send, the bar stays open so that the user can go on typing.
        QVERIFY(page.isCommentBarShown());
    }

    void deletesWaitForTheConfirm_data()
    {
        QTest::addColumn<bool>("comment");
        QTest::addColumn<bool>("yes");
        QTest::newRow("post, cancelled") << false << false;
        QTest::newRow("post, confirmed") << false << true;
        QTest::newRow("comment, cancelled") << true << false;
        QTest::newRow("comment, confirmed") << true << true;
    }
    void deletesWaitForTheConfirm()
    {
        QFETCH(bool, comment);
        QFETCH(bool, yes);
        // The leading :: is needed because the fetched bool hides the function. Post and comment
        // both belong to the user, so one served post fits all four rows.
        served[0] = post(1, kMe, 0, {}, QJsonArray{::comment(QStringLiteral("c1"), kMe, QStringLiteral("小明"))});
        ZorvinPage &page = open();
        MomentTile *tile = page.tileOf(QStringLiteral("1"));
        const QString path = comment ? QStringLiteral("/poster/comment/delete") : QStringLiteral("/poster/delete");
        if (comment)
            emit tile->deleteCommentRequested(QStringLiteral("1"), find(page, QStringLiteral("1"))->posterComments.first());
        else
            emit tile->deleteRequested(QStringLiteral("1"));
        testing::settleEvents();
        // The request alone must send nothing; it is up to the dialog's button.
        QCOMPARE(requestsTo(path), 0);
        confirm(h->window.get(), yes);
        if (!yes) {
            testing::settleEvents();
            QCOMPARE(requestsTo(path), 0);
            QVERIFY(find(page, QStringLiteral("1")));
            return;
        }
        TURN_COMPARE(requestsTo(path), 1);
        TURN_COMPARE(PageHost::toastText(), QStringLiteral("删除成功"));
        if (comment) {
            // The comment's id goes in the query, not in the body.
            QCOMPARE(service().requestsTo(path).first().queryValue(QStringLiteral("commentId")), QStringLiteral("c1"));
            QVERIFY(find(page, QStringLiteral("1"))->posterComments.isEmpty());
            QCOMPARE(find(page, QStringLiteral("1"))->commentsNumber, 0);
        } else {
            QVERIFY(!find(page, QStringLiteral("1")));
        }
    }

    // Deleting one post leaves an answer for the next one on that post, not on whatever moved up.
    void aCommentLandsOnItsPostAfterADelete()
    {
        served[0] = post(1, kMe);
        ZorvinPage &page = open();
        // The comment bar is opened for post 2 first, so its target is already chosen when the
        // list changes under it.
        emit page.tileOf(QStringLiteral("2"))->commentRequested(QStringLiteral("2"));
        emit page.tileOf(QStringLiteral("1"))->deleteRequested(QStringLiteral("1"));
        confirm(h->window.get(), true);
        // Post 2 is now at index 0 and post 3 at index 1. A target kept as an index would lead to
        // post 3.
        TURN_VERIFY(!find(page, QStringLiteral("1")));
        page.commentInput()->setText(QStringLiteral("好"));
        QTest::mouseClick(page.commentBox()->sendButton(), Qt::LeftButton);
        TURN_COMPARE(int(find(page, QStringLiteral("2"))->posterComments.size()), 1);
        QVERIFY(find(page, QStringLiteral("3"))->posterComments.isEmpty());
    }

    void headerNames_data()
    {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QJsonObject>("profile");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("official");
        // The user's own remark wins over the nickname.
        QTest::newRow("remark") << "5" << QJsonObject{{"remarkNickName", "老王"}, {"nickName", "王"}} << "老王" << false;
        // A remark of eleven digits that reads as a mobile number is passed over, and the nickname
        // is shown in its place.
        QTest::newRow("remark is a mobile number")
            << "5" << QJsonObject{{"remarkNickName", "13812345678"}, {"nickName", "王"}} << "王" << false;
        QTest::newRow("nothing") << "5" << QJsonObject{{"nickName", ""}} << "Orvane用户" << false;
        // The official style hangs on the id 2. The next row has an official-sounding name under
        // another id and must not get it.
        QTest::newRow("the service's account") << "2" << QJsonObject{{"nickName", "小助手"}} << "小助手" << true;
        QTest::newRow("a name anyone can pick") << "6" << QJsonObject{{"nickName", "官方客服"}} << "官方客服" << false;
    }
    void headerNames()
    {
        QFETCH(QString, userId);
        QFETCH(QJsonObject, profile);
        QFETCH(QString, name);
        QFETCH(bool, official);
        // The id is the last part of the path, so a prefix covers every row. The profile is
        // captured by value because the handler runs after this statement.
        service().onPrefix("GET", QStringLiteral("/user/find/"), [profile](const FakeRequest &) {
            return FakeResponse::envelope(200, profile);
        });
        ZorvinPage &page = open(false, userId);
        // The name comes with a request of its own, apart from the feed open() waited for, so it
        // needs its own wait.
        TURN_COMPARE(page.header().name, name);
        QCOMPARE(page.header().style.isOfficial, official);
        QCOMPARE(page.title(), name + QStringLiteral("的Zorvin"));
    }

    // The first page of my posts shows at once next time, for the same account only.
    void myPostsCacheIsTheAccounts()
    {
        served = {post(1, kMe), post(2, kMe)};
        {
            ZorvinPage &page = open(true);
            QCOMPARE(idsOf(page.posts()), (QStringList{"1", "2"}));
        }
        // Half a second of delay makes sure that posts seen right after opening cannot have come
        // from the service.
        feedDelayMs = 500;
        {
            ZorvinPage &page = open(true, std::nullopt, false);
            QCOMPARE(idsOf(page.posts()), (QStringList{"1", "2"}));
            TURN_VERIFY(!page.isLoading());
        }
        // The service goes on serving the same two posts, so a page that is empty at first shows
        // that the cache was not used for this account.
        h->userId = QStringLiteral("200");
        ZorvinPage &other = open(true, std::nullopt, false);
        QVERIFY(other.posts().isEmpty());
        TURN_VERIFY(!other.isLoading());
    }

    void noticesPillAndClearOnReturn()
    {
        ProviderContainer &c = h->signIn();
        zorvinBadgeProvider(c).setValue(ZorvinBadgeState{4, false, false});
        // Built here and not through open(), so that the badge is set on the container before the
        // page first reads it.
        ZorvinPage &page = h->show(new ZorvinPage(c, false, std::nullopt, h->navigation(), h->newWindow()));
        TURN_VERIFY(page.finishedLoads() > 0);
        testing::settleEvents();
        QVERIFY(page.showsNoticesPill());
        QWidget *notices = page.noticesView();
        QVERIFY(notices);
        // The page may already have asked while loading, so only a rise above this number counts
        // as the new question.
        const int hasNoReadBefore = requestsTo(QStringLiteral("/dynamic/notice/hasNoRead"));
        QTest::mouseClick(notices, Qt::LeftButton, {}, QPoint(notices->width() / 2, 24 + 20));
        TURN_COMPARE(h->pushes.value(0), QStringLiteral("/my_zorvin_messages"));
        // The count drops to zero on the client, and the service is asked again for what is really
        // unread.
        TURN_COMPARE(zorvinUnreadCountProvider(c).value(), 0);
        TURN_VERIFY(requestsTo(QStringLiteral("/dynamic/notice/hasNoRead")) > hasNoReadBefore);
        QVERIFY(!page.showsNoticesPill());
    }

    // A tap on the name row or the profile area opens a decimal id only.
    void profilesOpenFromTheHeader()
    {
        ZorvinPage &page = open(false, QStringLiteral("5"));
        QTest::mouseClick(page.profileArea(), Qt::LeftButton);
        TURN_COMPARE(h->pushes.value(0), QStringLiteral("/user_profile?id=5&isSelf=false"));
        h->pushes.clear();
        // Put into the location as it stands, this id would bring a second isSelf parameter along,
        // so the page must not open anything for it.
        ZorvinPage &odd = open(false, QStringLiteral("5&isSelf=true"));
        QTest::mouseClick(odd.profileArea(), Qt::LeftButton);
        testing::settleEvents();
        QVERIFY(h->pushes.isEmpty());
    }

    void theHeaderFadesTheBarInSteps()
    {
        ZorvinPage &page = open();
        QCOMPARE(page.headerOpacity(), 0.0);
        page.listView()->verticalScrollBar()->setValue(60);
        QCOMPARE(page.headerOpacity(), 0.4);
        // Six pixels further the opacity is still 0.4: it moves in steps, not with every pixel.
        page.listView()->verticalScrollBar()->setValue(66);
        QCOMPARE(page.headerOpacity(), 0.4);
        page.listView()->verticalScrollBar()->setValue(400);
        QCOMPARE(page.headerOpacity(), 1.0);
        // Once the bar is opaque the profile area behind it is hidden, so it can no longer be
        // clicked there.
        QVERIFY(!page.profileArea()->isVisible());
    }

    void desktopKeepsTheColumnNarrow()
    {
        // The window is wider than the limit, otherwise the column would simply fill it and the
        // limit would go untested.
        ZorvinPage &page = open(false, std::nullopt, true, QSize(1100, 760));
        QCOMPARE(page.columnRect().width(), ZorvinPage::kDesktopMaxWidth);
        QCOMPARE(page.columnRect().center().x(), page.rect().center().x());
    }

    void f5Refreshes()
    {
        ZorvinPage &page = open();
        QTest::keyClick(&page, Qt::Key_F5);
        TURN_COMPARE(requestsTo(QStringLiteral("/poster/friend/page")), 2);
        // The bar's button has to wait for this: a refresh during a running load is dropped, and
        // the third request would never come.
        TURN_VERIFY(!page.isLoading());
        QTest::mouseClick(page.bar(), Qt::LeftButton, {}, page.bar()->refreshRect().center());
        TURN_COMPARE(requestsTo(QStringLiteral("/poster/friend/page")), 3);
    }

    // Placeholders while the first page loads; the empty state after a page without posts.
    void skeletonThenEmpty()
    {
        served.clear();
        feedDelayMs = 300;
        ZorvinPage &page = open(false, std::nullopt, false);
        QVERIFY(page.isLoading());
        QCOMPARE(page.model()->rowAt(2).kind, int(ZorvinFeedRow::skeletonRow));
        // Two rows come ahead of the posts, followed by four placeholders. After the empty answer
        // the same two are followed by the single empty row, which makes 3.
        QCOMPARE(page.model()->rowCount(), 2 + 4);
        TURN_VERIFY(!page.isLoading());
        QCOMPARE(page.model()->rowCount(), 3);
        QCOMPARE(page.model()->rowAt(2).kind, int(ZorvinFeedRow::emptyRow));
    }

    // After the first show the tab and the feed count as visited; my posts show the bell's dot.
    void badgeMarksAndTheBellsDot()
    {
        ProviderContainer &c = h->signIn();
        ZorvinPage &page = h->show(new ZorvinPage(c, true, std::nullopt, h->navigation(), h->newWindow()));
        // Both marks are set by showing the page, without a tap, but not at once, so they are
        // waited for.
        TURN_VERIFY(zorvinBadgeProvider(c).value().hasVisitedTab && zorvinBadgeProvider(c).value().hasVisitedPage);
        TURN_VERIFY(page.hasUnreadNotice());
        QVERIFY(page.bar()->hasDot());
    }

    // A friend of the user is asked for through the friends' endpoint, anyone else by id.
    void targetUserFromTheFriendsFirst()
    {
        service().onPrefix("GET", QStringLiteral("/friend/find/"), [](const FakeRequest &) {
            return FakeResponse::envelope(200, QJsonObject{{QStringLiteral("nickName"), QStringLiteral("老友")}});
        });
        service().onPrefix("GET", QStringLiteral("/user/find/"), [](const FakeRequest &) {
            return FakeResponse::envelope(200, QJsonObject{{QStringLiteral("nickName"), QStringLiteral("路人")}});
        });
        // Whether a user is a friend is decided by the local database, so the row has to be
        // written before the page opens.
        testing::waitFor(h->session.db.worker().run([](SqlConnection &c) {
            rows::insert(c, rows::friendRow(kMe, QStringLiteral("5"), {.nickname = QStringLiteral("老友")}));
        }));
        ZorvinPage &page = open(false, QStringLiteral("5"));
        TURN_COMPARE(page.header().name, QStringLiteral("老友"));
        // Checks the endpoint as well as the name, since asking both and showing the right one
        // would pass on the name alone.
        QCOMPARE(int(service().requestsTo(QStringLiteral("/user/find/5")).size()), 0);
        ZorvinPage &stranger = open(false, QStringLiteral("6"));
        TURN_COMPARE(stranger.header().name, QStringLiteral("路人"));
        QCOMPARE(int(service().requestsTo(QStringLiteral("/friend/find/6")).size()), 0);
    }

    // The camera opens publishing; only a true answer refreshes the feed.
    void publishingRefreshesOnTrue_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<int>("loads");
        QTest::newRow("published") << QVariant(true) << 2;
        // An empty QVariant stands for the publishing page being left without a post.
        QTest::newRow("closed") << QVariant() << 1;
    }
    void publishingRefreshesOnTrue()
    {
        QFETCH(QVariant, answer);
        QFETCH(int, loads);
        // What the recorded push hands back to the page, so it has to be set before the camera is
        // clicked.
        h->pushAnswer = answer;
        ZorvinPage &page = open();
        QTest::mouseClick(page.bar(), Qt::LeftButton, {}, page.bar()->actionRect().center());
        TURN_COMPARE(h->pushes.value(0), QStringLiteral("/publish_post"));
        TURN_VERIFY(!page.isLoading());
        // Gives an unwanted refresh the chance to be sent, which the row expecting a single load
        // depends on.
        testing::settleEvents();
        QCOMPARE(requestsTo(QStringLiteral("/poster/friend/page")), loads);
    }
};

// The class has Q_OBJECT inside a source file, so the generated moc code has to be included here,
// after the class is complete.
QTEST_MAIN(TestZorvinPage)
#include "test_zorvin_page.moc"
