/*
 * Runs SQL on one SQLite connection from one thread, nests transactions, and keeps a ledger of
 * which tables and rows the writes touched. Statements are lent out of a cache keyed by their text
 * and return to it when the StatementRef dies. SQLite's update hook files each reported row under
 * the innermost open level, or under the autocommit set when none is open. Ending a savepoint
 * merges its rows outward or drops them, the commit hook moves what is left to the committed set,
 * and takeCommittedChanges() hands that over once. The error predicates sort failures by SQLite's
 * result code.
 */
#include "core/database/sql_connection.h"

#include "core/common/debug_print.h"

#include <SQLiteCpp/Exception.h>

#include <sqlite3.h>

#include <algorithm>
#include <iterator>

StatementRef::StatementRef(SQLite::Statement *stmt, bool *busy, std::unique_ptr<SQLite::Statement> owned)
    : _stmt(stmt)
    , _busy(busy)
    , _owned(std::move(owned))
{
}

StatementRef::StatementRef(StatementRef &&other) noexcept
    : _stmt(other._stmt)
    , _busy(other._busy)
    , _owned(std::move(other._owned))
{
    // The emptied source makes its destructor return early; otherwise it would reset the statement
    // and clear the busy flag while the new holder is still stepping.
    other._stmt = nullptr;
    other._busy = nullptr;
}

StatementRef::~StatementRef()
{
    if (!_stmt)
        return;
    // A reset reports the last step's failure again, so the non-throwing form is used: an
    // exception leaving a destructor would end the program.
    _stmt->tryReset();
    _stmt->clearBindings();
    if (_busy)
        *_busy = false;
}

namespace {
// SQLite's primary result code of a failure, or 0 when SQLite did not raise it.
int primaryCode(const std::exception &e)
{
    const auto *s = dynamic_cast<const SQLite::Exception *>(&e);
    // Extended codes carry the primary one in the low byte: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
    // 0xff gives 5, SQLITE_BUSY.
    return s ? s->getErrorCode() & 0xff : 0;
}
} // namespace

