/*
 * Drives UserStore's functions against a store that is opened before and closed after each test,
 * then reads the rows back and compares them. Small helpers insert rows whose avatar, flags and
 * time are known in advance, so both a change and its absence can be seen. Test bodies hand
 * lambdas to run(), which passes them the connection and returns their result. Rows of a second
 * account, "4", sit beside those of kMe in several tests to show that an update stays within one
 * account.
 */
#include "core/database/user_store.h"
#include "db_test_support.h"
#include "support/rows.h"

#include <QTest>

namespace {

const QString kMe = QStringLiteral("5");
// 1000 seconds after the epoch, far behind the present: an equal updatedAt later means the row's
// time was left alone, a greater one that it was set.
const QDateTime kOld = QDateTime::fromSecsSinceEpoch(1000);

void addSession(SqlConnection &c, const QString &account, const QString &sessionId)
{
    SessionEntity s = rows::session(account, sessionId);
    s.updatedAt = kOld;
    rows::insert(c, s);
}

void addFriend(SqlConnection &c, const QString &account, const QString &friendId)
{
    FriendEntity f = rows::friendRow(account, friendId, {.headImage = QStringLiteral("old.png")});
    // Set here so that a presence update which also overwrote this flag would be noticed.
    f.onlineWeb = true;
    f.updatedAt = kOld;
    rows::insert(c, f);
}

void addMember(SqlConnection &c, const QString &account, const QString &groupId, const QString &memberId)
{
    // Starts with old.png, so a later count of new.png finds only rows the avatar update reached.
    rows::insert(c, rows::member(account, groupId, memberId, {.headImage = QStringLiteral("old.png")}));
}

} // namespace

// The shared profile cache, presence flags and avatar propagation.
class TestUserStore final : public QObject, private StoreFixture {
    Q_OBJECT


    std::optional<UserEntity> cached(const QString &id)
    {
        return run([id](SqlConnection &c) { return UserStore::getUser(c, id); });
    }

    // online and busy of every session row, as "account/session:online,busy".
    QStringList presence()
    {
        // Ids sort as text, which fixes the order of the expected lists: "12" comes before
        // "p2p_12", and that before "p2p_5_12".
        return run([](SqlConnection &c) {
            QStringList out;
            for (const auto &s : selectRows<SessionsTable>(c, "ORDER BY \"user_id\", \"session_id\""))
                out << QStringLiteral("%1/%2:%3,%4").arg(s.userId, s.sessionId).arg(s.online).arg(s.isBusy);
            return out;
        });
    }

private slots:
    // Qt Test calls this before each data row as well. The remark rows depend on a fresh store: a
    // remark left by an earlier row would survive the null saves of the last one.
    void init() { openStore(); }
    void cleanup() { closeStore(); }

    void saveUserMerges_data()
    {
        QTest::addColumn<std::optional<QString>>("firstRemark");
        QTest::addColumn<std::optional<QString>>("secondRemark");
        QTest::addColumn<std::optional<QString>>("expected");
        using T = std::optional<QString>;
        QTest::newRow("null keeps the cached remark") << T("老王") << T() << T("老王");
        QTest::newRow("a remark replaces it") << T("老王") << T("王总") << T("王总");
        QTest::newRow("null stays null") << T() << T() << T();
    }
    void saveUserMerges()
    {
        QFETCH(std::optional<QString>, firstRemark);
        QFETCH(std::optional<QString>, secondRemark);
        QFETCH(std::optional<QString>, expected);
        UserEntity first = rows::user(QStringLiteral("9"), QStringLiteral("旧"));
        first.remark = firstRemark;
        first.gender = 1;
        first.vipStatus = 2;
        run([first](SqlConnection &c) {
            // User 8 is a bystander that brings the expected row count to two; a second save of
            // user 9 that inserted instead of merging would make it three.
            UserStore::saveUser(c, rows::user(QStringLiteral("8"), QStringLiteral("别人")));
            UserStore::saveUser(c, first);
        });
        const qint64 firstId = cached(QStringLiteral("9"))->id;

        UserEntity second = rows::user(QStringLiteral("9"), QStringLiteral("新"));
        second.id = 999; // whatever the caller holds, the cached row keeps its id
        second.remark = secondRemark;
        // Zero is a real value, not a missing one, so it has to replace the stored 2, unlike a
        // null remark.
        second.vipStatus = 0;
        run([second](SqlConnection &c) { UserStore::saveUser(c, second); });

        const auto u = cached(QStringLiteral("9"));
        QCOMPARE(u->id, firstId);
        QCOMPARE(u->nickname, QStringLiteral("新"));
        QCOMPARE(u->remark, expected);
        // The second save sets no gender of its own here, yet the 1 from the first must still be
        // there.
        QCOMPARE(u->gender, OptInt(1));
        QCOMPARE(u->vipStatus, qint64(0));
        QCOMPARE(run([](SqlConnection &c) { return countRows<UsersTable>(c); }), qint64(2));
        QVERIFY(!cached(QStringLiteral("7")));
    }

    void saveUserWithoutTimeGetsOne()
    {
        UserEntity u = rows::user(QStringLiteral("9"));
        u.updatedAt = QDateTime();
        run([u](SqlConnection &c) { UserStore::saveUser(c, u); });
        QVERIFY(cached(QStringLiteral("9"))->updatedAt > kOld);
    }

