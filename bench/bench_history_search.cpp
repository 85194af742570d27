// The chat history text search as one conversation's history grows: 100,000 of
// its messages against 1,000, both conversations in the same table with other
// traffic around them. A ratio near the ratio of the two histories means the
// search reads the conversation's rows; near 1 means it reads only the text
// index's hits. Prints the query plan of the statement the store runs.
#include "core/database/app_database.h"
#include "core/database/message_store.h"
#include "support/alternate.h"
#include "support/samples.h"
#include "support/store_media.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <memory>

namespace {

const QString kMe = QStringLiteral("5");
const QString kLong = QStringLiteral("p2p_5_9");
const QString kShort = QStringLiteral("p2p_5_10");
constexpr int kLongRows = 100'000;
constexpr int kShortRows = 1'000;
constexpr int kOtherRows = 20'000;
// The same number of hits in both conversations, so only the rows searched differ.
constexpr int kHits = 10;

MessageEntity row(int i, const QString &session, bool hit)
{
    MessageEntity m;
    m.userId = kMe;
    m.messageId = QStringLiteral("m%1").arg(i);
    m.sessionId = session;
    m.sendId = QStringLiteral("9");
    m.recvId = kMe;
    m.type = QStringLiteral("0");
    m.content = hit ? QStringLiteral("约好了 needle 见面 %1").arg(i) : QStringLiteral("普通的聊天内容 %1").arg(i);
    m.timestamp = 1700000000000LL + i;
    m.sendTime = m.timestamp;
    m.status = 1;
    m.messageType = 0;
    m.seqNo = i + 1;
    return m;
}

struct Store {
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<AppDatabase> db;

    explicit Store(storemedia::Medium medium)
        : dir(storemedia::tempDir(medium))
    {
        AppDatabase::Options o;
        o.documentsDir = dir->path();
        db = std::make_unique<AppDatabase>(o);
        testing::waitFor(db->worker().transaction([](SqlConnection &c) {
            int id = 0;
            const auto fill = [&](const QString &session, int count) {
                const int every = count / kHits;
                for (int i = 0; i < count; ++i)
                    MessageStore::saveMessage(c, row(id++, session, i % every == every / 2));
            };
            fill(kLong, kLongRows);
            fill(kShort, kShortRows);
            for (int i = 0; i < kOtherRows; ++i)
                MessageStore::saveMessage(c, row(id++, QStringLiteral("p2p_5_%1").arg(20 + i % 40), false));
        }));
        // No ANALYZE: the client never runs one, so the plan must hold without statistics.
        testing::waitFor(db->worker().run([](SqlConnection &c) { c.executeRaw("PRAGMA wal_checkpoint(TRUNCATE)"); }));
    }
};

// One per medium, built on first use; closed while the application still runs.
Store &store(storemedia::Medium medium)
{
    return storemedia::perMedium<Store>(medium);
}

int captureSql(unsigned, void *context, void *statement, void *)
{
    auto *out = static_cast<std::string *>(context);
    if (out->empty())
        *out = sqlite3_sql(static_cast<sqlite3_stmt *>(statement));
    return 0;
}

// The plan of the statement the store's search prepares, as SQLite chose it.
void printPlan(AppDatabase &db)
{
    testing::waitFor(db.worker().run([](SqlConnection &c) {
        std::string sql;
        sqlite3_trace_v2(c.handle(), SQLITE_TRACE_STMT, &captureSql, &sql);
        (void)MessageStore::searchSessionMessages(c, kMe, kLong, QStringLiteral("needle"));
        sqlite3_trace_v2(c.handle(), 0, nullptr, nullptr);
        sqlite3_stmt *plan = nullptr;
        if (sqlite3_prepare_v2(c.handle(), ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &plan, nullptr) != SQLITE_OK)
            return;
        std::printf("query plan of the history text search:\n");
        while (sqlite3_step(plan) == SQLITE_ROW)
            std::printf("  %s\n", reinterpret_cast<const char *>(sqlite3_column_text(plan, 3)));
        sqlite3_finalize(plan);
    }));
}

// Both sizes in turn, each iteration.
void BM_HistoryTextSearch(benchmark::State &state)
{
    if (!storemedia::ready(state))
        return;
    AppDatabase &db = *store(storemedia::of(state)).db;
    static bool planned = false;
    if (!planned) {
        planned = true;
        printPlan(db);
    }
    // Untimed rounds first, so neither size pays for a cold cache.
    for (int i = 0; i < 5; ++i)
        for (const QString &session : {kShort, kLong})
            (void)testing::waitFor(db.searchSessionMessages(kMe, session, QStringLiteral("needle")));
    const auto side = [&](const QString &session, int rows) {
        return samples::Side{"search/" + std::to_string(rows) + storemedia::suffix(storemedia::of(state)),
                             [&db, &state, session](int) {
                                 const qsizetype hits =
                                     testing::waitFor(db.searchSessionMessages(kMe, session, QStringLiteral("NEEDLE")))
                                         .size();
                                 if (hits != kHits)
                                     state.SkipWithError("wrong number of hits");
                             }};
    };
    samples::alternate(state, {side(kShort, kShortRows), side(kLong, kLongRows)});
}
BENCHMARK(BM_HistoryTextSearch)->Apply(storemedia::both)->Iterations(50)->UseRealTime()->Unit(benchmark::kMillisecond);

const samples::MediaComparison kSearch("history text search in one conversation, 100,000 vs 1,000 of its messages",
                                       "search/100000", "search/1000", "at most 1.5");

} // namespace
