/*
 * Tests a paged list of articles against a fake service whose answers wait on a clock moved by
 * hand. The handler from serve() cuts pages out of one list according to the request and wraps
 * them in the chosen shape, so tests change that list, the shape, the delay or the number of
 * failures between fetches. open() shows the page and by default waits for its first fetch to end;
 * with held answers a test waits for the request and then calls release(). The count of finished
 * fetches and the count of requests are what the tests wait on. The articles cached by the page
 * outlive it, so init() clears them before each run.
 */
#include "core/common/debug_print.h"
#include "features/discover/models/academy_articles.h"
#include "features/discover/pages/security_academy_page.h"
#include "features/discover/widgets/academy_article_delegate.h"
#include "features/discover/widgets/academy_article_model.h"
#include "features/discover/widgets/academy_skeleton.h"
#include "shared/navigation/page_registry.h"
#include "shared/widgets/app_refresh_indicator.h"
#include "shared/widgets/list_controls.h"
#include "support/manual_clock.h"
#include "support/page_host.h"
#include "support/wait_for.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

namespace {

const QString kPath = QStringLiteral("/safety/school/page");

// How the service wraps a page of records.
enum class Shape { bareList, records, dataRecords, text, number };

// Builds a record as the service would send it. An empty headline is replaced by one made from the
// id, and an Undefined createTime leaves the key out, which is how an article without a time is
// served.
QJsonObject article(int id, const QString &headline = {}, const QJsonValue &createTime = QJsonValue::Undefined)
{
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("headline"), headline.isEmpty() ? QStringLiteral("标题%1").arg(id) : headline},
                  // Long enough to fold at three lines on a narrow window.
                  {QStringLiteral("richText"), QStringLiteral("第%1篇：").arg(id) + QString(160, QChar(0x9632))}};
    if (!createTime.isUndefined())
        o.insert(QStringLiteral("createTime"), createTime);
    return o;
}

// Keeps the order of the list, so comparing the result with range() checks the order as well as
// the set of articles.
QList<int> idsOf(const QList<AcademyArticle> &articles)
{
    QList<int> out;
    for (const AcademyArticle &a : articles)
        out << int(a.id.toInteger());
    return out;
}

// Both ends are included: range(1, 10) gives ten numbers. With from above to the list is empty.
QList<int> range(int from, int to)
{
    QList<int> out;
    for (int i = from; i <= to; ++i)
        out << i;
    return out;
}

} // namespace

// Articles go from the list in this class through the handler, the page and its model to the
// delegate that measures and draws them; the tests look in at each of these stages. The fields
// steer the service and are put back by init().
class TestSecurityAcademyPage final : public QObject {
    Q_OBJECT

    std::unique_ptr<ManualClock> clock;
    // Declared after the clock and thus destroyed before it, in the same order as cleanup() uses.
    std::unique_ptr<PageHost> h;
    // What the service serves, paged by the request.
    QJsonArray served;
    // Read for each request, so a test sets it before it opens the page.
    Shape shape = Shape::bareList;
    // Read when a request arrives: changing it does not affect an answer that is already held.
    int holdMs = 0;   // answers wait this long on the manual clock
    // Counts down by one with each failing request, whatever page it asks for, and then the
    // service answers normally again.
    int failures = 0; // the next ones fail

    FakeService &service() { return h->session.rest.service; }
    int requestsTo() { return int(service().requestsTo(kPath).size()); }
    // Requests count from zero over the whole test, across pages and refreshes alike. An index
    // past the end gives an empty request and so fails the comparison instead of crashing.
    QString pageAsked(int request) { return service().requestsTo(kPath).value(request).queryValue(QStringLiteral("pageNo")); }

