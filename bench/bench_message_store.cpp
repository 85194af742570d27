// How long the open chat takes to show a new message as the table grows, as a
// ratio measured in the same process, so the machine's speed cancels out. The
// store's ingest against raw SQLite is measured by bench_big_store. The chat's page
// is applied to its model and painted, as the user waits for it; both sizes in
// turn, on the disk and on a RAM disk.
#include "core/database/app_database.h"
#include "core/database/message_store.h"
#include "support/alternate.h"
#include "support/client_screens.h"
#include "support/samples.h"
#include "support/store_media.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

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

const QString kChat = QStringLiteral("p2p_5_9");

void until(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// N messages in the table, most of them in other conversations and a large share in the
// open chat, whose watch feeds its list on screen. The watch is unthrottled: the chat
// screen's throttle lets a message into a quiet chat through at once, and holds back only
// bursts.
struct OpenChat {
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<AppDatabase> db;
    screens::Chat chat;
    QObject screen; // ends before what its watch writes to
    QString newest;
    int next = 0;

    OpenChat(int n, storemedia::Medium medium)
        : dir(storemedia::tempDir(medium))
        , db(std::make_unique<AppDatabase>(optionsIn(*dir)))
        , next(n)
    {
        QList<MessageEntity> rows;
        rows.reserve(n);
        for (int i = 0; i < n; ++i)
            rows.append(incoming(i, i % 4 == 0 ? kChat : QStringLiteral("p2p_5_%1").arg(10 + i % 50)));
        testing::waitFor(db->worker().transaction([rows](SqlConnection &c) {
            for (const MessageEntity &m : rows)
                MessageStore::saveMessage(c, m);
        }));
        // Both sizes start from an empty journal, so only the table differs.
        testing::waitFor(db->worker().run([](SqlConnection &c) { c.executeRaw("PRAGMA wal_checkpoint(TRUNCATE)"); }));
        db->watchMessagePage(&screen, kMe, kChat, 50, [this](const QList<MessageEntity> &page) {
            chat.model.setSource(page);
            chat.paint();
            newest = page.isEmpty() ? QString() : page.first().messageId;
        });
        until([this]() { return !newest.isEmpty(); });
    }

    // A message written to the open chat, until its list has shown it.
    QString showNew()
    {
        const MessageEntity m = incoming(next++, kChat);
        testing::waitFor(db->saveMessage(m));
        until([&]() { return newest == m.messageId; });
        return m.messageId;
    }

    // The table keeps its size: the message goes again, and its page with it.
    void remove(const QString &id)
    {
        testing::waitFor(db->worker().run([id](SqlConnection &c) {
            c.execute("DELETE FROM messages WHERE user_id = ? AND message_id = ?", kMe, id);
        }));
        until([&]() { return newest != id; });
    }
};

void BM_MessagePageRerun(benchmark::State &state)
{
    if (!storemedia::ready(state))
        return;
    const storemedia::Medium medium = storemedia::of(state);
    OpenChat small(100, medium);
    OpenChat big(100000, medium);
    // Untimed rounds first: whichever size ran first paid for a cold process.
    for (int i = 0; i < 100; ++i)
        for (OpenChat *c : {&small, &big})
            c->remove(c->showNew());
    const auto side = [medium](OpenChat &c, const char *name) {
        auto id = std::make_shared<QString>();
        return samples::Side{std::string(name) + storemedia::suffix(medium), [&c, id](int) { *id = c.showNew(); },
                             {}, [&c, id](int) { c.remove(*id); }};
    };
    samples::alternate(state, {side(small, "page/100"), side(big, "page/100000")});
}
BENCHMARK(BM_MessagePageRerun)->Apply(storemedia::both)->Iterations(150)->UseRealTime()->Unit(benchmark::kMicrosecond);

const samples::MediaComparison kPage("new message shown in the open chat, 100,000 vs 100 rows", "page/100000",
                                     "page/100", "none stated (near 1: the table's size should not show)");

} // namespace
