/*
 * Seeds session, friend and message rows through the fixture's store, calls ConversationStore
 * inside run(), and compares what is then read back. SessionSpec and addSession() do the seeding,
 * row() and sessionCount() read the outcome, and idsOf() reduces a list to its order. The watch
 * tests register a callback, cause a change and wait for the next delivery. Many seeds add rows of
 * account 4 or rows with an empty user id, called legacy here, to pin down which calls stay within
 * the account and which also reach legacy rows.
 */
#include "core/database/conversation_store.h"
#include "core/database/message_store.h"
#include "core/database/session_store.h"
#include "db_test_support.h"
#include "support/rows.h"

#include <QTest>

namespace {

// The account the tests act as. The literal session ids below embed it, as in p2p_5_9, so changing
// it alone breaks the seeds.
const QString kMe = QStringLiteral("5");
// Stamp given to each row that addSession() writes. A later updatedAt that differs from it shows
// that the call under test wrote the row.
const QDateTime kOld = QDateTime::fromSecsSinceEpoch(1000);

// Seeds are written as positional lists, such as {"p2p_5_7", "7", 1, false, 3, true} for unread 3
// with isDnd set. Reordering the fields, or adding one in the middle, would change the meaning of
// those lists; a new field belongs at the end.
struct SessionSpec {
    QString sessionId;
    QString target;
    qint64 lastMessageTime = 0;
    bool isTop = false;
    qint64 unread = 0;
    bool isDnd = false;
    QString userId = kMe;
};

// Returns the result of the insert, which clearUnread() uses as the row's "id" to patch that same
// row.
qint64 addSession(SqlConnection &c, const SessionSpec &s)
{
    // The name is built from the session id, so group_3 is stored as 名group_3. Tests that expect a
    // name or the avatar a.png to survive a call compare with these values.
    SessionEntity row = rows::session(s.userId, s.sessionId,
                                      {.targetId = s.target,
                                       .name = QStringLiteral("名") + s.sessionId,
                                       .avatar = QStringLiteral("a.png"),
                                       .time = s.lastMessageTime,
                                       .unreadCount = s.unread});
    // These three are set on the entity after rows::session() has built it. The fixed updatedAt is
    // what lets a test tell a written row from an untouched one.
    row.isTop = s.isTop;
    row.isDnd = s.isDnd;
    row.updatedAt = kOld;
    return rows::insert(c, row);
}

// Keeps the list's order, so comparing the result checks sorting, filtering and length at once,
// and a failure prints readable ids.
QStringList idsOf(const QList<SessionWithDetail> &rows)
{
    QStringList ids;
    for (const auto &r : rows)
        ids << r.session.sessionId;
    return ids;
}

QStringList idsOf(const QList<SessionEntity> &rows)
{
    QStringList ids;
    for (const auto &r : rows)
        ids << r.sessionId;
    return ids;
}

} // namespace

// Conversation list queries, their watches, and the per-conversation settings.
class TestConversationStore final : public QObject, private StoreFixture {
    Q_OBJECT

    void addSessions(const QList<SessionSpec> &specs)
    {
        // The list is captured by value, so the job owns its data. All rows are inserted in one
        // run().
        run([specs](SqlConnection &c) {
            for (const SessionSpec &s : specs)
                addSession(c, s);
        });
    }

    // Matches the user id exactly, with no fallback: a legacy row is found only by passing "" as
    // the account. The result is empty when there is no such row, which the delete test relies on.
    std::optional<SessionEntity> row(const QString &sessionId, const QString &account = kMe)
    {
        return run([=](SqlConnection &c) {
            return selectOne<SessionsTable>(c, "WHERE \"user_id\" = ? AND \"session_id\" = ?", account, sessionId);
        });
    }

    // Counts over all accounts, legacy rows included, so a stray insert under any user id shows
    // up.
    qint64 sessionCount()
    {
        return run([](SqlConnection &c) { return countRows<SessionsTable>(c); });
    }

private slots:
    // Qt Test calls init() and cleanup() around each test function and, for data-driven tests,
    // around each data row. The exact row counts below depend on that: no rows may carry over.
    void init() { openStore(); }
    void cleanup() { closeStore(); }

