// What a long-time user's store costs on the paths users feel, against a store
// without history: 5,000 conversations and 200,000 messages, a quarter of them
// in one chat. Each figure is the ratio of wall-clock medians measured in the
// same process, so the machine's speed cancels out. Each runs on the disk and on a
// RAM disk, where the disk's sync wait hides none of the store's own work; the
// per-message figures include the list's and the open chat's diff and paint.
#include "core/database/app_database.h"
#include "core/database/conversation_store.h"
#include "core/database/message_store.h"
#include "support/alternate.h"
#include "support/big_store.h"
#include "support/client_screens.h"
#include "support/raw_message_writer.h"
#include "support/samples.h"
#include "support/store_media.h"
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

using storemedia::Medium;

AppDatabase::Options optionsIn(const QTemporaryDir &dir)
{
    AppDatabase::Options o;
    o.documentsDir = dir.path();
    return o;
}

// One store as a signed-in user has it open: the conversation list and one chat watched,
// shown and painted.
struct OpenStore {
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<screens::Client> client;
    bool big = false;

    OpenStore(const bigstore::Shape &shape, Medium medium)
        : dir(storemedia::tempDir(medium))
        , big(shape.messages > 0)
    {
        bigstore::build(dir->path(), kMe, shape);
        db = std::make_unique<AppDatabase>(optionsIn(*dir));
        client = std::make_unique<screens::Client>(*db, kMe, kBigChat);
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

// Built once per medium and shared by the benches; closed while the event loop still runs.
std::unique_ptr<OpenStore> &slot(bool big, Medium medium)
{
    static std::unique_ptr<OpenStore> stores[2][2];
    return stores[big ? 1 : 0][int(medium)];
}

// The stores' workers must stop while the application still runs, whichever benches ran.
void closeStores()
{
    for (bool big : {false, true})
        for (Medium m : {Medium::Disk, Medium::Ram})
            slot(big, m).reset();
}

OpenStore &openStore(bool big, Medium medium)
{
    std::unique_ptr<OpenStore> &s = slot(big, medium);
    if (!s) {
        s = std::make_unique<OpenStore>(big ? bigstore::Shape{} : bigstore::Shape{100, 1000, 0, 100}, medium);
        qAddPostRoutine(closeStores);
    }
    return *s;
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

// Runs `fn` on the small store and on the big one in turn, each iteration, so that a change
// of the machine's load meets both sides alike; samples go to "<name>/small" and "<name>/big".
template<typename Fn>
void bothStores(benchmark::State &state, const std::string &name, Fn fn)
{
    const Medium medium = storemedia::of(state);
    OpenStore &big = openStore(true, medium);
    OpenStore &small = openStore(false, medium);
    const std::string suffix = storemedia::suffix(medium);
    samples::alternate(state, {{name + "/small" + suffix, [&small, fn](int i) { fn(small, i); }},
                               {name + "/big" + suffix, [&big, fn](int i) { fn(big, i); }}});
}

// An incoming message as the real-time path stores it: the gap check, then the row and
// its conversation in one transaction, then the list's and the chat's re-runs, diffs and paints.
void BM_IncomingMessage(benchmark::State &state)
{
    if (!storemedia::ready(state))
        return;
    bothStores(state, "incoming", [](OpenStore &store, int i) {
        const qint64 base = store.big ? kBigChatMessages : 0;
        const MessageEntity m = incoming(i, base + i + 1);
        benchmark::DoNotOptimize(testing::waitFor(store.db->getMaxSeqNoOfSession(kMe, kBigChat, *m.seqNo)));
        testing::waitFor(store.db->saveMessageAndUpdateSession(m, QString(), true));
        store.settle();
    });
}
BENCHMARK(BM_IncomingMessage)->Apply(storemedia::both)->Iterations(60)->UseRealTime()->Unit(benchmark::kMicrosecond);

// An own message: the optimistic row, then the service's echo matched to it.
void BM_OwnMessage(benchmark::State &state)
{
    if (!storemedia::ready(state))
        return;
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
BENCHMARK(BM_OwnMessage)->Apply(storemedia::both)->Iterations(60)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Opening a chat: its read mark and its first page, the 50k chat and a 100 chat in turn.
// Twenty messages arrive unread before each open.
void BM_OpenChat(benchmark::State &state)
{
    if (!storemedia::ready(state))
        return;
    const Medium medium = storemedia::of(state);
    OpenStore &store = openStore(true, medium);
    const auto side = [&store, medium](const QString &chat, const char *name) {
        return samples::Side{std::string(name) + storemedia::suffix(medium),
                             [&store, chat](int) {
                                 testing::waitFor(store.db->clearUnreadCount(kMe, chat));
                                 benchmark::DoNotOptimize(testing::waitFor(store.db->worker().run(
                                     [chat](SqlConnection &c) { return MessageStore::getMessagePage(c, kMe, chat, 50); })));
                             },
                             [&store, chat](int) {
                                 testing::waitFor(store.db->worker().run([chat](SqlConnection &c) {
                                     c.execute("UPDATE messages SET is_read = 0 WHERE id IN (SELECT id FROM messages "
                                               "WHERE user_id = ? AND session_id = ? AND is_self = 0 ORDER BY "
                                               "timestamp DESC LIMIT 20)",
                                               kMe, chat);
                                 }));
                             }};
    };
    // Off screen meanwhile: the watched chat is the 50k one, so only its open would repaint.
    store.client.reset();
    samples::alternate(state, {side(kSmallChat, "open/100"), side(kBigChat, "open/50k")});
    store.client = std::make_unique<screens::Client>(*store.db, kMe, kBigChat);
    store.settle();
}
BENCHMARK(BM_OpenChat)->Apply(storemedia::both)->Iterations(60)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The re-runs every write to the open tables pays: the conversation list's first
// page and the open chat's page.
void BM_WatchReruns(benchmark::State &state)
{
    if (!storemedia::ready(state))
        return;
    bothStores(state, "reruns", [](OpenStore &store, int) {
        benchmark::DoNotOptimize(testing::waitFor(store.db->worker().run([](SqlConnection &c) {
            return ConversationStore::querySessionsWithDetail(c, kMe, 50).size()
                + MessageStore::getMessagePage(c, kMe, kBigChat, 50).size();
        })));
    });
}
BENCHMARK(BM_WatchReruns)->Apply(storemedia::both)->Iterations(200)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A reconnect's search for gaps: it should cost what the conversations with a gap cost,
// not what the account's 5,000 conversations do. Second argument 0: without a gap, big
// store against the small one; 1: 10 gaps against 100 on the big store, in turn.
void BM_ReconnectPass(benchmark::State &state)
{
    if (!storemedia::ready(state))
        return;
    const Medium medium = storemedia::of(state);
    const std::string suffix = storemedia::suffix(medium);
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
    OpenStore &big = openStore(true, medium);
    if (state.range(1) == 0) {
        OpenStore &small = openStore(false, medium);
        open(big, 0);
        open(small, 0);
        bothStores(state, "reconnect", [&pass](OpenStore &store, int) { pass(store, 0); });
        return;
    }
    const auto gaps = [&](int n) {
        return samples::Side{"reconnect/" + std::to_string(n) + suffix, [&big, &pass, n](int) { pass(big, n); },
                             [&big, &open, n](int) { open(big, n); }};
    };
    samples::alternate(state, {gaps(10), gaps(100)});
    open(big, 0);
}
BENCHMARK(BM_ReconnectPass)
    ->Apply([](benchmark::internal::Benchmark *b) { storemedia::bothWith(b, {{0}, {1}}, {"with_gaps"}); })
    ->Iterations(50)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// Scrolling the conversation list: the next 50 rows at a depth of 50 and of 2,000 rows, in
// turn. The rows already held are not read again; only their copy into the longer list
// grows. A third side takes a new watch with the longer limit, as paging did before.
void BM_ListNextPage(benchmark::State &state)
{
    if (!storemedia::ready(state))
        return;
    const Medium medium = storemedia::of(state);
    OpenStore &store = openStore(true, medium);
    struct Paging {
        int depth = 0;
        bool rewatch = false;
        int delivered = 0;
        std::unique_ptr<QObject> observer = std::make_unique<QObject>();
        PagedWatch page;
    };
    Paging pagings[] = {{50, false}, {2000, false}, {2000, true}};
    std::vector<samples::Side> sides;
    for (Paging &p : pagings) {
        const auto count = [&p](const QList<SessionWithDetail> &) { ++p.delivered; };
        p.page = store.db->watchSessionsPage(p.observer.get(), kMe, p.depth, count);
        const std::string name = (p.rewatch ? "rewatch/" : "page/") + std::to_string(p.depth) + storemedia::suffix(medium);
        sides.push_back({name,
                         [&p, &store, count](int) {
                             const int before = p.delivered;
                             if (p.rewatch) {
                                 p.observer = std::make_unique<QObject>();
                                 p.page = store.db->watchSessionsPage(p.observer.get(), kMe, p.depth + 50, count);
                             } else {
                                 p.page.setLimit(p.depth + 50);
                             }
                             while (p.delivered == before)
                                 QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                         },
                         {},
                         [&p, &store](int) {
                             p.page.setLimit(p.depth);
                             store.settle();
                         }});
    }
    store.settle();
    samples::alternate(state, sides);
}
BENCHMARK(BM_ListNextPage)->Apply(storemedia::both)->Iterations(40)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Live ingest against plain SQLite doing the same work on a file with the same schema and
// pragmas: each message inserted and its conversation upserted in one transaction, then
// the open chat's newest page read again.
constexpr int kIngestRun = 300;

double ingestThroughStore(Medium medium)
{
    {
        const auto dir = storemedia::tempDir(medium);
        AppDatabase db(optionsIn(*dir));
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

double ingestRawSqlite(Medium medium)
{
    {
        const auto dir = storemedia::tempDir(medium);
        {
            AppDatabase schema(optionsIn(*dir));
            testing::waitFor(schema.worker().run([](SqlConnection &) {}));
            testing::waitFor(schema.close());
        }
        RawMessageWriter raw(dir->filePath(QStringLiteral("app.db")));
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
    if (!storemedia::ready(state))
        return;
    const Medium medium = storemedia::of(state);
    const std::string suffix = storemedia::suffix(medium);
    for (auto _ : state) {
        samples::add("ingest/store" + suffix, ingestThroughStore(medium));
        samples::add("ingest/raw" + suffix, ingestRawSqlite(medium));
    }
}
BENCHMARK(BM_IngestStoreVsRaw)->Apply(storemedia::both)->Iterations(9)->UseRealTime()->Unit(benchmark::kMillisecond);

const samples::MediaComparison kFigures[] = {
    {"incoming message, shown, big store vs small", "incoming/big", "incoming/small", "at most 1.5"},
    {"own message, shown, big store vs small", "own/big", "own/small", "at most 1.5"},
    {"opening the 50k chat vs a 100 chat", "open/50k", "open/100", "at most 1.5"},
    {"reconnect pass without a gap, big store vs small", "reconnect/big", "reconnect/small",
     "near 1: bounded by the gaps, not the 5,000 conversations"},
    {"reconnect pass, 100 vs 10 gaps", "reconnect/100", "reconnect/10", "at most 10: grows with the gaps, no faster"},
    {"list's next page at 2,000 vs at 50", "page/2000", "page/50", "at most 1.5"},
    {"  the same by a new watch, as paging was", "rewatch/2000", "page/50", "none stated (the old way, for scale)"},
    {"list and chat watch re-runs, big store vs small", "reruns/big", "reruns/small", "at most 1.3"},
    {"ingest of 300 messages, raw SQLite vs the store", "ingest/raw", "ingest/store", "at least 0.6 on a RAM disk"},
};

} // namespace
