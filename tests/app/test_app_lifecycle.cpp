/*
 * Exercises the application from start-up to exit against a fixture's fake server, secure store
 * and database. Each test gets a fresh SessionFixture from init(); a test that swaps the
 * process-wide store or database puts the fixture's own back. Much of the work ends later than the
 * call that began it, so results are awaited or polled with the QTRY macros. Where nothing may
 * happen, the test lets the fixture settle first and then reads the counters. Tests that depend on
 * time use a ManualClock, created before the object whose timers it drives.
 */
#include "app/app_lifecycle_manager.h"
#include "app/app_router.h"
#include "app/splash_page.h"
#include "core/theme/app_settings_providers.h"
#include "app/main_window.h"
#include "app/meeting_window.h"
#include "app/my_app.h"
#include "app/session_preload.h"
#include "app/startup_notices.h"
#include "core/common/async.h"
#include "core/database/database_file.h"
#include "core/network/multi_account_manager.h"
#include "shared/navigation/page_registry.h"
#include "support/session_fixture.h"
#include "support/manual_clock.h"
#include "support/rows.h"
#include "support/wait_for.h"

#include <QCoroTimer>
#include <QScopeGuard>
#include <QDirIterator>
#include <QProcess>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>
#include <QTest>

#include <SQLiteCpp/Database.h>

namespace {

const QString kMe = QStringLiteral("5");

// A keychain that answers each operation only when the test says so: a slow
// one, one answer at a time.
class HeldSecureStore final : public SecureStore {
public:
    // The key is looked up when the answer is released, not when the read is asked for, so a write
    // answered in between is seen. A missing key succeeds with no value rather than failing.
    SecureStoreOp *read(const QString &key) override
    {
        return hold([this, key](SecureStoreOp *op) {
            op->succeed(values.contains(key) ? std::optional<QString>(values.value(key)) : std::nullopt);
        });
    }
    SecureStoreOp *write(const QString &key, const QString &value) override
    {
        // The map changes on release, so until then the values stay as they were before the write.
        return hold([this, key, value](SecureStoreOp *op) {
            values.insert(key, value);
            op->succeed();
        });
    }
    SecureStoreOp *remove(const QString &key) override
    {
        return hold([this, key](SecureStoreOp *op) {
            values.remove(key);
            op->succeed();
        });
    }

    [[nodiscard]] bool hasHeld() const { return !_held.isEmpty(); }
    void answerOne()
    {
        // Oldest first. The list must not be empty, so callers ask hasHeld() before. The entry
        // leaves the list before its answer runs, because an answer may lead straight to the next
        // operation being appended.
        auto [op, answer] = _held.takeFirst();
        // An operation destroyed while it was held leaves a null pointer; its answer is dropped,
        // and with it the change to the values.
        if (op)
            answer(op);
    }

    // Open to the tests, which fill it directly instead of going through held writes.
    QHash<QString, QString> values;

private:
    SecureStoreOp *hold(std::function<void(SecureStoreOp *)> answer)
    {
        auto *op = new SecureStoreOp(this);
        _held.append({op, std::move(answer)});
        return op;
    }

    QList<QPair<QPointer<SecureStoreOp>, std::function<void(SecureStoreOp *)>>> _held;
};

// Something is drawn: not one colour from edge to edge.
bool drawsSomething(const QImage &image)
{
    // Every fourth pixel in both directions is compared with the top left one, so a mark thinner
    // than that can slip between the samples. The image must not be empty.
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

} // namespace

class TestAppLifecycle final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<SessionFixture> f;

