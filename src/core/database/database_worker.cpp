#include "core/database/database_worker.h"

#include "core/common/clock.h"
#include "core/common/debug_print.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QEvent>
#include <QThread>

#include <QCoroFuture>

#include <sqlite3.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <limits>
#include <set>

namespace {

const QEvent::Type kDrainEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class FlushJob final : public dbdetail::Job {
public:
    void run(DatabaseWorkerCore &core) override { core.flushWatches(); }
    void fail(std::exception_ptr) override {}
};

class CloseJob final : public dbdetail::Job {
public:
    QFuture<void> future() { return _promise.future(); }
    CloseJob() { _promise.start(); }
    void run(DatabaseWorkerCore &core) override
    {
        core.closeNow();
        _promise.finish();
        QThread::currentThread()->quit();
    }
    void fail(std::exception_ptr) override { _promise.finish(); }

private:
    QPromise<void> _promise;
};

class WatchCountJob final : public dbdetail::Job {
public:
    WatchCountJob() { _promise.start(); }
    QFuture<std::size_t> future() { return _promise.future(); }
    void run(DatabaseWorkerCore &core) override
    {
        _promise.addResult(core.pruneWatches());
        _promise.finish();
    }
    void fail(std::exception_ptr) override
    {
        _promise.addResult(std::size_t(0));
        _promise.finish();
    }

private:
    QPromise<std::size_t> _promise;
};

class AddWatchJob final : public dbdetail::Job {
public:
    AddWatchJob(std::function<void(DatabaseWorkerCore &)> fn)
        : _fn(std::move(fn))
    {
    }
    void run(DatabaseWorkerCore &core) override { _fn(core); }
    void fail(std::exception_ptr) override {}

private:
    std::function<void(DatabaseWorkerCore &)> _fn;
};

} // namespace

void WatchHandle::cancel()
{
    if (auto s = _state.lock())
        s->alive = false;
}

bool WatchHandle::isActive() const
{
    auto s = _state.lock();
    return s && s->alive;
}

// ---------------------------------------------------------------- DatabaseWorker

DatabaseWorker::DatabaseWorker(Config config, QObject *parent)
    : QObject(parent)
{
    _core = new DatabaseWorkerCore(std::move(config));
    _core->setOnCondition([this](DatabaseWorkerCore::Condition condition, bool on) {
        StateProvider<bool> *target = condition == DatabaseWorkerCore::Condition::Full         ? &_full
                                      : condition == DatabaseWorkerCore::Condition::Unwritable ? &_unwritable
                                                                                               : &_lockWait;
        QMetaObject::invokeMethod(this, [target, on]() { target->setValue(on); }, Qt::QueuedConnection);
    });
    _thread = new QThread();
    _thread->setObjectName(QStringLiteral("DatabaseWorker"));
    _core->moveToThread(_thread);
    _thread->start();
}

DatabaseWorker::~DatabaseWorker()
{
    shutdown();
}

void DatabaseWorker::shutdown()
{
    if (!_thread)
        return;
    if (_thread->isRunning()) {
        _core->enqueue(std::make_unique<CloseJob>());
        _thread->wait();
    }
    // The thread has finished, so its objects may go from here.
    delete _core;
    _core = nullptr;
    delete _thread;
    _thread = nullptr;
}

std::optional<QString> DatabaseWorker::keptDamagedFile() const
{
    return _core ? _core->keptDamagedFile() : std::nullopt;
}

QCoro::Task<> DatabaseWorker::close()
{
    if (!_thread)
        co_return;
    auto job = std::make_unique<CloseJob>();
    QFuture<void> done = job->future();
    _core->enqueue(std::move(job));
    co_await done;
    _thread->wait(); // the close job ends the thread; this returns at once
}

QCoro::Task<std::size_t> DatabaseWorker::watchCount()
{
    auto job = std::make_unique<WatchCountJob>();
    QFuture<std::size_t> count = job->future();
    post(std::move(job));
    co_return co_await count;
}

