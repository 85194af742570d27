/*
 * Runs AppDatabase against a database file in a temporary directory and checks the watched chat
 * page, the lookup of a peer's name and avatar over REST, and the way errors come back to the
 * caller. Tests write through the save calls or as jobs on the worker. Page deliveries and looked
 * up profiles arrive later, through the event loop, so the tests poll with QTRY or call settle()
 * before comparing. The user lookup is static and outlives any one AppDatabase, so a test that
 * sets it clears it as its last step.
 */
#include "db_test_support.h"
#include "features/auth/services/auth_api_service.h"
#include "support/rest_fixture.h"
#include "support/rows.h"
#include "support/wait_for.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <random>

namespace {

// The account that owns the rows. It is also the first number in private chat ids, so p2p_5_9 is
// this account's chat with peer 9.
const QString kMe = QStringLiteral("5");

} // namespace

class TestAppDatabaseMessages final : public QObject {
    Q_OBJECT

private slots:
    void watchedPage()
    {
        QTemporaryDir dir;
        AppDatabase db(optionsFor(dir));
        QObject context;
        QList<QStringList> pages;
        // Each delivery is appended, so the size of pages counts the callbacks. The first brings
        // the current, empty page.
        db.watchMessagePage(&context, kMe, QStringLiteral("group_1"), 2, [&pages](const QList<MessageEntity> &rows) {
            QStringList ids;
            for (const MessageEntity &m : rows)
                ids << m.messageId;
            pages << ids;
        });
        QTRY_COMPARE(pages.size(), 1);
        QVERIFY(pages.last().isEmpty());

        // Three rows saved together give one delivery. The row with no owner, stored under the
        // bare id 1, belongs to the page too, while the newest row, of type 99, is left out.
        await(db.saveMessages({rows::message(kMe, "a", "group_1", {.timestamp = 200}),
                               rows::message(QString(), "old", "1", {.timestamp = 100}),
                               rows::message(kMe, "event", "group_1", {.type = "99", .timestamp = 900})}));
        QTRY_COMPARE(pages.size(), 2);
        QCOMPARE(pages.last(), (QStringList{"a", "old"}));

        await(db.saveMessage(rows::message(kMe, "b", "group_1", {.timestamp = 300})));
        QTRY_COMPARE(pages.size(), 3);
        // The limit is 2 and the newest comes first, so b at 300 pushes out old at 100.
        QCOMPARE(pages.last(), (QStringList{"b", "a"}));
    }

