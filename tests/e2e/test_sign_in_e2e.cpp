// The real client on a virtual X display, nobody signed in, against the fake
// service process: once signed in by code without input, once on the account
// form with the theme switched and the window narrowed on the way. Every
// screen is photographed from the X server.
#include "demo/demo_world.h"
#include "e2e_screen.h"
#include "e2e_support.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Where the sign-in card's controls sit, from its top left corner; the card is
// 480 by 560 in the middle of the window.
const QSize kCard(480, 560);
const QPoint kThemeSwitch(30, 30);
const QPoint kModeSwitch(460, 18);
const QPoint kAccountField(240, 246);
const QPoint kPasswordField(240, 310);
const QPoint kSignInButton(240, 386);
const QPoint kAgreementTick(118, 522);
// Inside the card, below everything it draws in either mode.
const QPoint kCardSurface(240, 480);
// Around the account form's "忘记密码?" link.
const QRect kForgotLink(360, 424, 90, 24);

QPoint cardPoint(const e2e::Window &w, QPoint offset)
{
    const QPoint corner = w.geometry.center() - QPoint(kCard.width() / 2, kCard.height() / 2) + QPoint(1, 1);
    return corner + offset;
}

int lightness(const QImage &shot, QPoint at)
{
    return QColor(shot.pixel(at)).lightness();
}

int brightest(const QImage &shot, const QRect &area)
{
    int best = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            best = qMax(best, QColor(shot.pixel(x, y)).lightness());
    return best;
}

} // namespace

class TestSignInE2e final : public QObject {
    Q_OBJECT

    struct Run {
        QTemporaryDir home;
        QProcess service;
        QProcess client;
        std::unique_ptr<e2e::LineReader> out;
    };

    // Starts the service in `mode` and the client against it.
    static bool start(Run &run, const QString &mode, const QString &instance)
    {
        if (!e2e::prepareHome(run.home))
            return false;
        run.out = std::make_unique<e2e::LineReader>(run.service);
        const QList<QByteArray> ports = e2e::startService(run.service, *run.out, {mode});
        return ports.size() == 3 && e2e::startClient(run.client, run.home, QStringLiteral("xcb"), instance, ports);
    }

