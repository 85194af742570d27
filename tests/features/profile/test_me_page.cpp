/*
 * Shows a MePage in a PageHost window at a narrow and a desktop width and checks what it displays
 * and where its taps lead. Each test signs in through the host, builds the page with show(), then
 * changes providers or clicks widgets, and reads back the page, the recorded pushes, the clipboard
 * or the requests that reached the fake service. The providers are often changed after the page is
 * up, so the tests cover live updates as well as the first layout. init() makes a new host for
 * each test and data row, and cleanup() drops it and restores the state that outlives it.
 */
#include "core/theme/app_themes.h"
#include "features/profile/pages/me_page.h"
#include "features/profile/providers/wallet_notifier.h"
#include "features/profile/widgets/me_menu_widgets.h"
#include "features/profile/widgets/me_profile_header.h"
#include "features/session/providers/signed_in_user.h"
#include "features/update/providers/update_providers.h"
#include "shared/navigation/desktop_detail_pane.h"
#include "shared/navigation/desktop_nested_navigator.h"
#include "shared/navigation/desktop_pane_providers.h"
#include "shared/navigation/responsive_util.h"
#include "shared/widgets/desktop_empty_panel.h"
#include "shared/widgets/vip_name_text.h"
#include "support/page_host.h"
#include "support/pictures.h"
#include "support/rows.h"
#include "support/wait_for.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

namespace {

// The signed-in user's id. It comes back in the expected texts, as in "ID:100" and "p2p_1_100", so
// a change here must be made there too.
const QString kMe = QStringLiteral("100");
// The two widths lie on either side of the page's layout switch: 400 pushes routes and has the
// longer menu, 1000 opens entries in the detail pane.
constexpr int kNarrow = 400;
constexpr int kDesktop = 1000;

} // namespace

class TestMePage final : public QObject {
    Q_OBJECT

    std::unique_ptr<PageHost> h;
    // Belongs to the current host, so the reference must not be kept beyond cleanup().
    FakeService &service() { return h->session.rest.service; }
    int balanceRequests() { return int(service().requestsTo(QStringLiteral("/wallet/account")).size()); }

    // Window and page both get the width, and the events are settled before the page is returned,
    // so callers read positions and rows that already fit that width.
    MePage &show(ProviderContainer &c, int width)
    {
        MePage &page = h->show(new MePage(c, h->newWindow(QSize(width, 700))));
        h->window->resize(width, 700);
        page.resize(width, 700);
        testing::settleEvents();
        return page;
    }

    // Clicks a third of the way across at half height: a row 300 wide and 60 high is hit at (100,
    // 30). A null widget records a failure and returns from this helper only; the calling test
    // carries on.
    static void tap(QWidget *w)
    {
        QVERIFY(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 3, w->height() / 2));
    }

