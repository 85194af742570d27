// The real client on a virtual X display, nobody signed in, against the fake
// service process in its code sign-in mode: the client shows the desktop
// card, the code is scanned and confirmed, and the client lands on the main
// page. Both screens are photographed from the X server.
#include "e2e_support.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The whole screen; false when nothing but one colour was drawn.
bool saveScreen(const QString &name)
{
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    if (shot.isNull())
        return false;
    const QString dir = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR", QDir::tempPath());
    QDir().mkpath(dir);
    const QImage image = shot.toImage();
    const QColor first = image.pixelColor(0, 0);
    bool varied = false;
    for (int y = 0; y < image.height() && !varied; y += 9)
        for (int x = 0; x < image.width() && !varied; x += 9)
            varied = image.pixelColor(x, y) != first;
    return shot.save(dir + QLatin1Char('/') + name + QStringLiteral(".png")) && varied;
}

} // namespace

class TestQrSignInE2e final : public QObject {
    Q_OBJECT

private slots:
    void signsInByCodeAndShowsTheMainPage()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("Documents"))));
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("config"))));

        QProcess service;
        service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        service.start(QStringLiteral(E2E_FAKE_SERVICE), {QStringLiteral("qr")});
        QVERIFY(service.waitForStarted());
        e2e::LineReader serviceOut(service);
        QTRY_VERIFY_WITH_TIMEOUT(!serviceOut.startingWith("READY ").isEmpty(), 10000);
        const QList<QByteArray> ports = serviceOut.startingWith("READY ").split(' ');
        QCOMPARE(ports.size(), 3);

        QProcess client;
        client.setProcessEnvironment(
            e2e::clientEnvironment(home, QStringLiteral("xcb"), QStringLiteral("e2e-qr"), ports));
        client.setProcessChannelMode(QProcess::ForwardedChannels);
        client.start(QStringLiteral(E2E_CLIENT), {});
        QVERIFY(client.waitForStarted());

        QTRY_VERIFY_WITH_TIMEOUT(serviceOut.has("QR_GENERATED"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(serviceOut.has("QR_STATUS WAITING"), 10000);
        QVERIFY(saveScreen(QStringLiteral("e2e_sign_in_card")));

        QTRY_VERIFY_WITH_TIMEOUT(serviceOut.has("QR_STATUS SCANNED"), 10000);
        QTest::qWait(500);
        QVERIFY(saveScreen(QStringLiteral("e2e_sign_in_card_scanned")));

        QTRY_VERIFY_WITH_TIMEOUT(serviceOut.has("QR_EXCHANGED"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(serviceOut.has("SIGNED_IN"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!serviceOut.startingWith("SYNC ").isEmpty(), 20000);
        // The exchange happens once, and every request carried what it must.
        QTest::qWait(1500);
        QVERIFY(saveScreen(QStringLiteral("e2e_main_page_after_sign_in")));
        const QByteArray log = serviceOut.all();
        QCOMPARE(log.count("QR_EXCHANGED"), 1);
        QVERIFY2(!log.contains("WITHOUT"), log.constData());

        client.terminate();
        QVERIFY(client.waitForFinished(20000));
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        service.kill();
        service.waitForFinished();
    }
};

QTEST_MAIN(TestQrSignInE2e)
#include "test_qr_sign_in_e2e.moc"