    // One handler serves all tests. It looks at the fields anew for each request, so nothing has
    // to be registered again when they change.
    void serve()
    {
        service().on("GET", kPath, [this](const FakeRequest &r) {
            // Comes before the paging, so a failing request delivers no records; the failure is
            // held back by the same delay as a good answer.
            if (failures > 0) {
                --failures;
                return FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("服务繁忙")).withDelay(holdMs);
            }
            // A missing or unreadable number converts to 0 and is raised to 1, which keeps the
            // start index below from going negative.
            const int page = std::max(1, r.queryValue(QStringLiteral("pageNo")).toInt());
            const int size = std::max(1, r.queryValue(QStringLiteral("pageSize")).toInt());
            QJsonArray records;
            // Page 3 at size 10 of 25 records runs from 20 up to 24 and gives five; a page past
            // the end gives an empty list, not an error.
            for (int i = (page - 1) * size; i < std::min(int(served.size()), page * size); ++i)
                records.append(served.at(i));
            QJsonValue data;
            switch (shape) {
            case Shape::bareList:
                data = records;
                break;
            case Shape::records:
                // The total is sent along in this shape alone, and the other shapes still page, so
                // the page cannot depend on it.
                data = QJsonObject{{QStringLiteral("records"), records}, {QStringLiteral("total"), served.size()}};
                break;
            case Shape::dataRecords:
                data = QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("records"), records}}}};
                break;
            case Shape::text:
                // A string, not a list, although it spells the name of the key; the page must find
                // no records in it.
                data = QStringLiteral("records");
                break;
            case Shape::number:
                data = 10;
                break;
            }
            return FakeResponse::envelope(200, data).withDelay(holdMs);
        });
    }

    // Replaces what is served from the next request on; articles already shown by a page stay
    // until it fetches again.
    void serveIds(const QList<int> &ids)
    {
        served = {};
        for (int id : ids)
            served.append(article(id));
    }

    // With wait, returns after the first fetch has ended, well or badly, so a failing first fetch
    // can be opened this way too. Without it the request may not even have been sent, and the
    // caller waits for that. A held answer needs wait = false, since nobody would move the clock.
    SecurityAcademyPage &open(bool wait = true)
    {
        (void)h->signIn();
        SecurityAcademyPage &page = h->show(new SecurityAcademyPage(h->navigation(), h->newWindow()));
        if (wait) {
            (void)testing::turnUntil([&page] { return page.finishedFetches() > 0; }, std::chrono::seconds(5));
            testing::settleEvents();
        }
        return page;
    }

    // Lets held answers go out and waits for the page to take the one it waits for.
    void release(SecurityAcademyPage &page)
    {
        // Read before the clock moves, as the answer may be taken as soon as it is let go. Callers
        // first wait until the request has arrived; moving the clock before that would release
        // nothing.
        const int before = page.finishedFetches();
        clock->advance(std::chrono::milliseconds(holdMs));
        TURN_VERIFY(page.finishedFetches() > before);
        testing::settleEvents();
    }

    // Waits for the list to have a scroll range first. Setting the maximum when the bar is already
    // there changes no value and gives no signal, so a test that wants a second load-more goes
    // back to the top before.
    static void scrollToEnd(SecurityAcademyPage &page)
    {
        QScrollBar *bar = page.listView()->verticalScrollBar();
        TURN_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        testing::settleEvents();
    }

    // A drag down from the top of the list, past the trigger distance.
    static void pull(SecurityAcademyPage &page)
    {
        // Mouse events go to the viewport, the widget inside the list that receives them, and
        // positions are in its coordinates.
        QWidget *viewport = page.listView()->viewport();
        const QPoint start(viewport->width() / 2, 20);
        QTest::mousePress(viewport, Qt::LeftButton, {}, start);
        for (int i = 1; i <= 4; ++i) {
            // Four steps of 25 pixels make a drag of 100 in all, like a moving hand and not a
            // single jump.
            const QPointF at = start + QPoint(0, 25 * i);
            // Built by hand to state that the left button is held during the move; the button that
            // caused the event is none.
            QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
        }
        // Released where the last move ended, so that the release adds no further distance.
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, start + QPoint(0, 100));
    }

    // In viewport coordinates, so its centre can be used directly for a click. It reflects the
    // last layout, so let events settle after a change of height or scroll position.
    static QRect rowRect(SecurityAcademyPage &page, int row)
    {
        return page.listView()->visualRect(page.model()->index(row, 0));
    }

