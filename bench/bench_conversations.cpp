// The conversation list's watched query as the list sees it: a write to one
// conversation, the re-run of the joined list on the worker and its delivery
// to this thread, with 100 and with 5,000 conversations. The raw form runs the
// same SQL on a connection of its own without mapping rows: the floor. The two
// sizes run in turn, on the disk and on a RAM disk.
#include "core/database/app_database.h"
#include "core/database/conversation_store.h"
#include "support/alternate.h"
#include "support/samples.h"
#include "support/store_media.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>

namespace {

// Each benchmark first fills one temporary database per size in kSizes through AppDatabase, then
// wraps one measured step per size in a named samples::Side and passes the sides to
// samples::alternate. Watched measures a write up to the delivery it causes, Filled a plain store
// query, and RawJoin bare SQL over the same generated rows. The sides hold raw pointers into
// vectors of owners, so the owners must stay alive until alternate returns. The names built for
// the sides are what kFigures at the end refers to.
const QString kMe = QStringLiteral("5");

// The database lands in this directory as app.db; RawJoin opens it by that name after the store
// has closed it.
AppDatabase::Options optionsIn(const QTemporaryDir &dir)
{
    AppDatabase::Options o;
    o.documentsDir = dir.path();
    return o;
}

// n conversations of the account: every fourth a group, the rest private,
// two thirds of the private peers friends; a few pinned.
void fill(AppDatabase &db, int n)
{
    // One transaction covers all rows, and waiting for it here means the store is complete before
    // anything is measured.
    testing::waitFor(db.worker().transaction([n](SqlConnection &c) {
        for (int i = 0; i < n; ++i) {
            const bool group = i % 4 == 0;
            const QString peer = QString::number(1000 + i);
            const QString sessionId = group ? QStringLiteral("group_") + peer : QStringLiteral("p2p_5_") + peer;
            SessionsCompanion s = SessionsCompanion::insert(sessionId, QStringLiteral("会话 %1").arg(i),
                                                            QStringLiteral("https://img/a%1.png").arg(i),
                                                            group ? 2 : 1, 1700000000000LL + i);
            s.userId = kMe;
            s.targetId.emplace(peer);
            s.lastMessage.emplace(QStringLiteral("最后一条消息 %1").arg(i));
            s.lastMessageContent = s.lastMessage;
            // Times rise by one per conversation, so no two tie and ordering by time has a single
            // result.
            s.lastMessageTime = 1700000000000LL + i;
            // Pins i = 0 and 97 at 100 conversations, and 52 of them at 5,000.
            s.isTop = i % 97 == 0;
            s.unreadCount = i % 5;
            insertRow<SessionsTable>(c, s);
            // Of i = 0 to 11, the groups are 0, 4 and 8, the private peers without a friend row 3,
            // 6 and 9, and the other six get one. The join thus meets both matches and misses.
            if (!group && i % 3 != 0) {
                FriendsCompanion f;
                f.userId = kMe;
                f.friendId = peer;
                f.nickname = QStringLiteral("昵称 %1").arg(i);
                f.showNickName = QStringLiteral("显示名 %1").arg(i);
                f.headImage = QStringLiteral("https://img/f%1.png").arg(i);
                insertRow<FriendsTable>(c, f);
            }
        }
    }));
}

// A store of n conversations on the medium.
struct Filled {
    // Declared before db because members are built in this order and destroyed in reverse: the
    // database opens inside an existing directory and closes before that directory is removed.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<AppDatabase> db;

    Filled(int n, storemedia::Medium medium)
        : dir(storemedia::tempDir(medium))
        , db(std::make_unique<AppDatabase>(optionsIn(*dir)))
    {
        fill(*db, n);
    }
};

constexpr int kSizes[] = {100, 5000};

// The watched list with one of its conversations written, until the re-run arrives.
struct Watched {
    Filled store;
    // Destroyed before the store, so the watch's context goes while the database still exists.
    QObject context;
    int delivered = 0;
    qint64 tick = 0;