void DatabaseWorker::post(std::unique_ptr<dbdetail::Job> job)
{
    if (!_core) {
        job->fail(std::make_exception_ptr(DatabaseError("database is closed")));
        return;
    }
    _core->enqueue(std::move(job));
    // Change notification waits for the end of the caller's event-loop turn, so
    // writes posted together give one re-run.
    if (!_flushMarkerPending.exchange(true)) {
        QMetaObject::invokeMethod(
            this,
            [this]() {
                _flushMarkerPending = false;
                if (_core)
                    _core->enqueue(std::make_unique<FlushJob>());
            },
            Qt::QueuedConnection);
    }
}

void DatabaseWorker::addWatch(std::shared_ptr<dbdetail::WatchState> state, std::vector<std::string> tables,
                              dbdetail::WatchRun rerun, WatchOptions options, std::string rowsTable)
{
    if (!_core)
        return;
    _core->enqueue(std::make_unique<AddWatchJob>(
        [state = std::move(state), tables = std::move(tables), rerun = std::move(rerun), options,
         rowsTable = std::move(rowsTable)](DatabaseWorkerCore &core) mutable {
            core.addWatch(std::move(state), std::move(tables), std::move(rerun), options, std::move(rowsTable));
        }));
}

void DatabaseWorker::resizeWatch(std::shared_ptr<dbdetail::WatchState> state, dbdetail::WatchResize resize)
{
    if (!_core)
        return;
    _core->enqueue(std::make_unique<AddWatchJob>(
        [state = std::move(state), resize = std::move(resize)](DatabaseWorkerCore &core) mutable {
            core.resizeWatch(state, std::move(resize));
        }));
}

void DatabaseWorker::logWatchFailure(const char *what)
{
    debugLog(QStringLiteral("DatabaseWorker"), QStringLiteral("watched query failed: ") + QString::fromUtf8(what));
}

// ---------------------------------------------------------------- DatabaseWorkerCore

struct DatabaseWorkerCore::Watch {
    std::shared_ptr<dbdetail::WatchState> state;
    std::vector<std::string> tables;
    dbdetail::WatchRun rerun;
    qint64 throttleMs = 0;
    qint64 lastRunMs = std::numeric_limits<qint64>::min() / 2;
    quint64 ranAtSeq = 0;
    bool waiting = false; // dirty, held back by the throttle
    // A watch of one table's rows: what was written to them since its last run.
    std::string rowsTable;
    TableChange rowsChanged;
};

DatabaseWorkerCore::DatabaseWorkerCore(DatabaseWorker::Config config)
    : _config(std::move(config))
{
    _config.connection.onLongLockWait = [this]() {
        debugLog(QStringLiteral("DatabaseWorker"), QStringLiteral("waiting for another program to let go of the store"));
        setCondition(Condition::WaitingOnLock, true);
    };
}

void DatabaseWorkerCore::setCondition(Condition condition, bool on)
{
    bool &now = _conditions[std::size_t(condition)];
    if (now == on)
        return;
    now = on;
    if (condition == Condition::Full)
        debugLog(QStringLiteral("DatabaseWorker"), on ? QStringLiteral("the disk is full; writes fail")
                                                      : QStringLiteral("the disk has room again"));
    if (_onCondition)
        _onCondition(condition, on);
}

DatabaseWorkerCore::~DatabaseWorkerCore() = default;

qint64 DatabaseWorkerCore::nowMs() const
{
    return Clock::current().elapsed().count();
}

