// The conversation list's first paint: the model takes a new source list and
// the view paints the rows that fit, with 100 and with 5,000 conversations.
// The goal is a ratio of at most 3 between the two: a redraw must not cost
// more with conversations that are off screen.
#include "features/message/widgets/conversation_list_model.h"
#include "features/message/widgets/session_list_item_delegate.h"

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QPainter>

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

// Argument: conversations in the source list.
void BM_ConversationListFirstPaint(benchmark::State &state)
{
    const QList<SessionWithDetail> source = sessions(int(state.range(0)));
    ConversationListModel model;
    model.setOwnId(kMe);
    SessionListItemDelegate delegate;
    QListView view;
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.setItemDelegate(&delegate);
    view.resize(400, 700);
    view.show();
    QImage target(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        model.setSource({});
        model.setSource(source);
        // What the view's delayed layout would do before its first paint.
        view.doItemsLayout();
        QPainter p(&target);
        view.viewport()->render(&p);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["rows"] = model.rowCount();
    if (qEnvironmentVariableIsSet("ORVANE_BENCH_SNAPSHOT"))
        target.save(qEnvironmentVariable("ORVANE_BENCH_SNAPSHOT") + QString::number(state.range(0)) + QStringLiteral(".png"));
}
BENCHMARK(BM_ConversationListFirstPaint)->Arg(100)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
