/*
 * Checks the system announcement page: its built-in list of three entries, the back button that
 * depends on the window width, and its look in both themes. The list is read through a static
 * function and needs no window, while the other tests build a host of their own and show the page
 * in it.
 */
#include "core/theme/app_themes.h"
#include "features/contacts/pages/system_announcement_page.h"
#include "support/page_host.h"

#include <QDir>
#include <QTest>

class TestSystemAnnouncementPage final : public QObject {
    Q_OBJECT

private slots:
    void threeFixedAnnouncements()
    {
        // Order matters as well as content, since the entries are compared by index, newest first.
        const QList<SystemAnnouncementPage::Announcement> &list = SystemAnnouncementPage::announcements();
        QCOMPARE(list.size(), 3);
        QCOMPARE(list[0].title, QStringLiteral("Orvane App 安全机制升级公告"));
        QCOMPARE(list[0].time, QStringLiteral("2026-07-10 10:00"));
        QCOMPARE(list[1].title, QStringLiteral("服务器维护与系统优化通知"));
        QCOMPARE(list[1].time, QStringLiteral("2026-07-05 02:00"));
        QCOMPARE(list[2].title, QStringLiteral("新功能：Orvane会议（Beta）上线"));
        QCOMPARE(list[2].time, QStringLiteral("2026-06-28 15:30"));
    }

    void backOnlyInTheNarrowLayout_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("back");
        // The two widths lie on either side of the desktop layout's limit; at 900 the page is
        // expected to hide its back button.
        QTest::newRow("narrow") << 400 << true;
        QTest::newRow("desktop") << 900 << false;
    }
    void backOnlyInTheNarrowLayout()
    {
        QFETCH(int, width);
        PageHost h(QSize(width, 700));
        SystemAnnouncementPage &page = h.show(new SystemAnnouncementPage(h.newWindow()));
        // The cards are the same three at both widths.
        QCOMPARE(page.cards().size(), 3);
        QTEST(page.showsBack(), "back");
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
        PageHost h(QSize(420, 700));
        h.show(new SystemAnnouncementPage(h.newWindow()));
        const QString dir = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR", QDir::tempPath());
        // Saving an image does not create missing directories, so the target is made first.
        QDir().mkpath(dir);
        QVERIFY(h.window->grab().save(dir + QStringLiteral("/system_announcements_") + (dark ? "dark" : "light")
                                   + QStringLiteral(".png")));
        // The application keeps its theme after this host is gone, so light is restored.
        AppThemes::apply(*qApp, AppThemes::lightTheme());
    }
};

QTEST_MAIN(TestSystemAnnouncementPage)
#include "test_system_announcement_page.moc"
