#pragma once

#include "core/common/provider.h"
#include "core/database/sql_connection.h"

#include <QAbstractEventDispatcher>
#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <array>
#include <atomic>
#include <deque>
#include <map>
#include <optional>
#include <mutex>
#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class QThread;
class ClockTimer;
class DatabaseWorkerCore;

namespace dbdetail {

class Job {
public:
    virtual ~Job() = default;
    virtual void run(DatabaseWorkerCore &core) = 0;
    // The job will never run (the worker closed); completes its caller with the error.
    virtual void fail(std::exception_ptr error) = 0;
    // Whether the job may share one transaction with the jobs queued beside it.
    [[nodiscard]] virtual bool canShare() const { return false; }
    // Runs in a savepoint of the shared transaction and keeps the outcome for after its
    // commit; returns the job's failure, if any.
    virtual std::exception_ptr runShared(SqlConnection &) { return nullptr; }
    // The shared transaction committed: hands the kept outcome to the caller.
    virtual void completeShared() {}
};

// A job's result or its failure, handed over as a value.
template<typename R>
struct Outcome {
    std::optional<R> value;
    std::exception_ptr error;
};
template<>
struct Outcome<void> {
    std::exception_ptr error;
};

// Where a job's outcome waits for its caller. The caller's coroutine resumes through one event
// posted to its own thread's event dispatcher: a future watcher costs an object and several
// events per job, which a send's few awaited jobs paid on every message.
template<typename R>
class Completion {
public:
    void complete(Outcome<R> o)
    {
        std::coroutine_handle<> waiter;
        QObject *dispatcher = nullptr;
        {
            std::lock_guard lock(_mutex);
            _outcome = std::move(o);
            _done = true;
            waiter = std::exchange(_waiter, nullptr);
            dispatcher = _dispatcher;
        }
        if (waiter)
            resumeLater(dispatcher, waiter);
    }
    // The caller always goes on from its event loop, also when the outcome is already
    // there: code after an await never runs inside the call that started the job.
    void suspend(std::coroutine_handle<> waiter)
    {
        QObject *dispatcher = QAbstractEventDispatcher::instance();
        Q_ASSERT_X(dispatcher, "DatabaseWorker", "awaited on a thread without an event loop");
        {
            std::lock_guard lock(_mutex);
            if (!_done) {
                _waiter = waiter;
                _dispatcher = dispatcher;
                return;
            }
        }
        resumeLater(dispatcher, waiter);
    }
    Outcome<R> take()
    {
        std::lock_guard lock(_mutex);
        return std::move(_outcome);
    }

private:
    static void resumeLater(QObject *dispatcher, std::coroutine_handle<> waiter)
    {
        QMetaObject::invokeMethod(dispatcher, [waiter]() { waiter.resume(); }, Qt::QueuedConnection);
    }

    std::mutex _mutex;
    bool _done = false;
    Outcome<R> _outcome;
    std::coroutine_handle<> _waiter;
    QObject *_dispatcher = nullptr;
};

// Holds no ownership: the awaiting coroutine keeps the completion alive.
template<typename R>
struct CompletionAwaiter {
    Completion<R> *completion;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) { completion->suspend(waiter); }
    Outcome<R> await_resume() { return completion->take(); }
};

template<typename R, typename Fn>
class CallJob final : public Job {
public:
    explicit CallJob(Fn fn)
        : _fn(std::move(fn))
        , _completion(std::make_shared<Completion<R>>())
    {
    }
    std::shared_ptr<Completion<R>> completion() { return _completion; }
    void run(DatabaseWorkerCore &core) override;
    void fail(std::exception_ptr error) override
    {
        Outcome<R> o;
        o.error = std::move(error);
        _completion->complete(std::move(o));
    }
    [[nodiscard]] bool canShare() const override { return true; }
    std::exception_ptr runShared(SqlConnection &c) override
    {
        if constexpr (!std::is_void_v<R>)
            _kept.value.reset();
        _kept.error = nullptr;
        try {
            if constexpr (std::is_void_v<R>)
                c.transaction([this](SqlConnection &tx) { _fn(tx); });
            else
                _kept.value.emplace(c.transaction([this](SqlConnection &tx) -> R { return _fn(tx); }));
        } catch (...) {
            _kept.error = std::current_exception();
        }
        return _kept.error;
    }
    void completeShared() override { _completion->complete(std::move(_kept)); }

private:
    Fn _fn;
    std::shared_ptr<Completion<R>> _completion;
    Outcome<R> _kept;
};

