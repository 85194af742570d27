/*
 * Builds a test executable whose class declares no test slots.
 */
#include <QTest>

class Placeholder final : public QObject {
    Q_OBJECT
};

QTEST_GUILESS_MAIN(Placeholder)
#include "test_contact_sync.moc"