namespace {

// A file SQLite cannot read as a database, or whose pages fail the quick check.
class DamagedStore final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Only damage counts: a busy, locked, read-only or missing file is no reason to set a store aside.
bool isDamage(const std::exception &e)
{
    return dynamic_cast<const DamagedStore *>(&e) || isStoreDamaged(e);
}

// Read-only and before anything else opens it: a damaged file is set aside exactly as it was.
void checkPages(const QString &path, const SqlConnection::Options &options)
{
    SQLite::Database probe(path.toStdString(), SQLite::OPEN_READONLY, 0, options.vfs);
    BusyWait wait(options.busyTimeoutMs, options.onLongLockWait);
    wait.install(probe.getHandle());
    const std::string verdict = probe.execAndGet("PRAGMA quick_check").getString();
    if (verdict != "ok")
        throw DamagedStore("quick check: " + verdict);
}

// The quick check reads every page, which a long history makes the dearest part of the
// start-up. A store closed cleanly leaves a mark of the file as it left it; a file that
// still matches it, with no journal beside it, has not been touched since and is not read
// through again. A crash, another program or a damaged disk write leaves no mark or a
// file that no longer matches.
QString closeMarkOf(const QString &path)
{
    return path + QStringLiteral("-closed");
}

std::string fileStampOf(const QString &path)
{
    std::error_code error;
    const std::filesystem::path file(path.toStdString());
    const auto size = std::filesystem::file_size(file, error);
    if (error)
        return {};
    const auto written = std::filesystem::last_write_time(file, error);
    if (error)
        return {};
    return std::to_string(size) + ' ' + std::to_string(written.time_since_epoch().count());
}

bool hasJournal(const QString &path)
{
    return QFileInfo::exists(path + QStringLiteral("-wal")) || QFileInfo::exists(path + QStringLiteral("-journal"));
}

bool untouchedSinceCleanClose(const QString &path)
{
    QFile mark(closeMarkOf(path));
    if (!mark.open(QIODevice::ReadOnly))
        return false;
    const std::string stamp = fileStampOf(path);
    return !stamp.empty() && mark.readAll().toStdString() == stamp && !hasJournal(path);
}

void markCleanClose(const QString &path)
{
    // Another connection still has the file open: what it writes next would not be in the mark.
    if (hasJournal(path))
        return;
    const std::string stamp = fileStampOf(path);
    QFile mark(closeMarkOf(path));
    if (stamp.empty() || !mark.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    mark.write(stamp.data(), qint64(stamp.size()));
}

// Renames the file, and its journal files with it, to a name nothing else uses; never deletes.
QString keepAside(const QString &path)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString kept = path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(kept); ++n)
        kept = path + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(path, kept))
        throw DatabaseError("the damaged store could not be moved aside");
    for (const char *suffix : {"-wal", "-shm", "-journal"}) {
        const QString companion = path + QLatin1String(suffix);
        if (QFileInfo::exists(companion) && !QFile::rename(companion, kept + QLatin1String(suffix)))
            throw DatabaseError("the damaged store's journal could not be moved aside");
    }
    return kept;
}

} // namespace

std::optional<QString> DatabaseWorkerCore::keptDamagedFile() const
{
    std::lock_guard lock(_keptMutex);
    return _kept;
}

void DatabaseWorkerCore::openAt(const QString &path)
{
    if (QFileInfo::exists(path)) {
        const bool untouched = untouchedSinceCleanClose(path);
        // Gone while the store is open, so a crash leaves none behind.
        QFile::remove(closeMarkOf(path));
        if (!untouched)
            checkPages(path, _config.connection);
    }
    _connection = std::make_unique<SqlConnection>(path, _config.connection);
    _openPath = path;
    if (_config.onOpen)
        _config.onOpen(*_connection);
}