    // A link that signed in once and then lost its channel; the user id is what the processing recorded.
    void recordUser(const QString &userId, bool signedIn)
    {
        // The link's id and the active user are set apart, so a test can pair a recorded id with a
        // user who has signed out since.
        f->link.setCurrentUserId(userId);
        CurrentUserNotifier::setActiveUserId(signedIn ? std::optional<QString>(userId) : std::nullopt);
    }

private slots:
    void init()
    {
        f = std::make_unique<SessionFixture>();
        // Any GET below this prefix gets an empty object, enough for a sync to be answered; the
        // tests count the requests and not their content.
        f->rest.service.onPrefix("GET", QStringLiteral("/home/"), [](const FakeRequest &) {
            return FakeResponse::envelope(200, QJsonObject());
        });
        // Tokens are stored for every test, so one that needs a session without them must swap the
        // store or make it fail.
        f->rest.storeTokens(QStringLiteral("tok"), QStringLiteral("ref"));
        // The start-up's silent update check stays on loopback too.
        qputenv("ORVANE_DOWNLOAD_URL", f->rest.service.httpUrl().toString().toUtf8());
    }

    // Assigning a new fixture in init() would build it while the old one still lived; the reset
    // here makes sure that two never overlap.
    void cleanup() { f.reset(); }

    // ---------------------------------------------------------------- periodic check and resume

    void periodicCheck_data()
    {
        QTest::addColumn<QString>("recorded");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("repairs");
        // Either condition alone is not enough: this row has a signed-in user but no recorded id,
        // the last one an id but no signed-in user.
        QTest::newRow("no frame processed yet") << QString() << true << false;
        QTest::newRow("recorded and signed in") << kMe << true << true;
        QTest::newRow("recorded but signed out since") << kMe << false << false;
    }

    void periodicCheck()
    {
        QFETCH(QString, recorded);
        QFETCH(bool, signedIn);
        QFETCH(bool, repairs);
        recordUser(recorded, signedIn);
        AppLifecycleManager manager;
        await(manager._periodicCheck());
        if (repairs) {
            // The socket sign-in is polled for. The next line does not poll, so the bootstrap
            // request must have been made by the time the sign-in is counted.
            QTRY_COMPARE(f->socketSignIns, 1);
            QVERIFY(f->rest.service.requestCount(QStringLiteral("/home/bootstrap")) >= 1);
        } else {
            // A connection opened by mistake gets time to show up; without the wait the zeros
            // below would prove nothing.
            f->settle();
            QVERIFY(f->link.findChildren<QWebSocket *>().isEmpty()); // no channel was ever opened
            QCOMPARE(f->rest.service.wsRequests().size(), 0);
            QCOMPARE(f->rest.service.requestCount(), 0);
        }
    }

    void periodicCheckLeavesAHealthyLinkAlone()
    {
        recordUser(kMe, true);
        runDetached(f->link.connect(), QStringLiteral("connect"));
        QTRY_VERIFY(f->link.isConnected());
        AppLifecycleManager manager;
        await(manager._periodicCheck());
        // The one socket request is that of connect() above, so the check has added neither a
        // second channel nor a sync.
        QCOMPARE(f->rest.service.wsRequests().size(), 1);
        QCOMPARE(f->rest.service.requestCount(), 0);
    }

    void resumeWithHealthyLinkStillSyncs()
    {
        recordUser(kMe, true);
        runDetached(f->link.connect(), QStringLiteral("connect"));
        QTRY_VERIFY(f->link.isConnected());
        AppLifecycleManager manager;
        // Going inactive must cause no request; the zero below also makes sure that the bootstrap
        // counted later comes from the resume.
        manager.didChangeAppLifecycleState(Qt::ApplicationInactive);
        f->settle();
        QCOMPARE(f->rest.service.requestCount(), 0);
        manager.didChangeAppLifecycleState(Qt::ApplicationActive);
        QTRY_VERIFY(f->rest.service.requestCount(QStringLiteral("/home/bootstrap")) >= 1);
        // Still the first socket: the sync on resume does not reconnect a link that is up.
        QCOMPARE(f->rest.service.wsRequests().size(), 1);
    }

    void resumeRepairsADownLink()
    {
        recordUser(kMe, true);
        AppLifecycleManager manager;
        // Nothing has called connect() here, so the sign-in that follows can come from the resume
        // alone.
        manager.didChangeAppLifecycleState(Qt::ApplicationActive);
        QTRY_COMPARE(f->socketSignIns, 1);
    }

