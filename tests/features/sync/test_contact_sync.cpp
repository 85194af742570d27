/*
 * Tests how contact and group changes from the service reach the local store, first by handing
 * response bodies straight to ContactSyncStore and then by running SyncService operations against
 * a fake HTTP service. A test seeds rows inside run, applies a response, and reads rows back in a
 * further run or as the value a run returns. The sync cursor row ties the tests together: it must
 * move only when a response was stored whole, and a missing one turns the next delta into a
 * bootstrap. init and cleanup open and close the store around each test, and several tests count
 * on starting without a cursor.
 */
#include "core/database/contact_store.h"
#include "core/database/group_store.h"
#include "core/database/session_store.h"
#include "database/db_test_support.h"
#include "features/sync/services/contact_sync_store.h"
#include "features/sync/services/sync_service.h"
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
const QString kFriendChanges = QStringLiteral("contacts/friend_changes.json");
const QString kGroupBootstrap = QStringLiteral("groups/group_bootstrap.json");
const QString kGroupChanges = QStringLiteral("groups/group_changes.json");

// Returns an empty object, without an error, for text that does not parse or whose top level is a
// list. A slip in a literal then looks like a response with no keys.
QJsonObject obj(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// Builds the nested form, in which the payload sits one level deeper under data;
// ContactSyncStore::unwrapData must make both forms equal.
QJsonObject wrapped(const QJsonObject &inner)
{
    QJsonObject o;
    o.insert(QStringLiteral("data"), inner);
    return o;
}

// The session, blacklist and event values 3, 4 and 6 are fixed and differ, so a test can tell
// whether a write to one cursor touched another. It inserts a row and does not update one, so it
// belongs in the seeding step.
void storeCursor(SqlConnection &c, qint64 friendSince, qint64 groupVersion)
{
    SyncCursorEntity row;
    row.userId = kMe;
    row.sessionSinceTime = 3;
    row.friendSinceTime = friendSince;
    row.blacklistSinceTime = 4;
    row.groupSinceVersion = groupVersion;
    row.eventSinceTime = 6;
    row.updatedAt = QDateTime::currentDateTime();
    insertRow<SyncCursorsTable>(c, row);
}

// nullopt means the account has no cursor row, which the tests keep apart from a row whose values
// are 0.
std::optional<SyncCursorEntity> cursorOf(SqlConnection &c)
{
    return selectOne<SyncCursorsTable>(c, "WHERE \"user_id\" = ?", kMe);
}

// Lists the friends of all accounts, so a delete that reaches too far or not far enough shows. Ids
// sort as text: 10:30 and 10:40 come before 10:7. A row without an account would appear as ":5".
QStringList friendKeys(SqlConnection &c)
{
    QStringList keys;
    for (const FriendEntity &f : selectRows<FriendsTable>(c, "ORDER BY \"user_id\", \"friend_id\""))
        keys << f.userId + QLatin1Char(':') + f.friendId;
    return keys;
}

QStringList pathsOf(const FakeService &service)
{
    QStringList paths;
    for (const FakeRequest &r : service.requests())
        paths << r.path;
    return paths;
}

// Not a coroutine itself: it hands on the service's task, so sync must outlive the wait. A name
// that matches none of the three comparisons runs the group delta, so a misspelt data row would
// test the wrong operation.
QCoro::Task<> runOperation(SyncService &sync, const QString &operation)
{
    if (operation == QLatin1String("contact bootstrap"))
        return sync.triggerContactsBootstrap(kMe);
    if (operation == QLatin1String("contact delta"))
        return sync.triggerContactsIncrementalSync(kMe);
    if (operation == QLatin1String("group bootstrap"))
        return sync.triggerGroupBootstrap(kMe);
    return sync.triggerGroupIncrementalSync(kMe);
}

} // namespace

// Outside the class: moc loses a class whose raw strings hold unbalanced braces.
static const QByteArray kTruncated = QByteArrayLiteral("{\"code\":0,\"data\":{\"friends");

class TestContactSync final : public QObject, private StoreFixture {
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around each data row as well as each plain test, so every row
    // begins with a newly opened store.
    void init() { openStore(); }
    void cleanup() { closeStore(); }

    // ---- contact delta, store side

