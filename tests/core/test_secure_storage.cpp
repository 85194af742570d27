/*
 * Exercises SecureStorageHelper over a MemorySecureStore that can be told to fail or to hang, and
 * DeviceBrandCache with a reader of the test's own. The helper is static and keeps a session
 * between calls, including the access token and values the store refused, so init() resets it and
 * installs a new store before each test. Debug lines are collected in _log, where the tests check
 * which failures were reported and how often. Time-outs are played through with ManualClock
 * instead of being waited for.
 */
#include "core/common/debug_print.h"
#include "core/network/secure_storage_helper.h"
#include "core/network/secure_store.h"
#include "support/manual_clock.h"

#include <QCoroTask>
#include <QRegularExpression>
#include <QTest>

using namespace std::chrono_literals;

class TestSecureStorage final : public QObject {
    Q_OBJECT

    MemorySecureStore *_store = nullptr;
    // Lines sent to the debug sink since init(), in order; some tests check their exact number, so
    // a further message from the helper would show up there.
    QStringList _log;

private slots:
    // Without resetSession() a value kept in memory by one test, or a notice already given, would
    // carry over into the next.
    void init()
    {
        qunsetenv("ORVANE_INSTANCE_ID");
        _store = new MemorySecureStore(this);
        SecureStorageHelper::resetSession();
        SecureStorageHelper::setStore(_store);
        _log.clear();
        setDebugSink([this](const QString &line) { _log << line; });
    }
    void cleanup()
    {
        // The sink holds a pointer to this object, so it is taken out before the rest is torn
        // down.
        setDebugSink({});
        SecureStorageHelper::setStore(nullptr);
        delete _store;
        _store = nullptr;
        // Needed after keySuffix, which sets the variable and leaves it set.
        qunsetenv("ORVANE_INSTANCE_ID");
    }

    void keySuffix_data()
    {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QString>("instanceId");
        QTest::addColumn<QString>("storedKey");
        QTest::newRow("unset") << false << "" << "theme_mode";
        QTest::newRow("plain id") << true << "2" << "theme_mode_inst_2";
        // Set but empty is not the same as unset, which is why the table has a column of its own
        // for it.
        QTest::newRow("empty still suffixes") << true << "" << "theme_mode_inst_";
        QTest::newRow("letters dash underscore") << true << "a-B_9" << "theme_mode_inst_a-B_9";
        // An id with a character outside letters, digits, dash and underscore is dropped whole,
        // not cleaned up: the plain key is used.
        QTest::newRow("path escape counts as unset") << true << "../x" << "theme_mode";
        QTest::newRow("space counts as unset") << true << "a b" << "theme_mode";
        QTest::newRow("non-ascii counts as unset") << true << "实例" << "theme_mode";
    }
    void keySuffix()
    {
        QFETCH(bool, set);
        QFETCH(QString, instanceId);
        QFETCH(QString, storedKey);
        if (set)
            qputenv("ORVANE_INSTANCE_ID", instanceId.toUtf8());
        QCoro::waitFor(SecureStorageHelper::write(QStringLiteral("theme_mode"), QStringLiteral("dark")));
        // Compares the full list of keys, so a second copy under the plain name would fail as
        // well.
        QCOMPARE(_store->values().keys(), QStringList{storedKey});
        QCOMPARE(QCoro::waitFor(SecureStorageHelper::read(QStringLiteral("theme_mode"))),
                 std::optional<QString>(QStringLiteral("dark")));
        // Reading and removing have to add the same suffix as writing, or the value would stay
        // behind here.
        QCoro::waitFor(SecureStorageHelper::remove(QStringLiteral("theme_mode")));
        QVERIFY(_store->values().isEmpty());
    }

