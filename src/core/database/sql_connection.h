#pragma once

#include "core/database/column_spec.h"

#include <QDateTime>
#include <QString>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <vector>

struct sqlite3;

class SqlConnection;

// A prepared statement borrowed from the connection's cache. Returning it
// (destruction) resets it and clears its bindings, so a SELECT never keeps a
// read transaction open behind the caller's back.
class StatementRef final {
public:
    StatementRef(StatementRef &&other) noexcept;
    StatementRef &operator=(StatementRef &&) = delete;
    ~StatementRef();

    SQLite::Statement *operator->() const { return _stmt; }
    SQLite::Statement &operator*() const { return *_stmt; }

private:
    friend class SqlConnection;
    StatementRef(SQLite::Statement *stmt, bool *busy, std::unique_ptr<SQLite::Statement> owned);
    SQLite::Statement *_stmt;
    bool *_busy;
    std::unique_ptr<SQLite::Statement> _owned; // when the cached one was already in use
};

namespace sqlbind {
void bindOne(SQLite::Statement &s, int i, const QString &v);
void bindOne(SQLite::Statement &s, int i, const char *v);
void bindOne(SQLite::Statement &s, int i, const SqlValue &v);
inline void bindOne(SQLite::Statement &s, int i, qint64 v) { s.bind(i, static_cast<int64_t>(v)); }
inline void bindOne(SQLite::Statement &s, int i, int v) { s.bind(i, v); }
inline void bindOne(SQLite::Statement &s, int i, bool v) { s.bind(i, v ? 1 : 0); }
inline void bindOne(SQLite::Statement &s, int i, const QDateTime &v)
{
    s.bind(i, static_cast<int64_t>(v.toMSecsSinceEpoch() / 1000));
}
template<typename T>
void bindOne(SQLite::Statement &s, int i, const std::optional<T> &v)
{
    if (v)
        bindOne(s, i, *v);
    else
        s.bind(i);
}
template<typename... A>
void bindAll(SQLite::Statement &s, const A &...args)
{
    int i = 1;
    (bindOne(s, i++, args), ...);
}
} // namespace sqlbind

// Waits out another connection's lock, as SQLite's busy timeout does, and tells once a
// wait when it has lasted SqlConnection::kLockWaitNoticeMs. Lives as long as the handle.
class BusyWait final {
public:
    BusyWait(int timeoutMs, std::function<void()> onLongWait);
    void install(sqlite3 *handle);

private:
    static int onBusy(void *self, int count);

    int _timeoutMs;
    std::function<void()> _onLongWait;
    std::chrono::steady_clock::time_point _since;
    bool _told = false;
};

// What committed writes did to one table, for the watched queries.
struct TableChange {
    // Past this many rows a change is only known as a change: re-reading them would cost more.
    static constexpr std::size_t kMaxKnownRows = 64;
    // The rowids written, inserted, updated or deleted, while every write named its rows;
    // may repeat one.
    std::vector<qint64> rows;
    // A write the update hook could not name rows for (raw SQL, a REPLACE, a truncating
    // DELETE) or too many rows: only a full re-read is sure.
    bool unknown = false;

    void add(qint64 rowid);
    void forgetRows();
    void merge(const TableChange &other);
};
using TableChanges = std::map<std::string, TableChange, std::less<>>;

// The one SQLite connection of the worker thread. Every method must run on the
// thread that opened it. It caches prepared statements and records which tables
// committed writes touched, and which of their rows, for the watched queries.
class SqlConnection final {
public:
    struct Options {
        int busyTimeoutMs = 10000;
        std::string vfs; // test seam: a VFS other than the platform's
        // Told on the connection's thread, once a wait, when a statement has waited
        // kLockWaitNoticeMs for another connection to let go of the file.
        std::function<void()> onLongLockWait;
    };
    static constexpr int kLockWaitNoticeMs = 1000;

    // Opens the file and runs the two pragmas; throws when SQLite cannot open it.
    SqlConnection(const QString &path, const Options &options);
    ~SqlConnection();
    SqlConnection(const SqlConnection &) = delete;
    SqlConnection &operator=(const SqlConnection &) = delete;

    [[nodiscard]] SQLite::Database &database() { return *_db; }
    [[nodiscard]] sqlite3 *handle() const;
    [[nodiscard]] const QString &path() const { return _path; }

    // Cached by SQL text; every value must be a bound parameter.
    [[nodiscard]] StatementRef prepare(const std::string &sql);

    // Runs one statement with bound values; returns the number of changed rows.
    template<typename... A>
    int execute(const std::string &sql, const A &...args)
    {
        StatementRef s = prepare(sql);
        sqlbind::bindAll(*s, args...);
        return s->exec();
    }

    // Raw SQL text without values (DDL, pragmas); not cached. Tables it writes
    // that the update hook cannot see must be named in `touches`.
    void executeRaw(const std::string &sql, std::initializer_list<const char *> touches = {});

    template<typename... A>
    std::optional<qint64> queryInteger(const std::string &sql, const A &...args)
    {
        StatementRef s = prepare(sql);
        sqlbind::bindAll(*s, args...);
        if (!s->executeStep() || s->getColumn(0).isNull())
            return std::nullopt;
        return s->getColumn(0).getInt64();
    }

