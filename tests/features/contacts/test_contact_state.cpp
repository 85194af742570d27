/*
 * Exercises the live contact lists and the contact badge against a fixture that holds a database
 * and a session. The list tests seed rows on the database worker, sign an account in and wait for
 * the provider values to follow. The badge tests emit socket frames on the shared WebSocketManager
 * and read the counts straight afterwards. Both halves hang on the signed-in account, so switching
 * it or signing out has to replace or clear what the providers hold.
 */
#include "core/network/web_socket_manager.h"
#include "features/contacts/providers/contact_badge_notifier.h"
#include "features/contacts/providers/contacts_provider.h"
#include "support/rows.h"
#include "support/session_fixture.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// The badge frames below spell this id as "5" in raw JSON, so the two have to change together.
const QString kMe = QStringLiteral("5");

// -1 keeps "no data yet" apart from an empty list, so a check for 0 cannot pass while a query is
// still loading.
template<typename T>
int sizeOf(const AsyncValue<QList<T>> &v)
{
    return v.hasData() ? int(v.data->size()) : -1;
}

// Text that does not parse gives an empty object, and a frame built from it would carry no cmd and
// count nothing.
QJsonObject obj(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace

// Qt Test calls init and cleanup around each slot and each data row, so every run gets a fixture
// of its own.
class TestContactState final : public QObject {
    Q_OBJECT

    std::unique_ptr<SessionFixture> f;

    // Waits for the worker, so the rows are stored when this returns. Ids join the account and a
    // counter: account 5 with 60 friends gets 5100 to 5159, account 6 with 3 gets 6100 to 6102, so
    // the accounts share no friend id.
    void seed(const QString &account, int friends)
    {
        await(f->db.worker().run([account, friends](SqlConnection &c) {
            for (int i = 0; i < friends; ++i)
                rows::insert(c, rows::friendRow(account, QStringLiteral("%1%2").arg(account).arg(100 + i)));
        }));
    }

    // Emits the manager's own signal in place of a real socket message. The checks that follow do
    // not wait, so they rely on the badge handling the frame during this call.
    static void frame(const QJsonObject &m) { emit WebSocketManager::instance().messageStream(m); }

private slots:
    void init() { f = std::make_unique<SessionFixture>(); }
    void cleanup() { f.reset(); }

    // ---- live lists

    void signedOutGivesOneEmptyValueAndNoQuery()
    {
        ProviderContainer &c = f->makeSignedOutContainer();
        ContactsProviders &p = contactsProviders(c);
        int deliveries = 0;
        QObject reader;
        // Adds 1 per value that has data, so a loading value would not count as a delivery.
        friendsStreamProvider(c).observe(&reader, [&deliveries](const FriendsValue &v) { deliveries += v.hasData(); });
        QCOMPARE(sizeOf(friendGroupsStreamProvider(c).value()), 0);
        QCOMPARE(sizeOf(blacklistsStreamProvider(c).value()), 0);
        QCOMPARE(sizeOf(groupSummariesStreamProvider(c).value()), 0);
        // The count is a real 0, not an absent value, which readers could mistake for loading.
        QCOMPARE(defaultFriendsCountStreamProvider(c).value().data, std::optional<qint64>(0));
        // Gives a wrongly opened query time to answer; without the pause a second delivery could
        // come after the check.
        QTest::qWait(50);
        QCOMPARE(deliveries, 1);
        QCOMPARE(p.queriesOpened(), 0);
    }

    void accountSwitchReopensQueriesAndKeepsTheLimit()
    {
        ProviderContainer &c = f->makeSignedOutContainer();
        // Both accounts are stored before anyone signs in, so a mix-up between them would show in
        // the sizes 60 and 3.
        seed(kMe, 60);
        seed(QStringLiteral("6"), 3);
        SessionFixture::signIn(c, kMe);
        StateProvider<FriendsValue> &friends = friendsStreamProvider(c);
        StateProvider<FriendCountValue> &count = defaultFriendsCountStreamProvider(c);
        // The starting limit of 50 cuts the list short of the 60 stored friends, while the count
        // ignores the limit and says 60.
        QTRY_COMPARE(sizeOf(friends.value()), 50);
        QTRY_COMPARE(count.value().data, std::optional<qint64>(60));

        friendLimitProvider(c).setValue(100);
        // The rows on screen stay readable while the longer query runs.
        QCOMPARE(sizeOf(friends.value()) == 50 || friends.value().isLoading(), true);
        // The new limit of 100 exceeds what is stored, so all 60 rows arrive.
        QTRY_COMPARE(sizeOf(friends.value()), 60);

        SessionFixture::signIn(c, QStringLiteral("6"));
        // Right after the switch the value may be loading or may already hold the three new rows;
        // both are accepted because the query answers in its own time.
        QVERIFY(friends.value().isLoading() || sizeOf(friends.value()) == 3);
        QVERIFY(!friends.value().data || friends.value().data->size() != 60); // never the other account's rows
        QTRY_COMPARE(sizeOf(friends.value()), 3);
        QTRY_COMPARE(count.value().data, std::optional<qint64>(3));
        // The limit belongs to the session and not to an account, so the raised value outlives the
        // switch and, further down, the sign-out.
        QCOMPARE(friendLimitProvider(c).value(), 100);

        currentUserProvider(c).setState(std::nullopt);
        // A plain comparison without waiting: after sign-out the empty list has to be in place at
        // once, not after another query.
        QCOMPARE(sizeOf(friends.value()), 0);
        QCOMPARE(count.value().data, std::optional<qint64>(0));
        QCOMPARE(friendLimitProvider(c).value(), 100);
    }

    void supersededResultIsDropped()
    {
        ProviderContainer &c = f->makeSignedOutContainer();
        seed(kMe, 2);
        SessionFixture::signIn(c, kMe);
        StateProvider<FriendsValue> &friends = friendsStreamProvider(c);
        // Switched before the first account's query could answer.
        SessionFixture::signIn(c, QStringLiteral("6"));
        // Account 6 has no rows, so the only size expected is 0. A 2 in this list would be the
        // first account's late answer.
        QList<int> seen;
        QObject reader;
        friends.observe(&reader, [&seen](const FriendsValue &v) {
            if (v.hasData())
                seen << int(v.data->size());
        });
        // Leaves the abandoned query enough time to answer, as its result has to be ignored and
        // not merely be slow.
        QTest::qWait(100);
        QCOMPARE(seen, QList<int>{0});
    }

    void groupsInTextOrderPinnedFirst()
    {
        ProviderContainer &c = f->makeSignedOutContainer();
        await(f->db.worker().run([](SqlConnection &sql) {
            // The ids have different lengths on purpose: as text "10" comes before "2", as numbers
            // it would come last.
            for (const char *id : {"9", "10", "2"})
                rows::insert(sql, rows::group(kMe, QString::fromLatin1(id)));
            GroupSummaryEntity top = rows::group(kMe, QStringLiteral("77"));
            top.isTop = true;
            rows::insert(sql, top);
            // The group that was quit must not appear, which is why the wait below is for 4 of the
            // 5 stored groups.
            rows::insert(sql, rows::group(kMe, QStringLiteral("1"), {.quit = true}));
        }));
        SessionFixture::signIn(c, kMe);
        StateProvider<GroupSummariesValue> &groups = groupSummariesStreamProvider(c);
        QTRY_COMPARE(sizeOf(groups.value()), 4);
        QStringList ids;
        for (const GroupSummaryEntity &g : *groups.value().data)
            ids << g.groupId;
        // 77 leads because it is pinned, although it sorts after "2" and before "9" as text.
        QCOMPARE(ids, (QStringList{"77", "10", "2", "9"}));
    }

    void localWriteReachesEveryReader()
    {
        ProviderContainer &c = f->makeSignedOutContainer();
        seed(kMe, 2);
        SessionFixture::signIn(c, kMe);
        StateProvider<FriendsValue> &friends = friendsStreamProvider(c);
        QTRY_COMPARE(sizeOf(friends.value()), 2);
        QList<std::optional<QString>> first, second;
        QObject a, b;
        // No data, an empty list and a friend without a remark all give nullopt, so the recorded
        // values stay comparable.
        const auto remarkOf = [](const FriendsValue &v) {
            return v.hasData() && !v.data->isEmpty() ? v.data->first().remarkNickName : std::nullopt;
        };
        friends.observe(&a, [&](const FriendsValue &v) { first << remarkOf(v); });
        friends.observe(&b, [&](const FriendsValue &v) { second << remarkOf(v); });
        // Writes to the database and not to the provider, so the readers can learn of the remark
        // only through the live query.
        await(f->db.updateFriendRemark(kMe, friends.value().data->first().friendId, QStringLiteral("老王")));
        QTRY_COMPARE(first.last(), std::optional<QString>(QStringLiteral("老王")));
        // Only the first reader is waited for. The second has to have the value by then, since one
        // change serves both.
        QCOMPARE(second.last(), std::optional<QString>(QStringLiteral("老王")));

        // A special-care friend leaves the default count; a group id of 0 stays in it.
        StateProvider<FriendCountValue> &count = defaultFriendsCountStreamProvider(c);
        QTRY_COMPARE(count.value().data, std::optional<qint64>(2));
        await(f->db.updateFriendSpecialCare(kMe, friends.value().data->first().friendId, true));
        // Of two default friends one became special care, so the count drops from 2 to 1.
        QTRY_COMPARE(count.value().data, std::optional<qint64>(1));
        await(f->db.moveFriendsToGroup(kMe, {friends.value().data->last().friendId}, 0));
        // The count is expected to stay at 1, so QTRY_COMPARE would pass at once. The fixed pause
        // gives a wrong change time to show.
        QTest::qWait(50);
        QCOMPARE(count.value().data, std::optional<qint64>(1));
    }

    // ---- the badge

    void badgeEventRule_data()
    {
        // Both counts start at 1, so a rise, a fall and no change read as 2, 0 and 1. In these
        // rows types 70 to 72 move the friend requests and 74, 75, 77 and 78 the group
        // applications.
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<qint64>("requests"); // starting from 1 each
        QTest::addColumn<qint64>("applications");
        QTest::newRow("cmd as text") << QByteArray(R"({"cmd":"4","data":{"eventType":70,"sendId":"9"}})") << 2LL << 1LL;
        // Commands 3 to 6 occur in rows that count; 2 and 7, on either side of them, are ignored.
        QTest::newRow("cmd 2 ignored") << QByteArray(R"({"cmd":2,"data":{"eventType":70,"sendId":"9"}})") << 1LL << 1LL;
        QTest::newRow("cmd 7 ignored") << QByteArray(R"({"cmd":7,"data":{"eventType":70,"sendId":"9"}})") << 1LL << 1LL;
        QTest::newRow("data not a map") << QByteArray(R"({"cmd":3,"data":"70"})") << 1LL << 1LL;
        QTest::newRow("type as text") << QByteArray(R"({"cmd":3,"data":{"eventType":"70","sendId":"9"}})") << 2LL << 1LL;
        QTest::newRow("type without number") << QByteArray(R"({"cmd":3,"data":{"eventType":"x","sendId":"9"}})") << 1LL << 1LL;
        QTest::newRow("own 70 ignored") << QByteArray(R"({"cmd":3,"data":{"eventType":70,"sendId":"5"}})") << 1LL << 1LL;
        // The account's own 70 is ignored, but its own 71 still lowers the count: the check on the
        // sender guards rises, not falls.
        QTest::newRow("own 71 decrements") << QByteArray(R"({"cmd":3,"data":{"eventType":71,"sendId":"5"}})") << 0LL << 1LL;
        QTest::newRow("72 decrements") << QByteArray(R"({"cmd":5,"data":{"eventType":72,"sendId":"9"}})") << 0LL << 1LL;
        // A rise must be meant for this account. Receiver 8 is someone else, so nothing is added,
        // while a fall such as the 78 further down applies despite the same receiver.
        QTest::newRow("70 to a third user") << QByteArray(R"({"cmd":3,"data":{"eventType":70,"sendId":"9","recvId":"8"}})") << 1LL << 1LL;
        QTest::newRow("70 without a sender") << QByteArray(R"({"cmd":3,"data":{"eventType":70}})") << 1LL << 1LL;
        // A sender given as a map yields no id and is treated like a missing one: without a sender
        // nothing is raised.
        QTest::newRow("74 from no user") << QByteArray(R"({"cmd":6,"data":{"eventType":74,"sendId":{"a":1}}})") << 1LL << 1LL;
        QTest::newRow("70 to me") << QByteArray(R"({"cmd":3,"data":{"eventType":70,"sendId":"9","recvId":"5"}})") << 2LL << 1LL;
        // The type and the sender may also sit inside payload, where fromId can name the sender.
        QTest::newRow("payload type") << QByteArray(R"({"cmd":6,"data":{"payload":{"type":74,"fromId":"9"}}})") << 1LL << 2LL;
        QTest::newRow("77 counts") << QByteArray(R"({"cmd":3,"data":{"eventType":77,"sendId":"9"}})") << 1LL << 2LL;
        QTest::newRow("own 75 decrements") << QByteArray(R"({"cmd":3,"data":{"eventType":75,"sendId":"5"}})") << 1LL << 0LL;
        QTest::newRow("78 to a third user from me") << QByteArray(R"({"cmd":3,"data":{"eventType":78,"sendId":"5","recvId":"8"}})") << 1LL << 0LL;
        // The innermost sender wins: content names a third user, so it is not my own event.
        QTest::newRow("content sender first")
            << QByteArray(R"({"cmd":3,"data":{"sendId":"5","payload":{"type":70,"sendId":"5","content":{"sendId":"9"}}}})")
            << 2LL << 1LL;
        // The receiver follows the same rule: content names 8, which overrides the 5 in data, so
        // the event is for another user.
        QTest::newRow("content receiver first")
            << QByteArray(R"({"cmd":3,"data":{"recvId":"5","payload":{"type":70,"sendId":"9","content":{"recvId":"8"}}}})")
            << 1LL << 1LL;
    }
    void badgeEventRule()
    {
        QFETCH(QByteArray, frame);
        QFETCH(qint64, requests);
        QFETCH(qint64, applications);
        ProviderContainer &c = f->makeSignedOutContainer();
        SessionFixture::signIn(c, kMe);
        ContactBadgeNotifier &badge = contactBadgeProvider(c);
        badge.setValue({1, 1});
        // Qualified because QFETCH has declared a local variable named frame, which hides the
        // method.
        TestContactState::frame(QJsonDocument::fromJson(frame).object());
        QCOMPARE(badge.value(), (ContactBadgeState{requests, applications}));
    }

    void badgeSilentAtZeroAndResetBySignOut()
    {
        ProviderContainer &c = f->makeSignedOutContainer();
        SessionFixture::signIn(c, kMe);
        ContactBadgeNotifier &badge = contactBadgeProvider(c);
        int published = 0;
        connect(&badge, &ProviderBase::changed, this, [&published]() { ++published; });
        // At zero a decrement neither goes negative nor publishes. The frame of type 71 below
        // takes the same path from the socket side.
        badge.decrementFriendRequests();
        badge.decrementGroupApplications();
        frame(obj(R"({"cmd":3,"data":{"eventType":71,"sendId":"9"}})"));
        QCOMPARE(published, 0);
        badge.clearFriendRequests(); // a clear always tells
        QCOMPARE(published, 1);

        // Raises both counts first, so that the reset by sign-out has something to clear.
        badge.incrementFriendRequests();
        badge.incrementGroupApplications();
        currentUserProvider(c).setState(std::nullopt);
        QCOMPARE(badge.value(), ContactBadgeState{});
        // Signed out, frames count nothing.
        frame(obj(R"({"cmd":3,"data":{"eventType":70,"sendId":"9"}})"));
        QCOMPARE(badge.value(), ContactBadgeState{});
    }

    void liveEventIsNotCountedAgainBySync()
    {
        ProviderContainer &c = f->makeSignedOutContainer();
        SessionFixture::signIn(c, kMe);
        ContactBadgeNotifier &badge = contactBadgeProvider(c);
        // The event id is remembered along with the count, so the replay and the later sync can
        // both recognise e1.
        frame(obj(R"({"cmd":3,"data":{"eventType":70,"sendId":"9","eventId":"e1"}})"));
        // A replay of the same frame counts nothing.
        frame(obj(R"({"cmd":3,"data":{"eventType":70,"sendId":"9","eventId":"e1"}})"));
        // A frame without an id answers for one event of its kind from its sender.
        frame(obj(R"({"cmd":3,"data":{"eventType":70,"sendId":"8"}})"));
        frame(obj(R"({"cmd":3,"data":{"eventType":74,"sendId":"8"}})"));
        // Two requests: e1 counted once and the frame from 8 that has no id. The frame of type 74
        // gives the one application.
        QCOMPARE(badge.value(), (ContactBadgeState{2, 1}));
        // Sync adds only what no live frame has covered. e1 is known by its id, and e2 is taken by
        // the frame from 8 without an id. That frame answers for one event, so e3 counts, and so
        // does e4: 2 + 2 = 4. Of the applications g2 is covered by the frame of type 74 and g1 is
        // new: 1 + 1 = 2.
        badge.raiseFromSync({{QStringLiteral("e1"), QStringLiteral("9")}, {QStringLiteral("e2"), QStringLiteral("8")},
                             {QStringLiteral("e3"), QStringLiteral("8")}, {QStringLiteral("e4"), QStringLiteral("7")}},
                            {{QStringLiteral("g1"), QStringLiteral("7")}, {QStringLiteral("g2"), QStringLiteral("8")}});
        QCOMPARE(badge.value(), (ContactBadgeState{4, 2}));
    }

    // Pins the edges: 0 gives an empty text, 99 is the last exact figure and 100 the first shown
    // as "99+".
    void badgeText_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0LL << QString();
        QTest::newRow("1") << 1LL << QStringLiteral("1");
        QTest::newRow("99") << 99LL << QStringLiteral("99");
        QTest::newRow("100") << 100LL << QStringLiteral("99+");
    }
    void badgeText()
    {
        QFETCH(qint64, count);
        QFETCH(QString, text);
        QCOMPARE(contactBadgeText(count), text);
    }
};

QTEST_MAIN(TestContactState)
#include "test_contact_state.moc"