    void tokensAndAbsentKeys()
    {
        QCOMPARE(QCoro::waitFor(SecureStorageHelper::getToken()), std::nullopt);
        QCoro::waitFor(SecureStorageHelper::saveTokens(QStringLiteral("acc"), QStringLiteral("ref")));
        QCOMPARE(_store->values().value(QStringLiteral("auth_token")), QStringLiteral("acc"));
        QCOMPARE(_store->values().value(QStringLiteral("refresh_token")), QStringLiteral("ref"));
        QCOMPARE(QCoro::waitFor(SecureStorageHelper::getRefreshToken()), std::optional<QString>(QStringLiteral("ref")));

        _store->setValue(QStringLiteral("active_user_id"), QStringLiteral("42"));
        _store->setValue(QStringLiteral("guest_uid"), QStringLiteral("device"));
        QCoro::waitFor(SecureStorageHelper::clearTokens());
        // Four keys were stored. Signing out takes the two tokens and leaves the account id and
        // the device code.
        QCOMPARE(_store->values().keys().size(), 2);
        QVERIFY(_store->values().contains(QStringLiteral("active_user_id")));
        QVERIFY(_store->values().contains(QStringLiteral("guest_uid")));
        QCOMPARE(QCoro::waitFor(SecureStorageHelper::getToken()), std::nullopt);
    }

    void failingStoreReadsAsAbsent()
    {
        _store->setValue(QStringLiteral("auth_token"), QStringLiteral("acc"));
        _store->setError(QStringLiteral("locked"));
        // The store does hold a token, but a failed read gives nullopt and not an error to the
        // caller.
        QCOMPARE(QCoro::waitFor(SecureStorageHelper::getToken()), std::nullopt);
        QCoro::waitFor(SecureStorageHelper::write(QStringLiteral("k"), QStringLiteral("v")));
        QCoro::waitFor(SecureStorageHelper::remove(QStringLiteral("k")));
        // Three failed operations make four lines, since the first also brings the notice that the
        // keyring is unavailable. Later failures do not repeat the notice.
        QCOMPARE(_log.size(), 4);
        QVERIFY(_log[0].startsWith(QStringLiteral("⚠️ SecureStorage 读取超时或失败: locked")));
        QVERIFY(_log[1].contains(QStringLiteral("keyring is unavailable")));
        QVERIFY(_log[2].startsWith(QStringLiteral("⚠️ SecureStorage 写入超时或失败: ")));
        QVERIFY(_log[3].startsWith(QStringLiteral("⚠️ SecureStorage 删除超时或失败: ")));
    }

    // Without a keyring the session keeps what it wrote in memory: readable, never in the store,
    // gone with the process; the user is told once.
    void refusedWritesLiveInMemoryForTheSession()
    {
        int notices = 0;
        // The callback outlives resetSession(): the count goes up again further down without its
        // being set anew.
        SecureStorageHelper::setUnavailableNotice([&notices]() { ++notices; });
        _store->setError(QStringLiteral("no secret service"));
        QCoro::waitFor(SecureStorageHelper::saveTokens(QStringLiteral("acc-1"), QStringLiteral("ref-1")));
        // saveTokens makes two writes and both are refused, yet the user is told once.
        QCOMPARE(notices, 1);
        QCOMPARE(QCoro::waitFor(SecureStorageHelper::getToken()), std::optional<QString>(QStringLiteral("acc-1")));
        QCOMPARE(QCoro::waitFor(SecureStorageHelper::getRefreshToken()),
                 std::optional<QString>(QStringLiteral("ref-1")));
        QVERIFY(_store->values().isEmpty());
        // Clearing has to drop the copies in memory even though the store refuses the removal;
        // otherwise the tokens would still be readable after a sign-out.
        QCoro::waitFor(SecureStorageHelper::clearTokens());
        QCOMPARE(QCoro::waitFor(SecureStorageHelper::getToken()), std::nullopt);
        QCoro::waitFor(SecureStorageHelper::write(QStringLiteral("k"), QStringLiteral("v")));
        QCOMPARE(notices, 1);
        // A new process knows nothing of it, and is told again when the keyring is still missing.
        SecureStorageHelper::resetSession();
        QCOMPARE(QCoro::waitFor(SecureStorageHelper::read(QStringLiteral("k"))), std::nullopt);
        QCOMPARE(notices, 2);
        // Once the keyring answers again, a write goes there and memory lets go.
        SecureStorageHelper::resetSession();
        // Refused, so "held" lives in memory only. Once the store takes "stored", the older copy
        // must not hide it from the read.
        QCoro::waitFor(SecureStorageHelper::write(QStringLiteral("k"), QStringLiteral("held")));
        _store->setError(QString());
        QCoro::waitFor(SecureStorageHelper::write(QStringLiteral("k"), QStringLiteral("stored")));
        QCOMPARE(_store->values().value(QStringLiteral("k")), QStringLiteral("stored"));
        QCOMPARE(QCoro::waitFor(SecureStorageHelper::read(QStringLiteral("k"))),
                 std::optional<QString>(QStringLiteral("stored")));
        // The callback refers to the local counter, so it must not stay behind when this test
        // returns.
        SecureStorageHelper::setUnavailableNotice({});
    }