    void timerDrivesTheCheck()
    {
        // The clock exists before the manager, so advance() drives the check's timer and the test
        // need not wait out the real interval.
        ManualClock clock;
        recordUser(kMe, true);
        AppLifecycleManager manager;
        manager.init();
        QVERIFY(manager.isCheckRunning());
        clock.advance(AppLifecycleManager::kCheckInterval);
        QTRY_COMPARE(f->socketSignIns, 1);
    }

    // ---------------------------------------------------------------- exit

    void exitClosesLinkAndDatabase()
    {
        recordUser(kMe, true);
        runDetached(f->link.connect(), QStringLiteral("connect"));
        QTRY_VERIFY(f->link.isConnected());
        // Keep the worker busy while the exit is asked for.
        runDetached(f->db.worker().run([](SqlConnection &) { QThread::msleep(200); }), QStringLiteral("busy"));
        AppLifecycleManager manager;
        // The worker may still be in its 200 ms sleep, so the exit has to cope with a job in
        // progress.
        await(manager.didRequestAppExit());
        QVERIFY(f->link.isManualClose());
        // The server notices the closed socket a little later than the client, hence the polling.
        QTRY_COMPARE(f->rest.service.clientCount(), 0);
        // Closed: further work is refused instead of running.
        QVERIFY_THROWS_EXCEPTION(std::exception, await(f->db.worker().run([](SqlConnection &) { return 1; })));
    }

    void windowCloseWaitsForTheCleanup()
    {
        MainWindow window;
        bool cleaned = false;
        window.setExitCleanup([&cleaned]() -> QCoro::Task<> {
            QTimer timer;
            timer.setSingleShot(true);
            // Long enough for close() to return first, so the next checks see the window while its
            // clean-up is pending.
            timer.start(100);
            co_await timer;
            cleaned = true;
        });
        window.show();
        window.close();
        // The close request must be put off, not carried out: the window stays up until the
        // clean-up has ended and then goes without a second close() from here.
        QVERIFY(window.isVisible());
        QTRY_VERIFY(cleaned);
        QTRY_VERIFY(!window.isVisible());
    }

    // The database may already be closed, or close before the clean-up awaits it: the
    // clean-up then ends inside the close request itself, and the window must still go.
    void windowClosesWhenTheCleanupEndsAtOnce()
    {
        MainWindow window;
        int cleanups = 0;
        window.setExitCleanup([&cleanups]() -> QCoro::Task<> {
            ++cleanups;
            // Nothing is awaited before this, so the task can end within the call that starts it.
            co_return;
        });
        window.show();
        window.close();
        QTRY_VERIFY(!window.isVisible());
        // Exactly one run: the close that follows the clean-up must not start it again.
        QCOMPARE(cleanups, 1);
    }

    // ---------------------------------------------------------------- preload

    void preload_data()
    {
        QTest::addColumn<bool>("token");
        QTest::addColumn<bool>("activeUser");
        QTest::addColumn<bool>("row");
        QTest::addColumn<bool>("preloadsUser");
        // The first three rows each take away one of the three things a preloaded user needs: the
        // token, the active user id and the cached row.
        QTest::newRow("no token") << false << true << true << false;
        QTest::newRow("token without active user") << true << false << true << false;
        QTest::newRow("no cached row") << true << true << false << false;
        QTest::newRow("everything stored") << true << true << true << true;
    }

