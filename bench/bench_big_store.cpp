// What a long-time user's store costs on the paths users feel, against a store
// without history: 5,000 conversations and 200,000 messages, a quarter of them
// in one chat. Each figure is the ratio of wall-clock medians measured in the
// same process, so the machine's speed cancels out.
#include "core/database/app_database.h"
#include "core/database/conversation_store.h"
#include "core/database/message_store.h"
#include "support/big_store.h"
#include "support/raw_message_writer.h"
#include "support/samples.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <SQLiteCpp/Statement.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

const QString kMe = QStringLiteral("5");
const QString kBigChat = bigstore::chatOf(kMe, 0);   // 50,000 messages
const QString kSmallChat = bigstore::chatOf(kMe, 1); // 100 messages
constexpr int kBigChatMessages = bigstore::Shape{}.bigChatMessages;

AppDatabase::Options optionsIn(const QTemporaryDir &dir)
{
    AppDatabase::Options o;
    o.documentsDir = dir.path();
    return o;
}

// One store as a signed-in user has it open: the conversation list and one chat watched.
struct OpenStore {
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    QObject watchers;
    PagedWatch list;
    int deliveries = 0;

    explicit OpenStore(const bigstore::Shape &shape)
    {
        bigstore::build(dir.path(), kMe, shape);
        db = std::make_unique<AppDatabase>(optionsIn(dir));
        list = db->watchSessionsPage(&watchers, kMe, 50, [this](const QList<SessionWithDetail> &) { ++deliveries; });
        db->watchMessagePage(&watchers, kMe, kBigChat, 50, [this](const QList<MessageEntity> &) { ++deliveries; });
        settle();
    }

    // Every job posted so far, its watches' re-runs and their deliveries.
    void settle()
    {
        for (int i = 0; i < 2; ++i) {
            testing::waitFor(db->worker().run([](SqlConnection &) {}));
            QCoreApplication::processEvents();
        }
    }
};

// Built once and shared by the benches; closed by the report, while the event loop still runs.
std::unique_ptr<OpenStore> &bigSlot()
{
    static std::unique_ptr<OpenStore> store;
    return store;
}

std::unique_ptr<OpenStore> &emptySlot()
{
    static std::unique_ptr<OpenStore> store;
    return store;
}

// The stores' workers must stop while the application still runs, whichever benches ran.
void closeStores()
{
    bigSlot().reset();
    emptySlot().reset();
}

OpenStore &bigStore()
{
    if (!bigSlot()) {
        bigSlot() = std::make_unique<OpenStore>(bigstore::Shape{});
        qAddPostRoutine(closeStores);
    }
    return *bigSlot();
}

OpenStore &emptyStore()
{
    if (!emptySlot()) {
        emptySlot() = std::make_unique<OpenStore>(bigstore::Shape{0, 0, 0, 0});
        qAddPostRoutine(closeStores);
    }
    return *emptySlot();
}

template<typename Fn>
void timed(benchmark::State &state, const std::string &name, Fn fn)
{
    for (auto _ : state)
        samples::timed(name, fn);
}

MessageEntity incoming(int i, qint64 seqNo)
{
    MessageEntity m;
    m.userId = kMe;
    m.messageId = QStringLiteral("in%1").arg(i);
    m.sessionId = kBigChat;
    m.sendId = QStringLiteral("9");
    m.recvId = kMe;
    m.type = QStringLiteral("0");
    m.content = QStringLiteral("新消息 %1").arg(i);
    m.timestamp = 1700000000000LL + i;
    m.sendTime = m.timestamp;
    m.status = 1;
    m.messageType = 0;
    m.seqNo = seqNo;
    return m;
}

// Runs `fn` on the big store and on the empty one in turn, each iteration, so that a change
// of the machine's load meets both sides alike; samples go to "<name>/big" and "<name>/empty".
template<typename Fn>
void bothStores(benchmark::State &state, const std::string &name, Fn fn)
{
    OpenStore &big = bigStore();
    OpenStore &empty = emptyStore();
    int i = 0;
    for (auto _ : state) {
        const auto side = [&](OpenStore &store, const char *suffix) {
            samples::timed(name + suffix, [&]() { fn(store, i); });
        };
        side(big, "/big");
        side(empty, "/empty");
        ++i;
    }
}

