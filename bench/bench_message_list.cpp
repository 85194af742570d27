// The conversation list with 100 and with 5,000 conversations: its first paint
// (the model takes a new source list and the view paints the rows that fit),
// and a pushed message (a new emission lifting one conversation to the top
// with a new preview, applied as steps and repainted). The goals are ratios
// between the two sizes of at most 3 for the first paint and 2 for a pushed
// message: conversations off screen must not make a redraw cost more.
#include "features/message/widgets/conversation_list_model.h"
#include "features/message/widgets/session_list_item_delegate.h"
#include "support/list_on_screen.h"
#include "support/samples.h"

#include <QThreadPool>

#include <string>

#include <benchmark/benchmark.h>

namespace {

const QString kMe = QStringLiteral("5");

QList<SessionWithDetail> sessions(int n)
{
    QList<SessionWithDetail> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        const bool group = i % 4 == 0;
        const QString peer = QString::number(1000 + i);
        SessionWithDetail item;
        SessionEntity &s = item.session;
        s.userId = kMe;
        s.sessionId = group ? QStringLiteral("group_") + peer : QStringLiteral("p2p_5_") + peer;
        s.type = group ? 2 : 1;
        s.name = QStringLiteral("会话 %1").arg(i);
        s.targetId = peer;
        s.lastMessage = QStringLiteral("最后一条消息 %1").arg(i);
        s.lastMessageContent = s.lastMessage;
        s.lastMessageTime = 1700000000000LL - i * 60000LL;
        s.isTop = i % 97 == 0;
        s.unreadCount = i % 5;
        if (!group && i % 3 != 0) {
            FriendEntity f;
            f.userId = kMe;
            f.friendId = peer;
            f.nickname = QStringLiteral("昵称 %1").arg(i);
            f.showNickName = QStringLiteral("显示名 %1").arg(i);
            item.friendRow = f;
        }
        out.append(item);
    }
    return out;
}

// The conversation list as the page shows it: the model, the real delegate and a view.
struct ConversationListOnScreen : ListOnScreen<ConversationListModel, SessionListItemDelegate> {
    ConversationListOnScreen()
    {
        model.setOwnId(kMe);
        view.setUniformItemSizes(true);
        view.setModel(&model);
        view.setItemDelegate(&delegate);
        show(QSize(400, 700));
    }
};

// Argument: conversations in the source list.
void BM_ConversationListFirstPaint(benchmark::State &state)
{
    const QList<SessionWithDetail> source = sessions(int(state.range(0)));
    ConversationListOnScreen list;
    ConversationListModel &model = list.model;
    const std::string name = "first paint/" + std::to_string(state.range(0));
    for (auto _ : state) {
        samples::timed(name, [&]() {
            model.setSource({});
            model.setSource(source);
            list.paint();
        });
    }
    state.counters["rows"] = model.rowCount();
    if (qEnvironmentVariableIsSet("ORVANE_BENCH_SNAPSHOT"))
        list.frame.save(qEnvironmentVariable("ORVANE_BENCH_SNAPSHOT") + QString::number(state.range(0)) + QStringLiteral(".png"));
}
BENCHMARK(BM_ConversationListFirstPaint)->Arg(100)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The store's next emission: fresh rows (nothing shared with the last one, as
// from a query), in `order`, the first of them carrying a new message. Built
// on its own thread like the database worker's results, so its memory is not
// the UI thread's.
QList<SessionWithDetail> emission(const QList<int> &order, int revision)
{
    const QList<SessionWithDetail> rows = sessions(int(order.size()));
    QList<SessionWithDetail> out;
    out.reserve(order.size());
    for (int i : order)
        out.append(rows.at(i));
    SessionEntity &lifted = out.first().session;
    lifted.lastMessage = QStringLiteral("新消息 %1").arg(revision);
    lifted.lastMessageContent = lifted.lastMessage;
    lifted.lastMessageTime = 1700000000000LL + revision * 1000LL;
    ++lifted.unreadCount;
    return out;
}

// Argument: conversations in the source list.
void BM_ConversationListPushedMessage(benchmark::State &state)
{
    const int n = int(state.range(0));
    QList<int> order;
    for (int i = 0; i < n; ++i)
        order.append(i);
    QThreadPool worker;
    worker.setMaxThreadCount(1);
    worker.setExpiryTimeout(-1);
    const auto build = [&worker](const QList<int> &o, int revision) {
        QList<SessionWithDetail> out;
        worker.start([&]() { out = emission(o, revision); });
        worker.waitForDone();
        return out;
    };
    ConversationListOnScreen list;
    ConversationListModel &model = list.model;
    model.setSource(build(order, 0));
    list.view.doItemsLayout();
    int revision = 0;
    const std::string name = "pushed message/" + std::to_string(n);
    for (auto _ : state) {
        state.PauseTiming();
        // The conversation at the bottom gets the message and goes to the top.
        order.prepend(order.takeLast());
        QList<SessionWithDetail> next = build(order, ++revision);
        state.ResumeTiming();
        samples::timed(name, [&]() {
            model.setSource(std::move(next));
            list.paint();
        });
    }
    state.counters["rows"] = model.rowCount();
}
BENCHMARK(BM_ConversationListPushedMessage)->Arg(100)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

const samples::Comparison kFirstPaint("first paint, 5,000 vs 100 conversations", "first paint/5000", "first paint/100",
                                      "at most 3");
const samples::Comparison kPushed("pushed message, 5,000 vs 100 conversations", "pushed message/5000",
                                  "pushed message/100", "at most 2");

} // namespace
