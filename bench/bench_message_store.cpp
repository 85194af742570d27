// How long the open chat takes to show a new message as the table grows, as a
// ratio measured in the same process, so the machine's speed cancels out. The
// store's ingest against raw SQLite is measured by bench_big_store.
#include "core/database/app_database.h"
#include "core/database/message_store.h"
#include "support/samples.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const QString kMe = QStringLiteral("5");

MessageEntity incoming(int i, const QString &session = QStringLiteral("p2p_5_9"))
{
    MessageEntity m;
    m.userId = kMe;
    m.messageId = QStringLiteral("m%1").arg(i);
    m.sessionId = session;
    m.sendId = QStringLiteral("9");
    m.recvId = kMe;
    m.type = QStringLiteral("0");
    m.content = QStringLiteral("消息内容 %1").arg(i);
    m.timestamp = 1700000000000LL + i;
    m.sendTime = m.timestamp;
    m.status = 1;
    m.messageType = 0;
    m.seqNo = i + 1;
    return m;
}

AppDatabase::Options optionsIn(const QTemporaryDir &dir)
{
    AppDatabase::Options o;
    o.documentsDir = dir.path();
    return o;
}

// A message written to the open chat, until the chat's watch has delivered its
// new page on this thread, with N messages in the table: most of them in other
// conversations and a large share in this one. The watch is unthrottled: the
// chat screen's throttle lets a message into a quiet chat through at once, and
// holds back only bursts.
void BM_MessagePageRerun(benchmark::State &state)
{
    const int n = int(state.range(0));
    const QString chat = QStringLiteral("p2p_5_9");
    QTemporaryDir dir;
    AppDatabase db(optionsIn(dir));
    QList<MessageEntity> rows;
    rows.reserve(n);
    for (int i = 0; i < n; ++i)
        rows.append(incoming(i, i % 4 == 0 ? chat : QStringLiteral("p2p_5_%1").arg(10 + i % 50)));
    testing::waitFor(db.worker().transaction([rows](SqlConnection &c) {
        for (const MessageEntity &m : rows)
            MessageStore::saveMessage(c, m);
    }));
    // Both sizes start from an empty journal, so only the table differs.
    testing::waitFor(db.worker().run([](SqlConnection &c) { c.executeRaw("PRAGMA wal_checkpoint(TRUNCATE)"); }));
    QString newest;
    QObject screen; // goes before what its watch writes to
    db.watchMessagePage(&screen, kMe, chat, 50, [&newest](const QList<MessageEntity> &page) {
        newest = page.isEmpty() ? QString() : page.first().messageId;
    });
    const auto until = [](const auto &done) {
        while (!done())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    until([&newest]() { return !newest.isEmpty(); });
    int next = n;
    const auto showNew = [&]() {
        const MessageEntity m = incoming(next++, chat);
        testing::waitFor(db.saveMessage(m));
        until([&]() { return newest == m.messageId; });
        return m.messageId;
    };
    // The table keeps its size: the message goes again, and its page with it.
    const auto remove = [&](const QString &id) {
        testing::waitFor(db.worker().run([id](SqlConnection &c) {
            c.execute("DELETE FROM messages WHERE user_id = ? AND message_id = ?", kMe, id);
        }));
        until([&]() { return newest != id; });
    };
    // Untimed rounds first: whichever size ran first paid for a cold process.
    for (int i = 0; i < 200; ++i)
        remove(showNew());
    const std::string name = "page/" + std::to_string(n);
    for (auto _ : state) {
        QString id;
        samples::timed(name, [&]() { id = showNew(); });
        state.PauseTiming();
        remove(id);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MessagePageRerun)->Arg(100)->Arg(100000)->Iterations(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);

const samples::Comparison kPage("new message shown in the open chat, 100,000 vs 100 rows", "page/100000", "page/100");

} // namespace
