/*
 * Drives SyncService against a real store and a fake REST service, then checks the tables, the
 * badge and the recorded requests. A typical test seeds rows, registers an answer and calls
 * sync(), which waits for the service and the store worker before rows are read back. The stored
 * state picks the path: with a cursor row and a conversation the service asks for changes,
 * otherwise it bootstraps. A flush callback set in init() records whether a sync was still running
 * when it was called. Failure tests compare a text dump of the tables taken before and after. The
 * last slots call the offline notice and invitation steps directly.
 */
#include "core/common/async.h"
#include "core/common/json_read.h"
#include "core/common/provider_container.h"
#include "core/database/contact_store.h"
#include "core/database/conversation_store.h"
#include "core/database/message_store.h"
#include "core/network/web_socket_manager.h"
#include "database/db_test_support.h"
#include "features/contacts/providers/contact_badge_notifier.h"
#include "features/session/providers/signed_in_user.h"
#include "features/sync/services/sync_service.h"
#include "support/manual_clock.h"
#include "support/rest_fixture.h"
#include "support/rows.h"
#include "support/wait_for.h"
#include "support/wire_samples.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

const QString kMe = QStringLiteral("10");
const QString kSync = QStringLiteral("/home/sync");
const QString kBootstrap = QStringLiteral("/home/bootstrap");
const QString kOffline = QStringLiteral("/message/system/loadOfflineMessage");
const QString kInvites = QStringLiteral("/group/invite/request/list");

QJsonObject obj(const char *text)
{
    // A text that does not parse becomes an empty object, so a broken sample looks like an answer
    // without keys.
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// The main window's container with the badge read, as the main page leaves it.
struct ShownBadge {
    ShownBadge()
        : badge(contactBadgeProvider(ref))
    {
        // SyncService is built from the store alone and gets no container from the tests, so a
        // test that checks badge counts publishes one here before it syncs.
        setGlobalProviderContainer(&ref);
    }
    // The body runs before the members are destroyed, so the global pointer is gone before ref is.
    // Without this reset it would dangle into the next test.
    ~ShownBadge() { setGlobalProviderContainer(nullptr); }
    // ref has to stay declared above badge. Members are built in declaration order, and the
    // constructor reads the badge out of ref.
    ProviderContainer ref;
    ContactBadgeNotifier &badge;
    ContactBadgeNotifier *operator->() { return &badge; }
};

// Kept outside the test class: moc drops a class whose strings hold unbalanced braces.
const char *const kNotJson = "{oops";

// A change set touching every block.
const QString kFullSync = QStringLiteral("sync/full_sync.json");

// The arguments go by position: session, friend, blacklist, group, event. The fourth is a version
// while the others are times, so cursors(1, 7, 8, 9, 1) means group version 9.
SyncApiService::Cursors cursors(qint64 s, qint64 f, qint64 b, qint64 g, qint64 e)
{
    SyncApiService::Cursors c;
    c.sessionSinceTime = s;
    c.friendSinceTime = f;
    c.blacklistSinceTime = b;
    c.groupSinceVersion = g;
    c.eventSinceTime = e;
    return c;
}

// Every row of the synced tables as text, to prove a failed sync changed nothing.
QString dump(SqlConnection &c)
{
    QString out;
    // The proof reaches as far as this list. A table that the sync starts to write has to be added
    // here, or a partial write to it would go unnoticed.
    for (const char *table : {"sessions", "sync_cursors", "friends", "blacklists", "group_summaries", "user_events",
                              "messages"}) {
        // The table name is joined into the SQL because a name cannot be bound as a parameter; the
        // names are the literals above. Ordering by rowid keeps two dumps comparable.
        SQLite::Statement q(c.database(), std::string("SELECT * FROM ") + table + " ORDER BY rowid");
        out += QLatin1String(table) + QLatin1Char(':');
        while (q.executeStep()) {
            for (int i = 0; i < q.getColumnCount(); ++i)
                out += QString::fromStdString(q.getColumn(i).getString()) + QLatin1Char('|');
            out += QLatin1Char('\n');
        }
    }
    return out;
}

} // namespace

// The private base StoreFixture supplies the store (_db), run() for work on its connection, and
// opening and closing. The members here add the fake service and the object under test, both
// rebuilt by init() for every slot and data row.
class TestSyncService final : public QObject, private StoreFixture {
    Q_OBJECT

    std::unique_ptr<RestFixture> _rest;
    // Built from *_db, so it must be reset before the store is closed, both in cleanup() and in a
    // test that reopens the store.
    std::unique_ptr<SyncService> _sync;
    // One entry per flush call, holding isSyncing() at that moment. A list of one false therefore
    // says two things: the flush ran once, and the sync had already ended.
    QList<bool> _flushSawSyncing;

    void seedCursor(const SyncApiService::Cursors &v)
    {
        run([v](SqlConnection &c) {
            SyncCursorsCompanion row = SyncCursorsCompanion::insert(kMe);
            row.sessionSinceTime = v.sessionSinceTime;
            row.friendSinceTime = v.friendSinceTime;
            row.blacklistSinceTime = v.blacklistSinceTime;
            row.groupSinceVersion = v.groupSinceVersion;
            row.eventSinceTime = v.eventSinceTime;
            upsertRow<SyncCursorsTable>(c, row);
        });
    }
    // Returns the id of the new row, which bootstrapKeepsIdAndClearTime uses to show that the
    // stored row kept its identity.
    qint64 seedSession(const SessionEntity &s)
    {
        return run([s](SqlConnection &c) { return rows::insert(c, s); });
    }
    // A cursor row and one conversation, so triggerSync takes the incremental path.
    void seedSyncable(const SyncApiService::Cursors &v = cursors(1, 7, 7, 7, 1))
    {
        // The friend cursor in the default is 7 and not 0 for a reason: a stored 0 stays 0 through
        // a sync, as cursorRules shows, so a test could not see it move.
        seedCursor(v);
        // The cursor row alone is not enough. Without a conversation triggerSync bootstraps, which
        // bootstrapWhenNothingStored covers.
        seedSession(rows::session(kMe, QStringLiteral("p2p_1_10"), {.targetId = QStringLiteral("1")}));
    }
    std::optional<SessionEntity> session(const QString &id)
    {
        return run([id](SqlConnection &c) {
            return selectOne<SessionsTable>(c, "WHERE \"user_id\" = ? AND \"session_id\" = ?", kMe, id);
        });
    }
    std::optional<SyncCursorEntity> cursor()
    {
        return run([](SqlConnection &c) { return SyncService::getCursor(c, kMe); });
    }
    void answerSync(const QJsonObject &data)
    {
        // The data is copied into the handler, which runs later. Calling answerSync again replaces
        // the answer, and the recovery tests rely on that for their second sync.
        _rest->service.on("GET", kSync, [data](const FakeRequest &) { return FakeResponse::envelope(0, data); });
    }
    void answerSync(const FakeResponse &response)
    {
        // This overload passes the response on as it is, for answers that an envelope with code 0
        // cannot express: delays, dropped connections, cut bodies and error codes.
        _rest->service.on("GET", kSync, [response](const FakeRequest &) { return response; });
    }
    void sync()
    {
        // A failing sync also returns normally here, because triggerSync logs the error instead of
        // handing it to its caller. Tests have to detect failure through the store, the log or the
        // request counts.
        testing::waitFor(_sync->triggerSync(kMe));
        // Waiting for the call is not the whole story: work still queued on the store's worker is
        // drained too, so that the rows read afterwards are final.
        settle(_db->worker());
    }
    // One conversation object merged against an optional stored row.
    SessionEntity mergeOne(const QJsonObject &server, const std::optional<SessionEntity> &stored)
    {
        seedCursor(cursors(1, 7, 7, 7, 1));
        // This seeds p2p_1_10 itself, so the stored row passed in must belong to another
        // conversation. mergeRules takes its own route for that id.
        seedSession(rows::session(kMe, QStringLiteral("p2p_1_10"), {.targetId = QStringLiteral("1")}));
        if (stored)
            seedSession(*stored);
        QJsonObject block;
        block.insert(QStringLiteral("updatedSessions"), QJsonArray{server});
        // The answer holds just the updated conversation and no next cursor, so differences in the
        // result come from the merge rules.
        QJsonObject data;
        data.insert(QStringLiteral("sessionChanges"), block);
        answerSync(data);
        sync();
        // A conversation that was not written comes back as a default entity, so the caller's
        // comparisons fail instead of reading an empty optional.
        return session(server.value(QLatin1String("sessionId")).toString()).value_or(SessionEntity{});
    }

private slots:
    void init()
    {
        // The store comes first because the service is built from it. The flush callback is set
        // before a test can start a sync, so no call is missed.
        openStore();
        _rest = std::make_unique<RestFixture>();
        _sync = std::make_unique<SyncService>(*_db);
        _flushSawSyncing.clear();
        _sync->setBufferFlush([this]() -> QCoro::Task<> {
            // The body never suspends, so the flag is read at the very moment the service makes
            // the call; co_return is what makes the lambda a coroutine.
            _flushSawSyncing << _sync->isSyncing();
            co_return;
        });
        // A successful sync goes on to ask for offline notices. This empty list keeps that step
        // quiet; tests about notices register their own answer over it.
        _rest->service.on("GET", kOffline,
                          [](const FakeRequest &) { return FakeResponse::envelope(0, QJsonArray{}); });
    }
    void cleanup()
    {
        // The reverse of init(): the service goes first, while the fixture and the store it works
        // with are still there.
        _sync.reset();
        _rest.reset();
        closeStore();
    }