    void contactChangesApplied_data()
    {
        QTest::addColumn<bool>("wrap");
        QTest::newRow("bare") << false;
        QTest::newRow("under data") << true;
    }
    void contactChangesApplied()
    {
        QFETCH(bool, wrap);
        const QJsonObject response = wrap ? wrapped(wire::object(kFriendChanges)) : wire::object(kFriendChanges);
        run([&](SqlConnection &c) {
            storeCursor(c, 100, 0);
            // Friend 7 sits in friend group 7, while 5 and 6 sit in group 8, so removing group 7
            // touches a friend that itself stays.
            for (const char *id : {"5", "6", "7"})
                rows::insert(c, rows::friendRow(kMe, QString::fromLatin1(id), {.groupId = id[0] == '7' ? 7 : 8}));
            // Rows with an empty account and the 5 of account 99 lie next to the account's own
            // rows, to mark the limits of the delete.
            rows::insert(c, rows::friendRow(QString(), QStringLiteral("5")));
            rows::insert(c, rows::friendRow(QString(), QStringLiteral("6")));
            rows::insert(c, rows::friendRow(QStringLiteral("99"), QStringLiteral("5")));
            for (qint64 g : {0, 7, 8})
                rows::insert(c, rows::friendGroup(kMe, g));
            // The 100 repeats the stored cursor. It is the value that gets written when the
            // response carries no usable next value, as contactNextCursor shows.
            ContactSyncStore::applyContactChanges(c, kMe, ContactSyncStore::unwrapData(response), 100);
        });

        // A failed QVERIFY or QCOMPARE inside a lambda returns from the lambda only; the test
        // function goes on after run, already marked as failed. Lambdas that return a value
        // therefore leave the checking to the caller.
        run([&](SqlConnection &c) {
            const auto cursor = cursorOf(c);
            QVERIFY(cursor);
            QCOMPARE(cursor->friendSinceTime, 900);
            QCOMPARE(cursor->blacklistSinceTime, 4); // only the friend cursor moves
            QCOMPARE(cursor->groupSinceVersion, 0);

            // 5 and 6 go for the account and for rows without an account; another account's 5 stays.
            QCOMPARE(friendKeys(c), QStringList({"10:30", "10:40", "10:7", "99:5"}));
            QCOMPARE(ContactStore::getFriend(c, kMe, QStringLiteral("40"))->groupId, 12);
            // Friend group 7 went, so its friend fell back to the default group.
            QCOMPARE(ContactStore::getFriend(c, kMe, QStringLiteral("7"))->groupId, std::nullopt);

            QStringList groups;
            for (const FriendGroupEntity &g : ContactStore::getAllFriendGroups(c, kMe))
                groups << QStringLiteral("%1:%2:%3").arg(g.groupId).arg(g.groupName).arg(g.sortNo);
            // Sorted as text so that the store's order plays no part in the check; group 12
            // therefore lands between 0 and 8.
            groups.sort();
            QCOMPARE(groups, QStringList({"0:g0:0", "12:Work:3", "8:g8:0"}));
        });
    }

    void contactNextCursor_data()
    {
        QTest::addColumn<QByteArray>("changes");
        QTest::addColumn<qint64>("expected");
        // Only a whole JSON number is taken as the new cursor. Text, a fraction, null and a
        // missing key leave the passed 100 in place, so the next delta would ask from the same
        // point again.
        QTest::newRow("integer") << QByteArray(R"({"nextSinceTime": 500})") << qint64(500);
        QTest::newRow("text") << QByteArray(R"({"nextSinceTime": "500"})") << qint64(100);
        QTest::newRow("decimal") << QByteArray(R"({"nextSinceTime": 500.5})") << qint64(100);
        QTest::newRow("null") << QByteArray(R"({"nextSinceTime": null})") << qint64(100);
        QTest::newRow("absent") << QByteArray("{}") << qint64(100);
    }
    void contactNextCursor()
    {
        QFETCH(QByteArray, changes);
        QFETCH(qint64, expected);
        // No cursor row is seeded, so the 100 read back in the fallback rows must have been
        // written from the last argument.
        const qint64 stored = run([&](SqlConnection &c) {
            ContactSyncStore::applyContactChanges(c, kMe, obj(changes), 100);
            return ContactSyncStore::friendSinceTime(c, kMe);
        });
        QCOMPARE(stored, expected);
    }

