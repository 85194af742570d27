// The real client binary against the fake service running as another process:
// a stored session is restored, the socket signs in, the account syncs, a
// pushed message lands in the database, and a close releases everything.
#include "core/database/app_database.h"
#include "core/network/secure_storage_helper.h"
#include "database/db_test_support.h"
#include "demo/demo_world.h"
#include "support/test_key.h"
#include "e2e_support.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace {

const QString kInstance = QStringLiteral("e2e");
const QString kMe = QString::number(demo::world().self.id);

int countMessages(const QString &dbPath, const QString &messageId)
{
    if (!QFileInfo::exists(dbPath))
        return -1;
    try {
        SQLite::Database db(dbPath.toStdString(), SQLite::OPEN_READONLY);
        db.setBusyTimeout(2000);
        SQLite::Statement q(db, "SELECT COUNT(*) FROM messages WHERE message_id = ? AND user_id = ?");
        q.bind(1, messageId.toStdString());
        q.bind(2, kMe.toStdString());
        return q.executeStep() ? q.getColumn(0).getInt() : -1;
    } catch (const std::exception &) {
        return -1;
    }
}

} // namespace

class TestEndToEnd final : public QObject {
    Q_OBJECT

private slots:
    void storedSessionReceivesAPushedMessage()
    {
        QTemporaryDir home;
        QVERIFY(e2e::prepareHome(home));
        const QString docs = home.filePath(QStringLiteral("Documents"));

        // The stored session, in the secure store and the database this instance will use.
        qputenv("ORVANE_INSTANCE_ID", kInstance.toUtf8());
        testkey::install();
        await(SecureStorageHelper::saveTokens(QLatin1String(demo::kAccessToken), QLatin1String(demo::kRefreshToken)));
        await(SecureStorageHelper::write(QStringLiteral("active_user_id"), kMe));
        QCOMPARE(await(SecureStorageHelper::getToken()), std::optional<QString>(QLatin1String(demo::kAccessToken)));
        QString dbPath;
        {
            AppDatabase::Options options;
            options.documentsDir = docs;
            AppDatabase db(options);
            UserEntity me;
            me.userId = kMe;
            me.nickname = QStringLiteral("缓存");
            me.updatedAt = QDateTime::currentDateTime();
            await(db.saveUser(me));
            dbPath = await(db.worker().run([](SqlConnection &c) { return c.path(); }));
            await(db.close());
        }
        QVERIFY(QFileInfo::exists(dbPath));

        QProcess service;
        e2e::LineReader serviceOut(service);
        const QList<QByteArray> ports = e2e::startService(service, serviceOut);
        QCOMPARE(ports.size(), 3);

        QProcess client;
        QVERIFY(e2e::startClient(client, home, QStringLiteral("offscreen"), kInstance, ports));

        QTRY_VERIFY_WITH_TIMEOUT(serviceOut.has("SIGNED_IN"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!serviceOut.startingWith("SYNC ").isEmpty(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(serviceOut.has("PUSHED"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(countMessages(dbPath, QStringLiteral("e2e-m1")), 1, 20000);
        QVERIFY2(!serviceOut.has("PROFILE_WITHOUT_TOKEN"), serviceOut.all().constData());

        // A close request: the client releases the socket and the database, then ends normally.
        client.terminate();
        QVERIFY(client.waitForFinished(20000));
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(serviceOut.has("WS_CLOSED"), 5000);
        // The last connection to close removes the write-ahead log.
        QVERIFY(!QFileInfo::exists(dbPath + QStringLiteral("-wal")));
        QCOMPARE(countMessages(dbPath, QStringLiteral("e2e-m1")), 1);

        service.kill();
        service.waitForFinished();
        await(SecureStorageHelper::clearTokens());
        await(SecureStorageHelper::remove(QStringLiteral("active_user_id")));
    }
};

QTEST_MAIN(TestEndToEnd)
#include "test_end_to_end.moc"
