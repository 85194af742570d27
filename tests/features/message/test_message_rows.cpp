/*
 * Feeds JSON items to the mapping functions and compares the resulting rows field by field. Time
 * parsing comes first, since the rows' stamps follow the same seconds-or-milliseconds rule, then
 * single history items, then one item read as each message source, and last a whole history page.
 * Values taken from the system clock cannot be given exactly, so the tables mark them with a
 * placeholder and the tests check them against times read during the run.
 */
#include "core/database/message_row_mapper.h"
#include "features/auth/providers/current_user_notifier.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// How service items become message rows: pure rules, no store or link needed.
namespace {

// Kept as text, while items may carry the sender as a number: fromId 5 must still be recognised as
// this account.
const QString kMe = QStringLiteral("5");

// Text that does not parse gives an empty object and no error, so a slip in a table's JSON shows
// up as missing fields in the row.
QJsonObject obj(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

// The system's time, which ids and stamps of rows without one are taken from.
qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// When this run began: a message without an id or a time is counted from when it was first read.
const qint64 kStarted = nowMs();

} // namespace

class TestMessageRows final : public QObject {
    Q_OBJECT

private slots:
    void parseTime_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<qint64>("expected"); // -1: now
        // Small numbers are seconds and are multiplied by 1000; the row below is large enough to
        // be milliseconds already and stays as it is.
        QTest::newRow("seconds") << QJsonValue(qint64(1700000000)) << qint64(1700000000000);
        QTest::newRow("milliseconds") << QJsonValue(qint64(1700000000123)) << qint64(1700000000123);
        // Digits in text follow the same rule as numbers, with surrounding blanks ignored.
        QTest::newRow("seconds as text") << QJsonValue(QStringLiteral(" 1700000000 ")) << qint64(1700000000000);
        // The largest value still read as seconds. One more, 100000000000, is taken as
        // milliseconds and returned unchanged.
        QTest::newRow("upper bound") << QJsonValue(qint64(99999999999)) << qint64(99999999999000);
        QTest::newRow("above bound") << QJsonValue(qint64(100000000000)) << qint64(100000000000);
        // Zero is a time of its own and does not count as missing, so it must not turn into the
        // present.
        QTest::newRow("zero") << QJsonValue(qint64(0)) << qint64(0);
        // Negative numbers are returned unscaled: -5 stays -5 and does not become -5000.
        QTest::newRow("negative") << QJsonValue(qint64(-5)) << qint64(-5);
        // Text without a zone is read as local time. The expected value is worked out in the
        // machine's own zone, so the row holds wherever it runs.
        QTest::newRow("ISO local")
            << QJsonValue(QStringLiteral("2024-01-02T03:04:05"))
            << QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::LocalTime).toMSecsSinceEpoch();
        QTest::newRow("ISO UTC") << QJsonValue(QStringLiteral("2024-01-02T03:04:05.250Z")) << qint64(1704164645250);
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << qint64(-1);
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << qint64(-1);
        // A fraction is refused outright, not rounded, although its whole part would be a valid
        // number of seconds.
        QTest::newRow("decimal") << QJsonValue(1700000000.5) << qint64(-1);
        QTest::newRow("garbage") << QJsonValue(QStringLiteral("yesterday")) << qint64(-1);
        QTest::newRow("bool") << QJsonValue(true) << qint64(-1);
    }
    void parseTime()
    {
        QFETCH(QJsonValue, value);
        QFETCH(qint64, expected);
        // Read before the call, so a result meaning "now" must lie between this and a second
        // reading afterwards.
        const qint64 before = nowMs();
        const qint64 got = CurrentUserNotifier::parseTime(value);
        if (expected == -1)
            QVERIFY(got >= before && got <= nowMs());
        else
            QCOMPARE(got, expected);
    }

    void historyRow_data()
    {
        QTest::addColumn<QJsonObject>("item");
        QTest::addColumn<QString>("type");
        QTest::addColumn<qint64>("messageType");
        QTest::addColumn<bool>("isRead");
        QTest::addColumn<bool>("isSelf");
        QTest::addColumn<qint64>("timestamp");
        // Both timestamp and sendTime are present and timestamp wins: 1 second becomes 1000 ms,
        // not 2000. A type that is no number is kept as text and its numeric form is 0.
        QTest::newRow("text type kept") << obj("{\"id\":\"a\",\"fromId\":5,\"type\":\"text\",\"timestamp\":1,\"sendTime\":2,\"isRead\":1}")
                                        << "text" << qint64(0) << true << true << qint64(1000);
        QTest::newRow("numeric") << obj("{\"tmpId\":\"a\",\"senderId\":\"9\",\"messageType\":3,\"sendTime\":\"1700000000000\",\"readStatus\":1}")
                                 << "3" << qint64(3) << true << false << qint64(1700000000000);
        // Status 3 marks the message as read, but the row's own status is still expected to be 1.
        QTest::newRow("status 3") << obj("{\"messageId\":\"a\",\"sendId\":9,\"type\":\"7\",\"createTime\":5,\"status\":3}") << "7"
                                  << qint64(7) << true << false << qint64(5000);
        // The text "true" does not count as read, whereas the number 1 does in the first row. An
        // item without a type gets "0".
        QTest::newRow("unread") << obj("{\"messageId\":\"a\",\"sendId\":9,\"timestamp\":5,\"isRead\":\"true\"}") << "0" << qint64(0)
                                << false << false << qint64(5000);
    }
    void historyRow()
    {
        QFETCH(QJsonObject, item);
        QFETCH(QString, type);
        QFETCH(qint64, messageType);
        QFETCH(bool, isRead);
        QFETCH(bool, isSelf);
        QFETCH(qint64, timestamp);
        const MessageEntity row = CurrentUserNotifier::historyRow(item, kMe, QStringLiteral("p2p_5_9"));
        // The same id arrives as id, tmpId or messageId, depending on the item.
        QCOMPARE(row.messageId, QStringLiteral("a"));
        QCOMPARE(row.recvId, QStringLiteral("p2p_5_9"));
        QCOMPARE(row.type, type);
        QCOMPARE(row.messageType, messageType);
        QCOMPARE(row.isRead, isRead);
        QCOMPARE(row.isSelf, isSelf);
        QCOMPARE(row.timestamp, timestamp);
        // Follows the chosen timestamp and not the item's own sendTime, which is 2 in the first
        // row.
        QCOMPARE(row.sendTime, timestamp);
        QCOMPARE(row.status, qint64(1));
        QCOMPARE(row.extraJson, std::optional<QString>());
    }

    // One item read by each source: where the rules differ, and where they are one.
    void rowMapperSources_data()
    {
        // The source travels as an int and is cast back in the test, so the enum needs no metatype
        // of its own for the table.
        QTest::addColumn<int>("source");
        QTest::addColumn<QJsonObject>("item");
        QTest::addColumn<QString>("messageId"); // "<clock>": an id counted from a time of this run
        QTest::addColumn<QString>("recvId");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("isRead");
        QTest::addColumn<qint64>("timestamp"); // -1: about now
        const int frame = int(MessageSource::Frame);
        const int history = int(MessageSource::History);
        const int notice = int(MessageSource::OfflineNotice);
        const int page = int(MessageSource::HistoryPage);
        // Has a title but no content, and no recvId, so one item shows which sources take the
        // title as text and whom each names as receiver.
        const QJsonObject titled = obj(R"({"id":"a","title":"T","status":3,"readStatus":1,"createTime":5})");
        QTest::newRow("frame: title is text, status 3 read") << frame << titled << "a" << "p2p_5_9" << "0" << "T" << true << qint64(5000);
        QTest::newRow("history: content only, read status") << history << titled << "a" << "p2p_5_9" << "0" << "" << true << qint64(5000);
        QTest::newRow("notice: to the account, never read") << notice << titled << "a" << kMe << "0" << "T" << false << qint64(5000);
        QTest::newRow("page: content only, status 3 read") << page << titled << "a" << "p2p_5_9" << "0" << "" << true << qint64(5000);
        // Fields that are present but unusable: an empty id or recvId is treated as missing, and
        // an object as type gives "0".
        const QJsonObject blank = obj(R"({"messageId":"","type":{},"recvId":"","content":"x"})");
        QTest::newRow("frame: blank ids") << frame << blank << "<clock>" << "p2p_5_9" << "0" << "x" << false << qint64(-1);
        QTest::newRow("history: blank ids, odd type") << history << blank << "<clock>" << "p2p_5_9" << "0" << "x" << false << qint64(-1);
        QTest::newRow("page: blank ids, odd type") << page << blank << "<clock>" << "p2p_5_9" << "0" << "x" << false << qint64(-1);
        // The notice differs in its time: with none in the item it stays 0, where the other three
        // sources take the present.
        QTest::newRow("notice: blank id, odd type, no time") << notice << blank << "<clock>" << kMe << "0" << "x" << false << qint64(0);
    }
    void rowMapperSources()
    {
        QFETCH(int, source);
        QFETCH(QJsonObject, item);
        QFETCH(QString, messageId);
        QFETCH(QString, recvId);
        QFETCH(QString, type);
        QFETCH(QString, content);
        QFETCH(bool, isRead);
        QFETCH(qint64, timestamp);
        const qint64 before = nowMs();
        const MessageEntity row = MessageRowMapper::map(MessageSource(source), item, kMe, QStringLiteral("p2p_5_9"));
        // Ids made from the clock are on a scale of a thousand per millisecond, hence the factor.
        // Text that is no number converts to 0 and fails here too.
        if (messageId == QLatin1String("<clock>"))
            QVERIFY(row.messageId.toLongLong() >= kStarted * 1000);
        else
            QCOMPARE(row.messageId, messageId);
        QCOMPARE(row.recvId, recvId);
        QCOMPARE(row.type, type);
        QCOMPARE(row.content, content);
        QCOMPARE(row.isRead, isRead);
        if (timestamp < 0)
            QVERIFY(row.timestamp >= before);
        else
            QCOMPARE(row.timestamp, timestamp);
        // Holds for the notice without a time as well, where both are 0.
        QCOMPARE(row.sendTime, row.timestamp);
    }

    // A history page item that is no object is no message: the repairs store nothing for it.
    void historyPageSkipsNonObjects()
    {
        // Two objects with a number, a text, a null and an array between them, so skipping is
        // tested in the middle of the page and not just at its end.
        const QJsonArray items{QJsonObject{{"messageId", "h1"}, {"content", "a"}}, 5, QStringLiteral("x"),
                               QJsonValue(), QJsonArray{}, QJsonObject{{"messageId", "h2"}, {"content", "b"}}};
        const QList<MessageEntity> rows = MessageRowMapper::mapHistory(items, kMe, QStringLiteral("p2p_5_9"));
        // The rest leaves no blank rows behind, and the two messages keep their order.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).messageId, QStringLiteral("h1"));
        QCOMPARE(rows.at(1).messageId, QStringLiteral("h2"));
        // The items name no session, so it comes from the argument.
        QCOMPARE(rows.at(1).sessionId, QStringLiteral("p2p_5_9"));
    }
};

// Runs on a QCoreApplication, which is enough here because nothing in these tests needs a window
// system.
QTEST_GUILESS_MAIN(TestMessageRows)
#include "test_message_rows.moc"
