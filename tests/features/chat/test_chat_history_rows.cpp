/*
 * Feeds hand-written server items through the mapping code and compares the rows that come out.
 * Message items go to MessageRowMapper either as part of a loaded history page or as part of a gap
 * repair, and several tests depend on the two sources differing in some fields and agreeing in
 * others. Group member items go through the two ChatHistoryRows readings. Most tests are data
 * driven: a _data function fills the table and the function of the same name runs once per row.
 * The made-up own id and session id are shared, because whose message it is, the receiver and
 * generated ids depend on them.
 */
#include "core/common/json_read.h"
#include "core/database/message_row_mapper.h"
#include "features/chat/models/chat_history_rows.h"
#include "features/message/services/history_repair.h"
#include "support/manual_clock.h"

#include <QJsonDocument>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Text, while items may carry the same id as a number; historyRowColumns relies on the two
// comparing equal.
const QString kMe = QStringLiteral("7");
const QString kSession = QStringLiteral("p2p_7_42");

// Text that does not parse gives an empty object, not an error, so a typo in a literal shows up as
// an item with no fields at all.
QJsonObject obj(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

// An item of a page the chat screen loads, and one a gap repair fetches.
MessageEntity pageRow(const QJsonObject &item, const QString &session = kSession)
{
    // The session is a parameter here because a generated id depends on it, and one test maps the
    // same item into two sessions.
    return MessageRowMapper::map(MessageSource::HistoryPage, item, kMe, session);
}
MessageEntity gapRow(const QJsonObject &item)
{
    // Only the source differs from pageRow, so any difference between the two rows comes from the
    // mapper's treatment of that source.
    return MessageRowMapper::map(MessageSource::History, item, kMe, kSession);
}

// Gives an empty object both for a row without extra JSON and for text that does not decode. A
// caller that must tell these apart has to look at has_value itself.
QJsonObject extraOf(const MessageEntity &row)
{
    return row.extraJson ? QJsonDocument::fromJson(row.extraJson->toUtf8()).object() : QJsonObject();
}

} // namespace

class TestChatHistoryRows final : public QObject {
    Q_OBJECT

private slots:
    // For a page, 3 becomes status 1 with the read mark set, 2 stays 2, and the other values tried
    // here, a missing one included, become 1 and unread.
    void historyStatus_data()
    {
        QTest::addColumn<QJsonObject>("item");
        QTest::addColumn<qint64>("status");
        QTest::addColumn<bool>("isRead");
        QTest::newRow("recalled is stored read and sent") << obj("{\"id\":\"1\",\"status\":3}") << qint64(1) << true;
        QTest::newRow("failed stays failed, unread") << obj("{\"id\":\"1\",\"status\":2}") << qint64(2) << false;
        QTest::newRow("absent is sent") << obj("{\"id\":\"1\"}") << qint64(1) << false;
        QTest::newRow("sending as text is sent") << obj("{\"id\":\"1\",\"status\":\"0\"}") << qint64(1) << false;
        // The item has no "status" here. Its "messageStatus" is then read by the same rule, and as
        // text: "3" still gives status 1 and read.
        QTest::newRow("message status read as a fallback") << obj("{\"id\":\"1\",\"messageStatus\":\"3\"}") << qint64(1)
                                                           << true;
        QTest::newRow("unreadable status is sent") << obj("{\"id\":\"1\",\"status\":\"x\"}") << qint64(1) << false;
    }
    void historyStatus()
    {
        QFETCH(QJsonObject, item);
        QFETCH(qint64, status);
        QFETCH(bool, isRead);
        const MessageEntity row = pageRow(item);
        QCOMPARE(row.status, status);
        QCOMPARE(row.isRead, isRead);
    }