bool isStoreBusy(const std::exception &e)
{
    const int code = primaryCode(e);
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

bool isStoreDamaged(const std::exception &e)
{
    const int code = primaryCode(e);
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

bool isStoreFull(const std::exception &e)
{
    return primaryCode(e) == SQLITE_FULL;
}

bool isStoreUnwritable(const std::exception &e)
{
    // This error carries no SQLite code, so primaryCode() would answer 0 for it; it has to be
    // recognised by its type.
    if (dynamic_cast<const UnwritableStoreError *>(&e))
        return true;
    const int code = primaryCode(e);
    return code == SQLITE_READONLY || code == SQLITE_CANTOPEN || code == SQLITE_PERM;
}

namespace sqlbind {
void bindOne(SQLite::Statement &s, int i, const QString &v)
{
    // SQLite copies the text, so one buffer per thread serves every bind: ASCII
    // text (ids, numbers, file names) is narrowed into it as it is, other text
    // goes through the UTF-8 conversion.
    thread_local std::string buffer;
    const qsizetype n = v.size();
    const QChar *p = v.constData();
    buffer.resize(size_t(n));
    for (qsizetype k = 0; k < n; ++k) {
        const char16_t c = p[k].unicode();
        if (c >= 0x80) {
            // One wider character anywhere discards what was narrowed so far and converts the
            // whole text. The assign also corrects the length: "aé" is 2 code units but 3 UTF-8
            // bytes.
            const QByteArray utf8 = v.toUtf8();
            buffer.assign(utf8.constData(), size_t(utf8.size()));
            break;
        }
        buffer[size_t(k)] = char(c);
    }
    s.bind(i, buffer);
}
void bindOne(SQLite::Statement &s, int i, const char *v) { s.bind(i, v); }
void bindOne(SQLite::Statement &s, int i, const SqlValue &v)
{
    if (const auto *n = std::get_if<qint64>(&v))
        s.bind(i, static_cast<int64_t>(*n));
    else if (const auto *t = std::get_if<QString>(&v))
        bindOne(s, i, *t);
    else
        s.bind(i);
}
} // namespace sqlbind

SqlConnection::SqlConnection(const QString &path, const Options &options)
    : _path(path)
    , _busyWait(options.busyTimeoutMs, options.onLongLockWait)
    , _thread(std::this_thread::get_id())
{
    // NOMUTEX leaves out SQLite's own locking of the handle, which is why the methods assert the
    // opening thread. The busy timeout is 0 because a connection holds a single busy handler,
    // installed next.
    _db = std::make_unique<SQLite::Database>(path.toStdString(),
                                             SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX, 0,
                                             options.vfs);
    // Our own handler rather than busy_timeout: a long wait is told while it lasts.
    _busyWait.install(_db->getHandle());
    // Statement journals and sort trees in memory: on disk a write in a transaction made
    // and unlinked a temporary file every few commits.
    _db->exec("PRAGMA temp_store = MEMORY;");
    // Failing to get WAL does not fail the opening: _wal stays false and unsyncedTransaction()
    // then runs as a plain transaction.
    try {
        const std::string mode = _db->execAndGet("PRAGMA journal_mode = WAL;").getString();
        // A file system without shared memory refuses WAL by answering with the old mode.
        _wal = QString::fromStdString(mode).compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
        if (!_wal)
            debugPrint(QStringLiteral("PRAGMA journal_mode WAL skipped: journal mode stays %1")
                           .arg(QString::fromStdString(mode)));
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("PRAGMA journal_mode WAL skipped: ") + QString::fromUtf8(e.what()));
    }
    try {
        _synchronous = _db->execAndGet("PRAGMA synchronous;").getInt();
    } catch (const std::exception &) {
        _wal = false; // without the level to return to, never relax it
    }
    // The hooks receive this object's address, so it must stay in place until the destructor
    // detaches them.
    sqlite3_update_hook(_db->getHandle(), &SqlConnection::onUpdate, this);
    sqlite3_commit_hook(_db->getHandle(), &SqlConnection::onCommit, this);
    sqlite3_rollback_hook(_db->getHandle(), &SqlConnection::onRollback, this);
}

SqlConnection::~SqlConnection()
{
    // Statements must be finalized before the database handle closes.
    _generated.clear();
    _cache.clear();
    if (_db) {
        // Closing the handle can roll back an open transaction; detaching first keeps that from
        // calling back into an object being torn down.
        sqlite3_update_hook(_db->getHandle(), nullptr, nullptr);
        sqlite3_commit_hook(_db->getHandle(), nullptr, nullptr);
        sqlite3_rollback_hook(_db->getHandle(), nullptr, nullptr);
    }
    _db.reset();
}

sqlite3 *SqlConnection::handle() const { return _db->getHandle(); }

void SqlConnection::assertThread() const
{
    Q_ASSERT_X(std::this_thread::get_id() == _thread, "SqlConnection", "used outside the database worker thread");
}

StatementRef SqlConnection::prepare(const std::string &sql)
{
    assertThread();
    auto it = _cache.find(sql);
    if (it == _cache.end())
        it = _cache.emplace(sql, CachedStatement{std::make_unique<SQLite::Statement>(*_db, sql), false}).first;
    return borrow(it->second, sql);
}

void SqlConnection::executeRaw(const std::string &sql, std::initializer_list<const char *> touches)
{
    assertThread();
    _db->exec(sql);
    // Reached only when exec() did not throw. Outside a transaction the marks go straight to the
    // committed set, inside one they wait for the commit.
    for (const char *t : touches)
        markTouched(t);
}

void SqlConnection::control(const std::string &sql)
{
    // A few texts run around every job: parsing each anew cost more than the job's own small statements.
    StatementRef s = prepare(sql);
    s->exec();
}

// Called from a destructor in unsyncedTransaction(), possibly during unwinding, so a failure is
// logged rather than thrown. It runs after the transaction has ended, since SQLite does not change
// this setting inside one.
void SqlConnection::restoreSynchronous() noexcept
{
    try {
        control("PRAGMA synchronous = " + std::to_string(_synchronous));
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("PRAGMA synchronous could not be restored: ") + QString::fromUtf8(e.what()));
    }
}