    void listOrderAndLimit_data()
    {
        QTest::addColumn<std::optional<int>>("limit");
        QTest::addColumn<QStringList>("expected");
        // The pinned row comes first although it is the oldest, then the others by falling time.
        const QStringList all{"p2p_5_7", "p2p_5_8", "p2p_5_9"};
        QTest::newRow("no limit") << std::optional<int>() << all;
        QTest::newRow("zero is no limit") << std::optional<int>(0) << all;
        QTest::newRow("negative is no limit") << std::optional<int>(-1) << all;
        // The limit applies after sorting: two rows are the pinned p2p_5_7 and the newest of the
        // rest, p2p_5_8.
        QTest::newRow("two") << std::optional<int>(2) << all.mid(0, 2);
    }
    void listOrderAndLimit()
    {
        QFETCH(std::optional<int>, limit);
        QFETCH(QStringList, expected);
        // Pinned but old first, then newest first; legacy and other accounts' rows are not listed.
        addSessions({{"p2p_5_8", "8", 300},
                     {"p2p_5_7", "7", 100, true},
                     {"p2p_5_9", "9", 200},
                     {"p2p_5_6", "6", 900, true, 0, false, ""},
                     {"p2p_4_6", "6", 900, true, 0, false, "4"}});
        // The two rows to be left out are pinned with time 900, so if the account filter let one
        // in, it would head the list and fail even the case with limit 2.
        QCOMPARE(idsOf(run([=](SqlConnection &c) { return ConversationStore::querySessionsWithDetail(c, kMe, limit); })),
                 expected);
        // Takes no limit, so the same three ids are expected for each data row.
        QCOMPARE(idsOf(run([](SqlConnection &c) { return ConversationStore::getAllSessions(c, kMe); })),
                 QStringList({"p2p_5_7", "p2p_5_8", "p2p_5_9"}));
    }

    // The rows after any row of the list are the list's next rows: pins, ties on the time
    // (settled by the id) and the step from the pinned rows to the others included.
    void rowsAfterContinueTheList()
    {
        // The own rows sort as three pinned (10 and 11 tied at 500, then 12 at 100), then 13 at
        // 900, the tie 14, 15, 16 at 400, and 17 at 50. The row of account 4 has time 450, so it
        // would land between 13 and 14 if it leaked in.
        addSessions({{"p2p_5_10", "10", 500, true},
                     {"p2p_5_11", "11", 500, true},
                     {"p2p_5_12", "12", 100, true},
                     {"p2p_5_13", "13", 900},
                     {"p2p_5_14", "14", 400},
                     {"p2p_5_15", "15", 400},
                     {"p2p_5_16", "16", 400},
                     {"p2p_5_17", "17", 50},
                     {"p2p_4_18", "18", 450, false, 0, false, "4"}});
        // The unlimited read is the reference; each continuation below must be a slice of it.
        const auto all = run([](SqlConnection &c) { return ConversationStore::querySessionsWithDetail(c, kMe, std::nullopt); });
        QCOMPARE(all.size(), 8);
        // Each row except the last serves once as the starting point. With split 3 the start is
        // p2p_5_12, pinned at 100, and the next row is p2p_5_13, not pinned at 900: a comparison
        // by time alone would miss it.
        for (int split = 1; split < all.size(); ++split) {
            // One row, a few rows, and more than remain. mid() stops at the end of the list, so
            // count 100 expects just the rest.
            for (int count : {1, 3, 100}) {
                const SessionEntity after = all[split - 1].session;
                const auto next = run([after, count](SqlConnection &c) {
                    return ConversationStore::querySessionsWithDetailAfter(c, kMe, after, count);
                });
                QCOMPARE(idsOf(next), idsOf(all.mid(split, count)));
            }
        }
    }

    // A page grown by scrolling, from the rows it held, is what a full read of its length gives.
    void grownPageEqualsAFullRead()
    {
        // Times repeat with period 7 (0 to 600) and each fifth row is pinned, which gives 6 pinned
        // and 24 other rows with many ties on the time. The lengths below therefore end inside
        // ties as well as between them.
        run([](SqlConnection &c) {
            for (int i = 0; i < 30; ++i)
                addSession(c, {QStringLiteral("p2p_5_%1").arg(100 + i), QString::number(100 + i), (i % 7) * 100,
                               i % 5 == 0});
        });
        QObject observer;
        // Declared before the watch, whose callback appends to it by reference, so it outlives the
        // page object.
        QList<QList<SessionWithDetail>> delivered;
        // Starts with 4 of the 6 pinned rows, so the first growth to 9 has to pass from the pinned
        // rows to the others.
        PagedWatch page = _db->watchSessionsPage(&observer, kMe, 4,
                                                 [&delivered](const QList<SessionWithDetail> &rows) { delivered << rows; });
        QTRY_COMPARE(delivered.size(), 1);
        // Growth by several rows, by a single row, by many, and finally past the 30 stored rows.
        for (const int length : {9, 10, 26, 40}) {
            // The count is taken before setLimit(), so the wait below is for the delivery which
            // that call causes.
            const qsizetype before = delivered.size();
            page.setLimit(length);
            QTRY_COMPARE(delivered.size(), before + 1);
            const auto full = run(
                [length](SqlConnection &c) { return ConversationStore::querySessionsWithDetail(c, kMe, length); });
            // Ids are compared first because a mismatch prints them; the check after it compares
            // the complete elements, which catches a right order with differing contents.
            QCOMPARE(idsOf(delivered.last()), idsOf(full));
            QVERIFY(delivered.last() == full);
        }
    }

