/*
 * Checks that StateProvider signals a change only when the value differs, and that observe() hands
 * over the current value at once and then later ones until its context object is deleted.
 */
#include "core/common/provider.h"

#include <QSignalSpy>
#include <QTest>

class TestProvider final : public QObject {
    Q_OBJECT

private slots:
    void silentOnEqualValues()
    {
        StateProvider<int> provider(0);
        QSignalSpy spy(&provider, &ProviderBase::changed);
        provider.setValue(0);
        provider.setValue(1);
        provider.setValue(1);
        // Of the three calls only the one from 0 to 1 counts; the others repeat the value already
        // held.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(provider.value(), 1);
    }

    void observeDeliversCurrentThenChangesWhileContextLives()
    {
        StateProvider<QString> provider(QStringLiteral("a"));
        QStringList seen;
        auto *context = new QObject;
        provider.observe(context, [&seen](const QString &v) { seen << v; });
        provider.setValue(QStringLiteral("b"));
        delete context;
        provider.setValue(QStringLiteral("c"));
        QCOMPARE(seen, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    }
};

QTEST_GUILESS_MAIN(TestProvider)
#include "test_provider.moc"
