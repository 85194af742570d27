#include "db_test_support.h"

#include "core/common/instance_id.h"
#include "core/database/database_file.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTest>

// How the file is chosen and opened: instance directories, the shared-file
// check, lazy opening, the journal mode and openings that fail.
class TestDatabaseFile final : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { qunsetenv(InstanceId::kEnvName); }

    void fileChoice_data()
    {
        QTest::addColumn<bool>("envSet");
        QTest::addColumn<QString>("envValue");
        QTest::addColumn<QString>("shared"); // "", "file" or "unappendable"
        QTest::addColumn<QString>("expected"); // relative to D; <pid> is the process id

        QTest::newRow("unset, no file") << false << "" << "" << "app.db";
        QTest::newRow("unset, usable file") << false << "" << "file" << "app.db";
        QTest::newRow("id 2") << true << "2" << "" << "orvane_instances/inst_2/app.db";
        QTest::newRow("id 2 beside a shared file") << true << "2" << "file" << "orvane_instances/inst_2/app.db";
        QTest::newRow("empty id") << true << "" << "" << "orvane_instances/inst_/app.db";
        QTest::newRow("parent escape counts as unset") << true << "../x" << "" << "app.db";
        QTest::newRow("separator counts as unset") << true << "a/b" << "" << "app.db";
        QTest::newRow("blank counts as unset") << true << "a b" << "" << "app.db";
        QTest::newRow("unappendable shared file") << false << "" << "unappendable"
                                                  << "orvane_instances/inst_<pid>/app.db";
    }
    void fileChoice()
    {
        QFETCH(bool, envSet);
        QFETCH(QString, envValue);
        QFETCH(QString, shared);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString sharedPath = dir.filePath(QStringLiteral("app.db"));
        if (shared == QLatin1String("file")) {
            SQLite::Database seed(sharedPath.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        } else if (shared == QLatin1String("unappendable")) {
            // A directory refuses opening for appending even to root.
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("app.db")));
        }
        if (envSet)
            qputenv(InstanceId::kEnvName, envValue.toUtf8());
        expected.replace(QLatin1String("<pid>"), QString::number(QCoreApplication::applicationPid()));

        AppDatabase db(optionsFor(dir));
        const QString expectedPath = QDir::toNativeSeparators(dir.filePath(expected));
        // Creating the object touches no file; the first statement does.
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("orvane_instances"))));
        if (shared.isEmpty())
            QVERIFY(!QFileInfo::exists(sharedPath));

        const QString used = await(db.worker().run([](SqlConnection &c) { return c.path(); }));
        QCOMPARE(used, expectedPath);
        QVERIFY(QFileInfo(expectedPath).isFile());
        // The choice is made once: a later change of the variable moves nothing.
        qputenv(InstanceId::kEnvName, "other");
        QCOMPARE(await(db.worker().run([](SqlConnection &c) { return c.path(); })), expectedPath);
    }

    void journalMode_data()
    {
        QTest::addColumn<QString>("vfs");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("skipped");
        QTest::newRow("write-ahead log") << "" << "wal" << false;
        // This VFS has no shared memory, as on file systems that refuse the log.
        QTest::newRow("refused") << "unix-dotfile" << "delete" << true;
    }
    void journalMode()
    {
        QFETCH(QString, vfs);
        QFETCH(QString, mode);
        QFETCH(bool, skipped);
        LogCapture log;
        QTemporaryDir dir;
        auto options = optionsFor(dir);
        options.vfs = vfs.toStdString();
        AppDatabase db(options);
        const QString actual = await(db.worker().run([](SqlConnection &c) {
            return QString::fromStdString(c.database().execAndGet("PRAGMA journal_mode").getString());
        }));
        QCOMPARE(actual, mode);
        QCOMPARE(log.count(QStringLiteral("PRAGMA journal_mode WAL skipped: ")), skipped ? 1 : 0);
        // The store works in either mode.
        const bool wrote = await(db.guardedTransaction(QStringLiteral("test"), [](SqlConnection &c) {
            insertRow<UsersTable>(c, UsersCompanion::insert(QStringLiteral("1"), QStringLiteral("n"), QString()));
        }));
        QVERIFY(wrote);
        QCOMPARE(await(db.worker().run([](SqlConnection &c) { return countRows<UsersTable>(c); })), qint64(1));
        QCOMPARE(await(db.worker().run([](SqlConnection &c) { return c.userVersion(); })), AppDatabase::schemaVersion);
    }

    // A damaged file is set aside (the worker's tests); a store that cannot be placed at all fails.
    void openingFails()
    {
        LogCapture log;
        QTemporaryDir dir;
        QByteArray garbage(64 * 1024, '\0');
        for (char &b : garbage)
            b = char(QRandomGenerator::global()->generate());
        const QString file = dir.filePath(QStringLiteral("docs"));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(garbage);
        }
        AppDatabase::Options options;
        options.documentsDir = file;
        AppDatabase db(options);

        await(db.cleanupInvalidFriends());
        QCOMPARE(await(db.clearAllData()), false);
        const int watchResult = [&] {
            QObject observer;
            int delivered = -1;
            db.worker().watch(
                &observer, {"users"}, [](SqlConnection &c) { return int(countRows<UsersTable>(c)); },
                [&](int n) { delivered = n; });
            settle(db.worker());
            return delivered;
        }();
        // A watch on a store that cannot open still answers once, with nothing.
        QCOMPARE(watchResult, 0);
        // The opening ran once; every later statement failed with its error.
        QCOMPARE(log.count(QStringLiteral("opening failed")), 1);
        QCOMPARE(log.count(QStringLiteral("AppDatabase.clearAllData ERROR")), 1);
        QCOMPARE(log.count(QStringLiteral("AppDatabase.cleanupInvalidFriends ERROR")), 1);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), garbage); // never overwritten
    }
};

QTEST_GUILESS_MAIN(TestDatabaseFile)
#include "test_database_file.moc"