    Watched(int n, storemedia::Medium medium, std::optional<int> limit)
        : store(n, medium)
    {
        // The callback captures this, so a Watched has to keep its address; the benchmark
        // therefore holds it by unique_ptr.
        store.db->worker().watch(
            &context, {SessionsTable::tableName, FriendsTable::tableName},
            [limit](SqlConnection &c) { return ConversationStore::querySessionsWithDetail(c, kMe, limit); },
            [this](const QList<SessionWithDetail> &) { ++delivered; });
        // Takes the watch's initial result here, so that it is not counted as the answer to the
        // first write. WaitForMoreEvents sleeps between events instead of spinning.
        while (delivered == 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    void writeAndWait()
    {
        // Read before the write: a delivery that came while waitFor was still waiting would
        // otherwise be taken as the starting count, and the loop below would wait for another one.
        const int before = delivered;
        const qint64 unread = ++tick;
        testing::waitFor(store.db->worker().run([unread](SqlConnection &c) {
            // p2p_5_1001 is i = 1, a private conversation with a friend row that exists at both
            // sizes. The growing tick makes successive writes store different values.
            c.execute("UPDATE \"sessions\" SET \"unread_count\" = ? WHERE \"user_id\" = ? AND \"session_id\" = ?",
                      unread, kMe, QStringLiteral("p2p_5_1001"));
        }));
        // There is no time limit, so this relies on every write leading to a delivery.
        while (delivered == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
};

// Arguments: medium, limit (0: the whole list, as while searching).
void BM_WatchSessionsWithDetail(benchmark::State &state)
{
    if (!storemedia::ready(state))
        return;
    const storemedia::Medium medium = storemedia::of(state);
    // A limit argument of 0 becomes nullopt and 50 stays 50, giving side names such as "watch
    // all/100" and "watch 50/5000" before the medium's suffix.
    const std::optional<int> limit = state.range(1) > 0 ? std::optional<int>(int(state.range(1))) : std::nullopt;
    const std::string prefix = limit ? "watch " + std::to_string(*limit) + "/" : std::string("watch all/");
    std::vector<std::unique_ptr<Watched>> lists;
    std::vector<samples::Side> sides;
    for (int n : kSizes) {
        lists.push_back(std::make_unique<Watched>(n, medium, limit));
        // The pointer stays valid when the vector grows, since only the unique_ptr moves and not
        // the Watched it owns.
        sides.push_back({prefix + std::to_string(n) + storemedia::suffix(medium),
                         [w = lists.back().get()](int) { w->writeAndWait(); }});
    }
    samples::alternate(state, sides);
}
// With a fixed iteration count the library does not call the function again to search for one,
// which would refill both stores each time.
BENCHMARK(BM_WatchSessionsWithDetail)
    ->Apply([](benchmark::internal::Benchmark *b) { storemedia::bothWith(b, {{0}, {50}}, {"limit"}); })
    ->Iterations(100)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The store's query with row mapping, run on the worker, without a watch.
void BM_QuerySessionsWithDetail(benchmark::State &state)
{
    if (!storemedia::ready(state))
        return;
    const storemedia::Medium medium = storemedia::of(state);
    std::vector<std::unique_ptr<Filled>> stores;
    std::vector<samples::Side> sides;
    for (int n : kSizes) {
        stores.push_back(std::make_unique<Filled>(n, medium));
        // The time includes the trip to the worker and back as well as the query and its row
        // mapping.
        sides.push_back({"query/" + std::to_string(n) + storemedia::suffix(medium), [db = stores.back()->db.get()](int) {
                             benchmark::DoNotOptimize(testing::waitFor(db->worker().run([](SqlConnection &c) {
                                 return ConversationStore::querySessionsWithDetail(c, kMe, std::nullopt);
                             })));
                         }});
    }
    samples::alternate(state, sides);
}
BENCHMARK(BM_QuerySessionsWithDetail)->Apply(storemedia::both)->Iterations(60)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same join stepped through on a plain connection, columns untouched.
struct RawJoin {
    // Destruction runs in reverse: the statement goes before its connection, and the connection
    // before the directory holding its file.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<SQLite::Database> raw;
    std::unique_ptr<SQLite::Statement> q;

    RawJoin(int n, storemedia::Medium medium)
        : dir(storemedia::tempDir(medium))
    {
        {
            // The inner scope closes the store before the plain read-only connection opens the
            // same file.
            AppDatabase db(optionsIn(*dir));
            fill(db, n);
        }
        raw = std::make_unique<SQLite::Database>(dir->filePath(QStringLiteral("app.db")).toStdString(),
                                                 SQLite::OPEN_READONLY);
        // Looks up the friend by target_id first and by session_id only if that finds none.
        // Matching on a single rowid gives at most one friend per conversation, and LEFT JOIN
        // keeps those without one, so 100 conversations yield 100 rows. ?1 appears three times but
        // is bound once.
        q = std::make_unique<SQLite::Statement>(
            *raw, "SELECT s.*, f.* FROM sessions s LEFT JOIN friends f ON f.rowid = COALESCE((SELECT rowid FROM "
                  "friends WHERE user_id = ?1 AND friend_id = s.target_id), (SELECT rowid FROM friends WHERE user_id "
                  "= ?1 AND friend_id = s.session_id)) WHERE s.user_id = ?1 ORDER BY s.is_top DESC, "
                  "s.last_message_time DESC");
    }

    void step()
    {
        q->bind(1, kMe.toStdString());
        int count = 0;
        while (q->executeStep())
            ++count;
        // A statement that has been stepped must be reset before it can be bound and run again on
        // the next call.
        q->reset();
        benchmark::DoNotOptimize(count);
    }
};

void BM_SessionsWithDetailRawSqlite(benchmark::State &state)
{
    if (!storemedia::ready(state))
        return;
    const storemedia::Medium medium = storemedia::of(state);
    std::vector<std::unique_ptr<RawJoin>> joins;
    std::vector<samples::Side> sides;
    for (int n : kSizes) {
        joins.push_back(std::make_unique<RawJoin>(n, medium));
        sides.push_back({"raw/" + std::to_string(n) + storemedia::suffix(medium),
                         [j = joins.back().get()](int) { j->step(); }});
    }
    samples::alternate(state, sides);
}
BENCHMARK(BM_SessionsWithDetailRawSqlite)->Apply(storemedia::both)->Iterations(60)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The names must match the side names above without the medium's suffix; renaming a side means
// changing it here too.
const samples::MediaComparison kFigures[] = {
    {"watched whole list re-run, 5,000 vs 100 conversations", "watch all/5000", "watch all/100", "none stated"},
    {"watched first page (50) re-run, 5,000 vs 100 conversations", "watch 50/5000", "watch 50/100",
     "none stated (near 1: a page should not pay for the rest)"},
    {"whole list query, 5,000 vs 100 conversations", "query/5000", "query/100", "none stated"},
    {"whole list at 5,000, plain SQLite (the floor) vs the store", "raw/5000", "query/5000", "none stated"},
};

} // namespace
