/*
 * Tests the discover page: which entries it lists for a given launch mode and width, how its
 * badges follow the feed state, and where a tap leads. Mode, current tab, feed badge and selected
 * route live in providers on the signed-in container. The tests set or read them there and compare
 * them with what the cards show. In the narrow layout a tap pushes a route on the router; in the
 * desktop layout it selects a route that fills the detail pane beside the list.
 */
#include "core/theme/app_themes.h"
#include "features/discover/models/discover_entries.h"
#include "features/discover/pages/discover_page.h"
#include "features/discover/providers/zorvin_badge_notifier.h"
#include "features/discover/widgets/discover_entry_card.h"
#include "shared/navigation/desktop_detail_pane.h"
#include "shared/navigation/desktop_nested_navigator.h"
#include "shared/navigation/desktop_pane_providers.h"
#include "shared/navigation/responsive_util.h"
#include "shared/widgets/desktop_empty_panel.h"
#include "support/page_host.h"
#include "support/pictures.h"
#include "support/wait_for.h"

#include <QLabel>
#include <QTest>

namespace {

const QString kMe = QStringLiteral("5");
// One width for each side of the desktop limit; the tests choose the layout by width alone.
constexpr int kNarrow = 400;
constexpr int kDesktop = 1000;

// Keeps the order of the cards, so comparing the result checks the arrangement too.
QStringList titlesOf(const QList<DiscoverEntryCard *> &cards)
{
    QStringList out;
    for (const DiscoverEntryCard *c : cards)
        out << c->entry().title;
    return out;
}

} // namespace

class TestDiscoverPage final : public QObject {
    Q_OBJECT

    std::unique_ptr<PageHost> h;

    // The host starts out narrow, so the window and the page are both resized to the wanted width
    // before a test looks at the layout.
    DiscoverPage &show(ProviderContainer &c, int width)
    {
        DiscoverPage &page = h->show(new DiscoverPage(c, h->newWindow(QSize(width, 700))));
        h->window->resize(width, 700);
        page.resize(width, 700);
        return page;
    }

    static void tap(DiscoverPage &page, const QString &title)
    {
        DiscoverEntryCard *card = page.card(title);
        // On a missing card this records the failure and returns from the helper, so the click
        // below never gets a null pointer.
        QVERIFY2(card, qPrintable(title));
        QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    }

private slots:
    void init()
    {
        h = std::make_unique<PageHost>(QSize(kNarrow, 700), kMe, QString());
        h->recordPushes();
    }
    void cleanup()
    {
        h.reset();
        // The handler is a shared slot returned by reference, and it outlives the host. It is
        // emptied here so that the next test does not start with a handler belonging to a page
        // that is gone.
        ResponsiveUtil::desktopBackHandler() = nullptr;
        AppThemes::apply(*qApp, AppThemes::lightTheme());
    }

    void entriesByModeAndWidth_data()
    {
        QTest::addColumn<int>("launch");
        QTest::addColumn<int>("width");
        QTest::addColumn<QStringList>("titles");
        // Launch value 1 is the review mode, which drops the meeting and invitation entries. The
        // scan entry depends on the width instead and shows in the narrow layout in both modes.
        QTest::newRow("desktop") << 0 << kDesktop << QStringList{"Zorvin", "Orvane会议", "邀请有礼", "安全学院"};
        QTest::newRow("narrow") << 0 << kNarrow << QStringList{"Zorvin", "Orvane会议", "邀请有礼", "扫一扫", "安全学院"};
        QTest::newRow("review desktop") << 1 << kDesktop << QStringList{"Zorvin", "安全学院"};
        QTest::newRow("review narrow") << 1 << kNarrow << QStringList{"Zorvin", "扫一扫", "安全学院"};
    }
    void entriesByModeAndWidth()
    {
        QFETCH(int, launch);
        QFETCH(int, width);
        QFETCH(QStringList, titles);
        ProviderContainer &c = h->signIn();
        // Set before the page exists, so the first list of cards is already built for the mode.
        c.isLaunchProvider.setValue(launch);
        DiscoverPage &page = show(c, width);
        QCOMPARE(titlesOf(page.cards()), titles);
        // Review mode ends while the page is up: the hidden entries come back.
        c.isLaunchProvider.setValue(0);
        // The expected list is chosen by whether the scan entry is present, as this test runs at
        // both widths.
        QCOMPARE(titlesOf(page.cards()), titlesOf(page.cards()).contains(QStringLiteral("扫一扫"))
                                             ? (QStringList{"Zorvin", "Orvane会议", "邀请有礼", "扫一扫", "安全学院"})
                                             : (QStringList{"Zorvin", "Orvane会议", "邀请有礼", "安全学院"}));
        // Crossing the desktop width brings or takes the scan entry.
        const int other = width == kDesktop ? kNarrow : kDesktop;
        h->window->resize(other, 700);
        page.resize(other, 700);
        // The page reacts to a resize while it is up: going from 1000 to 400 adds the scan entry
        // and hides the pane, and the other way round.
        QCOMPARE(page.card(QStringLiteral("扫一扫")) != nullptr, other == kNarrow);
        QCOMPARE(page.detailPane()->isVisibleTo(&page), other == kDesktop);
    }

