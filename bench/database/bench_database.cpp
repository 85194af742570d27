// A 20,000-row insert through the worker (one transaction job, generated cached
// statement, change tracking) against plain SQLiteCpp on this thread, on a file
// with the same schema, indexes and pragmas, same rows. The ratio of the two
// medians is the figure; opening and closing (with its checkpoint) stay outside
// the timing on both sides. The two sides run in turn, on the disk and on a RAM
// disk.

#include "core/database/app_database.h"
#include "support/alternate.h"
#include "support/samples.h"
#include "support/store_media.h"
#include "support/wait_for.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <memory>

namespace {

constexpr int kRows = 20000;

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

AppDatabase::Options optionsIn(const QTemporaryDir &dir)
{
    AppDatabase::Options o;
    o.documentsDir = dir.path();
    return o;
}

// The UTF-8 bytes go to SQLite once; it copies them, as it does the worker's.
void bindText(SQLite::Statement &s, int i, const QString &v)
{
    s.bind(i, v.toUtf8().constData());
}

// The worker and plain SQLiteCpp in turn, each iteration, each on a fresh file.
void BM_WorkerVsRawInsert(benchmark::State &state)
{
    if (!storemedia::ready(state))
        return;
    const storemedia::Medium medium = storemedia::of(state);
    const std::string suffix = storemedia::suffix(medium);
    (void)rows();
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<SQLite::Database> raw;
    std::unique_ptr<SQLite::Statement> insert;
    const auto worker = [&](int) {
        benchmark::DoNotOptimize(testing::waitFor(db->worker().transaction([](SqlConnection &c) {
            for (const MessagesCompanion &m : rows())
                insertRow<MessagesTable>(c, m);
            return qint64(rows().size());
        })));
    };
    const auto openWorker = [&](int) {
        dir = storemedia::tempDir(medium);
        db = std::make_unique<AppDatabase>(optionsIn(*dir));
        testing::waitFor(db->worker().run([](SqlConnection &) {})); // open and migrate
    };
    const auto closeWorker = [&](int) {
        testing::waitFor(db->close());
        db.reset();
        dir.reset();
    };
    const auto plain = [&](int) {
        SQLite::Transaction tx(*raw, SQLite::TransactionBehavior::IMMEDIATE);
        insert = std::make_unique<SQLite::Statement>(
            *raw, "INSERT INTO \"messages\" (\"user_id\", \"message_id\", \"session_id\", \"send_id\", "
                  "\"recv_id\", \"type\", \"content\", \"timestamp\", \"is_self\", \"status\", "
                  "\"message_type\", \"send_time\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (const MessagesCompanion &m : rows()) {
            bindText(*insert, 1, *m.userId);
            bindText(*insert, 2, *m.messageId);
            bindText(*insert, 3, *m.sessionId);
            bindText(*insert, 4, *m.sendId);
            bindText(*insert, 5, *m.recvId);
            bindText(*insert, 6, *m.type);
            bindText(*insert, 7, *m.content);
            insert->bind(8, static_cast<int64_t>(*m.timestamp));
            insert->bind(9, *m.isSelf ? 1 : 0);
            insert->bind(10, static_cast<int64_t>(*m.status));
            insert->bind(11, static_cast<int64_t>(*m.messageType));
            insert->bind(12, static_cast<int64_t>(*m.sendTime));
            insert->exec();
            insert->reset();
        }
        tx.commit();
    };
    const auto openPlain = [&](int) {
        dir = storemedia::tempDir(medium);
        QString path;
        {
            // The store's own migration lays out the file, indexes included.
            AppDatabase schema(optionsIn(*dir));
            path = testing::waitFor(schema.worker().run([](SqlConnection &c) { return c.path(); }));
            testing::waitFor(schema.close());
        }
        raw = std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_NOMUTEX);
        raw->exec("PRAGMA busy_timeout = 10000;");
        raw->exec("PRAGMA journal_mode = WAL;");
        raw->exec("PRAGMA foreign_keys = ON;");
    };
    // The worker's statements outlive its job too, until its close.
    const auto closePlain = [&](int) {
        insert.reset();
        raw.reset();
        dir.reset();
    };
    samples::alternate(state, {{"insert/raw" + suffix, plain, openPlain, closePlain},
                               {"insert/worker" + suffix, worker, openWorker, closeWorker}});
    state.SetItemsProcessed(state.iterations() * 2 * kRows);
}
BENCHMARK(BM_WorkerVsRawInsert)->Apply(storemedia::both)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

const samples::MediaComparison kInsert("20,000-row insert, worker vs plain SQLiteCpp", "insert/worker", "insert/raw",
                                       "none stated");

} // namespace
