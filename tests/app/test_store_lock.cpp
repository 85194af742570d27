// The lock that keeps a second client off a store in use, and only that.
#include "app/store_lock.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class TestStoreLock final : public QObject {
    Q_OBJECT

private slots:
    void secondTakerFindsItInUse()
    {
        QTemporaryDir dir;
        const QString store = dir.filePath(QStringLiteral("app.db"));
        StoreLock::Taken first = StoreLock::take(store);
        QVERIFY(first.lock);
        QVERIFY(!first.inUse);
        const StoreLock::Taken second = StoreLock::take(store);
        QVERIFY(!second.lock);
        QVERIFY(second.inUse);
        first.lock.reset();
        QVERIFY(StoreLock::take(store).lock);
    }

    // A data directory that refuses the lock file (read-only) is no other client.
    void lockThatCannotBeWrittenIsNotInUse()
    {
        // sysfs refuses new files even to root, where file modes would not.
        if (!QFileInfo::exists(QStringLiteral("/sys/kernel")))
            QSKIP("no sysfs here");
        const StoreLock::Taken taken = StoreLock::take(QStringLiteral("/sys/app.db"));
        QVERIFY(!taken.lock);
        QVERIFY(!taken.inUse);
    }
};

QTEST_MAIN(TestStoreLock)
#include "test_store_lock.moc"
