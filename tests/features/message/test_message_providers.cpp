/*
 * Drives the message providers through their observable values: it writes to a store, a clock or a
 * link, then checks what a holder shows and when. Timing is checked on a ManualClock advanced by
 * hand, while effects that come back from the database are polled with the QTRY macros. Database
 * and container tests get their parts from a SessionFixture that is rebuilt for each run; the
 * throttle and link tests build their subject directly. Probe answers and probe counters are
 * globals, so a test that uses them sets them first.
 */
#include "features/message/providers/message_providers.h"
#include "features/message/providers/network_status_notifier.h"
#include "features/message/providers/stream_throttle.h"
#include "features/message/providers/upload_progress_notifier.h"
#include "features/message/providers/voice_play_mode_notifier.h"
#include "support/session_fixture.h"
#include "support/manual_clock.h"
#include "support/rows.h"

#include <QTest>

#include <sqlite3.h>

#include <atomic>
#include <cstring>

using namespace std::chrono_literals;

namespace {

// The id is also part of the session ids used below, such as p2p_5_9, and rows are saved under it,
// so data of this account can be told from that of account 6.
const QString kMe = QStringLiteral("5");

// Milliseconds since the test took the clock over.
qint64 sinceStart(const ManualClock &clock, std::chrono::milliseconds start)
{
    // Expected times can then be written as 0 or 150, whatever the clock reads when a test takes
    // it over.
    return (clock.elapsed() - start).count();
}

// Gives -1 while there is no data, so a list still loading cannot pass for a loaded empty one,
// which gives 0.
int rowsOf(const SessionsWithDetailValue &v)
{
    return v.hasData() ? static_cast<int>(v.data->size()) : -1;
}

// A probe whose answer the test sets; counts how often it ran.
bool gNetworkUp = true;
// Global, so it carries over from one data row to the next unless the test sets it back to zero.
int gProbes = 0;
// Awaits nothing, so the answer is ready as soon as the probe is called and one turn of the event
// loop is enough for the notifier to act on it.
QCoro::Task<bool> fakeProbe()
{
    ++gProbes;
    co_return gNetworkUp;
}

// The client's own probe, telling when it has ended.
bool gRealProbeEnded = false;
// The flag is set after the awaited probe returns and lives outside the notifier, so it can still
// be read once the notifier has been destroyed.
QCoro::Task<bool> realProbe()
{
    const bool usable = co_await NetworkStatusNotifier::defaultProbe();
    gRealProbeEnded = true;
    co_return usable;
}

} // namespace

// Qt Test calls init() and cleanup() around each data row as well as each plain test, so rows of
// one table do not share a database or a container.
class TestMessageProviders final : public QObject {
    Q_OBJECT

    std::unique_ptr<SessionFixture> f;

    // Clears both the user and the token. The checks after a call run without waiting, so they
    // also require that dependent holders react within these two calls.
    static void signOut(ProviderContainer &c)
    {
        currentUserProvider(c).setState(std::nullopt);
        c.authTokenProvider.setValue(std::nullopt);
    }

private slots:
    void init() { f = std::make_unique<SessionFixture>(); }
    void cleanup() { f.reset(); }

    // ---- the throttle, on a hand-driven clock

    void throttleBurst_data()
    {
        QTest::addColumn<int>("window");
        // The window comes from the provider's own constant, so a changed constant is followed
        // here. It has to stay above 20 ms, since the burst below puts its three values at 0, 10
        // and 20 ms.
        QTest::newRow("conversation list") << int(MessageProviders::kSessionsThrottle.count());
        QTest::newRow("chat") << int(MessageProviders::kMessagesThrottle.count());
    }
    void throttleBurst()
    {
        QFETCH(int, window);
        ManualClock clock;
        const auto start = clock.elapsed();
        QList<QPair<qint64, int>> out;
        // Stores the time with the value, so one comparison covers what was delivered, when, and
        // that nothing else was.
        StreamThrottle<int> t(std::chrono::milliseconds(window),
                              [&](const int &v) { out << qMakePair(sinceStart(clock, start), v); });
        // With a 150 ms window: 1 goes out at 0, 2 waits from 10 ms, 3 takes its place at 20 ms,
        // and 150 ms brings 3.
        t.add(1);
        clock.advance(10ms);
        t.add(2);
        clock.advance(10ms);
        t.add(3);
        clock.advance(1s);
        // The first at once, the third one window later; the second never.
        QCOMPARE(out, (QList<QPair<qint64, int>>{{0, 1}, {window, 3}}));
    }

