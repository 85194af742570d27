/*
 * Checks the pure conversion rules of the sync: how times, flags, versions and ids in the
 * service's JSON become row values. The functions under test are static and get their JSON
 * straight from the test, so the slots can run in any order. Most rules are tables of raw value
 * and expected result, with the odd types the service may send next to the regular ones.
 */
#include "features/sync/services/contact_sync_store.h"
#include "features/sync/services/sync_service.h"
#include "support/wire_samples.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

const QString kMe = QStringLiteral("10");

QJsonObject obj(const QByteArray &json)
{
    // A text that does not parse gives a null document, whose object() is empty. A typo in a
    // sample therefore shows up as missing values, not as a parse error.
    return QJsonDocument::fromJson(json).object();
}

} // namespace

// How the sync reads the service's values, without a store or a service.
class TestSyncRules final : public QObject {
    Q_OBJECT

private slots:
    void parseTime_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<qint64>("ms");
        QTest::newRow("null") << QJsonValue() << qint64(0);
        QTest::newRow("seconds") << QJsonValue(qint64(1700000000)) << qint64(1700000000000);
        QTest::newRow("milliseconds") << QJsonValue(qint64(1700000000123)) << qint64(1700000000123);
        // This row and the next pin the border between the units: 99999999999 is still read as
        // seconds and multiplied by 1000, while 100000000000 is already taken as milliseconds.
        QTest::newRow("seconds upper bound") << QJsonValue(qint64(99999999999)) << qint64(99999999999000);
        QTest::newRow("ms lower bound") << QJsonValue(qint64(100000000000)) << qint64(100000000000);
        // A negative number is passed through unscaled, although it lies below the border for
        // seconds.
        QTest::newRow("negative") << QJsonValue(qint64(-5)) << qint64(-5);
        QTest::newRow("numeric text") << QJsonValue(QStringLiteral("1700000000")) << qint64(1700000000000);
        QTest::newRow("iso with zone") << QJsonValue(QStringLiteral("2023-11-14T22:13:20.5Z")) << qint64(1700000000500);
        // 06:13:20 at +08:00 is 22:13:20 UTC on the day before, which is second 1700000000.
        // Ignoring the offset would give a result eight hours too late.
        QTest::newRow("iso with offset") << QJsonValue(QStringLiteral("2023-11-15T06:13:20+08:00"))
                                         << qint64(1700000000000);
        QTest::newRow("not a time") << QJsonValue(QStringLiteral("soon")) << qint64(0);
        // A fraction is not cut down to 1700000000; the whole value is refused and gives 0, like a
        // text that is no time.
        QTest::newRow("decimal") << QJsonValue(1700000000.5) << qint64(0);
        QTest::newRow("boolean") << QJsonValue(true) << qint64(0);
    }
    void parseTime()
    {
        QFETCH(QJsonValue, value);
        QFETCH(qint64, ms);
        QCOMPARE(SyncService::_parseTime(value), ms);
    }

    void groupBootstrapList()
    {
        const QJsonArray all =
            ContactSyncStore::bootstrapGroups(wire::object(QStringLiteral("groups/group_bootstrap.json")));
        QCOMPARE(all.size(), 4); // duplicates kept
        QCOMPARE(all.at(3).toObject().value("name").toString(), QStringLiteral("One again"));
        // Keys that hold an object or a text where a list belongs count as empty lists and raise
        // no error.
        QVERIFY(ContactSyncStore::bootstrapGroups(obj(R"({"createdGroups": {}, "groups": "x"})")).isEmpty());
    }

    // ---- group rows from the service's maps

    void groupFlags_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("number 1") << QByteArray("1") << true;
        QTest::newRow("text 1") << QByteArray("\"1\"") << true;
        // The number 1 and the text "1" count as set, but the text "true" does not. Other numbers
        // are not truthy either, as the row with 2 shows.
        QTest::newRow("text true") << QByteArray("\"true\"") << false;
        QTest::newRow("number 2") << QByteArray("2") << false;
        QTest::newRow("false") << QByteArray("false") << false;
        QTest::newRow("null") << QByteArray("null") << false;
    }
    void groupFlags()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, expected);
        // The raw JSON is spliced in for four flags at once, so one table row proves that they
        // share the same reading rule.
        const QByteArray json = "{\"id\": 3, \"isTop\": " + value + ", \"isDnd\": " + value + ", \"isMuted\": "
            + value + ", \"quit\": " + value + "}";
        const auto row = ContactSyncStore::groupSummaryRow(kMe, obj(json));
        QVERIFY(row);
        QCOMPARE(row->isTop, expected);
        QCOMPARE(row->isDnd, expected);
        QCOMPARE(row->isMuted, expected);
        QCOMPARE(row->quit, expected);
    }

    void groupMemberVersion_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("integer") << QByteArray("17") << qint64(17);
        QTest::newRow("text") << QByteArray("\"17\"") << qint64(17);
        QTest::newRow("unparsable") << QByteArray("\"x\"") << qint64(0);
        QTest::newRow("null") << QByteArray("null") << qint64(0);
    }
    void groupMemberVersion()
    {
        QFETCH(QByteArray, value);
        QFETCH(qint64, expected);
        // The sample has no "id" key, so this also covers taking the group's id from "groupId".
        const auto row = ContactSyncStore::groupSummaryRow(kMe, obj("{\"groupId\": \"3\", \"memberVersion\": " + value + "}"));
        QVERIFY(row);
        QCOMPARE(row->groupId, QStringLiteral("3"));
        QCOMPARE(row->memberVersion, expected);
    }

    void groupWithoutIdIsSkipped()
    {
        QVERIFY(!ContactSyncStore::groupSummaryRow(kMe, obj(R"({"name": "x"})")));
        // An empty "id" still counts as present and the group is skipped. A null "id" falls
        // through to "groupId", where the number 4 becomes the text "4".
        QVERIFY(!ContactSyncStore::groupSummaryRow(kMe, obj(R"({"id": "", "groupId": 4})")));
        QCOMPARE(ContactSyncStore::groupSummaryRow(kMe, obj(R"({"id": null, "groupId": 4})"))->groupId,
                 QStringLiteral("4"));
    }
};

QTEST_GUILESS_MAIN(TestSyncRules)
#include "test_sync_rules.moc"