    void contactChangesOfWrongShapeRollBack_data()
    {
        QTest::addColumn<QByteArray>("changes");
        // Both bodies pair a valid delete of friend 5 and a valid next cursor with one malformed
        // part, so a partial write would be visible.
        QTest::newRow("deletedGroupIds not a list")
            << QByteArray(R"({"nextSinceTime": 900, "deletedFriendIds": [5], "deletedGroupIds": "7"})");
        QTest::newRow("friend group not an object")
            << QByteArray(R"({"nextSinceTime": 900, "deletedFriendIds": [5], "updatedGroups": [3]})");
    }
    void contactChangesOfWrongShapeRollBack()
    {
        QFETCH(QByteArray, changes);
        // Seeded in a run of its own, so that undoing the failing run cannot take the seed with
        // it.
        run([](SqlConnection &c) {
            storeCursor(c, 100, 0);
            rows::insert(c, rows::friendRow(kMe, QStringLiteral("5")));
        });
        // A wrong shape throws instead of being skipped, and whatever was written before the throw
        // must be gone: friend 5 is still there and the cursor stays at 100 rather than 900.
        QVERIFY_THROWS_EXCEPTION(std::exception, run([&](SqlConnection &c) {
                                     ContactSyncStore::applyContactChanges(c, kMe, obj(changes), 100);
                                 }));
        run([](SqlConnection &c) {
            QCOMPARE(ContactSyncStore::friendSinceTime(c, kMe), 100);
            QCOMPARE(friendKeys(c), QStringList({"10:5"}));
        });
    }

    // ---- contact bootstrap cursor

