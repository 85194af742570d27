// Rows per second of a 100,000-row insert: through the worker (one transaction
// job, generated cached statement, change tracking) against plain SQLiteCpp on
// the same thread, same pragmas, same rows. The ratio is the figure.

#include "core/database/app_database.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <cstdio>
#include <map>
#include <optional>

namespace {

constexpr int kRows = 100000;

std::vector<MessagesCompanion> makeRows()
{
    std::vector<MessagesCompanion> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        auto m = MessagesCompanion::insert(QStringLiteral("msg_%1").arg(i), QStringLiteral("p2p_1_2"),
                                           QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("text"),
                                           QStringLiteral("message body number %1").arg(i), 1700000000000 + i);
        m.userId = QStringLiteral("1");
        m.isSelf = true;
        m.status = qint64(1);
        m.messageType = qint64(0);
        m.sendTime = 1700000000000 + i;
        rows.push_back(std::move(m));
    }
    return rows;
}

const std::vector<MessagesCompanion> &rows()
{
    static const std::vector<MessagesCompanion> r = makeRows();
    return r;
}

template<typename T>
T wait(QCoro::Task<T> &&task)
{
    std::optional<T> out;
    [&]() -> QCoro::Task<> { out = co_await std::move(task); }();
    while (!out)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return std::move(*out);
}

void BM_WorkerInsert(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        AppDatabase::Options options;
        options.documentsDir = dir.path();
        AppDatabase db(options);
        wait(db.worker().run([](SqlConnection &) { return 0; })); // open and migrate untimed
        state.ResumeTiming();
        const qint64 n = wait(db.worker().transaction([](SqlConnection &c) {
            for (const MessagesCompanion &m : rows())
                insertRow<MessagesTable>(c, m);
            return qint64(rows().size());
        }));
        benchmark::DoNotOptimize(n);
        state.PauseTiming();
        wait([&]() -> QCoro::Task<int> {
            co_await db.close();
            co_return 0;
        }());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void bindText(SQLite::Statement &s, int i, const QString &v)
{
    const QByteArray utf8 = v.toUtf8();
    s.bind(i, std::string(utf8.constData(), size_t(utf8.size())));
}

void BM_RawSqliteCppInsert(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        std::optional<SQLite::Database> db;
        db.emplace(dir.filePath(QStringLiteral("app.db")).toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db->exec("PRAGMA busy_timeout = 10000;");
        db->exec("PRAGMA journal_mode = WAL;");
        db->exec(schemaOf<MessagesTable>().createSql());
        db->exec("CREATE INDEX IF NOT EXISTS idx_messages_user_session_time ON messages (user_id, session_id, "
                 "timestamp DESC);");
        state.ResumeTiming();
        {
            SQLite::Transaction tx(*db);
            SQLite::Statement insert(*db,
                                     "INSERT INTO \"messages\" (\"user_id\", \"message_id\", \"session_id\", \"send_id\", "
                                     "\"recv_id\", \"type\", \"content\", \"timestamp\", \"is_self\", \"status\", "
                                     "\"message_type\", \"send_time\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            for (const MessagesCompanion &m : rows()) {
                bindText(insert, 1, *m.userId);
                bindText(insert, 2, *m.messageId);
                bindText(insert, 3, *m.sessionId);
                bindText(insert, 4, *m.sendId);
                bindText(insert, 5, *m.recvId);
                bindText(insert, 6, *m.type);
                bindText(insert, 7, *m.content);
                insert.bind(8, static_cast<int64_t>(*m.timestamp));
                insert.bind(9, *m.isSelf ? 1 : 0);
                insert.bind(10, static_cast<int64_t>(*m.status));
                insert.bind(11, static_cast<int64_t>(*m.messageType));
                insert.bind(12, static_cast<int64_t>(*m.sendTime));
                insert.exec();
                insert.reset();
            }
            tx.commit();
        }
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_RawSqliteCppInsert)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_WorkerInsert)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Prints the runs as usual, then the worker's rate as a fraction of the raw rate.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            auto it = r.counters.find("items_per_second");
            if (it != r.counters.end() && r.run_type == Run::RT_Iteration)
                _rates[r.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        double raw = 0;
        double worker = 0;
        for (const auto &[name, rate] : _rates) {
            if (name.find("BM_RawSqliteCppInsert") == 0)
                raw = rate;
            if (name.find("BM_WorkerInsert") == 0)
                worker = rate;
        }
        if (raw > 0 && worker > 0)
            std::printf("raw SQLiteCpp: %.0f rows/s, worker: %.0f rows/s, ratio worker/raw: %.2f\n", raw, worker,
                        worker / raw);
    }

private:
    std::map<std::string, double> _rates;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    (void)rows();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
