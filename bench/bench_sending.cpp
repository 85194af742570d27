// What the store does for the user's own messages, against plain SQLite inserting the same
// rows, on a long-time user's store (5,000 conversations, 200,000 messages, sends into the
// chat holding 50,000 of them). One send through the store is what a text's send does when
// the reply beats the socket's echo: the pending row with its conversation update (its
// commit not synced on its own: the confirmation's sync makes it durable), the confirmation
// with the conversation's update to the server's values and the gap check's read, and then
// the echo merged into the confirmed row. The raw side inserts each confirmed row and
// upserts its conversation in one transaction, with the same pragmas. The store runs as the
// client has it while sending: the conversation list and the open chat watched with the
// providers' throttles, each delivery applied to its model and painted. On the disk and on a RAM disk, where the
// disk's sync wait hides none of the store's own work.
#include "core/database/app_database.h"
#include "features/message/providers/message_providers.h"
#include "support/big_store.h"
#include "support/client_screens.h"
#include "support/raw_message_writer.h"
#include "support/samples.h"
#include "support/store_media.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>


#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

const QString kMe = QStringLiteral("5");
const QString kChat = bigstore::chatOf(kMe, 0);
constexpr int kSends = 1000;

AppDatabase::Options optionsIn(const QTemporaryDir &dir)
{
    AppDatabase::Options o;
    o.documentsDir = dir.path();
    return o;
}

struct Send {
    MessageEntity pending;
    MessageEntity confirmed;
};

Send sendNumber(int n)
{
    Send s;
    MessageEntity &m = s.pending;
    m.userId = kMe;
    m.messageId = QStringLiteral("temp_%1").arg(1800000000000LL + n);
    m.sessionId = kChat;
    m.sendId = kMe;
    m.recvId = bigstore::peerOf(0);
    m.type = QStringLiteral("text");
    m.content = QStringLiteral("发出的消息 %1").arg(n);
    m.timestamp = 1800000000000LL + n;
    m.sendTime = m.timestamp;
    m.isSelf = true;
    m.status = -1;
    m.messageType = 0;
    s.confirmed = m;
    s.confirmed.messageId = QStringLiteral("sent%1").arg(n);
    s.confirmed.status = 1;
    s.confirmed.timestamp = m.timestamp + 40;
    s.confirmed.sendTime = s.confirmed.timestamp;
    s.confirmed.seqNo = 1000000 + n;
    return s;
}

// Both files start as the same big store; each side appends to its own.
struct Stores {
    std::unique_ptr<QTemporaryDir> storeDir;
    std::unique_ptr<QTemporaryDir> rawDir;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<screens::Client> client;
    QString rawPath;
    int nextSend = 0;

    explicit Stores(storemedia::Medium medium)
        : storeDir(storemedia::tempDir(medium))
        , rawDir(storemedia::tempDir(medium))
    {
        const QString built = bigstore::build(storeDir->path(), kMe, bigstore::Shape{});
        rawPath = rawDir->filePath(QFileInfo(built).fileName());
        QFile::copy(built, rawPath);
        db = std::make_unique<AppDatabase>(optionsIn(*storeDir));
        // With the providers' throttles: a burst of sends re-runs each watch once per window.
        WatchOptions list;
        list.throttle = MessageProviders::kSessionsThrottle;
        WatchOptions chat;
        chat.throttle = MessageProviders::kMessagesThrottle;
        client = std::make_unique<screens::Client>(*db, kMe, kChat, list, chat);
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

Stores &stores(storemedia::Medium medium)
{
    return storemedia::perMedium<Stores>(medium);
}

void sendThroughStore(AppDatabase &db, const Send &s)
{
    const MessageEntity &p = s.pending;
    const MessageEntity &c = s.confirmed;
    testing::waitFor(db.savePendingMessage(p));
    benchmark::DoNotOptimize(testing::waitFor(db.confirmSentMessage(p.messageId, c, c.timestamp, true)).localMaxSeqNo);
    testing::waitFor(db.saveMessage(c)); // the echo
}

// How many rows each of the sends left: exactly one under the server id and none under the temporary one.
struct Tally {
    qint64 lost = 0;
    qint64 doubled = 0;
};

Tally tally(AppDatabase &db, int first, int count)
{
    return testing::waitFor(db.worker().run([first, count](SqlConnection &c) {
        Tally t;
        for (int n = first; n < first + count; ++n) {
            const Send s = sendNumber(n);
            const qint64 rows = c.queryInteger("SELECT COUNT(*) FROM messages WHERE user_id = ? AND message_id IN (?, ?)",
                                           kMe, s.pending.messageId, s.confirmed.messageId)
                                  .value_or(0);
            const qint64 confirmed = c.queryInteger(
                "SELECT COUNT(*) FROM messages WHERE user_id = ? AND message_id = ? AND status = 1", kMe,
                s.confirmed.messageId).value_or(0);
            if (confirmed == 0)
                ++t.lost;
            if (rows > 1)
                ++t.doubled;
        }
        return t;
    }));
}

double rawInserts(const QString &path, int first)
{
    RawMessageWriter raw(path);
    const auto start = std::chrono::steady_clock::now();
    for (int n = first; n < first + kSends; ++n)
        raw.write(sendNumber(n).confirmed, false);
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// The two sides in turn, each iteration, so a change of the machine's load meets both alike.
void BM_SendsStoreVsRaw(benchmark::State &state)
{
    if (!storemedia::ready(state))
        return;
    const std::string suffix = storemedia::suffix(storemedia::of(state));
    Stores &s = stores(storemedia::of(state));
    Tally total;
    for (auto _ : state) {
        const int first = s.nextSend;
        s.nextSend += kSends;
        samples::timed("sends/store" + suffix, [&]() {
            for (int n = first; n < first + kSends; ++n)
                sendThroughStore(*s.db, sendNumber(n));
            s.settle();
        });
        samples::add("sends/raw" + suffix, rawInserts(s.rawPath, first));
        state.PauseTiming();
        const Tally t = tally(*s.db, first, kSends);
        total.lost += t.lost;
        total.doubled += t.doubled;
        state.ResumeTiming();
    }
    state.counters["lost"] = double(total.lost);
    state.counters["doubled"] = double(total.doubled);
    if (total.lost != 0 || total.doubled != 0)
        state.SkipWithError("a send lost its row or left two");
}
BENCHMARK(BM_SendsStoreVsRaw)->Apply(storemedia::both)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

const samples::MediaComparison kSendsFigure("1,000 own sends, shown, raw SQLite inserts vs the store", "sends/raw",
                                            "sends/store", "at least 0.4 on a RAM disk");

} // namespace
