// The system notices in the running client on a virtual X display against the demo service: a
// notice the service pushes reaches the conversation list, its row opens the notices in the pane
// and the service hears the read report, and a card opens the notice's detail drawn from its HTML.
// With the service's links cut, the network banner shows and opens the diagnosis, which finds the
// network weak, then good once the links are taken again and the user reconnects. Last, a notice
// that is a web page shows the service's page. Photographed once in each theme.
#include "demo/demo_world.h"
#include "e2e_themes.h"
#include "e2e_two_clients.h"

#include <QGuiApplication>
#include <QTest>

#include <algorithm>

namespace {

// The system notices' row avatar, a bell on this blue.
constexpr QRgb kNoticeBlue = 0x3877ff;
// The ground of the service's news page.
constexpr QRgb kNewsGround = 0x0b6e4f;
// The network banner's strip in each theme.
constexpr QRgb kBannerDark = 0x332021;
constexpr QRgb kBannerLight = 0xfff1f0;
// The diagnosis's accents for a weak and a good network.
constexpr QRgb kWeakAccent = 0xffb703;
constexpr QRgb kGoodAccent = 0x00f5d4;

} // namespace

class TestSystemNoticeE2e final : public QObject {
    Q_OBJECT
public:
    explicit TestSystemNoticeE2e(bool switchTheme)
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
        QVERIFY2(e2e::saveScreen(QStringLiteral("e2e_system_notice_") + _theme + QLatin1Char('_') + step), qPrintable(step));
    }

    void tell(const QByteArray &line) { QVERIFY(_service.process.write(line + '\n') > 0); }

    // The first card of the notices in the pane: below the header, the list's margin and the time label.
    [[nodiscard]] QPoint firstCard() const
    {
        const QRect pane = e2e::detailPane(_window);
        return QPoint(pane.center().x(), pane.top() + 150);
    }

    // Back from a page the router shows over the window: its chevron at the top left of the
    // centred column.
    void back()
    {
        const QRect g = _window.geometry;
        e2e::click(QPoint(g.center().x() - 420 / 2 + 20, g.top() + 28));
        QTest::qWait(800);
    }

private slots:
    void initTestCase()
    {
        e2e::startSignedIn(_service, _client, QStringLiteral("e2e-notice"), _switchTheme, _window);
        if (QTest::currentTestFailed())
            return;
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT(e2e::colourIn(shot = e2e::grabScreen(), e2e::listColumn(_window), kNoticeBlue).has_value(),
                                 20000);
        _theme = e2e::themeAt(shot, e2e::detailPane(_window).center());
    }

    // Pushed while the client runs, the notice is listed; opening the notices reports it read.
    void pushedNoticeIsListedAndReported()
    {
        const demo::SystemNotice &first = demo::world().systemNotices.at(0);
        tell("SYSTEM_NOTICE");
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("SYSTEM_NOTICE_PUSHED " + first.id.toUtf8()), 5000);
        QTest::qWait(1500);
        save(QStringLiteral("row"));
        const std::optional<QPoint> row = e2e::colourIn(e2e::grabScreen(), e2e::listColumn(_window), kNoticeBlue);
        QVERIFY(row);
        e2e::click(*row + QPoint(80, 0));
        QTRY_VERIFY2_WITH_TIMEOUT(_service.out.has("SYSTEM_READ " + QByteArray::number(first.seqNo)),
                                  _service.out.all().constData(), 10000);
        QTest::qWait(800);
        save(QStringLiteral("list"));
    }

    // The card opens the detail drawn from the notice's HTML.
    void cardOpensTheDetail()
    {
        const demo::SystemNotice &first = demo::world().systemNotices.at(0);
        e2e::click(firstCard());
        QTRY_VERIFY2_WITH_TIMEOUT(_service.out.has("SYSTEM_CONTENT " + first.id.toUtf8()), _service.out.all().constData(),
                                  10000);
        QTest::qWait(1000);
        save(QStringLiteral("detail"));
        back();
    }

    // A service that stays unreachable shows the banner; the diagnosis it opens tells the
    // state of the network, before and after the user reconnects.
    void lostLinkShowsTheBannerAndTheDiagnosis()
    {
        const QRgb strip = _theme == QLatin1String("dark") ? kBannerDark : kBannerLight;
        tell("SOCKETS_DOWN");
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("SOCKETS_DOWN"), 5000);
        std::optional<QPoint> banner;
        QTRY_VERIFY_WITH_TIMEOUT((banner = e2e::colourIn(e2e::grabScreen(), e2e::listColumn(_window), strip, 2000)).has_value(),
                                 60000);
        // Its height animates in.
        QTest::qWait(600);
        save(QStringLiteral("banner"));

        e2e::click(*banner);
        // The probes take their pauses: the run is on screen for a while.
        QTest::qWait(500);
        save(QStringLiteral("diagnosis_running"));
        QTRY_VERIFY_WITH_TIMEOUT(e2e::findColour(e2e::grabScreen(), kWeakAccent, 2000).has_value(), 30000);
        QTest::qWait(500);
        save(QStringLiteral("diagnosis_weak"));

        tell("SOCKETS_UP");
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("SOCKETS_UP"), 5000);
        const QRect g = _window.geometry;
        e2e::click(QPoint(g.left() + g.width() * 3 / 4, g.bottom() - 46));
        QTRY_VERIFY_WITH_TIMEOUT(e2e::findColour(e2e::grabScreen(), kGoodAccent, 2000).has_value(), 30000);
        // Until the reconnect's snack bar has gone.
        QTest::qWait(2500);
        save(QStringLiteral("diagnosis_good"));

        e2e::click(QPoint(g.left() + 20, g.top() + 28));
        QTest::qWait(800);
        // Back on the list, the link is up again and the banner has gone.
        QTRY_VERIFY_WITH_TIMEOUT(!e2e::colourIn(e2e::grabScreen(), e2e::listColumn(_window), strip, 2000).has_value(), 15000);
    }

    // A notice that is a web page shows the service's page.
    void webNoticeShowsItsPage()
    {
        const demo::SystemNotice &second = demo::world().systemNotices.at(1);
        tell("SYSTEM_NOTICE");
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("SYSTEM_NOTICE_PUSHED " + second.id.toUtf8()), 5000);
        QTest::qWait(1500);
        save(QStringLiteral("list_second"));
        e2e::click(firstCard());
        QTRY_VERIFY2_WITH_TIMEOUT(_service.out.has("SYSTEM_CONTENT " + second.id.toUtf8()), _service.out.all().constData(),
                                  10000);
        // The web engine starts slowly, the more so under a sanitizer.
        QTRY_VERIFY2_WITH_TIMEOUT(_service.out.has("NEWS_PAGE /news/features"), _service.out.all().constData(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(e2e::findColour(e2e::grabScreen(), kNewsGround, 4000).has_value(), 60000);
        QTest::qWait(500);
        save(QStringLiteral("web"));
        back();
    }

};

int main(int argc, char *argv[])
{
    return e2e::runInBothThemes<TestSystemNoticeE2e>(argc, argv);
}

#include "test_system_notice_e2e.moc"