struct WatchState {
    std::atomic<bool> alive{true};
};

template<typename T>
struct WatchUi {
    QPointer<QObject> context;
    std::function<void(const T &)> callback;
};

// The worker side of a watch: re-runs the query and posts the result.
// `connection` is null when the store could not be opened. `changedRows`, for a watch of
// one table's rows, holds the rowids written since its last run, sorted and unique, when
// they alone changed; null when the run must read in full.
using WatchRun = std::function<void(SqlConnection *connection, bool initial, const std::vector<qint64> *changedRows)>;
// The worker side of a new page length: `clean` when nothing the watch reads changed
// since its last run, so its last result is still the store's. True once it delivered.
using WatchResize = std::function<bool(SqlConnection *connection, bool clean)>;

template<typename T>
struct PageSlot {
    int limit = 0;
    std::optional<T> last; // worker side only
};

} // namespace dbdetail

struct WatchOptions {
    // 0: re-run after every commit that touches a table. Otherwise the first
    // change re-runs at once and later ones at most once per window, with the latest data.
    std::chrono::milliseconds throttle{0};
};

// Stops a watch early; a watch also stops when its context object is destroyed.
class WatchHandle final {
public:
    WatchHandle() = default;
    void cancel();
    [[nodiscard]] bool isActive() const;

private:
    friend class DatabaseWorker;
    explicit WatchHandle(std::weak_ptr<dbdetail::WatchState> state)
        : _state(std::move(state))
    {
    }
    std::weak_ptr<dbdetail::WatchState> _state;
};

// A watch of a page whose length moves with scrolling; see DatabaseWorker::watchPage.
class PagedWatch final {
public:
    PagedWatch() = default;
    // A new length; rows the page already holds are not read again when nothing changed.
    void setLimit(int limit)
    {
        if (_resize)
            _resize(limit);
    }
    void cancel() { _handle.cancel(); }
    [[nodiscard]] bool isActive() const { return _handle.isActive(); }

private:
    friend class DatabaseWorker;
    PagedWatch(WatchHandle handle, std::function<void(int)> resize)
        : _handle(std::move(handle))
        , _resize(std::move(resize))
    {
    }
    WatchHandle _handle;
    std::function<void(int)> _resize;
};

// Owns the thread on which the one SQLite connection lives. Work is a
// synchronous function of SqlConnection& posted here and awaited as a
// coroutine; jobs run one at a time in the order posted. Jobs queued together
// (posted in one event-loop turn, or while the worker was busy) share one
// transaction and its one commit, each in a savepoint of its own so that one
// failing rolls back alone; their callers hear once the commit is made.
class DatabaseWorker final : public QObject {
public:
    struct Config {
        // Chooses the file; runs on the worker at the first job, once.
        std::function<QString()> chooseFile;
        SqlConnection::Options connection;
        // Runs after the pragmas (the migration); when it throws the opening fails.
        std::function<void(SqlConnection &)> onOpen;
    };

    explicit DatabaseWorker(Config config, QObject *parent = nullptr);
    ~DatabaseWorker() override;

    // Runs fn(SqlConnection&) on the worker. Failures (the opening included)
    // come back as the exception fn or SQLite threw.
    //
    // Not itself a coroutine: g++ 12 destroys a closure taken by value by a
    // coroutine twice, so the closure goes into the job here and only the
    // completion crosses into the coroutine.
    template<typename Fn>
    auto run(Fn fn) -> QCoro::Task<std::decay_t<std::invoke_result_t<Fn &, SqlConnection &>>>
    {
        using R = std::decay_t<std::invoke_result_t<Fn &, SqlConnection &>>;
        auto job = std::make_unique<dbdetail::CallJob<R, Fn>>(std::move(fn));
        auto completion = job->completion();
        post(std::move(job));
        return awaitOutcome<R>(std::move(completion));
    }

    // run() inside one transaction; operations called within it join it.
    template<typename Fn>
    auto transaction(Fn fn) -> QCoro::Task<std::decay_t<std::invoke_result_t<Fn &, SqlConnection &>>>
    {
        return run([fn = std::move(fn)](SqlConnection &c) mutable { return c.transaction(fn); });
    }

