// The chat's message list. Opening a chat of 100,000 stored messages and one of
// 100: the first page read from the store as the chat's stream reads it, applied
// to the model and painted (goal: at most 1.5 times the small chat). One incoming
// message with 5,000 rows loaded and with 50: the store's next emission applied as
// a keyed diff, laid out and painted (goal: at most 2 times). Rows off screen must
// not make either cost more. The two sizes run in turn; the open reads the store
// on the disk and on a RAM disk.
#include "core/database/app_database.h"
#include "support/alternate.h"
#include "support/big_store.h"
#include "support/client_screens.h"
#include "support/samples.h"
#include "support/store_media.h"
#include "support/wait_for.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const QString kMe = QStringLiteral("5");

using ChatOnScreen = screens::Chat;

struct Store {
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<AppDatabase> db;

    explicit Store(storemedia::Medium medium)
        : dir(storemedia::tempDir(medium))
    {
        bigstore::Shape shape;
        shape.conversations = 3;
        shape.bigChatMessages = 100000;
        shape.smallChatMessages = 100;
        shape.messages = shape.bigChatMessages + shape.smallChatMessages + 100;
        bigstore::build(dir->path(), kMe, shape);
        AppDatabase::Options o;
        o.documentsDir = dir->path();
        db = std::make_unique<AppDatabase>(o);
    }
};

// Built on first use; closed before the application goes, as its worker needs the event loop.
std::unique_ptr<Store> &storeSlot(storemedia::Medium medium)
{
    static std::unique_ptr<Store> s[2];
    return s[int(medium)];
}

Store &store(storemedia::Medium medium)
{
    if (!storeSlot(medium))
        storeSlot(medium) = std::make_unique<Store>(medium);
    return *storeSlot(medium);
}

// The chat holding 100,000 messages (conversation 0) and the one holding 100 (conversation 1), in turn.
void BM_ChatOpen(benchmark::State &state)
{
    if (!storemedia::ready(state))
        return;
    const storemedia::Medium medium = storemedia::of(state);
    AppDatabase &db = *store(medium).db;
    const auto side = [&db, medium](int stored) {
        const QString chat = bigstore::chatOf(kMe, stored >= 100000 ? 0 : 1);
        return samples::Side{"open/" + std::to_string(stored) + storemedia::suffix(medium), [&db, chat](int) {
                                 ChatOnScreen list;
                                 list.model.setSource(testing::waitFor(db.getMessagePage(kMe, chat, 50)));
                                 list.paint();
                             }};
    };
    samples::alternate(state, {side(100), side(100000)});
}
BENCHMARK(BM_ChatOpen)->Apply(storemedia::both)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();

// Rows [first, first + count) of a long chat, newest first, as a fresh query returns them.
QList<MessageEntity> emission(int first, int count)
{
    QList<MessageEntity> out;
    out.reserve(count);
    for (int i = first + count - 1; i >= first; --i) {
        MessageEntity m;
        m.id = i + 1;
        m.userId = kMe;
        m.messageId = QStringLiteral("m%1").arg(i);
        m.sessionId = QStringLiteral("p2p_5_9");
        m.isSelf = i % 3 == 0;
        m.sendId = m.isSelf ? kMe : QStringLiteral("9");
        m.recvId = m.isSelf ? QStringLiteral("9") : kMe;
        m.type = QStringLiteral("0");
        m.messageType = 0;
        m.content = QStringLiteral("消息 %1 %2").arg(i).arg(QString(i % 5 * 12, u'字'));
        m.timestamp = 1700000000000LL + i * 45000LL;
        m.sendTime = m.timestamp;
        m.status = 1;
        out.append(m);
    }
    return out;
}

// 50 rows loaded and 5,000, in turn. The newest message arrives; with the page full, the oldest leaves.
void BM_ChatIncoming(benchmark::State &state)
{
    QThreadPool worker;
    worker.setMaxThreadCount(1);
    worker.setExpiryTimeout(-1);
    const auto build = [&worker](int first, int count) {
        QList<MessageEntity> out;
        worker.start([&]() { out = emission(first, count); });
        worker.waitForDone();
        return out;
    };
    struct Loaded {
        int rows;
        ChatOnScreen list;
        int first = 0;
        QList<MessageEntity> next;
    };
    Loaded sizes[] = {{50}, {5000}};
    std::vector<samples::Side> sides;
    for (Loaded &l : sizes) {
        l.list.model.setSource(build(l.first, l.rows));
        l.list.paint();
        sides.push_back({"incoming/" + std::to_string(l.rows),
                         [&l](int) {
                             l.list.model.setSource(std::move(l.next));
                             l.list.paint();
                         },
                         [&l, &build](int) { l.next = build(++l.first, l.rows); }});
    }
    samples::alternate(state, sides);
    state.counters["widgets"] = sizes[1].list.view.createdWidgetCount();
}
BENCHMARK(BM_ChatIncoming)->Iterations(100)->Unit(benchmark::kMillisecond)->UseRealTime();

const samples::MediaComparison kOpen("open a chat, 100,000 vs 100 stored messages", "open/100000", "open/100",
                                     "at most 1.5");
const samples::Comparison kIncoming("incoming message, 5,000 vs 50 rows loaded", "incoming/5000", "incoming/50",
                                    "at most 2");

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    samples::printComparisons();
    storeSlot(storemedia::Medium::Disk).reset();
    storeSlot(storemedia::Medium::Ram).reset();
    benchmark::Shutdown();
    return 0;
}
