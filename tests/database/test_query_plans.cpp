#include "core/database/conversation_store.h"
#include "core/database/message_store.h"
#include "core/database/session_store.h"
#include "db_test_support.h"
#include "support/rows.h"

#include <QRegularExpression>
#include <QTest>

#include <sqlite3.h>

#include <functional>
#include <set>

namespace {

const QString kMe = QStringLiteral("5");

int collect(unsigned, void *sink, void *statement, void *)
{
    if (const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(statement)))
        static_cast<std::set<std::string> *>(sink)->insert(sql);
    return 0;
}

// A plan step that reads messages or conversations whole, or only by account:
// its cost grows with the account's history.
bool walksHistory(const QString &detail)
{
    static const QRegularExpression scan(QStringLiteral(R"(^SCAN (messages|sessions)\b)"));
    static const QRegularExpression byAccount(
        QStringLiteral(R"(^SEARCH (messages|sessions) USING (COVERING )?INDEX \S+ \(user_id=\?\)$)"));
    return scan.match(detail).hasMatch() || byAccount.match(detail).hasMatch();
}

// The plan steps `flagged` picks out of every statement `path` ran, each with its statement.
QStringList flaggedSteps(SqlConnection &c, const std::function<void(SqlConnection &)> &path,
                         const std::function<bool(const QString &)> &flagged)
{
    std::set<std::string> statements;
    sqlite3_trace_v2(c.handle(), SQLITE_TRACE_STMT, &collect, &statements);
    path(c);
    sqlite3_trace_v2(c.handle(), 0, nullptr, nullptr);
    QStringList bad;
    for (const std::string &sql : statements) {
        if (sql.rfind("SAVEPOINT", 0) == 0 || sql.rfind("RELEASE", 0) == 0 || sql.rfind("BEGIN", 0) == 0
            || sql.rfind("COMMIT", 0) == 0 || sql.rfind("ROLLBACK", 0) == 0)
            continue;
        SQLite::Statement plan(c.database(), "EXPLAIN QUERY PLAN " + sql);
        while (plan.executeStep()) {
            const QString detail = QString::fromStdString(plan.getColumn(3).getString());
            if (flagged(detail))
                bad << detail + QStringLiteral("  <=  ") + QString::fromStdString(sql);
        }
    }
    return bad;
}

} // namespace

// Every statement an incoming message, an own message and opening a chat run
// must find its rows through an index, however long the account's history.
class TestQueryPlans final : public QObject, private StoreFixture {
    Q_OBJECT

    using Path = std::function<void(SqlConnection &)>;

private slots:
    void init() { openStore(); }
    void cleanup() { closeStore(); }