    // Runs `query` on the worker now and after every committed write to one of
    // `tables`, delivering each result to `onResult` on this object's thread
    // while `context` lives. Writes committed in one job, or posted in one
    // event-loop turn, give one re-run (jobs queued together also share one commit). A failed first run delivers T{}; a
    // failed re-run is logged and delivers nothing. The query runs on the
    // worker: it must capture values, never objects of the calling thread.
    template<typename Query, typename Callback>
    WatchHandle watch(QObject *context, std::vector<std::string> tables, Query query, Callback onResult,
                      WatchOptions options = {})
    {
        using T = std::decay_t<std::invoke_result_t<Query &, SqlConnection &>>;
        auto state = std::make_shared<dbdetail::WatchState>();
        auto ui = uiOf<T>(context, state, std::move(onResult));
        addWatch(state, std::move(tables),
                 rerunOf<T>(state, ui, [query = std::move(query)](SqlConnection &c, const std::vector<qint64> *) mutable {
                     return query(c);
                 }),
                 options);
        return WatchHandle(state);
    }

    // watch() of rows of `rowsTable` that can be brought up to date from the rows written:
    // when every write since the last run named its rows of that table and no other table
    // it reads changed, refresh(c, last, rowids) gets the last result (an rvalue) and those
    // rowids, sorted and unique, and returns the new result, or nullopt to read in full.
    // Otherwise, and after a failed run, query reads in full.
    template<typename Query, typename Refresh, typename Callback>
    WatchHandle watchRows(QObject *context, std::string rowsTable, std::vector<std::string> tables, Query query,
                          Refresh refresh, Callback onResult, WatchOptions options = {})
    {
        using T = std::decay_t<std::invoke_result_t<Query &, SqlConnection &>>;
        auto state = std::make_shared<dbdetail::WatchState>();
        auto ui = uiOf<T>(context, state, std::move(onResult));
        auto last = std::make_shared<std::optional<T>>();
        auto read = [query = std::move(query), refresh = std::move(refresh),
                     last](SqlConnection &c, const std::vector<qint64> *changedRows) mutable {
            std::optional<T> held = std::move(*last);
            last->reset(); // kept only while known whole: a failed run leaves nothing to refresh
            std::optional<T> fresh;
            if (held && changedRows)
                fresh = refresh(c, std::move(*held), *changedRows);
            if (!fresh)
                fresh = query(c);
            *last = *fresh;
            return std::move(*fresh);
        };
        addWatch(state, std::move(tables), rerunOf<T>(state, ui, std::move(read)), options, std::move(rowsTable));
        return WatchHandle(state);
    }

    // watch() of a page whose length the caller moves with PagedWatch::setLimit.
    // page(c, limit) reads the page; extend(c, last, limit) grows the last result
    // (handed over as an rvalue, to append to) to `limit` rows by reading only the rows after it. A longer length set while
    // nothing the watch reads changed since its last run is answered by extend;
    // otherwise the page is read in full.
    template<typename Page, typename Extend, typename Callback>
    PagedWatch watchPage(QObject *context, std::vector<std::string> tables, int limit, Page page, Extend extend,
                         Callback onResult, WatchOptions options = {})
    {
        using T = std::decay_t<std::invoke_result_t<Page &, SqlConnection &, int>>;
        auto state = std::make_shared<dbdetail::WatchState>();
        auto ui = uiOf<T>(context, state, std::move(onResult));
        auto slot = std::make_shared<dbdetail::PageSlot<T>>();
        slot->limit = limit;
        auto read = std::make_shared<Page>(std::move(page));
        // The last result is kept only while it is known whole: a failed read leaves nothing to extend.
        const auto readPage = [slot, read](SqlConnection &c, int length) {
            slot->last.reset();
            T rows = (*read)(c, length);
            slot->last = rows;
            return rows;
        };
        addWatch(state, std::move(tables),
                 rerunOf<T>(state, ui,
                            [readPage, slot](SqlConnection &c, const std::vector<qint64> *) {
                                return readPage(c, slot->limit);
                            }),
                 options);
        QPointer<DatabaseWorker> self(this);
        auto resize = [self, state, ui, slot, readPage, extend = std::move(extend)](int length) {
            if (!self)
                return;
            self->resizeWatch(state, [self, state, ui, slot, readPage, extend, length](SqlConnection *c, bool clean) {
                if (!c || !self)
                    return false;
                try {
                    const bool longer = length > slot->limit;
                    slot->limit = length;
                    std::optional<T> grown;
                    if (clean && longer && slot->last) {
                        // Moved, not copied: when nothing else holds the rows they grow in place.
                        T last = std::move(*slot->last);
                        slot->last.reset();
                        grown = extend(*c, std::move(last), length);
                        slot->last = grown;
                    }
                    self->deliver(state, ui, grown ? std::move(*grown) : readPage(*c, length));
                    return true;
                } catch (const std::exception &e) {
                    logWatchFailure(e.what());
                    return false;
                }
            });
        };
        return PagedWatch(WatchHandle(state), std::move(resize));
    }

