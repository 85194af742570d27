/*
 * Checks how messages turn into session rows, using a store that is opened and closed around each
 * test. Messages go in through update or MessageStore, the rows come back through session and
 * sessionCount, and the assertions cover preview text, unread counts, sequence numbers, row
 * creation and repair. When a row still needs a peer's profile, the store hands back a
 * SessionFillRequest, and the tests pin down when that happens and in what order.
 */
#include "core/database/message_store.h"
#include "core/database/session_store.h"
#include "db_test_support.h"
#include "support/rows.h"

#include <QTest>

namespace {

const QString kMe = QStringLiteral("5");

} // namespace

// QObject has to stay the first base because moc requires it. The helpers above the slots section
// are plain methods, so Qt Test does not run them as tests.
class TestSessionStore final : public QObject, private StoreFixture {
    Q_OBJECT

    std::optional<SessionFillRequest> update(const MessageEntity &m, bool unread = true)
    {
        // The message is captured by value because callers pass temporaries. Its own sessionId
        // selects the row, so a test picks the conversation through the message alone.
        return run(
            [=](SqlConnection &c) { return SessionStore::updateSessionOnMessage(c, kMe, m.sessionId, m, unread); });
    }

    std::optional<SessionEntity> session(const QString &key)
    {
        return run([key](SqlConnection &c) { return SessionStore::getSession(c, kMe, key); });
    }

    qint64 sessionCount()
    {
        return run([](SqlConnection &c) { return countRows<SessionsTable>(c); });
    }

private slots:
    // Qt Test calls init and cleanup around every test function and also around every data row.
    // newRows relies on this when it expects exactly 0 or 1 sessions.
    void init() { openStore(); }
    void cleanup() { closeStore(); }

    // The conversation keeps a prefix, the message itself every character.
    void hugeMessageKeepsItsBody()
    {
        QString body;
        // size() counts UTF-16 units, so the body passes 3 Mi units. The running number makes each
        // piece different, so a lost or repeated stretch would show in the comparison.
        for (int i = 0; body.size() < 3 * 1024 * 1024; ++i)
            body += QStringLiteral("第%1行 ").arg(i);
        const MessageEntity stored = rows::message(kMe, "big", "group_3", {.content = body, .timestamp = 1000});
        run([stored](SqlConnection &c) { return MessageStore::saveMessageAndUpdateSession(c, stored, "[有人@我] ", true); });
        const auto message = run([](SqlConnection &c) { return MessageStore::getMessageByMessageId(c, kMe, "big"); });
        QVERIFY(message);
        QCOMPARE(message->content, body);
        const auto s = session("group_3");
        QVERIFY(s);
        // The prefix counts towards the bound, so the body gets only what is left of it. A plain
        // left() is enough here because the text has no surrogate pairs or combining marks that a
        // cut could split.
        const QString expected = (QStringLiteral("[有人@我] ") + body).left(SessionStore::kPreviewMaxLength);
        QCOMPARE(s->lastMessage, std::optional<QString>(expected));
        QCOMPARE(s->lastMessageContent, std::optional<QString>(expected));
    }

    void existingRowUpdates()
    {
        update(rows::message(kMe, "m1", "p2p_5_9", {.content = "first", .timestamp = 1000, .seqNo = 10}));
        // This message arrives later but carries an older time (500 against 1000). The preview
        // therefore stays "first", while the unread count still rises to 2 and the sequence number
        // to 12.
        update(rows::message(kMe, "m0", "p2p_5_9", {.content = "older", .timestamp = 500, .seqNo = 12}));
        auto s = session("p2p_5_9");
        QCOMPARE(*s->lastMessage, QStringLiteral("first"));
        QCOMPARE(s->unreadCount, qint64(2));
        QCOMPARE(s->lastSeqNo, OptInt(12));

        // An equal timestamp does replace the preview, so the later arrival wins a tie. Sequence 9
        // does not pull the stored 12 down, and unread = false leaves the count at 2.
        update(rows::message(kMe, "m2", "p2p_5_9", {.content = "same time", .timestamp = 1000, .seqNo = 9}), false);
        s = session("p2p_5_9");
        QCOMPARE(*s->lastMessage, QStringLiteral("same time"));
        QCOMPARE(*s->lastMessageId, QStringLiteral("m2"));
        QCOMPARE(s->lastSeqNo, OptInt(12));
        QCOMPARE(s->unreadCount, qint64(2));
        // A message with sequence 0 is the newest by time, yet the row keeps 12.
        update(rows::message(kMe, "m3", "p2p_5_9", {.content = "no seq", .timestamp = 2000, .seqNo = 0}), false);
        QCOMPARE(session("p2p_5_9")->lastSeqNo, OptInt(12));
    }