    // A lone value is delivered on arrival and once more when its window ends: added at 500 with a
    // 150 ms window, 7 appears at 500 and at 650. Code behind a throttle must therefore accept the
    // same value twice.
    void throttleSingleChangeTwice()
    {
        ManualClock clock;
        const auto start = clock.elapsed();
        QList<QPair<qint64, int>> out;
        StreamThrottle<int> t(std::chrono::milliseconds(150),
                              [&](const int &v) { out << qMakePair(sinceStart(clock, start), v); });
        clock.advance(500ms);
        t.add(7);
        clock.advance(1s);
        QCOMPARE(out, (QList<QPair<qint64, int>>{{500, 7}, {650, 7}}));
        // After the window a new value goes out at once again.
        t.add(8);
        QCOMPARE(out.last(), qMakePair(qint64(1500), 8));
    }

    // Covers two ways to end a throttle with a window still open: close() on a living object, and
    // destruction. In both cases the value already delivered stays and the trailing delivery must
    // not come.
    void throttleStopsWhenClosedOrDropped()
    {
        ManualClock clock;
        QList<int> out;
        {
            StreamThrottle<int> t(std::chrono::milliseconds(100), [&](const int &v) { out << v; });
            t.add(1);
            t.close();
            clock.advance(200ms);
            QCOMPARE(out, QList<int>{1});
            // Multiplying by ten marks this throttle's deliveries in the shared list: 20 is the
            // immediate one for 2, and a second 20 would be a timer that outlived its owner.
            auto dropped = std::make_unique<StreamThrottle<int>>(std::chrono::milliseconds(100),
                                                                 [&](const int &v) { out << v * 10; });
            dropped->add(2);
            dropped.reset();
        }
        clock.advance(200ms);
        QCOMPARE(out, (QList<int>{1, 20}));
    }

    // ---- account gating

    void startUpCheckKeepsTheListLoading()
    {
        // A store that does not answer holds the start-up check open, so the signed-in state stays
        // undecided while both lists are read.
        f->rest.store.setHanging(true);
        ProviderContainer &c = f->makeContainer();
        StateProvider<SessionsWithDetailValue> &list = sessionsWithDetailStreamProvider(c);
        StateProvider<SessionsValue> &plain = sessionsStreamProvider(c);
        f->settle(); // a list that did not wait would have its rows from the store by now
        QVERIFY(list.value().isLoading());
        QVERIFY(plain.value().isLoading());
        // The check ends signed out: one empty list.
        c.authTokenProvider.setValue(std::nullopt);
        // Compared without waiting: the lists have to change inside the token's setValue(). Zero
        // rather than -1 means loaded and empty.
        QCOMPARE(rowsOf(list.value()), 0);
        QVERIFY(plain.value().hasData());
        QVERIFY(plain.value().data->isEmpty());
    }