    void contactBootstrapCursorOnNewAccount()
    {
        // The cursor is taken from the clock, so the test brackets the write with two readings
        // instead of expecting a fixed number.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const auto cursor = run([](SqlConnection &c) {
            ContactSyncStore::writeContactBootstrapCursor(c, kMe);
            return cursorOf(c);
        });
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(cursor);
        QVERIFY(cursor->friendSinceTime >= before && cursor->friendSinceTime <= after);
        QVERIFY(cursor->blacklistSinceTime >= before && cursor->blacklistSinceTime <= after);
        QCOMPARE(cursor->sessionSinceTime, 0);
        QCOMPARE(cursor->groupSinceVersion, 0);
        QCOMPARE(cursor->eventSinceTime, 0);
    }

    void contactBootstrapCursorKeepsOtherColumns()
    {
        const auto cursor = run([](SqlConnection &c) {
            // Starts from an existing row with friend cursor 0: the write must update that row and
            // leave the session, group and event values alone.
            storeCursor(c, 0, 35);
            ContactSyncStore::writeContactBootstrapCursor(c, kMe);
            return cursorOf(c);
        });
        QVERIFY(cursor->friendSinceTime > 0);
        QCOMPARE(cursor->sessionSinceTime, 3);
        QCOMPARE(cursor->groupSinceVersion, 35);
        QCOMPARE(cursor->eventSinceTime, 6);
    }

    // ---- group bootstrap, store side

    void groupBootstrapVersion_data()
    {
        QTest::addColumn<bool>("hasRow");
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<qint64>("expected");
        // A missing or zero version becomes 1, while one such as 35 is kept. A cursor has to exist
        // after a bootstrap, since a group delta without a cursor row loads the full list again.
        QTest::newRow("no row") << false << qint64(0) << qint64(1);
        QTest::newRow("version 0") << true << qint64(0) << qint64(1);
        QTest::newRow("version 35") << true << qint64(35) << qint64(35);
    }
    void groupBootstrapVersion()
    {
        QFETCH(bool, hasRow);
        QFETCH(qint64, stored);
        QFETCH(qint64, expected);
        const QJsonArray groups = ContactSyncStore::bootstrapGroups(wire::object(kGroupBootstrap));
        run([&](SqlConnection &c) {
            if (hasRow)
                storeCursor(c, 100, stored);
            // The conversation is seeded without a name or avatar before the bootstrap, because
            // the test checks that both are filled in from group 2.
            rows::insert(c, rows::session(kMe, QStringLiteral("group_2"), {.targetId = QStringLiteral("2")}));
            ContactSyncStore::applyGroupBootstrap(c, kMe, groups);
        });
        run([&](SqlConnection &c) {
            const auto cursor = cursorOf(c);
            QCOMPARE(cursor->groupSinceVersion, expected);
            // With no earlier row the new one leaves the friend cursor at 0, so a later contact
            // delta still starts with its own bootstrap.
            QCOMPARE(cursor->friendSinceTime, hasRow ? 100 : 0);
            QCOMPARE(GroupStore::getAllGroups(c, kMe).size(), 2);
            // The later duplicate wins, whole.
            const auto one = GroupStore::getGroupSummary(c, kMe, QStringLiteral("1"));
            QCOMPARE(one->name, QStringLiteral("One again"));
            QVERIFY(one->isTop);
            const auto session = SessionStore::getSession(c, kMe, QStringLiteral("group_2"));
            QCOMPARE(session->name, QStringLiteral("Two"));
            QCOMPARE(session->avatar, QStringLiteral("two.png"));
        });
    }

    // ---- group delta, store side

    void groupChangesApplied_data()
    {
        QTest::addColumn<bool>("wrap");
        QTest::newRow("bare") << false;
        QTest::newRow("under data") << true;
    }
    void groupChangesApplied()
    {
        QFETCH(bool, wrap);
        const QJsonObject response = wrap ? wrapped(wire::object(kGroupChanges)) : wire::object(kGroupChanges);
        run([&](SqlConnection &c) {
            storeCursor(c, 100, 40);
            // Group 9 exists for two accounts and group 8 for none, so the delta has to create one
            // group and retire another without crossing accounts.
            GroupStore::updateGroupSummaryFromMap(c, kMe, QStringLiteral("9"), obj(R"({"id": 9, "name": "Nine"})"));
            GroupStore::updateGroupSummaryFromMap(c, QStringLiteral("99"), QStringLiteral("9"), obj(R"({"id": 9})"));
            rows::insert(c, rows::session(kMe, QStringLiteral("group_8"), {.targetId = QStringLiteral("8")}));
            rows::insert(c, rows::session(kMe, QStringLiteral("group_9"), {.targetId = QStringLiteral("9")}));
            ContactSyncStore::applyGroupChanges(c, kMe, ContactSyncStore::unwrapData(response), 40);
        });
        run([&](SqlConnection &c) {
            const auto cursor = cursorOf(c);
            QCOMPARE(cursor->groupSinceVersion, 41);
            QCOMPARE(cursor->friendSinceTime, 100);

            const auto eight = GroupStore::getGroupSummary(c, kMe, QStringLiteral("8"));
            QVERIFY(eight);
            QCOMPARE(eight->ownerId, QStringLiteral("2"));
            QCOMPARE(eight->name, QStringLiteral("Eight"));
            QCOMPARE(eight->showGroupName, QStringLiteral("Eight shown"));
            QVERIFY(eight->isTop);  // the number 1
            QVERIFY(eight->isDnd);  // the text "1"
            QVERIFY(eight->isMuted);
            QVERIFY(!eight->quit); // the text "true" is not "1"
            QCOMPARE(eight->memberVersion, 17);
            QCOMPARE(eight->groupLevel, 2);
            QCOMPARE(eight->isBfType, 1);
            QVERIFY(eight->isAllMuted);
            QVERIFY(!eight->isAllowInvite);
            QVERIFY(eight->isAllowShareCard); // default true
            QCOMPARE(eight->remarkGroupName, std::nullopt);
            const auto session = SessionStore::getSession(c, kMe, QStringLiteral("group_8"));
            // The conversation takes showGroupName, "Eight shown", and not the plain name "Eight".
            QCOMPARE(session->name, QStringLiteral("Eight shown"));
            QCOMPARE(session->avatar, QStringLiteral("small.png"));

            // Removed: marked quit, row and conversation kept; another account's row untouched.
            const auto nine = GroupStore::getGroupSummary(c, kMe, QStringLiteral("9"));
            QVERIFY(nine);
            QVERIFY(nine->quit);
            QCOMPARE(nine->name, QStringLiteral("Nine"));
            QVERIFY(SessionStore::getSession(c, kMe, QStringLiteral("group_9")));
            QVERIFY(!GroupStore::getGroupSummary(c, QStringLiteral("99"), QStringLiteral("9"))->quit);
        });
    }

    void groupNextVersionAsTextKeepsOld()
    {
        // The text "12" is not read as a version, so the passed 40 is written. Taking it would
        // move the cursor backwards and ask for old changes again.
        const qint64 version = run([](SqlConnection &c) {
            storeCursor(c, 100, 40);
            ContactSyncStore::applyGroupChanges(c, kMe, obj(R"({"nextSinceVersion": "12"})"), 40);
            return ContactSyncStore::groupSinceVersion(c, kMe);
        });
        QCOMPARE(version, 40);
    }

    // ---- the operations against the service

    void contactDeltaWithoutCursorBootstraps_data()
    {
        QTest::addColumn<bool>("hasRow");
        QTest::newRow("no cursor row") << false;
        QTest::newRow("friend cursor 0") << true;
    }
    void contactDeltaWithoutCursorBootstraps()
    {
        QFETCH(bool, hasRow);
        RestFixture f;
        f.service.on("GET", QStringLiteral("/friend/bootstrap"), [](const FakeRequest &) {
            return FakeResponse::envelope(0, obj(R"({"friends": [{"id": 30, "nickName": "Thirty"}]})"));
        });
        // Both endpoints have an answer, so the request list, and not a failed call, shows which
        // one was chosen. A friend cursor of 0 counts as no cursor even though the row exists.
        f.service.on("GET", QStringLiteral("/friend/changes"),
                     [](const FakeRequest &) { return FakeResponse::envelope(0, QJsonObject()); });
        if (hasRow)
            run([](SqlConnection &c) { storeCursor(c, 0, 40); });
        SyncService sync(*_db);
        testing::waitFor(sync.triggerContactsIncrementalSync(kMe));

        QCOMPARE(pathsOf(f.service), QStringList({"/friend/bootstrap"}));
        const auto cursor = run([](SqlConnection &c) { return cursorOf(c); });
        QVERIFY(cursor && cursor->friendSinceTime > 0 && cursor->blacklistSinceTime > 0);
        // The bootstrap writes into an existing row, so a group version of 40 survives; a new row
        // starts at 0.
        QCOMPARE(cursor->groupSinceVersion, hasRow ? 40 : 0);
        QVERIFY(run([](SqlConnection &c) { return ContactStore::getFriend(c, kMe, QStringLiteral("30")); }));
    }

    void contactDeltaAgainstService_data()
    {
        QTest::addColumn<bool>("wrap");
        QTest::newRow("bare") << false;
        QTest::newRow("under data") << true;
    }
    void contactDeltaAgainstService()
    {
        QFETCH(bool, wrap);
        RestFixture f;
        const QJsonObject changes = wrap ? wrapped(wire::object(kFriendChanges)) : wire::object(kFriendChanges);
        // changes is captured by value, so the handler holds its own copy whenever the request
        // arrives.
        f.service.on("GET", QStringLiteral("/friend/changes"),
                     [changes](const FakeRequest &) { return FakeResponse::envelope(0, changes); });
        run([](SqlConnection &c) {
            storeCursor(c, 100, 40);
            rows::insert(c, rows::friendRow(kMe, QStringLiteral("5")));
        });
        // Has to exist before the operation starts, or the log lines counted below would be
        // missed.
        LogCapture log;
        SyncService sync(*_db);
        testing::waitFor(sync.triggerContactsIncrementalSync(kMe));

        QCOMPARE(f.service.requests().size(), 1);
        // value(0) gives a default request if none was made, so the comparison fails instead of
        // reading past the end. The stored cursor must go out as sinceTime.
        QCOMPARE(f.service.requests().value(0).queryValue(QStringLiteral("sinceTime")), QStringLiteral("100"));
        QCOMPARE(run([](SqlConnection &c) { return ContactSyncStore::friendSinceTime(c, kMe); }), 900);
        QCOMPARE(run([](SqlConnection &c) { return friendKeys(c); }), QStringList({"10:30", "10:40"}));
        QCOMPARE(log.count(QStringLiteral("====== SyncService.triggerContactsIncrementalSync SUCCESS ======")), 1);
    }

    void contactBootstrapWithNullData()
    {
        RestFixture f;
        f.service.on("GET", QStringLiteral("/friend/bootstrap"),
                     [](const FakeRequest &) { return FakeResponse::envelope(0, QJsonValue::Null); });
        LogCapture log;
        SyncService sync(*_db);
        testing::waitFor(sync.triggerContactsBootstrap(kMe));
        // Null data is not an empty contact list: no cursor is written, so the next delta
        // bootstraps again.
        QVERIFY(!run([](SqlConnection &c) { return cursorOf(c); }));
        QCOMPARE(log.count(QStringLiteral("====== SyncService.triggerContactsBootstrap API response is null ======")), 1);
    }

    void contactBootstrapSnapshotFailureKeepsCursor()
    {
        RestFixture f;
        f.service.on("GET", QStringLiteral("/friend/bootstrap"), [](const FakeRequest &) {
            // Friend 30 is well formed and only blacklist is not a list. The snapshot counts as
            // one unit, so friend 30 must not remain stored either.
            return FakeResponse::envelope(0, obj(R"({"friends": [{"id": 30}], "blacklist": "x"})"));
        });
        LogCapture log;
        SyncService sync(*_db);
        testing::waitFor(sync.triggerContactsBootstrap(kMe));
        QVERIFY(!run([](SqlConnection &c) { return cursorOf(c); }));
        QVERIFY(run([](SqlConnection &c) { return friendKeys(c); }).isEmpty());
        QCOMPARE(log.count(QStringLiteral("====== SyncService.triggerContactsBootstrap ERROR: ")), 1);
    }

    void failuresStayInside_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("path");
        QTest::addColumn<FakeResponse>("answer");
        // Each of the four operations gets the same four general failures, which makes 16 rows.
        // Three more rows put a malformed body into a good envelope, 19 in all.
        const QList<QPair<QString, QString>> operations = {
            {QStringLiteral("contact bootstrap"), QStringLiteral("/friend/bootstrap")},
            {QStringLiteral("contact delta"), QStringLiteral("/friend/changes")},
            {QStringLiteral("group bootstrap"), QStringLiteral("/group/bootstrap")},
            {QStringLiteral("group delta"), QStringLiteral("/group/changes")},
        };
        for (const auto &[operation, path] : operations) {
            const QByteArray name = operation.toUtf8();
            QTest::newRow(name + ", dropped") << operation << path << FakeResponse::drop();
            QTest::newRow(name + ", envelope error")
                << operation << path << FakeResponse::envelope(500, QJsonValue::Null, QStringLiteral("boom"));
            QTest::newRow(name + ", list data") << operation << path << FakeResponse::envelope(0, QJsonArray{1});
            QTest::newRow(name + ", truncated")
                << operation << path << FakeResponse::text(kTruncated, "application/json");
        }
        QTest::newRow("contact delta, friends not a list")
            << QStringLiteral("contact delta") << QStringLiteral("/friend/changes")
            << FakeResponse::envelope(0, obj(R"({"nextSinceTime": 900, "updatedFriends": 3})"));
        QTest::newRow("group delta, group not an object")
            << QStringLiteral("group delta") << QStringLiteral("/group/changes")
            << FakeResponse::envelope(0, obj(R"({"nextSinceVersion": 50, "updatedGroups": ["x"]})"));
        // The first group is valid and the second is the number 2; nothing may be stored, not even
        // group 1.
        QTest::newRow("group bootstrap, group not an object")
            << QStringLiteral("group bootstrap") << QStringLiteral("/group/bootstrap")
            << FakeResponse::envelope(0, obj(R"({"groups": [{"id": 1}, 2]})"));
    }
    void failuresStayInside()
    {
        QFETCH(QString, operation);
        QFETCH(QString, path);
        QFETCH(FakeResponse, answer);
        RestFixture f;
        f.service.on("GET", path, [answer](const FakeRequest &) { return answer; });
        // The cursors are above 0 on purpose: with a friend cursor of 0 the contact delta would
        // ask the bootstrap path and never reach the path under test.
        run([](SqlConnection &c) { storeCursor(c, 100, 40); });
        // Read back from the store rather than built by hand, so both sides of the later
        // comparison have gone through the same conversion.
        const auto before = run([](SqlConnection &c) { return cursorOf(c); });
        LogCapture log;
        SyncService sync(*_db);
        testing::waitFor(runOperation(sync, operation)); // would rethrow a failure

        // A dropped link may be tried again by the client; nothing else is asked.
        const QStringList paths = pathsOf(f.service);
        QVERIFY(!paths.isEmpty());
        QCOMPARE(paths.count(path), paths.size());
        QCOMPARE(run([](SqlConnection &c) { return cursorOf(c); }), before);
        QVERIFY(run([](SqlConnection &c) { return GroupStore::getAllGroups(c, kMe); }).isEmpty());
        // A call that was tried again still ends in one error line, not one per attempt.
        QCOMPARE(log.count(QStringLiteral(" ERROR: ")), 1);
    }

    void emptyGroupBootstrapIsAskedAgain()
    {
        RestFixture f;
        f.service.on("GET", QStringLiteral("/group/bootstrap"), [](const FakeRequest &) {
            // A null list counts like an empty one, and a bootstrap with no groups writes no
            // cursor. The second call is a delta, yet it asks the bootstrap path again for that
            // reason.
            return FakeResponse::envelope(0, obj(R"({"data": {"createdGroups": [], "joinedGroups": null}})"));
        });
        SyncService sync(*_db);
        testing::waitFor(sync.triggerGroupBootstrap(kMe));
        QVERIFY(!run([](SqlConnection &c) { return cursorOf(c); }));
        testing::waitFor(sync.triggerGroupIncrementalSync(kMe));
        QCOMPARE(pathsOf(f.service), QStringList({"/group/bootstrap", "/group/bootstrap"}));
    }

    void groupBootstrapAgainstService()
    {
        RestFixture f;
        const QJsonObject snapshot = wire::object(kGroupBootstrap);
        f.service.on("GET", QStringLiteral("/group/bootstrap"),
                     [snapshot](const FakeRequest &) { return FakeResponse::envelope(0, snapshot); });
        LogCapture log;
        SyncService sync(*_db);
        testing::waitFor(sync.triggerGroupBootstrap(kMe));
        QCOMPARE(run([](SqlConnection &c) { return ContactSyncStore::groupSinceVersion(c, kMe); }), 1);
        QCOMPARE(run([](SqlConnection &c) { return GroupStore::getAllGroups(c, kMe); }).size(), 2);
        // The log counts the entries of the snapshot, 4, before repeated ids merge into the 2
        // stored groups.
        QCOMPARE(log.count(QStringLiteral("====== SyncService.triggerGroupBootstrap saving 4 groups ======")), 1);
    }

    void groupDeltaAgainstService()
    {
        RestFixture f;
        const QJsonObject changes = wrapped(wire::object(kGroupChanges));
        f.service.on("GET", QStringLiteral("/group/changes"),
                     [changes](const FakeRequest &) { return FakeResponse::envelope(0, changes); });
        run([](SqlConnection &c) {
            storeCursor(c, 100, 40);
            GroupStore::updateGroupSummaryFromMap(c, kMe, QStringLiteral("9"), obj(R"({"id": 9})"));
        });
        SyncService sync(*_db);
        testing::waitFor(sync.triggerGroupIncrementalSync(kMe));
        // The stored 40 goes out as the starting version, and 41 from the response replaces it.
        QCOMPARE(f.service.requests().value(0).queryValue(QStringLiteral("sinceVersion")), QStringLiteral("40"));
        QCOMPARE(run([](SqlConnection &c) { return ContactSyncStore::groupSinceVersion(c, kMe); }), 41);
        QVERIFY(run([](SqlConnection &c) { return GroupStore::getGroupSummary(c, kMe, QStringLiteral("9")); })->quit);
        QVERIFY(run([](SqlConnection &c) { return GroupStore::getGroupSummary(c, kMe, QStringLiteral("8")); })->isTop);
    }

    void groupChangesOfWrongShapeRollBack()
    {
        run([](SqlConnection &c) { storeCursor(c, 100, 40); });
        QVERIFY_THROWS_EXCEPTION(std::exception, run([](SqlConnection &c) {
                                     // Group 1 in updatedGroups is well formed and the version 50
                                     // is valid, but removedGroupIds is a number and not a list.
                                     // Neither the group nor the version may stay behind.
                                     ContactSyncStore::applyGroupChanges(
                                         c, kMe, obj(R"({"nextSinceVersion": 50, "updatedGroups": [{"id": 1}], "removedGroupIds": 9})"), 40);
                                 }));
        run([](SqlConnection &c) {
            QCOMPARE(ContactSyncStore::groupSinceVersion(c, kMe), 40);
            QVERIFY(GroupStore::getAllGroups(c, kMe).isEmpty());
        });
    }
};

QTEST_MAIN(TestContactSync)
#include "test_contact_sync.moc"