SqlConnection &DatabaseWorkerCore::connection()
{
    switch (_state) {
    case State::Open:
        return *_connection;
    case State::Failed:
        std::rethrow_exception(_openError);
    case State::Closed:
        throw DatabaseError("database is closed");
    case State::NotOpened:
        break;
    }
    try {
        const QString path = _config.chooseFile();
        try {
            openAt(path);
        } catch (const std::exception &e) {
            if (!isDamage(e) || !QFileInfo::exists(path))
                throw;
            // The history comes back from the service; the damaged file stays for whoever wants it.
            _connection.reset();
            const QString kept = keepAside(path);
            debugLog(QStringLiteral("DatabaseWorker"), QStringLiteral("store damaged (%1); kept as %2, starting afresh")
                                                           .arg(QString::fromUtf8(e.what()), kept));
            openAt(path);
            std::lock_guard lock(_keptMutex);
            _kept = kept;
        }
        (void)_connection->takeCommittedChanges(); // the migration's own writes concern no watch
        _state = State::Open;
        return *_connection;
    } catch (const std::exception &e) {
        debugLog(QStringLiteral("DatabaseWorker"), QStringLiteral("opening failed: ") + QString::fromUtf8(e.what()));
        _connection.reset();
        setCondition(Condition::WaitingOnLock, false);
        // Another program holding the file only delays the opening: the next job tries again.
        if (isStoreBusy(e))
            throw;
        _state = State::Failed;
        _openError = std::current_exception();
        if (isStoreUnwritable(e))
            setCondition(Condition::Unwritable, true);
        throw;
    }
}

bool DatabaseWorkerCore::backOffAfterBusy(const std::exception_ptr &error, int attempt)
{
    static constexpr int kPausesMs[] = {50, 150, 400};
    if (!error || _state != State::Open || attempt >= int(std::size(kPausesMs)))
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        if (!isStoreBusy(e))
            return false;
        debugLog(QStringLiteral("DatabaseWorker"),
                 QStringLiteral("store busy (%1), retrying in %2 ms").arg(QString::fromUtf8(e.what())).arg(kPausesMs[attempt]));
    } catch (...) {
        return false;
    }
    afterJob(error);
    QThread::msleep(kPausesMs[attempt]);
    return true;
}

void DatabaseWorkerCore::afterJob(const std::exception_ptr &error)
{
    if (!_connection)
        return;
    if (_connection->transactionDepth() == 0 && !sqlite3_get_autocommit(_connection->handle())) {
        // Raw SQL began a transaction and never ended it; holding it would block every later job.
        debugLog(QStringLiteral("DatabaseWorker"), QStringLiteral("a job left a transaction open; rolled back"));
        sqlite3_exec(_connection->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    const TableChanges committed = _connection->takeCommittedChanges();
    for (const auto &[table, change] : committed) {
        _tableChangedAt[table] = ++_changeSeq;
        for (auto &[id, w] : _watches)
            if (w->rowsTable == table)
                w->rowsChanged.merge(change);
    }
    bool busy = false;
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            busy = isStoreBusy(e);
            if (isStoreFull(e))
                setCondition(Condition::Full, true);
            if (isStoreUnwritable(e))
                setCondition(Condition::Unwritable, true);
        } catch (...) {
        }
    } else if (!committed.empty()) {
        setCondition(Condition::Full, false);
        setCondition(Condition::Unwritable, false);
    }
    // A job that gave up on the lock and runs again is still waiting.
    if (!busy)
        setCondition(Condition::WaitingOnLock, false);
}

void DatabaseWorkerCore::enqueue(std::unique_ptr<dbdetail::Job> job)
{
    bool post = false;
    {
        std::lock_guard lock(_queueMutex);
        if (!_closed) {
            _queue.push_back(std::move(job));
            if (!_drainPosted) {
                _drainPosted = true;
                post = true;
            }
        }
    }
    if (job) {
        job->fail(std::make_exception_ptr(DatabaseError("database is closed")));
        return;
    }
    if (post)
        QCoreApplication::postEvent(this, new QEvent(kDrainEvent));
}

std::unique_ptr<dbdetail::Job> DatabaseWorkerCore::takeJob(bool onlyShareable)
{
    std::lock_guard lock(_queueMutex);
    if (_queue.empty()) {
        if (!onlyShareable)
            _drainPosted = false;
        return nullptr;
    }
    if (onlyShareable && !_queue.front()->canShare())
        return nullptr;
    std::unique_ptr<dbdetail::Job> job = std::move(_queue.front());
    _queue.pop_front();
    return job;
}

