#include "db_test_support.h"
#include "support/damaged_store.h"
#include "support/full_disk_vfs.h"
#include "support/manual_clock.h"
#include "support/rows.h"

#include "core/common/async.h"
#include "core/database/database_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QThread>

#include <atomic>
#include <filesystem>
#include <optional>
#include <vector>

namespace {

// The i-th message of one chat, numbered by the table when inserted.
MessagesCompanion message(int i)
{
    return companionOfRow(
        rows::message(QStringLiteral("1"), QStringLiteral("m%1").arg(i), QStringLiteral("p2p_1_2"), {.timestamp = i}),
        false);
}

// Counts how often the query ran and what was delivered.
struct Probe {
    std::shared_ptr<std::atomic<int>> runs = std::make_shared<std::atomic<int>>(0);
    QList<qint64> delivered;
};

WatchHandle watchMessageCount(DatabaseWorker &worker, QObject *context, Probe &probe, WatchOptions options = {})
{
    auto runs = probe.runs;
    return worker.watch(
        context, {"messages"},
        [runs](SqlConnection &c) {
            ++*runs;
            return countRows<MessagesTable>(c);
        },
        [&probe](qint64 n) { probe.delivered << n; }, options);
}

// Holds the worker (in a watch's first run) until the gate opens, so the jobs posted
// meanwhile are queued together.
std::shared_ptr<std::atomic<bool>> holdWorker(DatabaseWorker &worker, QObject &context)
{
    auto gate = std::make_shared<std::atomic<bool>>(false);
    worker.watch(
        &context, {"users"},
        [gate](SqlConnection &) {
            while (!*gate)
                QThread::yieldCurrentThread();
            return 0;
        },
        [](int) {});
    return gate;
}

} // namespace

// The worker: where statements run, transactions and savepoints, change
// notification of watched queries, and failures at the operation boundary.
class TestDatabaseWorker final : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<AppDatabase> _db;

    DatabaseWorker &worker() { return _db->worker(); }

    // The store again in the same folder, on a disk that can be made full; false when the
    // disk could not be set up.
    bool reopenOnAFullDisk()
    {
        auto options = optionsFor(*_dir, 300);
        const char *vfs = testing::FullDiskVfs::install();
        if (!vfs)
            return false;
        options.vfs = vfs;
        _db.reset();
        _db = std::make_unique<AppDatabase>(options);
        return true;
    }