    void preload()
    {
        QFETCH(bool, token);
        QFETCH(bool, activeUser);
        QFETCH(bool, row);
        QFETCH(bool, preloadsUser);
        // Without a token the session is read from a store that never held one.
        MemorySecureStore bare;
        if (!token)
            SecureStorageHelper::setStore(&bare);
        if (activeUser) {
            // Both stores get the id, so the row without a token differs from the full one in the
            // token alone.
            f->rest.store.setValue(QStringLiteral("active_user_id"), kMe);
            bare.setValue(QStringLiteral("active_user_id"), kMe);
        }
        if (row) {
            await(f->db.saveUser(rows::user(kMe)));
            // Ten sessions more than the preload returns. The chats run from 100 to 159 with
            // rising timestamps, so of the 50 returned the first must be the newest, p2p_5_159.
            for (int i = 0; i < 60; ++i) {
                const QString chat = QStringLiteral("p2p_5_%1").arg(100 + i);
                await(f->db.updateSessionOnMessage(
                    kMe, chat, rows::message(kMe, chat, chat, {.timestamp = 1700000000000 + i}), false));
            }
        }
        const SessionPreload p = await(preloadSession());
        // Put back before the comparisons, because a failed QCOMPARE returns from the test at once
        // and would leave the helper pointing at the local store.
        SecureStorageHelper::setStore(&f->rest.store);
        QCOMPARE(p.token.has_value(), token);
        QCOMPARE(p.user.has_value(), preloadsUser);
        QCOMPARE(p.sessions.has_value(), preloadsUser);
        if (preloadsUser) {
            QCOMPARE(p.sessions->size(), 50);
            QCOMPARE(p.sessions->first().session.sessionId, QStringLiteral("p2p_5_159"));
        }
        // A missing token makes the container start as "checking" rather than signed out; the
        // stored session may still have to be looked at.
        ProviderContainer container(p.token);
        QCOMPARE(container.authTokenProvider.value(),
                 token ? std::optional<QString>(QStringLiteral("tok")) : std::optional<QString>(QStringLiteral("checking")));
    }

    // What an earlier fault left (a profile stored without a user id) goes before anything reads it.
    void preloadRemovesUnnamedLeftovers()
    {
        f->rest.store.setValue(QStringLiteral("active_user_id"), QString());
        await(MultiAccountManager::saveOrUpdateAccount(kMe, QStringLiteral("tok-5")));
        QString list = f->rest.store.values().value(QStringLiteral("multi_accounts_list"));
        // The profile without an id is spliced into the stored text in front of the real one. The
        // count of two below shows that the edited list still parses, so the later count of one is
        // the preload's doing.
        list.replace(QStringLiteral("[{"), QStringLiteral(R"([{"userId":"","token":"tok"},{)"));
        f->rest.store.setValue(QStringLiteral("multi_accounts_list"), list);
        QCOMPARE(await(MultiAccountManager::getSavedAccounts()).size(), 2);
        await(f->db.saveUser(rows::user(kMe)));
        // Raw SQL plants the matching row in the users table next to the real user saved above.
        await(f->db.worker().run([](SqlConnection &c) {
            c.executeRaw("INSERT INTO users (user_id, nickname, avatar, updated_at) VALUES ('', '', '', 0)", {"users"});
        }));

        const SessionPreload p = await(preloadSession());
        QVERIFY(p.token.has_value());
        // The row of kMe is in the database, but no active id names it, so no user is preloaded.
        QVERIFY(!p.user.has_value());
        // The key itself has to go, not just its value.
        QVERIFY(!f->rest.store.values().contains(QStringLiteral("active_user_id")));
        const QList<QJsonObject> accounts = await(MultiAccountManager::getSavedAccounts());
        QCOMPARE(accounts.size(), 1);
        QCOMPARE(accounts.first().value(QStringLiteral("userId")).toString(), kMe);
        QVERIFY(!await(f->db.getUser(QString())).has_value());
        QVERIFY(await(f->db.getUser(kMe)).has_value());
        // The tokens stay: the restore reads the profile again.
        QCOMPARE(f->rest.store.values().value(QStringLiteral("auth_token")), QStringLiteral("tok"));
    }