    // The guard is what keeps a hung secret service from freezing start-up.
    void hungStoreIsGuarded()
    {
        ManualClock clock;
        _store->setHanging(true);
        // The task is kept rather than waited for, so the clock can be moved while the read is
        // still pending.
        auto read = SecureStorageHelper::getToken();
        clock.advance(SecureStorageHelper::kGuardTimeout - 1ms);
        // Lets anything already due be delivered, so that a task that is still not ready is really
        // waiting. One millisecond short of the guard it has to be.
        QCoreApplication::processEvents();
        QVERIFY(!read.isReady());
        clock.advance(1ms);
        QCOMPARE(QCoro::waitFor(std::move(read)), std::nullopt);
        // The time-out, then the one notice that the keyring does not answer.
        QCOMPARE(_log.size(), 2);
        QVERIFY(_log.first().startsWith(QStringLiteral("⚠️ SecureStorage 读取超时或失败: timeout after 3000 ms")));

        // Two guarded steps in a row: each waits out a guard of its own, then it returns.
        auto save = SecureStorageHelper::saveTokens(QStringLiteral("a"), QStringLiteral("b"));
        clock.advance(SecureStorageHelper::kGuardTimeout);
        QCoreApplication::processEvents();
        QVERIFY(!save.isReady());
        // The earlier read, the first write and the second write, which started only when the
        // first had timed out.
        QCOMPARE(_store->operationCount(), 3);
        clock.advance(SecureStorageHelper::kGuardTimeout);
        QCoro::waitFor(std::move(save));
        // Still three: a write that times out is not tried again.
        QCOMPARE(_store->operationCount(), 3);
    }

