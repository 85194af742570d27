/*
 * Runs the main page as a top-level window over a session fixture and checks its layout, tab
 * selection, badges, back handling and sign-out. State goes in through the container's providers
 * or through clicks and is read back from the page, its rail and its bar; both navigations exist
 * in either layout, so the hidden one can be checked too. Page changes driven by a provider, a
 * resize or a sign-out are waited for, while badge texts and the effect of taps are expected at
 * once. Stubs for the startup work and the second tab's page are installed before the first page
 * is built.
 */
#include "app/main_page.h"
#include "core/common/provider_container.h"
#include "core/common/toast_util.h"
#include "core/theme/app_themes.h"
#include "features/contacts/providers/contact_badge_notifier.h"
#include "features/discover/providers/zorvin_badge_notifier.h"
#include "features/message/providers/message_providers.h"
#include "features/update/widgets/update_service.h"
#include "shared/navigation/back_gesture.h"
#include "shared/navigation/desktop_pane_providers.h"
#include "shared/widgets/desktop_nav_rail.h"
#include "shared/widgets/orvane_hydro_glass_nav_bar.h"
#include "shared/widgets/tab_controller.h"
#include "support/manual_clock.h"
#include "support/session_fixture.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

namespace {

// A main page as the top-level window, so its width decides the layout.
struct PageFixture {
    explicit PageFixture(QSize size)
        : ref(session.makeContainer())
    {
        page = std::make_unique<MainPage>(ref);
        page->resize(size);
        page->show();
        (void)QTest::qWaitForWindowExposed(page.get());
        ToastUtil::navigatorKey().attach(page.get());
    }
    ~PageFixture()
    {
        // Runs before the members are destroyed, so toasts are pointed back at the session's own
        // window before the page goes.
        ToastUtil::navigatorKey().attach(&session.rest.window);
        currentTabProvider(ref).setValue(0);
    }