    void perMessagePathsUseIndexes_data()
    {
        QTest::addColumn<Path>("path");
        const QString chat = QStringLiteral("p2p_5_9");
        QTest::newRow("incoming message") << Path([chat](SqlConnection &c) {
            const MessageEntity m = rows::message(kMe, QStringLiteral("s1"), chat, {.seqNo = 7});
            (void)MessageStore::getMaxSeqNoOfSession(c, kMe, chat, 7);
            MessageStore::saveMessage(c, m);
            (void)SessionStore::updateSessionOnMessage(c, kMe, chat, m, true);
        });
        QTest::newRow("group message") << Path([](SqlConnection &c) {
            const QString group = QStringLiteral("group_3");
            const MessageEntity m = rows::message(kMe, QStringLiteral("g1"), group, {.seqNo = 2});
            (void)MessageStore::getMaxSeqNoOfSession(c, kMe, group);
            MessageStore::saveMessage(c, m);
            (void)SessionStore::updateSessionOnMessage(c, kMe, group, m, true);
        });
        QTest::newRow("own message echo") << Path([chat](SqlConnection &c) {
            MessageStore::saveMessage(
                c, rows::message(kMe, QStringLiteral("temp_1"), chat, {.isSelf = true, .status = 0}));
            MessageStore::saveMessage(c, rows::message(kMe, QStringLiteral("s2"), chat, {.isSelf = true, .seqNo = 8}));
            MessageStore::updateMessageStatusAndId(c, QStringLiteral("hi"), QStringLiteral("s3"),
                                                   QStringLiteral("temp_2"), 1, kMe, 9);
        });
        QTest::newRow("locating a message") << Path([](SqlConnection &c) {
            (void)MessageStore::countMessagesSince(c, kMe, QStringLiteral("group_3"), 1000);
        });
        QTest::newRow("recall and read marks") << Path([chat](SqlConnection &c) {
            MessageStore::saveMessage(c, rows::message(kMe, QStringLiteral("s4"), chat, {.seqNo = 10}));
            MessageStore::recallMessage(c, kMe, chat, QStringLiteral("s4"), QStringLiteral("对方"));
            MessageStore::markSentMessagesAsRead(c, kMe, chat);
        });
        // Re-run after every write to the conversations.
        QTest::newRow("unread total") << Path([](SqlConnection &c) {
            (void)ConversationStore::getTotalUnreadCount(c, kMe);
        });
        QTest::newRow("opening a chat") << Path([chat](SqlConnection &c) {
            ConversationStore::clearUnreadCount(c, kMe, chat);
            (void)MessageStore::getMessagePage(c, kMe, chat, 50);
            (void)MessageStore::getMessageByMessageId(c, kMe, QStringLiteral("s1"));
            (void)SessionStore::getSession(c, kMe, QStringLiteral("9"));
        });
    }
    void perMessagePathsUseIndexes()
    {
        QFETCH(Path, path);
        const QStringList offenders = run([path](SqlConnection &c) { return flaggedSteps(c, path, &walksHistory); });
        QVERIFY2(offenders.isEmpty(), qPrintable(offenders.join(QLatin1Char('\n'))));
    }

