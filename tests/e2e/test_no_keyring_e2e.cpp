// The real client on a session bus without a secret service: the QR sign-in,
// the socket and the first sync work on tokens held in memory, no file under
// the home holds a token, and a restart has to sign in again.
#include "demo/demo_world.h"
#include "e2e_support.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What the fake service hands out on a QR sign-in.
const QByteArrayList kTokens{demo::kAccessToken, demo::kRefreshToken};

QStringList filesHoldingATokenUnder(const QString &dir)
{
    QStringList holding;
    QDirIterator files(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        for (const QByteArray &token : kTokens)
            if (bytes.contains(token))
                holding << file.fileName();
    }
    return holding;
}

} // namespace

class TestNoKeyringE2e final : public QObject {
    Q_OBJECT

    QTemporaryDir _home;
    e2e::Service _service;
    QProcess _client;

    void signInByQr(int exchangesBefore)
    {
        QVERIFY(e2e::startClient(_client, _home, QStringLiteral("offscreen"), QStringLiteral("e2e-no-keyring"),
                                 _service.ports));
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.all().count("QR_EXCHANGED") > exchangesBefore, 30000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(e2e::prepareHome(_home));
        QVERIFY(_service.start({QStringLiteral("road")}));
    }

    void cleanupTestCase()
    {
        e2e::stop(_client);
        _service.stop();
    }

    void signsInWithoutAKeyringAndAgainAfterARestart()
    {
        signInByQr(0);
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("SIGNED_IN"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.has("SYNC /home/bootstrap"), 20000);
        const QStringList holding = filesHoldingATokenUnder(_home.path());
        QVERIFY2(holding.isEmpty(), qPrintable(holding.join(QLatin1Char(' '))));
        e2e::stop(_client);

        // Nothing kept the tokens: the next start signs in by code again.
        const qsizetype signIns = _service.out.all().count("SIGNED_IN");
        signInByQr(1);
        QTRY_VERIFY_WITH_TIMEOUT(_service.out.all().count("SIGNED_IN") > signIns, 20000);
        QVERIFY(filesHoldingATokenUnder(_home.path()).isEmpty());
        e2e::stop(_client);
    }
};

QTEST_MAIN(TestNoKeyringE2e)
#include "test_no_keyring_e2e.moc"