    // No keyring: the session signs in on tokens held in memory; a restart meets the sign-in page.
    void signInWithoutKeyring()
    {
        // Both strings are distinctive, so finding one in a file further down can mean nothing but
        // a leaked token.
        const QString access = QStringLiteral("tok-no-keyring-7");
        const QString refresh = QStringLiteral("ref-no-keyring-7");
        int notices = 0;
        SecureStorageHelper::setUnavailableNotice([&notices]() { ++notices; });
        // The store fails from here on, although init() has already put tokens into it. Those stay
        // inside but cannot be read, so the session starts signed out.
        f->rest.store.setError(QStringLiteral("The name org.freedesktop.secrets was not provided"));
        f->rest.service.on("GET", QStringLiteral("/user/self"), [](const FakeRequest &) {
            QJsonObject p;
            p.insert(QStringLiteral("id"), 5);
            p.insert(QStringLiteral("nickName"), QStringLiteral("小明"));
            return FakeResponse::envelope(200, p);
        });
        ProviderContainer &c = f->makeContainer();
        CurrentUserNotifier &n = currentUserProvider(c);
        QTRY_COMPARE(c.authTokenProvider.value(), std::optional<QString>());
        // One notice, however many store operations have failed by now.
        QCOMPARE(notices, 1);

        QJsonObject result;
        result.insert(QStringLiteral("accessToken"), access);
        result.insert(QStringLiteral("refreshToken"), refresh);
        QVERIFY(await(CurrentUserNotifier::handleLoginResult(&f->rest.window, c, result, QStringLiteral("pw"),
                                                             QStringLiteral("u5"))));
        QTRY_VERIFY(n.value().has_value());
        QCOMPARE(c.authTokenProvider.value(), std::optional<QString>(access));
        QTRY_VERIFY(f->socketSignIns >= 1);
        // The request carries the new access token, which at this point can come from memory
        // alone.
        QCOMPARE(f->rest.service.requestsTo(QStringLiteral("/user/self")).last().header("accesstoken"), access.toUtf8());
        QCOMPARE(notices, 1);
        // The store refused everything: what it holds is what it held before.
        QVERIFY(!f->rest.store.values().values().contains(access));
        QVERIFY(!f->rest.store.values().values().contains(refresh));
        // Writes still queued on the database worker must reach the disk before the files are
        // searched.
        settle(f->db.worker());
        // Hidden files and subdirectories are included, so whatever the database leaves beside its
        // main file is read as well.
        QDirIterator files(f->dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            QVERIFY2(!bytes.contains(access.toUtf8()) && !bytes.contains(refresh.toUtf8()),
                     qPrintable(file.fileName()));
        }

        // A restart: the memory is gone, the keyring still missing.
        f->container.reset();
        // Drops the tokens held in memory, as the end of the process would. The notice may then
        // appear again, which is why the count below is two.
        SecureStorageHelper::resetSession();
        const SessionPreload p = await(preloadSession());
        QVERIFY(!p.token.has_value());
        QCOMPARE(notices, 2);
        ProviderContainer &again = f->makeContainer(p.token);
        (void)currentUserProvider(again);
        QTRY_COMPARE(again.authTokenProvider.value(), std::optional<QString>());
    }

    // Start-up notices wait for the first page, then show one after another, each once.
    void startupNoticesWaitForTheFirstPage()
    {
        ManualClock clock;
        StartupNotices notices;
        notices.raise(QStringLiteral("甲"));
        notices.raise(QStringLiteral("乙"));
        // The same text again while the first is still queued; it must not be shown twice.
        notices.raise(QStringLiteral("甲"));
        // A whole spacing passes before the notices are ready, which shows that time alone does
        // not release them.
        clock.advance(std::chrono::milliseconds(StartupNotices::kSpacingMs));
        QCoreApplication::processEvents();
        QCOMPARE(notices.shown(), QStringList());
        QCOMPARE(RestFixture::toastText(), QString());
        notices.setReady();
        QCOMPARE(RestFixture::toastText(), QStringLiteral("甲"));
        // One millisecond short of the spacing the second notice must still be waiting; the last
        // millisecond brings it.
        clock.advance(std::chrono::milliseconds(StartupNotices::kSpacingMs - 1));
        QVERIFY(RestFixture::toastText() != QStringLiteral("乙"));
        clock.advance(std::chrono::milliseconds(1));
        QCOMPARE(RestFixture::toastText(), QStringLiteral("乙"));
        QCOMPARE(notices.shown(), (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));
        // A notice that has already been shown is ignored too, so the list keeps its two entries.
        notices.raise(QStringLiteral("甲"));
        QCOMPARE(notices.shown().size(), 2);
    }