private slots:
    void init()
    {
        _dir = std::make_unique<QTemporaryDir>();
        _db = std::make_unique<AppDatabase>(optionsFor(*_dir, 300));
    }
    void cleanup()
    {
        _db.reset();
        _dir.reset();
    }

    void statementsRunOffTheCallingThread()
    {
        QThread *caller = QThread::currentThread();
        QThread *ran = await(worker().run([](SqlConnection &) { return QThread::currentThread(); }));
        QVERIFY(ran != caller);
        QObject observer;
        QThread *watchThread = nullptr;
        worker().watch(
            &observer, {"users"}, [](SqlConnection &) { return QThread::currentThread(); },
            [&](QThread *t) {
                QCOMPARE(QThread::currentThread(), caller); // delivered on the caller's thread
                watchThread = t;
            });
        QTRY_VERIFY(watchThread != nullptr);
        QCOMPARE(watchThread, ran);
    }

    // Results come back on the thread that awaits them, whether the job is still running when
    // it awaits or finished before.
    void resultsReturnToTheAwaitingThread()
    {
        const auto ranAndResumed = [](DatabaseWorker &w, bool finishFirst) -> QCoro::Task<QPair<QThread *, QThread *>> {
            QCoro::Task<QThread *> job = w.run([](SqlConnection &) { return QThread::currentThread(); });
            if (finishFirst)
                QThread::msleep(50);
            QThread *ran = co_await std::move(job);
            co_return qMakePair(ran, QThread::currentThread());
        };
        for (const bool finishFirst : {false, true}) {
            const auto [ran, resumed] = await(ranAndResumed(worker(), finishFirst));
            QVERIFY(ran != QThread::currentThread());
            QCOMPARE(resumed, QThread::currentThread());
        }
        // A second thread with its own event loop gets its results on that thread.
        QThread other;
        other.start();
        QObject onOther;
        onOther.moveToThread(&other);
        std::atomic<QThread *> resumedOn{nullptr};
        QMetaObject::invokeMethod(&onOther, [&]() {
            runDetached(
                [](DatabaseWorker &w, std::atomic<QThread *> &out) -> QCoro::Task<> {
                    co_await w.run([](SqlConnection &) {});
                    out = QThread::currentThread();
                }(worker(), resumedOn),
                QStringLiteral("awaiting from another thread"));
        });
        QTRY_COMPARE(resumedOn.load(), &other);
        other.quit();
        other.wait();
    }

    void transactions()
    {
        // A nested transaction is a savepoint: its rollback leaves the outer work.
        const qint64 kept = await(worker().transaction([](SqlConnection &c) {
            insertRow<MessagesTable>(c, message(1));
            try {
                c.transaction([](SqlConnection &inner) {
                    insertRow<MessagesTable>(inner, message(2));
                    throw std::runtime_error("inner fails");
                });
            } catch (const std::runtime_error &) {
            }
            c.transaction([](SqlConnection &inner) { insertRow<MessagesTable>(inner, message(3)); });
            return countRows<MessagesTable>(c);
        }));
        QCOMPARE(kept, qint64(2));
        // A failure anywhere in the outer transaction undoes all of it and reaches the caller.
        bool failed = false;
        try {
            await(worker().transaction([](SqlConnection &c) {
                insertRow<MessagesTable>(c, message(4));
                insertRow<MessagesTable>(c, message(1)); // unique key
            }));
        } catch (const SQLite::Exception &) {
            failed = true;
        }
        QVERIFY(failed);
        QCOMPARE(await(worker().run([](SqlConnection &c) { return countRows<MessagesTable>(c); })), qint64(2));
        // A job that leaves raw SQL's transaction open does not block the next one.
        await(worker().run([](SqlConnection &c) { c.executeRaw("BEGIN"); }));
        QVERIFY(await(_db->guardedTransaction(QStringLiteral("test"),
                                              [](SqlConnection &c) { insertRow<MessagesTable>(c, message(5)); })));
    }

    void unsyncedCommitLeavesLaterCommitsSynced()
    {
        const auto level = [](SqlConnection &c) { return *c.queryInteger("PRAGMA synchronous"); };
        const qint64 synced = await(worker().run(level));
        QVERIFY(synced >= 2); // FULL or EXTRA: every commit reaches the disk
        struct Seen {
            qint64 inside = -1;
            qint64 after = -1;
        };
        const Seen plain = await(worker().run([&](SqlConnection &c) {
            Seen s;
            c.unsyncedTransaction([&](SqlConnection &tx) {
                insertRow<MessagesTable>(tx, message(1));
                s.inside = level(tx);
            });
            s.after = level(c);
            return s;
        }));
        QCOMPARE(plain.inside, qint64(1));
        QCOMPARE(plain.after, synced);
        // A failing one rolls back and still returns to the synced level.
        const qint64 afterThrow = await(worker().run([&](SqlConnection &c) {
            try {
                c.unsyncedTransaction([](SqlConnection &tx) {
                    insertRow<MessagesTable>(tx, message(2));
                    throw std::runtime_error("fails");
                });
            } catch (const std::runtime_error &) {
            }
            return level(c);
        }));
        QCOMPARE(afterThrow, synced);
        // Inside an open transaction it is a savepoint of that synced transaction.
        const qint64 nested = await(worker().transaction([&](SqlConnection &c) {
            return c.unsyncedTransaction([&](SqlConnection &tx) {
                insertRow<MessagesTable>(tx, message(3));
                return level(tx);
            });
        }));
        QCOMPARE(nested, synced);
        QCOMPARE(await(worker().run([](SqlConnection &c) { return countRows<MessagesTable>(c); })), qint64(2));
    }

    void cachedStatementInUseIsNotReset()
    {
        // Reading rows and, per row, running the same statement again must not restart the outer loop.
        const int visited = await(worker().run([](SqlConnection &c) {
            for (int i = 0; i < 3; ++i)
                insertRow<MessagesTable>(c, message(i));
            int n = 0;
            const std::string sql = "SELECT message_id FROM messages ORDER BY id";
            StatementRef outer = c.prepare(sql);
            while (outer->executeStep()) {
                ++n;
                StatementRef inner = c.prepare(sql);
                inner->executeStep();
            }
            return n;
        }));
        QCOMPARE(visited, 3);
    }

    void watchDeliversFirstResultAndOneRerunPerTransaction()
    {
        QObject observer;
        Probe probe;
        watchMessageCount(worker(), &observer, probe);
        QTRY_COMPARE(probe.delivered, (QList<qint64>{0}));

        await(worker().transaction([](SqlConnection &c) {
            for (int i = 0; i < 1000; ++i)
                insertRow<MessagesTable>(c, message(i));
        }));
        settle(worker());
        QCOMPARE(probe.delivered, (QList<qint64>{0, 1000}));
        QCOMPARE(probe.runs->load(), 2);
    }

    void writesWithoutRerun_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("rolled back") << "rollback";
        QTest::newRow("unrelated table") << "unrelated";
        QTest::newRow("refused write") << "refused";
    }
    void writesWithoutRerun()
    {
        QFETCH(QString, kind);
        QObject observer;
        Probe probe;
        watchMessageCount(worker(), &observer, probe);
        QTRY_COMPARE(probe.delivered.size(), 1);
        await(worker().run([kind](SqlConnection &c) {
            try {
                if (kind == QLatin1String("rollback")) {
                    c.transaction([](SqlConnection &tx) {
                        for (int i = 0; i < 10; ++i)
                            insertRow<MessagesTable>(tx, message(i));
                        throw std::runtime_error("abandon");
                    });
                } else if (kind == QLatin1String("refused")) {
                    // The statement fails after its first row; SQLite undoes the row.
                    c.execute("INSERT INTO messages (message_id, session_id, send_id, recv_id, type, content, timestamp)"
                              " VALUES ('a', 's', '1', '2', 't', 'c', 1), ('b', 's', '1', '2', 't', 'c', NULL)");
                }
            } catch (const std::exception &) {
            }
            // A later commit elsewhere must not carry the undone marks along.
            insertRow<UsersTable>(c, UsersCompanion::insert(QStringLiteral("1"), QString(), QString()));
        }));
        settle(worker());
        QCOMPARE(probe.runs->load(), 1);
        QCOMPARE(probe.delivered, (QList<qint64>{0}));
    }

    void writesInOneTurnGiveOneRerun()
    {
        QObject observer;
        Probe probe;
        watchMessageCount(worker(), &observer, probe);
        QTRY_COMPARE(probe.delivered.size(), 1);
        // Fifty separate jobs posted before returning to the event loop.
        std::vector<QCoro::Task<>> tasks;
        for (int i = 0; i < 50; ++i)
            tasks.push_back(worker().run([i](SqlConnection &c) { insertRow<MessagesTable>(c, message(i)); }));
        for (auto &t : tasks)
            await(std::move(t));
        settle(worker());
        QCOMPARE(probe.delivered, (QList<qint64>{0, 50}));
    }

    // Jobs queued together share one commit, each in a savepoint: every caller gets its own
    // result in order, one failing rolls back alone, and none hears before the commit.
    void jobsQueuedTogetherShareOneCommit()
    {
        const auto commits = [this]() { return await(worker().run([](SqlConnection &c) { return c.commitCount(); })); };
        const QString path = await(worker().run([](SqlConnection &c) { return c.path(); }));
        const quint64 before = commits();
        QObject observer;
        const auto gate = holdWorker(worker(), observer);
        constexpr int kJobs = 20;
        constexpr int kFailing = 7;
        std::vector<QCoro::Task<qint64>> tasks;
        for (int i = 0; i < kJobs; ++i)
            tasks.push_back(worker().run([i](SqlConnection &c) {
                insertRow<MessagesTable>(c, message(i));
                if (i == kFailing)
                    throw std::runtime_error("this one fails");
                return countRows<MessagesTable>(c);
            }));
        *gate = true;
        for (int i = 0; i < kJobs; ++i) {
            qint64 seen = -1;
            try {
                seen = await(std::move(tasks[std::size_t(i)]));
            } catch (const std::runtime_error &) {
            }
            if (i == 0) {
                // Heard only once the whole burst is on disk.
                SQLite::Database other(path.toStdString(), SQLite::OPEN_READONLY);
                QCOMPARE(other.execAndGet("SELECT COUNT(*) FROM messages").getInt64(), qint64(kJobs - 1));
            }
            QCOMPARE(seen, i == kFailing ? qint64(-1) : qint64(i < kFailing ? i + 1 : i));
        }
        QCOMPARE(commits() - before, quint64(1));
        QStringList expected;
        for (int i = 0; i < kJobs; ++i)
            if (i != kFailing)
                expected << QStringLiteral("m%1").arg(i);
        QCOMPARE(await(worker().run([](SqlConnection &c) {
                     QStringList ids;
                     StatementRef s = c.prepare("SELECT message_id FROM messages ORDER BY id");
                     while (s->executeStep())
                         ids << QString::fromStdString(s->getColumn(0).getString());
                     return ids;
                 })),
                 expected);
    }

    // A shared commit the disk refuses loses none of its jobs: each runs again on its own.
    void refusedSharedCommitRunsEachJobAlone()
    {
        QVERIFY(reopenOnAFullDisk());
        const quint64 before = await(worker().run([](SqlConnection &c) { return c.commitCount(); }));
        QObject observer;
        const auto gate = holdWorker(worker(), observer);
        // The first job fills the disk on its first run and frees it when run again.
        auto runs = std::make_shared<std::atomic<int>>(0);
        constexpr int kJobs = 5;
        std::vector<QCoro::Task<qint64>> tasks;
        for (int i = 0; i < kJobs; ++i)
            tasks.push_back(worker().run([i, runs](SqlConnection &c) {
                if (i == 0)
                    testing::FullDiskVfs::full() = ++*runs == 1;
                insertRow<MessagesTable>(c, message(i));
                return countRows<MessagesTable>(c);
            }));
        *gate = true;
        for (int i = 0; i < kJobs; ++i)
            QCOMPARE(await(std::move(tasks[std::size_t(i)])), qint64(i + 1));
        testing::FullDiskVfs::full() = false;
        QCOMPARE(runs->load(), 2);
        QVERIFY(testing::FullDiskVfs::takeRefusals() > 0);
        // The refused commit, then one of each job's own.
        QCOMPARE(await(worker().run([](SqlConnection &c) { return c.commitCount(); })) - before, quint64(1 + kJobs));
    }

    void watchStopsWithItsObserver_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("observer destroyed") << false;
        QTest::newRow("handle cancelled") << true;
    }
    void watchStopsWithItsObserver()
    {
        QFETCH(bool, cancel);
        auto observer = std::make_unique<QObject>();
        Probe probe;
        WatchHandle handle = watchMessageCount(worker(), observer.get(), probe);
        QTRY_COMPARE(probe.delivered.size(), 1);
        QVERIFY(handle.isActive());
        if (cancel)
            handle.cancel();
        else
            observer.reset();
        QVERIFY(!handle.isActive());
        await(worker().run([](SqlConnection &c) { insertRow<MessagesTable>(c, message(1)); }));
        settle(worker());
        QCOMPARE(probe.runs->load(), 1);
        QCOMPARE(probe.delivered.size(), 1);
    }

    // A longer page grows from the last result only while that result is still the store's.
    void pagedWatchExtendsOnlyWhatIsCurrent_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("writeFirst");
        QTest::addColumn<bool>("extended");
        QTest::newRow("longer, nothing changed") << 8 << false << true;
        QTest::newRow("longer, a write just before") << 8 << true << false;
        QTest::newRow("shorter") << 2 << false << false;
    }
    void pagedWatchExtendsOnlyWhatIsCurrent()
    {
        QFETCH(int, limit);
        QFETCH(bool, writeFirst);
        QFETCH(bool, extended);
        await(worker().transaction([](SqlConnection &c) {
            for (int i = 10; i < 20; ++i)
                insertRow<MessagesTable>(c, message(i));
        }));
        auto pages = std::make_shared<std::atomic<int>>(0);
        auto extensions = std::make_shared<std::atomic<int>>(0);
        const auto times = [](SqlConnection &c, qint64 after, int count) {
            StatementRef s = c.prepare("SELECT timestamp FROM messages WHERE timestamp > ? ORDER BY timestamp LIMIT ?");
            sqlbind::bindAll(*s, after, count);
            QList<qint64> out;
            while (s->executeStep())
                out << s->getColumn(0).getInt64();
            return out;
        };
        QObject observer;
        QList<QList<qint64>> delivered;
        PagedWatch page = worker().watchPage(
            &observer, {"messages"}, 4,
            [pages, times](SqlConnection &c, int length) {
                ++*pages;
                return times(c, -1, length);
            },
            [extensions, times](SqlConnection &c, const QList<qint64> &last, int length) {
                ++*extensions;
                return last + times(c, last.back(), int(length - last.size()));
            },
            [&delivered](const QList<qint64> &rows) { delivered << rows; });
        QTRY_COMPARE(delivered.size(), 1);
        QCOMPARE(delivered[0], (QList<qint64>{10, 11, 12, 13}));

        // A row older than the page: only a full read sees it.
        std::optional<QCoro::Task<>> write;
        if (writeFirst)
            write.emplace(worker().run([](SqlConnection &c) { insertRow<MessagesTable>(c, message(1)); }));
        page.setLimit(limit);
        if (write)
            await(std::move(*write));
        settle(worker());

        QList<qint64> expected;
        if (writeFirst)
            expected << 1;
        for (qint64 t = 10; expected.size() < limit; ++t)
            expected << t;
        QCOMPARE(delivered.size(), 2); // the write's own re-run is the resize's read
        QCOMPARE(delivered.last(), expected);
        QCOMPARE(extensions->load(), extended ? 1 : 0);
        QCOMPARE(pages->load(), extended ? 1 : 2);

        // Later writes re-run the page at its new length.
        await(worker().run([](SqlConnection &c) { insertRow<MessagesTable>(c, message(2)); }));
        settle(worker());
        QCOMPARE(delivered.size(), 3);
        QCOMPARE(delivered.last().size(), limit);
        QCOMPARE(delivered.last().first(), qint64(writeFirst ? 1 : 2));
    }

    void throttledWatchDeliversTheLatest()
    {
        ManualClock clock;
        QObject observer;
        Probe probe;
        watchMessageCount(worker(), &observer, probe, WatchOptions{std::chrono::milliseconds(400)});
        QTRY_COMPARE(probe.delivered.size(), 1);
        for (int i = 0; i < 8; ++i)
            await(worker().run([i](SqlConnection &c) { insertRow<MessagesTable>(c, message(i)); }));
        // Eight commits in separate turns inside the window after the first run: no re-run yet...
        clock.advance(std::chrono::milliseconds(399));
        settle(worker());
        QCOMPARE(probe.delivered, QList<qint64>{0});
        // ...and one at its end, with the latest.
        clock.advance(std::chrono::milliseconds(1));
        QTRY_COMPARE(probe.delivered, (QList<qint64>{0, 8}));
        QCOMPARE(probe.runs->load(), 2);
    }

    // A watch of rows is handed the rowids written since its last run while every write named
    // them; a full read ({-1} here) whenever a write could not, or another table it reads changed.
    void watchOfRowsRefreshesFromTheRowsWritten_data()
    {
        using Write = std::function<void(SqlConnection &)>;
        QTest::addColumn<Write>("write");
        QTest::addColumn<QList<qint64>>("delivered");
        const auto update = [](SqlConnection &c, qint64 id) {
            c.execute("UPDATE messages SET content = 'x' WHERE id = ?", id);
        };
        QTest::newRow("inserts") << Write([](SqlConnection &c) {
            insertRow<MessagesTable>(c, message(20));
            insertRow<MessagesTable>(c, message(21));
        }) << QList<qint64>{11, 12};
        QTest::newRow("updates and a delete, one row twice") << Write([update](SqlConnection &c) {
            update(c, 7);
            update(c, 3);
            update(c, 7);
            c.execute("DELETE FROM messages WHERE id = ?", qint64(5));
        }) << QList<qint64>{3, 5, 7};
        QTest::newRow("a rolled back savepoint") << Write([update](SqlConnection &c) {
            update(c, 2);
            try {
                c.transaction([update](SqlConnection &tx) {
                    update(tx, 9);
                    throw std::runtime_error("abandon");
                });
            } catch (const std::exception &) {
            }
        }) << QList<qint64>{2};
        QTest::newRow("a replace") << Write([](SqlConnection &c) {
            MessagesCompanion twin = message(1);
            insertRow<MessagesTable>(c, twin, InsertMode::OrReplace);
        }) << QList<qint64>{-1};
        QTest::newRow("raw SQL") << Write([](SqlConnection &c) {
            c.executeRaw("UPDATE messages SET content = 'x'", {"messages"});
        }) << QList<qint64>{-1};
        QTest::newRow("more rows than are kept") << Write([](SqlConnection &c) {
            for (int i = 0; i <= int(TableChange::kMaxKnownRows); ++i)
                insertRow<MessagesTable>(c, message(100 + i));
        }) << QList<qint64>{-1};
        QTest::newRow("another table read") << Write([update](SqlConnection &c) {
            update(c, 2);
            insertRow<UsersTable>(c, UsersCompanion::insert(QStringLiteral("1"), QString(), QString()));
        }) << QList<qint64>{-1};
    }
    void watchOfRowsRefreshesFromTheRowsWritten()
    {
        using Write = std::function<void(SqlConnection &)>;
        QFETCH(Write, write);
        QFETCH(QList<qint64>, delivered);
        await(worker().transaction([](SqlConnection &c) {
            for (int i = 0; i < 10; ++i)
                insertRow<MessagesTable>(c, message(i));
        }));
        QObject observer;
        QList<QList<qint64>> results;
        worker().watchRows(
            &observer, "messages", {"messages", "users"}, [](SqlConnection &) { return QList<qint64>{-1}; },
            [](SqlConnection &, QList<qint64>, const std::vector<qint64> &rows) {
                return std::optional<QList<qint64>>(QList<qint64>(rows.begin(), rows.end()));
            },
            [&results](const QList<qint64> &r) { results << r; });
        QTRY_COMPARE(results.size(), 1);
        await(worker().transaction(write));
        settle(worker());
        QCOMPARE(results.size(), 2);
        QCOMPARE(results.last(), delivered);
    }

    // The rows of commits held back by the throttle add up; a failed refresh leaves nothing to
    // refresh, so the next run reads in full.
    void watchOfRowsAfterThrottleAndFailure()
    {
        ManualClock clock;
        await(worker().transaction([](SqlConnection &c) {
            for (int i = 0; i < 4; ++i)
                insertRow<MessagesTable>(c, message(i));
        }));
        auto fail = std::make_shared<std::atomic<bool>>(false);
        QObject observer;
        QList<QList<qint64>> results;
        worker().watchRows(
            &observer, "messages", {"messages"}, [](SqlConnection &) { return QList<qint64>{-1}; },
            [fail](SqlConnection &, QList<qint64>, const std::vector<qint64> &rows) {
                if (*fail)
                    throw std::runtime_error("refresh failed");
                return std::optional<QList<qint64>>(QList<qint64>(rows.begin(), rows.end()));
            },
            [&results](const QList<qint64> &r) { results << r; }, WatchOptions{std::chrono::milliseconds(400)});
        QTRY_COMPARE(results.size(), 1);
        const auto touch = [this](qint64 id) {
            await(worker().run([id](SqlConnection &c) { c.execute("UPDATE messages SET content = 'y' WHERE id = ?", id); }));
        };
        clock.advance(std::chrono::milliseconds(400));
        touch(1); // runs at once: the window starts
        settle(worker());
        touch(3);
        touch(2);
        clock.advance(std::chrono::milliseconds(400));
        QTRY_COMPARE(results.size(), 3);
        QCOMPARE(results[1], QList<qint64>{1});
        QCOMPARE(results[2], (QList<qint64>{2, 3}));

        *fail = true;
        clock.advance(std::chrono::milliseconds(400));
        touch(4);
        settle(worker());
        QCOMPARE(results.size(), 3);
        *fail = false;
        clock.advance(std::chrono::milliseconds(400));
        touch(1);
        QTRY_COMPARE(results.size(), 4);
        QCOMPARE(results.last(), QList<qint64>{-1});
    }

    void lockedFileFailsTheWriteCleanly()
    {
        LogCapture log;
        QCOMPARE(await(worker().run([](SqlConnection &c) { return c.userVersion(); })), AppDatabase::schemaVersion);
        const QString path = await(worker().run([](SqlConnection &c) { return c.path(); }));
        {
            // Another process holds the write lock beyond our (shortened) busy timeout.
            SQLite::Database other(path.toStdString(), SQLite::OPEN_READWRITE);
            other.exec("BEGIN IMMEDIATE");
            other.exec("INSERT INTO users (user_id, nickname, avatar) VALUES ('x', 'x', 'x')");
            QCOMPARE(await(_db->clearAllData()), false);
            QCOMPARE(log.count(QStringLiteral("AppDatabase.clearAllData ERROR: database is locked")), 1);
            // Readers still get through the write-ahead log.
            QCOMPARE(await(_db->guarded(QStringLiteral("count"), qint64(-1),
                                        [](SqlConnection &c) { return countRows<UsersTable>(c); })),
                     qint64(0));
            other.exec("COMMIT");
        }
        QCOMPARE(await(_db->clearAllData()), true);
    }

    // A commit the disk has no room for rolls back once and reaches the caller; the worker
    // lives on, says the disk is full until a write commits again, and loses nothing it had.
    void fullDiskFailsTheCommitCleanly_data()
    {
        QTest::addColumn<int>("shape");
        QTest::newRow("transaction") << 0;
        QTest::newRow("transaction with a result") << 1;
        QTest::newRow("savepoint inside") << 2;
    }
    void fullDiskFailsTheCommitCleanly()
    {
        QFETCH(int, shape);
        QVERIFY(reopenOnAFullDisk());
        await(worker().transaction([](SqlConnection &c) { insertRow<MessagesTable>(c, message(1)); }));
        // Shape 0 returns nothing, 1 a value, 2 writes inside a savepoint of its own.
        const auto run = [this, shape](int i) {
            if (shape == 0) {
                await(worker().transaction([i](SqlConnection &c) { insertRow<MessagesTable>(c, message(i)); }));
                return;
            }
            (void)await(worker().transaction([shape, i](SqlConnection &c) {
                if (shape == 2)
                    c.transaction([i](SqlConnection &inner) { insertRow<MessagesTable>(inner, message(i)); });
                else
                    insertRow<MessagesTable>(c, message(i));
                return countRows<MessagesTable>(c);
            }));
        };
        QVERIFY(!worker().fullNotifier().value());

        testing::FullDiskVfs::full() = true;
        testing::FullDiskVfs::takeRefusals();
        bool full = false;
        try {
            run(2);
        } catch (const std::exception &e) {
            full = isStoreFull(e);
        }
        testing::FullDiskVfs::full() = false;
        QVERIFY2(full, "the commit did not fail for lack of space");
        QVERIFY(testing::FullDiskVfs::takeRefusals() > 0);
        QTRY_VERIFY(worker().fullNotifier().value());
        // The failed write left no transaction open and nothing half written.
        QCOMPARE(await(worker().run([](SqlConnection &c) {
                     return c.transactionDepth() * 100 + countRows<MessagesTable>(c);
                 })),
                 qint64(1));

        // Room again: the same write goes through and the notice clears.
        run(2);
        QTRY_VERIFY(!worker().fullNotifier().value());
        QCOMPARE(await(worker().run([](SqlConnection &c) { return countRows<MessagesTable>(c); })), qint64(2));
        QCOMPARE(await(worker().run([](SqlConnection &c) {
                     return QString::fromStdString(c.database().execAndGet("PRAGMA integrity_check").getString());
                 })),
                 QStringLiteral("ok"));
    }

    // A damaged file goes aside under a name that keeps its bytes; a fresh store takes its place.
    void damagedFileIsKeptAndReplaced_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("truncated to half") << QStringLiteral("truncate");
        QTest::newRow("random bytes over page 2") << QStringLiteral("scribble");
        QTest::newRow("a text file in its place") << QStringLiteral("text");
    }

    void damagedFileIsKeptAndReplaced()
    {
        QFETCH(QString, damage);
        for (int i = 0; i < 400; ++i)
            await(worker().run([i](SqlConnection &c) { insertRow<MessagesTable>(c, message(i)); }));
        const QString path = await(worker().run([](SqlConnection &c) { return c.path(); }));
        await(_db->close());
        _db.reset();
        QVERIFY(testing::damageStoreFile(path, damage));
        const QByteArray damagedBytes = testing::bytesOf(path);

        LogCapture log;
        _db = std::make_unique<AppDatabase>(optionsFor(*_dir, 300));
        QCOMPARE(await(worker().run([](SqlConnection &c) { return countRows<MessagesTable>(c); })), qint64(0));
        const std::optional<QString> kept = worker().keptDamagedFile();
        QVERIFY(kept.has_value());
        QVERIFY(kept->startsWith(path + QStringLiteral(".damaged-")));
        QCOMPARE(testing::bytesOf(*kept), damagedBytes);
        await(worker().run([](SqlConnection &c) { insertRow<MessagesTable>(c, message(1)); }));
        QCOMPARE(await(worker().run([](SqlConnection &c) { return countRows<MessagesTable>(c); })), qint64(1));
        QCOMPARE(log.count(QStringLiteral("starting afresh")), 1);
    }

    // The pages are read through at opening unless the store closed cleanly and nothing touched
    // the file since. Damage that keeps the file's size and time is only found without the mark.
    void pageCheckOnlyAfterAnUncleanEnd_data()
    {
        QTest::addColumn<bool>("closedCleanly");
        QTest::newRow("closed cleanly") << true;
        QTest::newRow("ended without closing") << false;
    }
    void pageCheckOnlyAfterAnUncleanEnd()
    {
        QFETCH(bool, closedCleanly);
        await(worker().transaction([](SqlConnection &c) {
            for (int i = 0; i < 2000; ++i)
                insertRow<MessagesTable>(c, message(i));
        }));
        const QString path = await(worker().run([](SqlConnection &c) { return c.path(); }));
        await(_db->close());
        _db.reset();
        QVERIFY(QFileInfo::exists(path + QStringLiteral("-closed")));
        if (!closedCleanly)
            QVERIFY(QFile::remove(path + QStringLiteral("-closed")));

        // Noise over the last page, which opening never reads; the file keeps its time.
        const std::filesystem::path file(path.toStdString());
        const auto written = std::filesystem::last_write_time(file);
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.seek(f.size() - 4096));
            QVERIFY(f.write(QByteArray(4096, '\x5a')) == 4096);
        }
        std::filesystem::last_write_time(file, written);

        _db = std::make_unique<AppDatabase>(optionsFor(*_dir, 300));
        (void)await(worker().run([](SqlConnection &c) { return c.userVersion(); }));
        QCOMPARE(worker().keptDamagedFile().has_value(), !closedCleanly);
        // The mark is gone while the store is open.
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("-closed")));
    }

    // Busy is not damaged: a file locked by another process is never set aside. A wait of a
    // second or more is told while it lasts, and the opening is tried again once the file is free.
    void lockedFileAtOpeningIsLeftAlone()
    {
        const QString path = await(worker().run([](SqlConnection &c) { return c.path(); }));
        await(_db->close());
        _db.reset();
        SQLite::Database other(path.toStdString(), SQLite::OPEN_READWRITE);
        other.exec("PRAGMA journal_mode = DELETE");
        other.exec("BEGIN EXCLUSIVE");
        _db = std::make_unique<AppDatabase>(optionsFor(*_dir, SqlConnection::kLockWaitNoticeMs + 1500));
        std::atomic<int> outcome{0}; // 1 opened, -1 failed
        runDetached(
            [](DatabaseWorker &w, std::atomic<int> &out) -> QCoro::Task<> {
                try {
                    co_await w.run([](SqlConnection &c) { (void)c.userVersion(); });
                    out = 1;
                } catch (const std::exception &) {
                    out = -1;
                }
            }(worker(), outcome),
            QStringLiteral("opening a locked store"));
        QTRY_VERIFY_WITH_TIMEOUT(worker().lockWaitNotifier().value(), 3000);
        QCOMPARE(outcome.load(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(outcome.load(), -1, 5000);
        QTRY_VERIFY(!worker().lockWaitNotifier().value());
        other.exec("COMMIT");
        QVERIFY(!worker().keptDamagedFile());
        QCOMPARE(QDir(_dir->path()).entryList({QStringLiteral("*.damaged-*")}, QDir::Files), QStringList());
        QCOMPARE(await(worker().run([](SqlConnection &c) { return c.userVersion(); })), AppDatabase::schemaVersion);
        QVERIFY(!worker().lockWaitNotifier().value());
        QVERIFY(!worker().unwritableNotifier().value());
    }

    // A store whose folder cannot be made, or whose file cannot be created, says so; the
    // failure is the caller's as before.
    void unwritableStoreIsTold_data()
    {
        QTest::addColumn<bool>("folderMissing");
        QTest::newRow("documents folder under a file") << false;
        QTest::newRow("file in a folder that is gone") << true;
    }
    void unwritableStoreIsTold()
    {
        QFETCH(bool, folderMissing);
        _db.reset();
        QFile blocker(_dir->filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        DatabaseWorker::Config config;
        const QString under = blocker.fileName() + QStringLiteral("/docs");
        config.chooseFile = [folderMissing, under]() {
            return folderMissing ? under + QStringLiteral("/app.db") : DatabaseFile::choose(under);
        };
        DatabaseWorker w(std::move(config));
        bool failed = false;
        try {
            await(w.run([](SqlConnection &c) { (void)c.userVersion(); }));
        } catch (const std::exception &) {
            failed = true;
        }
        QVERIFY(failed);
        QTRY_VERIFY(w.unwritableNotifier().value());
        QVERIFY(!w.fullNotifier().value());
    }

    void closedStoreAnswersNeutrally()
    {
        LogCapture log;
        await(_db->close());
        QCOMPARE(await(_db->guarded(QStringLiteral("count"), qint64(-1),
                                    [](SqlConnection &c) { return countRows<UsersTable>(c); })),
                 qint64(-1));
        QCOMPARE(log.count(QStringLiteral("AppDatabase.count ERROR: database is closed")), 1);
    }
};

QTEST_GUILESS_MAIN(TestDatabaseWorker)
#include "test_database_worker.moc"
