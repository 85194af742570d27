/*
 * Exercises the message store against a real SQLite-backed database that is opened before each
 * test and closed after it, so no rows carry over. A test writes messages through the single or
 * the batch save, applies recalls, status updates, clears or deletes, and then reads the rows back
 * to compare them with what should be left. Ids that start with "temp_" or "tmp_" stand for the
 * user's own sends that the service has not yet named, and much of the checking is about when the
 * service's copy replaces such a row and when it must become a second one. Conversation rows, the
 * text search index and the record of deleted ids are checked together with the messages, because
 * the same calls have to keep them in step.
 */
#include "core/database/message_store.h"
#include "core/database/session_store.h"
#include "db_test_support.h"
#include "support/rows.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// The account most tests run as. It is also the first number in keys such as "p2p_5_9", where 9 is
// the peer, so changing it means changing those keys too.
const QString kMe = QStringLiteral("5");

// Text that does not parse gives an empty object, whose missing values read as 0 or an empty
// string. A damaged content column therefore fails the later comparisons with numbers such as 4 or
// 3 instead of stopping the test here.
QJsonObject obj(const QString &json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

} // namespace

// Qt Test runs the private slots as tests and feeds a slot from the one of the same name ending in
// _data. The helpers above the slots are not run as tests; they wrap the fixture's run(), which
// hands a connection to the lambda and passes its result back.
class TestMessageStore final : public QObject, private StoreFixture {
    Q_OBJECT

    QList<MessageEntity> all()
    {
        // Row id order is insertion order here, which lets tests check rows by position. A row
        // that is taken over keeps its id and so its place: after "temp_1" becomes "s1", the list
        // still shows it where "temp_1" stood.
        return run([](SqlConnection &c) { return selectRows<MessagesTable>(c, "ORDER BY \"id\""); });
    }

    void save(const MessageEntity &m)
    {
        // The message is captured by value, so the lambda owns its copy however the fixture
        // chooses to run it. A failure in the store comes out of run() as an exception, which some
        // tests rely on.
        run([m](SqlConnection &c) { MessageStore::saveMessage(c, m); });
    }

    void saveAll(const QList<MessageEntity> &list)
    {
        // Takes the batch path, which has rules of its own: it drops messages at or before a
        // clear, joins copies of one message and refreshes the conversations. Tests pick between
        // this and save() deliberately.
        run([list](SqlConnection &c) { return MessageStore::saveMessages(c, list); });
    }

    QList<MessageEntity> page(const QString &session, int limit = 30, const QString &me = kMe)
    {
        // The key goes to the store exactly as given, because tests pass both prefixed keys such
        // as "group_4" and bare ones such as "9" to check which rows each form finds.
        return run([=](SqlConnection &c) { return MessageStore::getMessagePage(c, me, session, limit); });
    }

    static QStringList ids(const QList<MessageEntity> &rows)
    {
        // Keeps the order of the rows, so comparing the result with a list checks sorting as well
        // as membership.
        QStringList out;
        for (const MessageEntity &m : rows)
            out << m.messageId;
        return out;
    }

    std::optional<SessionEntity> session(const QString &key)
    {
        // Empty when the account has no such conversation. Tests that need the row to exist check
        // the result before using it, while the clearing test expects it to be absent.
        return run([key](SqlConnection &c) { return SessionStore::getSession(c, kMe, key); });
    }

private slots:
    // Qt Test calls this before each test function and again before each row of a data-driven one,
    // so every data row starts from a store of its own.
    void init() { openStore(); }
    void cleanup() { closeStore(); }

    // ---- storing