private slots:
    void init()
    {
        // The host comes first because the push recording and the service both live in it. The
        // wallet answer is in place before a test signs in, so no balance request can come too
        // early for it.
        h = std::make_unique<PageHost>(QSize(kNarrow, 700), kMe);
        h->recordPushes();
        // 12.5 has a single decimal on purpose for balance(), which expects it padded to "¥12.50".
        service().on("GET", QStringLiteral("/wallet/account"), [](const FakeRequest &) {
            return FakeResponse::envelope(200, QJsonObject{{QStringLiteral("balance"), 12.5}});
        });
    }
    void cleanup()
    {
        // The host and its page go first. The back handler and the application's theme are global,
        // so a handler left by a desktop test or a dark theme left by a screenshot would otherwise
        // reach the next test.
        h.reset();
        ResponsiveUtil::desktopBackHandler() = nullptr;
        AppThemes::apply(*qApp, AppThemes::lightTheme());
    }

    // Review mode leaves out the tiles, the wallet row and their gaps; the groups stay.
    void reviewModeDropsTheShop()
    {
        ProviderContainer &c = h->signIn();
        MePage &page = show(c, kNarrow);
        QVERIFY(page.tilesRow()->isVisible());
        QVERIFY(page.walletRow()->isVisible());
        // Measured while the shop is still there. QRect::bottom() is y + height - 1, so this is
        // the gap plus one: a header at y 100 and 50 high has its bottom at 149, and a group at
        // 170 gives 21 for a gap of 20.
        const int withShop = page.firstGroup()->y() - page.header()->geometry().bottom();
        // The flag changes under a page already on screen, so the same page has to lay itself out
        // again.
        c.isLaunchProvider.setValue(1);
        testing::settleEvents();
        QVERIFY(!page.tilesRow()->isVisible());
        QVERIFY(!page.walletRow()->isVisible());
        // The card, its 20 below, the first group.
        QCOMPARE(page.firstGroup()->y() - page.header()->geometry().bottom() - 1, 20);
        // Shows that the shop really took up room before; without it the 20 above could also pass
        // on a page that never had the tiles.
        QVERIFY(withShop > 100);
    }

    void rowsByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("second");
        // The desktop lists leave out "APP下载" and "分享APP", which gives 4 and 2 rows against 5 and
        // 3 on the narrow page.
        QTest::newRow("desktop") << kDesktop << QStringList{"我的收藏", "关于我们", "我的投诉", "官方客服"}
                                 << QStringList{"账号安全", "设置"};
        QTest::newRow("narrow") << kNarrow << QStringList{"我的收藏", "关于我们", "我的投诉", "官方客服", "APP下载"}
                                << QStringList{"分享APP", "账号安全", "设置"};
    }
    void rowsByWidth()
    {
        QFETCH(int, width);
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        MePage &page = show(h->signIn(), width);
        // Whole lists are compared, so a missing, added or moved row fails as well as a renamed
        // one.
        QCOMPARE(page.rowsOf(page.firstGroup()), first);
        QCOMPARE(page.rowsOf(page.secondGroup()), second);
    }

    void shareCopiesTheDownloadLink()
    {
        MePage &page = show(h->signIn(), kNarrow);
        tap(page.row(QStringLiteral("分享APP")));
        // Only the caption and the start of the address are compared, so the rest of the download
        // link can change without touching this test.
        QVERIFY(QApplication::clipboard()->text().startsWith(QStringLiteral("OrvaneAPP下载链接：http")));
        QCOMPARE(PageHost::toastText(), QStringLiteral("已复制分享链接，请发送给分享对象"));
        // Sharing is dealt with on the page itself and must not reach the router.
        QVERIFY(h->pushes.isEmpty());
    }

    // Customer service: on the desktop the conversations tab with its private session, else the route.
    void customerService_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("desktop") << kDesktop;
        QTest::newRow("narrow") << kNarrow;
    }
    void customerService()
    {
        QFETCH(int, width);
        ProviderContainer &c = h->signIn();
        // Starting on the page's own tab makes the outcomes distinct: the desktop has to move to
        // tab 0, the narrow page has to stay.
        currentTabProvider(c).setValue(MePage::kTabIndex);
        MePage &page = show(c, width);
        tap(page.row(QStringLiteral("官方客服")));
        if (width == kDesktop) {
            QCOMPARE(currentTabProvider(c).value(), 0);
            // The session id joins the service account's id 1 and the signed-in user's 100. The
            // narrow route below carries just the 1.
            QCOMPARE(selectedSessionIdProvider(c).value(), OptionalText(QStringLiteral("p2p_1_100")));
            QVERIFY(h->pushes.isEmpty());
        } else {
            QCOMPARE(h->pushes, QStringList{QStringLiteral("/chat?id=1")});
            QCOMPARE(currentTabProvider(c).value(), MePage::kTabIndex);
        }
    }

    // The desktop pane: an entry opens in it, the next one replaces it, a page closing itself empties it.
    void desktopEntriesOpenInThePane()
    {
        ProviderContainer &c = h->signIn();
        currentTabProvider(c).setValue(MePage::kTabIndex);
        MePage &page = show(c, kDesktop);
        // The pane has no navigator until a first entry is chosen, and it loses it again at the
        // end of this test.
        QVERIFY(!page.detailPane()->navigator());
        tap(page.row(QStringLiteral("我的收藏")));
        // The chosen route is held in a provider and the pane shows it; reading both proves that
        // they agree.
        QCOMPARE(selectedMeMenuRouteProvider(c).value(), OptionalText(QStringLiteral("/favorites")));
        QVERIFY(page.detailPane()->navigator());
        QCOMPARE(page.detailPane()->navigator()->location(), QStringLiteral("/favorites"));
        tap(page.qrButton());
        QCOMPARE(page.detailPane()->navigator()->location(), QStringLiteral("/my_qr_code"));
        tap(page.header()->editButton());
        QCOMPARE(page.detailPane()->navigator()->location(), QStringLiteral("/edit_profile"));
        QVERIFY(h->pushes.isEmpty());
        // "APP下载" is not on the desktop menu; its route covers the window when asked for.
        page.handleMenuTap(QStringLiteral("/app_download"));
        // The list holds this one route, so the three entries opened in the pane before it pushed
        // nothing.
        QCOMPARE(h->pushes, QStringList{QStringLiteral("/app_download")});
        QVERIFY(ResponsiveUtil::desktopBackHandler());
        // The first brackets fetch the handler, the second run it. This stands for a page in the
        // pane closing itself.
        ResponsiveUtil::desktopBackHandler()();
        QCOMPARE(selectedMeMenuRouteProvider(c).value(), OptionalText());
        // The selection is empty at once, but the navigator may need some turns of the event loop
        // to go, hence the waiting check.
        TURN_VERIFY(!page.detailPane()->navigator());
    }

    // "****" until the eye is tapped, then the balance with two decimals; once asked for on the
    // first switch to the tab, not on a return, and again for another account.
    void balance()
    {
        ProviderContainer &c = h->signIn();
        MePage &page = show(c, kNarrow);
        // The page is visible but its tab is not the current one, so nothing has been asked for
        // yet.
        QCOMPARE(balanceRequests(), 0);
        QCOMPARE(page.walletRow()->balanceText(), QStringLiteral("****"));
        // The click has to land inside eyeRect(): elsewhere on the row it would open the wallet,
        // as the last step shows. With no balance loaded the unmasked amount is zero.
        QTest::mouseClick(page.walletRow(), Qt::LeftButton, {}, page.walletRow()->eyeRect().center());
        QCOMPARE(page.walletRow()->balanceText(), QStringLiteral("¥0.00"));
        QVERIFY(h->pushes.isEmpty());
        currentTabProvider(c).setValue(MePage::kTabIndex);
        // The answer arrives through the event loop, so the text is waited for. The amount stays
        // unmasked while it changes from 0.00 to 12.50.
        TURN_COMPARE(page.walletRow()->balanceText(), QStringLiteral("¥12.50"));
        QCOMPARE(balanceRequests(), 1);
        currentTabProvider(c).setValue(0);
        currentTabProvider(c).setValue(MePage::kTabIndex);
        // Gives a second request the chance to go out; without it the count below could be read
        // too early and pass for the wrong reason.
        testing::settleEvents();
        QCOMPARE(balanceRequests(), 1);
        // The same user's row changing (a saved profile) keeps the balance as shown.
        UserEntity renamed = *signedInUserProvider(c).value();
        // The id stays 100 while the nickname changes, so the provider reports a new value for the
        // same account. Asking again must depend on the id and not on the change alone.
        renamed.nickname = QStringLiteral("改名了");
        signedInUserProvider(c).setValue(renamed);
        testing::settleEvents();
        QCOMPARE(page.walletRow()->balanceText(), QStringLiteral("¥12.50"));
        QCOMPARE(balanceRequests(), 1);
        // The eye works both ways. The count of 2 expected below also shows that this tap asked
        // for nothing.
        QTest::mouseClick(page.walletRow(), Qt::LeftButton, {}, page.walletRow()->eyeRect().center());
        QCOMPARE(page.walletRow()->balanceText(), QStringLiteral("****"));
        // Another account signs in: masked again, its own balance asked for.
        signedInUserProvider(c).setValue(rows::user(QStringLiteral("200"), QStringLiteral("小红")));
        TURN_COMPARE(balanceRequests(), 2);
        QCOMPARE(page.walletRow()->balanceText(), QStringLiteral("****"));
        // The rest of the row opens the wallet.
        tap(page.walletRow());
        // A single push in the whole test: none of the taps on the eye opened the wallet.
        QCOMPARE(h->pushes, QStringList{QStringLiteral("/recharge")});
    }

    // Without a raw profile the card reads the user row: its nickname and premium number, else its id.
    void cardFromTheUserRow()
    {
        ProviderContainer &c = h->signIn();
        // Cleared after signing in and before the page is built, so the card's first content
        // already comes from the user row.
        sessionProviders(c).rawUserProfileProvider.setValue(std::nullopt);
        MePage &page = show(c, kNarrow);
        QCOMPARE(page.header()->nameText()->name(), h->nickname);
        QCOMPARE(page.header()->idText(), QStringLiteral("ID:100"));
        UserEntity user = rows::user(kMe, QStringLiteral("阿明"));
        user.beautifulMark = QStringLiteral("666666");
        signedInUserProvider(c).setValue(user);
        // Read straight after setValue() with no events settled in between, so the card has to
        // follow the provider synchronously.
        QCOMPARE(page.header()->nameText()->name(), QStringLiteral("阿明"));
        QCOMPARE(page.header()->idText(), QStringLiteral("ID:666666"));
        // A raw profile takes precedence as soon as there is one: the row still says "阿明", the
        // card says "原样".
        sessionProviders(c).rawUserProfileProvider.setValue(
            QJsonObject{{QStringLiteral("nickName"), QStringLiteral("原样")}, {QStringLiteral("userId"), QStringLiteral("100")}});
        QCOMPARE(page.header()->nameText()->name(), QStringLiteral("原样"));
    }

    // The default background is the theme's; a profile's own web address replaces it.
    void backgroundFollowsTheTheme()
    {
        ProviderContainer &c = h->signIn();
        MePage &page = show(c, kNarrow);
        QCOMPARE(page.backgroundSource(), QStringLiteral("assets/images/me/me_bg_Light.png"));
        QVERIFY(page.hasBackground());
        AppThemes::apply(*qApp, AppThemes::darkTheme());
        // A theme change reaches the page over the event loop and is waited for, unlike the
        // profile changes below, which are read at once.
        TURN_COMPARE(page.backgroundSource(), QStringLiteral("assets/images/me/me_bg.png"));
        // A path of the machine is never read: the theme's picture stands in.
        sessionProviders(c).rawUserProfileProvider.setValue(
            QJsonObject{{QStringLiteral("background"), QStringLiteral("/home/user/secret.png")}});
        QCOMPARE(page.backgroundSource(), QStringLiteral("assets/images/me/me_bg.png"));
        QVERIFY(page.hasBackground());
        sessionProviders(c).rawUserProfileProvider.setValue(
            QJsonObject{{QStringLiteral("background"), QStringLiteral("assets/images/zorvin/top_bg.png")}});
        // A path under assets/ is accepted as it stands, so it is the location that decides and
        // not the lack of a web address.
        QCOMPARE(page.backgroundSource(), QStringLiteral("assets/images/zorvin/top_bg.png"));
    }

    void newVersionPill()
    {
        ProviderContainer &c = h->signIn();
        MePage &page = show(c, kNarrow);
        QVERIFY(!page.row(QStringLiteral("关于我们"))->isPillShown());
        // The pill is switched on under a page already shown and is read without settling, so the
        // row must listen to the provider.
        c.get<UpdateProviders>().patchReadyProvider.setValue(true);
        QVERIFY(page.row(QStringLiteral("关于我们"))->isPillShown());
    }

    // Narrow: every entry goes to the router.
    void narrowEntriesPush()
    {
        MePage &page = show(h->signIn(), kNarrow);
        tap(page.homeButton());
        tap(page.header());
        tap(page.mallTile());
        tap(page.row(QStringLiteral("设置")));
        // The home button and the card lead to the same route, so it is expected twice. The extra
        // brackets keep the commas inside the braces from splitting the macro's arguments.
        QCOMPARE(h->pushes, (QStringList{QStringLiteral("/user_profile?isSelf=true"), QStringLiteral("/user_profile?isSelf=true"),
                                         QStringLiteral("/mall"), QStringLiteral("/settings")}));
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
        // Set before the page is built, so the page is created in the theme it is pictured in.
        // cleanup() puts the light one back.
        AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
        ProviderContainer &c = h->signIn();
        // Fills the badge, the premium mark and the level icons, so that the pictures show a full
        // card: member level 2, one sun and two stars.
        sessionProviders(c).rawUserProfileProvider.setValue(QJsonObject{
            {QStringLiteral("nickName"), QStringLiteral("小明")}, {QStringLiteral("userId"), kMe},
            {QStringLiteral("memberLevel"), 2}, {QStringLiteral("isBfType"), 1}, {QStringLiteral("userLevel"), 6},
            {QStringLiteral("levelSunCount"), 1}, {QStringLiteral("levelStarCount"), 2}});
        MePage &page = show(c, width);
        testing::settleEvents();
        // The data tag is part of the file name, as in "me_dark_narrow", so each row needs its own
        // tag or its picture would overwrite another.
        QVERIFY(testing::saveScreenshot(*h->window, QStringLiteral("me_") + QString::fromLatin1(QTest::currentDataTag())));
    }
};

// Widgets and the clipboard need a full application object, which this main creates. The moc
// include has to follow because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestMePage)
#include "test_me_page.moc"