    // Only a row under the account's own user id counts. A legacy row alone gives false, even
    // though it names a peer.
    void hasSessionsCountsTheAccountsRowsOnly_data()
    {
        QTest::addColumn<QList<SessionSpec>>("rows");
        QTest::addColumn<bool>("expected");
        QTest::newRow("none") << QList<SessionSpec>() << false;
        QTest::newRow("legacy row") << QList<SessionSpec>{{"p2p_5_6", "6", 900, false, 0, false, ""}} << false;
        QTest::newRow("another account's row") << QList<SessionSpec>{{"p2p_4_6", "6", 900, false, 0, false, "4"}}
                                               << false;
        QTest::newRow("own row among others") << QList<SessionSpec>{{"p2p_4_6", "6", 900, false, 0, false, "4"},
                                                                     {"p2p_5_8", "8", 300}}
                                              << true;
    }
    void hasSessionsCountsTheAccountsRowsOnly()
    {
        QFETCH(QList<SessionSpec>, rows);
        QFETCH(bool, expected);
        addSessions(rows);
        QCOMPARE(run([](SqlConnection &c) { return ConversationStore::hasSessions(c, kMe); }), expected);
        // The quick check and the full list must agree on what belongs to the account, or one
        // would report conversations that the other does not show.
        QCOMPARE(run([](SqlConnection &c) { return !ConversationStore::getAllSessions(c, kMe).isEmpty(); }), expected);
    }

    void firstPageIsCapped()
    {
        // Times run from 0 to 54. The seed has to stay larger than initialPageSize, otherwise the
        // size check would no longer prove a cap.
        run([](SqlConnection &c) {
            for (int i = 0; i < 55; ++i)
                addSession(c, {QStringLiteral("p2p_5_%1").arg(100 + i), QString::number(100 + i), i});
        });
        const auto page = run([](SqlConnection &c) { return ConversationStore::getSessionsWithDetail(c, kMe); });
        QCOMPARE(page.size(), ConversationStore::initialPageSize);
        // The newest row has i = 54 and so the id 100 + 54. Finding it first shows that the cap
        // cuts off the oldest rows, not the newest.
        QCOMPARE(page.first().session.sessionId, QStringLiteral("p2p_5_154"));
    }

    // A friend row is joined by the peer or group id held in the session's target, within the same
    // account. Falling times from 50 to 10 fix the order, so the checks can go by index.
    void friendJoin()
    {
        run([](SqlConnection &c) {
            addSession(c, {"p2p_5_9", "9", 50});
            addSession(c, {"p2p_5_8", "8", 40});
            addSession(c, {"p2p_5_7", "7", 30});
            addSession(c, {"group_3", "3", 20});
            addSession(c, {"group_4", "4", 10});
            rows::insert(c, rows::friendRow(kMe, "9", {.showNickName = "九"}));
            // Soft-deleted friends still join.
            FriendEntity gone = rows::friendRow(kMe, "8", {.showNickName = "八"});
            gone.deleted = true;
            rows::insert(c, gone);
            // Another account's friend does not.
            rows::insert(c, rows::friendRow("4", "7", {.showNickName = "七"}));
            // A row keyed by the session id competes with the peer's row.
            rows::insert(c, rows::friendRow(kMe, "group_4", {.showNickName = "误存"}));
            rows::insert(c, rows::friendRow(kMe, "4", {.showNickName = "四"}));
        });
        const auto rows = run([](SqlConnection &c) { return ConversationStore::querySessionsWithDetail(c, kMe, {}); });
        // Five ids also show that two candidate friend rows for group_4 do not list that
        // conversation twice.
        QCOMPARE(idsOf(rows), QStringList({"p2p_5_9", "p2p_5_8", "p2p_5_7", "group_3", "group_4"}));
        QCOMPARE(rows[0].friendRow->showNickName, QStringLiteral("九"));
        // The joined row still carries its deleted flag, so a caller can tell a former friend from
        // a current one.
        QVERIFY(rows[1].friendRow && rows[1].friendRow->deleted);
        // Friend 7 exists only under account 4, so the join for account 5 finds nothing.
        QVERIFY(!rows[2].friendRow);
        QVERIFY(!rows[3].friendRow);
        // Both friend rows exist for group_4; the one keyed by the target, 4, wins over the one
        // keyed by the session id.
        QCOMPARE(rows[4].friendRow->showNickName, QStringLiteral("四"));
    }