private slots:
    // Starts each test and each data row without a cache; articles left from an earlier test would
    // be shown at once and the skeleton would not appear.
    void init()
    {
        SecurityAcademyPage::clearCacheForTests();
        // Fixes the time that friendly texts such as "yesterday" are counted from. The clock
        // exists before the host, so the requests made there already run on it.
        clock = std::make_unique<ManualClock>(QDateTime(QDate(2026, 12, 31), QTime(10, 0)));
        h = std::make_unique<PageHost>(QSize(400, 700));
        shape = Shape::bareList;
        holdMs = 0;
        failures = 0;
        // 25 articles make pages of ten, ten and five at the page size asked for, so the third
        // page is the short one that ends the paging.
        serveIds(range(1, 25));
        serve();
    }
    void cleanup()
    {
        // Host before clock, so pages and held answers go while the clock they use is still there.
        // The debug sink is cleared last because a test may have set one that writes to its own
        // local list.
        h.reset();
        clock.reset();
        setDebugSink({});
    }

    // Headlines lose everything outside the basic plane; their dots and brackets become plain ones.
    void headlinesAreCleaned_data()
    {
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("shown");
        // Brackets and dot are mapped to plain characters, while the characters outside the basic
        // plane in the next rows are dropped without a substitute.
        QTest::newRow("brackets and dot") << QStringLiteral("【警惕】刷单·返利") << QStringLiteral("[警惕]刷单-返利");
        QTest::newRow("emoji") << QStringLiteral("防骗🔒指南😀") << QStringLiteral("防骗指南");
        // Half of a pair on its own, as a cut text can contain; it must vanish without taking its
        // neighbours along.
        QTest::newRow("a lone surrogate") << (QStringLiteral("密码") + QChar(0xD83D) + QStringLiteral("安全"))
                                          << QStringLiteral("密码安全");
        QTest::newRow("outside the basic plane") << QStringLiteral("𠀋账号") << QStringLiteral("账号");
        QTest::newRow("plain") << QStringLiteral("Two-step 验证") << QStringLiteral("Two-step 验证");
    }
    void headlinesAreCleaned()
    {
        QFETCH(QString, headline);
        QFETCH(QString, shown);
        // The rule is checked alone first, then through the page, where the headline must be clean
        // in the article and in the numbered heading of its card.
        QCOMPARE(AcademyArticles::cleanHeadline(headline), shown);
        served = {article(1, headline)};
        SecurityAcademyPage &page = open();
        QCOMPARE(page.articles().value(0).headline, shown);
        QCOMPARE(AcademyArticleDelegate::headingOf(page.model()->rowAt(0)), QStringLiteral("1. ") + shown);
    }

    // The time line reads the friendly time of whatever form the stamp came in; none without one.
    void createTimesAreFriendly_data()
    {
        QTest::addColumn<QJsonValue>("createTime");
        QTest::addColumn<QString>("shown");
        // Has to equal the time set in init(). It is worked out again here because QtTest calls
        // the data function before init(), when the clock of the coming run does not exist yet.
        const qint64 now = QDateTime(QDate(2026, 12, 31), QTime(10, 0)).toMSecsSinceEpoch();
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << QString();
        // Five minutes are 5 * 60'000 = 300'000 ms. The rows below give the same moment divided by
        // 1000, as a number and as text, and must read the same.
        QTest::newRow("milliseconds") << QJsonValue(now - 5 * 60'000) << QStringLiteral("5分钟前");
        QTest::newRow("seconds") << QJsonValue((now - 5 * 60'000) / 1000) << QStringLiteral("5分钟前");
        QTest::newRow("seconds as text") << QJsonValue(QString::number((now - 5 * 60'000) / 1000))
                                         << QStringLiteral("5分钟前");
        // The clock stands on the 31st, so the 30th is yesterday and is shown with its hour and
        // minute, without the seconds.
        QTest::newRow("date text") << QJsonValue(QStringLiteral("2026-12-30 08:05:00")) << QStringLiteral("昨天 08:05");
    }
    void createTimesAreFriendly()
    {
        QFETCH(QJsonValue, createTime);
        QFETCH(QString, shown);
        served = {article(1, {}, createTime), article(2, {}, createTime)};
        SecurityAcademyPage &page = open();
        QCOMPARE(page.articles().value(0).createTime, shown);
        // The time line is the only thing a card of no time lacks.
        served = {article(1, {}, QJsonValue::Undefined), article(2, {}, QJsonValue::Undefined)};
        page.refresh();
        // The count runs on from the fetch made by open(): 2 after this refresh and 3 after the
        // next one.
        TURN_COMPARE(page.finishedFetches(), 2);
        const int without = page.delegate()->heightOf(0);
        QCOMPARE(page.articles().value(0).createTime, QString());
        served = {article(1, {}, createTime), article(2, {}, createTime)};
        page.refresh();
        TURN_COMPARE(page.finishedFetches(), 3);
        // Same article with and without a time: the card must be taller exactly when a time is
        // shown. In the "absent" row both heights are equal and both sides are false.
        QCOMPARE(page.delegate()->heightOf(0) > without, !shown.isEmpty());
    }

    // The first visit shows four still placeholder cards until the first page is in, then the cards.
    void firstVisitShowsTheSkeletonThenCards()
    {
        // Holds the first answer back, since the skeleton is there only until it arrives.
        holdMs = 1000;
        SecurityAcademyPage &page = open(false);
        // The request goes out after the page is shown, so it is waited for; the query can be read
        // once it is in.
        TURN_COMPARE(requestsTo(), 1);
        QCOMPARE(pageAsked(0), QStringLiteral("1"));
        QCOMPARE(service().requestsTo(kPath).value(0).queryValue(QStringLiteral("pageSize")), QStringLiteral("10"));
        QVERIFY(page.isLoading());
        QVERIFY(page.showsSkeleton());
        QCOMPARE(page.findChild<QStackedWidget *>()->currentWidget(), page.skeleton());
        testing::settleEvents();
        // One width for each card, so the list must keep as many entries as kCards. The two widths
        // alternate to look like headlines of different length.
        const QList<int> headlineWidths{140, 180, 140, 180};
        for (int card = 0; card < AcademySkeleton::kCards; ++card) {
            const QList<ShimmerWidget *> bars = page.skeleton()->barsOf(card);
            QCOMPARE(bars.size(), 4);
            QCOMPARE(bars.at(0)->size(), QSize(headlineWidths.at(card), 18));
            QCOMPARE(bars.at(1)->size(), QSize(60, 14));
            QCOMPARE(bars.at(1)->geometry().right(), bars.at(2)->geometry().right()); // at the right edge
            QCOMPARE(bars.at(2)->height(), 14);
            // The third bar stands for a full line of text and fills the card between its two
            // paddings, while the other three have fixed sizes.
            QCOMPARE(bars.at(2)->width(), bars.at(2)->parentWidget()->width() - 2 * AcademyArticleDelegate::kPadding);
            QCOMPARE(bars.at(3)->size(), QSize(220, 14));
        }
        QVERIFY(!page.skeleton()->barsOf(AcademySkeleton::kCards - 1).isEmpty());
        // An index one past the last card gives an empty list, which also shows that no further
        // card exists.
        QVERIFY(page.skeleton()->barsOf(AcademySkeleton::kCards).isEmpty());

        release(page);
        QVERIFY(!page.isLoading());
        QVERIFY(!page.showsSkeleton());
        // The list sits in a wrapper, and the wrapper is the page of the stack; comparing with the
        // list itself would fail.
        QCOMPARE(page.findChild<QStackedWidget *>()->currentWidget(), page.listView()->parentWidget());
        QCOMPARE(idsOf(page.articles()), range(1, 10));
        QCOMPARE(page.model()->rowCount(), 10);
        QCOMPARE(AcademyArticleDelegate::headingOf(page.model()->rowAt(9)), QStringLiteral("10. 标题10"));
        QCOMPARE(page.refreshEnd(), SecurityAcademyPage::LoadEnd::success);
        // The number of the page to ask for next, not of the one shown: 2 once the first is in.
        QCOMPARE(page.pageNumber(), 2);
    }

    // Records come bare, as "records" or under "data"; a full page offers the next, which ends the paging
    // when it is short; anything else has no records.
    void repliesOfEveryShape_data()
    {
        QTest::addColumn<int>("shape");
        // Counts the junk too: 19 served with 2 junk means 17 articles.
        QTest::addColumn<int>("servedCount");
        QTest::addColumn<int>("junk"); // non-object records at the front
        QTest::addColumn<int>("firstPage");
        QTest::addColumn<bool>("hasMore");
        QTest::addColumn<int>("afterMore");
        QTest::newRow("bare list of 10, then 9") << int(Shape::bareList) << 19 << 0 << 10 << true << 19;
        QTest::newRow("bare list of 9") << int(Shape::bareList) << 9 << 0 << 9 << false << 9;
        QTest::newRow("records of 10, then 10") << int(Shape::records) << 25 << 0 << 10 << true << 20;
        QTest::newRow("data.records of 10, then 9") << int(Shape::dataRecords) << 19 << 0 << 10 << true << 19;
        QTest::newRow("data.records of 3") << int(Shape::dataRecords) << 3 << 0 << 3 << false << 3;
        // The first ten records hold eight articles, yet more is offered: whether a page is full
        // is judged by the records received, not by the articles kept. The second page brings
        // nine, so 8 + 9 = 17.
        QTest::newRow("10 records, 2 of them not objects") << int(Shape::bareList) << 19 << 2 << 8 << true << 17;
        QTest::newRow("text") << int(Shape::text) << 19 << 0 << 0 << false << 0;
        QTest::newRow("number") << int(Shape::number) << 19 << 0 << 0 << false << 0;
    }
    void repliesOfEveryShape()
    {
        QFETCH(int, shape);
        QFETCH(int, servedCount);
        QFETCH(int, junk);
        QFETCH(int, firstPage);
        QFETCH(bool, hasMore);
        QFETCH(int, afterMore);
        // The local from QFETCH hides the field of the same name, so the field needs this-> to be
        // set at all.
        this->shape = Shape(shape);
        // Articles take the ids 1 to 17 in the row with two junk records, so the last one shown
        // has the number of articles as its id.
        serveIds(range(1, servedCount - junk));
        for (int i = 0; i < junk; ++i)
            served.prepend(QJsonValue(i));
        SecurityAcademyPage &page = open();
        // Watches the model from here on and fails the test when its signals and its contents
        // disagree, for instance while rows are added by the load-more.
        QAbstractItemModelTester tester(page.model());
        QCOMPARE(page.articles().size(), firstPage);
        QCOMPARE(page.hasMore(), hasMore);
        QCOMPARE(page.offersLoadMore(), hasMore);
        if (firstPage == 0) {
            // An empty list still has one row, the one that carries the text, so rowCount() is not
            // the number of articles here.
            QCOMPARE(page.model()->rowCount(), 1);
            QCOMPARE(page.model()->rowAt(0).kind, int(AcademyArticleRow::emptyRow));
            QCOMPARE(page.model()->data(page.model()->index(0, 0), Qt::DisplayRole).toString(),
                     QStringLiteral("暂无内容描述"));
            return;
        }
        if (hasMore) {
            scrollToEnd(page);
            // The footer is looked at between the arrival of the request and the taking of its
            // answer, the time in which its dots must show.
            TURN_COMPARE(requestsTo(), 2);
            QCOMPARE(pageAsked(1), QStringLiteral("2"));
            QVERIFY(page.loadMoreFooter()->showsDots());
            TURN_COMPARE(page.finishedFetches(), 2);
            QVERIFY(!page.loadMoreFooter()->showsDots());
        }
        QCOMPARE(page.articles().size(), afterMore);
        QCOMPARE(page.model()->rowCount(), afterMore);
        // Takes the part before the first dot: "19. 标题19" gives "19".
        QCOMPARE(AcademyArticleDelegate::headingOf(page.model()->rowAt(afterMore - 1)).section(QLatin1Char('.'), 0, 0),
                 QString::number(afterMore));
        // A second page of ten may have a successor: 20 - 10 = 10 is true, while 19 - 10 and 17 -
        // 8 give 9 and false. Without a second page the difference is 0, which is false as well.
        const bool stillMore = afterMore - firstPage == 10;
        QCOMPARE(page.hasMore(), stillMore);
        if (hasMore)
            QCOMPARE(page.loadMoreEnd(), stillMore ? SecurityAcademyPage::LoadEnd::success : SecurityAcademyPage::LoadEnd::noMore);
        if (!stillMore) {
            // Nothing more is asked for at the end.
            const int asked = requestsTo();
            QScrollBar *bar = page.listView()->verticalScrollBar();
            // Leaving the end and coming back makes the bar report a change again; the direct call
            // after it tries the other way to ask for more.
            bar->setValue(0);
            bar->setValue(bar->maximum());
            page.loadMore();
            testing::settleEvents();
            QCOMPARE(requestsTo(), asked);
        }
    }

    // A tap folds or unfolds a card: three lines with an ellipsis, or the whole text; the card grows
    // to fit. Unfolded cards stay so across a refresh and a load-more that bring their ids back.
    void unfoldedCardsSurviveRefreshesAndPages()
    {
        SecurityAcademyPage &page = open();
        AcademyArticleDelegate *delegate = page.delegate();
        // Lines of the fourth card, asked for in both states without unfolding it, so the heights
        // later can be checked against their number.
        const QStringList folded = delegate->bodyLines(3, false);
        const QStringList full = delegate->bodyLines(3, true);
        QCOMPARE(folded.size(), AcademyArticleDelegate::kFoldedLines);
        QVERIFY(folded.last().endsWith(QChar(0x2026)));
        QVERIFY(full.size() > AcademyArticleDelegate::kFoldedLines);
        // Joined without a separator the lines give the text back: wrapping neither loses nor adds
        // a character.
        QCOMPARE(full.join(QString()), page.articles().at(3).richText);
        const int foldedHeight = delegate->heightOf(3);

        QTest::mouseClick(page.listView()->viewport(), Qt::LeftButton, {}, rowRect(page, 3).center());
        QCOMPARE(page.expandedIds(), QSet<QString>{page.articles().at(3).key()});
        QVERIFY(page.model()->rowAt(3).expanded);
        // The height runs through an animation, so it is measured only after that has ended; in
        // between it would have a value of its own.
        QVERIFY(delegate->isAnimating(page.articles().at(3).key()));
        TURN_VERIFY(!delegate->isAnimating(page.articles().at(3).key()));
        const int fullHeight = delegate->heightOf(3);
        // Nothing but the body grows: the difference is the number of added lines times the height
        // of a line.
        QCOMPARE(fullHeight - foldedHeight,
                 int(full.size() - folded.size()) * AcademyArticleDelegate::kBodyLineHeight);
        // The list lays its rows out again after the height has changed; before that the rectangle
        // would still be the old one.
        testing::settleEvents();
        QCOMPARE(rowRect(page, 3).height(), fullHeight);

        page.refresh();
        TURN_COMPARE(page.finishedFetches(), 2);
        QVERIFY(page.model()->rowAt(3).expanded);
        QCOMPARE(delegate->heightOf(3), fullHeight);
        scrollToEnd(page);
        TURN_COMPARE(page.finishedFetches(), 3);
        QCOMPARE(page.articles().size(), 20);
        QVERIFY(page.model()->rowAt(3).expanded);
        // Row 13 is the fourth of the second page, as row 3 is of the first. It stays folded, so
        // the state goes by the article and not by its place within a page.
        QVERIFY(!page.model()->rowAt(13).expanded);

        // A second tap folds it again.
        page.listView()->scrollToTop();
        // The scroll has to be done before the row's rectangle is read, or the click would miss
        // the card.
        testing::settleEvents();
        QTest::mouseClick(page.listView()->viewport(), Qt::LeftButton, {}, rowRect(page, 3).center());
        QVERIFY(page.expandedIds().isEmpty());
        TURN_VERIFY(!delegate->isAnimating(page.articles().at(3).key()));
        QCOMPARE(delegate->heightOf(3), foldedHeight);
    }

    // The second visit shows the first page of the last good refresh at once, then what the refresh brings;
    // a refresh with no articles shows the empty text and leaves the older cache for the next visit.
    void theCacheShowsFirstAndOutlivesAnEmptyRefresh()
    {
        serveIds(range(1, 10));
        {
            // The braces only limit the reference; leaving them does not delete the page.
            SecurityAcademyPage &first = open();
            QCOMPARE(idsOf(first.articles()), range(1, 10));
            QCOMPARE(idsOf(SecurityAcademyPage::cachedArticles()), range(1, 10));
        }
        serveIds(range(101, 110));
        holdMs = 1000;
        SecurityAcademyPage &second = open(false);
        // The answer is still held, so these articles can only come from the cache while the
        // service already serves other ids.
        QCOMPARE(idsOf(second.articles()), range(1, 10));
        QVERIFY(!second.isLoading());
        QVERIFY(!second.showsSkeleton());
        TURN_COMPARE(requestsTo(), 2);
        release(second);
        QCOMPARE(idsOf(second.articles()), range(101, 110));
        QCOMPARE(idsOf(SecurityAcademyPage::cachedArticles()), range(101, 110));

        served = {};
        // The refresh that follows needs no moving of the clock; the delay is set again before the
        // third page opens.
        holdMs = 0;
        second.refresh();
        TURN_COMPARE(second.finishedFetches(), 2);
        QVERIFY(second.articles().isEmpty());
        QCOMPARE(second.model()->rowAt(0).kind, int(AcademyArticleRow::emptyRow));
        QVERIFY(!second.offersLoadMore());
        // The page shows nothing, but the cache keeps the last list that had articles in it.
        QCOMPARE(idsOf(SecurityAcademyPage::cachedArticles()), range(101, 110));

        holdMs = 1000;
        SecurityAcademyPage &third = open(false);
        QCOMPARE(idsOf(third.articles()), range(101, 110));
        // The first page, the second, its refresh and now the third make four requests.
        TURN_COMPARE(requestsTo(), 4);
        release(third);
        // The empty answer replaces the cached articles on the screen, although it does not
        // replace the cache.
        QVERIFY(third.articles().isEmpty());
    }

    // A failed load-more keeps the articles, says so in the footer and the log, and the next load-more
    // asks for the same page; a failed refresh keeps the list and the next page too.
    void failuresKeepWhatIsShown()
    {
        QStringList log;
        setDebugSink([&log](const QString &line) { log << line; });
        SecurityAcademyPage &page = open();
        // Set after the first page is in, so it is the load-more that fails.
        failures = 1;
        scrollToEnd(page);
        TURN_COMPARE(page.finishedFetches(), 2);
        QCOMPARE(pageAsked(1), QStringLiteral("2"));
        QCOMPARE(page.loadMoreEnd(), SecurityAcademyPage::LoadEnd::failed);
        QCOMPARE(idsOf(page.articles()), range(1, 10));
        // Unchanged at 2: the number moves on only after a good page, so the next try asks for the
        // same one and leaves no gap in the list.
        QCOMPARE(page.pageNumber(), 2);
        QVERIFY(page.hasMore());
        QVERIFY(!page.isLoading());
        QVERIFY(log.contains(QStringLiteral("====== [_fetchArticles] error: 服务繁忙 ======")));
        // Still at the end, nothing asks again by itself.
        QCOMPARE(requestsTo(), 2);

        // The bar has to leave the end first, as setting it to the value it already has would
        // trigger nothing.
        page.listView()->verticalScrollBar()->setValue(0);
        scrollToEnd(page);
        TURN_COMPARE(page.finishedFetches(), 3);
        QCOMPARE(pageAsked(2), QStringLiteral("2"));
        QCOMPARE(idsOf(page.articles()), range(1, 20));

        failures = 1;
        page.refresh();
        TURN_COMPARE(page.finishedFetches(), 4);
        QCOMPARE(pageAsked(3), QStringLiteral("1"));
        QCOMPARE(page.refreshEnd(), SecurityAcademyPage::LoadEnd::failed);
        QCOMPARE(idsOf(page.articles()), range(1, 20));
        // The failed refresh asked for page 1 but must not reset the number: pages 1 and 2 are
        // still shown, so 3 is next. It holds the last five articles, and being short it ends the
        // paging.
        QCOMPARE(page.pageNumber(), 3);
        page.loadMore();
        TURN_COMPARE(page.finishedFetches(), 5);
        QCOMPARE(pageAsked(4), QStringLiteral("3"));
        QCOMPARE(idsOf(page.articles()), range(1, 25));
        QCOMPARE(page.loadMoreEnd(), SecurityAcademyPage::LoadEnd::noMore);
    }

    // A failed first fetch gives way to the empty text, which a pull fetches again.
    void aFailedFirstFetchIsPulledAgain()
    {
        // Set before the page opens, so the very first fetch fails; open() still returns, as it
        // waits for an ended fetch and not for a good one.
        failures = 1;
        SecurityAcademyPage &page = open();
        QVERIFY(!page.isLoading());
        QVERIFY(!page.showsSkeleton());
        QCOMPARE(page.refreshEnd(), SecurityAcademyPage::LoadEnd::failed);
        QCOMPARE(page.model()->rowAt(0).kind, int(AcademyArticleRow::emptyRow));
        QVERIFY(!page.offersLoadMore());
        testing::settleEvents();
        // The list is too short to scroll here, and the pull has to work all the same.
        pull(page);
        TURN_COMPARE(page.finishedFetches(), 2);
        QCOMPARE(requestsTo(), 2);
        QCOMPARE(pageAsked(1), QStringLiteral("1"));
        QCOMPARE(idsOf(page.articles()), range(1, 10));
        QCOMPARE(page.refreshEnd(), SecurityAcademyPage::LoadEnd::success);
        // The header must be folded away again once the refresh has ended, leaving no gap above
        // the list.
        QCOMPARE(page.refreshHeader()->maximumHeight(), 0);
    }

    // One fetch at a time: the refresh after the first frame, pulls, refreshes and load-mores meanwhile send nothing.
    void fetchesNeverOverlap()
    {
        holdMs = 1000;
        (void)h->signIn();
        // A refresh asked for before the first frame: the one after it waits its turn.
        auto *built = new SecurityAcademyPage(h->navigation(), h->newWindow());
        // Called while the page is not shown yet, so this request is already running when showing
        // the page would start one of its own.
        built->refresh();
        TURN_COMPARE(requestsTo(), 1);
        SecurityAcademyPage &page = h->show(built);
        testing::settleEvents();
        QVERIFY(page.isFetching());
        page.refresh();
        page.refresh();
        page.loadMore();
        testing::settleEvents();
        // Still one request after three further calls; events were settled first so that a stray
        // one would have arrived.
        QCOMPARE(requestsTo(), 1);
        release(page);
        QCOMPARE(idsOf(page.articles()), range(1, 10));

        page.refresh();
        TURN_COMPARE(requestsTo(), 2);
        // The header shows its dots for a refresh that was started by a call, not just for one
        // that was pulled.
        QVERIFY(page.refreshHeader()->showsDots());
        pull(page);
        page.loadMore();
        testing::settleEvents();
        QCOMPARE(requestsTo(), 2);
        QVERIFY(page.expandedIds().isEmpty()); // the drag was no tap either
        release(page);
        // Two fetches have ended for the two requests counted above, so the pull and the load-more
        // in between took no part.
        QCOMPARE(page.finishedFetches(), 2);
        QVERIFY(!page.refreshHeader()->showsDots());
    }

    // The route builds the page; its back chevron closes it through the page's navigation.
    void theRouteBuildsAPageThatClosesBack()
    {
        ProviderContainer &c = h->signIn();
        PageRegistry registry;
        registerSecurityAcademyRoute(registry, c);
        QWidget *built = registry.build(QStringLiteral("/security_academy"), {}, h->navigation());
        // The registry returns a plain QWidget, and the cast gives null when the route built
        // something else, which the next line catches.
        auto *page = qobject_cast<SecurityAcademyPage *>(built);
        QVERIFY(page);
        // Set before showing, because a widget is hidden when its parent changes. Pages made in
        // open() get their window in the constructor instead.
        page->setParent(h->newWindow());
        h->show(page);
        // A page built by the route fetches on its own as well, without any call from the test.
        TURN_COMPARE(page->finishedFetches(), 1);
        auto *back = page->findChild<QToolButton *>(QStringLiteral("pageBack"));
        QVERIFY(back);
        QCOMPARE(back->parentWidget()->height(), 40);
        QTest::mouseClick(back, Qt::LeftButton);
        // The click must close exactly once and through the navigation given to build(), which is
        // where the host counts its pops.
        QCOMPARE(h->pops.size(), 1);
    }
};

// Runs the slots in a QApplication of its own; the moc output for the class above is included
// after it.
QTEST_MAIN(TestSecurityAcademyPage)
#include "test_security_academy_page.moc"