    void presenceReachesFriendAndConversations()
    {
        run([](SqlConnection &c) {
            addFriend(c, kMe, QStringLiteral("12"));
            addFriend(c, QStringLiteral("4"), QStringLiteral("12"));
            // Three forms of session id lead to user 12 for account 5: both ids, the peer's alone
            // with the prefix, and the bare id. The two sessions after them, with another peer and
            // of another account, must stay at 0,0.
            addSession(c, kMe, QStringLiteral("p2p_5_12"));
            addSession(c, kMe, QStringLiteral("p2p_12"));
            addSession(c, kMe, QStringLiteral("12"));
            addSession(c, kMe, QStringLiteral("p2p_5_13"));
            addSession(c, QStringLiteral("4"), QStringLiteral("p2p_4_12"));
        });
        // Capturing starts after the seeding, as the whole list of lines is compared below.
        LogCapture log;
        run([](SqlConnection &c) { UserStore::updateUserOnlineStatus(c, kMe, QStringLiteral("12"), true, true); });
        QCOMPARE(presence(), QStringList({"4/p2p_4_12:0,0", "5/12:1,1", "5/p2p_12:1,1", "5/p2p_5_12:1,1",
                                          "5/p2p_5_13:0,0"}));
        const auto friends = run([](SqlConnection &c) { return selectRows<FriendsTable>(c, "ORDER BY \"user_id\""); });
        // Sorted by user_id, index 0 is account 4's friend row and index 1 is kMe's.
        QVERIFY(!friends[0].online);
        QVERIFY(friends[1].online && friends[1].isBusy && friends[1].onlineWeb);
        QCOMPARE(friends[1].updatedAt, kOld);
        QCOMPARE(log.lines(), QStringList({"====== AppDatabase.updateUserOnlineStatus SUCCESS: targetUserId=12, "
                                           "online=true, isBusy=true ======"}));
    }

    void presenceOfStrangerChangesNothing()
    {
        run([](SqlConnection &c) { addSession(c, kMe, QStringLiteral("p2p_5_9")); });
        LogCapture log;
        run([](SqlConnection &c) { UserStore::updateUserOnlineStatus(c, kMe, QStringLiteral("77"), true, false); });
        QCOMPARE(presence(), QStringList({"5/p2p_5_9:0,0"}));
        // Matching no row still counts as success and is logged as such.
        QCOMPARE(log.count(QStringLiteral("SUCCESS: targetUserId=77, online=true, isBusy=false")), 1);
    }

    void presenceFailureIsLoggedNotThrown()
    {
        run([](SqlConnection &c) {
            // The friend row has to exist: SQLite fires the trigger per matched row, so without it
            // the update would pass unhindered.
            addFriend(c, kMe, QStringLiteral("9"));
            addSession(c, kMe, QStringLiteral("p2p_5_9"));
            c.executeRaw("CREATE TRIGGER refuse BEFORE UPDATE ON friends BEGIN SELECT RAISE(ABORT, 'injected'); END");
        });
        LogCapture log;
        run([](SqlConnection &c) { UserStore::updateUserOnlineStatus(c, kMe, QStringLiteral("9"), true, true); });
        QCOMPARE(log.count(QStringLiteral("====== AppDatabase.updateUserOnlineStatus ERROR: injected ======")), 1);
        QCOMPARE(log.count(QStringLiteral("SUCCESS")), 0);
        // Only friends refuses updates, yet the session must also be unchanged, so no half-applied
        // presence remains.
        QCOMPARE(presence(), QStringList({"5/p2p_5_9:0,0"}));
    }

    void avatars()
    {
        run([](SqlConnection &c) {
            addFriend(c, kMe, QStringLiteral("9"));
            addFriend(c, kMe, QStringLiteral("8"));
            addFriend(c, QStringLiteral("4"), QStringLiteral("9"));
            for (const char *g : {"1", "2", "3"})
                addMember(c, kMe, QString::fromLatin1(g), QStringLiteral("9"));
            addMember(c, kMe, QStringLiteral("1"), QStringLiteral("8"));
            addMember(c, QStringLiteral("4"), QStringLiteral("1"), QStringLiteral("9"));
            UserStore::updateFriendAvatar(c, kMe, QStringLiteral("9"), QStringLiteral("new.png"));
            UserStore::updateGroupMemberGlobalAvatar(c, kMe, QStringLiteral("9"), QStringLiteral("new.png"));
        });
        const auto changed = [this](const char *table) {
            return run([table](SqlConnection &c) {
                // A table name cannot be bound as a parameter, so it is joined into the statement.
                return c
                    .queryInteger(std::string("SELECT COUNT(*) FROM \"") + table + "\" WHERE \"head_image\" = 'new.png'")
                    .value_or(0);
            });
        };
        QCOMPARE(changed("friends"), qint64(1));
        // Five member rows were added; the three of user 9 under kMe change, while user 8's and
        // account 4's keep the old picture.
        QCOMPARE(changed("group_members"), qint64(3));
        const auto mine = run([](SqlConnection &c) {
            return selectOne<FriendsTable>(c, "WHERE \"user_id\" = ? AND \"friend_id\" = '9'", kMe);
        });
        QCOMPARE(mine->headImage, QStringLiteral("new.png"));
        QCOMPARE(mine->updatedAt, kOld);
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestUserStore)
#include "test_user_store.moc"