    // Follows one conversation through four states: alone, with a friend row, deleted, and created
    // again by a message.
    void singleSessionWatch()
    {
        run([](SqlConnection &c) {
            addSession(c, {"p2p_5_9", "9", 50});
            // Same session id and a later time under another account: reading 50 rather than 60
            // proves the account filter.
            addSession(c, {"p2p_5_9", "9", 60, false, 0, false, "4"});
        });
        QObject context;
        QList<std::optional<SessionWithDetail>> seen;
        // Both tables are named because the result joins them. Without FriendsTable the friend
        // insert below would not be among the changes watched for.
        _db->worker().watch(
            &context, {SessionsTable::tableName, FriendsTable::tableName},
            [](SqlConnection &c) { return ConversationStore::getSingleSessionWithDetail(c, kMe, QStringLiteral("9")); },
            [&seen](const std::optional<SessionWithDetail> &s) { seen << s; });
        // Deliveries arrive through the event loop, so each stage waits with QTRY_COMPARE before
        // indexing into seen.
        QTRY_COMPARE(seen.size(), 1);
        QCOMPARE(seen[0]->session.lastMessageTime, qint64(50));
        QVERIFY(!seen[0]->friendRow);

        run([](SqlConnection &c) { rows::insert(c, rows::friendRow(kMe, "9", {.showNickName = "九"})); });
        QTRY_COMPARE(seen.size(), 2);
        QCOMPARE(seen[1]->friendRow->showNickName, QStringLiteral("九"));

        run([](SqlConnection &c) { ConversationStore::deleteSession(c, kMe, QStringLiteral("p2p_5_9")); });
        QTRY_COMPARE(seen.size(), 3);
        // A deleted conversation is delivered as an empty optional, so the watch stays alive and
        // reports the loss.
        QVERIFY(!seen[2]);

        // Arrives for a conversation that no longer has a row. updateSessionOnMessage() has to
        // create it again, and the same watch must then see it.
        const MessageEntity m = rows::message(kMe, "m1", "p2p_5_9", {.content = "again", .timestamp = 70});
        run([m](SqlConnection &c) {
            MessageStore::saveMessage(c, m);
            SessionStore::updateSessionOnMessage(c, kMe, m.sessionId, m, true);
        });
        QTRY_COMPARE(seen.size(), 4);
        QCOMPARE(*seen[3]->session.lastMessage, QStringLiteral("again"));
    }

    // The private chat with a peer, however its row is keyed; another account's row or another peer's never.
    void peerSession_data()
    {
        QTest::addColumn<QString>("sessionId");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("account");
        QTest::addColumn<bool>("found");
        // The odd session id leaves only the target to match on. The next three cases leave the
        // target empty, so only the form of the session id can match.
        QTest::newRow("by target") << "anything" << "9" << kMe << true;
        QTest::newRow("canonical id") << "p2p_5_9" << "" << kMe << true;
        QTest::newRow("peer first") << "p2p_9_5" << "" << kMe << true;
        QTest::newRow("the bare peer id") << "9" << "" << kMe << true;
        // 99 begins with 9, so this case fails if the id is matched by prefix instead of as a
        // whole.
        QTest::newRow("another peer") << "p2p_5_99" << "99" << kMe << false;
        QTest::newRow("another account") << "p2p_5_9" << "9" << "6" << false;
    }
    void peerSession()
    {
        QFETCH(QString, sessionId);
        QFETCH(QString, target);
        QFETCH(QString, account);
        QFETCH(bool, found);
        addSessions({{sessionId, target, 10, false, 0, false, account}});
        const std::optional<SessionWithDetail> s =
            run([](SqlConnection &c) { return ConversationStore::getPeerSessionWithDetail(c, kMe, QStringLiteral("9")); });
        QCOMPARE(s.has_value(), found);
        if (found)
            QCOMPARE(s->session.sessionId, sessionId);
    }

    // Pinning changes no time: p2p_5_9 at 200 moves above p2p_5_8 at 300 by the flag alone. The
    // setter is given the bare peer id and must find the row from it.
    void listWatchReorders()
    {
        addSessions({{"p2p_5_8", "8", 300}, {"p2p_5_9", "9", 200}});
        QObject context;
        QList<QStringList> seen;
        _db->worker().watch(
            &context, {SessionsTable::tableName, FriendsTable::tableName},
            [](SqlConnection &c) { return ConversationStore::querySessionsWithDetail(c, kMe, 10); },
            [&seen](const QList<SessionWithDetail> &rows) { seen << idsOf(rows); });
        QTRY_COMPARE(seen.size(), 1);
        QCOMPARE(seen[0], QStringList({"p2p_5_8", "p2p_5_9"}));
        run([](SqlConnection &c) { ConversationStore::updateSessionTop(c, kMe, QStringLiteral("9"), true); });
        QTRY_COMPARE(seen.size(), 2);
        QCOMPARE(seen[1], QStringList({"p2p_5_9", "p2p_5_8"}));
    }

