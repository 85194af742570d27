// The conversation list with 100 and with 5,000 conversations: its first paint
// (the model takes a new source list and the view paints the rows that fit),
// and a pushed message (a new emission lifting one conversation to the top
// with a new preview, applied as steps and repainted). The goals are ratios
// between the two sizes of at most 3 for the first paint and 2 for a pushed
// message: conversations off screen must not make a redraw cost more. The two
// sizes run in turn, each iteration.
#include "support/alternate.h"
#include "support/client_screens.h"
#include "support/samples.h"

#include <QThreadPool>

#include <memory>
#include <string>
#include <vector>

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

struct ConversationListOnScreen : screens::ConversationList {
    ConversationListOnScreen()
        : screens::ConversationList(kMe)
    {
    }
};

constexpr int kSizes[] = {100, 5000};

// 100 conversations and 5,000, in turn.
void BM_ConversationListFirstPaint(benchmark::State &state)
{
    struct Size {
        QList<SessionWithDetail> source;
        std::unique_ptr<ConversationListOnScreen> list = std::make_unique<ConversationListOnScreen>();
    };
    std::vector<Size> sizes;
    std::vector<samples::Side> sides;
    sizes.reserve(std::size(kSizes));
    for (int n : kSizes) {
        sizes.push_back({sessions(n)});
        Size &size = sizes.back();
        sides.push_back({"first paint/" + std::to_string(n), [&size](int) {
                             size.list->model.setSource({});
                             size.list->model.setSource(size.source);
                             size.list->paint();
                         }});
    }
    samples::alternate(state, sides);
    if (qEnvironmentVariableIsSet("ORVANE_BENCH_SNAPSHOT"))
        for (size_t i = 0; i < sizes.size(); ++i)
            sizes[i].list->frame.save(qEnvironmentVariable("ORVANE_BENCH_SNAPSHOT") + QString::number(kSizes[i])
                                      + QStringLiteral(".png"));
}
BENCHMARK(BM_ConversationListFirstPaint)->Iterations(60)->Unit(benchmark::kMillisecond)->UseRealTime();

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

// 100 conversations and 5,000, in turn.
void BM_ConversationListPushedMessage(benchmark::State &state)
{
    QThreadPool worker;
    worker.setMaxThreadCount(1);
    worker.setExpiryTimeout(-1);
    const auto build = [&worker](const QList<int> &o, int revision) {
        QList<SessionWithDetail> out;
        worker.start([&]() { out = emission(o, revision); });
        worker.waitForDone();
        return out;
    };
    struct Size {
        QList<int> order;
        std::unique_ptr<ConversationListOnScreen> list = std::make_unique<ConversationListOnScreen>();
        int revision = 0;
        QList<SessionWithDetail> next;
    };
    std::vector<Size> sizes;
    std::vector<samples::Side> sides;
    sizes.reserve(std::size(kSizes));
    for (int n : kSizes) {
        sizes.push_back({});
        Size &size = sizes.back();
        for (int i = 0; i < n; ++i)
            size.order.append(i);
        size.list->model.setSource(build(size.order, 0));
        size.list->view.doItemsLayout();
        sides.push_back({"pushed message/" + std::to_string(n),
                         [&size](int) {
                             size.list->model.setSource(std::move(size.next));
                             size.list->paint();
                         },
                         [&size, &build](int) {
                             // The conversation at the bottom gets the message and goes to the top.
                             size.order.prepend(size.order.takeLast());
                             size.next = build(size.order, ++size.revision);
                         }});
    }
    samples::alternate(state, sides);
}
BENCHMARK(BM_ConversationListPushedMessage)->Iterations(100)->Unit(benchmark::kMillisecond)->UseRealTime();

const samples::Comparison kFirstPaint("first paint, 5,000 vs 100 conversations", "first paint/5000", "first paint/100",
                                      "at most 3");
const samples::Comparison kPushed("pushed message, 5,000 vs 100 conversations", "pushed message/5000",
                                  "pushed message/100", "at most 2");

} // namespace