    static void stop(Run &run)
    {
        run.client.terminate();
        QVERIFY(run.client.waitForFinished(20000));
        QCOMPARE(run.client.exitStatus(), QProcess::NormalExit);
        run.service.kill();
        run.service.waitForFinished();
    }

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    void signsInByCodeAndShowsTheMainPage()
    {
        Run run;
        QVERIFY(start(run, QStringLiteral("qr"), QStringLiteral("e2e-qr")));
        e2e::LineReader &serviceOut = *run.out;

        QTRY_VERIFY_WITH_TIMEOUT(serviceOut.has("QR_GENERATED"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(serviceOut.has("QR_STATUS WAITING"), 10000);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_sign_in_card")));

        QTRY_VERIFY_WITH_TIMEOUT(serviceOut.has("QR_STATUS SCANNED"), 10000);
        QTest::qWait(500);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_sign_in_card_scanned")));

        QTRY_VERIFY_WITH_TIMEOUT(serviceOut.has("QR_EXCHANGED"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(serviceOut.has("SIGNED_IN"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!serviceOut.startingWith("SYNC ").isEmpty(), 20000);
        // The exchange happens once, and every request carried what it must.
        QTest::qWait(1500);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_main_page_after_sign_in")));
        // The web engine, the video player and the GL driver come with the first page that needs them.
        QFile maps(QStringLiteral("/proc/%1/maps").arg(run.client.processId()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        QVERIFY2(!mapped.contains("libQt6WebEngineCore"), "the web engine was loaded at start");
        QVERIFY2(!mapped.contains("libmpv"), "the video player was loaded at start");
        QVERIFY2(!mapped.contains("_dri.so") && !mapped.contains("libLLVM"), "a GL context was made at start");
        const QByteArray log = serviceOut.all();
        QCOMPARE(log.count("QR_EXCHANGED"), 1);
        QVERIFY2(!log.contains("WITHOUT"), log.constData());
        stop(run);
    }

    void signsInOnTheAccountFormInBothThemes()
    {
        Run run;
        QVERIFY(start(run, QStringLiteral("password"), QStringLiteral("e2e-password")));
        e2e::LineReader &serviceOut = *run.out;
        QTRY_VERIFY_WITH_TIMEOUT(serviceOut.has("QR_STATUS WAITING"), 20000);
        std::optional<e2e::Window> window;
        QTRY_VERIFY_WITH_TIMEOUT((window = e2e::findWindow()).has_value(), 10000);
        const QSize desktop = window->geometry.size();
        QImage shot;

        // The dark default, then the narrow page of the same window.
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_sign_in_qr_dark"), &shot));
        QVERIFY(lightness(shot, cardPoint(*window, kCardSurface)) < 80);
        const auto narrow = [&](const QString &name) {
            e2e::resize(*window, {600, desktop.height()});
            QTRY_COMPARE_WITH_TIMEOUT(e2e::findWindow()->geometry.width(), 600, 5000);
            QTest::qWait(800);
            QVERIFY(e2e::saveScreen(name));
            e2e::resize(*window, desktop);
            QTRY_COMPARE_WITH_TIMEOUT(e2e::findWindow()->geometry.size(), desktop, 5000);
            QTest::qWait(800);
        };
        narrow(QStringLiteral("e2e_sign_in_narrow_dark"));

        // The theme switch on the card.
        e2e::click(cardPoint(*window, kThemeSwitch));
        QTRY_VERIFY_WITH_TIMEOUT(lightness(e2e::grabScreen(), cardPoint(*window, kCardSurface)) > 200, 5000);
        QTest::qWait(300);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_sign_in_qr_light")));
        narrow(QStringLiteral("e2e_sign_in_narrow_light"));

        // The corner switch leaves the code: its polls stop.
        e2e::click(cardPoint(*window, kModeSwitch));
        QTest::qWait(600);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_sign_in_account_light")));
        const qsizetype polls = serviceOut.all().count("QR_STATUS");
        QTest::qWait(4500);
        QCOMPARE(serviceOut.all().count("QR_STATUS"), polls);

        e2e::click(cardPoint(*window, kThemeSwitch));
        QTRY_VERIFY_WITH_TIMEOUT(lightness(e2e::grabScreen(), cardPoint(*window, kCardSurface)) < 80, 5000);
        QTest::qWait(300);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_sign_in_account_dark"), &shot));
        // Texts coloured by the page itself follow the switch too.
        QVERIFY(brightest(shot, kForgotLink.translated(cardPoint(*window, {}))) > 120);

        // The account form, the agreement, and the sign-in.
        e2e::click(cardPoint(*window, kAccountField));
        e2e::typeText(QLatin1String(demo::kAccount));
        e2e::click(cardPoint(*window, kPasswordField));
        e2e::typeText(QLatin1String(demo::kPassword));
        e2e::click(cardPoint(*window, kAgreementTick));
        QTest::qWait(300);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_sign_in_account_filled")));
        e2e::click(cardPoint(*window, kSignInButton));
        QTRY_VERIFY_WITH_TIMEOUT(serviceOut.has("PASSWORD_LOGIN"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(serviceOut.has("SIGNED_IN"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!serviceOut.startingWith("SYNC ").isEmpty(), 20000);
        QTest::qWait(1500);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_main_page_after_account_sign_in")));
        const QByteArray log = serviceOut.all();
        QCOMPARE(log.count("PASSWORD_LOGIN"), 1);
        QVERIFY2(!log.contains("WITHOUT") && !log.contains("REFUSED"), log.constData());
        stop(run);
    }
};

QTEST_MAIN(TestSignInE2e)
#include "test_sign_in_e2e.moc"