    // A keyword of three characters or more reads the text index's hits, not the conversation's rows;
    // a shorter one reads the conversation only.
    void historyTextSearchReadsTheIndex_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<bool>("indexed");
        QTest::newRow("latin") << QStringLiteral("needle") << true;
        QTest::newRow("chinese") << QStringLiteral("见面了") << true;
        QTest::newRow("two characters") << QStringLiteral("见面") << false;
    }
    void historyTextSearchReadsTheIndex()
    {
        QFETCH(QString, keyword);
        QFETCH(bool, indexed);
        const QStringList offenders = run([keyword, indexed](SqlConnection &c) {
            return flaggedSteps(
                c, [keyword](SqlConnection &q) { (void)MessageStore::searchSessionMessages(q, kMe, "p2p_5_9", keyword); },
                [indexed](const QString &detail) {
                    return walksHistory(detail)
                        || (indexed && detail.startsWith(QLatin1String("SEARCH messages USING INDEX")));
                });
        });
        QVERIFY2(offenders.isEmpty(), qPrintable(offenders.join(QLatin1Char('\n'))));
    }

    // Every message re-runs the conversation list: its first page must come in index order
    // and stop at the page, not sort every conversation of the account first.
    void listPageStopsAtItsLimit()
    {
        const QStringList sorted = run([](SqlConnection &c) {
            return flaggedSteps(
                c,
                [](SqlConnection &q) {
                    (void)ConversationStore::querySessionsWithDetail(q, kMe, 50);
                    // A longer page reads on from its last row, pinned or not.
                    SessionEntity last;
                    last.isTop = true;
                    (void)ConversationStore::querySessionsWithDetailAfter(q, kMe, last, 50);
                },
                // Even a sort of only "the right part" sorts every unpinned conversation.
                [](const QString &detail) { return detail.contains(QLatin1String("TEMP B-TREE")); });
        });
        QVERIFY2(sorted.isEmpty(), qPrintable(sorted.join(QLatin1Char('\n'))));
    }

    // The open chat's page brought up to date reads the written rows by id: the chat's own
    // index would walk the whole chat to find a few.
    void pageRefreshReadsRowsById_data()
    {
        QTest::addColumn<QString>("sessionId");
        QTest::newRow("group") << QStringLiteral("group_3");
        QTest::newRow("bare peer id") << QStringLiteral("9");
    }
    void pageRefreshReadsRowsById()
    {
        QFETCH(QString, sessionId);
        const QStringList offenders = run([sessionId](SqlConnection &c) {
            MessageStore::saveMessage(c, rows::message(kMe, QStringLiteral("a"), sessionId));
            MessageStore::saveMessage(c, rows::message(QString(), QStringLiteral("b"), QStringLiteral("3")));
            return flaggedSteps(
                c,
                [sessionId](SqlConnection &q) {
                    (void)MessageStore::refreshMessagePage(q, kMe, sessionId, 50, {}, {1, 2});
                },
                [](const QString &detail) {
                    // The probes of which forms of the chat hold rows are index look-ups of one row.
                    return detail.contains(QLatin1String("messages"))
                        && !detail.startsWith(QLatin1String("SEARCH messages USING INTEGER PRIMARY KEY (rowid=?)"))
                        && !detail.startsWith(QLatin1String("SEARCH messages USING COVERING INDEX"));
                });
        });
        QVERIFY2(offenders.isEmpty(), qPrintable(offenders.join(QLatin1Char('\n'))));
    }

    // The rewritten look-ups answer as the single conditions did.
    void maxSeqNoCountsEveryWayARowBelongs()
    {
        run([](SqlConnection &c) {
            MessageStore::saveMessage(c,
                                      rows::message(kMe, QStringLiteral("a"), QStringLiteral("group_3"), {.seqNo = 4}));
            MessageStore::saveMessage(c, rows::message(kMe, QStringLiteral("b"), QStringLiteral("3"), {.seqNo = 6}));
            // Legacy rows: the conversation named by the receiver or the sender.
            MessageStore::saveMessage(
                c, rows::message(kMe, QStringLiteral("c"), QStringLiteral("x"), {.recvId = "group_3", .seqNo = 11}));
            MessageStore::saveMessage(
                c, rows::message(QString(), QStringLiteral("d"), QStringLiteral("group_3"), {.seqNo = 9}));
        });
        const auto max = [this](std::optional<qint64> below) {
            return run([below](SqlConnection &c) {
                return MessageStore::getMaxSeqNoOfSession(c, kMe, QStringLiteral("group_3"), below);
            });
        };
        QCOMPARE(max(std::nullopt), std::optional<qint64>(11));
        QCOMPARE(max(11), std::optional<qint64>(9));
        QCOMPARE(max(9), std::optional<qint64>(6));
        QCOMPARE(max(4), std::optional<qint64>());
        QCOMPARE(run([](SqlConnection &c) { return MessageStore::getMaxSeqNoOfSession(c, kMe, QStringLiteral("p2p_1_2")); }),
                 std::optional<qint64>());
    }

    void reconnectFindsOnlyConversationsWithAGap()
    {
        run([](SqlConnection &c) {
            const auto conversation = [&c](const QString &id, std::optional<qint64> last) {
                SessionEntity s = rows::session(kMe, id);
                s.lastSeqNo = last;
                ConversationStore::saveSession(c, s);
            };
            conversation(QStringLiteral("p2p_5_9"), 3);    // has 1..3
            conversation(QStringLiteral("p2p_5_10"), 5);   // has 1..3: a gap
            conversation(QStringLiteral("group_4"), 2);    // has nothing: a gap
            conversation(QStringLiteral("p2p_5_11"), std::nullopt);
            for (int seq = 1; seq <= 3; ++seq) {
                MessageStore::saveMessage(
                    c, rows::message(kMe, QStringLiteral("a%1").arg(seq), QStringLiteral("p2p_5_9"), {.seqNo = seq}));
                MessageStore::saveMessage(c,
                                          rows::message(kMe, QStringLiteral("b%1").arg(seq), QStringLiteral("p2p_5_10"),
                                                        {.sendId = QStringLiteral("10"), .seqNo = seq}));
            }
        });
        const auto pass = [this]() {
            auto gaps = run([](SqlConnection &c) { return MessageStore::conversationsWithSeqGap(c, kMe); });
            std::sort(gaps.begin(), gaps.end(), [](const auto &a, const auto &b) { return a.sessionId < b.sessionId; });
            return gaps;
        };
        const auto remembered = [this](const QString &id) {
            return run([id](SqlConnection &c) { return SessionStore::getSession(c, kMe, id)->localSeqNo; });
        };
        const QList<MessageStore::SeqGap> expected{{QStringLiteral("group_4"), 0, 2}, {QStringLiteral("p2p_5_10"), 3, 5}};
        QCOMPARE(pass(), expected);
        // A whole conversation is remembered, so the next pass does not count it again; gaps stay gaps.
        QCOMPARE(remembered(QStringLiteral("p2p_5_9")), qint64(3));
        QCOMPARE(remembered(QStringLiteral("p2p_5_10")), qint64(0));
        QCOMPARE(pass(), expected);

        // A live message moves both numbers; a sync that raises only the conversation's reopens it.
        run([](SqlConnection &c) {
            MessageStore::saveMessageAndUpdateSession(
                c, rows::message(kMe, QStringLiteral("a4"), QStringLiteral("p2p_5_9"), {.seqNo = 4}), QString(), true);
        });
        QCOMPARE(remembered(QStringLiteral("p2p_5_9")), qint64(4));
        QCOMPARE(pass(), expected);
        run([](SqlConnection &c) {
            c.execute("UPDATE sessions SET last_seq_no = 9 WHERE session_id = ?", QStringLiteral("p2p_5_9"));
        });
        QCOMPARE(pass(), (QList<MessageStore::SeqGap>{expected[0], {QStringLiteral("p2p_5_10"), 3, 5},
                                                      {QStringLiteral("p2p_5_9"), 4, 9}}));
    }

    // A reconnect reads only the conversations whose number is ahead of the store's.
    void reconnectPassUsesItsIndex()
    {
        const QStringList offenders = run([](SqlConnection &c) {
            return flaggedSteps(
                c, [](SqlConnection &q) { (void)MessageStore::conversationsWithSeqGap(q, kMe); },
                [](const QString &detail) {
                    return walksHistory(detail) && !detail.contains(QLatin1String("idx_sessions_seq_behind"));
                });
        });
        QVERIFY2(offenders.isEmpty(), qPrintable(offenders.join(QLatin1Char('\n'))));
    }

    void sessionBySessionOrTargetId()
    {
        run([](SqlConnection &c) {
            SessionEntity s = rows::session(kMe, "p2p_5_9", {.targetId = "9", .name = "九"});
            ConversationStore::saveSession(c, s);
            SessionEntity legacy = s;
            legacy.userId = QString();
            legacy.sessionId = QStringLiteral("9");
            legacy.name = QStringLiteral("legacy");
            ConversationStore::saveSession(c, legacy);
        });
        const auto name = [this](const QString &key) {
            const auto s = run([key](SqlConnection &c) { return SessionStore::getSession(c, kMe, key); });
            return s ? s->name : QString();
        };
        QCOMPARE(name(QStringLiteral("p2p_5_9")), QStringLiteral("九"));
        // The account's own row before the legacy one that is named by the key.
        QCOMPARE(name(QStringLiteral("9")), QStringLiteral("九"));
        QCOMPARE(name(QStringLiteral("8")), QString());
    }
};

QTEST_GUILESS_MAIN(TestQueryPlans)
#include "test_query_plans.moc"
