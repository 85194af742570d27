// The real client on a virtual X display, on a store it cannot write: a data
// directory on a file system mounted read-only. The QR sign-in still ends in a
// session (the socket signs in, the page does not offer a new code), and the
// client tells why nothing will be kept.
#include "e2e_screen.h"
#include "e2e_support.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kInstance = QStringLiteral("e2e-read-only");

bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class TestUnwritableStoreE2e final : public QObject {
    Q_OBJECT

    QTemporaryDir _home;
    e2e::Service _service;
    QProcess _client;
    QString _mount;
    bool _mounted = false;

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(e2e::prepareHome(_home));
        QVERIFY(_service.start({QStringLiteral("road")}));
        _mount = _home.filePath(QStringLiteral("Documents"));
        _mounted = run(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                 QStringLiteral("size=8m"), QStringLiteral("tmpfs"), _mount});
        if (!_mounted)
            QSKIP("no file system can be mounted here to make read-only");
        QVERIFY(QDir().mkpath(_mount + QStringLiteral("/orvane_instances/inst_") + kInstance));
        QVERIFY(run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro"), _mount}));
    }

    void cleanupTestCase()
    {
        e2e::stop(_client);
        if (_mounted)
            run(QStringLiteral("umount"), {QStringLiteral("-l"), _mount});
    }

    void qrSignInOnAReadOnlyStoreGoesOn()
    {
        QVERIFY(e2e::startClient(_client, _home, QStringLiteral("xcb"), kInstance, _service.ports));
        // The store failed at start: the notice shows over the sign-in page.
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("QR_GENERATED"), 30000);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_read_only_store_notice")));
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("QR_EXCHANGED"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("SIGNED_IN"), 20000);
        QTest::qWait(1500);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_read_only_store_signed_in")));
        QCOMPARE(_service.out.all().count("QR_GENERATED"), 1);
        QCOMPARE(_client.state(), QProcess::Running);
    }
};

QTEST_MAIN(TestUnwritableStoreE2e)
#include "test_unwritable_store_e2e.moc"
