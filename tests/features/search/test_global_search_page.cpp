/*
 * Drives the global search page from typed text to the rows it lists and the routes it opens. Most
 * slots call seed() to fill the database and then open() to build the page; one replaces the
 * search with heldSearch(), so the test decides when each answer arrives. The page's body tells
 * which state is showing, and its model holds the result rows. The search hook, the list of held
 * searches and the theme outlive a slot, so cleanup() has to put them back.
 */
#include "core/theme/app_themes.h"
#include "features/search/models/search_rules.h"
#include "features/search/pages/global_search_page.h"
#include "features/search/widgets/global_search_model.h"
#include "shared/widgets/empty_state.h"
#include "shared/widgets/search_widgets.h"
#include "support/page_host.h"
#include "support/pictures.h"
#include "support/rows.h"
#include "support/wait_for.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCoroSignal>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <memory>

namespace {

// Used both for the host's user and as the owner of the seeded rows, so the two agree.
const QString kMe = QStringLiteral("5");

using Body = GlobalSearchPage::Body;

// Opens when the test lets a held search answer.
class Gate final : public QObject {
    Q_OBJECT
signals:
    void opened();
};

// The gate is shared between this list and the suspended search, so either may let go of it first.
struct HeldSearch {
    QString keyword;
    std::shared_ptr<Gate> gate;
};

// A plain function installed as the search cannot capture anything, so it leaves its gates here.
// Entries stand in the order in which the searches began.
QList<HeldSearch> &held()
{
    static QList<HeldSearch> list;
    return list;
}

// Answers with one friend named after the keyword, once the test opens its gate.
QCoro::Task<GlobalSearchHits> heldSearch(QString, QString keyword)
{
    auto gate = std::make_shared<Gate>();
    // Listed before suspending, since afterwards the test would have no way to reach the gate. The
    // keyword is a by-value parameter, so the coroutine still owns it when it resumes.
    held().append({keyword, gate});
    co_await qCoro(gate.get(), &Gate::opened);
    GlobalSearchHits hits;
    hits.friends << rows::friendRow(kMe, QStringLiteral("7"), {.nickname = keyword});
    co_return hits;
}

// Section headers count as rows and appear by their title; a row without one gives an empty
// string, which is why the expected lists end in QString().
QStringList titles(const GlobalSearchModel &model)
{
    QStringList out;
    for (const GlobalSearchRow &r : model.rows())
        out << r.title;
    return out;
}

} // namespace

class TestGlobalSearchPage final : public QObject {
    Q_OBJECT

    std::unique_ptr<PageHost> h;

    // With showNow false the window is left unactivated, so a test can look at the page before it
    // is first shown. The window is the page's parent and owns it.
    GlobalSearchPage &open(const QString &keyword, bool showNow = true)
    {
        // The window first: the previous page goes before the session it used.
        QWidget *window = h->newWindow();
        auto *page = new GlobalSearchPage(h->signIn(), keyword, window);
        page->resize(window->size());
        if (showNow)
            h->activate();
        return *page;
    }