    void totalUnread()
    {
        QObject context;
        QList<qint64> seen;
        _db->worker().watch(
            &context, {SessionsTable::tableName},
            [](SqlConnection &c) { return ConversationStore::getTotalUnreadCount(c, kMe); },
            [&seen](qint64 n) { seen << n; });
        // With no rows the total is 0, not a missing value.
        QTRY_COMPARE(seen, QList<qint64>{0});
        run([](SqlConnection &c) {
            addSession(c, {"p2p_5_7", "7", 1, false, 3, true});
            addSession(c, {"p2p_5_8", "8", 1, true, 2});
            // Built as a companion because SessionSpec has no field for isMute.
            SessionsCompanion muted = SessionsCompanion::insert("p2p_5_9", "n", "a", 1, 1);
            muted.userId = kMe;
            muted.unreadCount = 5;
            muted.isMute = true;
            insertRow<SessionsTable>(c, muted);
            addSession(c, {"p2p_4_9", "9", 1, false, 100, false, "4"});
            addSession(c, {"p2p_5_6", "6", 1, false, 100, false, ""});
        });
        // 2 from the pinned row plus 5 from the muted one. The do-not-disturb row's 3 is left out,
        // and so are the 100s of account 4 and of the legacy row. Waiting on the last value
        // tolerates totals delivered in between.
        QTRY_COMPARE(seen.last(), qint64(7));
    }

    // A mention marker at the start of the preview is removed together with the space after it;
    // one further inside is ordinary text. The written column says whether updatedAt may move: a
    // marker is reason enough at unread 0, but plain text with nothing unread must leave the row
    // alone.
    void clearUnread_data()
    {
        QTest::addColumn<qint64>("unread");
        QTest::addColumn<std::optional<QString>>("preview");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::addColumn<bool>("written");
        using T = std::optional<QString>;
        QTest::newRow("everybody marker") << qint64(0) << T("[@所有人] 开会") << T("开会") << true;
        QTest::newRow("mention marker keeps the first letter") << qint64(0) << T("[有人@我] 开会") << T("开会") << true;
        QTest::newRow("marker inside stays") << qint64(2) << T("看 [有人@我] x") << T("看 [有人@我] x") << true;
        QTest::newRow("nothing to do") << qint64(0) << T("plain") << T("plain") << false;
        // A null preview has to stay null and not turn into an empty string.
        QTest::newRow("null preview") << qint64(4) << T() << T() << true;
    }
    void clearUnread()
    {
        QFETCH(qint64, unread);
        QFETCH(std::optional<QString>, preview);
        QFETCH(std::optional<QString>, expected);
        QFETCH(bool, written);
        run([=](SqlConnection &c) {
            const qint64 id = addSession(c, {"p2p_5_9", "9", 1, false, unread});
            // Sets only the two preview fields. updatedAt must keep kOld here, or the case that
            // expects no write could not be told apart.
            SessionsCompanion p;
            // emplace() marks the field as set even when preview itself is null, so the null case
            // stores a null.
            p.lastMessage.emplace(preview);
            p.lastMessageContent.emplace(preview);
            updateRows<SessionsTable>(c, p, "WHERE \"id\" = ?", id);
        });
        run([](SqlConnection &c) { ConversationStore::clearUnreadCount(c, kMe, QStringLiteral("9")); });
        const auto s = row("p2p_5_9");
        QCOMPARE(s->unreadCount, qint64(0));
        QCOMPARE(s->lastMessage, expected);
        QCOMPARE(s->lastMessageContent, expected);
        // Any write stamps the row, so an unchanged kOld proves that the call skipped it.
        QCOMPARE(s->updatedAt != kOld, written);
    }

