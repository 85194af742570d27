// What a long-time user's store costs on the paths users feel, against a store
// without history: 5,000 conversations and 200,000 messages, a quarter of them
// in one chat. Each figure is the ratio of wall-clock medians measured in the
// same process, so the machine's speed cancels out.
#include "core/database/app_database.h"
#include "core/database/conversation_store.h"
#include "core/database/message_store.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const QString kMe = QStringLiteral("5");
const QString kBigChat = QStringLiteral("p2p_5_9");   // 50,000 messages
const QString kSmallChat = QStringLiteral("p2p_5_10"); // 100 messages
constexpr int kConversations = 5000;
constexpr int kMessages = 200000;
constexpr int kBigChatMessages = 50000;
constexpr int kSmallChatMessages = 100;

AppDatabase::Options optionsIn(const QTemporaryDir &dir)
{
    AppDatabase::Options o;
    o.documentsDir = dir.path();
    return o;
}

QString chatOf(int conversation)
{
    return QStringLiteral("p2p_5_%1").arg(9 + conversation);
}

// Raw inserts into a file the store created, so the schema and indexes are the store's own.
void fill(const QString &path, int conversations, int messages, int bigChatMessages, int smallChatMessages)
{
    SQLite::Database raw(path.toStdString(), SQLite::OPEN_READWRITE);
    raw.exec("PRAGMA journal_mode = WAL");
    SQLite::Transaction tx(raw);
    SQLite::Statement message(raw, "INSERT INTO messages (user_id, message_id, session_id, send_id, recv_id, type, "
                                   "content, timestamp, is_read, is_self, status, message_type, send_time, seq_no) "
                                   "VALUES (?, ?, ?, ?, ?, '0', ?, ?, 1, ?, 1, 0, ?, ?)");
    std::vector<int> counts(size_t(conversations), 0);
    const int rest = std::max(0, messages - bigChatMessages - smallChatMessages);
    const auto add = [&](int conversation, int i) {
        const int seq = ++counts[size_t(conversation)];
        const bool self = i % 3 == 0;
        const std::string peer = std::to_string(9 + conversation);
        message.bind(1, kMe.toStdString());
        message.bind(2, "h" + std::to_string(i));
        message.bind(3, chatOf(conversation).toStdString());
        message.bind(4, self ? kMe.toStdString() : peer);
        message.bind(5, self ? peer : kMe.toStdString());
        message.bind(6, "历史消息 " + std::to_string(i));
        message.bind(7, static_cast<int64_t>(1600000000000LL + i));
        message.bind(8, self ? 1 : 0);
        message.bind(9, static_cast<int64_t>(1600000000000LL + i));
        message.bind(10, seq);
        message.exec();
        message.reset();
    };
    int i = 0;
    for (int n = 0; n < bigChatMessages; ++n)
        add(0, i++);
    for (int n = 0; n < smallChatMessages && conversations > 1; ++n)
        add(1, i++);
    for (int n = 0; n < rest && conversations > 2; ++n)
        add(2 + n % (conversations - 2), i++);
    SQLite::Statement session(raw, "INSERT INTO sessions (user_id, session_id, name, avatar, type, last_message, "
                                   "update_time, unread_count, target_id, last_message_time, last_seq_no) "
                                   "VALUES (?, ?, ?, '', 1, '历史消息', ?, 0, ?, ?, ?)");
    for (int c = 0; c < conversations; ++c) {
        session.bind(1, kMe.toStdString());
        session.bind(2, chatOf(c).toStdString());
        session.bind(3, "联系人 " + std::to_string(c));
        session.bind(4, static_cast<int64_t>(1600000000000LL + c));
        session.bind(5, std::to_string(9 + c));
        session.bind(6, static_cast<int64_t>(1600000000000LL + c));
        session.bind(7, counts[size_t(c)]);
        session.exec();
        session.reset();
    }
    tx.commit();
}

// One store as a signed-in user has it open: the conversation list and one chat watched.
struct OpenStore {
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    QObject watchers;
    int deliveries = 0;

    OpenStore(int conversations, int messages, int bigChatMessages, int smallChatMessages)
    {
        {
            AppDatabase schema(optionsIn(dir));
            testing::waitFor(schema.worker().run([](SqlConnection &) {}));
            testing::waitFor(schema.close());
        }
        fill(dir.filePath(QStringLiteral("app.db")), conversations, messages, bigChatMessages, smallChatMessages);
        db = std::make_unique<AppDatabase>(optionsIn(dir));
        db->watchSessionsWithDetail(&watchers, kMe, 50, [this](const QList<SessionWithDetail> &) { ++deliveries; });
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
        bigSlot() = std::make_unique<OpenStore>(kConversations, kMessages, kBigChatMessages, kSmallChatMessages);
        qAddPostRoutine(closeStores);
    }
    return *bigSlot();
}