    // Closes the connection after the work already posted; later work fails.
    QCoro::Task<> close();

    // The watches the worker still re-runs, after letting go of the stopped ones.
    QCoro::Task<std::size_t> watchCount();

    // Set once the opening found the file damaged and moved it aside: where it went.
    [[nodiscard]] std::optional<QString> keptDamagedFile() const;

    // True from a job that failed for lack of disk space until a later write commits;
    // set on this object's thread.
    [[nodiscard]] StateProvider<bool> &fullNotifier() { return _full; }
    // True once the store could not be opened or written because its file or folder is
    // read-only, until a later write commits; set on this object's thread.
    [[nodiscard]] StateProvider<bool> &unwritableNotifier() { return _unwritable; }
    // True while a job has waited a second or more for another program to let go of the
    // file; set on this object's thread.
    [[nodiscard]] StateProvider<bool> &lockWaitNotifier() { return _lockWait; }

private:
    template<typename R>
    static QCoro::Task<R> awaitOutcome(std::shared_ptr<dbdetail::Completion<R>> completion)
    {
        // A named awaiter: g++ 12 may destroy a temporary in a co_await expression twice.
        dbdetail::CompletionAwaiter<R> awaiter{completion.get()};
        dbdetail::Outcome<R> outcome = co_await awaiter;
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        if constexpr (!std::is_void_v<R>)
            co_return std::move(*outcome.value);
    }

    template<typename T, typename Callback>
    std::shared_ptr<dbdetail::WatchUi<T>> uiOf(QObject *context, const std::shared_ptr<dbdetail::WatchState> &state,
                                               Callback onResult)
    {
        auto ui = std::make_shared<dbdetail::WatchUi<T>>();
        ui->context = context;
        ui->callback = std::function<void(const T &)>(std::move(onResult));
        QObject::connect(context, &QObject::destroyed, this, [state]() { state->alive = false; });
        return ui;
    }
    // A failed first run delivers T{}; a failed re-run is logged and delivers nothing.
    template<typename T, typename Query>
    dbdetail::WatchRun rerunOf(std::shared_ptr<dbdetail::WatchState> state, std::shared_ptr<dbdetail::WatchUi<T>> ui,
                               Query query)
    {
        return [this, state = std::move(state), ui = std::move(ui), query = std::move(query)](
                   SqlConnection *c, bool initial, const std::vector<qint64> *changedRows) mutable {
            T result{};
            if (c) {
                try {
                    result = query(*c, changedRows);
                } catch (const std::exception &e) {
                    logWatchFailure(e.what());
                    if (!initial)
                        return;
                    result = T{};
                }
            }
            deliver(state, ui, std::move(result));
        };
    }
    template<typename T>
    void deliver(const std::shared_ptr<dbdetail::WatchState> &state, const std::shared_ptr<dbdetail::WatchUi<T>> &ui,
                 T result)
    {
        QMetaObject::invokeMethod(
            this,
            [state, ui, r = std::move(result)]() {
                if (state->alive && ui->context)
                    ui->callback(r);
            },
            Qt::QueuedConnection);
    }

    void post(std::unique_ptr<dbdetail::Job> job);
    void addWatch(std::shared_ptr<dbdetail::WatchState> state, std::vector<std::string> tables,
                  dbdetail::WatchRun rerun, WatchOptions options, std::string rowsTable = {});
    void resizeWatch(std::shared_ptr<dbdetail::WatchState> state, dbdetail::WatchResize resize);
    static void logWatchFailure(const char *what);
    void shutdown();

    QThread *_thread = nullptr;
    DatabaseWorkerCore *_core = nullptr;
    std::atomic<bool> _flushMarkerPending{false};
    StateProvider<bool> _full{false};
    StateProvider<bool> _unwritable{false};
    StateProvider<bool> _lockWait{false};
};

