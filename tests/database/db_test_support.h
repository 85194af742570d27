/*
 * Gives the database tests blocking waits on coroutines, captured log lines, direct reads of a
 * database file and a store that lives for one test. await() is the base: settle() and
 * StoreFixture::run() post a job to the DatabaseWorker and block on it, so an exception in a job
 * passed to run() surfaces in the calling test.
 */
#pragma once

#include "core/common/debug_print.h"
#include "core/database/app_database.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <QCoroTask>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <exception>
#include <memory>
#include <mutex>
#include <optional>

// Collects debug lines; the worker thread prints too, hence the lock.
class LogCapture final {
public:
    // The sink keeps a pointer to this object, so the destructor must clear it. It clears rather
    // than restores, so captures must not overlap.
    LogCapture()
    {
        setDebugSink([this](const QString &line) {
            std::lock_guard lock(_mutex);
            _lines << line;
        });
    }
    ~LogCapture() { setDebugSink({}); }
    [[nodiscard]] QStringList lines() const
    {
        std::lock_guard lock(_mutex);
        return _lines;
    }
    // Counts lines, not occurrences: a line holding the text twice adds one.
    [[nodiscard]] int count(const QString &part) const
    {
        int n = 0;
        for (const QString &l : lines())
            n += l.contains(part) ? 1 : 0;
        return n;
    }

private:
    mutable std::mutex _mutex;
    QStringList _lines;
};

namespace testdetail {
// Writes through the error pointer, which must outlive the coroutine; await() keeps the target on
// its stack and blocks until the task ends.
template<typename T>
QCoro::Task<std::optional<T>> capture(QCoro::Task<T> task, std::exception_ptr *error)
{
    try {
        co_return co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return std::nullopt;
}
// Returns true even after an exception, so the caller has to look at the error.
inline QCoro::Task<bool> captureVoid(QCoro::Task<> task, std::exception_ptr *error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return true;
}
} // namespace testdetail

// QCoro::waitFor never returns when the task throws, so failures are carried out by hand.
template<typename T>
T await(QCoro::Task<T> &&task)
{
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor(testdetail::captureVoid(std::move(task), &error));
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> result = QCoro::waitFor(testdetail::capture(std::move(task), &error));
        if (error)
            std::rethrow_exception(error);
        // The optional is empty only after an exception, and that was rethrown above.
        return std::move(*result);
    }
}

// Lets every job, change notification and delivery posted so far finish.
inline void settle(DatabaseWorker &worker)
{
    // The second round catches jobs posted by handlers that ran in the first round's
    // processEvents().
    for (int i = 0; i < 2; ++i) {
        try {
            await(worker.run([](SqlConnection &) {}));
        } catch (const std::exception &) {
        }
        QCoreApplication::processEvents();
    }
}

inline AppDatabase::Options optionsFor(const QTemporaryDir &dir, int busyTimeoutMs = 10000)
{
    AppDatabase::Options o;
    o.documentsDir = dir.path();
    o.busyTimeoutMs = busyTimeoutMs;
    return o;
}

// A file that cannot be opened reads the same as an empty one.
inline QString readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// sqlite_master of a file as "type|name|tbl_name|sql" lines, sorted.
inline QStringList masterRows(const QString &path)
{
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
    // Indexes that SQLite makes itself have a null sql, hence the COALESCE.
    SQLite::Statement q(db, "SELECT type, name, tbl_name, COALESCE(sql, '') FROM sqlite_master ORDER BY type, name");
    QStringList rows;
    while (q.executeStep()) {
        QStringList parts;
        for (int i = 0; i < 4; ++i)
            parts << QString::fromStdString(q.getColumn(i).getString());
        rows << parts.join(QLatin1Char('|'));
    }
    return rows;
}

inline QStringList columnNames(SQLite::Database &db, const QString &table)
{
    SQLite::Statement q(db, "SELECT name FROM pragma_table_info(?) ORDER BY name");
    q.bind(1, table.toStdString());
    QStringList names;
    while (q.executeStep())
        names << QString::fromStdString(q.getColumn(0).getString());
    return names;
}

// A fresh store in a temporary directory for every test function: call
// openStore() from init() and closeStore() from cleanup().
class StoreFixture {
protected:
    void openStore(int busyTimeoutMs = 10000)
    {
        _dir = std::make_unique<QTemporaryDir>();
        _db = std::make_unique<AppDatabase>(optionsFor(*_dir, busyTimeoutMs));
    }
    void closeStore()
    {
        // The database has to close its files before the directory holding them is removed.
        _db.reset();
        _dir.reset();
    }

    // Runs fn on the store's worker and waits for it.
    template<typename Fn>
    auto run(Fn fn)
    {
        return await(_db->worker().run(std::move(fn)));
    }

    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<AppDatabase> _db;
};