void SqlConnection::beginLevel(bool immediate)
{
    assertThread();
    if (_levels.empty()) {
        control(immediate ? "BEGIN IMMEDIATE" : "BEGIN");
    } else {
        // The name is the depth before the push: the first nested level is sp_1, and endLevel()
        // finds it again as depth 2 - 1. `immediate` has no effect here.
        control("SAVEPOINT sp_" + std::to_string(_levels.size()));
    }
    // Pushed after the statement succeeded, so a failed BEGIN or SAVEPOINT leaves no level behind
    // to be ended.
    _levels.emplace_back();
    // The remembered entry belongs to the outer level. Kept, it would collect the new level's rows
    // there, and they would survive a rollback of the savepoint.
    forgetLastTouched();
}

void SqlConnection::endLevel(bool commit)
{
    const size_t depth = _levels.size();
    Q_ASSERT(depth > 0);
    forgetLastTouched();
    if (depth == 1) {
        if (commit) {
            try {
                control("COMMIT");
            } catch (...) {
                // A failed COMMIT can leave the transaction open; end it here.
                if (!sqlite3_get_autocommit(_db->getHandle()))
                    sqlite3_exec(_db->getHandle(), "ROLLBACK", nullptr, nullptr, nullptr);
                _levels.clear();
                throw;
            }
        } else if (!sqlite3_get_autocommit(_db->getHandle())) {
            sqlite3_exec(_db->getHandle(), "ROLLBACK", nullptr, nullptr, nullptr);
        }
        _levels.clear();
        return;
    }
    const std::string name = "sp_" + std::to_string(depth - 1);
    // Taken off before the RELEASE, so that back() is the outer level when the changes are merged.
    // On rollback they are simply dropped with this local.
    auto top = std::move(_levels.back());
    _levels.pop_back();
    if (commit) {
        try {
            control("RELEASE " + name);
        } catch (...) {
            // The level is gone either way; its writes must not ride on the outer one.
            sqlite3_exec(_db->getHandle(), ("ROLLBACK TO " + name + "; RELEASE " + name).c_str(), nullptr, nullptr,
                         nullptr);
            throw;
        }
        for (auto &[table, change] : top)
            _levels.back()[table].merge(change);
    } else {
        // ROLLBACK TO undoes the writes but leaves the savepoint on SQLite's stack; the RELEASE
        // removes it, keeping that stack in step with _levels.
        sqlite3_exec(_db->getHandle(), ("ROLLBACK TO " + name + "; RELEASE " + name).c_str(), nullptr, nullptr,
                     nullptr);
    }
}

void TableChange::add(qint64 rowid)
{
    // Only an immediate repeat is skipped: 7, 7, 8, 7 is stored as 7, 8, 7. Once unknown, the
    // change stays so and collects no more rows.
    if (unknown || (!rows.empty() && rows.back() == rowid))
        return;
    if (rows.size() >= kMaxKnownRows) {
        forgetRows();
        return;
    }
    rows.push_back(rowid);
}

void TableChange::forgetRows()
{
    unknown = true;
    rows.clear();
    rows.shrink_to_fit();
}

void TableChange::merge(const TableChange &other)
{
    if (unknown)
        return;
    // Repeats are not removed before counting: 40 and 24 rows fit the limit of 64, while 40 and 30
    // make the change unknown even if they overlap.
    if (other.unknown || rows.size() + other.rows.size() > kMaxKnownRows) {
        forgetRows();
        return;
    }
    rows.insert(rows.end(), other.rows.begin(), other.rows.end());
}

TableChange &SqlConnection::touch(std::string_view table)
{
    // The remembered pointer outlasts insertions of other tables because map nodes do not move.
    // Whatever clears or switches levels must call forgetLastTouched() first or right after.
    if (_lastChange && table == _lastTouched)
        return *_lastChange;
    auto &target = _levels.empty() ? _autocommitPending : _levels.back();
    auto it = target.find(table);
    if (it == target.end())
        it = target.emplace(std::string(table), TableChange{}).first;
    _lastTouched.assign(table);
    _lastChange = &it->second;
    return it->second;
}

void SqlConnection::forgetLastTouched()
{
    _lastTouched.clear();
    _lastChange = nullptr;
}

void SqlConnection::markTouched(std::string_view table)
{
    if (_levels.empty())
        _committed[std::string(table)].forgetRows(); // the statement it stands for has committed already
    else
        touch(table).forgetRows();
}

void SqlConnection::onUpdate(void *self, int, const char *, const char *table, long long rowid)
{
    static_cast<SqlConnection *>(self)->touch(table).add(rowid);
}