    void signOutEmptiesChatsAndUnread()
    {
        // Starting signed out and then signing in puts the account change under the test's control
        // instead of leaving it to the start-up check.
        ProviderContainer &c = f->makeSignedOutContainer();
        SessionFixture::signIn(c, kMe);
        await(f->db.saveSession(rows::session(kMe, QStringLiteral("p2p_5_9"), {.time = 100, .unreadCount = 3})));
        await(f->db.saveMessages(
            {rows::message(kMe, QStringLiteral("m1"), QStringLiteral("p2p_5_9"), {.timestamp = 100}),
             rows::message(kMe, QStringLiteral("m2"), QStringLiteral("p2p_5_9"), {.timestamp = 200})}));
        // These references are kept through the limit change, the sign-out and the second sign-in,
        // so they also check that the holders are refilled in place and not replaced.
        StateProvider<MessagesValue> &chat = messagesStreamProvider(c, QStringLiteral("p2p_5_9"));
        StateProvider<SingleSessionValue> &single = singleSessionStreamProvider(c, QStringLiteral("p2p_5_9"));
        StateProvider<qint64> &unread = totalUnreadCountProvider(c);
        // The -1 stands for "no data yet", which keeps the poll going until the rows have really
        // arrived.
        QTRY_COMPARE(chat.value().hasData() ? chat.value().data->size() : -1, 2);
        QTRY_COMPARE(unread.value(), qint64(3));
        QTRY_VERIFY(single.value().hasData() && single.value().data->has_value());

        // The chat's limit re-creates its stream with the newest rows only.
        messageLimitProvider(c, QStringLiteral("p2p_5_9")).setValue(1);
        QTRY_COMPARE(chat.value().hasData() ? chat.value().data->size() : -1, 1);
        // The limit cuts from the old end: of the stamps 100 and 200, the row with 200 remains.
        QCOMPARE(chat.value().data->first().messageId, QStringLiteral("m2"));

        signOut(c);
        // No waiting from here on. A poll would hide a moment in which the signed-out user still
        // sees the old chat.
        QVERIFY(chat.value().hasData());
        QVERIFY(chat.value().data->isEmpty());
        QCOMPARE(unread.value(), qint64(0));
        // Two levels: the stream has data, and that data is an empty optional, meaning "no such
        // session" as opposed to "still loading".
        QVERIFY(single.value().hasData() && !single.value().data->has_value());
        // A holder first read while signed out is empty too.
        QVERIFY(messagesStreamProvider(c, QStringLiteral("group_1")).value().data->isEmpty());

        // Another account's data never shows through a rebuilt holder.
        SessionFixture::signIn(c, QStringLiteral("6"));
        // The rows were saved under account 5, so the same chat id must come up loaded but empty
        // for account 6.
        QTRY_VERIFY(chat.value().hasData());
        QVERIFY(chat.value().data->isEmpty());
        QTRY_COMPARE(unread.value(), qint64(0));
    }

    void closedChatsLeaveNoWatchBehind()
    {
        ProviderContainer &c = f->makeSignedOutContainer();
        SessionFixture::signIn(c, kMe);
        MessageProviders &providers = messageProviders(c);
        // Taken after sign-in, so watches that exist apart from the chats are in the baseline and
        // the later comparison sees just what the chats added.
        const std::size_t before = await(f->db.worker().watchCount());
        // Gives fifty distinct ids, p2p_5_100 to p2p_5_149, so no stream is reused between rounds.
        const auto chat = [](int i) { return QStringLiteral("p2p_5_%1").arg(100 + i); };
        for (int i = 0; i < 50; ++i) {
            // Stands in for a chat page. It is the context object of the three observers, and its
            // destruction at the end of the round is what lets them go.
            QObject page;
            bool loaded = false;
            messagesStreamProvider(c, chat(i)).observe(&page, [&loaded](const MessagesValue &v) {
                loaded = loaded || v.hasData();
            });
            singleSessionStreamProvider(c, chat(i)).observe(&page, [](const SingleSessionValue &) {});
            messageLimitProvider(c, chat(i)).observe(&page, [](int) {});
            // The page leaves after its rows have arrived, so the round tests the release of a
            // working stream and not of one that had yet to start.
            QTRY_VERIFY(loaded);
        }
        // Polled, because the release may need a turn of the event loop after the last observer is
        // gone. The database's own count is compared next, since an empty provider map alone would
        // not show a watch left in the worker.
        QTRY_COMPARE(providers.liveChatStreams(), 0);
        QCOMPARE(await(f->db.worker().watchCount()), before);

        // One of two observers leaving keeps the stream; a chat opened again loads again.
        await(f->db.saveMessages({rows::message(kMe, QStringLiteral("m1"), chat(0), {.timestamp = 100})}));
        // Held by pointer so that it can go while the second observer, on the stack, stays.
        auto first = std::make_unique<QObject>();
        QObject second;
        StateProvider<MessagesValue> *seen = &messagesStreamProvider(c, chat(0));
        seen->observe(first.get(), [](const MessagesValue &) {});
        seen->observe(&second, [](const MessagesValue &) {});
        QTRY_COMPARE(seen->value().hasData() ? seen->value().data->size() : -1, 1);
        first.reset();
        // Gives a wrongly queued release the chance to run before the count is read.
        QCoreApplication::processEvents();
        QCOMPARE(providers.liveChatStreams(), 1);
        // A counted stream might still be dead, so a new row has to reach the remaining observer
        // too.
        await(f->db.saveMessages({rows::message(kMe, QStringLiteral("m2"), chat(0), {.timestamp = 200})}));
        QTRY_COMPARE(seen->value().hasData() ? seen->value().data->size() : -1, 2);
    }