    // The open chat's page, brought up to date from the rows each write touched, is the page
    // a full read gives, through inserts, moves, hidden types, ties and deletes in every form
    // of the chat's id.
    void watchedPageFollowsEveryWrite_data()
    {
        QTest::addColumn<QString>("sessionId");
        QTest::newRow("group, in both forms of its id") << QStringLiteral("group_1");
        QTest::newRow("a bare peer id") << QStringLiteral("9");
    }
    void watchedPageFollowsEveryWrite()
    {
        QFETCH(QString, sessionId);
        QTemporaryDir dir;
        AppDatabase db(optionsFor(dir));
        QObject context;
        QStringList shown;
        constexpr int kLimit = 5;
        db.watchMessagePage(&context, kMe, sessionId, kLimit, [&shown](const QList<MessageEntity> &rows) {
            shown.clear();
            for (const MessageEntity &m : rows)
                shown << m.messageId;
        });
        // The reference to compare with: a full read of the same page, independent of what the
        // watch has kept.
        const auto pageRead = [&]() {
            QStringList ids;
            for (const MessageEntity &m : await(db.getMessagePage(kMe, sessionId, kLimit)))
                ids << m.messageId;
            return ids;
        };

        // A fixed seed gives the same writes on each run, so a failure can be repeated.
        std::mt19937 random(7);
        const auto pick = [&random](const QStringList &from) { return from[int(random() % from.size())]; };
        const QStringList owners{kMe, QString()};
        const QStringList sessions{"group_1", "1", "9", "group_2", "p2p_5_9"};
        const QStringList people{"9", "5", "3"};
        // One pick in four is the hidden type, enough to have rows enter and leave the page
        // through type changes.
        const QStringList types{"1", "1", "1", "99"};
        int next = 0;
        for (int step = 0; step < 200; ++step) {
            const int writes = 1 + int(random() % 3);
            // The writes of one step run in a single worker job, so the watch has to cope with one
            // to three changes at once, perhaps to the same row.
            std::vector<std::function<void(SqlConnection &)>> job;
            for (int w = 0; w < writes; ++w) {
                const int kind = int(random() % 6);
                // Row ids are drawn from 1 up to the number of inserts so far. The row may be
                // deleted already, and the statement then changes nothing. The max() avoids a
                // modulo by zero before the first insert.
                const qint64 id = 1 + qint64(random() % std::max(1, next));
                // Only 40 different times for many more rows, so ties are frequent and the order
                // among equals is tested as well.
                const qint64 time = qint64(random() % 40);
                // Kinds 0 and 1 both insert, a third of the writes, against a sixth for each other
                // kind. With no row yet there is nothing to change, so an insert is forced.
                if (kind <= 1 || next == 0) {
                    MessageEntity m = rows::message(pick(owners), QStringLiteral("m%1").arg(next++), pick(sessions),
                                                    {.sendId = pick(people), .recvId = pick(people),
                                                     .type = pick(types), .timestamp = time});
                    job.push_back([m](SqlConnection &c) { insertRow<MessagesTable>(c, companionOfRow(m, false)); });
                } else if (kind == 2) {
                    job.push_back([id, time](SqlConnection &c) {
                        c.execute("UPDATE messages SET timestamp = ? WHERE id = ?", time, id);
                    });
                } else if (kind == 3) {
                    const QString type = pick(types);
                    job.push_back([id, type](SqlConnection &c) {
                        // The type is stored as text and as a number, and both are changed
                        // together so that they agree.
                        c.execute("UPDATE messages SET type = ?, message_type = ? WHERE id = ?", type,
                                  type.toLongLong(), id);
                    });
                } else if (kind == 4) {
                    const QString session = pick(sessions);
                    job.push_back([id, session](SqlConnection &c) {
                        c.execute("UPDATE messages SET session_id = ? WHERE id = ?", session, id);
                    });
                } else {
                    job.push_back([id](SqlConnection &c) { c.execute("DELETE FROM messages WHERE id = ?", id); });
                }
            }
            await(db.worker().run([job](SqlConnection &c) {
                for (const auto &write : job)
                    write(c);
            }));
            // The job being done does not mean that the page has been delivered. Without this,
            // shown could still hold the page of an earlier step.
            settle(db.worker());
            QCOMPARE(shown, pageRead());
        }
    }

    // Two first messages from one stranger in quick succession ask the service once.
    void strangerIsLookedUpOnce()
    {
        RestFixture f;
        f.service.onPrefix("GET", QStringLiteral("/user/find/"), [](const FakeRequest &) {
            // The delay keeps the first lookup unanswered while the second message comes in, which
            // is the case where a second request could slip out.
            return FakeResponse::envelope(0, QJsonObject{{"nickName", "陌生人"}, {"headImage", "h.png"}}).withDelay(100);
        });
        AppDatabase::setUserLookup([](QString id) { return AuthApiService::findUserById(std::move(id), false); });
        QTemporaryDir dir;
        AppDatabase db(optionsFor(dir));
        await(db.saveMessage(rows::message(kMe, "m1", "p2p_5_9", {.timestamp = 100})));
        await(db.updateSessionOnMessage(kMe, QStringLiteral("p2p_5_9"),
                                        rows::message(kMe, "m1", "p2p_5_9", {.timestamp = 100}), true));
        await(db.updateSessionOnMessage(kMe, QStringLiteral("p2p_5_9"),
                                        rows::message(kMe, "m2", "p2p_5_9", {.timestamp = 200}), true));
        QTRY_COMPARE(await(db.getSession(kMe, QStringLiteral("p2p_5_9")))->name, QStringLiteral("陌生人"));
        QCOMPARE(f.service.requestCount(), 1);
        QCOMPARE(f.service.requests().first().path, QStringLiteral("/user/find/9"));
        const auto session = await(db.getSession(kMe, QStringLiteral("p2p_5_9")));
        QCOMPARE(session->avatar, QStringLiteral("h.png"));
        // Both updates count as unread, though only m1 was also saved as a message.
        QCOMPARE(session->unreadCount, qint64(2));
        AppDatabase::setUserLookup({});
    }

