// The discover tab in the running client on a virtual X display against the demo service: the
// moments feed's entry carries the service's unread count, a pushed notice raises the narrow
// tab bar's badge and the entry's, showing the tab hides the tab's badge, the feed entry opens in
// the pane, and the next account fetches its own count. Photographed in each theme and layout.
#include "demo/demo_world.h"
#include "e2e_themes.h"
#include "e2e_two_clients.h"

#include <QGuiApplication>
#include <QTest>

namespace {

// The red of every count badge.
constexpr QRgb kBadge = 0xff3b30;
constexpr int kNarrowWidth = 560;
// The feed entry, the first card below the header, from the list column's top left.
const QPoint kFeedEntry(160, 90);

} // namespace

class TestDiscoverE2e final : public QObject {
    Q_OBJECT
public:
    explicit TestDiscoverE2e(bool switchTheme)
        : _switchTheme(switchTheme)
    {
    }

private:
    bool _switchTheme;
    e2e::Service _service;
    e2e::Client _client;
    e2e::Window _window;
    QString _theme;

    void save(const QString &step)
    {
        QVERIFY2(e2e::saveScreen(QStringLiteral("e2e_discover_") + _theme + QLatin1Char('_') + step), qPrintable(step));
    }

    void tell(const QByteArray &line) { QVERIFY(_service.process.write(line + '\n') > 0); }

    [[nodiscard]] QByteArray unreadLine(qint64 user, int count) const
    {
        return "MOMENTS_UNREAD " + QByteArray::number(user) + ' ' + QByteArray::number(count);
    }

    // The narrow tab bar's third item, where the discover tab's badge sits.
    [[nodiscard]] static QRect discoverTab(const e2e::Window &w)
    {
        const QRect g = w.geometry;
        return QRect(g.left() + g.width() / 2, g.bottom() - 90, g.width() / 4, 90);
    }

    [[nodiscard]] static int badgePixels(const QRect &area) { return e2e::countColour(e2e::grabScreen(), area, kBadge); }

private slots:
    void initTestCase()
    {
        e2e::startAtTheList(_service, _client, QStringLiteral("e2e-discover"), _switchTheme, _window, _theme);
    }

    void cleanupTestCase() { _service.stop(); }

    // The service's count shows on the feed entry; the entry opens the feed in the pane and its badge goes.
    void desktopTabShowsTheCountAndThePane()
    {
        const int unread = demo::world().momentsUnread.at(0);
        QTRY_VERIFY2_WITH_TIMEOUT(_service.out.has(unreadLine(demo::world().self.id, unread)), _service.out.all().constData(),
                                  10000);
        e2e::click(e2e::railItem(_window, 2).center());
        QTRY_VERIFY_WITH_TIMEOUT(badgePixels(e2e::listColumn(_window)) > 100, 10000);
        QTest::qWait(500);
        save(QStringLiteral("desktop"));

        e2e::click(e2e::listColumn(_window).topLeft() + kFeedEntry);
        QTRY_COMPARE_WITH_TIMEOUT(badgePixels(e2e::listColumn(_window)), 0, 5000);
        QTest::qWait(500);
        save(QStringLiteral("desktop_feed"));
    }

    // On a narrow window a notice shows on the tab bar and on the entry; showing the tab hides the tab's only.
    void narrowTabBadgeFollowsNotices()
    {
        e2e::click(e2e::railItem(_window, 0).center());
        QTest::qWait(500);
        const e2e::Window wide = _window;
        e2e::resize(_window, QSize(kNarrowWidth, _window.geometry.height()));
        const auto widthNow = [this] {
            const std::optional<e2e::Window> w = _client.window();
            return w ? w->geometry.width() : 0;
        };
        QTRY_COMPARE_WITH_TIMEOUT(widthNow(), kNarrowWidth, 5000);
        const std::optional<e2e::Window> shown = _client.window();
        QVERIFY(shown);
        const e2e::Window narrow = *shown;
        QTest::qWait(800);
        QCOMPARE(badgePixels(discoverTab(narrow)), 0);

        const int unread = demo::world().momentsUnread.at(0) + 1;
        tell("MOMENTS_NOTICE");
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("MOMENTS_NOTICE_PUSHED " + QByteArray::number(unread)), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(badgePixels(discoverTab(narrow)) > 60, 10000);
        QTest::qWait(300);
        save(QStringLiteral("narrow_tab_badge"));

        e2e::click(discoverTab(narrow).center() + QPoint(0, 10));
        QTRY_COMPARE_WITH_TIMEOUT(badgePixels(discoverTab(narrow)), 0, 5000);
        // The entry's badge stays until the feed is opened.
        const QRect content = narrow.geometry.adjusted(0, 0, 0, -120);
        QTRY_VERIFY_WITH_TIMEOUT(badgePixels(content) > 100, 5000);
        QTest::qWait(500);
        save(QStringLiteral("narrow"));

        e2e::resize(_window, wide.geometry.size());
        QTRY_COMPARE_WITH_TIMEOUT(widthNow(), wide.geometry.width(), 5000);
        QTest::qWait(800);
    }

    // Signed out and in as the second account, the client asks for that account's count.
    void nextAccountFetchesItsCount()
    {
        const qsizetype codes = _service.out.all().count("QR_GENERATED");
        e2e::click(QPoint(_window.geometry.left() + 32, _window.geometry.top() + _window.geometry.height() - 40));
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.all().count("QR_GENERATED") > codes, 10000);
        QTest::qWait(600);
        e2e::signInAsSecondOnTheForm(_window);
        const qint64 second = demo::world().second.id;
        QTRY_VERIFY2_WITH_TIMEOUT(_service.out.has(unreadLine(second, demo::world().momentsUnread.at(1))),
                                  _service.out.all().constData(), 30000);
        e2e::click(e2e::railItem(_window, 2).center());
        QTRY_VERIFY_WITH_TIMEOUT(badgePixels(e2e::listColumn(_window)) > 100, 10000);
        QTest::qWait(500);
        save(QStringLiteral("second_account"));
    }
};

int main(int argc, char *argv[])
{
    return e2e::runInBothThemes<TestDiscoverE2e>(argc, argv);
}

#include "test_discover_e2e.moc"