// An incoming message as the real-time path stores it: the gap check, then the row and
// its conversation in one transaction, then the list's and the chat's re-runs.
void BM_IncomingMessage(benchmark::State &state)
{
    bothStores(state, "incoming", [](OpenStore &store, int i) {
        const qint64 base = &store == &bigStore() ? kBigChatMessages : 0;
        const MessageEntity m = incoming(i, base + i + 1);
        benchmark::DoNotOptimize(testing::waitFor(store.db->getMaxSeqNoOfSession(kMe, kBigChat, *m.seqNo)));
        testing::waitFor(store.db->saveMessageAndUpdateSession(m, QString(), true));
        store.settle();
    });
}
BENCHMARK(BM_IncomingMessage)->Iterations(300)->UseRealTime()->Unit(benchmark::kMicrosecond);

// An own message: the optimistic row, then the service's echo matched to it.
void BM_OwnMessage(benchmark::State &state)
{
    bothStores(state, "own", [](OpenStore &store, int i) {
        MessageEntity pending = incoming(i, 0);
        pending.messageId = QStringLiteral("temp_%1").arg(i);
        pending.sendId = kMe;
        pending.recvId = QStringLiteral("9");
        pending.isSelf = true;
        pending.status = 0;
        pending.seqNo = std::nullopt;
        testing::waitFor(store.db->saveMessageAndUpdateSession(pending, QString(), false));
        MessageEntity echo = pending;
        echo.messageId = QStringLiteral("own%1").arg(i);
        echo.status = 1;
        testing::waitFor(store.db->saveMessageAndUpdateSession(echo, QString(), false));
        store.settle();
    });
}
BENCHMARK(BM_OwnMessage)->Iterations(300)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Opening a chat: its read mark and its first page, the 50k chat and a 100 chat in turn.
// Twenty messages arrive unread between opens.
void BM_OpenChat(benchmark::State &state)
{
    OpenStore &store = bigStore();
    const auto open = [&store](const QString &chat, const char *name) {
        testing::waitFor(store.db->worker().run([chat](SqlConnection &c) {
            c.execute("UPDATE messages SET is_read = 0 WHERE id IN (SELECT id FROM messages WHERE user_id = ? AND "
                      "session_id = ? AND is_self = 0 ORDER BY timestamp DESC LIMIT 20)",
                      kMe, chat);
        }));
        samples::timed(name, [&]() {
            testing::waitFor(store.db->clearUnreadCount(kMe, chat));
            benchmark::DoNotOptimize(testing::waitFor(store.db->worker().run(
                [chat](SqlConnection &c) { return MessageStore::getMessagePage(c, kMe, chat, 50); })));
        });
    };
    for (auto _ : state) {
        open(kBigChat, "open/50k");
        open(kSmallChat, "open/100");
    }
}
BENCHMARK(BM_OpenChat)->Iterations(200)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The re-runs every write to the open tables pays: the conversation list's first
// page and the open chat's page.
void BM_WatchReruns(benchmark::State &state)
{
    bothStores(state, "reruns", [](OpenStore &store, int) {
        benchmark::DoNotOptimize(testing::waitFor(store.db->worker().run([](SqlConnection &c) {
            return ConversationStore::querySessionsWithDetail(c, kMe, 50).size()
                + MessageStore::getMessagePage(c, kMe, kBigChat, 50).size();
        })));
    });
}
BENCHMARK(BM_WatchReruns)->Iterations(200)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A reconnect's search for gaps: it should cost what the conversations with a gap cost,
// not what the account's 5,000 conversations do. Without a gap, against the empty store.
void BM_ReconnectPass(benchmark::State &state)
{
    const int gaps = int(state.range(0));
    const auto open = [](OpenStore &store, int behind) {
        testing::waitFor(store.db->worker().run([behind](SqlConnection &c) {
            c.execute("UPDATE sessions SET last_seq_no = local_seq_no WHERE user_id = ?", kMe);
            c.execute("UPDATE sessions SET last_seq_no = local_seq_no + 5 WHERE id IN (SELECT id FROM sessions WHERE "
                      "user_id = ? ORDER BY id LIMIT ?)",
                      kMe, behind);
        }));
        store.settle();
    };
    const auto pass = [&state](OpenStore &store, int expected) {
        if (int(testing::waitFor(store.db->conversationsWithSeqGap(kMe)).size()) != expected)
            state.SkipWithError("the pass missed a gap");
    };
    open(bigStore(), gaps);
    if (gaps == 0) {
        open(emptyStore(), 0);
        bothStores(state, "reconnect", [&pass](OpenStore &store, int) { pass(store, 0); });
        return;
    }
    timed(state, "reconnect/" + std::to_string(gaps), [&]() { pass(bigStore(), gaps); });
}
BENCHMARK(BM_ReconnectPass)->Arg(0)->Arg(10)->Arg(100)->Iterations(100)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Scrolling the conversation list: the next 50 rows at a depth of 50 and of 2,000 rows.
// The rows already held are not read again; only their copy into the longer list grows. The
// second argument 1 measures a new watch with the longer limit, as paging did before.
void BM_ListNextPage(benchmark::State &state)
{
    const int depth = int(state.range(0));
    const bool rewatch = state.range(1) == 1;
    OpenStore &store = bigStore();
    int delivered = 0;
    const auto count = [&delivered](const QList<SessionWithDetail> &) { ++delivered; };
    auto observer = std::make_unique<QObject>();
    PagedWatch page = store.db->watchSessionsPage(observer.get(), kMe, depth, count);
    store.settle();
    const std::string name = (rewatch ? "rewatch/" : "page/") + std::to_string(depth);
    for (auto _ : state) {
        samples::timed(name, [&]() {
            const int before = delivered;
            if (rewatch) {
                observer = std::make_unique<QObject>();
                page = store.db->watchSessionsPage(observer.get(), kMe, depth + 50, count);
            } else {
                page.setLimit(depth + 50);
            }
            while (delivered == before)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        });
        state.PauseTiming();
        page.setLimit(depth);
        store.settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ListNextPage)
    ->Args({50, 0})
    ->Args({2000, 0})
    ->Args({2000, 1})
    ->Iterations(50)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// Live ingest against plain SQLite doing the same work on a file with the same schema and
// pragmas: each message inserted and its conversation upserted in one transaction, then
// the open chat's newest page read again.
constexpr int kIngestRun = 300;

double ingestThroughStore()
{
    {
        QTemporaryDir dir;
        AppDatabase db(optionsIn(dir));
        QObject watcher;
        int pages = 0;
        db.watchMessagePage(&watcher, kMe, kBigChat, 50, [&pages](const QList<MessageEntity> &) { ++pages; });
        testing::waitFor(db.worker().run([](SqlConnection &) {}));
        QCoreApplication::processEvents();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kIngestRun; ++i) {
            testing::waitFor(db.saveMessageAndUpdateSession(incoming(i, i + 1), QString(), true));
            QCoreApplication::processEvents();
        }
        for (int i = 0; i < 2; ++i) {
            testing::waitFor(db.worker().run([](SqlConnection &) {}));
            QCoreApplication::processEvents();
        }
        benchmark::DoNotOptimize(pages);
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    }
}