    // The key decides which stored forms are covered. The peer id 9 reaches p2p_5_9 and the bare 9
    // but not p2p_9_5; passing p2p_9_5 itself adds that form to the other two. A group key covers
    // group_3 and the bare 3.
    void clearUnreadMarksMessagesRead_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("read");
        QTest::newRow("private by peer id") << "9" << QStringList({"canonical", "bare"});
        QTest::newRow("private by reversed id") << "p2p_9_5" << QStringList({"canonical", "bare", "reversed"});
        QTest::newRow("group") << "group_3" << QStringList({"group", "bare group"});
    }
    void clearUnreadMarksMessagesRead()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, read);
        // No conversation row at all: the messages are still marked read.
        run([](SqlConnection &c) {
            rows::insert(c, rows::message(kMe, "canonical", "p2p_5_9"));
            rows::insert(c, rows::message(kMe, "bare", "9"));
            rows::insert(c, rows::message(kMe, "reversed", "p2p_9_5"));
            rows::insert(c, rows::message(kMe, "group", "group_3"));
            rows::insert(c, rows::message(kMe, "bare group", "3"));
            // Own messages are never marked by this call, so this row must not appear in any
            // expected list, nor may the other account's row after it.
            rows::insert(c, rows::message(kMe, "own", "p2p_5_9", {.isSelf = true}));
            rows::insert(c, rows::message("4", "other account", "p2p_5_9"));
        });
        run([key](SqlConnection &c) { ConversationStore::clearUnreadCount(c, kMe, key); });
        const auto rows = run([](SqlConnection &c) {
            // Ordered by row id, which follows the order of the inserts; the expected lists are
            // written in that order.
            return selectRows<MessagesTable>(c, "WHERE \"is_read\" = 1 ORDER BY \"id\"");
        });
        QStringList ids;
        for (const auto &m : rows)
            ids << m.messageId;
        QCOMPARE(ids, read);
        // Clearing must not create a conversation row as a side effect.
        QCOMPARE(sessionCount(), qint64(0));
    }

    // Both flags share one test because both setters resolve their key in the same way.
    void flagsByKey_data()
    {
        QTest::addColumn<bool>("dnd");
        QTest::newRow("do not disturb") << true;
        QTest::newRow("pin") << false;
    }
    void flagsByKey()
    {
        QFETCH(bool, dnd);
        // Key 9 has to hit the first two rows, the account's own and the legacy one, and miss the
        // other peer and the other account.
        addSessions({{"p2p_5_9", "9", 1},
                     {"9", "9", 1, false, 0, false, ""},
                     {"p2p_5_8", "8", 1},
                     {"p2p_4_9", "9", 1, false, 0, false, "4"}});
        run([dnd](SqlConnection &c) {
            if (dnd)
                ConversationStore::updateSessionDnd(c, kMe, QStringLiteral("9"), true);
            else
                ConversationStore::updateSessionTop(c, kMe, QStringLiteral("9"), true);
        });
        const auto flag = [dnd](const std::optional<SessionEntity> &s) { return dnd ? s->isDnd : s->isTop; };
        QVERIFY(flag(row("p2p_5_9")));
        QVERIFY(flag(row("9", "")));
        QVERIFY(!flag(row("p2p_5_8")));
        QVERIFY(!flag(row("p2p_4_9", "4")));
        // Changing a flag does not count as an update of the conversation, so the stamp stays.
        QCOMPARE(row("p2p_5_9")->updatedAt, kOld);
        // Off again; a key that matches nothing is no error.
        run([dnd](SqlConnection &c) {
            if (dnd)
                ConversationStore::updateSessionDnd(c, kMe, QStringLiteral("p2p_5_9"), false);
            else
                ConversationStore::updateSessionTop(c, kMe, QStringLiteral("p2p_5_9"), false);
            ConversationStore::updateSessionTop(c, kMe, QStringLiteral("nobody"), true);
        });
        QVERIFY(!flag(row("p2p_5_9")));
    }

    void deleteKeepsMessagesAndOtherRows()
    {
        // Two rows with the same session id, one of them legacy. Deletion goes by the exact
        // account, unlike the flag setters, which also reach legacy rows.
        addSessions({{"p2p_5_9", "9", 1}, {"p2p_5_9", "9", 1, false, 0, false, ""}});
        run([](SqlConnection &c) {
            rows::insert(c, rows::message(kMe, "m1", "p2p_5_9"));
            ConversationStore::deleteSession(c, kMe, QStringLiteral("p2p_5_9"));
        });
        QVERIFY(!row("p2p_5_9"));
        QVERIFY(row("p2p_5_9", ""));
        // Only the list entry goes; the message history stays and is there if the conversation
        // comes back.
        QCOMPARE(run([](SqlConnection &c) { return countRows<MessagesTable>(c); }), qint64(1));
    }

    // On an existing row an empty name or avatar means keep the stored one; on a new row it is
    // stored as empty. 名group_3 and a.png are the seeded values.
    void upsertGroupSession_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("avatar");
        QTest::addColumn<QString>("expectedName");
        QTest::addColumn<QString>("expectedAvatar");
        QTest::newRow("rename") << true << "新群" << "g.png" << "新群" << "g.png";
        QTest::newRow("empty name keeps it") << true << "" << "g.png" << "名group_3" << "g.png";
        QTest::newRow("empty both touch only the time") << true << "" << "" << "名group_3" << "a.png";
        QTest::newRow("create") << false << "新群" << "g.png" << "新群" << "g.png";
        QTest::newRow("create without name") << false << "" << "" << "" << "";
    }
    void upsertGroupSession()
    {
        QFETCH(bool, existing);
        QFETCH(QString, name);
        QFETCH(QString, avatar);
        QFETCH(QString, expectedName);
        QFETCH(QString, expectedAvatar);
        if (existing)
            addSessions({{"group_3", "3", 77, false, 4}});
        // Twice: still one row.
        for (int i = 0; i < 2; ++i) {
            run([=](SqlConnection &c) {
                ConversationStore::upsertGroupSession(c, kMe, QStringLiteral("3"), name, avatar);
            });
        }
        QCOMPARE(sessionCount(), qint64(1));
        // The call was given the bare id 3; the row is found or created under group_3, with 3 kept
        // as the target.
        const auto s = row("group_3");
        QCOMPARE(s->name, expectedName);
        QCOMPARE(s->avatar, expectedAvatar);
        QCOMPARE(s->type, qint64(2));
        QCOMPARE(*s->targetId, QStringLiteral("3"));
        // The stamp moves even when both name and avatar were empty.
        QVERIFY(s->updatedAt != kOld);
        // An existing row keeps its unread count and message time. A new one has no preview and
        // message time 0, but a real updateTime.
        if (existing) {
            QCOMPARE(s->unreadCount, qint64(4));
            QCOMPARE(s->lastMessageTime, qint64(77));
        } else {
            QCOMPARE(*s->title, name);
            QCOMPARE(*s->headImage, avatar);
            QVERIFY(!s->lastMessage);
            QCOMPARE(s->lastMessageTime, qint64(0));
            QVERIFY(s->updateTime > 0);
        }
    }

    void updateGroupSessionInfo()
    {
        addSessions({{"group_3", "3", 77, false, 4}});
        run([](SqlConnection &c) {
            // Here an empty avatar is written and clears a.png, whereas upsertGroupSession() would
            // keep it.
            ConversationStore::updateGroupSessionInfo(c, kMe, QStringLiteral("3"), QStringLiteral("新群"), QString());
            // Group 4 has no row. The update must not create one, which the count of 1 below
            // confirms.
            ConversationStore::updateGroupSessionInfo(c, kMe, QStringLiteral("4"), QStringLiteral("x"), QString());
        });
        const auto s = row("group_3");
        QCOMPARE(s->name, QStringLiteral("新群"));
        QCOMPARE(*s->title, QStringLiteral("新群"));
        QCOMPARE(s->avatar, QString());
        QCOMPARE(s->unreadCount, qint64(4));
        QCOMPARE(sessionCount(), qint64(1));
    }

    // The name is chosen in this order: the friend's remark, the nickname passed in, the friend's
    // own name, the stored name. So 备注 beats 新昵称, and with no nickname the friend's 九 replaces
    // 名p2p_5_9. The title follows the name in each case. An empty avatar keeps a.png.
    void updateP2pSessionInfo_data()
    {
        QTest::addColumn<QString>("friendKind"); // none, plain, remark, deleted
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("avatar");
        QTest::addColumn<QString>("expectedName");
        QTest::addColumn<QString>("expectedTitle");
        QTest::addColumn<QString>("expectedAvatar");
        QTest::addColumn<bool>("presence");
        QTest::newRow("remark wins over a new nickname") << "remark" << "新昵称" << "n.png" << "备注" << "备注" << "n.png" << true;
        QTest::newRow("nickname") << "plain" << "新昵称" << "" << "新昵称" << "新昵称" << "a.png" << true;
        QTest::newRow("friend's name without nickname") << "plain" << "" << "" << "九" << "九" << "a.png" << true;
        QTest::newRow("stranger keeps the row, title from name")
            << "none" << "" << "" << "名p2p_5_9" << "名p2p_5_9" << "a.png" << false;
        // A soft-deleted friend supplies neither name nor presence, though the avatar passed in is
        // still stored. The list join differs: it does return deleted friends.
        QTest::newRow("deleted friend is no friend") << "deleted" << "" << "n.png" << "名p2p_5_9" << "名p2p_5_9" << "n.png"
                                                     << false;
    }
    void updateP2pSessionInfo()
    {
        QFETCH(QString, friendKind);
        QFETCH(QString, nickname);
        QFETCH(QString, avatar);
        QFETCH(QString, expectedName);
        QFETCH(QString, expectedTitle);
        QFETCH(QString, expectedAvatar);
        QFETCH(bool, presence);
        run([=](SqlConnection &c) {
            addSession(c, {"p2p_5_9", "9", 1, false, 3});
            if (friendKind == QLatin1String("none"))
                return;
            FriendEntity f = rows::friendRow(kMe, "9", {.showNickName = QStringLiteral("九")});
            if (friendKind == QLatin1String("remark"))
                f.remarkNickName = QStringLiteral("备注");
            f.deleted = friendKind == QLatin1String("deleted");
            // Set for deleted friends too, so the expected false shows that the flags were ignored
            // and not merely absent.
            f.online = true;
            f.isBusy = true;
            f.vipStatus = 2;
            f.isBfType = 1;
            rows::insert(c, f);
        });
        run([=](SqlConnection &c) { ConversationStore::updateP2pSessionInfo(c, kMe, QStringLiteral("9"), nickname, avatar); });
        const auto s = row("p2p_5_9");
        QCOMPARE(s->name, expectedName);
        QCOMPARE(*s->title, expectedTitle);
        QCOMPARE(s->avatar, expectedAvatar);
        QCOMPARE(*s->headImage, expectedAvatar);
        QCOMPARE(s->online, presence);
        QCOMPARE(s->isBusy, presence);
        // 2 is the value put into vipStatus, while isBfType holds 1; without a usable friend the
        // level is 0.
        QCOMPARE(s->memberLevel, qint64(presence ? 2 : 0));
        QCOMPARE(s->unreadCount, qint64(3));
    }

    // A private chat stored under the bare peer id with no user id is updated in place. The call
    // for peer 8, which has no row, must add nothing.
    void updateP2pSessionInfoFindsLegacyRow()
    {
        addSessions({{"9", "9", 1, false, 0, false, ""}});
        run([](SqlConnection &c) {
            ConversationStore::updateP2pSessionInfo(c, kMe, QStringLiteral("9"), QStringLiteral("阿九"), QString());
            ConversationStore::updateP2pSessionInfo(c, kMe, QStringLiteral("8"), QStringLiteral("无"), QString());
        });
        QCOMPARE(row("9", "")->name, QStringLiteral("阿九"));
        QCOMPARE(sessionCount(), qint64(1));
    }

    // A row that has an id is updated; one without is inserted. The two halves cover one case
    // each.
    void saveSession()
    {
        addSessions({{"p2p_5_9", "9", 1, false, 3}});
        auto stored = *row("p2p_5_9");
        SessionEntity copy = stored;
        copy.title = QStringLiteral("改名");
        copy.lastMessage.reset(); // a null leaves the stored value
        // Zero is a real value and is written, unlike the null above.
        copy.unreadCount = 0;
        run([copy](SqlConnection &c) { ConversationStore::saveSession(c, copy); });
        auto s = *row("p2p_5_9");
        QCOMPARE(*s.title, QStringLiteral("改名"));
        QCOMPARE(s.lastMessage, stored.lastMessage);
        QCOMPARE(s.unreadCount, qint64(0));
        // The same id shows that the row was updated in place, not replaced.
        QCOMPARE(s.id, stored.id);

        // New rows (no row id yet) are inserted, never written over each other.
        SessionEntity fresh = rows::session(kMe, "p2p_5_7", {.name = "新", .avatar = "x", .time = 5});
        fresh.updatedAt = QDateTime(); // the store stamps the time
        run([fresh](SqlConnection &c) { ConversationStore::saveSession(c, fresh); });
        // Only the session id changes between the two saves. Both go in without a row id and must
        // end up as separate rows, making 3 with the seeded one.
        fresh.sessionId = QStringLiteral("p2p_5_6");
        run([fresh](SqlConnection &c) { ConversationStore::saveSession(c, fresh); });
        QCOMPARE(sessionCount(), qint64(3));
        QVERIFY(row("p2p_5_7")->id > 0);
        // Checks for a time after the epoch as well as a valid one, so a zero stamp would not
        // pass.
        QVERIFY(row("p2p_5_7")->updatedAt.isValid() && row("p2p_5_7")->updatedAt.toSecsSinceEpoch() > 0);
    }

    // A rename read earlier writes only its look: the message that arrived since keeps its preview and count.
    void saveSessionLookKeepsWhatArrived()
    {
        // saveSessionLook() receives the row as it was read and as it should look, and writes the
        // difference. Writing the whole entity would put the unread count back from 4 to 1 and
        // lose the new preview.
        addSessions({{"group_7", "7", 1, false, 1}});
        const SessionEntity before = *row("group_7");
        SessionEntity renamed = before;
        renamed.name = QStringLiteral("新群名");
        renamed.title = QStringLiteral("新群名");
        // Stands for a message arriving between the read and the save. Raw SQL leaves updated_at
        // alone, so the later stamp checked below can only come from saveSessionLook().
        run([](SqlConnection &c) {
            c.execute("UPDATE \"sessions\" SET \"last_message\" = 'arrived', \"unread_count\" = 4 "
                      "WHERE \"session_id\" = 'group_7'");
        });
        run([before, renamed](SqlConnection &c) { ConversationStore::saveSessionLook(c, before, renamed); });
        const SessionEntity s = *row("group_7");
        QCOMPARE(s.name, QStringLiteral("新群名"));
        QCOMPARE(*s.title, QStringLiteral("新群名"));
        QCOMPARE(s.avatar, before.avatar);
        QCOMPARE(*s.lastMessage, QStringLiteral("arrived"));
        QCOMPARE(s.unreadCount, qint64(4));
        QVERIFY(s.updatedAt > kOld);

        // Nothing changed: nothing written.
        const SessionEntity now = *row("group_7");
        // Equal arguments mean an empty difference, and then not even the time is stamped.
        run([now](SqlConnection &c) { ConversationStore::saveSessionLook(c, now, now); });
        QCOMPARE(row("group_7")->updatedAt, now.updatedAt);
    }
};

// Runs with a QCoreApplication and no GUI, which still provides the event loop that the watches
// need. The .moc include after it is required because a class with Q_OBJECT is defined in this
// source file.
QTEST_GUILESS_MAIN(TestConversationStore)
#include "test_conversation_store.moc"
