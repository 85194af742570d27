#include "core/network/keychain_secure_store.h"
#include "core/network/secure_storage_helper.h"

#include <QCoroTask>
#include <QTest>
#include <QUuid>

// Runs against a real secret service (a private one started by the wrapper
// script), so the path the program takes in production is exercised.
class TestKeychainStore final : public QObject {
    Q_OBJECT

    KeychainSecureStore *_store = nullptr;
    QString _key;

private slots:
    void init()
    {
        qunsetenv("ORVANE_INSTANCE_ID");
        _store = new KeychainSecureStore(QStringLiteral("orvane-desktop-test"), this);
        SecureStorageHelper::setStore(_store);
        _key = QStringLiteral("probe_") + QUuid::createUuid().toString(QUuid::Id128);
    }
    void cleanup()
    {
        QCoro::waitFor(SecureStorageHelper::remove(_key));
        SecureStorageHelper::setStore(nullptr);
        delete _store;
    }

    void roundTrip()
    {
        // Absent, not failed: the secret service answered.
        const auto absent = QCoro::waitFor(SecureStorageHelper::readChecked(_key));
        QVERIFY(absent.has_value());
        QVERIFY(!absent->has_value());
        QCoro::waitFor(SecureStorageHelper::write(_key, QStringLiteral("令牌-value")));
        QCOMPARE(QCoro::waitFor(SecureStorageHelper::read(_key)), std::optional<QString>(QStringLiteral("令牌-value")));

        // Another client of the same service sees it: it lives in the store, not in memory.
        KeychainSecureStore other(QStringLiteral("orvane-desktop-test"));
        SecureStorageHelper::setStore(&other);
        QCOMPARE(QCoro::waitFor(SecureStorageHelper::read(_key)), std::optional<QString>(QStringLiteral("令牌-value")));
        SecureStorageHelper::setStore(_store);

        QCoro::waitFor(SecureStorageHelper::write(_key, QString()));
        QCOMPARE(QCoro::waitFor(SecureStorageHelper::read(_key)), std::optional<QString>(QString()));

        QCoro::waitFor(SecureStorageHelper::remove(_key));
        QCOMPARE(QCoro::waitFor(SecureStorageHelper::read(_key)), std::nullopt);
        // Deleting what is gone completes quietly.
        QCoro::waitFor(SecureStorageHelper::remove(_key));
    }

    void instancesKeepSeparateValues()
    {
        qputenv("ORVANE_INSTANCE_ID", "b");
        QCoro::waitFor(SecureStorageHelper::write(_key, QStringLiteral("instance b")));
        qunsetenv("ORVANE_INSTANCE_ID");
        QCOMPARE(QCoro::waitFor(SecureStorageHelper::read(_key)), std::nullopt);
        qputenv("ORVANE_INSTANCE_ID", "b");
        QCOMPARE(QCoro::waitFor(SecureStorageHelper::read(_key)), std::optional<QString>(QStringLiteral("instance b")));
        QCoro::waitFor(SecureStorageHelper::remove(_key));
        qunsetenv("ORVANE_INSTANCE_ID");
    }
};

QTEST_GUILESS_MAIN(TestKeychainStore)
#include "test_keychain_store.moc"
