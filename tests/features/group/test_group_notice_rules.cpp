/*
 * Checks the pure notice rules of a group by feeding them hand-made JSON and member rows and
 * comparing what comes back; no window, service or database takes part. Most slots are paired with
 * a _data slot that fills a table, and Qt Test then runs the slot once for each row of it. The
 * rows mix numbers, texts and missing values, because the rules have to cope with each form a
 * notice may arrive in.
 */
#include "core/database/tables.h"
#include "features/group/models/group_notice_rules.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTest>

namespace {

// Builds the expected text in the zone of the machine that runs the test, so the rows pass in any
// time zone. The format stops at minutes, which is why seconds and fractions never show up in an
// expectation.
QString localText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace

class TestGroupNoticeRules final : public QObject {
    Q_OBJECT

private slots:
    void formatTime_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("expected");
        const qint64 ms = 1709287500000; // 2024-03-01 10:05 UTC
        QTest::newRow("ten digits are seconds") << QJsonValue(qint64(1709287500)) << localText(ms);
        QTest::newRow("ten digits as text") << QJsonValue(QStringLiteral("1709287500")) << localText(ms);
        QTest::newRow("thirteen digits are milliseconds") << QJsonValue(ms) << localText(ms);
        // Only ten digits mean seconds. Read as milliseconds, 17092875000 falls in July 1970; read
        // as seconds it would land in the year 2511.
        QTest::newRow("eleven digits are milliseconds too")
            << QJsonValue(QStringLiteral("17092875000")) << localText(17092875000);
        // A text without a zone is taken as local time already, so the expected value is a fixed
        // literal: 08:07:09 loses its seconds and is not shifted.
        QTest::newRow("local date-time") << QJsonValue(QStringLiteral("2024-03-01T08:07:09"))
                                         << QStringLiteral("2024-03-01 08:07");
        QTest::newRow("date-time with zone")
            << QJsonValue(QStringLiteral("2024-03-01T10:05:00Z")) << localText(ms);
        // The extra 250 ms cannot change a text cut at minutes; the row proves that a date with a
        // fraction is parsed and not echoed back raw.
        QTest::newRow("date-time with fraction")
            << QJsonValue(QStringLiteral("2024-03-01T10:05:00.250Z")) << localText(ms + 250);
        QTest::newRow("neither number nor date") << QJsonValue(QStringLiteral("昨天")) << QStringLiteral("昨天");
        // Seventeen digits are numeric but give no usable date, so the input comes back unchanged,
        // as it does for plain words.
        QTest::newRow("beyond any date") << QJsonValue(QStringLiteral("99999999999999999"))
                                         << QStringLiteral("99999999999999999");
        QTest::newRow("empty text") << QJsonValue(QString()) << QString();
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << QString();
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << QString();
    }
    void formatTime()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, expected);
        QCOMPARE(GroupNoticeRules::formatTime(value), expected);
    }

    void timeKeysInOrder_data()
    {
        QTest::addColumn<QByteArray>("notice");
        QTest::addColumn<QJsonValue>("expected");
        QTest::newRow("createTime first") << QByteArray(R"({"createTime":1,"createdAt":2,"create_time":3})")
                                          << QJsonValue(1);
        QTest::newRow("then createdAt") << QByteArray(R"({"createdAt":2,"create_time":3})") << QJsonValue(2);
        QTest::newRow("then create_time") << QByteArray(R"({"create_time":3})") << QJsonValue(3);
        QTest::newRow("none") << QByteArray(R"({"content":"x"})") << QJsonValue(QJsonValue::Undefined);
    }
    void timeKeysInOrder()
    {
        QFETCH(QByteArray, notice);
        QFETCH(QJsonValue, expected);
        const QJsonValue got = GroupNoticeRules::timeOf(QJsonDocument::fromJson(notice).object());
        // A missing time may come back as undefined or as null; both count as "no time" here. The
        // number is compared only when one is expected.
        QCOMPARE(got.isUndefined() || got.isNull(), expected.isUndefined());
        if (!expected.isUndefined())
            QCOMPARE(got.toInteger(), expected.toInteger());
    }

    // Only the pin decides; the service's order holds within each part.
    void pinnedFirstKeepsReplyOrder()
    {
        // The pin is read tolerantly: true and the text "1" both pin, false and a missing key do
        // not. So 2 and 4 move to the front in their old order, and 1, 3, 5 follow in theirs.
        const QJsonArray notices = QJsonDocument::fromJson(R"([{"id":1},{"id":2,"isTop":true},{"id":3,"isTop":false},
            {"id":4,"isTop":"1"},{"id":5}])").array();
        QList<int> ids;
        for (const QJsonObject &n : GroupNoticeRules::pinnedFirst(notices))
            ids << n.value(QLatin1String("id")).toInt();
        QCOMPARE(ids, (QList<int>{2, 4, 1, 3, 5}));
    }

    void publisherFallsBackToManager()
    {
        QCOMPARE(GroupNoticeRules::publisherName(QJsonObject{}), QStringLiteral("管理员"));
        QCOMPARE(GroupNoticeRules::publisherName(QJsonObject{{QStringLiteral("publisherNickName"), QStringLiteral("老王")}}),
                 QStringLiteral("老王"));
    }

    void managerOnlyFromOwnRow_data()
    {
        QTest::addColumn<QString>("rowUser");
        QTest::addColumn<bool>("rowManager");
        QTest::addColumn<bool>("owner");
        QTest::addColumn<bool>("expected");
        QTest::newRow("my manager row") << QStringLiteral("100") << true << false << true;
        QTest::newRow("my plain row") << QStringLiteral("100") << false << false << false;
        QTest::newRow("someone else's manager row") << QStringLiteral("200") << true << false << false;
        // Ownership wins over the manager flag: the same row that gives true above gives false
        // once the caller is the owner.
        QTest::newRow("the owner is not also manager") << QStringLiteral("100") << true << true << false;
    }
    void managerOnlyFromOwnRow()
    {
        QFETCH(QString, rowUser);
        QFETCH(bool, rowManager);
        QFETCH(bool, owner);
        QFETCH(bool, expected);
        GroupMemberEntity row;
        row.memberUserId = rowUser;
        row.isManager = rowManager;
        QCOMPARE(GroupNoticeRules::isManager({row}, QStringLiteral("100"), owner), expected);
        // An empty member list has no row of mine, so the answer is false and not an error.
        QVERIFY(!GroupNoticeRules::isManager({}, QStringLiteral("100"), false));
    }
};

QTEST_MAIN(TestGroupNoticeRules)
#include "test_group_notice_rules.moc"
