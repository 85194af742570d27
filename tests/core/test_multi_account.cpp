/*
 * Drives the static functions of MultiAccountManager against a fresh MemorySecureStore for each
 * test, installed through SecureStorageHelper. Accounts go in through save() and come back through
 * savedIds(), while the tests also read or plant the raw text in the store to check its form, its
 * handling of bad data and what a switch writes. The tests cover order and the limit of five,
 * replacement, switching, removal, and a store that cannot be read.
 */
#include "core/network/multi_account_manager.h"
#include "core/network/secure_storage_helper.h"
#include "core/network/secure_store.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

class TestMultiAccount final : public QObject {
    Q_OBJECT

    MemorySecureStore *_store = nullptr;

    // The raw JSON text, taken straight from the store and not through the manager, so that it can
    // be compared letter for letter.
    QString stored() const { return _store->values().value(QStringLiteral("multi_accounts_list")); }

    // Keeps the order of the list, which is what the tests on order rely on.
    QStringList savedIds() const
    {
        QStringList ids;
        for (const QJsonObject &e : QCoro::waitFor(MultiAccountManager::getSavedAccounts()))
            ids << e.value(QStringLiteral("userId")).toString();
        return ids;
    }

    // The token follows from the id, so switching to "2" is expected to store "tok-2".
    static void save(const QString &id, SavedAccountFields fields = {})
    {
        QCoro::waitFor(MultiAccountManager::saveOrUpdateAccount(id, QStringLiteral("tok-") + id, fields));
    }

private slots:
    // The instance id has to be unset: with one, the helper adds a suffix to its keys and the
    // plain names used in these tests would not be found.
    void init()
    {
        qunsetenv("ORVANE_INSTANCE_ID");
        _store = new MemorySecureStore(this);
        SecureStorageHelper::setStore(_store);
    }
    // The helper lets go of the store before it is deleted, so it is not left with a dangling
    // pointer.
    void cleanup()
    {
        SecureStorageHelper::setStore(nullptr);
        delete _store;
    }

    void newestFirstAndSixthDropsLast()
    {
        for (int i = 1; i <= 5; ++i)
            save(QString::number(i));
        QCOMPARE(savedIds(), (QStringList{"5", "4", "3", "2", "1"}));
        // A sixth account pushes out "1", the one saved longest ago.
        save(QStringLiteral("6"));
        QCOMPARE(savedIds(), (QStringList{"6", "5", "4", "3", "2"}));
    }

    void replaceInPlaceDropsMembersNotGiven()
    {
        save(QStringLiteral("1"), {.refreshToken = QStringLiteral("r1"), .nickName = QStringLiteral("甲")});
        save(QStringLiteral("2"));
        // Saving "1" again keeps it in second place and replaces the entry whole: the nickname is
        // the new one, and r1, not given this time, is gone rather than carried over.
        save(QStringLiteral("1"), {.nickName = QStringLiteral("乙")});
        QCOMPARE(savedIds(), (QStringList{"2", "1"}));
        const QJsonObject entry = QCoro::waitFor(MultiAccountManager::getSavedAccounts()).at(1);
        QCOMPARE(entry.value(QStringLiteral("nickName")).toString(), QStringLiteral("乙"));
        QVERIFY(!entry.contains(QStringLiteral("refreshToken")));
        QVERIFY(entry.value(QStringLiteral("updateTime")).toInteger() > 0);
    }

    void storedFormKeepsMemberOrder()
    {
        save(QStringLiteral("7"), {.refreshToken = QStringLiteral("r"),
                                   .nickName = QStringLiteral("n"),
                                   .headImageThumb = QStringLiteral("h"),
                                   .beautifulMark = QStringLiteral("b"),
                                   .userName = QStringLiteral("u")});
        // The order is checked in the text because QJsonObject sorts its keys, so a parsed entry
        // would say nothing about it.
        const QString text = stored();
        const QStringList order{"userId", "token", "refreshToken", "nickName", "headImageThumb",
                                "beautifulMark", "userName", "updateTime"};
        qsizetype last = -1;
        for (const QString &key : order) {
            // With the quotes only a whole name matches, not part of a longer one. A missing name
            // gives -1, which is not above last, so the check fails for that as well.
            const qsizetype at = text.indexOf(QLatin1Char('"') + key + QLatin1Char('"'));
            QVERIFY2(at > last, qPrintable(key));
            last = at;
        }
        QVERIFY(QJsonDocument::fromJson(text.toUtf8()).isArray());
    }