    void historyExtra_data()
    {
        QTest::addColumn<QJsonObject>("item");
        QTest::addColumn<QJsonObject>("extra"); // empty: no extra JSON at all
        // Each item has its id: one made here would add its mark.
        QTest::newRow("extra as JSON text") << obj("{\"id\":\"1\",\"extraJson\":\"{\\\"a\\\":1}\"}") << obj("{\"a\":1}");
        QTest::newRow("extra as object") << obj("{\"id\":\"1\",\"extraJson\":{\"a\":1}}") << obj("{\"a\":1}");
        QTest::newRow("quote alone") << obj("{\"id\":\"1\",\"quoteMessage\":{\"id\":\"q\"}}")
                                     << obj("{\"quoteMessage\":{\"id\":\"q\"}}");
        QTest::newRow("extra and quote") << obj("{\"id\":\"1\",\"extraJson\":{\"a\":1},\"quoteMessage\":\"q\"}")
                                         << obj("{\"a\":1,\"quoteMessage\":\"q\"}");
        // Text that is not JSON is dropped, so the row has no extra JSON at all instead of keeping
        // the broken text.
        QTest::newRow("undecodable text") << obj("{\"id\":\"1\",\"extraJson\":\"{oops\"}") << QJsonObject();
        QTest::newRow("neither") << obj("{\"id\":\"1\",\"content\":\"x\"}") << QJsonObject();
    }
    void historyExtra()
    {
        QFETCH(QJsonObject, item);
        QFETCH(QJsonObject, extra);
        const MessageEntity row = pageRow(item);
        // Checked first because extraOf alone would accept a row that stores an empty or
        // unreadable text where nothing was expected.
        QCOMPARE(row.extraJson.has_value(), !extra.isEmpty());
        QCOMPARE(extraOf(row), extra);
    }

    void historyRowColumns()
    {
        // Uses the second set of field names and mixed types: a numeric messageId, fromId and
        // toId, a type given as text, and a time in seconds.
        const QJsonObject item = obj("{\"messageId\":900,\"fromId\":\"42\",\"toId\":\"7\",\"messageType\":\"1\", \"content\":\"pic\",\"sendTime\":1700000000,\"seqNo\":5}");
        const MessageEntity row = pageRow(item);
        QCOMPARE(row.messageId, QStringLiteral("900"));
        QCOMPARE(row.sendId, QStringLiteral("42"));
        QCOMPARE(row.recvId, QStringLiteral("7"));
        QCOMPARE(row.type, QStringLiteral("1"));
        QCOMPARE(row.messageType, qint64(1));
        // Seconds are brought to milliseconds: 1700000000 becomes 1700000000000. The idless test
        // passes a value already in milliseconds.
        QCOMPARE(row.timestamp, qint64(1700000000000));
        QCOMPARE(row.sendTime, row.timestamp);
        QVERIFY(!row.isSelf);
        // Paged rows keep their number, so paging and the repairs see where the store skips.
        QCOMPARE(row.seqNo, OptInt(5));
        // The number 7 must match the text "7" to count as own. With no receiver in the item the
        // session id takes its place, and with no type the row gets "0".
        const MessageEntity own = pageRow(obj("{\"id\":\"1\",\"sendId\":7}"));
        QVERIFY(own.isSelf);
        QCOMPARE(own.recvId, kSession);
        QCOMPARE(own.type, QStringLiteral("0"));
    }

    void gapRowKeepsSequenceAndReadMarks()
    {
        // The status is 2, which a page would keep as failed; a gap row turns it into 1. The read
        // mark comes from readStatus, the sequence number is accepted as text, and the time 5
        // becomes 5000.
        const MessageEntity row = gapRow(
            obj("{\"messageId\":\"g1\",\"sendId\":\"42\",\"content\":\"x\",\"timestamp\":5,\"seqNo\":\"96\",\"readStatus\":1, \"status\":2}"));
        QCOMPARE(row.seqNo, std::optional<qint64>(96));
        QVERIFY(row.isRead);
        QCOMPARE(row.status, qint64(1));
        QCOMPARE(row.timestamp, qint64(5000));
        QVERIFY(!row.extraJson);
    }