OpenStore &emptyStore()
{
    if (!emptySlot()) {
        emptySlot() = std::make_unique<OpenStore>(0, 0, 0, 0);
        qAddPostRoutine(closeStores);
    }
    return *emptySlot();
}

// Wall-clock samples by name; the last benchmark prints the medians' ratios.
std::map<std::string, std::vector<double>> &samples()
{
    static std::map<std::string, std::vector<double>> all;
    return all;
}

template<typename Fn>
void timed(benchmark::State &state, const std::string &name, Fn fn)
{
    auto &list = samples()[name];
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        fn();
        list.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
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

// An incoming message as the real-time path stores it: the gap check, then the row and
// its conversation in one transaction, then the list's and the chat's re-runs.
void ingestOne(OpenStore &store, int i)
{
    const qint64 base = &store == &bigStore() ? kBigChatMessages : 0;
    const MessageEntity m = incoming(i, base + i + 1);
    benchmark::DoNotOptimize(testing::waitFor(store.db->getMaxSeqNoOfSession(kMe, kBigChat, *m.seqNo)));
    testing::waitFor(store.db->saveMessageAndUpdateSession(m, QString(), true));
    store.settle();
}

void BM_IncomingMessage(benchmark::State &state)
{
    const bool big = state.range(0) == 1;
    OpenStore &store = big ? bigStore() : emptyStore();
    static int next[2] = {0, 0};
    timed(state, big ? "incoming/big" : "incoming/empty", [&]() { ingestOne(store, next[big]++); });
}
BENCHMARK(BM_IncomingMessage)->Arg(0)->Arg(1)->Iterations(300)->UseRealTime()->Unit(benchmark::kMicrosecond);

// An own message: the optimistic row, then the service's echo matched to it.
void BM_OwnMessage(benchmark::State &state)
{
    const bool big = state.range(0) == 1;
    OpenStore &store = big ? bigStore() : emptyStore();
    static int next[2] = {0, 0};
    timed(state, big ? "own/big" : "own/empty", [&]() {
        const int i = next[big]++;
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
BENCHMARK(BM_OwnMessage)->Arg(0)->Arg(1)->Iterations(300)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Opening a chat: its read mark and its first page. Twenty messages arrive unread between opens.
void BM_OpenChat(benchmark::State &state)
{
    const bool big = state.range(0) == 1;
    OpenStore &store = bigStore();
    const QString chat = big ? kBigChat : kSmallChat;
    auto &list = samples()[big ? "open/50k" : "open/100"];
    for (auto _ : state) {
        state.PauseTiming();
        testing::waitFor(store.db->worker().run([chat](SqlConnection &c) {
            c.execute("UPDATE messages SET is_read = 0 WHERE id IN (SELECT id FROM messages WHERE user_id = ? AND "
                      "session_id = ? AND is_self = 0 ORDER BY timestamp DESC LIMIT 20)",
                      kMe, chat);
        }));
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        testing::waitFor(store.db->clearUnreadCount(kMe, chat));
        benchmark::DoNotOptimize(testing::waitFor(store.db->worker().run(
            [chat](SqlConnection &c) { return MessageStore::getMessagePage(c, kMe, chat, 50); })));
        list.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_OpenChat)->Arg(0)->Arg(1)->Iterations(200)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The re-runs every write to the open tables pays: the conversation list's first
// page and the open chat's page.
void BM_WatchReruns(benchmark::State &state)
{
    const bool big = state.range(0) == 1;
    OpenStore &store = big ? bigStore() : emptyStore();
    timed(state, big ? "reruns/big" : "reruns/empty", [&]() {
        benchmark::DoNotOptimize(testing::waitFor(store.db->worker().run([](SqlConnection &c) {
            return ConversationStore::querySessionsWithDetail(c, kMe, 50).size()
                + MessageStore::getMessagePage(c, kMe, kBigChat, 50).size();
        })));
    });
}
BENCHMARK(BM_WatchReruns)->Arg(0)->Arg(1)->Iterations(200)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_Report(benchmark::State &state)
{
    for (auto _ : state) {
    }
    const auto ratio = [](const char *what, const char *a, const char *b, const char *goal) {
        const double x = median(samples()[a]);
        const double y = median(samples()[b]);
        std::printf("%-34s %9.1f us vs %9.1f us   ratio %5.2f   (goal %s)\n", what, x, y, y > 0 ? x / y : 0.0, goal);
    };
    std::printf("\nMedians, big store (5,000 conversations, 200,000 messages) against the small one:\n");
    ratio("incoming message", "incoming/big", "incoming/empty", "at most 1.5");
    ratio("own message", "own/big", "own/empty", "at most 1.5");
    ratio("open the 50k chat vs a 100 chat", "open/50k", "open/100", "at most 1.5");
    ratio("list and chat watch re-runs", "reruns/big", "reruns/empty", "none; shows where ingest goes");
    std::fflush(stdout);
}
BENCHMARK(BM_Report)->Iterations(1);

} // namespace