    void seed()
    {
        // Waits for the inserts to finish, so a page opened afterwards finds all the rows.
        await(h->session.db.worker().run([](SqlConnection &c) {
            // For the keyword "ab", friend 11 matches by its remark and 13 by its nickname
            // whatever the case, while 12 does not match and serves the markup test.
            rows::insert(c, rows::friendRow(kMe, QStringLiteral("11"), {.nickname = QStringLiteral("Alice"),
                                                                        .remarkNickName = QStringLiteral("Boss ab")}));
            rows::insert(c, rows::friendRow(kMe, QStringLiteral("12"), {.nickname = QStringLiteral("<b>x</b>")}));
            rows::insert(c, rows::friendRow(kMe, QStringLiteral("13"), {.nickname = QStringLiteral("ABcab")}));
            // Group 900ab matches by id alone and 901 by name alone; 902ab would match by id but
            // has been quit.
            rows::insert(c, rows::group(kMe, QStringLiteral("900ab"), {.name = QStringLiteral("Team")}));
            rows::insert(c, rows::group(kMe, QStringLiteral("901"), {.name = QStringLiteral("ab club")}));
            rows::insert(c, rows::group(kMe, QStringLiteral("902ab"), {.name = QStringLiteral("gone"), .quit = true}));
        }));
    }

private slots:
    void init()
    {
        h = std::make_unique<PageHost>(QSize(420, 640), kMe, QString());
        // Opened routes are collected in h->pushes, where a test can compare them.
        h->recordPushes();
        held().clear();
    }
    void cleanup()
    {
        // The order counts: the page goes first, then the held searches are let run to their end,
        // and the session is destroyed last.
        h->closeWindow();
        // A search whose gate never opened would stay suspended for good. Gates opened earlier
        // have nobody waiting any more, so a second signal changes nothing.
        for (const HeldSearch &search : held())
            emit search.gate->opened();
        held().clear();
        // The hook is static: left in place, the next slot's page would still call heldSearch().
        GlobalSearchPage::search() = {};
        h.reset();
        AppThemes::apply(*qApp, AppThemes::lightTheme());
    }
    void openedWithKeywordSearchesOnceAfterTheFirstPaint()
    {
        seed();
        GlobalSearchPage &page = open(QStringLiteral("ab"), false);
        // Watches the model for broken rules, such as wrong row signals, for as long as the test
        // runs.
        QAbstractItemModelTester tester(page.model());
        QCOMPARE(page.searchField()->text(), QStringLiteral("ab"));
        // The keyword is already in the field, yet nothing has been searched, as the page has not
        // been shown.
        QCOMPARE(page.searchCount(), 0);
        h->window->show();
        // The field can only take the keyboard focus in an active window.
        QApplication::setActiveWindow(h->window.get());
        TURN_COMPARE(page.body(), Body::results);
        QCOMPARE(page.searchCount(), 1);
        TURN_VERIFY(page.searchField()->hasFocus());
        // The remark matches the friend, the group id and the name the groups; a quit group never shows.
        QCOMPARE(titles(*page.model()),
                 (QStringList{"联系人", "ABcab", "Boss ab", "群聊", "Team", "ab club", QString()}));
        // Row 4 is "Team", after a header, two friends and a second header. Its name lacks "ab",
        // so the id in the subtitle shows why it was found.
        QCOMPARE(page.model()->rowAt(4).subtitle, QStringLiteral("ID: 900ab"));

        // Spaces around the same text start nothing.
        page.searchField()->setText(QStringLiteral("  ab "));
        QCOMPARE(page.searchCount(), 1);
        QCOMPARE(page.body(), Body::results);
        // The keyboard's search action does, even for the same text.
        page.submit();
        QCOMPARE(page.searchCount(), 2);
        TURN_COMPARE(page.body(), Body::results);
    }

    void bodyFollowsTheField()
    {
        seed();
        GlobalSearchPage &page = open(QString());
        QCOMPARE(page.body(), Body::hint);
        QCOMPARE(page.stateView()->content().hint, QStringLiteral("输入关键字搜索联系人、群聊"));
        // Lets pending events run, so a search put off until after the show would be counted by
        // the next check.
        QTest::qWait(0);
        QCOMPARE(page.searchCount(), 0);

        page.searchField()->setText(QStringLiteral("zzz"));
        // Loading shows within the same call, before any answer can arrive; the empty state comes
        // later and is waited for.
        QCOMPARE(page.body(), Body::loading);
        TURN_COMPARE(page.body(), Body::empty);
        QCOMPARE(page.stateView()->content().hint, QStringLiteral("没有找到相关结果"));

        // A name that reads like markup is a plain name.
        page.searchField()->setText(QStringLiteral("<b>"));
        TURN_COMPARE(page.body(), Body::results);
        QCOMPARE(titles(*page.model()), (QStringList{"联系人", "<b>x</b>", QString()}));

        // Emptied while its search still runs: the hint at once, and the late answer stays out.
        page.searchField()->setText(QStringLiteral("ab"));
        page.searchField()->clear();
        QCOMPARE(page.body(), Body::hint);
        // First the worker finishes the abandoned search, then the event loop delivers its answer.
        // Checking sooner would pass without the late answer ever having arrived.
        settle(h->session.db.worker());
        QTest::qWait(0);
        QCOMPARE(page.body(), Body::hint);
        QVERIFY(page.model()->isEmpty());
    }