    void burstRunsTheListQueryOncePerWindow()
    {
        ProviderContainer &c = f->makeSignedOutContainer();
        SessionFixture::signIn(c, kMe);
        StateProvider<SessionsWithDetailValue> &list = sessionsWithDetailStreamProvider(c);
        // The first load has to be over before tracing starts, or its query would be counted with
        // those of the burst.
        QTRY_VERIFY(list.value().hasData());
        // Static, so the callback below can use it without a capture: SQLite takes a plain
        // function pointer, and only a lambda without captures converts to one. Atomic, because
        // the callback runs wherever the worker executes the statement while the test reads the
        // counter here.
        static std::atomic<int> listRuns{0};
        listRuns = 0;
        // For SQLITE_TRACE_STMT the third argument is the prepared statement. Both text fragments
        // must be present for it to count as the list query, so a reworded query needs this filter
        // changed as well, or the count stays at zero and the bound below proves nothing.
        const auto count = [](unsigned, void *, void *statement, void *) -> int {
            const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(statement));
            if (sql && std::strstr(sql, "LEFT JOIN \"friends\"") && std::strstr(sql, "LIMIT"))
                ++listRuns;
            return 0;
        };
        // Installed through the worker, so the trace is set on the connection it runs its jobs
        // with.
        await(f->db.worker().run([count](SqlConnection &sql) {
            sqlite3_trace_v2(sql.handle(), SQLITE_TRACE_STMT, count, nullptr);
        }));
        ManualClock clock;
        // Serves as message id, as offset of the timestamp and finally as the unread count to
        // expect.
        int writes = 0;
        // Each message in a job of its own, as the intake stores them, 10 ms apart for two windows.
        for (auto passed = 0ms; passed < 2 * MessageProviders::kSessionsThrottle; passed += 10ms) {
            await(f->db.updateSessionOnMessage(
                kMe, QStringLiteral("p2p_5_9"),
                rows::message(kMe, QString::number(writes), QStringLiteral("p2p_5_9"), {.timestamp = 100 + writes}),
                true));
            // Lets the change reach the throttle before the clock moves, so that a write is dated
            // to its own 10 ms step.
            QCoreApplication::processEvents();
            clock.advance(10ms);
            ++writes;
        }
        // No more writes follow, so this can only release what the throttle still holds.
        clock.advance(2 * MessageProviders::kSessionsThrottle);
        // The last write shows, delivered by the window's trailing run.
        const auto unread = [&list]() {
            return rowsOf(list.value()) == 1 ? list.value().data->first().session.unreadCount : -1;
        };
        // Every write adds one unread message to the same session, so a count equal to the number
        // of writes shows that the last one was not lost in the throttling.
        QTRY_COMPARE(unread(), qint64(writes));
        // An event mask of zero turns tracing off, so the counter no longer moves when it is
        // checked.
        await(f->db.worker().run([](SqlConnection &sql) { sqlite3_trace_v2(sql.handle(), 0, nullptr, nullptr); }));
        // A first run at once, then one per window, and the last write's.
        QVERIFY2(listRuns <= 5, qPrintable(QStringLiteral("%1 runs for %2 writes").arg(int(listRuns)).arg(writes)));
    }

    void keywordLiftsTheLimit()
    {
        ProviderContainer &c = f->makeSignedOutContainer();
        SessionFixture::signIn(c, kMe);
        // Creates p2p_5_11, p2p_5_12 and p2p_5_13, one more than the limit set next.
        for (int i = 1; i <= 3; ++i)
            await(f->db.saveSession(rows::session(kMe, QStringLiteral("p2p_5_%1").arg(10 + i), {.time = 100 * i})));
        sessionLimitProvider(c).setValue(2);
        StateProvider<SessionsWithDetailValue> &list = sessionsWithDetailStreamProvider(c);
        QTRY_COMPARE(rowsOf(list.value()), 2);
        sessionSearchKeywordProvider(c).setValue(QStringLiteral("13"));
        // Just one id contains "13", yet three rows are expected: a keyword removes the limit from
        // the stream but does not filter it, so matching is left to the reader of the list.
        QTRY_COMPARE(rowsOf(list.value()), 3);
        // An empty keyword counts as no search, and the limit of 2 applies again.
        sessionSearchKeywordProvider(c).setValue(QString());
        QTRY_COMPARE(rowsOf(list.value()), 2);
        sessionLimitProvider(c).setValue(50);
        QTRY_COMPARE(rowsOf(list.value()), 3);
        // Compares addresses: the provider hands out the sync's own notifier, so there is no
        // second copy to keep in step.
        QCOMPARE(&isSyncingProvider(c), &f->sync.isSyncingNotifier());
    }

    // ---- the link's smoothed state

    void networkStatus_data()
    {
        QTest::addColumn<QString>("reports");
        QTest::addColumn<bool>("networkUp");
        QTest::addColumn<QString>("states");
        // c connected, x connecting, d disconnected; one state letter after each report.
        QTest::newRow("one drop never shows") << "dc" << true << "cc";
        // With a working network the first two drops are hidden and the third shows. The
        // connecting reports between them leave the displayed state at connected.
        QTest::newRow("third drop shows with network up") << "dxdxd" << true << "ccccd";
        // The second drop is the first one to ask the probe, and a network that is down makes it
        // show one drop earlier.
        QTest::newRow("second drop shows with network down") << "dxd" << false << "ccd";
        QTest::newRow("connecting does not reset the count") << "dxdxdc" << true << "ccccdc";
        // Four drops in total, but the connected report splits them into two rows of two, and
        // neither reaches three.
        QTest::newRow("connected resets the count") << "dxdcdxd" << true << "ccccccc";
    }
    void networkStatus()
    {
        QFETCH(QString, reports);
        QFETCH(bool, networkUp);
        QFETCH(QString, states);
        gNetworkUp = networkUp;
        gProbes = 0;
        // Declared before the notifier that holds a pointer to it, so it is destroyed after it.
        StateProvider<SocketConnectionState> link(SocketConnectionState::connected);
        NetworkStatusNotifier status({&link, {}}, &fakeProbe);
        const auto state = [](QChar ch) {
            return ch == QLatin1Char('c')   ? SocketConnectionState::connected
                   : ch == QLatin1Char('x') ? SocketConnectionState::connecting
                                            : SocketConnectionState::disconnected;
        };
        QString seen;
        for (QChar r : reports) {
            // The event loop runs after each report, so a probe started by it has answered before
            // the state is noted. Without that, a letter could show the state of the report
            // before.
            link.setValue(state(r));
            QCoreApplication::processEvents();
            seen += status.value() == SocketConnectionState::connected      ? QLatin1Char('c')
                    : status.value() == SocketConnectionState::disconnected ? QLatin1Char('d')
                                                                            : QLatin1Char('x');
        }
        QCOMPARE(seen, states);
        // The first drop of a row never probes.
        QVERIFY(gProbes <= reports.count(QLatin1Char('d')) - 1);
    }

    void networkStatusLeavesDisconnectedWhenTheLinkIsBack()
    {
        // With the network down, this second drop would normally show, so a state that stays
        // connected can only come from the manager's own report.
        gNetworkUp = false;
        StateProvider<SocketConnectionState> link(SocketConnectionState::connected);
        SocketConnectionState reported = SocketConnectionState::disconnected;
        // The second member is asked for the manager's present state. It reads the variable by
        // reference, so the change made further down is what the notifier sees.
        NetworkStatusNotifier status({&link, [&reported]() { return reported; }}, &fakeProbe);
        link.setValue(SocketConnectionState::disconnected);
        link.setValue(SocketConnectionState::connecting);
        // The manager is up again by the time the probe answers: the drop stays hidden.
        reported = SocketConnectionState::connected;
        link.setValue(SocketConnectionState::disconnected);
        QCoreApplication::processEvents();
        QCOMPARE(status.value(), SocketConnectionState::connected);
    }

    // The probe the client runs, its look-ups included: it answers and ends, whatever this
    // machine's resolver says, and so does a notifier that goes while it is out.
    void defaultProbeRunsToItsEnd_data()
    {
        QTest::addColumn<bool>("notifierGoes");
        QTest::newRow("notifier stays") << false;
        QTest::newRow("notifier goes first") << true;
    }
    void defaultProbeRunsToItsEnd()
    {
        QFETCH(bool, notifierGoes);
        // Global and left true by the row before, so it has to be cleared or the wait below would
        // pass at once.
        gRealProbeEnded = false;
        StateProvider<SocketConnectionState> link(SocketConnectionState::connected);
        // Held by pointer so that one row can destroy it while its probe is still running.
        auto status = std::make_unique<NetworkStatusNotifier>(NetworkStatusNotifier::Link{&link, {}}, &realProbe);
        // The first drop does not probe, so it takes a second one to start the probe. It must be
        // running on return from the last setValue(), as the next check does not wait.
        link.setValue(SocketConnectionState::disconnected);
        link.setValue(SocketConnectionState::connecting);
        link.setValue(SocketConnectionState::disconnected);
        QVERIFY(status->isProbing());
        if (notifierGoes)
            status.reset();
        // Two look-ups of at most a time-out each, plus the waits' own margins.
        QTRY_VERIFY_WITH_TIMEOUT(gRealProbeEnded, 2 * int(NetworkStatusNotifier::kProbeTimeout.count()) + 2000);
        // When the notifier stayed, the end of the probe must also have cleared its probing mark,
        // which a later drop may depend on.
        if (status)
            QVERIFY(!status->isProbing());
    }

    // ---- upload progress and voice mode

    void uploadProgress()
    {
        ProviderContainer &c = f->makeSignedOutContainer();
        UploadProgressNotifier &p = uploadProgressProvider(c);
        p.setProgress(QStringLiteral("temp_1"), 0.5);
        p.setProgress(QStringLiteral("temp_2"), 0.2);
        // A later value for the same id replaces the earlier one and leaves the other upload
        // alone.
        p.setProgress(QStringLiteral("temp_1"), 0.75);
        QCOMPARE(p.value().value(QStringLiteral("temp_1")), 0.75);
        QCOMPARE(p.value().value(QStringLiteral("temp_2")), 0.2);
        // Removing an id that was never added is allowed and changes nothing.
        p.removeProgress(QStringLiteral("unknown"));
        QCOMPARE(p.value().size(), 2);
        p.removeProgress(QStringLiteral("temp_1"));
        QCOMPARE(p.value().keys(), QStringList{QStringLiteral("temp_2")});
    }

    void voiceMode_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("earpiece");
        QTest::newRow("earpiece") << "earpiece" << true;
        QTest::newRow("speaker") << "speaker" << false;
        // The comparison is case-sensitive: with a capital E the text is not recognised and the
        // mode falls back to the speaker.
        QTest::newRow("unknown") << "Earpiece" << false;
        // A null string means the key is not written at all, which the test tells apart with
        // isNull().
        QTest::newRow("absent") << QString() << false;
    }
    void voiceMode()
    {
        QFETCH(QString, stored);
        QFETCH(bool, earpiece);
        if (!stored.isNull())
            f->rest.store.setValue(QStringLiteral("voice_play_mode"), stored);
        ProviderContainer &c = f->makeSignedOutContainer();
        VoicePlayModeNotifier &mode = voicePlayModeProvider(c);
        // For rows that expect false this may already hold before the store has answered. The
        // steps below let the read finish, and the value is then compared again.
        QTRY_COMPARE(mode.value(), earpiece);
        // The stored mode is read: the store answered, and the resumption queued behind it ran.
        TURN_VERIFY(f->rest.store.findChildren<SecureStoreOp *>().isEmpty());
        QCoreApplication::sendPostedEvents();
        QCOMPARE(mode.value(), earpiece);
        // toggleMode() returns the new mode, true for the earpiece, and the store already holds
        // the matching word when it returns. An unknown or absent entry starts as speaker, so its
        // first toggle writes "earpiece".
        QCOMPARE(mode.toggleMode(), !earpiece);
        QCOMPARE(f->rest.store.values().value(QStringLiteral("voice_play_mode")),
                 earpiece ? QStringLiteral("speaker") : QStringLiteral("earpiece"));
        // A second toggle leads back to where the row began.
        QCOMPARE(mode.toggleMode(), earpiece);
    }
};

QTEST_MAIN(TestMessageProviders)
#include "test_message_providers.moc"