    // Peers the service has no avatar for, no profile for, or could not answer for are not asked
    // again at the next start: every start used to ask for all of them, one after another.
    void peersLeftUnnamedAreNotAskedAtEveryStart()
    {
        RestFixture f;
        // Peer 8 has a name but no avatar, 7 gets a good answer without a profile, 6 gets a server
        // error, and any other peer gets both name and avatar.
        f.service.onPrefix("GET", QStringLiteral("/user/find/"), [](const FakeRequest &r) {
            const QString peer = r.path.section(u'/', -1);
            if (peer == QLatin1String("8"))
                return FakeResponse::envelope(0, QJsonObject{{"nickName", "八"}});
            if (peer == QLatin1String("7"))
                return FakeResponse::envelope(0);
            if (peer == QLatin1String("6"))
                return FakeResponse::empty(500);
            return FakeResponse::envelope(0, QJsonObject{{"nickName", "四"}, {"headImage", "4.png"}});
        });
        AppDatabase::setUserLookup([](QString id) { return AuthApiService::findUserById(std::move(id), false); });
        // Puts the session in as a plain row, so the lookup is left to repairSessionPreviews().
        const auto addPeer = [](AppDatabase &db, const QString &peer) {
            await(db.worker().run([peer](SqlConnection &c) {
                rows::insert(c, rows::session(kMe, "p2p_5_" + peer, {.targetId = peer, .name = "用户 " + peer}));
            }));
        };
        const auto remembered = [](AppDatabase &db) {
            return await(db.worker().run([](SqlConnection &c) {
                // The fallback of -1 cannot be mistaken for a real count.
                return c.queryInteger("SELECT COUNT(*) FROM profile_lookups").value_or(-1);
            }));
        };
        QTemporaryDir dir;
        {
            AppDatabase db(optionsFor(dir));
            for (const QString peer : {"6", "7", "8"})
                addPeer(db, peer);
            await(db.repairSessionPreviews(kMe));
            QTRY_COMPARE(remembered(db), qint64(3));
            QCOMPARE(await(db.getSession(kMe, QStringLiteral("p2p_5_8")))->name, QStringLiteral("八"));
            // Added after this run's repair, so 4 is the one peer the second start has not asked
            // about.
            addPeer(db, QStringLiteral("4"));
            // The file must be released before the second AppDatabase below opens the same
            // directory, which plays the next start.
            await(db.close());
        }
        QCOMPARE(f.service.requestCount(), 3);

        AppDatabase db(optionsFor(dir));
        await(db.repairSessionPreviews(kMe));
        QTRY_COMPARE(await(db.getSession(kMe, QStringLiteral("p2p_5_4")))->avatar, QStringLiteral("4.png"));
        // Gives an unwanted request time to arrive before the list is taken.
        testing::settleEvents();
        QStringList asked;
        for (const FakeRequest &r : f.service.requests())
            asked << r.path;
        // Skips the three requests of the first start; their order is not checked.
        QCOMPARE(asked.mid(3), QStringList{"/user/find/4"});
        AppDatabase::setUserLookup({});
    }

    void failuresReachTheCaller()
    {
        QTemporaryDir dir;
        AppDatabase db(optionsFor(dir));
        await(db.saveMessage(rows::message(kMe, "x", "p2p_5_9", {.timestamp = 100})));
        bool failed = false;
        try {
            // A NOT NULL text given as a present null is refused before it reaches SQLite.
            await(db.worker().run([](SqlConnection &c) {
                c.execute("INSERT INTO messages (message_id) VALUES (?)", QStringLiteral("y"));
            }));
        } catch (const std::exception &) {
            failed = true;
        }
        QVERIFY(failed);
        // The worker still serves jobs after the failed one, and the message saved before it is
        // untouched.
        QCOMPARE(await(db.getMessagePage(kMe, QStringLiteral("p2p_5_9"), 10)).size(), 1);
    }
};

QTEST_MAIN(TestAppDatabaseMessages)
#include "test_app_database_messages.moc"