// The worker thread's side; only DatabaseWorker and its jobs use it.
class DatabaseWorkerCore final : public QObject {
public:
    explicit DatabaseWorkerCore(DatabaseWorker::Config config);
    ~DatabaseWorkerCore() override;

    // Opens on first use; an opening that failed fails every later call alike. A damaged
    // file is moved aside under a name that keeps it and a fresh store takes its place.
    SqlConnection &connection();
    // Where the damaged file went, once the opening set one aside. Any thread.
    [[nodiscard]] std::optional<QString> keptDamagedFile() const;
    // After every job: records committed tables, ends a transaction a job left open,
    // and follows whether the disk has room (`error`: how the job failed, if it did).
    void afterJob(const std::exception_ptr &error = nullptr);
    // What the user may need to hear about the store.
    enum class Condition { Full, Unwritable, WaitingOnLock };
    // Told on the worker thread whenever one of the conditions begins or ends.
    void setOnCondition(std::function<void(Condition, bool)> onCondition) { _onCondition = std::move(onCondition); }
    // A job that failed only because the file was busy or locked runs again after a short
    // pause, a few times: true when it should. The failed attempt's transaction is ended first.
    bool backOffAfterBusy(const std::exception_ptr &error, int attempt);

    void enqueue(std::unique_ptr<dbdetail::Job> job);
    // The most jobs one shared transaction takes: each caller waits for the whole commit.
    static constexpr std::size_t kMaxSharedJobs = 64;
    void addWatch(std::shared_ptr<dbdetail::WatchState> state, std::vector<std::string> tables,
                  dbdetail::WatchRun rerun, WatchOptions options, std::string rowsTable);
    void resizeWatch(const std::shared_ptr<dbdetail::WatchState> &state, const dbdetail::WatchResize &resize);
    void flushWatches();
    std::size_t pruneWatches();
    void closeNow();

protected:
    bool event(QEvent *e) override;

private:
    struct Watch;
    std::unique_ptr<dbdetail::Job> takeJob(bool onlyShareable);
    void runTogether(std::vector<std::unique_ptr<dbdetail::Job>> jobs);
    void runWatch(Watch &w, bool initial);
    static void markRan(Watch &w, quint64 seq);
    // True when the watch may refresh from `changed` alone (then sorted and unique).
    [[nodiscard]] bool knownChanges(const Watch &w, TableChange &changed) const;
    [[nodiscard]] bool isDirty(const Watch &w) const;
    // A commit after change number `seq` wrote to `table`.
    [[nodiscard]] bool changedSince(const std::string &table, quint64 seq) const;
    void armThrottleTimer();
    void onThrottleTimer();
    [[nodiscard]] qint64 nowMs() const;
    void openAt(const QString &path);
    void setCondition(Condition condition, bool on);

    DatabaseWorker::Config _config;
    mutable std::mutex _keptMutex;
    std::optional<QString> _kept;
    enum class State { NotOpened, Open, Failed, Closed } _state = State::NotOpened;
    std::unique_ptr<SqlConnection> _connection;
    std::exception_ptr _openError;
    QString _openPath;

    std::mutex _queueMutex;
    std::deque<std::unique_ptr<dbdetail::Job>> _queue;
    bool _drainPosted = false;
    bool _closed = false;

    std::map<quint64, std::unique_ptr<Watch>> _watches;
    quint64 _nextWatchId = 1;
    std::map<std::string, quint64, std::less<>> _tableChangedAt;
    quint64 _changeSeq = 0;
    std::unique_ptr<ClockTimer> _throttleTimer;
    qint64 _throttleDueMs = 0;
    std::function<void(Condition, bool)> _onCondition;
    // Indexed by Condition.
    std::array<bool, 3> _conditions{};
};

template<typename R, typename Fn>
void dbdetail::CallJob<R, Fn>::run(DatabaseWorkerCore &core)
{
    Outcome<R> o;
    for (int attempt = 0;; ++attempt) {
        try {
            SqlConnection &c = core.connection();
            if constexpr (std::is_void_v<R>)
                _fn(c);
            else
                o.value.emplace(_fn(c));
            o.error = nullptr;
            break;
        } catch (...) {
            o.error = std::current_exception();
        }
        if (!core.backOffAfterBusy(o.error, attempt))
            break;
    }
    core.afterJob(o.error);
    _completion->complete(std::move(o));
}