    // The order matters: ref is taken from session, and page, declared last, is destroyed first,
    // while the container it uses still exists.
    SessionFixture session;
    ProviderContainer &ref;
    std::unique_ptr<MainPage> page;
};

void saveShot(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR", QDir::tempPath());
    QDir().mkpath(dir);
    // A failed QVERIFY returns from this helper only: the failure is recorded, but the calling
    // test goes on.
    QVERIFY(w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

} // namespace

class TestMainPage final : public QObject {
    Q_OBJECT
    int _startups = 0;

private slots:
    void initTestCase()
    {
        // Replaces the startup work with a counter for every page in this class, so it must be set
        // before the first fixture builds one.
        MainPage::setStartupTasks([this](MainPage &, ProviderContainer &) { ++_startups; });
        // A tab page with state of its own, to see it survive layout switches.
        MainPage::setTabPageFactory(1, [](ProviderContainer &, QWidget *parent) {
            auto *field = new QLineEdit(parent);
            field->setObjectName(QStringLiteral("contactsSearch"));
            return field;
        });
    }

    void layoutSwitchesAt720KeepingState()
    {
        PageFixture f(QSize(1100, 700));
        QVERIFY(f.page->isDesktopLayout());
        QVERIFY(f.page->rail()->isVisible());
        QVERIFY(!f.page->bar()->isVisible());
        QCOMPARE(f.page->rail()->width(), DesktopNavRail::kWidth);

        auto *search = qobject_cast<QLineEdit *>(f.page->tabPage(1));
        QVERIFY(search);
        search->setText(QStringLiteral("alice"));
        currentTabProvider(f.ref).setValue(1);
        QTRY_COMPARE(f.page->currentIndex(), 1);
        // Kept to compare by pointer after two switches: equal pointers mean that the pages were
        // carried over, not rebuilt, which is why the typed text survives.
        QList<QWidget *> pages;
        for (int i = 0; i < 4; ++i)
            pages << f.page->tabPage(i);

        // 719 and 720 pin the border: the desktop layout starts at 720 inclusive.
        f.page->resize(719, 700);
        QTRY_VERIFY(!f.page->isDesktopLayout());
        QVERIFY(f.page->bar()->isVisible());
        QVERIFY(!f.page->rail()->isVisible());
        QCOMPARE(f.page->currentIndex(), 1);
        QCOMPARE(f.page->bar()->alignment(), HydroGlassNavBarPhysics::alignmentOf(1));

        f.page->resize(720, 700);
        QTRY_VERIFY(f.page->isDesktopLayout());
        for (int i = 0; i < 4; ++i)
            QCOMPARE(f.page->tabPage(i), pages[i]);
        QCOMPARE(search->text(), QStringLiteral("alice"));
        QVERIFY(f.page->rail()->item(1)->isSelected());
    }

    void startupTasksRunOnceAfterFirstFrame()
    {
        // Pages of earlier tests have raised the counter as well, so it starts over here.
        _startups = 0;
        PageFixture f(QSize(1100, 700));
        QTRY_COMPARE(_startups, 1);
        f.page->hide();
        f.page->show();
        QApplication::processEvents();
        QCOMPARE(_startups, 1);
    }

    void patchDotOnNarrowBarOnly()
    {
        PageFixture f(QSize(700, 700));
        f.ref.get<UpdateProviders>().patchReadyProvider.setValue(true);
        QVERIFY(f.page->barItem(3)->hasDot());
        QVERIFY(!f.page->rail()->item(3)->hasDot());
        f.ref.get<UpdateProviders>().patchReadyProvider.setValue(false);
        QVERIFY(!f.page->barItem(3)->hasDot());
    }

    void tabsFollowTheHolderAndTheControls()
    {
        PageFixture f(QSize(700, 700));
        currentTabProvider(f.ref).setValue(2);
        QTRY_COMPARE(f.page->controller()->index(), 2);
        // A tap on the bar's last quarter.
        OrvaneHydroGlassNavBar *bar = f.page->bar();
        // Five pixels from the right edge is inside the last quarter for any bar wider than 20 px.
        const QPoint last(bar->width() - 5, bar->height() / 2);
        QTest::mouseClick(bar, Qt::LeftButton, {}, last);
        // A tap has written the provider by the time the click returns; the opposite way, provider
        // to page, needs the waits used above and below.
        QCOMPARE(currentTabProvider(f.ref).value(), 3);
        f.page->resize(1100, 700);
        QTRY_VERIFY(f.page->isDesktopLayout());
        QTest::mouseClick(f.page->rail()->item(0), Qt::LeftButton);
        QCOMPARE(currentTabProvider(f.ref).value(), 0);
        QTRY_COMPARE(f.page->currentIndex(), 0);
    }

    void badges_data()
    {
        QTest::addColumn<qint64>("unread");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("applications");
        QTest::addColumn<QString>("unreadText");
        QTest::addColumn<QString>("contactText");
        QTest::newRow("nothing") << qint64(0) << 0 << 0 << "" << "";
        QTest::newRow("99") << qint64(99) << 0 << 0 << "99" << "";
        QTest::newRow("100") << qint64(100) << 0 << 0 << "99+" << "";
        // 5 + 97 = 102 gives 99+ although neither number passes 99 alone, so the badge has to
        // count their sum.
        QTest::newRow("5 + 97 contacts") << qint64(1) << 5 << 97 << "1" << "99+";
        QTest::newRow("3 requests") << qint64(0) << 3 << 0 << "" << "3";
    }
    void badges()
    {
        QFETCH(qint64, unread);
        QFETCH(int, requests);
        QFETCH(int, applications);
        QFETCH(QString, unreadText);
        QFETCH(QString, contactText);
        PageFixture f(QSize(1100, 700));
        totalUnreadCountProvider(f.ref).setValue(unread);
        ContactBadgeNotifier &badge = contactBadgeProvider(f.ref);
        badge.setValue(ContactBadgeState{requests, applications});
        QCOMPARE(f.page->rail()->item(0)->badgeText(), unreadText);
        QCOMPARE(f.page->barItem(0)->badgeText(), unreadText);
        QCOMPARE(f.page->rail()->item(1)->badgeText(), contactText);
        QCOMPARE(f.page->barItem(1)->badgeText(), contactText);
        QCOMPARE(f.page->rail()->item(2)->badgeText(), QString());
        badge.setValue(ContactBadgeState{});
    }

    void momentsBadgeOnTheNarrowDiscoverTab()
    {
        PageFixture f(QSize(700, 700));
        ZorvinBadgeNotifier &badge = zorvinBadgeProvider(f.ref);
        badge.setValue({120, false, false});
        QCOMPARE(f.page->barItem(2)->badgeText(), QStringLiteral("99+"));
        QCOMPARE(f.page->rail()->item(2)->badgeText(), QString());

        OrvaneHydroGlassNavBar *bar = f.page->bar();
        // Five eighths of the width is the middle of the third quarter, which spans four to six
        // eighths, so this hits tab 2.
        const QPoint discover(bar->width() * 5 / 8, bar->height() / 2);
        QTest::mouseClick(bar, Qt::LeftButton, {}, discover);
        QCOMPARE(f.page->controller()->index(), 2);
        // The tap keeps the count at 120 and sets the first flag; that flag, not a zero count,
        // empties the badge text.
        QCOMPARE(badge.value(), (ZorvinBadgeState{120, true, false}));
        QCOMPARE(f.page->barItem(2)->badgeText(), QString());

        // A notice while the tab is open shows it again; tapping the open tab hides it.
        badge.increment();
        QCOMPARE(f.page->barItem(2)->badgeText(), QStringLiteral("99+"));
        QTest::mouseClick(bar, Qt::LeftButton, {}, discover);
        QCOMPARE(f.page->barItem(2)->badgeText(), QString());
        QVERIFY(showZorvinItemBadgeProvider(f.ref).value());

        // A fresh state with the flag down shows its count again, and clear then empties the badge
        // without a tap.
        badge.setValue({7, false, false});
        QCOMPARE(f.page->barItem(2)->badgeText(), QStringLiteral("7"));
        badge.clear();
        QCOMPARE(f.page->barItem(2)->badgeText(), QString());
    }

    void exitRule_data()
    {
        QTest::addColumn<QList<qint64>>("presses");
        QTest::addColumn<QList<bool>>("closes");
        QTest::newRow("second within 2 s closes") << QList<qint64>{0, 1500} << QList<bool>{false, true};
        QTest::newRow("second after 2.5 s warns again") << QList<qint64>{0, 2500} << QList<bool>{false, false};
        // The two seconds include their end: a press at exactly 2000 ms still closes.
        QTest::newRow("exactly 2 s closes") << QList<qint64>{0, 2000} << QList<bool>{false, true};
    }
    void exitRule()
    {
        QFETCH(QList<qint64>, presses);
        QFETCH(QList<bool>, closes);
        ManualClock clock;
        PageFixture f(QSize(700, 700));
        qint64 now = 0;
        for (int i = 0; i < presses.size(); ++i) {
            // The clock advances by a step while the rows hold times from the start, hence the
            // difference to the last press.
            clock.advance(std::chrono::milliseconds(presses[i] - now));
            now = presses[i];
            QCOMPARE(f.page->handleBackPress(), closes[i]);
            if (!closes[i])
                QCOMPARE(RestFixture::toastText(), QStringLiteral("再按一次退出应用"));
        }
    }

    // Esc and the mouse's back button go back where there is somewhere to go; the exit rule stays the back key's.
    void escapeNeverLeaves()
    {
        ManualClock clock;
        PageFixture f(QSize(700, 700));
        new BackGesture(*f.page);
        QVERIFY(RestFixture::toastText().isEmpty());
        // Two rounds 500 ms apart fall within the 2 s window, so an Esc or click taken as a back
        // press would warn, and the next one would close.
        for (int i = 0; i < 2; ++i) {
            QTest::keyClick(f.page.get(), Qt::Key_Escape);
            QTest::mouseClick(f.page->tabPage(0), Qt::BackButton);
            clock.advance(std::chrono::milliseconds(500));
        }
        QVERIFY(RestFixture::toastText().isEmpty());
        QVERIFY(f.page->isVisible());
        // Neither counted as the first of two presses.
        QTest::keyClick(f.page.get(), Qt::Key_Back);
        // The clock stands at 1000 ms, within 2 s of all the inputs before it; had one counted,
        // this press would have closed instead of warning.
        QCOMPARE(RestFixture::toastText(), QStringLiteral("再按一次退出应用"));
    }

    void signOutFromTheRail()
    {
        PageFixture f(QSize(1100, 700));
        // Puts a token in the store, so that the last check shows that signing out removed it.
        f.session.rest.storeTokens(QStringLiteral("a"), QStringLiteral("r"));
        QTest::mouseClick(f.page->rail()->signOutButton(), Qt::LeftButton);
        QTRY_COMPARE(RestFixture::toastText(), QStringLiteral("已安全退出登录"));
        QVERIFY(!f.session.rest.store.values().contains(QStringLiteral("auth_token")));
    }

    void screenshots()
    {
        // Two themes by two widths give four pictures, named like main_page_narrow_dark; the theme
        // is applied before each page is built.
        for (const bool dark : {false, true}) {
            AppThemes::apply(*qApp, dark ? AppThemes::darkTheme() : AppThemes::lightTheme());
            for (const QSize size : {QSize(1100, 700), QSize(700, 700)}) {
                PageFixture f(size);
                totalUnreadCountProvider(f.ref).setValue(12);
                currentTabProvider(f.ref).setValue(0);
                // Lets pending events run before the picture is taken, since a tab change reaches
                // the page after the provider is set.
                QApplication::processEvents();
                saveShot(f.page.get(), QStringLiteral("main_page_%1_%2").arg(size.width() >= 720 ? "desktop" : "narrow",
                                                                             dark ? "dark" : "light"));
            }
        }
    }
};

QTEST_MAIN(TestMainPage)
#include "test_main_page.moc"