bool DatabaseWorkerCore::event(QEvent *e)
{
    if (e->type() != kDrainEvent)
        return QObject::event(e);
    for (;;) {
        std::unique_ptr<dbdetail::Job> job = takeJob(false);
        if (!job)
            break;
        if (!job->canShare()) {
            job->run(*this);
            continue;
        }
        // A burst of writes (a frame per conversation, a batch of sends) pays one commit.
        std::vector<std::unique_ptr<dbdetail::Job>> together;
        together.push_back(std::move(job));
        while (together.size() < kMaxSharedJobs) {
            std::unique_ptr<dbdetail::Job> next = takeJob(true);
            if (!next)
                break;
            together.push_back(std::move(next));
        }
        if (together.size() == 1)
            together.front()->run(*this);
        else
            runTogether(std::move(together));
    }
    return true;
}

namespace {

class SharedTransactionLost final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The store failed, not the job's own work: alone, it may fare otherwise (a busy store is
// waited out, a full disk may have room for a smaller commit).
bool failedOnTheStore(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SQLite::Exception &e) {
        const int code = e.getErrorCode() & 0xff;
        return isStoreBusy(e) || isStoreFull(e) || isStoreUnwritable(e) || isStoreDamaged(e) || code == SQLITE_IOERR
            || code == SQLITE_NOMEM || code == SQLITE_INTERRUPT;
    } catch (...) {
        return false;
    }
}

} // namespace

void DatabaseWorkerCore::runTogether(std::vector<std::unique_ptr<dbdetail::Job>> jobs)
{
    SqlConnection *c = nullptr;
    try {
        c = &connection();
    } catch (const std::exception &) {
        // Each job meets the failure, or a retried opening, on its own.
    }
    std::vector<std::exception_ptr> errors(jobs.size());
    bool committed = false;
    if (c && c->transactionDepth() == 0 && sqlite3_get_autocommit(c->handle())) {
        try {
            c->deferredTransaction([&jobs, &errors](SqlConnection &tx) {
                for (std::size_t i = 0; i < jobs.size(); ++i) {
                    errors[i] = jobs[i]->runShared(tx);
                    if (tx.transactionDepth() != 1 || sqlite3_get_autocommit(tx.handle()))
                        throw SharedTransactionLost("a job ended the shared transaction");
                    if (errors[i] && failedOnTheStore(errors[i]))
                        throw SharedTransactionLost("the store failed inside the shared transaction");
                }
            });
            committed = true;
        } catch (const std::exception &e) {
            debugLog(QStringLiteral("DatabaseWorker"),
                     QStringLiteral("jobs queued together run alone: ") + QString::fromUtf8(e.what()));
        }
    }
    if (!committed) {
        // Nothing of theirs was kept: each runs as it would have alone, busy retries included.
        for (auto &job : jobs)
            job->run(*this);
        return;
    }
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        afterJob(errors[i]);
        jobs[i]->completeShared();
    }
}

void DatabaseWorkerCore::addWatch(std::shared_ptr<dbdetail::WatchState> state, std::vector<std::string> tables,
                                  dbdetail::WatchRun rerun, WatchOptions options, std::string rowsTable)
{
    auto w = std::make_unique<Watch>();
    w->state = std::move(state);
    w->tables = std::move(tables);
    w->rerun = std::move(rerun);
    w->rowsTable = std::move(rowsTable);
    w->throttleMs = options.throttle.count();
    if (!w->state->alive)
        return; // cancelled before it started
    Watch &ref = *w;
    _watches.emplace(_nextWatchId++, std::move(w));
    runWatch(ref, true);
}

void DatabaseWorkerCore::markRan(Watch &w, quint64 seq)
{
    w.ranAtSeq = seq;
    w.waiting = false;
    w.rowsChanged = {};
}

bool DatabaseWorkerCore::knownChanges(const Watch &w, TableChange &changed) const
{
    if (w.rowsTable.empty() || changed.unknown)
        return false;
    for (const std::string &t : w.tables)
        if (t != w.rowsTable && changedSince(t, w.ranAtSeq))
            return false;
    std::sort(changed.rows.begin(), changed.rows.end());
    changed.rows.erase(std::unique(changed.rows.begin(), changed.rows.end()), changed.rows.end());
    return true;
}