    void duplicateReplacesByAccountAndId()
    {
        // The key is account plus message id. The second save of "m1" for account 5 rewrites the
        // first row, while account 6 may hold the same id in a row of its own, so three saves
        // leave two rows.
        save(rows::message(kMe, "m1", "p2p_5_9", {.content = "hello", .timestamp = 1000}));
        save(rows::message(kMe, "m1", "p2p_5_9", {.content = "hello again", .timestamp = 2000}));
        save(rows::message("6", "m1", "p2p_5_9", {.content = "someone else's", .timestamp = 3000}));
        const auto rows = all();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].content, QStringLiteral("hello again"));
        QCOMPARE(rows[0].timestamp, qint64(2000));
        QCOMPARE(rows[1].userId, QStringLiteral("6"));
    }

    void optimisticRowMatching_data()
    {
        // "status" belongs to the row stored first and "gap" is how many milliseconds later the
        // incoming copy is dated. With the stored row at 1000, a gap of 29999 puts the copy at
        // 30999.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("optimisticContent");
        QTest::addColumn<qint64>("status");
        QTest::addColumn<qint64>("gap");
        QTest::addColumn<bool>("matched");
        QTest::addColumn<QString>("incomingId");
        // Pending text is matched by its trimmed content alone: "  hi  " equals "hi" even with
        // 900000 ms, or 15 minutes, between the two times.
        QTest::newRow("text trims, any gap") << "0" << "  hi  " << qint64(-1) << qint64(900000) << true << "srv_1";
        QTest::newRow("text differs") << "0" << "hi!" << qint64(-1) << qint64(0) << false << "srv_1";
        // Both pictures carry "{}", so only the time can tell them apart. The window excludes its
        // end: 29999 ms still matches and the next row's 30000 ms does not.
        QTest::newRow("image within 30 s") << "1" << "{}" << qint64(0) << qint64(29999) << true << "srv_1";
        QTest::newRow("image at 30 s") << "1" << "{}" << qint64(-1) << qint64(30000) << false << "srv_1";
        // A confirmation whose reply named no id left the temporary id on the row.
        QTest::newRow("confirmed under its temporary id") << "0" << "hi" << qint64(1) << qint64(0) << true << "srv_1";
        // Its send may have reached the service before the reply was lost.
        QTest::newRow("failed row close in time") << "0" << "hi" << qint64(2) << qint64(119999) << true << "srv_1";
        // A failed text row has a window where a pending one has none. It also excludes its end:
        // 119999 ms matches in the row above and 120000 ms does not, so an old failure is not
        // swallowed by a later message with the same words.
        QTest::newRow("failed row long before") << "0" << "hi" << qint64(2) << qint64(120000) << false << "srv_1";
        // Type, content and time all agree here, so the failed status alone must keep the two rows
        // apart. Outside text, a failed send is not taken over.
        QTest::newRow("failed sticker never matches") << "7" << "{}" << qint64(-2) << qint64(0) << false << "srv_1";
        // Only the service's copy takes a pending row over; two pending sends stay two.
        QTest::newRow("second picture sent at once") << "1" << "{}" << qint64(0) << qint64(1) << false << "tmp_2_77";
        // The incoming id is itself a temporary one, so this is a second send and not the
        // service's answer to the first, although the text and the time are identical.
        QTest::newRow("same text sent twice") << "0" << "hi" << qint64(-1) << qint64(0) << false << "temp_2";
    }
    void optimisticRowMatching()
    {
        QFETCH(QString, type);
        QFETCH(QString, optimisticContent);
        QFETCH(qint64, status);
        QFETCH(qint64, gap);
        QFETCH(bool, matched);
        QFETCH(QString, incomingId);
        save(rows::message(
            kMe, "temp_1", "p2p_5_9",
            {.type = type, .content = optimisticContent, .timestamp = 1000, .isSelf = true, .status = status}));
        // Remembered before the second save, so the matched case can show that the row was updated
        // in place. Deleting and inserting again would also leave one row, but under another id.
        const qint64 rowId = all().first().id;
        // The incoming content is fixed by the type, "hi" for text and "{}" for the rest, so in
        // the text rows the stored content alone decides whether the two agree.
        save(rows::message(
            kMe, incomingId, "p2p_5_9",
            {.type = type, .content = type == "0" ? "hi" : "{}", .timestamp = 1000 + gap, .isSelf = true}));
        const auto rows = all();
        if (matched) {
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows[0].id, rowId);
            // The literal is enough because each data row that expects a match uses "srv_1" as the
            // incoming id.
            QCOMPARE(rows[0].messageId, QStringLiteral("srv_1"));
            QCOMPARE(rows[0].status, qint64(1));
        } else {
            // Without a match both rows must be there, the earlier one first and still under its
            // temporary id.
            QCOMPARE(ids(rows), (QStringList{"temp_1", incomingId}));
        }
    }

    // Another sender's message under the id of a stored one (a service reusing an id) never
    // takes the row over, by the single save or a batch; the same sender's copy still does.
    void anotherSenderNeverTakesARowOverById_data()
    {
        QTest::addColumn<bool>("batch");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("content");
        QTest::newRow("single save, a member") << false << "12" << "{\"url\":\"x\"}";
        QTest::newRow("batch, a member") << true << "12" << "{\"url\":\"x\"}";
        QTest::newRow("single save, the same sender") << false << "5" << "mine, edited";
        QTest::newRow("batch, the same sender") << true << "5" << "mine, edited";
    }
    void anotherSenderNeverTakesARowOverById()
    {
        QFETCH(bool, batch);
        QFETCH(QString, sender);
        QFETCH(QString, content);
        // The stored row is a picture and the incoming one is text, so content and type both show
        // whether the row was taken. With sender 12 the picture and type "1" stay; with sender 5
        // the text and type "0" replace them.
        const QString picture = QStringLiteral(R"({"url":"files/p.png"})");
        save(rows::message(kMe, "s1", "group_7",
                           {.sendId = kMe, .type = QStringLiteral("1"), .content = picture, .timestamp = 1000,
                            .isSelf = true}));
        const MessageEntity incoming = rows::message(
            kMe, "s1", "group_7",
            {.sendId = sender, .type = QStringLiteral("0"), .content = content, .timestamp = 2000, .isSelf = sender == kMe});
        // The same entity goes down either path, so the single save and the batch are held to one
        // rule.
        if (batch)
            saveAll({incoming});
        else
            save(incoming);
        const QList<MessageEntity> rows = all();
        QCOMPARE(rows.size(), 1);
        const bool taken = sender == kMe;
        // Sender and own flag are expected to be the same in both outcomes: a refused copy changes
        // nothing, and an accepted one comes from the same sender.
        QCOMPARE(rows.first().sendId, kMe);
        QVERIFY(rows.first().isSelf);
        QCOMPARE(rows.first().content, taken ? content : picture);
        QCOMPARE(rows.first().type, taken ? QStringLiteral("0") : QStringLiteral("1"));
    }

    // A copy that would leave the stored row as it is must not write at all
    // (each write is a transaction the disk syncs); any difference is written.
    void equalCopyWritesNothing_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<qint64>("timestamp");
        QTest::addColumn<qint64>("status");
        QTest::addColumn<QString>("extraJson");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("writes");
        const QString gold = QStringLiteral(R"({"chatBubble":"gold"})");
        const QString text = QStringLiteral("text");
        // The data rows change one value at a time against a stored row of "hi", 1000, status 1,
        // the gold bubble and kind "text". A time of 0 or an empty extra counts as "not given" and
        // so is no difference.
        QTest::newRow("the same values") << "hi" << qint64(1000) << qint64(1) << gold << text << false;
        QTest::newRow("no time keeps the stored one") << "hi" << qint64(0) << qint64(1) << gold << text << false;
        QTest::newRow("no extra keeps the stored one")
            << "hi" << qint64(1000) << qint64(1) << QString() << text << false;
        // The service numbers the kind the client named when it wrote the pending row.
        QTest::newRow("the kind's number") << "hi" << qint64(1000) << qint64(1) << gold << "0" << false;
        // From here on each row differs in one value that matters, down to a single millisecond in
        // the time. They guard against a comparison so loose that it would skip a real change.
        QTest::newRow("other content") << "hi!" << qint64(1000) << qint64(1) << gold << text << true;
        QTest::newRow("other time") << "hi" << qint64(1001) << qint64(1) << gold << text << true;
        QTest::newRow("other status") << "hi" << qint64(1000) << qint64(0) << gold << text << true;
        QTest::newRow("other extra")
            << "hi" << qint64(1000) << qint64(1) << QStringLiteral(R"({"x":1})") << text << true;
        QTest::newRow("another kind's number") << "hi" << qint64(1000) << qint64(1) << gold << "7" << true;
    }
    void equalCopyWritesNothing()
    {
        QFETCH(QString, content);
        QFETCH(qint64, timestamp);
        QFETCH(qint64, status);
        QFETCH(QString, extraJson);
        QFETCH(QString, type);
        QFETCH(bool, writes);
        MessageEntity stored = rows::message(
            kMe, "s1", "p2p_5_9", {.type = QStringLiteral("text"), .timestamp = 1000, .isSelf = true, .seqNo = 7});
        stored.extraJson = QStringLiteral(R"({"chatBubble":"gold"})");
        save(stored);
        // The database assigned this id on the first save. It has to be filled in because whole
        // rows are compared with this entity at the end.
        stored.id = all().first().id;
        run([](SqlConnection &c) {
            // The triggers turn any insert or update on the table into an error with the text
            // "written". This catches a write that stores identical values, which reading the rows
            // back could not show.
            c.executeRaw("CREATE TEMP TRIGGER refuse_insert BEFORE INSERT ON messages BEGIN SELECT RAISE(ABORT, 'written'); END");
            c.executeRaw("CREATE TEMP TRIGGER refuse_update BEFORE UPDATE ON messages BEGIN SELECT RAISE(ABORT, 'written'); END");
        });
        MessageEntity copy = rows::message(
            kMe, "s1", "p2p_5_9",
            {.type = type, .content = content, .timestamp = timestamp, .isSelf = true, .status = status, .seqNo = 7});
        // An empty column leaves the field as the builder made it, which stands for a copy that
        // brings no extra data, as opposed to one that brings an empty string.
        if (!extraJson.isEmpty())
            copy.extraJson = extraJson;
        bool written = false;
        try {
            save(copy);
        } catch (const std::exception &e) {
            // Only the triggers' own text counts as a write. Any other exception fails the test
            // and shows its message, so an unrelated database error cannot pass for the expected
            // write.
            written = QString::fromUtf8(e.what()).contains(QLatin1String("written"));
            QVERIFY2(written, e.what());
        }
        QCOMPARE(written, writes);
        // Holds in both outcomes: either nothing was attempted, or the trigger aborted the
        // statement and left the row as it was.
        QCOMPARE(all(), QList<MessageEntity>{stored});
        // Writes to the table work again from here. A failed check above returns from the test
        // before this point, and the cleanup then closes the store with the triggers still in
        // place.
        run([](SqlConnection &c) {
            c.executeRaw("DROP TRIGGER refuse_insert");
            c.executeRaw("DROP TRIGGER refuse_update");
        });
    }

    // Two sends of the same text are two messages, whatever their kind of temporary id.
    void secondSendOfTheSameTextKeepsItsRow()
    {
        // The pairs are one millisecond apart and equal in type and content, one pair with "temp_"
        // ids at status -1 and the other with "tmp_" ids at status 0. Matching on content and time
        // alone would fold each pair into one row.
        save(rows::message(kMe, "temp_1", "p2p_5_9", {.content = "ok", .timestamp = 1000, .isSelf = true, .status = -1}));
        save(rows::message(kMe, "temp_2", "p2p_5_9", {.content = "ok", .timestamp = 1001, .isSelf = true, .status = -1}));
        save(rows::message(kMe, "tmp_3_9", "p2p_5_9",
                           {.type = "1", .content = "{}", .timestamp = 1002, .isSelf = true, .status = 0}));
        save(rows::message(kMe, "tmp_4_8", "p2p_5_9",
                           {.type = "1", .content = "{}", .timestamp = 1003, .isSelf = true, .status = 0}));
        QCOMPARE(ids(all()), (QStringList{"temp_1", "temp_2", "tmp_3_9", "tmp_4_8"}));
        // The service's copy still takes over one of them.
        save(rows::message(kMe, "s1", "p2p_5_9", {.content = "ok", .timestamp = 1005, .isSelf = true}));
        // Four rows before and four after, now with "s1" among them, means one row was taken over
        // and none added. Which of the two "ok" rows it was is left open here.
        QCOMPARE(all().size(), 4);
        QVERIFY(ids(all()).contains(QStringLiteral("s1")));
    }

    // A history or repair page holding the service's copies of own messages whose replies
    // never came: each copy takes one row over, a pending one before a failed one.
    void batchTakesOverOwnUnansweredRows_data()
    {
        QTest::addColumn<QList<MessageEntity>>("stored");
        QTest::addColumn<QList<MessageEntity>>("page");
        QTest::addColumn<QStringList>("after");
        // Builds an own message as the client stored it, with the status as a parameter: -1 is a
        // send still pending and 2 a failed one.
        const auto own = [](const char *id, const char *content, qint64 ts, qint64 status) {
            return rows::message(kMe, id, "p2p_5_9", {.content = content, .timestamp = ts, .isSelf = true, .status = status});
        };
        // Builds the service's copy of an own message. No status is passed, so the builder's value
        // applies, and the final loop expects it to end as 1.
        const auto copy = [](const char *id, const char *content, qint64 ts) {
            return rows::message(kMe, id, "p2p_5_9", {.type = "0", .content = content, .timestamp = ts, .isSelf = true});
        };
        QTest::newRow("a failed row") << QList{own("temp_1", "hi", 1000, 2)} << QList{copy("s1", "hi", 1500)}
                                      << QStringList{"s1"};
        QTest::newRow("a pending row") << QList{own("temp_1", "hi", 1000, -1)} << QList{copy("s1", "hi", 1500)}
                                       << QStringList{"s1"};
        // Each copy must use up the row it takes. If "temp_1" stayed available after "s1" took it,
        // "s2" could land on the same row and "temp_2" would be left behind.
        QTest::newRow("the same text twice takes two rows")
            << QList{own("temp_1", "ok", 1000, 2), own("temp_2", "ok", 2000, 2)}
            << QList{copy("s1", "ok", 1100), copy("s2", "ok", 2100)} << QStringList{"s1", "s2"};
        // Both failed rows lie inside the 120000 ms window, 59500 ms and 500 ms away from the
        // copy, so distance has to decide and "temp_2" is taken.
        QTest::newRow("one copy for two rows takes the closest failed one")
            << QList{own("temp_1", "ok", 1000, 2), own("temp_2", "ok", 60000, 2)} << QList{copy("s2", "ok", 60500)}
            << QStringList{"temp_1", "s2"};
        // The copy has exactly the failed row's time and is 1000 ms from the pending one. The
        // pending row still wins, so status is weighed before distance.
        QTest::newRow("a pending row before a failed one")
            << QList{own("temp_1", "ok", 1000, 2), own("temp_2", "ok", 2000, -1)} << QList{copy("s2", "ok", 1000)}
            << QStringList{"temp_1", "s2"};
        // The copy is 499000 ms older than the failed row, far outside the window, so it is a
        // different message and gets a row of its own.
        QTest::newRow("an older own message is not the failed one")
            << QList{own("temp_1", "ok", 500000, 2)} << QList{copy("s0", "ok", 1000)} << QStringList{"temp_1", "s0"};
        // Text and time are both equal, and only the sender and the missing own flag differ.
        // Without a check on those, a peer's answer would turn the user's failed send into a
        // delivered one.
        QTest::newRow("a peer's message with the same text")
            << QList{own("temp_1", "hi", 1000, 2)}
            << QList{rows::message(kMe, "s1", "p2p_5_9", {.sendId = "9", .content = "hi", .timestamp = 1000})}
            << QStringList{"temp_1", "s1"};
    }
    void batchTakesOverOwnUnansweredRows()
    {
        QFETCH(QList<MessageEntity>, stored);
        QFETCH(QList<MessageEntity>, page);
        QFETCH(QStringList, after);
        for (const MessageEntity &m : stored)
            save(m);
        saveAll(page);
        QCOMPARE(ids(all()), after);
        // In these cases a row that keeps its temporary id is a failed one and must still say 2,
        // since the pending rows are all taken over. The rows that have a service id must read 1.
        for (const MessageEntity &m : all())
            QCOMPARE(m.status, m.messageId.startsWith(QLatin1String("temp_")) ? qint64(2) : qint64(1));
    }

    // The file opens once per process: a send still pending there was cut off with the client.
    void openingFailsTheSendsOfTheLastRun()
    {
        save(rows::message(kMe, "temp_1", "p2p_5_9", {.content = "hi", .timestamp = 1000, .isSelf = true, .status = -1}));
        save(rows::message(kMe, "tmp_2_7", "p2p_5_9", {.type = "1", .content = "{}", .timestamp = 1001, .isSelf = true, .status = 0}));
        // Confirmed under its temporary id (the reply named none), confirmed, and a peer's.
        save(rows::message(kMe, "temp_3", "p2p_5_9", {.content = "ok", .timestamp = 1002, .isSelf = true, .status = 1}));
        save(rows::message(kMe, "s4", "p2p_5_9", {.content = "sent", .timestamp = 1003, .isSelf = true, .status = 0}));
        save(rows::message(kMe, "s5", "p2p_5_9", {.sendId = "9", .content = "yo", .timestamp = 1004, .status = -1}));
        const auto statuses = [this] {
            QList<qint64> out;
            for (const MessageEntity &m : all())
                out << m.status;
            return out;
        };
        // Fixes the state before reopening, so the next comparison shows what the opening changed
        // and not what the saves had already done.
        QCOMPARE(statuses(), (QList<qint64>{-1, 0, 1, 0, -1}));
        // Opens the same directory again to play the next start of the client. The new object is
        // built before the assignment lets go of the old one, so both have the file open for a
        // moment.
        _db = std::make_unique<AppDatabase>(optionsFor(*_dir));
        // Only own rows that have a temporary id and a pending status, -1 or 0, turn into 2.
        // "temp_3" keeps its 1 because it was confirmed, "s4" keeps its 0 because the service has
        // named it, and the peer's "s5" keeps its -1.
        QCOMPARE(statuses(), (QList<qint64>{2, 2, 1, 0, -1}));
    }

    // "temp_" is a prefix, not a LIKE pattern: "tempX" is an ordinary id.
    void optimisticPrefixIsLiteral()
    {
        // In a LIKE pattern the underscore stands for any one character, so "temp_%" would also
        // match "tempX1". The pending row would then be taken over by "srv_1", which has the same
        // text and time, and one row would remain instead of two.
        save(rows::message(kMe, "tempX1", "p2p_5_9", {.timestamp = 1000, .isSelf = true, .status = -1}));
        save(rows::message(kMe, "srv_1", "p2p_5_9", {.timestamp = 1000, .isSelf = true}));
        QCOMPARE(all().size(), 2);
    }

    void decorationSurvives()
    {
        MessageEntity first = rows::message(kMe, "m1", "p2p_5_9", {.timestamp = 1000});
        first.extraJson = QStringLiteral(R"({"chatBubble":"gold"})");
        save(first);
        // The second copy brings its own extra data and a time of 0. The extras have to be merged
        // key by key, as replacing the whole JSON would lose the bubble the first copy brought.
        MessageEntity plain = rows::message(kMe, "m1", "p2p_5_9", {.timestamp = 0});
        plain.extraJson = QStringLiteral(R"({"other":1})");
        save(plain);
        const MessageEntity row = all().first();
        QCOMPARE(obj(*row.extraJson).value("chatBubble").toString(), QStringLiteral("gold"));
        QCOMPARE(obj(*row.extraJson).value("other").toInt(), 1);
        // A copy without a time keeps the stored one.
        QCOMPARE(row.timestamp, qint64(1000));
    }

    void recalledRowIsFinal()
    {
        // The recall puts the given name in front of a fixed notice and stores that as the
        // content. Saving the same message again must not bring the old text back.
        save(rows::message(kMe, "m1", "p2p_5_9", {.timestamp = 100000}));
        run([](SqlConnection &c) { MessageStore::recallMessage(c, kMe, "p2p_5_9", "m1", "对方"); });
        save(rows::message(kMe, "m1", "p2p_5_9", {.timestamp = 100000}));
        QCOMPARE(all().first().content, QStringLiteral("对方撤回了一条消息"));

        // A batch copy may move a recalled row's time, but only when it is clearly later: 50000 ms
        // on leaves 100000 in place, while 70001 ms on moves it to 170001. Status 3 and type "21"
        // stay, so the row remains a recall.
        saveAll({rows::message(kMe, "m1", "p2p_5_9", {.timestamp = 150000})});
        QCOMPARE(all().first().timestamp, qint64(100000));
        saveAll({rows::message(kMe, "m1", "p2p_5_9", {.timestamp = 170001})});
        const MessageEntity row = all().first();
        QCOMPARE(row.timestamp, qint64(170001));
        QCOMPARE(row.status, qint64(3));
        QCOMPARE(row.type, QStringLiteral("21"));
    }

    void recallEvents()
    {
        // A message of type "10" is an instruction and not a chat line: its trimmed content names
        // the message to recall. The events themselves leave no row, and one with blank content,
        // like "r2", changes nothing.
        save(rows::message(kMe, "m1", "p2p_5_9", {.content = "secret", .timestamp = 1000}));
        save(rows::message(kMe, "m2", "p2p_5_7", {.sendId = "7", .content = "other chat", .timestamp = 1000}));
        save(rows::message(kMe, "temp_9", "p2p_5_9",
                           {.content = "pending", .timestamp = 1500, .isSelf = true, .status = -1}));
        // The event names m2 but comes from another conversation: m2 stays.
        save(rows::message(kMe, "r0", "p2p_5_9", {.type = "10", .content = " m2 ", .timestamp = 2000}));
        save(rows::message(kMe, "r1", "p2p_5_9", {.type = "10", .content = " m1 ", .timestamp = 2000}));
        save(rows::message(kMe, "r2", "p2p_5_9", {.type = "10", .content = "   ", .timestamp = 2000}));
        // A recall touches its own message only: the user's send still on its way stays.
        const auto rows = all();
        // Three rows remain after three events. The conversation of an event must match that of
        // its target, which is why "r0" leaves "m2" alone while "r1" turns "m1" into a notice.
        QCOMPARE(ids(rows), (QStringList{"m1", "m2", "temp_9"}));
        QCOMPARE(rows[0].content, QStringLiteral("对方撤回了一条消息"));
        QCOMPARE(rows[0].status, qint64(3));
        QCOMPARE(rows[1].content, QStringLiteral("other chat"));
        QCOMPARE(rows[2].content, QStringLiteral("pending"));
        QCOMPARE(rows[2].status, qint64(-1));

        // Not stored yet: the notice takes the id, and the late copy is skipped.
        save(rows::message(kMe, "r3", "p2p_5_9", {.type = "10", .content = "m5", .timestamp = 3000, .isSelf = true}));
        save(rows::message(kMe, "m5", "p2p_5_9", {.content = "late", .timestamp = 2500, .isSelf = true}));
        const auto notice = run([](SqlConnection &c) { return MessageStore::getMessageByMessageId(c, kMe, "m5"); });
        QVERIFY(notice);
        // The wording follows the own flag of the event. "r3" is marked as the user's own and
        // gives "你", whereas "r1" above was not and gave "对方".
        QCOMPARE(notice->content, QStringLiteral("你撤回了一条消息"));
    }

    void recallAdjustsConversation()
    {
        MessageEntity m = rows::message(kMe, "m1", "p2p_5_9", {.timestamp = 1000});
        save(m);
        // The last argument is false here, while the next test passes true to get one unread
        // message. The recall then has to replace the conversation's preview without pushing the
        // unread count below zero.
        run([m](SqlConnection &c) { SessionStore::updateSessionOnMessage(c, kMe, "p2p_5_9", m, false); });
        run([](SqlConnection &c) { MessageStore::recallMessage(c, kMe, "p2p_5_9", "m1", "对方"); });
        const auto s = session("p2p_5_9");
        QCOMPARE(s->unreadCount, qint64(0));
        QCOMPARE(*s->lastMessage, QStringLiteral("对方撤回了一条消息"));
    }

    // An old message from a history page carries no read mark; its recall must not take the
    // badge of the one message that is unread.
    void recallOfAnOldMessageKeepsTheUnreadCount_data()
    {
        QTest::addColumn<QString>("recalled");
        QTest::addColumn<qint64>("unread");
        QTest::newRow("old, long read") << "old" << qint64(1);
        QTest::newRow("the unread one") << "new" << qint64(0);
    }
    void recallOfAnOldMessageKeepsTheUnreadCount()
    {
        QFETCH(QString, recalled);
        QFETCH(qint64, unread);
        // Goes in through the batch, as a history page would, and must not add to the unread
        // count. The check for exactly 1 further down confirms that only "new" was counted.
        saveAll({rows::message(kMe, "old", "p2p_5_9", {.timestamp = 1000})});
        const MessageEntity fresh = rows::message(kMe, "new", "p2p_5_9", {.timestamp = 5000});
        save(fresh);
        run([fresh](SqlConnection &c) { SessionStore::updateSessionOnMessage(c, kMe, "p2p_5_9", fresh, true); });
        QCOMPARE(session("p2p_5_9")->unreadCount, qint64(1));
        // Recalling "new" takes the count from 1 to 0, while recalling "old" must leave it at 1.
        // Lowering the count on each recall would pass the first case and fail the second.
        run([recalled](SqlConnection &c) { MessageStore::recallMessage(c, kMe, "p2p_5_9", recalled, "对方"); });
        QCOMPARE(session("p2p_5_9")->unreadCount, unread);
    }

    void messageAndConversationInOneTransaction()
    {
        // The "[有人@我] " prefix belongs to the conversation's preview only. The stored message
        // stays "hi" while the preview becomes "[有人@我] hi", so the prefix does not end up in the
        // chat text.
        const MessageEntity m1 = rows::message(kMe, "m1", "group_3", {.recvId = "group_3", .timestamp = 1000});
        run([m1](SqlConnection &c) { return MessageStore::saveMessageAndUpdateSession(c, m1, "[有人@我] ", true); });
        QCOMPARE(all().first().content, QStringLiteral("hi"));
        auto s = session("group_3");
        QVERIFY(s);
        QCOMPARE(s->lastMessageContent, std::optional<QString>(QStringLiteral("[有人@我] hi")));
        QCOMPARE(s->unreadCount, qint64(1));

        // The conversation refuses the update: the message must not stay behind without it.
        run([](SqlConnection &c) {
            // Both kinds of write are blocked so that the test does not depend on how the store
            // updates a conversation. The triggers are not dropped, so nothing later in this test
            // may write to that table.
            c.executeRaw("CREATE TEMP TRIGGER refuse_update BEFORE UPDATE ON sessions BEGIN SELECT RAISE(ABORT, 'no'); END");
            c.executeRaw("CREATE TEMP TRIGGER refuse_insert BEFORE INSERT ON sessions BEGIN SELECT RAISE(ABORT, 'no'); END");
        });
        const MessageEntity m2
            = rows::message(kMe, "m2", "group_3", {.recvId = "group_3", .content = "second", .timestamp = 2000});
        // The error has to reach the caller. If it were swallowed, the caller would take the
        // message as stored although it was rolled back.
        QVERIFY_THROWS_EXCEPTION(std::exception, run([m2](SqlConnection &c) {
            return MessageStore::saveMessageAndUpdateSession(c, m2, {}, true);
        }));
        QCOMPARE(ids(all()), QStringList{"m1"});
        // Read afresh, because the earlier value is a copy that would look unchanged whatever the
        // database holds.
        s = session("group_3");
        QCOMPARE(s->lastMessageContent, std::optional<QString>(QStringLiteral("[有人@我] hi")));
        QCOMPARE(s->unreadCount, qint64(1));
    }

    void statusAndIdUpdates()
    {
        // The send completes before any copy arrived.
        save(rows::message(kMe, "temp_1", "p2p_5_9", {.timestamp = 1000, .isSelf = true, .status = -1}));
        // The row is found by its temporary id "temp_1" and renamed to "s1", and it takes the
        // status, the sequence number 42 and the time 1234. That time goes into both timestamp and
        // sendTime, which must not drift apart.
        run([](SqlConnection &c) { MessageStore::updateMessageStatusAndId(c, "hi", "s1", "temp_1", 1, kMe, 42, 1234); });
        auto rows = all();
        QCOMPARE(ids(rows), QStringList{"s1"});
        QCOMPARE(rows[0].seqNo, OptInt(42));
        QCOMPARE(rows[0].timestamp, qint64(1234));
        QCOMPARE(rows[0].sendTime, qint64(1234));

        // The server copy came first: the optimistic row goes, the copy takes the status.
        save(rows::message(kMe, "temp_2", "p2p_5_9",
                           {.type = "1", .content = "{}", .timestamp = 5000, .isSelf = true, .status = -1}));
        // The time is 85000 ms after the pending picture, also outside the 30 s window, so neither
        // the flag cleared below nor the time lets this copy take the row over.
        MessageEntity echo = rows::message(
            kMe, "s2", "p2p_5_9", {.type = "1", .content = "{}", .timestamp = 90000, .isSelf = true, .status = 0});
        echo.isSelf = false; // arrived without the own flag, so no match happened
        save(echo);
        // Two rows now stand for one send. Renaming "temp_2" to "s2" would give two rows one id,
        // so the temporary row is removed and the stored copy takes the status and the new
        // content.
        run([](SqlConnection &c) { MessageStore::updateMessageStatusAndId(c, "{\"u\":1}", "s2", "temp_2", 1, kMe); });
        rows = all();
        QCOMPARE(ids(rows), (QStringList{"s1", "s2"}));
        QCOMPARE(rows[1].status, qint64(1));
        QCOMPARE(rows[1].content, QStringLiteral("{\"u\":1}"));

        // A failed send keeps its temporary id.
        save(rows::message(kMe, "temp_3", "p2p_5_9",
                           {.content = "oops", .timestamp = 6000, .isSelf = true, .status = -1}));
        // The new id and the temporary id are the same, as there is no service id to move to. The
        // row must be updated in place and not be treated as a duplicate of itself and removed.
        run([](SqlConnection &c) { MessageStore::updateMessageStatusAndId(c, "oops", "temp_3", "temp_3", 2, kMe); });
        const auto failed = run([](SqlConnection &c) { return MessageStore::getMessageByMessageId(c, kMe, "temp_3"); });
        QVERIFY(failed);
        QCOMPARE(failed->status, qint64(2));
    }

    void statusUpdateLeavesRecalledServerRow()
    {
        save(rows::message(kMe, "s1", "p2p_5_9", {.timestamp = 1000, .isSelf = true}));
        // The recall happens before the reply to the send is handled, so the reply below meets a
        // row that is already final.
        run([](SqlConnection &c) { MessageStore::recallMessage(c, kMe, "p2p_5_9", "s1", "你"); });
        save(rows::message(kMe, "temp_1", "p2p_5_9",
                           {.content = "again", .timestamp = 2000, .isSelf = true, .status = -1}));
        run([](SqlConnection &c) { MessageStore::updateMessageStatusAndId(c, "x", "s1", "temp_1", 1, kMe); });
        const auto rows = all();
        // The temporary row still goes, since "s1" already stands for that message, but the
        // reply's status 1 must not overwrite 3, which would make a recalled message look sent
        // again.
        QCOMPARE(ids(rows), QStringList{"s1"});
        QCOMPARE(rows[0].status, qint64(3));
    }

    void markSentMessagesAsRead()
    {
        // One conversation can be stored under several keys: the group as "5" or "group_5" and the
        // peer as "9" or "p2p_5_9". The bare group id here equals the account's own id, so the
        // store must not confuse the two.
        save(rows::message(kMe, "g1", "5",
                           {.recvId = "5", .content = "bare group id", .timestamp = 1000, .isSelf = true}));
        save(rows::message(kMe, "g2", "group_5",
                           {.recvId = "5", .content = "group", .timestamp = 1000, .isSelf = true}));
        save(rows::message(kMe, "p1", "9", {.content = "bare peer", .timestamp = 1000, .isSelf = true}));
        save(rows::message(kMe, "p2", "p2p_5_9", {.content = "p2p", .timestamp = 1000, .isSelf = true}));
        save(rows::message(kMe, "x1", "p2p_5_7",
                           {.recvId = "7", .content = "elsewhere", .timestamp = 1000, .isSelf = true}));
        run([](SqlConnection &c) {
            MessageStore::markSentMessagesAsRead(c, kMe, "group_5");
            MessageStore::markSentMessagesAsRead(c, kMe, "p2p_5_9");
        });
        // Collects the ids that were marked in row order. "x1" must be missing, because it belongs
        // to the chat with 7 and neither call names that chat.
        QStringList read;
        for (const MessageEntity &m : all()) {
            if (m.isRead)
                read << m.messageId;
        }
        QCOMPARE(read, (QStringList{"g1", "g2", "p1", "p2"}));
    }

    // ---- invitation cards

    void inviteCardsMatchTheirOwnIdOnly()
    {
        // The ids 123 and 12 are chosen because one starts with the other: searching the JSON text
        // for "id":12 without an end would also hit the card with 123.
        save(rows::message(kMe, "c123", "group_1",
                           {.recvId = "1", .type = "22", .content = R"({"id":123,"status":4})", .timestamp = 1000}));
        save(rows::message(kMe, "c12", "group_1",
                           {.recvId = "1", .type = "22", .content = R"({"id":12,"status":1})", .timestamp = 1100}));
        QCOMPARE(all().size(), 2);
        // A later copy of card 12 lands in card 12's row, never in 123's.
        save(rows::message(kMe, "c12-copy", "group_1",
                           {.recvId = "1",
                            .type = "22",
                            .content = R"({"id":"12","status":1,"inviteeStatus":2})",
                            .timestamp = 1200}));
        // The copy gives its id as the string "12" while the stored card has the number 12, and
        // the two must count as the same card. That row takes the copy's message id, and card 123
        // keeps its status 4.
        const auto rows = all();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].messageId, QStringLiteral("c123"));
        QCOMPARE(obj(rows[0].content).value("status").toInt(), 4);
        QCOMPARE(rows[1].messageId, QStringLiteral("c12-copy"));

        // The card is addressed by its own id and not by a message id. The two numbers end up as
        // status and inviteeStatus in the JSON of card 12 alone.
        run([](SqlConnection &c) { MessageStore::updateGroupInviteStatus(c, kMe, "12", 3, 3); });
        const auto after = all();
        QCOMPARE(obj(after[0].content).value("status").toInt(), 4);
        QCOMPARE(obj(after[1].content).value("status").toInt(), 3);
        QCOMPARE(obj(after[1].content).value("inviteeStatus").toInt(), 3);
    }

    void batchMergesDecidedCard()
    {
        save(rows::message(
            kMe, "card", "group_1",
            {.recvId = "1", .type = "22", .content = R"({"id":7,"status":4,"inviteeStatus":1})", .timestamp = 1000}));
        // This copy has another message id but the same card id 7, so it joins the stored row. Its
        // status 1 is dated later, yet the decided status 4 has to stay, or an answered invitation
        // would open again.
        saveAll({rows::message(
            kMe, "card-again", "group_1",
            {.recvId = "1", .type = "22", .content = R"({"id":7,"status":1,"inviteeStatus":1})", .timestamp = 2000})});
        const auto rows = all();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(obj(rows[0].content).value("status").toInt(), 4);
    }

    // ---- batches

    void batchDropsClearedMessages()
    {
        MessageEntity first = rows::message(kMe, "m1", "p2p_5_9", {.timestamp = 1000});
        save(first);
        // Creates the conversation row. The clear below needs it to find the chat from the bare
        // key "9" and to have somewhere to record the time.
        run([first](SqlConnection &c) { SessionStore::updateSessionOnMessage(c, kMe, "p2p_5_9", first, false); });
        run([](SqlConnection &c) { MessageStore::clearSessionMessages(c, kMe, "9"); });
        // The time of the clear comes from the store, so the cases below are built around it and
        // not around fixed numbers.
        const qint64 cleared = session("p2p_5_9")->clearTimestamp;
        QVERIFY(cleared > 0);
        QVERIFY(all().isEmpty());

        // Must exist before the save whose log it checks. Dropping cleared messages is ordinary
        // work, so it should not leave a "saveMessages" line in the log.
        LogCapture log;
        // The limit includes the time of the clear itself: a message dated exactly then is
        // dropped, and one dated a millisecond later is kept. The second message uses the bare key
        // "9" and must fall under the same clear.
        saveAll({rows::message(kMe, "old", "p2p_5_9", {.content = "old", .timestamp = cleared}),
                 rows::message(kMe, "old2", "9", {.content = "x", .timestamp = 10})});
        QVERIFY(all().isEmpty());
        QCOMPARE(log.count("saveMessages"), 0);
        saveAll({rows::message(kMe, "new", "p2p_5_9", {.content = "new", .timestamp = cleared + 1})});
        QCOMPARE(ids(all()), QStringList{"new"});
    }

    void batchCopiesOfOneMessage()
    {
        save(rows::message(kMe, "m1", "p2p_5_9", {.timestamp = 5000}));
        // The newest copy comes first for "m1" and last for "n1". Taking the last copy would leave
        // "m1" at 6000 and taking the first would leave "n1" with "a", so the time has to decide,
        // not the position.
        saveAll({rows::message(kMe, "m1", "9", {.timestamp = 7000}), rows::message(kMe, "m1", "9", {.timestamp = 6000}),
                 rows::message(kMe, "n1", "p2p_5_9", {.content = "a", .timestamp = 100}),
                 rows::message(kMe, "n1", "p2p_5_9", {.content = "b", .timestamp = 200})});
        const auto rows = all();
        QCOMPARE(rows.size(), 2);
        // The rows are picked by id, so the test does not depend on the order in which the batch
        // writes them.
        const MessageEntity &m1 = rows[0].messageId == "m1" ? rows[0] : rows[1];
        const MessageEntity &n1 = rows[0].messageId == "n1" ? rows[0] : rows[1];
        QCOMPARE(m1.timestamp, qint64(7000));
        // The batch named the bare key "9", yet the row keeps the fuller "p2p_5_9" it was stored
        // under, or the message would move to another key of the same chat.
        QCOMPARE(m1.sessionId, QStringLiteral("p2p_5_9"));
        QCOMPARE(n1.content, QStringLiteral("b"));
    }

    void batchRefreshesEachConversationOnce()
    {
        // The newest message is neither first nor last in the list, so the preview has to follow
        // the time: 300 beats 200 although it comes earlier. The recall event at 400 is later
        // still, but it is not a chat line and must not become the preview.
        saveAll({rows::message(kMe, "a1", "p2p_5_9", {.content = "first", .timestamp = 100}),
                 rows::message(kMe, "a2", "p2p_5_9", {.content = "newest", .timestamp = 300}),
                 rows::message(kMe, "a3", "p2p_5_9", {.content = "middle", .timestamp = 200}),
                 rows::message(kMe, "b1", "group_3", {.recvId = "3", .content = "g", .timestamp = 50}),
                 rows::message(kMe, "r1", "p2p_5_9", {.type = "10", .content = "a1", .timestamp = 400})});
        const auto p = session("p2p_5_9");
        QVERIFY(p);
        QCOMPARE(*p->lastMessage, QStringLiteral("newest"));
        // A batch creates missing conversations but adds nothing to the unread count, so loading
        // history does not raise a badge.
        QCOMPARE(p->unreadCount, qint64(0));
        QVERIFY(session("group_3"));
        // The event and its target travel in the same batch, so the recall has to find a message
        // that was not stored before the call.
        QCOMPARE(run([](SqlConnection &c) { return MessageStore::getMessageByMessageId(c, kMe, "a1"); })->status,
                 qint64(3));
    }

    // ---- reading

    void pageOrderAndVisibility()
    {
        // "a" and "b" share the time 1000, so the row id breaks the tie and the later row comes
        // first. Without a fixed second key their order could change between pages.
        save(rows::message(kMe, "a", "p2p_5_9", {.content = "a", .timestamp = 1000}));
        save(rows::message(kMe, "b", "p2p_5_9", {.content = "b", .timestamp = 1000}));
        save(rows::message(kMe, "c", "p2p_5_9", {.content = "c", .timestamp = 900}));
        MessageEntity hiddenType
            = rows::message(kMe, "h1", "p2p_5_9", {.type = "80", .content = "{}", .timestamp = 2000});
        // The kind is held twice, as text in type and as a number in messageType. Here the number
        // is 0 and only the text "80" can hide the row; the next one has an ordinary type and is
        // hidden by its number 77.
        hiddenType.messageType = 0;
        save(hiddenType);
        MessageEntity hiddenNumber = rows::message(kMe, "h2", "p2p_5_9", {.content = "x", .timestamp = 2000});
        hiddenNumber.messageType = 77;
        save(hiddenNumber);
        MessageEntity shownCard
            = rows::message(kMe, "card", "p2p_5_9", {.type = "group_invite_card", .content = "{}", .timestamp = 800});
        // The kind is written as a name here, with 22 as the number. The row must show, so an
        // unusual name in type is not enough to hide a message.
        shownCard.messageType = 22;
        save(shownCard);
        MessageEntity legacy = rows::message(kMe, "old", "p2p_5_9", {.content = "legacy", .timestamp = 700});
        // A row without an account still counts as belonging to the current one, while the row of
        // account 6 below must stay out.
        legacy.userId = QString();
        save(legacy);
        save(rows::message("6", "f", "p2p_5_9", {.recvId = kMe, .content = "other account", .timestamp = 3000}));

        QCOMPARE(ids(page("p2p_5_9")), (QStringList{"b", "a", "c", "card", "old"}));
        // The two hidden rows at 2000 are the newest of this account, yet the page still holds two
        // messages. Filtering therefore has to happen before the limit, or this page would come
        // back empty.
        QCOMPARE(ids(page("p2p_5_9", 2)), (QStringList{"b", "a"}));
        QCOMPARE(run([](SqlConnection &c) { return MessageStore::getLastMessageOfSession(c, kMe, "p2p_5_9"); })->messageId,
                 QStringLiteral("b"));
    }

    void pageKeyForms()
    {
        save(rows::message(kMe, "g1", "group_4",
                           {.sendId = "8", .recvId = "4", .content = "prefixed", .timestamp = 1000}));
        save(rows::message(kMe, "g2", "4", {.sendId = "8", .recvId = "4", .content = "bare", .timestamp = 900}));
        save(rows::message(kMe, "p1", "p2p_5_9", {.sendId = "8", .content = "canonical", .timestamp = 800}));
        save(rows::message(kMe, "p2", "legacy", {.content = "by sender", .timestamp = 700}));
        save(rows::message(kMe, "p3", "legacy",
                           {.sendId = kMe, .recvId = "9", .content = "by receiver", .timestamp = 600}));
        // A prefixed group key also finds rows stored under the bare id, and both kinds are sorted
        // together by time.
        QCOMPARE(ids(page("group_4")), (QStringList{"g1", "g2"}));
        // Rows under an unrelated key such as "legacy" are found through the peer as sender or as
        // receiver. "p1" is absent although its key names 9, because its sender is 8.
        QCOMPARE(ids(page("9")), (QStringList{"p2", "p3"}));
    }

    void maxSeqNo()
    {
        // The numbers leave a gap at 49, so an answer of 48 must come from a stored row and cannot
        // be reached by subtracting one.
        for (qint64 n : {48, 50, 51}) {
            save(rows::message(kMe, QString::number(n), "group_2",
                               {.recvId = "2", .content = "x", .timestamp = n, .seqNo = n}));
        }
        save(rows::message(kMe, "none", "group_2", {.recvId = "2", .content = "x", .timestamp = 60}));
        const auto max = [this](std::optional<qint64> exclude) {
            return run([exclude](SqlConnection &c) { return MessageStore::getMaxSeqNoOfSession(c, kMe, "group_2", exclude); });
        };
        QCOMPARE(max(std::nullopt), OptInt(51));
        // The argument works as an upper bound and not as one number to skip: with 50 the answer
        // is 48 and not 51. With 48 nothing lies below it and the result is empty, and the row
        // without a number is not taken into account.
        QCOMPARE(max(50), OptInt(48));
        QCOMPARE(max(48), OptInt());
    }

    void countSince()
    {
        // Rows of group 2 under each of its keys, one of them from another account, and older ones.
        save(rows::message(kMe, "full", "group_2", {.timestamp = 100}));
        save(rows::message(kMe, "bare", "2", {.timestamp = 110}));
        save(rows::message(kMe, "to it", "x", {.recvId = "group_2", .timestamp = 120}));
        // Both its sender and its session name the chat: counted once.
        save(rows::message(kMe, "twice", "group_2", {.sendId = "group_2", .timestamp = 130}));
        save(rows::message(QString(), "no account", "group_2", {.timestamp = 140}));
        save(rows::message("6", "other account", "group_2", {.timestamp = 150}));
        save(rows::message(kMe, "other chat", "group_3", {.timestamp = 160}));
        save(rows::message(kMe, "older", "group_2", {.timestamp = 99}));
        const auto count = [this](qint64 since) {
            return run([since](SqlConnection &c) { return MessageStore::countMessagesSince(c, kMe, "group_2", since); });
        };
        // The start time is included, so "full" at 100 counts and "older" at 99 does not. The five
        // are "full", "bare", "to it", "twice" and "no account"; from 131 on only "no account" at
        // 140 is left.
        QCOMPARE(count(100), qint64(5));
        QCOMPARE(count(131), qint64(1));
        QCOMPARE(count(1000), qint64(0));
        // A session id that reads like SQL is only ever a value.
        QCOMPARE(run([](SqlConnection &c) { return MessageStore::countMessagesSince(c, kMe, "x' OR 1=1 --", 0); }),
                 qint64(0));
    }

    void searches()
    {
        save(rows::message(kMe, "t1", "group_3",
                           {.recvId = "3", .content = "Price is 50% OFF today", .timestamp = 100}));
        save(rows::message(kMe, "t2", "3",
                           {.recvId = "3", .type = "text", .content = "price is 50 percent", .timestamp = 200}));
        save(rows::message(kMe, "t3", "group_3", {.recvId = "3", .content = "under_score", .timestamp = 300}));
        save(rows::message(kMe, "t4", "group_3", {.recvId = "3", .content = "underXscore", .timestamp = 400}));
        save(rows::message(kMe, "f1", "group_3",
                           {.recvId = "3", .type = "2", .content = R"({"name":"50% off.pdf"})", .timestamp = 500}));
        save(rows::message(kMe, "i1", "group_3",
                           {.recvId = "3", .type = "1", .content = R"({"url":"x"})", .timestamp = 600}));
        const auto search = [this](const QString &k) {
            return ids(run([k](SqlConnection &c) { return MessageStore::searchSessionMessages(c, kMe, "group_3", k); }));
        };
        // The percent sign is plain text after trimming. As a wildcard it would also bring in "50
        // percent" from "t2", and "f1" stays out because a file's JSON is not searched as text.
        QCOMPARE(search("  50% "), QStringList{"t1"});
        // Letter case is ignored and the newer hit comes first. The two rows differ in session key
        // and "t2" names its type as "text", yet both belong to this search.
        QCOMPARE(search(" PRICE "), (QStringList{"t2", "t1"}));
        QCOMPARE(search("under_"), QStringList{"t3"});
        // A keyword that is blank after trimming finds nothing; an empty pattern taken literally
        // would match each text row.
        QCOMPARE(search("   "), QStringList{});
        const auto media = run([](SqlConnection &c) {
            // Kinds are given both as text and as numbers, because rows may hold either form. Only
            // the picture fits, and the file of type "2" is left out.
            return MessageStore::searchSessionMessagesByType(c, kMe, "group_3", {"image", "1", "video", "4"}, {1, 4});
        });
        QCOMPARE(ids(media), QStringList{"i1"});
    }

    // Every write keeps the text index: what a search finds is what the rows say now.
    void searchFollowsEveryWrite()
    {
        const auto search = [this](const QString &k) {
            return ids(run([k](SqlConnection &c) { return MessageStore::searchSessionMessages(c, kMe, "p2p_5_9", k); }));
        };
        save(rows::message(kMe, "a", "p2p_5_9", {.content = "约好了 Needle 见面", .timestamp = 100}));
        save(rows::message(kMe, "b", "p2p_5_9", {.content = "say \"hi\" now", .timestamp = 200}));
        save(rows::message(kMe, "c", "p2p_5_8", {.content = "needle elsewhere", .timestamp = 300}));
        save(rows::message(kMe, "d", "p2p_5_9", {.type = "2", .content = R"({"name":"needle.pdf"})", .timestamp = 400}));
        // Keywords match as plain substrings, even a single character or one that spans Chinese, a
        // space and Latin letters. Quotes, "*" and "OR" would be operators in a full-text query,
        // so here they must be looked up as written: no row holds "needle*", hence no hit.
        const QList<std::pair<QString, QStringList>> found{
            {"NEEDLE", {"a"}},        {"好了 n", {"a"}}, {"约好", {"a"}}, {"见", {"a"}},
            {"\"hi\"", {"b"}},       {"x\"y", {}},    {"needle*", {}}, {"a OR b", {}},
        };
        for (const auto &[keyword, expected] : found)
            QVERIFY2(search(keyword) == expected, qPrintable(keyword));

        // The same id is saved with other text, so the index has to drop the old words as well as
        // add the new ones. Checking only the new words would miss a stale entry.
        save(rows::message(kMe, "a", "p2p_5_9", {.content = "改成了别的话", .timestamp = 100}));
        QCOMPARE(search("needle"), QStringList{});
        QCOMPARE(search("别的话"), QStringList{"a"});
        run([](SqlConnection &c) { MessageStore::recallMessage(c, kMe, "p2p_5_9", "a", QStringLiteral("对方")); });
        QCOMPARE(search("别的话"), QStringList{});
        run([](SqlConnection &c) { MessageStore::deleteMessagesWithBlacklist(c, kMe, {"b"}); });
        QCOMPARE(search("\"hi\""), QStringList{});
        save(rows::message(kMe, "e", "p2p_5_9", {.content = "needle again", .timestamp = 500}));
        run([](SqlConnection &c) { MessageStore::clearSessionMessages(c, kMe, "p2p_5_9"); });
        QCOMPARE(search("needle"), QStringList{});
        // Counts the index itself, because a search joined with the messages could hide entries
        // whose row is gone. The fallback of -1 keeps a missing result from passing as a real
        // count.
        const qint64 indexed = run([](SqlConnection &c) {
            return c.queryInteger("SELECT COUNT(*) FROM message_search").value_or(-1);
        });
        QCOMPARE(indexed, qint64(1)); // only "c" of the other chat is left
    }

    // A file upgraded with its history still unindexed: the search finds the old rows at once, and
    // the batches that index them meet rows written meanwhile without doubling or losing one.
    void searchWhileTheIndexCatchesUp()
    {
        for (int i = 0; i < 7; ++i)
            save(rows::message(kMe, QStringLiteral("old%1").arg(i), "p2p_5_9",
                               {.content = QStringLiteral("旧的 needle %1").arg(i), .timestamp = 100 + i}));
        // As the upgrade leaves it: the rows there, the index empty, all of them below the mark.
        run([](SqlConnection &c) {
            c.executeRaw("DELETE FROM message_search");
            // Rows with an id under this mark are not in the index yet. Setting it one past the
            // highest id puts all seven below it, while a message saved later gets an id at or
            // above it.
            c.executeRaw("UPDATE message_search_fill SET below = (SELECT MAX(id) + 1 FROM messages)");
        });
        const auto search = [this] {
            return ids(run([](SqlConnection &c) { return MessageStore::searchSessionMessages(c, kMe, "p2p_5_9", "NEEDLE"); }));
        };
        const QStringList old{"old6", "old5", "old4", "old3", "old2", "old1", "old0"};
        QCOMPARE(search(), old);

        // This row lies above the mark and is dated 50, so it must come last in the results
        // although it was written last. "old3" lies below the mark and loses the keyword, so it
        // has to vanish from the results before any batch reaches it.
        save(rows::message(kMe, "new", "p2p_5_9", {.content = "new needle", .timestamp = 50}));
        save(rows::message(kMe, "old3", "p2p_5_9", {.content = "改掉了", .timestamp = 103}));
        QStringList expected = old;
        expected.removeAll("old3");
        expected << "new";
        QCOMPARE(search(), expected);

        int batches = 0;
        // Each call handles a small batch, here with a size of 2, and tells whether to go on. The
        // search is repeated between batches because a row that is moved at the wrong moment would
        // show up twice or not at all.
        while (run([](SqlConnection &c) { return MessageStore::fillSearchIndexBatch(c, 2); })) {
            QCOMPARE(search(), expected);
            // Stops a batch that makes no progress from looping for ever. Seven old rows at two
            // per call need far fewer than ten rounds.
            QVERIFY(++batches < 10);
        }
        QCOMPARE(search(), expected);
        const auto counts = run([](SqlConnection &c) {
            return std::pair(c.queryInteger("SELECT COUNT(*) FROM message_search").value_or(-1),
                             c.queryInteger("SELECT below FROM message_search_fill").value_or(-1));
        });
        // Eight entries are the seven old rows and the new one; "old3" is among them with its
        // changed text. A mark of 0 means no row is left below it, so the filling is finished.
        QCOMPARE(counts, std::pair(qint64(8), qint64(0)));
    }

    void clearingAndDeleting()
    {
        save(rows::message(kMe, "a", "9", {.content = "bare", .timestamp = 100}));
        save(rows::message(kMe, "b", "p2p_5_9", {.content = "canonical", .timestamp = 200}));
        run([](SqlConnection &c) { MessageStore::clearSessionMessages(c, kMe, "9"); });
        QCOMPARE(ids(all()), QStringList{"b"}); // no conversation row: only the key's own rows
        // The clear must not create a conversation row just to hold its time.
        QVERIFY(!session("9"));

        save(rows::message(kMe, "d1", "p2p_5_9", {.content = "x", .timestamp = 300}));
        MessageEntity legacy = rows::message(kMe, "d2", "p2p_5_9", {.content = "y", .timestamp = 300});
        // A row without an account can be deleted by the current one as well, and it needs its own
        // entry so that a later copy can be recognised as deleted.
        legacy.userId = QString();
        save(legacy);
        run([](SqlConnection &c) { MessageStore::deleteMessagesWithBlacklist(c, kMe, {"d1", "d2"}); });
        const qint64 first = run([](SqlConnection &c) {
            return c.queryInteger("SELECT deleted_time FROM deleted_messages WHERE message_id = 'd1'").value_or(0);
        });
        // The message itself is already gone, so this repeats only the bookkeeping. It must
        // neither fail nor add a second entry, which the count of 2 below confirms.
        run([](SqlConnection &c) { MessageStore::deleteMessagesWithBlacklist(c, kMe, {"d1"}); });
        QCOMPARE(ids(all()), QStringList{"b"});
        const auto tombstones = run([](SqlConnection &c) {
            // "b" is asked about although it was not deleted, to show that the answer holds just
            // the ids that have an entry.
            return MessageStore::getDeletedMessageIds(c, kMe, {"d1", "d2", "b"});
        });
        QCOMPARE(tombstones, (QSet<QString>{"d1", "d2"}));
        const qint64 count = run([](SqlConnection &c) { return c.queryInteger("SELECT COUNT(*) FROM deleted_messages").value_or(0); });
        QCOMPARE(count, qint64(2));
        const qint64 later = run([](SqlConnection &c) {
            return c.queryInteger("SELECT deleted_time FROM deleted_messages WHERE message_id = 'd1'").value_or(0);
        });
        // Equality is allowed, since both deletes can fall on the same clock reading. The check
        // only rules out that the repeated delete moves the time backwards.
        QVERIFY(later >= first);
    }
};

// Runs the tests with a core application object and no GUI, so no display is needed. The include
// that follows brings in the code Qt's moc generates, which is required because the Q_OBJECT class
// is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestMessageStore)
#include "test_message_store.moc"