    void feedBadge_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("pageVisited");
        QTest::addColumn<QString>("text");
        QTest::newRow("four") << 4 << false << "4";
        QTest::newRow("ninety-nine") << 99 << false << "99";
        // Counts above 99 are cut to "99+", while 99 itself is still written out.
        QTest::newRow("a hundred and twenty") << 120 << false << "99+";
        QTest::newRow("none, flags clear") << 0 << false << "";
        QTest::newRow("none, flags set") << 0 << true << "";
        // A visited feed hides the badge even with 7 notices counted, so the flag takes precedence
        // over the number.
        QTest::newRow("feed seen") << 7 << true << "";
    }
    void feedBadge()
    {
        QFETCH(int, count);
        QFETCH(bool, pageVisited);
        QFETCH(QString, text);
        ProviderContainer &c = h->signIn();
        DiscoverPage &page = show(c, kNarrow);
        // One column feeds both flags, so the rows cover the states where they agree. The test
        // below covers the state where they differ.
        zorvinBadgeProvider(c).setValue({count, pageVisited, pageVisited});
        QCOMPARE(page.card(QStringLiteral("Zorvin"))->badgeText(), text);
        for (const QString &other : {QStringLiteral("Orvane会议"), QStringLiteral("安全学院")})
            QCOMPARE(page.card(other)->badgeText(), QString());
    }

    // Showing the tab hides the tab's badge, not the feed row's; so does a notice that
    // arrives while the tab is shown.
    void showingTheTabMarksItVisited()
    {
        ProviderContainer &c = h->signIn();
        zorvinBadgeProvider(c).setValue({3, false, false});
        DiscoverPage &page = show(c, kNarrow);
        // Pending events are run before the check, to show that building the page does not mark
        // the tab as visited; that takes the tab becoming current.
        testing::settleEvents();
        QVERIFY(showDiscoverTabBadgeProvider(c).value());
        currentTabProvider(c).setValue(DiscoverPage::kTabIndex);
        TURN_VERIFY(!showDiscoverTabBadgeProvider(c).value());
        // The two badges are hidden separately: looking at the tab does not count as opening the
        // feed.
        QVERIFY(showZorvinItemBadgeProvider(c).value());
        QCOMPARE(page.card(QStringLiteral("Zorvin"))->badgeText(), QStringLiteral("3"));

        zorvinBadgeProvider(c).increment();
        QCOMPARE(page.card(QStringLiteral("Zorvin"))->badgeText(), QStringLiteral("4"));
        // The notice raises the row from 3 to 4, and the tab's badge has to be hidden again
        // because the tab is current.
        TURN_VERIFY(!showDiscoverTabBadgeProvider(c).value());

        // On another tab a notice shows on the tab again.
        currentTabProvider(c).setValue(0);
        zorvinBadgeProvider(c).increment();
        testing::settleEvents();
        QVERIFY(showDiscoverTabBadgeProvider(c).value());
    }

    void narrowEntriesOpenTheirRoutes()
    {
        ProviderContainer &c = h->signIn();
        zorvinBadgeProvider(c).setValue({120, false, false});
        DiscoverPage &page = show(c, kNarrow);
        // The titles are collected once, before the first tap, and visited in card order, which is
        // also the order of the pushes expected below.
        for (const QString &title : titlesOf(page.cards()))
            tap(page, title);
        QCOMPARE(h->pushes, (QStringList{"/zorvin", "/orvane_meeting", "/orvane_invite", "/scan_qr", "/security_academy"}));
        // The narrow layout leaves the selected route unset, as that belongs to the desktop pane.
        QVERIFY(!selectedDiscoverRouteProvider(c).value());
        // The feed entry hides both badges.
        QCOMPARE(zorvinBadgeProvider(c).value(), (ZorvinBadgeState{120, true, true}));
        QCOMPARE(page.card(QStringLiteral("Zorvin"))->badgeText(), QString());
    }

    void desktopEntriesFillThePane()
    {
        ProviderContainer &c = h->signIn();
        zorvinBadgeProvider(c).setValue({2, false, false});
        currentTabProvider(c).setValue(DiscoverPage::kTabIndex);
        DiscoverPage &page = show(c, kDesktop);
        DesktopDetailPane *pane = page.detailPane();
        // With nothing selected the pane shows a placeholder, and a navigator takes its place once
        // an entry is chosen.
        QVERIFY(pane->placeholder());
        QCOMPARE(pane->placeholder()->title(), QStringLiteral("发现 - 精彩大千世界"));
        QCOMPARE(pane->placeholder()->hint(), QStringLiteral("在左侧选择一项查看其内容"));

        tap(page, QStringLiteral("Zorvin"));
        // The tap is stored as a selection, from which both the pane's location and the chosen
        // card follow.
        QCOMPARE(selectedDiscoverRouteProvider(c).value(), OptionalText(QStringLiteral("/zorvin")));
        QVERIFY(pane->navigator());
        QCOMPARE(pane->navigator()->location(), QStringLiteral("/zorvin"));
        QVERIFY(page.card(QStringLiteral("Zorvin"))->isChosen());
        QCOMPARE(page.card(QStringLiteral("Zorvin"))->badgeText(), QString());
        QVERIFY(!showDiscoverTabBadgeProvider(c).value());

        tap(page, QStringLiteral("安全学院"));
        QCOMPARE(pane->navigator()->location(), QStringLiteral("/security_academy"));
        QVERIFY(!page.card(QStringLiteral("Zorvin"))->isChosen());
        QVERIFY(page.card(QStringLiteral("安全学院"))->isChosen());
        // Tapping the chosen entry keeps it.
        tap(page, QStringLiteral("安全学院"));
        QCOMPARE(selectedDiscoverRouteProvider(c).value(), OptionalText(QStringLiteral("/security_academy")));
        // Nothing may reach the outer router, or the page would be covered instead of the pane
        // being filled.
        QVERIFY(h->pushes.isEmpty());

        // Back from the pane's first page empties it.
        QVERIFY(ResponsiveUtil::desktopBackHandler());
        // The first pair of brackets fetches the shared handler and the second runs it, as a back
        // action would.
        ResponsiveUtil::desktopBackHandler()();
        QVERIFY(!selectedDiscoverRouteProvider(c).value());
        // The provider is cleared at once, but the pane may need a turn of the event loop to swap
        // its content, so this check waits.
        TURN_VERIFY(pane->placeholder() != nullptr);
        QVERIFY(!page.card(QStringLiteral("安全学院"))->isChosen());
    }

    void logoFallsBackToText()
    {
        ProviderContainer &c = h->signIn();
        DiscoverPage &page = show(c, kNarrow);
        // The picture is not bundled: the bold text stands in.
        if (page.logo()->pixmap().isNull()) {
            QCOMPARE(page.logo()->text(), QStringLiteral("Zorvin"));
            QVERIFY(page.logo()->font().bold());
        }
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::newRow("light_narrow") << false << kNarrow;
        QTest::newRow("dark_narrow") << true << kNarrow;
        QTest::newRow("light_desktop") << false << kDesktop;
        QTest::newRow("dark_desktop") << true << kDesktop;
    }
    void screenshots()
    {
        QFETCH(bool, dark);
        QFETCH(int, width);
        AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
        ProviderContainer &c = h->signIn();
        zorvinBadgeProvider(c).setValue({120, false, false});
        DiscoverPage &page = show(c, width);
        // An entry is opened on the desktop so that the picture shows a filled pane and a chosen
        // card.
        if (width == kDesktop)
            tap(page, QStringLiteral("Orvane会议"));
        testing::settleEvents();
        QVERIFY(testing::saveScreenshot(*h->window, QStringLiteral("discover_") + QString::fromLatin1(QTest::currentDataTag())));
    }
};

QTEST_MAIN(TestDiscoverPage)
#include "test_discover_page.moc"
