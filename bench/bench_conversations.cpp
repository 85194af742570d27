// The conversation list's watched query as the list sees it: a write to one
// conversation, the re-run of the joined list on the worker and its delivery
// to this thread, with 100 and with 5,000 conversations. The raw form runs the
// same SQL on a connection of its own without mapping rows: the floor.
#include "core/database/app_database.h"
#include "core/database/conversation_store.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <benchmark/benchmark.h>

namespace {

const QString kMe = QStringLiteral("5");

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
            s.lastMessageTime = 1700000000000LL + i;
            s.isTop = i % 97 == 0;
            s.unreadCount = i % 5;
            insertRow<SessionsTable>(c, s);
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

// Arguments: conversations, limit (0: the whole list, as while searching).
void BM_WatchSessionsWithDetail(benchmark::State &state)
{
    const int n = int(state.range(0));
    const std::optional<int> limit = state.range(1) > 0 ? std::optional<int>(int(state.range(1))) : std::nullopt;
    QTemporaryDir dir;
    AppDatabase db(optionsIn(dir));
    fill(db, n);
    QObject context;
    int delivered = 0;
    qsizetype rows = 0;
    db.worker().watch(
        &context, {SessionsTable::tableName, FriendsTable::tableName},
        [limit](SqlConnection &c) { return ConversationStore::querySessionsWithDetail(c, kMe, limit); },
        [&](const QList<SessionWithDetail> &list) {
            ++delivered;
            rows = list.size();
        });
    while (delivered == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    qint64 tick = 0;
    for (auto _ : state) {
        const int before = delivered;
        const qint64 unread = ++tick;
        testing::waitFor(db.worker().run([unread](SqlConnection &c) {
            c.execute("UPDATE \"sessions\" SET \"unread_count\" = ? WHERE \"user_id\" = ? AND \"session_id\" = ?",
                      unread, kMe, QStringLiteral("p2p_5_1001"));
        }));
        while (delivered == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_WatchSessionsWithDetail)
    ->Args({100, 0})
    ->Args({5000, 0})
    ->Args({100, 50})
    ->Args({5000, 50})
    ->Unit(benchmark::kMicrosecond);

// The store's query with row mapping, run on the worker, without a watch.
void BM_QuerySessionsWithDetail(benchmark::State &state)
{
    const int n = int(state.range(0));
    QTemporaryDir dir;
    AppDatabase db(optionsIn(dir));
    fill(db, n);
    for (auto _ : state) {
        auto rows = testing::waitFor(db.worker().run(
            [](SqlConnection &c) { return ConversationStore::querySessionsWithDetail(c, kMe, std::nullopt); }));
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_QuerySessionsWithDetail)->Arg(100)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The same join stepped through on a plain connection, columns untouched.
void BM_SessionsWithDetailRawSqlite(benchmark::State &state)
{
    const int n = int(state.range(0));
    QTemporaryDir dir;
    {
        AppDatabase db(optionsIn(dir));
        fill(db, n);
    }
    SQLite::Database raw(dir.filePath(QStringLiteral("app.db")).toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement q(
        raw, "SELECT s.*, f.* FROM sessions s LEFT JOIN friends f ON f.rowid = COALESCE((SELECT rowid FROM friends "
             "WHERE user_id = ?1 AND friend_id = s.target_id), (SELECT rowid FROM friends WHERE user_id = ?1 AND "
             "friend_id = s.session_id)) WHERE s.user_id = ?1 ORDER BY s.is_top DESC, s.last_message_time DESC");
    for (auto _ : state) {
        q.bind(1, kMe.toStdString());
        int count = 0;
        while (q.executeStep())
            ++count;
        q.reset();
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_SessionsWithDetailRawSqlite)->Arg(100)->Arg(5000)->Unit(benchmark::kMicrosecond);

} // namespace
