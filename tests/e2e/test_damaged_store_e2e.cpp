// The real client on a virtual X display, started on a damaged local store:
// the file is set aside under a name that keeps it, a fresh store takes its
// place, the user is told, and the QR sign-in, the socket and the first sync
// go on as on a new machine. Photographed as it shows the notice and once the
// conversations are listed.
#include "demo/demo_world.h"
#include "e2e_screen.h"
#include "e2e_support.h"
#include "support/damaged_store.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Database.h>

namespace {

// The avatar colour of one of the conversations the fake service serves.
const QRgb kAlice = demo::world().colour(demo::scene().chat);

// A store of many pages, then damaged the given way.
bool writeDamagedStore(const QString &path, const QString &damage)
{
    if (damage != QLatin1String("text")) {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("CREATE TABLE kept (id INTEGER PRIMARY KEY, body TEXT)");
        db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                "INSERT INTO kept (body) SELECT printf('%0100d', i) FROM n");
    } else {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
    }
    return testing::damageStoreFile(path, damage);
}

} // namespace

class TestDamagedStoreE2e final : public QObject {
    Q_OBJECT

    QTemporaryDir _home;
    // A fresh one a case: its road's first sign-in bootstraps the conversations.
    std::unique_ptr<e2e::Service> _service;
    QProcess _client;

    // One instance a case: its keychain entries are its own, so no case starts signed in.
    [[nodiscard]] static QString instance()
    {
        return QStringLiteral("e2e-damaged-") + QString::fromLatin1(QTest::currentDataTag());
    }
    [[nodiscard]] QString storeDir() const
    {
        return _home.filePath(QStringLiteral("Documents/orvane_instances/inst_") + instance());
    }

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    void init()
    {
        QVERIFY(_home.isValid());
        QVERIFY(e2e::prepareHome(_home));
        _service = std::make_unique<e2e::Service>();
        QVERIFY(_service->start({QStringLiteral("road")}));
    }

    void cleanup()
    {
        e2e::stop(_client);
        _service.reset();
        QVERIFY(QDir(_home.path()).removeRecursively());
        QVERIFY(QDir().mkpath(_home.path()));
    }

    void damagedStoreIsKeptAndTheClientSignsIn_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("truncated") << QStringLiteral("truncate");
        QTest::newRow("scribbled") << QStringLiteral("scribble");
        QTest::newRow("text") << QStringLiteral("text");
    }

    void damagedStoreIsKeptAndTheClientSignsIn()
    {
        QFETCH(QString, damage);
        QVERIFY(QDir().mkpath(storeDir()));
        const QString store = QDir(storeDir()).filePath(QStringLiteral("app.db"));
        QVERIFY(writeDamagedStore(store, damage));
        const QByteArray damaged = testing::bytesOf(store);

        QVERIFY(e2e::startClient(_client, _home, QStringLiteral("xcb"), instance(), _service->ports));
        QStringList kept;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(kept = QDir(storeDir()).entryList({QStringLiteral("app.db.damaged-*")}, QDir::Files)).isEmpty(), 20000);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(testing::bytesOf(QDir(storeDir()).filePath(kept.first())), damaged);
        // The notice shows over the first page.
        QTest::qWait(1200);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_damaged_store_%1_notice").arg(damage)));

        QTRY_VERIFY_WITH_TIMEOUT(_service->out.has("QR_EXCHANGED"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(_service->out.has("SIGNED_IN"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(_service->out.has("SYNC /home/bootstrap"), 20000);
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT(([&shot]() {
                                     shot = e2e::grabScreen();
                                     return e2e::findColour(shot, kAlice).has_value();
                                 }()),
                                 20000);
        QVERIFY(e2e::saveScreen(QStringLiteral("e2e_damaged_store_%1_signed_in").arg(damage)));
        // The fresh store is a real one, and the damaged file is still there as it was.
        QVERIFY(testing::bytesOf(store).startsWith("SQLite format 3"));
        QCOMPARE(testing::bytesOf(QDir(storeDir()).filePath(kept.first())), damaged);
        _client.kill();
        QVERIFY(_client.waitForFinished(20000));
    }
};

QTEST_MAIN(TestDamagedStoreE2e)
#include "test_damaged_store_e2e.moc"