    // Runs fn inside a transaction (BEGIN IMMEDIATE), or a SAVEPOINT when one is
    // already open. Commits when fn returns, rolls back when it throws.
    template<typename Fn>
    auto transaction(Fn &&fn) -> std::invoke_result_t<Fn &, SqlConnection &>
    {
        return inLevel(true, fn);
    }
    // transaction(), but begun deferred: the write lock is taken at the first write, so work
    // that only reads never waits on another connection's writing. Nested, a savepoint.
    template<typename Fn>
    auto deferredTransaction(Fn &&fn) -> std::invoke_result_t<Fn &, SqlConnection &>
    {
        return inLevel(false, fn);
    }
    [[nodiscard]] int transactionDepth() const { return int(_levels.size()); }

    // transaction(), but in WAL its commit is not synced on its own: the next synced
    // commit makes it durable. An application crash loses nothing; a power cut can lose
    // it. Only for rows a synced write always follows. Outside WAL, or nested, it is a
    // plain transaction.
    template<typename Fn>
    auto unsyncedTransaction(Fn &&fn) -> std::invoke_result_t<Fn &, SqlConnection &>
    {
        const bool relax = _wal && _levels.empty();
        if (relax)
            control("PRAGMA synchronous = NORMAL");
        struct Restore {
            SqlConnection *c;
            bool on;
            ~Restore()
            {
                if (on)
                    c->restoreSynchronous();
            }
        } restore{this, relax};
        return transaction(std::forward<Fn>(fn));
    }

    // For writes the update hook misses: a WHERE-less DELETE (SQLite truncates
    // without reporting rows), a REPLACE and raw SQL. Held until commit like hook
    // marks; the table's rows count as unknown.
    void markTouched(std::string_view table);

    [[nodiscard]] int userVersion();
    void setUserVersion(int version);

    // Tables touched by committed writes since the last call, with their rows.
    [[nodiscard]] TableChanges takeCommittedChanges();
    // Commits begun since opening (the commit hook's count): autocommitted statements and
    // commits that then failed included.
    [[nodiscard]] quint64 commitCount() const { return _commits; }

    // Keyed statement cache for generated SQL (table writes), so building the
    // text is paid once per column set.
    struct GeneratedKey {
        const void *table;
        int op;
        uint64_t mask;
        bool operator==(const GeneratedKey &) const = default;
    };
    [[nodiscard]] StatementRef prepareGenerated(const GeneratedKey &key, const std::function<std::string()> &build);

private:
    struct CachedStatement {
        std::unique_ptr<SQLite::Statement> stmt;
        bool busy = false;
    };
    struct KeyHash {
        size_t operator()(const GeneratedKey &k) const noexcept
        {
            return std::hash<const void *>()(k.table) ^ (std::hash<uint64_t>()(k.mask) * 31) ^ size_t(k.op);
        }
    };

    template<typename Fn>
    auto inLevel(bool immediate, Fn &fn) -> std::invoke_result_t<Fn &, SqlConnection &>
    {
        beginLevel(immediate);
        // A failed commit has already ended its level: only fn's failure rolls back here.
        if constexpr (std::is_void_v<std::invoke_result_t<Fn &, SqlConnection &>>) {
            try {
                fn(*this);
            } catch (...) {
                endLevel(false);
                throw;
            }
            endLevel(true);
        } else {
            std::optional<std::invoke_result_t<Fn &, SqlConnection &>> result;
            try {
                result.emplace(fn(*this));
            } catch (...) {
                endLevel(false);
                throw;
            }
            endLevel(true);
            return std::move(*result);
        }
    }
    void beginLevel(bool immediate);
    void endLevel(bool commit);
    void restoreSynchronous() noexcept;
    // Transaction control and pragmas without values, through the statement cache.
    void control(const std::string &sql);
    void assertThread() const;

    static void onUpdate(void *self, int op, const char *db, const char *table, long long rowid);
    static int onCommit(void *self);
    static void onRollback(void *self);
    TableChange &touch(std::string_view table);
    void forgetLastTouched();

    QString _path;
    BusyWait _busyWait;
    std::unique_ptr<SQLite::Database> _db;
    bool _wal = false;
    int _synchronous = 2; // as opened; unsyncedTransaction() returns to it
    std::unordered_map<std::string, CachedStatement> _cache;
    std::unordered_map<GeneratedKey, CachedStatement *, KeyHash> _generated;
    StatementRef borrow(CachedStatement &cached, const std::string &sql);
    // One set per open transaction level (savepoints included), plus the
    // autocommit level at the bottom.
    std::vector<TableChanges> _levels;
    TableChanges _autocommitPending;
    TableChanges _committed;
    // The entry the last hook call wrote: the hook runs once per row.
    std::string _lastTouched;
    TableChange *_lastChange = nullptr;
    quint64 _commits = 0;
    std::thread::id _thread;
};

class DatabaseError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The store's folder could not be made: nothing SQLite could report.
class UnwritableStoreError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether a failure only means another connection holds the file for now
// (busy or locked): the same work succeeds once it lets go.
[[nodiscard]] bool isStoreBusy(const std::exception &e);
// Whether SQLite found the file is no database or is corrupt.
[[nodiscard]] bool isStoreDamaged(const std::exception &e);
// Whether a write failed because the disk (or the file system holding the store) is full.
[[nodiscard]] bool isStoreFull(const std::exception &e);
// Whether the file or its folder cannot be written (or created) at all: a read-only
// file system, a folder without write permission.
[[nodiscard]] bool isStoreUnwritable(const std::exception &e);