    void newRows_data()
    {
        QTest::addColumn<QString>("sessionId");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("created");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("fill");
        // The name here is a fallback built from the peer id, which is why a fill is requested as
        // well.
        QTest::newRow("stranger") << "p2p_5_9" << "9" << "hi" << true << "用户 9" << "9" << true;
        QTest::newRow("sender 0 takes the id's peer") << "p2p_5_9" << "0" << "hi" << true << "用户 9" << "9" << true;
        // Neither the sender nor the session id yields a usable peer, so no row is created and
        // nothing is requested.
        QTest::newRow("invalid target") << "p2p_0" << "0" << "hi" << false << "" << "" << false;
        // A group also gets a fallback name, but no fill request: in this table requests are made
        // only for private chats.
        QTest::newRow("group without row") << "group_3" << "9" << "hi" << true << "群聊" << "3" << false;
        QTest::newRow("friendship ended") << "p2p_5_9" << "9" << "你们的好友关系已解除" << false << "" << "" << false;
        QTest::newRow("system notices") << "system_notification" << "0" << "n" << true << "系统通知" << "0" << false;
    }
    void newRows()
    {
        QFETCH(QString, sessionId);
        QFETCH(QString, sender);
        QFETCH(QString, content);
        QFETCH(bool, created);
        QFETCH(QString, name);
        QFETCH(QString, target);
        QFETCH(bool, fill);
        const auto request
            = update(rows::message(kMe, "m1", sessionId, {.sendId = sender, .content = content, .seqNo = 3}));
        QCOMPARE(sessionCount(), qint64(created ? 1 : 0));
        QCOMPARE(request.has_value(), fill);
        // Rows that must not be created end here, because the lines below dereference a session
        // that would not exist.
        if (!created)
            return;
        const auto s = session(sessionId);
        QCOMPARE(s->name, name);
        QCOMPARE(*s->targetId, target);
        QCOMPARE(s->unreadCount, qint64(1));
        if (fill)
            QCOMPARE(*request, (SessionFillRequest{kMe, target, sessionId}));
    }

    void newRowNamedFromFriendOrCache()
    {
        // Two local sources for a peer's profile: friend 9 supplies the name and cached user 7 the
        // avatar. With either one present, update must return no fill request.
        run([](SqlConnection &c) {
            rows::insert(c, rows::friendRow(kMe, "9", {.showNickName = "备注名"}));
            insertRow<UsersTable>(c, UsersCompanion::insert(QStringLiteral("7"), QStringLiteral("缓存"), QStringLiteral("a.png")));
        });
        QVERIFY(!update(rows::message(kMe, "m1", "p2p_5_9")));
        QCOMPARE(session("p2p_5_9")->name, QStringLiteral("备注名"));
        QVERIFY(!update(rows::message(kMe, "m2", "p2p_5_7", {.sendId = "7"})));
        QCOMPARE(session("p2p_5_7")->avatar, QStringLiteral("a.png"));
    }

    void repair()
    {
        run([](SqlConnection &c) {
            // One row per outcome. 9 has a placeholder preview and a stored message to rebuild it
            // from, 8 has only a generic name, 7 has target 0, and 6 has a placeholder but no
            // message.
            for (const auto &[sid, name, target, preview] :
                 std::vector<std::tuple<QString, QString, QString, QString>>{
                     {"p2p_5_9", "甲", "9", " [消息] "}, {"p2p_5_8", "用户", "8", "x"},
                     {"p2p_5_7", "乙", "0", "x"}, {"p2p_5_6", "丙", "6", "[消息]"}}) {
                SessionsCompanion s = SessionsCompanion::insert(sid, name, "a.png", 1, 100);
                s.userId = kMe;
                s.targetId = target;
                s.lastMessageContent = preview;
                insertRow<SessionsTable>(c, s);
            }
            MessageStore::saveMessage(
                c,
                rows::message(kMe, "m1", "p2p_5_9", {.type = "2", .content = R"({"name":"f.txt"})", .timestamp = 100}));
        });
        LogCapture log;
        const auto fills = run([](SqlConnection &c) { return SessionStore::repairSessionPreviews(c, kMe); });
        QCOMPARE(log.count("Error"), 0);
        QVERIFY(fills.empty());
        // The rows for 9 and 6 are read back below, so a count of 2 means that 8 and 7 were
        // removed.
        QCOMPARE(sessionCount(), qint64(2));
        // The blanks around the placeholder did not stop it from being recognised, and the new
        // text comes from the file message saved above.
        QCOMPARE(*session("p2p_5_9")->lastMessageContent, QStringLiteral("[文件] f.txt"));
        QCOMPARE(*session("p2p_5_6")->lastMessageContent, QStringLiteral("[消息]"));
    }

    // The profile look-ups go in the list's order, so the rows on screen are named first.
    void repairFillsInListOrder()
    {
        run([](SqlConnection &c) {
            for (const auto &[sid, time, top] : std::vector<std::tuple<QString, qint64, bool>>{
                     {"p2p_5_11", 100, false}, {"p2p_5_12", 300, false}, {"p2p_5_13", 50, true},
                     {"p2p_5_14", 300, false}}) {
                // "p2p_5_" is six characters long, so mid(6) leaves the peer id, for example "11".
                SessionEntity row = rows::session(kMe, sid, {.targetId = sid.mid(6), .time = time});
                row.isTop = top; // avatar empty: every row needs its profile
                rows::insert(c, row);
            }
        });
        const auto fills = run([](SqlConnection &c) { return SessionStore::repairSessionPreviews(c, kMe); });
        QStringList order;
        for (const SessionFillRequest &fill : fills)
            order << fill.sessionId;
        // The pinned 13 leads although its time, 50, is the lowest. Then come 12 and 14, tied at
        // 300 and kept in the order they were inserted, and last 11 at 100.
        QCOMPARE(order, (QStringList{"p2p_5_13", "p2p_5_12", "p2p_5_14", "p2p_5_11"}));
    }
};

// The Q_OBJECT class is defined in a .cpp, so the moc output must be included below it or the
// meta-object code would be missing at link time.
QTEST_GUILESS_MAIN(TestSessionStore)
#include "test_session_store.moc"
