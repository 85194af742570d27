/*
 * Checks two static, text-only rules of the updater in table form: each row gives an input and the
 * result expected from comparing versions or splitting release notes.
 */
#include "features/update/widgets/update_dialog.h"
#include "features/update/widgets/update_service.h"

#include <QTest>

// What the updater reads from the version document without fetching it: how
// versions compare with the running 2.0.1, and the release notes' lines.
class TestUpdateRules final : public QObject {
    Q_OBJECT

private slots:
    void compareVersions_data()
    {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<int>("expected");
        QTest::newRow("same") << "2.0.1" << 0;
        QTest::newRow("trailing zero") << "2.0.1.0" << 0;
        QTest::newRow("leading v") << "v2.0.1" << 0;
        QTest::newRow("patch newer") << "2.0.2" << 1;
        QTest::newRow("minor newer") << "2.1" << 1;
        QTest::newRow("major newer") << "3" << 1;
        // The third piece decides, 0 against 1, so the 9 after it is never weighed.
        QTest::newRow("older four pieces") << "2.0.0.9" << -1;
        QTest::newRow("beta suffix") << "2.0.1-beta" << 0;
        // The plus is dropped but its digit stays, so the last piece becomes 11, which is greater
        // than 1.
        QTest::newRow("plus reads as 2.0.11") << "2.0.1+1" << 1;
        // An empty piece counts as 0, which makes this 2.0.1.
        QTest::newRow("empty piece") << "2..1" << 0;
        QTest::newRow("default of an absent version") << "1.0.0" << -1;
    }
    void compareVersions()
    {
        QFETCH(QString, remote);
        QFETCH(int, expected);
        QCOMPARE(UpdateService::compareVersions(remote, QStringLiteral("2.0.1")), expected);
    }

    void noteLines_data()
    {
        QTest::addColumn<QString>("log");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("blank piece and trailing slash") << "修复A/ /新增B/" << QStringList{"修复A", "新增B"};
        QTest::newRow("absent") << "" << QStringList{"1. 优化应用性能与修复已知问题"};
        // With no usable piece left, the text comes back whole as one line, not as an empty list.
        QTest::newRow("only blanks and slashes") << " / / " << QStringList{" / / "};
    }
    void noteLines()
    {
        QFETCH(QString, log);
        QFETCH(QStringList, lines);
        QCOMPARE(UpdateDialog::noteLinesFor(log), lines);
    }
};

// Starts without a GUI application, so only static functions can be tested here; creating a widget
// would abort.
QTEST_GUILESS_MAIN(TestUpdateRules)
#include "test_update_rules.moc"