    void stateLook_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::newRow("light") << false << QSize(420, 640);
        QTest::newRow("dark") << true << QSize(420, 640);
        // An odd size has no whole-pixel middle (421 / 2 = 210.5), which centred content has to
        // cope with.
        QTest::newRow("odd") << false << QSize(421, 641);
    }
    void stateLook()
    {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
        seed();
        GlobalSearchPage &page = open(QString());
        // Both are resized, as open() sized the page by hand from the window's first size.
        h->window->resize(size);
        page.resize(size);
        QCOMPARE(page.body(), Body::hint);
        // The row's name ends up in the file name, so the rows do not overwrite each other's
        // screenshots.
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        QVERIFY(testing::saveScreenshot(page, QStringLiteral("global_search_hint_") + tag));
        page.searchField()->setText(QStringLiteral("zzz"));
        TURN_COMPARE(page.body(), Body::empty);
        QVERIFY(testing::saveScreenshot(page, QStringLiteral("global_search_empty_") + tag));
    }

    void onlyTheLatestSearchIsShown()
    {
        GlobalSearchPage::search() = &heldSearch;
        GlobalSearchPage &page = open(QString());
        page.searchField()->setText(QStringLiteral("first"));
        page.searchField()->setText(QStringLiteral("second"));
        // Each change of the text starts its search at once, with no typing pause, so both are now
        // waiting.
        QCOMPARE(held().size(), 2);
        emit held().at(1).gate->opened();
        TURN_COMPARE(page.body(), Body::results);
        QCOMPARE(titles(*page.model()), (QStringList{"联系人", "second", QString()}));
        // The older search answers last and is dropped.
        emit held().at(0).gate->opened();
        QTest::qWait(0);
        QCOMPARE(titles(*page.model()), (QStringList{"联系人", "second", QString()}));
        QCOMPARE(page.body(), Body::results);
    }

    void tapsOpenTheProfileAndTheGroupChat()
    {
        seed();
        GlobalSearchPage &page = open(QStringLiteral("ab"));
        TURN_COMPARE(page.body(), Body::results);
        page.activateRow(0); // the header
        page.activateRow(2);
        page.activateRow(4);
        // Three taps give two routes: the header opens nothing, row 2 is friend 11, and the
        // group's id gains the "group_" prefix.
        QCOMPARE(h->pushes, (QStringList{"/user_profile?id=11", "/chat?id=group_900ab"}));
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void screenshots()
    {
        QFETCH(bool, dark);
        AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
        seed();
        GlobalSearchPage &page = open(QStringLiteral("ab"));
        TURN_COMPARE(page.body(), Body::results);
        // A friend's matches are drawn in the theme's search blue, like a group's.
        const QRect friendRow = page.resultView()->visualRect(page.model()->index(1));
        const QImage grabbed = page.resultView()->viewport()->grab(friendRow).toImage();
        bool blue = false;
        for (int y = 0; y < grabbed.height() && !blue; ++y) {
            // One pixel of the exact colour is enough; glyph edges are blended with the background
            // and would not compare equal. Both loops stop at the first match.
            for (int x = 0; x < grabbed.width() && !blue; ++x)
                blue = grabbed.pixelColor(x, y) == SearchRules::globalHighlightColor(dark);
        }
        QVERIFY(blue);
        QVERIFY(testing::saveScreenshot(page, dark ? QStringLiteral("global_search_dark")
                                                   : QStringLiteral("global_search_light")));
    }
};

QTEST_MAIN(TestGlobalSearchPage)
#include "test_global_search_page.moc"
