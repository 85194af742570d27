#pragma once

#include "core/database/conversation_store.h"
#include "core/database/database_worker.h"
#include "core/database/message_store.h"
#include "core/database/profile_fill_queue.h"
#include "core/database/table_access.h"
#include "core/database/tables.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <memory>

// The one object through which the program reads and writes the local store.
//
// Operations are written once as a static synchronous function taking
// SqlConnection& (callable inside a transaction, where it joins it), plus a
// coroutine of the same name that runs it on the worker and logs and swallows
// failures at this boundary, returning a neutral value.
class AppDatabase final {
public:
    static constexpr int schemaVersion = 17;

    struct Options {
        QString documentsDir; // empty: the platform's documents directory
        int busyTimeoutMs = 10000;
        std::string vfs; // test seam
    };

    AppDatabase();
    explicit AppDatabase(Options options);
    ~AppDatabase();
    AppDatabase(const AppDatabase &) = delete;
    AppDatabase &operator=(const AppDatabase &) = delete;

    // Created on first use, with the start-up cleanup started; destroyed (and
    // so closed) when the application object goes.
    static AppDatabase &instance();
    // Points the process-wide database at another one (tests); nullptr restores the default.
    static void installInstance(AppDatabase *db);

    [[nodiscard]] DatabaseWorker &worker() { return *_worker; }

    // Runs fn on the worker; a failure is logged as "AppDatabase.<name>" and gives `neutral`.
    // (The closure goes to the worker before any coroutine sees it; see DatabaseWorker::run.)
    template<typename T, typename Fn>
    QCoro::Task<T> guarded(QString name, T neutral, Fn fn)
    {
        return guardTask<T>(std::move(name), std::move(neutral), _worker->run(std::move(fn)));
    }

    // fn in one transaction; true once it has committed, false (logged) when it failed.
    template<typename Fn>
    QCoro::Task<bool> guardedTransaction(QString name, Fn fn)
    {
        return guardDone(std::move(name), _worker->transaction(std::move(fn)));
    }

    // The three steps run when the file opens: creation (version 0), the upgrade
    // ladder (one transaction per step) and the open step.
    static void migrate(SqlConnection &c);
    static void createIndexes(SqlConnection &c);
    // The indexes the per-message and per-open lookups need so none of them walks an account's history.
    static void createLookupIndexes(SqlConnection &c);
    static void createSeqIndexes(SqlConnection &c);

    // Removes rows earlier builds stored by mistake, in every account. Never throws.
    static void cleanupInvalidFriends(SqlConnection &c);
    QCoro::Task<> cleanupInvalidFriends();

    // Empties every table but deleted_messages, for every account, in one transaction.
    static void clearAllData(SqlConnection &c);
    QCoro::Task<bool> clearAllData();

    // Closes the connection after the work already posted.
    QCoro::Task<> close();

    // The operations of each area, declared beside their implementations.
#include "core/database/app_database_messages.inc"
#include "core/database/app_database_conversations.inc"
#include "core/database/app_database_contacts.inc"

    static void logFailure(const QString &name, const std::exception &e);

private:
    template<typename T>
    static QCoro::Task<T> guardTask(QString name, T neutral, QCoro::Task<T> task)
    {
        try {
            co_return co_await std::move(task);
        } catch (const std::exception &e) {
            logFailure(name, e);
        }
        co_return neutral;
    }

    template<typename R>
    static QCoro::Task<bool> guardDone(QString name, QCoro::Task<R> task)
    {
        try {
            co_await std::move(task);
            co_return true;
        } catch (const std::exception &e) {
            logFailure(name, e);
        }
        co_return false;
    }

    void _startFills(const SessionFillRequests &fills);
    QCoro::Task<> _afterFills(QCoro::Task<SessionFillRequests> task);
    QCoro::Task<> _afterFill(QCoro::Task<std::optional<SessionFillRequest>> task);
    void _storeFetchedUsers(const QList<ProfileFillQueue::Found> &batch);
    std::unique_ptr<DatabaseWorker> _worker;
    std::unique_ptr<ProfileFillQueue> _profileFills;
};