    void corruptListReadsEmpty_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("not json") << "{oops";
        QTest::newRow("object") << R"({"userId":"1"})";
        QTest::newRow("list of texts") << R"(["1","2"])";
        // One element that is not an object spoils the whole list; the good entry beside it is not
        // returned either.
        QTest::newRow("mixed list") << R"([{"userId":"1","token":"t"},3])";
        QTest::newRow("empty text") << "";
    }
    void corruptListReadsEmpty()
    {
        QFETCH(QString, value);
        _store->setValue(QStringLiteral("multi_accounts_list"), value);
        QVERIFY(QCoro::waitFor(MultiAccountManager::getSavedAccounts()).isEmpty());
        // A corrupt list does not block saving: the new account starts a list of its own. A store
        // that fails to answer is treated differently, see unreadableStoreLosesNothing.
        save(QStringLiteral("9"));
        QCOMPARE(savedIds(), QStringList{"9"});
    }

    void switchToAccount()
    {
        save(QStringLiteral("1"), {.refreshToken = QStringLiteral("r1")});
        save(QStringLiteral("2"));
        const QString before = stored();

        QCoro::waitFor(MultiAccountManager::switchToAccount(QStringLiteral("2")));
        QCOMPARE(_store->values().value(QStringLiteral("auth_token")), QStringLiteral("tok-2"));
        // Account 2 has no refresh token. value() gives an empty string for a missing key too, so
        // the contains check that follows is what proves that an empty one was written.
        QCOMPARE(_store->values().value(QStringLiteral("refresh_token")), QString());
        QVERIFY(_store->values().contains(QStringLiteral("refresh_token")));
        QCOMPARE(_store->values().value(QStringLiteral("active_user_id")), QStringLiteral("2"));

        QCoro::waitFor(MultiAccountManager::switchToAccount(QStringLiteral("1")));
        QCOMPARE(_store->values().value(QStringLiteral("refresh_token")), QStringLiteral("r1"));
        // Switching leaves the list as it was, order and updateTime included.
        QCOMPARE(stored(), before);

        // An unknown id changes nothing: account 1, chosen just before, stays active.
        QCoro::waitFor(MultiAccountManager::switchToAccount(QStringLiteral("nobody")));
        QCOMPARE(_store->values().value(QStringLiteral("active_user_id")), QStringLiteral("1"));
    }

    void switchIgnoresEntryWithoutToken()
    {
        // A null token counts as none, so neither the token nor the active id may be written.
        _store->setValue(QStringLiteral("multi_accounts_list"), QStringLiteral(R"([{"userId":"3","token":null}])"));
        QCoro::waitFor(MultiAccountManager::switchToAccount(QStringLiteral("3")));
        QVERIFY(!_store->values().contains(QStringLiteral("auth_token")));
        QVERIFY(!_store->values().contains(QStringLiteral("active_user_id")));
    }

    void removeAndClear()
    {
        // The id "1" is there twice; removing it must take out both entries and not stop at the
        // first.
        _store->setValue(QStringLiteral("multi_accounts_list"),
                         QStringLiteral(R"([{"userId":"1","token":"a"},{"userId":"2","token":"b"},)"
                                        R"({"userId":"1","token":"c"}])"));
        QCoro::waitFor(MultiAccountManager::removeAccount(QStringLiteral("1")));
        QCOMPARE(savedIds(), QStringList{"2"});
        QCoro::waitFor(MultiAccountManager::clearAllAccounts());
        // Clearing writes an empty list and keeps the key.
        QCOMPARE(stored(), QStringLiteral("[]"));
    }

    // An unreadable list reads as empty, but is never overwritten by a shorter one.
    void unreadableStoreLosesNothing()
    {
        save(QStringLiteral("1"));
        save(QStringLiteral("2"));
        const QString before = stored();
        _store->setError(QStringLiteral("locked"));
        QVERIFY(QCoro::waitFor(MultiAccountManager::getSavedAccounts()).isEmpty());
        // Both calls have to give up when the list cannot be read. Taking the failure for an empty
        // list would leave just account 3, and 1 and 2 would be lost.
        save(QStringLiteral("3"));
        QCoro::waitFor(MultiAccountManager::removeAccount(QStringLiteral("1")));
        _store->setError(QString());
        QCOMPARE(stored(), before);
        QCOMPARE(savedIds(), (QStringList{"2", "1"}));
    }
};

QTEST_GUILESS_MAIN(TestMultiAccount)
#include "test_multi_account.moc"