    // ---------------------------------------------------------------- the application object

    void becomesReadyAndRestoresTheSession()
    {
        f->rest.service.on("GET", QStringLiteral("/user/self"), [](const FakeRequest &) {
            QJsonObject p;
            p.insert(QStringLiteral("id"), 5);
            p.insert(QStringLiteral("nickname"), QStringLiteral("五"));
            return FakeResponse::envelope(200, p);
        });
        ProviderContainer &c = f->makeContainer(QStringLiteral("tok"));
        MainWindow window;
        MyApp app(c, window);
        // Connected before start(), so a signal emitted early is not missed.
        QSignalSpy ready(&app, &MyApp::ready);
        app.start();
        QTRY_COMPARE(ready.count(), 1);
        // Asked before currentUserProvider(c) is called here, so the test itself cannot be what
        // created the notifier.
        QVERIFY(c.find<CurrentUserNotifier>() != nullptr);
        QTRY_VERIFY(currentUserProvider(c).value().has_value());
    }

    // The splash goes up before the stored session is read (that read can wait on a locked
    // store); the application object keeps it rather than stacking a second one.
    void splashShownBeforeStartIsKept()
    {
        MainWindow window;
        SplashPage *early = MyApp::showSplash(window);
        QCOMPARE(window.pageArea()->currentWidget(), early);
        ProviderContainer &c = f->makeContainer(QStringLiteral("tok"));
        MyApp app(c, window);
        app.start();
        // The same widget as before, and the count below rules out a second splash hidden behind
        // it.
        QCOMPARE(window.pageArea()->currentWidget(), early);
        QCOMPARE(window.pageArea()->findChildren<SplashPage *>().size(), 1);
    }