    // An item without an id must land on the same row however often it is loaded.
    void idlessItemsGetAStableId()
    {
        // Time moves on between two loads of one item, so an id built from the moment of loading
        // would differ and fail the next comparison.
        ManualClock clock;
        const QJsonObject item = obj("{\"sendId\":\"42\",\"content\":\"hello\",\"timestamp\":1700000000000}");
        const QString first = pageRow(item).messageId;
        clock.advance(5s);
        QCOMPARE(pageRow(item).messageId, first);
        // Page and gap repair must agree on the id, or one message fetched both ways would be
        // stored twice.
        QCOMPARE(gapRow(item).messageId, first);
        QVERIFY(!first.startsWith(QLatin1String("tmp_")) && !first.startsWith(QLatin1String("temp_")));

        // Content, timestamp and session each enter the id. One added character, one millisecond
        // or another session is enough to make it a different message.
        QJsonObject other = item;
        other.insert(QStringLiteral("content"), QStringLiteral("hello!"));
        QVERIFY(pageRow(other).messageId != first);
        other = item;
        other.insert(QStringLiteral("timestamp"), qint64(1700000000001));
        QVERIFY(pageRow(other).messageId != first);
        QVERIFY(pageRow(item, QStringLiteral("p2p_7_43")).messageId != first);
        // A blank id is no id.
        other = item;
        other.insert(QStringLiteral("messageId"), QString());
        QCOMPARE(pageRow(other).messageId, first);
        // A tmpId is taken as it stands when the item has no messageId, so nothing is generated.
        QCOMPARE(pageRow(obj("{\"tmpId\":\"t1\"}")).messageId, QStringLiteral("t1"));
    }

    // Blank means a text message, whether typed 0, "0", "text" or not at all, whose content is
    // missing or only white space. An image is not blank even with empty content.
    void blankText_data()
    {
        QTest::addColumn<QJsonObject>("item");
        QTest::addColumn<bool>("blank");
        QTest::newRow("spaces, no type") << obj("{\"content\":\"  \"}") << true;
        QTest::newRow("type 0") << obj("{\"type\":0,\"content\":\"\"}") << true;
        QTest::newRow("type text 0") << obj("{\"type\":\"0\",\"content\":\" \\n\"}") << true;
        QTest::newRow("type name text") << obj("{\"messageType\":\"text\"}") << true;
        QTest::newRow("text with words") << obj("{\"type\":0,\"content\":\" a \"}") << false;
        QTest::newRow("image without content") << obj("{\"type\":1,\"content\":\"\"}") << false;
    }
    void blankText()
    {
        QFETCH(QJsonObject, item);
        QFETCH(bool, blank);
        // The item is mapped first, so the check sees the type as the mapper normalised it, not as
        // the server wrote it.
        QCOMPARE(HistoryRepair::isBlankText(pageRow(item)), blank);
    }