    void cursorRules_data()
    {
        QTest::addColumn<qint64>("storedFriend");
        QTest::addColumn<QJsonValue>("nextGroup");
        QTest::addColumn<qint64>("friendAfter");
        QTest::addColumn<qint64>("groupAfter");
        // A friend cursor of 0 stays 0 although the answer offers 500, while the group version in
        // the same answer still moves from 7 to 9.
        QTest::newRow("never bootstrapped stays 0") << qint64(0) << QJsonValue(qint64(9)) << qint64(0) << qint64(9);
        QTest::newRow("bootstrapped moves") << qint64(7) << QJsonValue(qint64(9)) << qint64(500) << qint64(9);
        // A group version of the wrong type is ignored, not treated as an error: 7 stays, and the
        // friend cursor still moves to 500. This is milder than the counts in
        // wronglyTypedValueRollsBackEverything, which fail the whole sync.
        QTest::newRow("text version ignored") << qint64(7) << QJsonValue(QStringLiteral("12")) << qint64(500)
                                              << qint64(7);
        QTest::newRow("decimal version ignored") << qint64(7) << QJsonValue(12.5) << qint64(500) << qint64(7);
    }
    void cursorRules()
    {
        QFETCH(qint64, storedFriend);
        QFETCH(QJsonValue, nextGroup);
        QFETCH(qint64, friendAfter);
        QFETCH(qint64, groupAfter);
        // The blacklist cursor starts at 3 and the answer below has no blacklist block, so an
        // unchanged 3 shows that a missing block leaves its cursor alone.
        seedSyncable(cursors(1, storedFriend, 3, 7, 2));
        QJsonObject data = obj(R"({"sessionChanges": {"nextSinceTime": 100}, "friendChanges": {"nextSinceTime": 500},
                                   "eventChanges": {"nextSinceTime": 200}})");
        QJsonObject group;
        group.insert(QStringLiteral("nextSinceVersion"), nextGroup);
        data.insert(QStringLiteral("groupChanges"), group);
        answerSync(data);
        sync();
        const auto c = cursor();
        QVERIFY(c);
        QCOMPARE(c->sessionSinceTime, 100);
        QCOMPARE(c->eventSinceTime, 200);
        QCOMPARE(c->friendSinceTime, friendAfter);
        QCOMPARE(c->blacklistSinceTime, 3); // no block: old value
        QCOMPARE(c->groupSinceVersion, groupAfter);
        // The request carries the stored friend cursor as it is, also when it is 0 and will not be
        // moved by the answer.
        QCOMPARE(_rest->service.requestsTo(kSync).value(0).queryValue(QStringLiteral("friendSinceTime")),
                 QString::number(storedFriend));
    }

    void mergeRules_data()
    {
        QTest::addColumn<QString>("server");   // the conversation object
        QTest::addColumn<QString>("stored");   // stored columns, "" for no stored row
        QTest::addColumn<int>("groupQuit");    // -1 no summary of group 5, else its quit flag
        QTest::addColumn<QString>("preview");  // "<null>" for null
        QTest::addColumn<qint64>("unread");
        QTest::addColumn<qint64>("lastTime");
        QTest::addColumn<qint64>("updateTime");

        // The generic text "[消息]" does not replace a real stored preview, but the rest of the
        // object still counts: both times move on to the server's 1700000001000.
        QTest::newRow("placeholder keeps stored preview")
            << R"({"sessionId": "p2p_1_10", "lastMessageContent": "[消息]", "lastMessageTime": 1700000001000})"
            << R"({"lastMessageContent": "你好", "lastMessageTime": 1600000000000, "updateTime": 1600000000000})" << -1
            << "你好" << qint64(0) << qint64(1700000001000) << qint64(1700000001000);
        // With nothing stored to fall back on, the preview stays an empty text and not null.
        // Without a server time both times end up 0.
        QTest::newRow("empty preview without stored row")
            << R"({"sessionId": "p2p_9_10", "lastMessageContent": "", "unreadCount": 4})" << "" << -1 << ""
            << qint64(4) << qint64(0) << qint64(0);
        // The recall text is recognised in spite of the blanks around it, and the more telling
        // stored notice wins. The sample also uses the key lastMessage where other rows use
        // lastMessageContent.
        QTest::newRow("recall notice kept")
            << R"({"sessionId": "p2p_1_10", "lastMessage": "  [消息已撤回] ", "lastMessageTime": 1700000001000})"
            << R"({"lastMessage": "你撤回了一条消息"})" << -1 << "你撤回了一条消息" << qint64(0)
            << qint64(1700000001000) << qint64(1700000001000);
        // The summary of group 5 says the account has not quit, so the left-group text is refused
        // and the stored preview stays. No server time comes, so updateTime remains 77.
        QTest::newRow("left-group text, stored preview")
            << R"({"sessionId": "group_5", "lastMessageContent": "您已退出群聊"})"
            << R"({"lastMessageContent": "你好", "updateTime": 77})" << 0 << "你好" << qint64(0) << qint64(0)
            << qint64(77);
        // The variant with a closing full stop is recognised as well. With no stored row the
        // refused text turns into an empty preview.
        QTest::newRow("left-group text, no stored row")
            << R"({"sessionId": "group_5", "lastMessageContent": "您已退出群聊。"})" << "" << 0 << "" << qint64(0)
            << qint64(0) << qint64(0);
        // Here the summary does say quit, so the text is accepted and replaces the stored preview.
        // The expected 1000 is the updateTime that mergeRules gives a stored row whose sample
        // names none.
        QTest::newRow("left-group text when quit is kept")
            << R"({"sessionId": "group_5", "lastMessageContent": "您已退出群聊"})"
            << R"({"lastMessageContent": "你好"})" << 1 << "您已退出群聊" << qint64(0) << qint64(0) << qint64(1000);
        // The stored row is read (0 unread) and the server's last message is the same m9. Its
        // count of 3 is dropped although its time is later: the id decides.
        QTest::newRow("read row, same last id")
            << R"({"sessionId": "p2p_1_10", "unreadCount": 3, "lastMessageId": "m9", "lastMessageTime": 1700000005000})"
            << R"({"unreadCount": 0, "lastMessageId": "m9", "lastMessageTime": 1600000000000})" << -1 << "<null>"
            << qint64(0) << qint64(1700000005000) << qint64(1700000005000);
        // Another id, m10, with a time after the stored one (1700000005000 against 1600000000000)
        // means a new message, so the server's 3 is taken.
        QTest::newRow("read row, newer message")
            << R"({"sessionId": "p2p_1_10", "unreadCount": 3, "lastMessageId": "m10", "lastMessageTime": 1700000005000})"
            << R"({"unreadCount": 0, "lastMessageId": "m9", "lastMessageTime": 1600000000000})" << -1 << "<null>"
            << qint64(3) << qint64(1700000005000) << qint64(1700000005000);
        // The id differs but the server's time lies before the stored 1700000009000, so the row
        // stays read. The time itself still follows the server and goes back to 1700000005000.
        QTest::newRow("read row, not newer")
            << R"({"sessionId": "p2p_1_10", "unreadCount": 3, "lastMessageId": "m10", "lastMessageTime": 1700000005000})"
            << R"({"unreadCount": 0, "lastMessageId": "m9", "lastMessageTime": 1700000009000})" << -1 << "<null>"
            << qint64(0) << qint64(1700000005000) << qint64(1700000005000);
        // The protection is for read rows. A stored count of 2 gives way to the server's 3 even
        // though the last id is the same.
        QTest::newRow("unread row takes server count")
            << R"({"sessionId": "p2p_1_10", "unreadCount": 3, "lastMessageId": "m9"})"
            << R"({"unreadCount": 2, "lastMessageId": "m9"})" << -1 << "<null>" << qint64(3) << qint64(0)
            << qint64(1000);
        QTest::newRow("no time keeps the stored one")
            << R"({"sessionId": "group_5", "name": "新群"})"
            << R"({"lastMessageTime": 1700000003000, "updateTime": 1700000003000})" << -1 << "<null>" << qint64(0)
            << qint64(1700000003000) << qint64(1700000003000);
        // 1700000000 seconds become 1700000000000 ms, which falls in the same second as the stored
        // 1700000000456. The stored value is more precise, so it stays.
        QTest::newRow("same second keeps stored times")
            << R"({"sessionId": "p2p_1_10", "lastMessageTime": 1700000000})"
            << R"({"lastMessageTime": 1700000000456, "updateTime": 1700000000456})" << -1 << "<null>" << qint64(0)
            << qint64(1700000000456) << qint64(1700000000456);
    }
    void mergeRules()
    {
        QFETCH(QString, server);
        QFETCH(QString, stored);
        QFETCH(int, groupQuit);
        QFETCH(QString, preview);
        QFETCH(qint64, unread);
        QFETCH(qint64, lastTime);
        QFETCH(qint64, updateTime);
        const QJsonObject o = obj(server.toUtf8().constData());
        const QString id = o.value(QLatin1String("sessionId")).toString();
        // With -1 no summary row is written, which differs from a stored summary whose quit flag
        // is false.
        if (groupQuit >= 0)
            run([groupQuit](SqlConnection &c) {
                rows::insert(c, rows::group(kMe, QStringLiteral("5"), {.quit = groupQuit == 1}));
            });
        std::optional<SessionEntity> row;
        if (!stored.isEmpty()) {
            const QJsonObject s = obj(stored.toUtf8().constData());
            // For a group the target is the id without its prefix: mid(6) turns "group_5" into
            // "5".
            SessionEntity e = rows::session(
                kMe, id, {.targetId = id.startsWith(QLatin1String("group_")) ? id.mid(6) : QStringLiteral("1")});
            // A column that the sample does not name stays null, which the "<null>" previews in
            // the table depend on.
            e.lastMessage = json::textOf(s.value(QLatin1String("lastMessage")));
            e.lastMessageContent = json::textOf(s.value(QLatin1String("lastMessageContent")));
            e.lastMessageId = json::textOf(s.value(QLatin1String("lastMessageId")));
            e.unreadCount = s.value(QLatin1String("unreadCount")).toInteger();
            e.lastMessageTime = s.value(QLatin1String("lastMessageTime")).toInteger();
            // The default of 1000 lets a row without an updateTime show that the merge kept the
            // stored value instead of writing 0.
            e.updateTime = s.value(QLatin1String("updateTime")).toInteger(1000);
            if (id == QLatin1String("p2p_1_10")) {
                run([e](SqlConnection &c) {
                    deleteRows<SessionsTable>(c, "WHERE \"session_id\" = ?", e.sessionId);
                });
            }
            row = e;
        }
        // mergeOne inserts a plain p2p_1_10 row of its own, which would meet the row under test.
        // This branch therefore seeds the cursor and the row directly and sends the same kind of
        // answer.
        if (id == QLatin1String("p2p_1_10") && row) {
            seedCursor(cursors(1, 7, 7, 7, 1));
            seedSession(*row);
            QJsonObject block;
            block.insert(QStringLiteral("updatedSessions"), QJsonArray{o});
            QJsonObject data;
            data.insert(QStringLiteral("sessionChanges"), block);
            answerSync(data);
            sync();
        } else {
            mergeOne(o, row);
        }
        const auto got = session(id);
        QVERIFY(got);
        // Mapping null to a marker text lets the table tell a null preview from an empty one.
        QCOMPARE(got->lastMessageContent.value_or(QStringLiteral("<null>")), preview);
        // Both preview columns must agree after a merge, whichever of the two keys the server
        // used.
        QCOMPARE(got->lastMessage, got->lastMessageContent);
        QCOMPARE(got->unreadCount, unread);
        QCOMPARE(got->lastMessageTime, lastTime);
        QCOMPARE(got->updateTime, updateTime);
    }

    void storedRowKeepsIdAndClearTime()
    {
        SessionEntity s = rows::session(kMe, QStringLiteral("p2p_10_20"),
                                        {.targetId = "20", .name = "stored", .avatar = "stored.png"});
        s.clearTimestamp = 1234;
        s.avatarAccessory = QStringLiteral("frame");
        s.lastSeqNo = 5;
        s.draft = QStringLiteral("old draft");
        s.lastMessageId = QStringLiteral("m1");
        // The object names no avatar, target, sequence number or last id. The checks below sort
        // these gaps into values kept from the stored row and values cleared.
        const SessionEntity got = mergeOne(obj(R"({"sessionId": "p2p_10_20", "sessionType": 1, "draft": null})"), s);
        QVERIFY(got.id > 0);
        QCOMPARE(got.clearTimestamp, 1234);
        QCOMPARE(got.name, QStringLiteral("stored")); // empty name falls back
        QCOMPARE(got.avatar, QStringLiteral("stored.png"));
        QCOMPARE(got.targetId, QStringLiteral("20"));
        QCOMPARE(got.avatarAccessory, QStringLiteral("frame"));
        QCOMPARE(got.lastSeqNo, 5);
        QCOMPARE(got.draft, std::nullopt);         // the server's draft replaces
        QCOMPARE(got.lastMessageId, std::nullopt); // a missing id clears
        // Two rows are the one mergeOne seeds and the one passed in, so the merge updated the
        // stored conversation and did not add a second.
        QCOMPARE(run([](SqlConnection &c) { return countRows<SessionsTable>(c); }), 2);
    }

    void privatePeerAndFriendOverride()
    {
        run([](SqlConnection &c) {
            // showNickName is empty on purpose: an empty shown name does not count, and the
            // nickname is used in its place.
            rows::insert(c, rows::friendRow(kMe, "20", {.nickname = "Nick", .showNickName = "", .headImage = "f.png"}));
        });
        const SessionEntity got =
            mergeOne(obj(R"({"sessionId": "p2p_10_20", "name": "Server", "avatar": "s.png"})"), std::nullopt);
        // The server sends no target, so the peer is taken from "p2p_10_20" as the part that is
        // not the account's own 10.
        QCOMPARE(got.targetId, QStringLiteral("20"));
        // The friend's name and picture win over the server's "Server" and "s.png". The type
        // checked below is 1 although the object has no sessionType.
        QCOMPARE(got.name, QStringLiteral("Nick"));
        QCOMPARE(got.title, QStringLiteral("Nick"));
        QCOMPARE(got.avatar, QStringLiteral("f.png"));
        QCOMPARE(got.type, 1);
    }

    void quitGroupNotRecreated()
    {
        // Both groups are marked as quit, and only group 6 gets a conversation below. That
        // separates the two rules: a quit group's conversation is not created again, but an
        // existing one is still updated.
        run([](SqlConnection &c) {
            rows::insert(c, rows::group(kMe, QStringLiteral("5"), {.quit = true}));
            rows::insert(c, rows::group(kMe, QStringLiteral("6"), {.quit = true}));
        });
        seedSyncable();
        seedSession(rows::session(kMe, QStringLiteral("group_6"), {.targetId = QStringLiteral("6")}));
        answerSync(obj(R"({"sessionChanges": {"updatedSessions": [
            {"sessionId": "group_5", "name": "Five", "sessionType": 2},
            {"sessionId": "group_6", "name": "Six", "sessionType": 2}]}})"));
        sync();
        QVERIFY(!session(QStringLiteral("group_5")));
        QCOMPARE(session(QStringLiteral("group_6"))->name, QStringLiteral("Six"));
    }

    void allBlocks()
    {
        // The badge must exist before the sync, because the counts checked at the end are raised
        // while the sync is handled.
        ShownBadge badge;
        seedSyncable(cursors(1, 7, 7, 7, 1));
        seedSession(rows::session(kMe, QStringLiteral("p2p_10_40"), {.targetId = QStringLiteral("40")}));
        seedSession(rows::session(kMe, QStringLiteral("group_9"), {.targetId = QStringLiteral("9")}));
        seedSession(rows::session(kMe, QStringLiteral("group_7"), {.targetId = QStringLiteral("7")}));
        // Friend 31, blacklist entry 51 and group 8 are there to be removed by the change set.
        // Without them the checks for missing rows would pass on an empty table.
        run([](SqlConnection &c) {
            rows::insert(c, rows::friendRow(kMe, "31"));
            rows::insert(c, rows::blocked(kMe, "51", "old"));
            rows::insert(c, rows::group(kMe, QStringLiteral("8")));
            UserEventEntity e;
            e.userId = kMe;
            e.eventId = QStringLiteral("old");
            e.eventType = 70;
            e.payloadJson = QStringLiteral("{}");
            insertRow<UserEventsTable>(c, e);
        });
        answerSync(wire::object(kFullSync));
        sync();

        const auto c = cursor();
        QCOMPARE(c->sessionSinceTime, 111);
        QCOMPARE(c->friendSinceTime, 222);
        QCOMPARE(c->blacklistSinceTime, 333);
        QCOMPARE(c->groupSinceVersion, 44);
        QCOMPARE(c->eventSinceTime, 555);

        const auto bob = session(QStringLiteral("p2p_10_30"));
        QVERIFY(bob);
        QCOMPARE(bob->unreadCount, 1);
        QVERIFY(bob->isTop);
        QVERIFY(!bob->isMute); // only the boolean true counts
        QCOMPARE(bob->memberLevel, 2);
        QCOMPARE(bob->lastSeqNo, 9);
        QVERIFY(!session(QStringLiteral("p2p_10_40"))); // updated and deleted: deleted
        QVERIFY(!session(QStringLiteral("group_9")));   // event 91

        // A failed check in here returns from the lambda and not from the slot, so the checks
        // after run() are still carried out.
        run([](SqlConnection &c) {
            QVERIFY(ContactStore::getFriend(c, kMe, QStringLiteral("30")));
            QCOMPARE(selectRows<FriendsTable>(c, "WHERE \"friend_id\" = '31'").size(), 0);
            const auto black = ContactStore::getAllBlacklists(c, kMe);
            QCOMPARE(black.size(), 1);
            QCOMPARE(black.value(0).targetUserId, QStringLiteral("50"));
            QCOMPARE(black.value(0).vipStatus, 1);
            QCOMPARE(black.value(0).createTime, 1700000000); // no unit conversion
            const auto groups = selectRows<GroupSummariesTable>(c, "WHERE \"user_id\" = ?", kMe);
            QCOMPARE(groups.size(), 1);
            const GroupSummaryEntity &g = groups.value(0);
            QCOMPARE(g.groupId, QStringLiteral("7"));
            QCOMPARE(g.ownerId, QStringLiteral("1"));
            QCOMPARE(g.memberVersion, 3);
            QCOMPARE(g.groupLevel, 2);
            QVERIFY(!g.isAllowInvite);
            QVERIFY(g.isAllMuted);
            QVERIFY(g.isApply);
            QVERIFY(!g.quit); // the text "true" is not the boolean
            // The sample carries the event "old" again. It was seeded above, so it is neither
            // stored twice nor counted as new for the badge; where it was not seeded, the badge
            // does count it.
            QCOMPARE(countRows<UserEventsTable>(c), 5);
            const auto e1 = selectOne<UserEventsTable>(c, "WHERE \"event_id\" = 'e1'");
            QCOMPARE(e1->createTime, 1700000000000);
            // The payload is kept as compact JSON. QJsonObject writes its keys in sorted order, so
            // recvId comes before sendId whatever the answer's order was.
            QCOMPARE(e1->payloadJson, QStringLiteral(R"({"content":{"recvId":10,"sendId":30}})"));
        });
        const auto g7 = session(QStringLiteral("group_7"));
        QCOMPARE(g7->name, QStringLiteral("Seven"));
        QCOMPARE(g7->avatar, QStringLiteral("g7.png"));
        // e1 (friend request) and e2 (group application); e3 is our own, "old" was stored.
        QCOMPARE(badge->value().friendRequestsCount, 1);
        QCOMPARE(badge->value().groupApplicationsCount, 1);
        // The flush ran exactly once and after the syncing flag had dropped.
        QCOMPARE(_flushSawSyncing, QList<bool>{false});
        QVERIFY(!_sync->isSyncing());
    }

    // A friend request that reached the badge live comes again in the next sync's events.
    void liveFriendRequestIsCountedOnce_data()
    {
        QTest::addColumn<QStringList>("frames");
        QTest::addColumn<qint64>("count");
        // The two frames differ in more than cmd: this one has the event's id and puts type and
        // sender in a payload, the next has no id and holds them directly in data.
        const QString withId = QStringLiteral(R"({"cmd":6,"data":{"eventId":"e7","payload":{"type":70,"sendId":30}}})");
        const QString withoutId = QStringLiteral(R"({"cmd":3,"data":{"eventType":70,"sendId":30}})");
        QTest::newRow("frame with the event's id") << QStringList{withId} << qint64(1);
        // With no id to compare, the live request can still be matched with e7, as both come from
        // sender 30 and have type 70.
        QTest::newRow("frame without an id") << QStringList{withoutId} << qint64(1);
        QTest::newRow("the frame twice") << QStringList{withId, withId} << qint64(1);
        // Sender 31 has nothing to do with e7 from sender 30, so the live frame and the synced
        // event count separately: 1 + 1 = 2.
        QTest::newRow("a frame from someone else")
            << QStringList{QStringLiteral(R"({"cmd":3,"data":{"eventType":70,"sendId":31}})")} << qint64(2);
        QTest::newRow("no frame") << QStringList{} << qint64(1);
    }
    void liveFriendRequestIsCountedOnce()
    {
        QFETCH(QStringList, frames);
        QFETCH(qint64, count);
        ShownBadge badge;
        signedInUserProvider(badge.ref).setValue(rows::user(kMe));
        seedSyncable();
        // The frames are emitted straight on the manager's signal, so no socket is needed. They go
        // out before the sync, so that the event in the answer meets a request already counted.
        for (const QString &f : frames)
            emit WebSocketManager::instance().messageStream(QJsonDocument::fromJson(f.toUtf8()).object());
        answerSync(obj(R"({"sessionChanges": {"nextSinceTime": 9}, "eventChanges": {"nextSinceTime": 9, "events": [
            {"eventId": "e7", "eventType": 70, "payload": {"content": {"sendId": 30, "recvId": 10}}}]}})"));
        sync();
        QCOMPARE(badge->value().friendRequestsCount, count);
    }

    void wronglyTypedValueRollsBackEverything_data()
    {
        QTest::addColumn<QString>("bad");
        // Numbers of the wrong type are not converted: neither the text "2" nor 2.5 is taken as a
        // count, and the sync fails.
        QTest::newRow("unreadCount text") << R"({"sessionId": "p2p_10_77", "unreadCount": "2"})";
        QTest::newRow("unreadCount decimal") << R"({"sessionId": "p2p_10_77", "unreadCount": 2.5})";
        QTest::newRow("sessionType text") << R"({"sessionId": "p2p_10_77", "sessionType": "1"})";
    }
    void wronglyTypedValueRollsBackEverything()
    {
        QFETCH(QString, bad);
        ShownBadge badge;
        seedSyncable();
        const QString before = run([](SqlConnection &c) { return dump(c); });
        QJsonObject data = wire::object(kFullSync);
        QJsonObject block = data.value(QLatin1String("sessionChanges")).toObject();
        QJsonArray list = block.value(QLatin1String("updatedSessions")).toArray();
        // The bad entry goes to the end of an otherwise good list, in a change set that touches
        // every block. An unchanged dump therefore shows that the valid changes were undone as
        // well.
        list.append(obj(bad.toUtf8().constData()));
        block.insert(QStringLiteral("updatedSessions"), list);
        data.insert(QStringLiteral("sessionChanges"), block);
        answerSync(data);
        LogCapture log;
        sync();
        QCOMPARE(run([](SqlConnection &c) { return dump(c); }), before);
        QCOMPARE(badge->value(), ContactBadgeState{}); // raised only after a commit
        QCOMPARE(log.count(QStringLiteral("====== SyncService.triggerSync ERROR: ")), 1);
        // A failed sync stops before the offline notices are requested, yet the flush still runs
        // once, as the next line checks.
        QCOMPARE(_rest->service.requestCount(kOffline), 0);
        QCOMPARE(_flushSawSyncing, QList<bool>{false});

        // The next sync asks for the same changes and applies them.
        answerSync(wire::object(kFullSync));
        sync();
        // Index 1 is the second request. It still asks from 1, the seeded value, because the
        // failed sync did not move the cursor on to 111.
        QCOMPARE(_rest->service.requestsTo(kSync).value(1).queryValue(QStringLiteral("sessionSinceTime")),
                 QStringLiteral("1"));
        QCOMPARE(cursor()->sessionSinceTime, 111);
        QCOMPARE(badge->value().friendRequestsCount, 2); // e1 and "old", counted once
        QCOMPARE(badge->value().groupApplicationsCount, 1);
    }

    void brokenBlockFails_data()
    {
        QTest::addColumn<QString>("data");
        // In these rows the session block is valid and offers the cursor 9. A dump without that 9
        // shows that one broken block holds back the good ones too.
        QTest::newRow("block is a list") << R"({"sessionChanges": {"nextSinceTime": 9}, "friendChanges": []})";
        QTest::newRow("list is an object") << R"({"sessionChanges": {"nextSinceTime": 9, "deletedSessionIds": {}}})";
        // The change set refuses a text version, although groupSummaryRow on its own reads "17" as
        // 17 in the rules test.
        QTest::newRow("memberVersion text")
            << R"({"sessionChanges": {"nextSinceTime": 9}, "groupChanges": {"updatedGroups": [{"id": 1, "memberVersion": "3"}]}})";
        // Event types are held to numbers as well; the text "70" is not read as 70.
        QTest::newRow("eventType text")
            << R"({"sessionChanges": {"nextSinceTime": 9}, "eventChanges": {"events": [{"eventId": "x", "eventType": "70"}]}})";
    }
    void brokenBlockFails()
    {
        QFETCH(QString, data);
        seedSyncable();
        const QString before = run([](SqlConnection &c) { return dump(c); });
        answerSync(obj(data.toUtf8().constData()));
        sync();
        QCOMPARE(run([](SqlConnection &c) { return dump(c); }), before);
    }

    void brokenTransportLeavesStore_data()
    {
        QTest::addColumn<FakeResponse>("answer");
        QTest::newRow("dropped") << FakeResponse::drop();
        // The envelope starts correctly and is cut 300 bytes into the sample, so the body breaks
        // off inside the JSON.
        QTest::newRow("truncated") << FakeResponse::text(
            QByteArray("{\"code\":0,\"data\":") + wire::text(kFullSync).left(300), "application/json");
        QTest::newRow("server error") << FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("忙"));
        QTest::newRow("null data") << FakeResponse::envelope(0, QJsonValue::Null);
        // Nothing to apply is not "no changes": the cursors and the sync time stay.
        QTest::newRow("no change blocks") << FakeResponse::envelope(0, QJsonObject());
        // An answer nested in a second "data" is not unwrapped here, unlike the notice and
        // invitation lists. The inner block is not seen and the cursor 9 is not stored.
        QTest::newRow("wrapped answer") << FakeResponse::envelope(0, obj(R"({"data": {"sessionChanges": {"nextSinceTime": 9}}})"));
    }
    void brokenTransportLeavesStore()
    {
        QFETCH(FakeResponse, answer);
        seedSyncable();
        const QString before = run([](SqlConnection &c) { return dump(c); });
        answerSync(answer);
        sync();
        QCOMPARE(run([](SqlConnection &c) { return dump(c); }), before);
        QVERIFY(!_sync->isSyncing());
        QCOMPARE(_flushSawSyncing, QList<bool>{false});
        // A second, good answer shows that the failure left no state behind that would block or
        // skip the next sync.
        answerSync(wire::object(kFullSync));
        sync();
        QCOMPARE(cursor()->eventSinceTime, 555);
        QVERIFY(session(QStringLiteral("p2p_10_30")));
    }

    // Another process holds the write lock through a sync: the cursors stay, and the sync runs
    // again by itself once the lock is gone, applying the change set once.
    void syncWaitsOutALockedStore()
    {
        // The clock is put in place before the service is rebuilt, so that the retry delay can be
        // stepped by hand instead of waited for.
        ManualClock clock;
        // The service has to go before the store it was built from is closed; the new one is built
        // on the reopened store.
        _sync.reset();
        closeStore();
        openStore(100);
        _sync = std::make_unique<SyncService>(*_db);
        seedSyncable();
        answerSync(wire::object(kFullSync));
        const QString path = run([](SqlConnection &c) { return c.path(); });
        auto other = std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READWRITE);
        // BEGIN IMMEDIATE takes SQLite's write lock at once, without waiting for a first write.
        // Reading stays possible, so the cursor can be checked while the lock is held.
        other->exec("BEGIN IMMEDIATE");
        sync();
        QCOMPARE(cursor()->eventSinceTime, 1);
        QVERIFY(_sync->isRetryPending());
        // The lock is released before the clock moves, so the first retry already finds the store
        // free.
        other->exec("COMMIT");
        other.reset();
        // One millisecond short of the delay the retry must still be waiting; the single
        // millisecond after that makes it due. Together the two steps pin the delay exactly.
        clock.advance(SyncService::kBusyRetryFirst - std::chrono::milliseconds(1));
        QVERIFY(_sync->isRetryPending());
        clock.advance(std::chrono::milliseconds(1));
        // The retry is started by the timer and there is no task to wait for, so the test polls
        // for its result.
        QTRY_COMPARE(cursor()->eventSinceTime, 555);
        QTRY_VERIFY(!_sync->isSyncing());
        // Two requests mean that the retry fetches the changes again and does not reuse the answer
        // that could not be written.
        QCOMPARE(_rest->service.requestCount(kSync), 2);
        QVERIFY(!_sync->isRetryPending());
        QCOMPARE(run([](SqlConnection &c) {
                     return c.queryInteger("SELECT COUNT(*) FROM sessions WHERE session_id = ?",
                                           QStringLiteral("p2p_10_30"));
                 }),
                 std::optional<qint64>(1));
    }

    void singleFlight()
    {
        seedSyncable();
        // The delay of 200 ms keeps the first sync under way while the second call is made.
        answerSync(FakeResponse::envelope(0, obj(R"({"sessionChanges": {"nextSinceTime": 5}})")).withDelay(200));
        auto first = _sync->triggerSync(kMe);
        QVERIFY(_sync->isSyncing());
        testing::waitFor(_sync->triggerSync(kMe)); // returns at once
        // Still true after the second call returned, so the dropped call did not clear a flag that
        // belongs to the first.
        QVERIFY(_sync->isSyncing());
        QVERIFY(_flushSawSyncing.isEmpty()); // the dropped call started no replay
        // The task can be moved but not copied, so it is handed over to the wait.
        testing::waitFor(std::move(first));
        QVERIFY(!_sync->isSyncing());
        QCOMPARE(_rest->service.requestCount(kSync), 1);
        // Polled, because the flush may come after the awaited call has returned. One entry in
        // total confirms that the dropped call adds none later either.
        QTRY_COMPARE(_flushSawSyncing, QList<bool>{false});
        QCOMPARE(cursor()->sessionSinceTime, 5);
    }

    // A sync that finds nothing stored turns into a bootstrap; waiting for it ends with the bootstrap.
    void whenIdleOutlastsTheBootstrapASyncTurnsInto()
    {
        _rest->service.on("GET", kBootstrap, [](const FakeRequest &) {
            // The delay leaves a window between the bootstrap request and its end, in which the
            // waiter must still be blocked.
            return FakeResponse::envelope(0, wire::object(QStringLiteral("sync/bootstrap.json"))).withDelay(200);
        });
        runDetached(_sync->triggerSync(kMe), QStringLiteral("sync"));
        bool idle = false;
        // The service and the flag are parameters and not captures. The lambda object is gone at
        // the end of this statement, while the coroutine's parameters live on in its frame until
        // it finishes.
        runDetached([](SyncService &sync, bool &idle) -> QCoro::Task<> {
            co_await sync.whenIdle();
            idle = true;
        }(*_sync, idle), QStringLiteral("whenIdle"));
        QTRY_COMPARE(_rest->service.requestCount(kBootstrap), 1);
        // By now the sync has already turned into a bootstrap. A whenIdle that ended with the sync
        // alone would have set the flag.
        QVERIFY(!idle);
        QTRY_VERIFY(idle);
        QVERIFY(!_sync->isSyncing());
        QVERIFY(session(QStringLiteral("p2p_10_20")));
        // Both tasks run detached, so leftover store work is drained here before cleanup() closes
        // the store.
        settle(_db->worker());
    }

    void bootstrapWhenNothingStored_data()
    {
        QTest::addColumn<bool>("withCursor");
        QTest::newRow("no cursor row") << false;
        QTest::newRow("cursor row, no conversation") << true;
    }
    void bootstrapWhenNothingStored()
    {
        QFETCH(bool, withCursor);
        // The values 7, 8 and 9 differ so that the checks below can tell apart the friend,
        // blacklist and group cursors, which a bootstrap keeps.
        if (withCursor)
            seedCursor(cursors(1, 7, 8, 9, 1));
        run([](SqlConnection &c) {
            rows::insert(c,
                         rows::friendRow(kMe, "20", {.nickname = "n", .showNickName = "Twenty", .headImage = "t.png"}));
            rows::insert(c, rows::group(kMe, QStringLiteral("5"), {.quit = true}));
        });
        _rest->service.on("GET", kBootstrap, [](const FakeRequest &) {
            return FakeResponse::envelope(0, wire::object(QStringLiteral("sync/bootstrap.json")));
        });
        QList<bool> flags;
        // The observer is told the current value at once, which is the first false in the list
        // checked at the end.
        _sync->isSyncingNotifier().observe(this, [&flags](bool v) { flags << v; });
        sync();
        // No change request goes out: the decision to bootstrap is made from the store alone.
        QCOMPARE(_rest->service.requestCount(kSync), 0);
        QCOMPARE(_rest->service.requestCount(kBootstrap), 1);
        QCOMPARE(_rest->service.requestCount(kOffline), 1);
        const auto c = cursor();
        QCOMPARE(c->sessionSinceTime, 300);
        QCOMPARE(c->eventSinceTime, 400);
        // A bootstrap sets the session and event cursors but not these three. Without an earlier
        // cursor row they are 0, the value that later syncs leave at 0.
        QCOMPARE(c->friendSinceTime, withCursor ? 7 : 0);
        QCOMPARE(c->blacklistSinceTime, withCursor ? 8 : 0);
        QCOMPARE(c->groupSinceVersion, withCursor ? 9 : 0);
        const auto p2p = session(QStringLiteral("p2p_10_20"));
        QCOMPARE(p2p->targetId, std::nullopt); // the derived peer is not stored
        // The friend row has both names, and the shown name "Twenty" wins over the nickname "n".
        QCOMPARE(p2p->name, QStringLiteral("Twenty"));
        QCOMPARE(p2p->avatar, QStringLiteral("t.png"));
        QCOMPARE(p2p->unreadCount, 2);
        QCOMPARE(p2p->lastMessageTime, 1700000000000);
        const auto group = session(QStringLiteral("group_5"));
        QVERIFY(group); // written although the summary says quit
        QCOMPARE(group->targetId, QStringLiteral("5"));
        QCOMPARE(group->type, 2);
        // After the starting value come two rounds of true and false: the sync ends its own round
        // before the bootstrap opens a second. Each round has one flush, made once its flag is
        // down.
        QCOMPARE(flags, (QList<bool>{false, true, false, true, false}));
        QCOMPARE(_flushSawSyncing, (QList<bool>{false, false}));
    }

    void bootstrapKeepsIdAndClearTime()
    {
        SessionEntity s = rows::session(kMe, QStringLiteral("p2p_10_20"),
                                        {.targetId = "20", .name = "stored", .avatar = "stored.png"});
        s.clearTimestamp = 999;
        s.avatarAccessory = QStringLiteral("frame");
        s.lastMessageContent = QStringLiteral("你好");
        const qint64 id = seedSession(s);
        _rest->service.on("GET", kBootstrap, [](const FakeRequest &) {
            return FakeResponse::envelope(0, obj(R"({"sessionSinceTime": 3, "sessions": [
                {"sessionId": "p2p_10_20", "targetId": "20", "title": "T", "lastMessageContent": "[消息]"}]})"));
        });
        // Called directly, because the test is about how a bootstrap treats a conversation that is
        // already stored, not about how the path is chosen.
        testing::waitFor(_sync->triggerBootstrap(kMe));
        settle(_db->worker());
        const auto got = session(QStringLiteral("p2p_10_20"));
        QCOMPARE(got->id, id);
        QCOMPARE(got->clearTimestamp, 999);
        // The object has a title but no name, and the title fills the name.
        QCOMPARE(got->name, QStringLiteral("T"));
        QCOMPARE(got->avatar, QString());               // no fallback to the stored row
        QCOMPARE(got->avatarAccessory, std::nullopt);
        QCOMPARE(got->lastMessageContent, QStringLiteral("你好")); // placeholder rule
        // The answer names no event cursor, and a bootstrap stores that as 0.
        QCOMPARE(cursor()->eventSinceTime, 0);
    }

    void bootstrapFailures_data()
    {
        QTest::addColumn<QString>("data");
        // One wrongly typed cursor key fails the whole answer, although the session cursor beside
        // it is valid.
        QTest::newRow("cursor key as text") << R"({"sessionSinceTime": 3, "friendSinceTime": "5"})";
        QTest::newRow("sessions not a list") << R"({"sessionSinceTime": 3, "sessions": {}})";
        QTest::newRow("unreadCount text")
            << R"({"sessionSinceTime": 3, "sessions": [{"sessionId": "p2p_10_20", "unreadCount": "1"}]})";
    }
    void bootstrapFailures()
    {
        QFETCH(QString, data);
        const QJsonObject d = obj(data.toUtf8().constData());
        _rest->service.on("GET", kBootstrap, [d](const FakeRequest &) { return FakeResponse::envelope(0, d); });
        const QString before = run([](SqlConnection &c) { return dump(c); });
        // With an empty store this sync turns into a bootstrap. The unchanged dump means that no
        // cursor row was left behind either, so the next sync would bootstrap again.
        sync();
        QCOMPARE(run([](SqlConnection &c) { return dump(c); }), before);
        QCOMPARE(_rest->service.requestCount(kOffline), 0);
        QVERIFY(!_sync->isSyncing());
    }

    void bootstrapWithoutSessionsWritesCursor()
    {
        seedCursor(cursors(1, 7, 8, 9, 1));
        _rest->service.on("GET", kBootstrap, [](const FakeRequest &) {
            // An answer without a sessions key is valid and still writes the cursor, in contrast
            // to bootstrapFailures, where sessions is present but not a list.
            return FakeResponse::envelope(0, obj(R"({"sessionSinceTime": 30})"));
        });
        sync();
        const auto c = cursor();
        QCOMPARE(c->sessionSinceTime, 30);
        // The seeded event cursor 1 is overwritten with 0 because the answer names none, while the
        // friend and group cursors keep 7 and 9.
        QCOMPARE(c->eventSinceTime, 0);
        QCOMPARE(c->friendSinceTime, 7);
        QCOMPARE(c->groupSinceVersion, 9);
    }

    void offlineMinSeqNo_data()
    {
        QTest::addColumn<QString>("extra"); // "<none>" stores no notice
        QTest::addColumn<QString>("minSeqNo");
        QTest::newRow("no notice") << "<none>" << "0";
        // The sequence number is read from the stored notice's extra JSON and accepted as text or
        // as a number. Without a usable one, also when the JSON cannot be parsed, the request asks
        // from 0.
        QTest::newRow("seqNo as text") << R"({"seqNo": "41"})" << "41";
        QTest::newRow("seqNo as number") << R"({"seqNo": 42})" << "42";
        QTest::newRow("no seqNo") << R"({"title": "t"})" << "0";
        QTest::newRow("not JSON") << QString::fromLatin1(kNotJson) << "0";
    }
    void offlineMinSeqNo()
    {
        QFETCH(QString, extra);
        QFETCH(QString, minSeqNo);
        // The marker stands for an empty store. An empty text would not do, since that could
        // itself be a stored extra value.
        if (extra != QLatin1String("<none>")) {
            run([extra](SqlConnection &c) {
                MessageEntity m = rows::message(kMe, "n1", "system_notification",
                                                {.sendId = "1", .content = "notice", .timestamp = 1700000000000});
                m.extraJson = extra;
                MessageStore::saveMessage(c, m);
            });
        }
        testing::waitFor(_sync->syncSystemOfflineMessages(kMe));
        QCOMPARE(_rest->service.requestsTo(kOffline).value(0).queryValue(QStringLiteral("minSeqNo")), minSeqNo);
    }

    void offlineNotices_data()
    {
        QTest::addColumn<int>("alreadyStored");
        QTest::addColumn<qint64>("unread");
        // Three of the five notices are new but the unread count rises by 1, so it is not simply
        // the number of rows added.
        QTest::newRow("two of five stored") << 2 << qint64(1);
        // When all five are known already, a repeated delivery must leave the unread count at 0.
        QTest::newRow("all stored") << 5 << qint64(0);
    }
    void offlineNotices()
    {
        QFETCH(int, alreadyStored);
        QFETCH(qint64, unread);
        const QJsonArray notices = wire::array(QStringLiteral("messages/offline_notices.json"));
        if (alreadyStored > 0) {
            QJsonArray first;
            for (int i = 0; i < alreadyStored; ++i)
                first.append(notices.at(i));
            // The first round goes through the sync itself, so the stored notices look exactly
            // like those the second round has to recognise.
            _rest->service.on("GET", kOffline,
                              [first](const FakeRequest &) { return FakeResponse::envelope(0, first); });
            testing::waitFor(_sync->syncSystemOfflineMessages(kMe));
            // Clearing the count lets the check at the end measure what the second round alone
            // added.
            run([](SqlConnection &c) { ConversationStore::clearUnreadCount(c, kMe, QStringLiteral("system_notification")); });
        }
        QJsonObject wrapped;
        // This answer wraps the list in "data" while the first round sends it bare, so both shapes
        // are covered.
        wrapped.insert(QStringLiteral("data"), notices);
        _rest->service.on("GET", kOffline, [wrapped](const FakeRequest &) { return FakeResponse::envelope(0, wrapped); });
        testing::waitFor(_sync->syncSystemOfflineMessages(kMe));
        const auto page = run([](SqlConnection &c) {
            return MessageStore::getMessagePage(c, kMe, QStringLiteral("system_notification"), 10);
        });
        // Five in total in both rows: notices delivered twice are stored once.
        QCOMPARE(page.size(), 5);
        const MessageEntity &newest = page.first();
        QCOMPARE(newest.messageId, QStringLiteral("5"));
        QCOMPARE(newest.sendId, QStringLiteral("1"));
        QCOMPARE(newest.recvId, kMe);
        QCOMPARE(newest.type, QStringLiteral("5"));
        QCOMPARE(newest.messageType, 5);
        QCOMPARE(newest.content, QStringLiteral("标题5"));
        QCOMPARE(newest.timestamp, 1700000005000);
        const QJsonObject extra = json::decode(newest.extraJson.value_or(QString()).toUtf8())->toObject();
        QCOMPARE(extra.value(QLatin1String("seqNo")).toInteger(), 45);
        QCOMPARE(extra.value(QLatin1String("title")).toString(), QStringLiteral("override"));
        QCOMPARE(extra.value(QLatin1String("link")).toString(), QStringLiteral("x"));
        QCOMPARE(extra.value(QLatin1String("quoteMessageId")).toInteger(), 77);
        const auto conv = session(QStringLiteral("system_notification"));
        QVERIFY(conv);
        QCOMPARE(conv->unreadCount, unread);
    }

    void noticeWithoutIdGetsClockId()
    {
        QJsonObject n;
        n.insert(QStringLiteral("content"), QStringLiteral("无编号"));
        // The made id is compared on a scale of the clock's milliseconds times 1000, so a clock
        // value of 1700000000000 gives a lower bound of 1700000000000000. An id that is no number
        // would convert to 0 and fail the check.
        const qint64 before = QDateTime::currentMSecsSinceEpoch() * 1000;
        _rest->service.on("GET", kOffline, [n](const FakeRequest &) { return FakeResponse::envelope(0, QJsonArray{n}); });
        testing::waitFor(_sync->syncSystemOfflineMessages(kMe));
        const auto page = run([](SqlConnection &c) {
            return MessageStore::getMessagePage(c, kMe, QStringLiteral("system_notification"), 10);
        });
        QCOMPARE(page.size(), 1);
        QVERIFY(page.first().messageId.toLongLong() >= before);
        // A notice without a type is stored with the type text "0".
        QCOMPARE(page.first().type, QStringLiteral("0"));
        // Marked, so that no read report names the id made here.
        QCOMPARE(page.first().extraJson, std::optional<QString>(QStringLiteral(R"({"idMadeHere":true})")));
    }

    void invitationCards_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("messageId");
        QTest::addColumn<QString>("sessionId");
        QTest::addColumn<bool>("isSelf");
        QTest::addColumn<QString>("sendId");
        QTest::addColumn<QString>("recvId");
        QTest::addColumn<qint64>("time"); // -1: the clock
        QTest::addColumn<QString>("content");
        // User ids become text whether they came as numbers or not, while id and groupId keep
        // their JSON type. Missing states default to 1, and createTime is scaled from seconds to
        // milliseconds.
        QTest::newRow("from a friend")
            << R"({"id": 3, "inviterId": 20, "inviteeId": "10", "groupId": 7, "group": {"name": "G", "headImage": "g.png"},
                  "inviter": {"nickname": "Ann"}, "createTime": 1700000000})"
            << "invite_3" << "p2p_10_20" << false << "20" << "10" << qint64(1700000000000)
            << R"({"id":3,"groupId":7,"groupName":"G","groupHeadImage":"g.png","inviterId":"20","inviterNickName":"Ann","inviteeId":"10","inviteeNickName":"","status":1,"inviteeStatus":1,"adminStatus":1,"needAdminApprove":false})";
        // The message id falls back to requestId, yet the card's own "id" stays null. The ids come
        // from the nested objects. Inviter 10 is the account, so the card is its own, and
        // inviteeStatus follows the status 2.
        QTest::newRow("sent by the account")
            << R"({"requestId": "r9", "inviter": {"id": 10}, "invitee": {"id": 20, "showNickName": "Bo"},
                  "status": 2, "needAdminApprove": true, "timestamp": 1700000000123})"
            << "invite_r9" << "p2p_10_20" << true << "10" << "20" << qint64(1700000000123)
            << R"({"id":null,"groupId":null,"groupName":"群聊邀请","groupHeadImage":"","inviterId":"10","inviterNickName":"","inviteeId":"20","inviteeNickName":"Bo","status":2,"inviteeStatus":2,"adminStatus":1,"needAdminApprove":true})";
        // The sender stands in for the missing inviter. "bot" is no number, so the peer's id
        // itself names the conversation, without the p2p form. The receiver defaults to the
        // account, but the card's inviteeId stays empty.
        QTest::newRow("non-numeric peer")
            << R"({"id": "x", "sendId": "bot", "headImage": "h.png", "adminStatus": 3})" << "invite_x" << "bot" << false
            << "bot" << "10" << qint64(-1)
            << R"({"id":"x","groupId":null,"groupName":"群聊邀请","groupHeadImage":"h.png","inviterId":"bot","inviterNickName":"","inviteeId":"","inviteeNickName":"","status":1,"inviteeStatus":1,"adminStatus":3,"needAdminApprove":false})";
    }
    void invitationCards()
    {
        QFETCH(QString, item);
        QFETCH(QString, messageId);
        QFETCH(QString, sessionId);
        QFETCH(bool, isSelf);
        QFETCH(QString, sendId);
        QFETCH(QString, recvId);
        QFETCH(qint64, time);
        QFETCH(QString, content);
        QJsonArray list;
        // The list mixes the item under test with two entries that must be skipped without
        // stopping the rest; the count of 1 at the end checks that.
        list.append(obj(item.toUtf8().constData()));
        list.append(obj(R"({"inviterId": 20})")); // no request id: skipped
        list.append(QStringLiteral("not an object"));
        _rest->service.on("GET", kInvites, [list](const FakeRequest &) { return FakeResponse::envelope(0, list); });
        // Taken before the call, so that an item without a time can be checked against the clock
        // as a lower bound.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        testing::waitFor(_sync->syncGroupInviteRequests(kMe));
        const auto m = run([messageId](SqlConnection &c) { return MessageStore::getMessageByMessageId(c, kMe, messageId); });
        QVERIFY(m);
        QCOMPARE(m->sessionId, sessionId);
        QCOMPARE(m->isSelf, isSelf);
        QCOMPARE(m->sendId, sendId);
        QCOMPARE(m->recvId, recvId);
        QCOMPARE(m->type, QStringLiteral("22"));
        QCOMPARE(m->messageType, 22);
        QVERIFY(m->isRead);
        if (time < 0)
            QVERIFY(m->timestamp >= before);
        else
            QCOMPARE(m->timestamp, time);
        // The comparison is on the text, so the order of the keys counts. It starts with id and
        // groupId and is not the sorted order a QJsonObject would write.
        QCOMPARE(m->content, content);
        QCOMPARE(run([](SqlConnection &c) { return countRows<MessagesTable>(c); }), 1);
    }

    void invitationListShapes_data()
    {
        QTest::addColumn<FakeResponse>("answer");
        QTest::addColumn<int>("cards");
        QTest::newRow("wrapped in data") << FakeResponse::envelope(0, obj(R"({"data": [{"id": 1, "inviterId": 20}]})"))
                                         << 1;
        // An object without a "data" list yields no cards and no error; a list under another key
        // such as "rows" is not looked for.
        QTest::newRow("object without list") << FakeResponse::envelope(0, obj(R"({"rows": []})")) << 0;
        // A lost connection must not reach the caller as an exception, as it would end the slot at
        // the wait.
        QTest::newRow("dropped") << FakeResponse::drop() << 0;
    }
    void invitationListShapes()
    {
        QFETCH(FakeResponse, answer);
        QFETCH(int, cards);
        _rest->service.on("GET", kInvites, [answer](const FakeRequest &) { return answer; });
        testing::waitFor(_sync->syncGroupInviteRequests(kMe));
        QCOMPARE(run([](SqlConnection &c) { return countRows<MessagesTable>(c); }), cards);
    }
};

// The application object made here provides the event loop that the waits, the QTRY checks and the
// delayed answers run on.
QTEST_MAIN(TestSyncService)
#include "test_sync_service.moc"
