/*
 * Tests ContactStore: friends merged from JSON, the contact snapshot, batch saves, deletion,
 * reads, setters, friend groups and the blacklist. Its functions take a SqlConnection, so each
 * call is posted as a job to the fixture's worker, and the helpers at the top of the class turn
 * that into a blocking call. init() and cleanup() give each test function, and each data row, a
 * database of its own. Tests seed rows through JSON or rows::insert, make the call, and then
 * compare what is stored, often by direct selects that also show soft-deleted rows.
 */
#include "core/database/contact_store.h"
#include "db_test_support.h"
#include "support/rows.h"
#include "support/wire_samples.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// The account the helpers default to. Rows of other accounts, or with an empty user id, are put
// beside it to show which ones a call must leave alone and which it must take along.
const QString kMe = QStringLiteral("5");

// A malformed fixture stops the whole run. Carrying on with an empty object could let a test that
// expects nothing to be saved pass for the wrong reason.
QJsonObject obj(const char *json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad fixture: %s", json);
    return doc.object();
}

// Keeps the order of the rows, so comparing with a list checks the sorting too.
QStringList friendIds(const QList<FriendEntity> &rows)
{
    QStringList out;
    for (const FriendEntity &f : rows)
        out << f.friendId;
    return out;
}

} // namespace

class TestContactStore final : public QObject, private StoreFixture {
    Q_OBJECT

    void saveJson(const QJsonObject &json, const QString &me = kMe)
    {
        // The job holds its own copies of the account and the JSON, and an exception inside it is
        // rethrown here.
        run([=](SqlConnection &c) { ContactStore::saveFriendFromJson(c, me, json); });
    }

    void bootstrap(const QJsonObject &snapshot)
    {
        run([=](SqlConnection &c) { ContactStore::saveFriendBootstrap(c, kMe, snapshot); });
    }

    // The stored row whatever its deleted flag.
    std::optional<FriendEntity> rawFriend(const QString &id, const QString &me = kMe)
    {
        return run([=](SqlConnection &c) {
            return selectOne<FriendsTable>(c, "WHERE \"user_id\" = ? AND \"friend_id\" = ?", me, id);
        });
    }

    QList<FriendEntity> sorted(std::optional<int> limit = std::nullopt)
    {
        return run([=](SqlConnection &c) { return ContactStore::getSortedFriends(c, kMe, limit); });
    }

    template<typename Row>
    void insert(const Row &row)
    {
        run([row](SqlConnection &c) { rows::insert(c, row); });
    }

    // Lists the sessions of every account as "account:session", so a deletion that reaches into
    // another account shows up.
    QStringList sessionIds()
    {
        QStringList out;
        for (const SessionEntity &s :
             run([](SqlConnection &c) { return selectRows<SessionsTable>(c, "ORDER BY \"session_id\""); }))
            out << s.userId + u':' + s.sessionId;
        // The query orders by session id alone, while the expected lists are ordered by the whole
        // string, account first.
        out.sort();
        return out;
    }

    QStringList messageIds()
    {
        QStringList out;
        for (const MessageEntity &m :
             run([](SqlConnection &c) { return selectRows<MessagesTable>(c, "ORDER BY \"message_id\""); }))
            out << m.messageId;
        return out;
    }

    // Gives "target=name|thumbnail" for each entry in the order the store returns them, so tests
    // can check that order as well.
    QStringList blacklist()
    {
        QStringList out;
        for (const BlacklistEntity &b : run([](SqlConnection &c) { return ContactStore::getAllBlacklists(c, kMe); }))
            out << b.targetUserId + u'=' + b.nickname + u'|' + b.headImageThumb;
        return out;
    }

private slots:
    void init() { openStore(); }
    void cleanup() { closeStore(); }

    // ---- saving one friend

    void plainUserRecordIsNoFriend()
    {
        LogCapture log;
        // A record with a bare id may describe any user. Without a friend key and without a stored
        // friend of that id it must not create one.
        saveJson(obj(R"({"id": "9", "nickName": "Bo"})"));
        QVERIFY(!rawFriend("9"));
        QCOMPARE(log.count(
                     QStringLiteral("====== AppDatabase.saveFriendFromJson: ignored inserting non-friend user 9 into "
                                    "friends table ======")),
                 1);

        // The same user, now under friendId, is accepted as a friend.
        saveJson(obj(R"({"friendId": "9", "nickName": "Bo"})"));
        QCOMPARE(rawFriend("9")->nickname, QStringLiteral("Bo"));

        // With no id at all the record is dropped too, but under a different warning, and the
        // count below stays at one row.
        saveJson(obj(R"({"nickName": "nobody", "deleted": false})"));
        QCOMPARE(log.count(QStringLiteral("====== AppDatabase.saveFriendFromJson WARNING: skipped empty friendId")), 1);
        QCOMPARE(run([](SqlConnection &c) { return countRows<FriendsTable>(c); }), qint64(1));
    }