    // The real start-up against a keychain that answers late, one read after another:
    // until the routed pages arrive, the window shows the drawn splash, never the
    // empty page area behind it.
    void launchShowsTheSplashWhileTheKeychainIsSlow_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("stored session") << true;
        QTest::newRow("signed out") << false;
    }
    void launchShowsTheSplashWhileTheKeychainIsSlow()
    {
        QFETCH(bool, signedIn);
        // The store's guard time-out runs on this clock: only answers move the start-up on.
        ManualClock clock;
        HeldSecureStore slow;
        if (signedIn) {
            // The stored tokens are copied over, since the restore now reads them from this store;
            // the signed-out row leaves it empty.
            slow.values = f->rest.store.values();
            slow.values.insert(QStringLiteral("active_user_id"), kMe);
            await(f->db.saveUser(rows::user(kMe, QStringLiteral("五"))));
        }
        SecureStorageHelper::setStore(&slow);
        // Declared after the slow store, so it runs before that store is destroyed, also when a
        // QVERIFY returns early.
        const auto restore = qScopeGuard([this]() { SecureStorageHelper::setStore(&f->rest.store); });
        // As in a new process: no page built for an earlier test's container.
        PageRegistry::instance().clearPageFactories();

        auto window = std::make_unique<MainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Detached because the launch waits for answers that only the loop below gives; awaiting
        // it here would never end.
        runDetached(MyApp::launch(window.get()), QStringLiteral("test launch"));
        int answers = 0;
        // The application object is looked up among the window's children and is null until the
        // launch has created it.
        const auto ready = [&window]() {
            const MyApp *app = window->findChild<MyApp *>();
            return app && app->isReady();
        };
        while (!ready()) {
            // Checked before an answer is released, so the window is inspected in every gap
            // between two answers; the message tells after how many it went wrong.
            QVERIFY2(qobject_cast<SplashPage *>(window->pageArea()->currentWidget()),
                     qPrintable(QStringLiteral("after %1 answers").arg(answers)));
            QVERIFY(window->pageArea()->currentWidget()->isVisible());
            QVERIFY2(drawsSomething(window->grab().toImage()), qPrintable(QStringLiteral("after %1 answers").arg(answers)));
            // Either the start-up asks the store for something more or it has finished; other work
            // may lie between two reads, so this polls.
            QTRY_VERIFY(slow.hasHeld() || ready());
            if (slow.hasHeld()) {
                slow.answerOne();
                ++answers;
            }
            // Ends the test if the start-up keeps asking without ever becoming ready.
            QVERIFY(answers < 100);
        }
        // The preload and the stored settings each waited on the keychain.
        QVERIFY2(answers >= 8, qPrintable(QString::number(answers)));
        auto *router = qobject_cast<RouterView *>(window->pageArea()->currentWidget());
        QVERIFY(router);
        QVERIFY(router->currentPage());
        QVERIFY(drawsSomething(window->grab().toImage()));
        // What the session's restore still asks is answered before the window goes.
        while (slow.hasHeld())
            slow.answerOne();
        window.reset();
    }

    // The store held by another program at start: the splash says why it waits, and the
    // start-up goes on once the file is free, on the store it could not open at first.
    void launchSaysWhileAnotherProgramHoldsTheStore()
    {
        QTemporaryDir dir;
        // The lock has to lie on the very file the start-up will open, so the path comes from the
        // same choice.
        const QString path = DatabaseFile::choose(dir.path());
        SQLite::Database other(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // In a rollback journal mode an exclusive transaction shuts out readers too; in WAL mode
        // they could still get in and the launch would not wait.
        other.exec("PRAGMA journal_mode = DELETE");
        other.exec("BEGIN EXCLUSIVE");
        AppDatabase::Options options;
        options.documentsDir = dir.path();
        options.busyTimeoutMs = 3000;
        AppDatabase held(options);
        AppDatabase::installInstance(&held);
        // Puts the fixture's database back on any way out, before the local one is destroyed.
        const auto restore = qScopeGuard([this]() { AppDatabase::installInstance(&f->db); });
        PageRegistry::instance().clearPageFactories();

        auto window = std::make_unique<MainWindow>();
        runDetached(MyApp::launch(window.get()), QStringLiteral("test launch"));
        // Read without any wait: the splash must already stand when the detached launch first
        // returns here.
        auto *splash = qobject_cast<SplashPage *>(window->pageArea()->currentWidget());
        QVERIFY(splash);
        QCOMPARE(splash->caption(), QString::fromUtf8(SplashPage::kCaption));
        // The limit is longer than the busy time-out of 3000 ms set above, so one full wait for
        // the lock fits into it.
        QTRY_COMPARE_WITH_TIMEOUT(splash->caption(), QString::fromUtf8(SplashPage::kWaitingCaption), 5000);
        // Frees the file; from here the start-up must go on by itself.
        other.exec("COMMIT");
        const auto ready = [&window]() {
            const MyApp *app = window->findChild<MyApp *>();
            return app && app->isReady();
        };
        QTRY_VERIFY_WITH_TIMEOUT(ready(), 15000);
        // The schema version can be read and is current, so the store that was locked at first has
        // been opened and set up.
        QCOMPARE(await(held.worker().run([](SqlConnection &c) { return c.userVersion(); })), AppDatabase::schemaVersion);
        window.reset();
        // Jobs the window left behind finish while the database object still exists.
        settle(held.worker());
    }

    void initAppLoadsStoredSettings_data()
    {
        QTest::addColumn<QString>("scale");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("sound");
        QTest::addColumn<double>("expectedScale");
        QTest::addColumn<int>("expectedTheme");
        QTest::addColumn<bool>("expectedSound");
        QTest::newRow("stored values") << "1.2" << "light" << "false" << 1.2 << int(ThemeMode::light) << false;
        // A scale that does not parse falls back to 1.0, and "TRUE" in capitals counts as false.
        QTest::newRow("unparsable scale, system theme") << "abc" << "system" << "TRUE" << 1.0 << int(ThemeMode::system)
                                                        << false;
        // Null strings are not written to the store at all, so this row shows the defaults: scale
        // 1.0, dark theme, sound on.
        QTest::newRow("nothing stored") << QString() << QString() << QString() << 1.0 << int(ThemeMode::dark) << true;
    }

    void initAppLoadsStoredSettings()
    {
        QFETCH(QString, scale);
        QFETCH(QString, theme);
        QFETCH(QString, sound);
        QFETCH(double, expectedScale);
        QFETCH(int, expectedTheme);
        QFETCH(bool, expectedSound);
        const auto store = [this](const char *key, const QString &value) {
            // A null string means that the key stays absent, which is not the same as storing an
            // empty value.
            if (!value.isNull())
                f->rest.store.setValue(QString::fromLatin1(key), value);
        };
        store("font_size_scale", scale);
        store("theme_mode", theme);
        store("notification_sound", sound);
        ProviderContainer &c = f->makeContainer();
        MainWindow window;
        MyApp app(c, window);
        // Runs the loading step by itself, without start(), so no splash or router takes part.
        await(app._initApp());
        QCOMPARE(fontSizeScaleProvider(c).value(), expectedScale);
        // The theme is polled for, while the scale and the sound must be in place as soon as the
        // step above has returned.
        QTRY_COMPARE(int(themeModeProvider(c).value()), expectedTheme);
        QCOMPARE(notificationSoundProvider(c).value(), expectedSound);
        // None of the rows stores this setting, so it must be on in each of them.
        QCOMPARE(feedbackSoundProvider(c).value(), true);
        if (theme == QStringLiteral("light"))
            QCOMPARE(f->rest.store.values().value(QStringLiteral("theme_mode")), QStringLiteral("light"));
    }

    void splashGivesWayToTheRouter()
    {
        ProviderContainer &c = f->makeContainer();
        MainWindow window;
        MyApp app(c, window);
        app.start();
        // Still the splash right after start(); the router's view takes its place once the
        // application is ready.
        QVERIFY(qobject_cast<SplashPage *>(window.pageArea()->currentWidget()));
        QTRY_VERIFY(app.isReady());
        QCOMPARE(window.pageArea()->currentWidget(), static_cast<QWidget *>(routerProvider(c).view()));
        // Signed out: the redirect leaves the splash for the sign-in location.
        QTRY_COMPARE(routerProvider(c).currentLocation(), QStringLiteral("/login"));
    }

    // ---------------------------------------------------------------- meeting window

    void meetingArguments_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("object") << QByteArray("{\"url\":\"https://m.example/r/123\",\"roomId\":\"123\"}") << true;
        // Valid JSON is not enough: the arguments must be an object, so a list is turned down like
        // plain text.
        QTest::newRow("list") << QByteArray("[1,2]") << false;
        QTest::newRow("not json") << QByteArray("roomId=123") << false;
        QTest::newRow("none") << QByteArray() << false;
    }

    void meetingArguments()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, accepted);
        const std::optional<QJsonObject> args = MeetingWindowApp::parseArguments(text);
        QCOMPARE(args.has_value(), accepted);
        if (accepted)
            QCOMPARE(MeetingWindowApp::titleFor(*args), QStringLiteral("Orvane会议 - 会议号: 123"));
    }

    // Runs the built client as a separate process with JSON that breaks off. It must end by itself
    // within ten seconds, with exit code 0 and no crash.
    void badMeetingArgumentsEndTheProgram()
    {
        QProcess client;
        client.start(QStringLiteral(ORVANE_CLIENT), {QStringLiteral("multi_window"), QStringLiteral("{oops")});
        QVERIFY(client.waitForFinished(10000));
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.exitCode(), 0);
    }

    void mainWindowSize()
    {
        MainWindow window;
        // Read without showing the window, so no window manager has had a chance to change the
        // size.
        QCOMPARE(window.size(), QSize(1000, 700));
        QCOMPARE(window.minimumSize(), QSize(800, 600));
    }
};

QTEST_MAIN(TestAppLifecycle)
#include "test_app_lifecycle.moc"