    // The two member readings differ only in their fallbacks.
    void memberFallbacks_data()
    {
        // After the item the columns come in pairs, the senderMember result followed by the
        // syncedMember result. The plain literals become QString through the test data operator.
        QTest::addColumn<QJsonObject>("item");
        QTest::addColumn<QString>("senderId");
        QTest::addColumn<QString>("syncedId");
        QTest::addColumn<QString>("senderName");
        QTest::addColumn<QString>("syncedName");
        QTest::addColumn<QString>("senderHead");
        QTest::addColumn<QString>("syncedHead");
        QTest::addColumn<qint64>("senderLevel");
        QTest::addColumn<qint64>("syncedLevel");
        QTest::newRow("bare") << obj("{}") << "k" << "" << "成员" << "成员" << "" << "" << qint64(0) << qint64(0);
        // The synced reading falls back to userName and headImageThumb, the sender reading to
        // userLevel. Neither uses the other's fallback, so each gets a default where the other
        // finds a value.
        QTest::newRow("user name, thumb, user level")
            << obj("{\"userName\":\"u\",\"headImageThumb\":\"t.png\",\"userLevel\":2}") << "k" << "" << "成员" << "u" << ""
            << "t.png" << qint64(2) << qint64(0);
        QTest::newRow("full") << obj("{\"userId\":9,\"showNickName\":\"S\",\"nickname\":\"n\",\"avatar\":\"a.png\", \"memberLevel\":\"3\",\"vipStatus\":1}")
                              << "9" << "9" << "S" << "S" << "a.png" << "a.png" << qint64(3) << qint64(3);
        // Both spellings are present, and each reading prefers a different one: the sender takes
        // nickName, the synced member nickname.
        QTest::newRow("nick names in their orders") << obj("{\"id\":\"5\",\"nickname\":\"lower\",\"nickName\":\"upper\"}")
                                                    << "5" << "5" << "upper" << "lower" << "" << "" << qint64(0)
                                                    << qint64(0);
        // A memberLevel that is no number gives 0, and vipStatus does not step in for it.
        QTest::newRow("level not a number") << obj("{\"memberLevel\":\"gold\",\"vipStatus\":2}") << "k" << "" << "成员"
                                            << "成员" << "" << "" << qint64(0) << qint64(0);
    }
    void memberFallbacks()
    {
        QFETCH(QJsonObject, item);
        // "k" is the id used when the item names no user. syncedMember has no such argument and
        // leaves the id empty.
        const GroupMemberEntity sender = ChatHistoryRows::senderMember(QStringLiteral("k"), item, kMe, "300");
        const GroupMemberEntity synced = ChatHistoryRows::syncedMember(item, kMe, "300");
        // QTEST looks up the expected value in the data column named by its second argument, so
        // these columns need no QFETCH.
        QTEST(sender.memberUserId, "senderId");
        QTEST(synced.memberUserId, "syncedId");
        QTEST(sender.showNickName, "senderName");
        QTEST(synced.showNickName, "syncedName");
        QTEST(sender.headImage, "senderHead");
        QTEST(synced.headImage, "syncedHead");
        QTEST(sender.vipStatus, "senderLevel");
        QTEST(synced.vipStatus, "syncedLevel");
        for (const GroupMemberEntity &m : {sender, synced}) {
            QCOMPARE(m.userId, kMe);
            QCOMPARE(m.groupId, QStringLiteral("300"));
        }
    }

    void memberFlags_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("set");
        QTest::newRow("true") << QJsonValue(true) << true;
        QTest::newRow("number 1") << QJsonValue(1) << true;
        QTest::newRow("text true") << QJsonValue(QStringLiteral("true")) << true;
        // The one rule the group pages use as well.
        QTest::newRow("text 1") << QJsonValue(QStringLiteral("1")) << true;
        QTest::newRow("number 2") << QJsonValue(2) << true;
        QTest::newRow("number 0") << QJsonValue(0) << false;
        QTest::newRow("text false") << QJsonValue(QStringLiteral("false")) << false;
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << false;
    }
    void memberFlags()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, set);
        // The version is given as text and must arrive as the number 4.
        QJsonObject item{{QStringLiteral("remarkNickName"), QStringLiteral("r")}, {QStringLiteral("version"), "4"}};
        // One value is written under four keys, so the flags are held to a single reading.
        // Undefined stands for "absent": no key is inserted and the flags must come out false.
        for (const char *key : {"isManager", "isMuted", "quit", "online"})
            if (!value.isUndefined())
                item.insert(QLatin1String(key), value);
        const GroupMemberEntity m = ChatHistoryRows::syncedMember(item, kMe, "300");
        QCOMPARE(m.isManager, set);
        QCOMPARE(m.isMuted, set);
        QCOMPARE(m.quit, set);
        QCOMPARE(m.online, set);
        QCOMPARE(m.remarkNickName, std::optional<QString>(QStringLiteral("r")));
        // The item has no such key, so the field stays unset instead of becoming an empty string,
        // unlike the remark name just above.
        QVERIFY(!m.remarkGroupName);
        QCOMPARE(m.version, qint64(4));
    }
};

// Creates a core application only, so the test needs no display. The moc include after it is
// required because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestChatHistoryRows)
#include "test_chat_history_rows.moc"