    void mergeWithStoredFriend_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<std::optional<qint64>>("group");
        QTest::addColumn<bool>("special");
        QTest::addColumn<OptText>("remark");
        QTest::addColumn<QString>("nickname");
        // A null group and a false special care do not overwrite what is stored, so 4 and true
        // survive; an absent remark keeps Bobby.
        QTest::newRow("null group, false care, absent remark")
            << R"({"id": "9", "groupId": null, "isSpecialCare": false, "nickName": "New"})"
            << std::optional<qint64>(4) << true << OptText(QStringLiteral("Bobby")) << "New";
        // An explicit null remark does clear it, unlike an absent one. The group given as the text
        // "6" is read as the number 6, and the absent name is stored as empty.
        QTest::newRow("new group, null remark clears, absent name")
            << R"({"id": "9", "groupId": "6", "remarkNickName": null})" << std::optional<qint64>(6) << true
            << OptText() << "";
        QTest::newRow("remark replaced") << R"({"id": "9", "remarkNickName": "B2", "nickName": "Bo"})"
                                         << std::optional<qint64>(4) << true << OptText(QStringLiteral("B2")) << "Bo";
    }
    void mergeWithStoredFriend()
    {
        QFETCH(QString, json);
        QFETCH(std::optional<qint64>, group);
        QFETCH(bool, special);
        QFETCH(OptText, remark);
        QFETCH(QString, nickname);
        saveJson(obj(R"({"friendId": "9", "nickName": "Bo", "groupId": 4, "isSpecialCare": true,
                         "remarkNickName": "Bobby", "companyName": "Acme", "online": true})"));
        // These records have only an id, yet they are taken, because the friend saved just above
        // already exists.
        saveJson(obj(json.toUtf8().constData()));
        const auto f = rawFriend("9");
        QVERIFY(f);
        QCOMPARE(f->groupId, group);
        QCOMPARE(f->isSpecialCare, special);
        QCOMPARE(f->remarkNickName, remark);
        QCOMPARE(f->nickname, nickname);
        QCOMPARE(f->companyName, std::nullopt); // absent keys write their defaults
        // Presence survives although the second record does not mention it, unlike the company
        // name.
        QVERIFY(f->online);
    }

    void softDeletedRowCountsAsNone()
    {
        saveJson(obj(R"({"friendId": "9", "nickName": "Bo", "groupId": 4, "remarkNickName": "Bobby",
                         "deleted": true})"));
        run([](SqlConnection &c) { QVERIFY(!ContactStore::getFriend(c, kMe, "9")); });
        // Without a friend key the record is a plain user again.
        saveJson(obj(R"({"id": "9", "nickName": "Bo"})"));
        // The plain record was ignored: the row is still there and still flagged as deleted.
        QVERIFY(rawFriend("9")->deleted);
        saveJson(obj(R"({"friendId": "9", "nickName": "Bo"})"));
        const auto f = rawFriend("9");
        QVERIFY(!f->deleted);
        // The friend key revives the row, but the old group and remark are not carried over as
        // they would be from a live friend.
        QCOMPARE(f->groupId, std::nullopt);
        QCOMPARE(f->remarkNickName, std::nullopt);
    }

    // ---- the contact snapshot

    void snapshotMerge()
    {
        // Users 30 and 31 are on the snapshot's blacklist, so both of these sessions must be gone
        // at the end.
        insert(rows::session(kMe, "p2p_5_30", {.targetId = "30"}));
        insert(rows::session(kMe, "p2p_5_31", {.targetId = "31"}));
        // Not on the snapshot's blacklist. The import replaces the list, so this entry has to
        // disappear.
        insert(rows::blocked(kMe, "99", "old"));
        // Friend 13 is missing from the snapshot and has to keep its data, even its place in group
        // 2, which the import marks as deleted.
        saveJson(obj(R"({"friendId": "13", "nickName": "Omitted", "groupId": 2, "remarkNickName": "keep"})"));
        saveJson(obj(R"({"friendId": "10", "nickName": "Ann", "online": true})"));
        run([](SqlConnection &c) {
            ContactStore::saveFriendGroup(c, rows::friendGroup(kMe, 2, QStringLiteral("Gone")));
        });

        // Starts after the seeding, so the counts below cover the import alone.
        LogCapture log;
        bootstrap(wire::object(QStringLiteral("contacts/friend_bootstrap.json")));

        const auto ann = rawFriend("10");
        QVERIFY(ann->isSpecialCare);
        QVERIFY(!ann->deleted);
        QCOMPARE(ann->nickname, QStringLiteral("Ann")); // first occurrence wins
        QVERIFY(ann->online); // presence from the stored row
        const auto cy = rawFriend("11");
        QCOMPARE(cy->nickname, QStringLiteral("Cy first"));
        QCOMPARE(cy->groupId, std::optional<qint64>(1)); // the group overrides the item's own
        QCOMPARE(rawFriend("12")->groupId, std::optional<qint64>(3)); // the later group
        QCOMPARE(rawFriend("12")->nickname, QStringLiteral("Di"));
        QCOMPARE(rawFriend("14")->groupId, std::optional<qint64>(0));
        const auto omitted = rawFriend("13");
        QCOMPARE(omitted->groupId, std::optional<qint64>(2));
        QCOMPARE(omitted->remarkNickName, OptText(QStringLiteral("keep")));
        QVERIFY(!rawFriend(""));
        QCOMPARE(log.count(QStringLiteral("====== DB.saveFriendBootstrap WARNING: skipped empty friendId for friend: "
                                          "No id ======")),
                 1);
        QCOMPARE(log.count(QStringLiteral("====== DB.saveFriendBootstrap: START for userId = 5 ======")), 1);
        QCOMPARE(log.count(QStringLiteral("====== DB.saveFriendBootstrap: SUCCESS ======")), 1);

        QStringList groups;
        for (const FriendGroupEntity &g :
            run([](SqlConnection &c) { return ContactStore::getAllFriendGroups(c, kMe); }))
            groups << QString::number(g.groupId) + u':' + g.groupName;
        QCOMPARE(groups, (QStringList{"3:Later", "0:Nameless", "1:Work"}));
        // Group 2 no longer appears in the list above, but its row remains with the deleted flag
        // set.
        QVERIFY(run([](SqlConnection &c) {
            return selectOne<FriendGroupsTable>(c, "WHERE \"group_id\" = 2");
        })->deleted);

        // Group 0 counts as the default group; special care and other groups do not.
        QCOMPARE(run([](SqlConnection &c) { return ContactStore::countDefaultFriends(c, kMe); }), qint64(1));

        QCOMPARE(blacklist(), (QStringList{"30=Bad|", "31=|"}));
        const auto b = run([](SqlConnection &c) {
            return selectOne<BlacklistsTable>(c, "WHERE \"target_user_id\" = '30'");
        });
        QCOMPARE(b->createTime, qint64(1700));
        QCOMPARE(sessionIds(), QStringList());
    }

    void snapshotFailureLeavesEarlierState_data()
    {
        QTest::addColumn<QString>("snapshot");
        QTest::addColumn<bool>("trigger");
        // The trigger rejects the last blacklist entry, with a new group, a changed friend and
        // user 40 coming before it in the same import.
        QTest::newRow("write fails midway")
            << R"({"groups": [{"groupId": 7, "groupName": "New"}], "friends": [{"id": "9", "nickName": "Changed"}],
                  "blacklist": [{"userId": "40"}, {"userId": "boom"}]})"
            << true;
        QTest::newRow("list is no list") << R"({"groups": [], "friends": [{"id": "9"}], "blacklist": {"userId": "40"}})"
                                         << false;
        // The friend in this snapshot is well formed; the bare number among the specials must
        // still make the whole import fail.
        QTest::newRow("item is no object") << R"({"friends": [{"id": "9", "nickName": "Changed"}], "specials": [3]})"
                                           << false;
    }
    void snapshotFailureLeavesEarlierState()
    {
        QFETCH(QString, snapshot);
        QFETCH(bool, trigger);
        saveJson(obj(R"({"friendId": "9", "nickName": "Bo", "groupId": 1})"));
        run([](SqlConnection &c) {
            ContactStore::saveFriendGroup(c, rows::friendGroup(kMe, 1, QStringLiteral("Old")));
        });
        insert(rows::blocked(kMe, "20", "Blocked"));
        if (trigger) {
            run([](SqlConnection &c) {
                // ABORT undoes just the failing insert and leaves a surrounding transaction open,
                // so earlier writes vanish only if the import rolls back as a whole. A TEMP
                // trigger belongs to the connection that made it, here the worker's, and ends with
                // it.
                c.executeRaw("CREATE TEMP TRIGGER fail_boom BEFORE INSERT ON blacklists WHEN NEW.target_user_id = "
                             "'boom' BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
            });
        }

        LogCapture log;
        const QJsonObject json = obj(snapshot.toUtf8().constData());
        // The import has to pass the error on as well as log it.
        QVERIFY_THROWS_EXCEPTION(std::exception, bootstrap(json));
        QCOMPARE(log.count(QStringLiteral("====== DB.saveFriendBootstrap: ERROR: ")), 1);
        QCOMPARE(log.count(QStringLiteral("SUCCESS")), 0);
        if (trigger)
            QCOMPARE(log.count(QStringLiteral("injected failure")), 1);

        // Friend, group and blacklist read as they did before the call: no "Changed", no group 7
        // and no user 40.
        QCOMPARE(rawFriend("9")->nickname, QStringLiteral("Bo"));
        const auto groups = run([](SqlConnection &c) { return ContactStore::getAllFriendGroups(c, kMe); });
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups[0].groupName, QStringLiteral("Old"));
        QCOMPARE(blacklist(), QStringList{"20=Blocked|"});
    }

    // ---- batch save

    void batchSave()
    {
        saveJson(obj(R"({"friendId": "9", "nickName": "Bo", "remarkNickName": "Bobby", "groupId": 2,
                         "online": true})"));
        // The text item and the record without an id are skipped, and the rest of the batch is
        // still saved. User 10 has a bare id and no stored row, yet the batch accepts it, unlike a
        // single save.
        const QJsonArray batch = QJsonDocument::fromJson(R"([
            {"id": "9", "nickName": "Bo2"},
            "not an object",
            {"id": "10", "nickName": "Cy", "groupId": 3},
            {"nickName": "no id"}
        ])")
                                     .array();
        run([=](SqlConnection &c) { ContactStore::saveFriendsFromJsonBatch(c, kMe, batch, 8); });
        const auto bo = rawFriend("9");
        QCOMPARE(bo->nickname, QStringLiteral("Bo2"));
        QVERIFY(bo->online);
        QCOMPARE(bo->remarkNickName, std::nullopt); // only presence comes from the stored row
        // The group passed to the call, 8, is used for both friends; it beats the stored 2 here
        // and the item's own 3 below.
        QCOMPARE(bo->groupId, std::optional<qint64>(8));
        QCOMPARE(rawFriend("10")->groupId, std::optional<qint64>(8));
        QCOMPARE(run([](SqlConnection &c) { return countRows<FriendsTable>(c); }), qint64(2));
    }

    // ---- deleting a friend

    void localDelete_data()
    {
        QTest::addColumn<QString>("friendId");
        QTest::addColumn<bool>("clearMessages");
        QTest::addColumn<QStringList>("sessionsLeft");
        QTest::addColumn<QStringList>("messagesLeft");
        // Written as "account:session" and in sorted order, to match what sessionIds() returns.
        const QStringList allSessions{"5:12", "5:abc", "5:group_12", "5:p2p_12", "5:p2p_5_12", "5:p2p_abc",
                                      "5:target_12", "6:p2p_5_12"};
        const QStringList allMessages{"m_abc", "m_g", "m_legacy", "m_other", "m_p2p12", "m_p2p_abc", "m_plain12"};
        QTest::newRow("keep messages") << "12" << false << allSessions << allMessages;
        // Deleting 12 takes the sessions 12, p2p_12 and p2p_5_12 by their ids and target_12 by its
        // target. The group chat stays although its target is 12 too, and so does the session of
        // account 6. The message with no owner goes along with the account's own.
        QTest::newRow("numeric")
            << "12" << true << QStringList{"5:abc", "5:group_12", "5:p2p_abc", "6:p2p_5_12"}
            << QStringList{"m_abc", "m_g", "m_other", "m_p2p_abc"};
        // For an id that is not a number, both abc and p2p_abc go, with their messages.
        QTest::newRow("not numeric") << "abc" << true
                                     << QStringList{"5:12", "5:group_12", "5:p2p_12", "5:p2p_5_12", "5:target_12",
                                                    "6:p2p_5_12"}
                                     << QStringList{"m_g", "m_legacy", "m_other", "m_p2p12", "m_plain12"};
    }
    void localDelete()
    {
        QFETCH(QString, friendId);
        QFETCH(bool, clearMessages);
        QFETCH(QStringList, sessionsLeft);
        QFETCH(QStringList, messagesLeft);
        saveJson(obj(R"({"friendId": "12", "nickName": "Bo"})"));
        // The same friend under an empty account, which has to be deleted along with the account's
        // own row.
        saveJson(obj(R"({"friendId": "12", "nickName": "Legacy"})"), QString());
        saveJson(obj(R"({"friendId": "abc", "nickName": "Cy"})"));
        // Targets such as x and y match no friend, so those sessions can be found by their id
        // alone. In target_12 the id is of no known form, so the target has to match.
        for (const auto &[id, type, target] : std::vector<std::tuple<const char *, int, const char *>>{
                 {"p2p_5_12", 1, "12"},
                 {"p2p_12", 1, "x"},
                 {"12", 1, "y"},
                 {"target_12", 1, "12"},
                 {"group_12", 2, "12"},
                 {"abc", 1, "z"},
                 {"p2p_abc", 1, "w"}})
            insert(rows::session(kMe, id, {.type = type, .targetId = target}));
        insert(rows::session("6", "p2p_5_12", {.targetId = "12"}));
        insert(rows::message(kMe, "m_p2p12", "p2p_5_12"));
        insert(rows::message(QString(), "m_legacy", "p2p_12"));
        insert(rows::message(kMe, "m_plain12", "12"));
        insert(rows::message(kMe, "m_g", "group_12"));
        insert(rows::message("6", "m_other", "p2p_5_12"));
        insert(rows::message(kMe, "m_abc", "abc"));
        insert(rows::message(kMe, "m_p2p_abc", "p2p_abc"));

        run([=](SqlConnection &c) { ContactStore::localDeleteFriend(c, kMe, friendId, clearMessages); });
        QVERIFY(!rawFriend(friendId));
        QVERIFY(!rawFriend(friendId, QString()));
        QCOMPARE(sessionIds(), sessionsLeft);
        QCOMPARE(messageIds(), messagesLeft);
    }

    // An empty id would otherwise match every conversation without a target.
    void localDeleteIgnoresEmptyId()
    {
        // An empty target here and an empty session id on the message below: both equal the empty
        // friend id, so a plain comparison would delete them.
        insert(rows::session(kMe, "p2p_5_12", {.targetId = ""}));
        insert(rows::message(kMe, "m1", ""));
        run([](SqlConnection &c) { ContactStore::localDeleteFriend(c, kMe, QString(), true); });
        QCOMPARE(sessionIds(), QStringList{"5:p2p_5_12"});
        QCOMPARE(messageIds(), QStringList{"m1"});
    }

    // ---- reads

    void sortedFriendsAndLimit()
    {
        saveJson(obj(R"({"friendId": "1", "nickName": "b", "sortKeyInitial": "B"})"));
        saveJson(obj(R"({"friendId": "2", "nickName": "a", "sortKeyInitial": "B"})"));
        saveJson(obj(R"({"friendId": "3", "nickName": "z"})"));
        saveJson(obj(R"({"friendId": "4", "nickName": "y", "sortKeyInitial": "A", "isSpecialCare": true})"));
        // Special care given as the text "1" counts as true, just as the numeric deleted flag on
        // friend 6 does.
        saveJson(obj(R"({"friendId": "5", "nickName": "c", "sortKeyInitial": "Z", "isSpecialCare": "1"})"));
        saveJson(obj(R"({"friendId": "6", "nickName": "gone", "deleted": 1})"));
        saveJson(obj(R"({"friendId": "7", "nickName": "other account"})"), QStringLiteral("8"));
        // Special care comes first, 4 with A before 5 with Z. Then comes 3, which has no initial,
        // and last the two under B by nickname, a before b. Friend 6 is deleted and 7 belongs to
        // another account.
        const QStringList order{"4", "5", "3", "2", "1"};
        QCOMPARE(friendIds(sorted()), order);
        // A limit of zero or less means no limit, not an empty list.
        QCOMPARE(friendIds(sorted(0)), order);
        QCOMPARE(friendIds(sorted(-1)), order);
        QCOMPARE(friendIds(sorted(2)), (QStringList{"4", "5"}));
        QCOMPARE(run([](SqlConnection &c) { return ContactStore::getAllFriends(c, kMe); }).size(), 5);
    }

    void watchDeliversCurrentThenChanges()
    {
        saveJson(obj(R"({"friendId": "1", "nickName": "b"})"));
        QList<QStringList> seen;
        QList<qint64> counts;
        // A watch first delivers the current rows and then again after a write to the named table,
        // so the lists of deliveries show both the contents and how often they came.
        _db->worker().watch(
            this, {FriendsTable::tableName},
            [](SqlConnection &c) { return ContactStore::getSortedFriends(c, kMe, 10); },
            [&](const QList<FriendEntity> &rows) { seen << friendIds(rows); });
        _db->worker().watch(
            this, {FriendsTable::tableName}, [](SqlConnection &c) { return ContactStore::countDefaultFriends(c, kMe); },
            [&](qint64 n) { counts << n; });
        // Waiting for the first delivery before writing keeps it apart from the next; otherwise
        // the first one could already include friend 2.
        QTRY_COMPARE(seen, (QList<QStringList>{{"1"}}));
        QTRY_COMPARE(counts, QList<qint64>{1});
        saveJson(obj(R"({"friendId": "2", "nickName": "a"})"));
        QTRY_COMPARE(seen.size(), 2);
        QCOMPARE(seen.last(), (QStringList{"2", "1"}));
        QTRY_COMPARE(counts, (QList<qint64>{1, 2}));
        run([](SqlConnection &c) { ContactStore::updateFriendSpecialCare(c, kMe, "2", true); });
        // The count falls back to 1 because a friend with special care no longer belongs to the
        // default group.
        QTRY_COMPARE(counts, (QList<qint64>{1, 2, 1}));
        QCOMPARE(seen.last(), (QStringList{"2", "1"})); // special care first
    }

    void search_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QStringList>("found");
        // A keyword of blanks finds nobody, rather than everybody.
        QTest::newRow("blanks") << "   " << QStringList();
        // The keyword is trimmed and matched without regard to case, so " ALI " finds alice.
        QTest::newRow("upper case finds lower") << " ALI " << QStringList{"1"};
        QTest::newRow("show name") << "shown" << QStringList{"2"};
        // Matches "Remark A" and "rem"; alice comes before bob.
        QTest::newRow("remark, ordered by nickname") << "rem" << QStringList{"1", "2"};
        QTest::newRow("friend id") << "77" << QStringList{"77"};
        // Unescaped, the percent sign would match every friend instead of the one whose show name
        // contains it.
        QTest::newRow("percent is literal") << "%" << QStringList{"3"};
        QTest::newRow("underscore is literal") << "a_b" << QStringList{"3"};
        QTest::newRow("deleted not found") << "ghost" << QStringList();
    }
    void search()
    {
        QFETCH(QString, keyword);
        QFETCH(QStringList, found);
        saveJson(obj(R"({"friendId": "1", "nickName": "alice", "remarkNickName": "Remark A"})"));
        saveJson(obj(R"({"friendId": "2", "nickName": "bob", "showNickName": "Shown", "remarkNickName": "rem"})"));
        saveJson(obj(R"({"friendId": "3", "nickName": "c", "showNickName": "100% a_b"})"));
        saveJson(obj(R"({"friendId": "77", "nickName": "d"})"));
        saveJson(obj(R"({"friendId": "4", "nickName": "ghost", "deleted": true})"));
        // The counterpart to the underscore row: aXb would be found for a_b if the underscore
        // worked as a wildcard.
        saveJson(obj(R"({"friendId": "5", "nickName": "aXb"})"));
        QCOMPARE(
            friendIds(run([=](SqlConnection &c) { return ContactStore::searchFriendsByKeyword(c, kMe, keyword); })),
            found);
    }

    // ---- setters

    void settersMatchTheirRows()
    {
        saveJson(obj(R"({"friendId": "9", "nickName": "Bo"})"));
        saveJson(obj(R"({"friendId": "9", "nickName": "Legacy"})"), QString());
        saveJson(obj(R"({"friendId": "10", "nickName": "Cy", "groupId": 2})"));
        run([](SqlConnection &c) {
            ContactStore::updateFriendSpecialCare(c, kMe, "9", true);
            ContactStore::updateFriendDnd(c, kMe, "9", true);
            ContactStore::updateFriendTop(c, kMe, "9", true);
            ContactStore::moveFriendsToGroup(c, kMe, {"9"}, 4);
            // No group value takes the friend out of its group, here out of 2.
            ContactStore::moveFriendsToGroup(c, kMe, {"10"}, std::nullopt);
            // An empty list must touch no row. It runs last, so a call that matched everybody
            // would overwrite the groups checked below with 6.
            ContactStore::moveFriendsToGroup(c, kMe, {}, 6);
        });
        // The three flags are also set on the row with the empty account, unlike the group, which
        // is checked separately below.
        for (const QString &me : {kMe, QString()}) {
            const auto f = rawFriend("9", me);
            QVERIFY(f->isSpecialCare && f->isDnd && f->isTop);
        }
        QCOMPARE(rawFriend("9")->groupId, std::optional<qint64>(4));
        QCOMPARE(rawFriend("9", QString())->groupId, std::nullopt); // the account's rows only
        QCOMPARE(rawFriend("10")->groupId, std::nullopt);
    }

    void momentsPrivacy()
    {
        saveJson(obj(R"({"friendId": "9", "nickName": "Bo"})"));
        QList<std::pair<bool, bool>> seen;
        _db->worker().watch(
            this, {FriendsTable::tableName}, [](SqlConnection &c) { return ContactStore::getFriend(c, kMe, "9"); },
            [&](const std::optional<FriendEntity> &f) {
                // The friend is read as an optional, and a delivery without a row is not recorded.
                if (f)
                    seen << std::pair(f->noAllowHimLook, f->noLookHim);
            });
        // The first delivery has to be in before the first update, so that each update adds
        // exactly one entry to seen.
        QTRY_COMPARE(seen.size(), 1);
        LogCapture log;
        // Passing no value leaves that setting as it is, so noAllowHimLook stays false while
        // noLookHim turns true.
        run([](SqlConnection &c) { ContactStore::updateFriendMomentsPrivacy(c, kMe, "9", std::nullopt, true); });
        QTRY_COMPARE(seen.size(), 2);
        QCOMPARE(seen.last(), std::pair(false, true));
        run([](SqlConnection &c) { ContactStore::updateFriendMomentsPrivacy(c, kMe, "9", true, false); });
        QTRY_COMPARE(seen.size(), 3);
        QCOMPARE(seen.last(), std::pair(true, false));
        QCOMPARE(log.count(QStringLiteral("====== DB.updateFriendMomentsPrivacy: START. userId=5, friendId=9, "
                                          "noAllowHimLook=null, noLookHim=true ======")),
                 1);
        // Both calls set noLookHim but only the second sets noAllowHimLook, hence two lines here
        // and one for the other. A setting without a value is not written at all.
        QCOMPARE(log.count(QStringLiteral("====== DB.updateFriendMomentsPrivacy noLookHim rows updated: 1 ======")), 2);
        QCOMPARE(
            log.count(QStringLiteral("====== DB.updateFriendMomentsPrivacy noAllowHimLook rows updated: 1 ======")), 1);
    }

    void remarkPropagation_data()
    {
        QTest::addColumn<QString>("remark");
        QTest::addColumn<QString>("sessionName");
        QTest::newRow("remark") << "Bobby" << "Bobby";
        // The session needs some name to show, so it takes the nickname, while the remark itself
        // is stored as an empty text.
        QTest::newRow("empty remark falls back to nickname") << "" << "Bo";
    }
    void remarkPropagation()
    {
        QFETCH(QString, remark);
        QFETCH(QString, sessionName);
        saveJson(obj(R"({"friendId": "9", "nickName": "Bo", "remarkNickName": "old"})"));
        insert(rows::session(kMe, "p2p_5_9", {.targetId = "9", .name = "old name"}));
        // A session with an empty account counts as the user's own and is renamed too.
        insert(rows::session(QString(), "legacy_9", {.targetId = "9", .name = "old name"}));
        // Has the same target id but is a group chat by its id, so its name must stay. The session
        // of account 6 below must stay as well.
        insert(rows::session(kMe, "group_9", {.targetId = "9", .name = "old name"}));
        insert(rows::session("6", "p2p_6_9", {.targetId = "9", .name = "old name"}));
        // The remark is copied into the friend's member row in each group, so more than one group
        // is needed to see that all copies change.
        for (const char *group : {"g1", "g2"})
            insert(rows::member(kMe, group, "9", {.remarkNickName = "old"}));
        run([=](SqlConnection &c) { ContactStore::updateFriendRemark(c, kMe, "9", remark); });
        QCOMPARE(rawFriend("9")->remarkNickName, OptText(remark));
        for (const GroupMemberEntity &m :
             run([](SqlConnection &c) { return selectRows<GroupMembersTable>(c, ""); }))
            QCOMPARE(m.remarkNickName, OptText(remark));
        QStringList names;
        for (const SessionEntity &s :
             run([](SqlConnection &c) { return selectRows<SessionsTable>(c, "ORDER BY \"session_id\""); }))
            names << s.sessionId + u'=' + s.name;
        QCOMPARE(names, (QStringList{"group_9=old name", "legacy_9=" + sessionName, "p2p_5_9=" + sessionName,
                                     "p2p_6_9=old name"}));
    }

    // ---- friend groups

    void friendGroups()
    {
        run([](SqlConnection &c) {
            // Saved as B, A, C with sort numbers 2, 1, 3, so the expected A, B, C shows that the
            // number decides and not the order of saving.
            for (const auto &[id, name, sortNo] :
                 std::vector<std::tuple<qint64, const char *, qint64>>{{1, "B", 2}, {2, "A", 1}, {3, "C", 3}})
                ContactStore::saveFriendGroup(c, rows::friendGroup(kMe, id, QString::fromUtf8(name), sortNo));
        });
        saveJson(obj(R"({"friendId": "9", "nickName": "Bo", "groupId": 1})"));
        saveJson(obj(R"({"friendId": "10", "nickName": "Cy", "groupId": 3})"));
        QList<QStringList> seen;
        _db->worker().watch(
            this, {FriendGroupsTable::tableName},
            [](SqlConnection &c) { return ContactStore::getAllFriendGroups(c, kMe); },
            [&](const QList<FriendGroupEntity> &rows) {
                QStringList names;
                for (const FriendGroupEntity &g : rows)
                    names << g.groupName;
                seen << names;
            });
        QTRY_COMPARE(seen, (QList<QStringList>{{"A", "B", "C"}}));
        run([](SqlConnection &c) { ContactStore::deleteFriendGroup(c, kMe, 1); });
        QTRY_COMPARE(seen.size(), 2);
        QCOMPARE(seen.last(), (QStringList{"A", "C"}));
        // Deleting a group leaves its friends in place without a group; the friend in group 3
        // keeps its own.
        QCOMPARE(rawFriend("9")->groupId, std::nullopt);
        QCOMPARE(rawFriend("10")->groupId, std::optional<qint64>(3));
    }

    // ---- blacklist

    void blacklistAddFillsNameAndAvatar_data()
    {
        QTest::addColumn<QString>("friendJson");
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<QString>("givenName");
        // Holds the part after "9=", that is "name|thumbnail".
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing to fill from") << "" << "" << "" << "|";
        // A name passed to the call replaces the stored one; an empty one, in the next row, leaves
        // it.
        QTest::newRow("given name wins") << "" << "Stored" << "Given" << "Given|";
        QTest::newRow("stored name kept") << "" << "Stored" << "" << "Stored|";
        QTest::newRow("friend remark")
            << R"({"friendId": "9", "nickName": "N", "showNickName": "S", "remarkNickName": "R", "headImage": "f.png"})"
            << "" << "" << "R|f.png";
        // An empty remark is passed over in favour of the show name, and without that the nickname
        // is used. The friend's avatar is taken in the same way.
        QTest::newRow("friend show name when remark empty")
            << R"({"friendId": "9", "nickName": "N", "showNickName": "S", "remarkNickName": "", "headImage": "f.png"})"
            << "" << "" << "S|f.png";
        QTest::newRow("friend nickname") << R"({"friendId": "9", "nickName": "N"})" << "" << "" << "N|";
    }
    void blacklistAddFillsNameAndAvatar()
    {
        QFETCH(QString, friendJson);
        QFETCH(QString, storedName);
        QFETCH(QString, givenName);
        QFETCH(QString, expected);
        // An empty column means that there is no such row, so each case seeds only what it needs.
        if (!friendJson.isEmpty())
            saveJson(obj(friendJson.toUtf8().constData()));
        if (!storedName.isEmpty())
            insert(rows::blocked(kMe, "9", storedName));
        run([=](SqlConnection &c) { ContactStore::localAddBlacklist(c, rows::blocked(kMe, "9", givenName)); });
        // Exactly one entry: adding a user who is already blocked updates the row instead of
        // adding a second.
        QCOMPARE(blacklist(), QStringList{"9=" + expected});
        QVERIFY(rawFriend("9").has_value() == !friendJson.isEmpty()); // the friend row stays
    }

    void blacklistAddRemovesPrivateSessions()
    {
        // All five are of type 1 with target 9, so the target alone must not decide. The bare id
        // and the private id with the numbers in either order go; p2p_5_90 and group_9 stay.
        for (const char *id : {"9", "p2p_5_9", "p2p_9_5", "p2p_5_90", "group_9"})
            insert(rows::session(kMe, id, {.type = 1, .targetId = "9"}));
        insert(rows::session("6", "p2p_5_9", {.targetId = "9"}));
        insert(rows::message(kMe, "m1", "p2p_5_9"));
        LogCapture log;
        run([](SqlConnection &c) {
            ContactStore::localAddBlacklist(c, rows::blocked(kMe, "9", "Bad", 10));
            // An entry without a target is skipped with a warning and must not keep the next one
            // from being saved.
            ContactStore::localAddBlacklist(c, rows::blocked(kMe, "", "Nobody"));
            ContactStore::localAddBlacklist(c, rows::blocked(kMe, "12", "Later", 20));
        });
        QCOMPARE(sessionIds(), (QStringList{"5:group_9", "5:p2p_5_90", "6:p2p_5_9"}));
        // Blocking somebody removes the conversation but keeps its messages.
        QCOMPARE(messageIds(), QStringList{"m1"});
        QCOMPARE(log.count(QStringLiteral(
                     "====== DB.localAddBlacklist WARNING: empty userId or targetUserId, skipped ======")),
            1);
        // The create times 10 and 20 given above decide the order.
        QCOMPARE(blacklist(), (QStringList{"12=Later|", "9=Bad|"})); // newest first
        run([](SqlConnection &c) { ContactStore::localRemoveBlacklist(c, kMe, "9"); });
        QCOMPARE(blacklist(), QStringList{"12=Later|"});
    }
};

// No widgets are needed here, so a core application is enough; its event loop delivers the
// watches.
QTEST_GUILESS_MAIN(TestContactStore)
#include "test_contact_store.moc"