// SQLite calls this before the commit is complete. The changes move into the committed set here,
// and returning 0 lets the commit go on; any other value would turn it into a rollback.
int SqlConnection::onCommit(void *self)
{
    auto *c = static_cast<SqlConnection *>(self);
    const auto keep = [c](TableChanges &level) {
        for (auto &[table, change] : level)
            c->_committed[table].merge(change);
        level.clear();
    };
    for (auto &level : c->_levels)
        keep(level);
    keep(c->_autocommitPending);
    c->forgetLastTouched();
    ++c->_commits;
    return 0;
}

BusyWait::BusyWait(int timeoutMs, std::function<void()> onLongWait)
    : _timeoutMs(timeoutMs)
    , _onLongWait(std::move(onLongWait))
{
}

void BusyWait::install(sqlite3 *handle)
{
    // SQLite keeps this object's address, so it must neither move nor die before the handle
    // closes.
    sqlite3_busy_handler(handle, &BusyWait::onBusy, this);
}

int BusyWait::onBusy(void *self, int count)
{
    // The pauses SQLite's own timeout takes: short first, then a tenth of a second.
    static constexpr int kPausesMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    auto *w = static_cast<BusyWait *>(self);
    const auto now = std::chrono::steady_clock::now();
    // SQLite counts the calls for one lock from 0, so 0 starts a new wait with a new clock and
    // notice.
    if (count == 0) {
        w->_since = now;
        w->_told = false;
    }
    const qint64 waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - w->_since).count();
    // Returning 0 gives up, and the waiting statement fails with SQLITE_BUSY.
    if (waited >= w->_timeoutMs)
        return 0;
    if (!w->_told && waited >= SqlConnection::kLockWaitNoticeMs && w->_onLongWait) {
        w->_told = true;
        w->_onLongWait();
    }
    const int pause = kPausesMs[std::min(std::size_t(count), std::size(kPausesMs) - 1)];
    // The pause is cut to the time left: with a 10000 ms timeout and 9950 ms waited, the 100 ms
    // pause becomes 50.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<qint64>(pause, w->_timeoutMs - waited)));
    return 1;
}

void SqlConnection::onRollback(void *self)
{
    auto *c = static_cast<SqlConnection *>(self);
    // The levels are emptied but not removed, because endLevel() still has to end them. ROLLBACK
    // TO does not fire this hook, so endLevel() discards a savepoint's changes itself.
    for (auto &level : c->_levels)
        level.clear();
    c->_autocommitPending.clear();
    c->forgetLastTouched();
}

int SqlConnection::userVersion()
{
    return _db->execAndGet("PRAGMA user_version").getInt();
}

void SqlConnection::setUserVersion(int version)
{
    // A pragma takes no bound parameters; the value is our own integer.
    _db->exec("PRAGMA user_version = " + std::to_string(version));
}

TableChanges SqlConnection::takeCommittedChanges()
{
    TableChanges out;
    // The swap leaves an empty set, so a change is handed out once. touch() never remembers an
    // entry of this set, so no pointer is left dangling.
    out.swap(_committed);
    return out;
}

StatementRef SqlConnection::prepareGenerated(const GeneratedKey &key, const std::function<std::string()> &build)
{
    assertThread();
    auto it = _generated.find(key);
    if (it == _generated.end()) {
        const std::string sql = build();
        auto c = _cache.find(sql);
        if (c == _cache.end())
            c = _cache.emplace(sql, CachedStatement{std::make_unique<SQLite::Statement>(*_db, sql), false}).first;
        // Points into _cache, whose elements keep their address when the table grows and are not
        // erased before the destructor. Keys that build the same text share one statement.
        it = _generated.emplace(key, &c->second).first;
    }
    return borrow(*it->second, it->second->stmt->getQuery());
}

StatementRef SqlConnection::borrow(CachedStatement &cached, const std::string &sql)
{
    if (cached.busy) {
        // The same text is already being stepped further up the stack.
        auto owned = std::make_unique<SQLite::Statement>(*_db, sql);
        SQLite::Statement *raw = owned.get();
        // With no busy flag to clear, this private copy is finalized with its StatementRef, and
        // the cached statement's stepping and bindings stay untouched.
        return StatementRef(raw, nullptr, std::move(owned));
    }
    cached.busy = true;
    return StatementRef(cached.stmt.get(), &cached.busy, nullptr);
}
