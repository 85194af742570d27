// The chat's message list. Opening a chat of 100,000 stored messages and one of
// 100: the first page read from the store as the chat's stream reads it, applied
// to the model and painted (goal: at most 1.5 times the small chat). One incoming
// message with 5,000 rows loaded and with 50: the store's next emission applied as
// a keyed diff, laid out and painted (goal: at most 2 times). Rows off screen must
// not make either cost more.
#include "core/database/app_database.h"
#include "features/chat/widgets/chat_bubble_row_kind.h"
#include "features/chat/widgets/chat_message_list_model.h"
#include "shared/widgets/windowed_list_view.h"
#include "support/big_store.h"
#include "support/samples.h"
#include "support/wait_for.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

const QString kMe = QStringLiteral("5");

// The list as the chat shows it: the model, the windowed view and the bubble rows.
struct ChatOnScreen {
    ChatMessageListModel model;
    WindowedListView view;
    QImage frame;

    ChatOnScreen()
    {
        view.setAlignTop(true);
        view.setRowKind(ChatMessageListModel::kRowKind,
                        std::make_unique<ChatBubbleRowKind>(view.font(), [] { return ChatBubbleRules::kDesktopMaxWidth; }));
        view.setModel(&model);
        view.resize(700, 640);
        view.show();
        frame = QImage(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    }
    void paint()
    {
        QPainter p(&frame);
        view.viewport()->render(&p);
    }
};

struct Store {
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;

    Store()
    {
        bigstore::Shape shape;
        shape.conversations = 3;
        shape.bigChatMessages = 100000;
        shape.smallChatMessages = 100;
        shape.messages = shape.bigChatMessages + shape.smallChatMessages + 100;
        bigstore::build(dir.path(), kMe, shape);
        AppDatabase::Options o;
        o.documentsDir = dir.path();
        db = std::make_unique<AppDatabase>(o);
    }
};

// Built on first use; closed before the application goes, as its worker needs the event loop.
std::unique_ptr<Store> &storeSlot()
{
    static std::unique_ptr<Store> s;
    return s;
}

Store &store()
{
    if (!storeSlot())
        storeSlot() = std::make_unique<Store>();
    return *storeSlot();
}

// Argument: messages stored in the chat (conversation 0 holds 100,000, conversation 1 holds 100).
void BM_ChatOpen(benchmark::State &state)
{
    const int stored = int(state.range(0));
    const QString chat = bigstore::chatOf(kMe, stored >= 100000 ? 0 : 1);
    AppDatabase &db = *store().db;
    const std::string name = "open/" + std::to_string(stored);
    int rows = 0;
    for (auto _ : state) {
        samples::timed(name, [&]() {
            ChatOnScreen list;
            list.model.setSource(testing::waitFor(db.getMessagePage(kMe, chat, 50)));
            list.paint();
            rows = list.model.rowCount();
        });
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_ChatOpen)->Arg(100)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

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

// Argument: rows loaded. The newest message arrives; with the page full, the oldest leaves.
void BM_ChatIncoming(benchmark::State &state)
{
    const int loaded = int(state.range(0));
    QThreadPool worker;
    worker.setMaxThreadCount(1);
    worker.setExpiryTimeout(-1);
    const auto build = [&worker](int first, int count) {
        QList<MessageEntity> out;
        worker.start([&]() { out = emission(first, count); });
        worker.waitForDone();
        return out;
    };
    ChatOnScreen list;
    int first = 0;
    list.model.setSource(build(first, loaded));
    list.paint();
    const std::string name = "incoming/" + std::to_string(loaded);
    for (auto _ : state) {
        state.PauseTiming();
        QList<MessageEntity> next = build(++first, loaded);
        state.ResumeTiming();
        samples::timed(name, [&]() {
            list.model.setSource(std::move(next));
            list.paint();
        });
    }
    state.counters["rows"] = list.model.rowCount();
    state.counters["widgets"] = list.view.createdWidgetCount();
}
BENCHMARK(BM_ChatIncoming)->Arg(50)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

const samples::Comparison kOpen("open a chat, 100,000 vs 100 stored messages", "open/100000", "open/100", "at most 1.5");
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
    storeSlot().reset();
    benchmark::Shutdown();
    return 0;
}