void DatabaseWorkerCore::runWatch(Watch &w, bool initial)
{
    w.lastRunMs = nowMs();
    TableChange changed = std::move(w.rowsChanged);
    const bool known = !initial && knownChanges(w, changed);
    markRan(w, _changeSeq);
    SqlConnection *c = nullptr;
    try {
        c = &connection();
    } catch (const std::exception &) {
        w.rowsChanged.forgetRows(); // unread, so no longer known row by row
        if (!initial)
            return; // the failure was logged when the opening failed
    }
    w.rerun(c, initial, known ? &changed.rows : nullptr);
    afterJob();
}

void DatabaseWorkerCore::resizeWatch(const std::shared_ptr<dbdetail::WatchState> &state,
                                     const dbdetail::WatchResize &resize)
{
    auto it = std::find_if(_watches.begin(), _watches.end(),
                           [&state](const auto &entry) { return entry.second->state == state; });
    if (it == _watches.end() || !state->alive)
        return;
    Watch &w = *it->second;
    SqlConnection *c = nullptr;
    try {
        c = &connection();
    } catch (const std::exception &) {
        return; // the failure was logged when the opening failed
    }
    if (resize(c, !isDirty(w))) {
        w.lastRunMs = nowMs();
        markRan(w, _changeSeq);
    }
    afterJob();
}

bool DatabaseWorkerCore::isDirty(const Watch &w) const
{
    if (w.waiting)
        return true;
    return std::any_of(w.tables.begin(), w.tables.end(),
                       [&](const std::string &t) { return changedSince(t, w.ranAtSeq); });
}

bool DatabaseWorkerCore::changedSince(const std::string &table, quint64 seq) const
{
    auto c = _tableChangedAt.find(table);
    return c != _tableChangedAt.end() && c->second > seq;
}

void DatabaseWorkerCore::flushWatches()
{
    bool anyWaiting = false;
    for (auto it = _watches.begin(); it != _watches.end();) {
        Watch &w = *it->second;
        if (!w.state->alive) {
            it = _watches.erase(it);
            continue;
        }
        if (isDirty(w)) {
            if (w.throttleMs <= 0 || nowMs() - w.lastRunMs >= w.throttleMs) {
                runWatch(w, false);
            } else {
                w.waiting = true;
                anyWaiting = true;
            }
        }
        ++it;
    }
    if (anyWaiting)
        armThrottleTimer();
}

std::size_t DatabaseWorkerCore::pruneWatches()
{
    std::erase_if(_watches, [](const auto &entry) { return !entry.second->state->alive; });
    return _watches.size();
}

void DatabaseWorkerCore::armThrottleTimer()
{
    qint64 next = std::numeric_limits<qint64>::max();
    for (const auto &[id, w] : _watches)
        if (w->waiting)
            next = std::min(next, w->lastRunMs + w->throttleMs);
    if (next == std::numeric_limits<qint64>::max())
        return;
    if (_throttleTimer && _throttleDueMs <= next)
        return;
    _throttleDueMs = next;
    const std::chrono::milliseconds delay(std::max<qint64>(0, next - nowMs()));
    _throttleTimer = Clock::current().singleShot(delay, [this]() {
        _throttleTimer.reset();
        onThrottleTimer();
    });
}

void DatabaseWorkerCore::onThrottleTimer()
{
    flushWatches();
}

void DatabaseWorkerCore::closeNow()
{
    std::deque<std::unique_ptr<dbdetail::Job>> rest;
    {
        std::lock_guard lock(_queueMutex);
        _closed = true;
        rest.swap(_queue);
    }
    for (auto &job : rest)
        job->fail(std::make_exception_ptr(DatabaseError("database is closed")));
    _throttleTimer.reset();
    _watches.clear();
    const bool wasOpen = _state == State::Open && _connection;
    _connection.reset();
    if (wasOpen)
        markCleanClose(_openPath);
    _state = State::Closed;
}