double ingestRawSqlite()
{
    {
        QTemporaryDir dir;
        {
            AppDatabase schema(optionsIn(dir));
            testing::waitFor(schema.worker().run([](SqlConnection &) {}));
            testing::waitFor(schema.close());
        }
        RawMessageWriter raw(dir.filePath(QStringLiteral("app.db")));
        SQLite::Statement page(raw.database(), "SELECT * FROM messages WHERE user_id = ? AND session_id = ? ORDER BY "
                                               "timestamp DESC, id DESC LIMIT 50");
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kIngestRun; ++i) {
            const MessageEntity m = incoming(i, i + 1);
            raw.write(m, true);
            const std::string user = m.userId.toStdString();
            const std::string session = m.sessionId.toStdString();
            page.bind(1, user);
            page.bind(2, session);
            int rows = 0;
            while (page.executeStep())
                ++rows;
            page.reset();
            benchmark::DoNotOptimize(rows);
        }
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    }
}

// The two sides in turn, each iteration.
void BM_IngestStoreVsRaw(benchmark::State &state)
{
    for (auto _ : state) {
        samples::add("ingest/store", ingestThroughStore());
        samples::add("ingest/raw", ingestRawSqlite());
    }
}
BENCHMARK(BM_IngestStoreVsRaw)->Iterations(7)->UseRealTime()->Unit(benchmark::kMillisecond);

const samples::Comparison kFigures[] = {
    {"incoming message, big store vs small", "incoming/big", "incoming/empty", "at most 1.5"},
    {"own message, big store vs small", "own/big", "own/empty", "at most 1.5"},
    {"opening the 50k chat vs a 100 chat", "open/50k", "open/100", "at most 1.5"},
    {"reconnect pass without a gap, big store vs small", "reconnect/big", "reconnect/empty", "bounded by the gaps"},
    {"reconnect pass, 100 vs 10 gaps", "reconnect/100", "reconnect/10", "grows with the gaps"},
    {"list's next page at 2,000 vs at 50", "page/2000", "page/50", "no re-read: only the held rows' copy grows"},
    {"  the same by a new watch, as paging was", "rewatch/2000", "page/50", ""},
    {"list and chat watch re-runs, big store vs small", "reruns/big", "reruns/empty", ""},
    {"ingest of 300 messages, raw SQLite vs the store", "ingest/raw", "ingest/store", "at least 0.5"},
};

} // namespace