    void deviceCode()
    {
        // Lower-case hex with the version digit 4 and a variant digit of 8, 9, a or b, as random
        // UUIDs have.
        const QRegularExpression uuidV4(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
        // The first call makes a code and stores it under guest_uid; the second has to find that
        // one instead of making another.
        const QString first = QCoro::waitFor(SecureStorageHelper::getDeviceCode());
        QVERIFY2(uuidV4.match(first).hasMatch(), qPrintable(first));
        QCOMPARE(QCoro::waitFor(SecureStorageHelper::getDeviceCode()), first);
        QCOMPARE(_store->values().value(QStringLiteral("guest_uid")), first);

        // An empty stored code counts as none.
        _store->setValue(QStringLiteral("guest_uid"), QString());
        // getGuestUid and getDeviceCode work on the same stored key, so this replaces the emptied
        // code.
        const QString second = QCoro::waitFor(SecureStorageHelper::getGuestUid());
        QVERIFY(uuidV4.match(second).hasMatch());
        QVERIFY(second != first);

        // A store that refuses the write still yields a usable code.
        _store->setError(QStringLiteral("read-only"));
        // With the error set the stored code cannot be read either, so a new one is made and
        // returned without being kept in the store.
        QVERIFY(uuidV4.match(QCoro::waitFor(SecureStorageHelper::getGuestUid())).hasMatch());
    }

    void deviceBrand_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("label");
#ifdef Q_OS_WIN
        QTest::newRow("named") << "DESK-1" << true << "Windows (DESK-1)";
        QTest::newRow("unreadable") << "" << false << "Windows PC";
#else
        QTest::newRow("named") << "desk-1" << true << "Linux (desk-1)";
        QTest::newRow("unreadable") << "" << false << "Linux PC";
        // A name of nothing but spaces is treated like one that could not be read, which avoids a
        // label with blank brackets.
        QTest::newRow("blank name") << "  " << true << "Linux PC";
#endif
    }
    void deviceBrand()
    {
        QFETCH(QString, name);
        QFETCH(bool, readable);
        QFETCH(QString, label);
        int reads = 0;
        // The reader is passed in, so the test can choose the host name and count the calls; two
        // calls to get() may read it once.
        DeviceBrandCache cache([&]() -> std::optional<QString> {
            ++reads;
            if (!readable)
                return std::nullopt;
            return name;
        });
        QCOMPARE(cache.get(), label);
        QCOMPARE(cache.get(), label);
        QCOMPARE(reads, 1);
    }

    void accessTokenIsReadFromTheStoreOnce()
    {
        const auto token = []() { return QCoro::waitFor(SecureStorageHelper::getToken()); };
        // Absent is asked for again: a sign-in elsewhere may store one.
        QCOMPARE(token(), std::nullopt);
        // Put into the store behind the helper's back. Had the helper remembered "absent" from the
        // call before, t1 would not be seen.
        _store->setValue(QStringLiteral("auth_token"), QStringLiteral("t1"));
        QCOMPARE(token(), std::optional<QString>(QStringLiteral("t1")));
        // The count is taken after a successful read, so an equal count later proves that the
        // token came from memory.
        const int reads = _store->operationCount();
        QCOMPARE(token(), std::optional<QString>(QStringLiteral("t1")));
        QCOMPARE(_store->operationCount(), reads);

        // What is written is what is read next, and still reaches the store.
        QCoro::waitFor(SecureStorageHelper::saveTokens(QStringLiteral("t2"), QStringLiteral("r2")));
        // Taken after the save, so that the writes themselves are not counted against the read
        // that follows.
        const int afterSave = _store->operationCount();
        QCOMPARE(token(), std::optional<QString>(QStringLiteral("t2")));
        QCOMPARE(_store->operationCount(), afterSave);
        QCOMPARE(_store->values().value(QStringLiteral("auth_token")), QStringLiteral("t2"));

        // A sign-out forgets it; so does another store.
        QCoro::waitFor(SecureStorageHelper::clearTokens());
        QCOMPARE(token(), std::nullopt);
        QCoro::waitFor(SecureStorageHelper::saveTokens(QStringLiteral("t3"), QStringLiteral("r3")));
        MemorySecureStore other;
        other.setValue(QStringLiteral("auth_token"), QStringLiteral("other"));
        // The helper still remembers t3 from the first store; changing the store must drop it, or
        // the old token would be returned here.
        SecureStorageHelper::setStore(&other);
        QCOMPARE(token(), std::optional<QString>(QStringLiteral("other")));
        // other is a local, so the helper is pointed back at _store before it goes out of scope.
        SecureStorageHelper::setStore(_store);
    }

    // The label depends on the machine, so the test asks only that there is one and that it stays
    // the same.
    void processDeviceBrandIsStable()
    {
        const QString label = QCoro::waitFor(SecureStorageHelper::getDeviceBrandAsync());
        QVERIFY(!label.isEmpty());
        QCOMPARE(QCoro::waitFor(SecureStorageHelper::getDeviceBrandAsync()), label);
    }
};

QTEST_GUILESS_MAIN(TestSecureStorage)
#include "test_secure_storage.moc"
