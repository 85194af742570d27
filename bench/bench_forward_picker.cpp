// The forward picker over a big account (5,000 friends, 2,000 conversations, 500 groups)
// against a small one (100 targets): the list built from the store's rows and applied to the
// model with the first paint of the rows that fit, then one search keystroke. The goal is a
// ratio of at most 3 for each: rows off screen may cost their building, never their painting.
#include "features/message/models/forward_target_rules.h"
#include "features/message/widgets/forward_target_delegate.h"
#include "features/message/widgets/forward_target_model.h"
#include "support/list_on_screen.h"
#include "support/samples.h"

#include <string>

#include <benchmark/benchmark.h>

namespace {

const QString kMe = QStringLiteral("5");

struct Account {
    QList<SessionEntity> sessions;
    QList<FriendEntity> friends;
    QList<GroupSummaryEntity> groups;
};

// Half the conversations are with friends and a fifth with groups; the rest with strangers.
Account account(int friends, int conversations, int groups)
{
    Account a;
    for (int i = 0; i < friends; ++i) {
        FriendEntity f;
        f.userId = kMe;
        f.friendId = QString::number(10000 + i);
        f.nickname = QStringLiteral("好友 %1 Friend").arg(i);
        f.vipStatus = i % 4;
        a.friends << f;
    }
    for (int i = 0; i < groups; ++i) {
        GroupSummaryEntity g;
        g.userId = kMe;
        g.groupId = QString::number(500 + i);
        g.name = QStringLiteral("群 %1 Group").arg(i);
        g.quit = i % 25 == 0;
        a.groups << g;
    }
    for (int i = 0; i < conversations; ++i) {
        SessionEntity s;
        s.userId = kMe;
        if (i % 5 == 0) {
            s.sessionId = QStringLiteral("group_%1").arg(500 + (i / 5) % qMax(1, groups));
            s.type = 2;
        } else {
            const int peer = i % 2 == 0 ? 10000 + i % qMax(1, friends) : 80000 + i;
            s.sessionId = QStringLiteral("p2p_5_%1").arg(peer);
            s.targetId = QString::number(peer);
            s.type = 1;
        }
        s.name = QStringLiteral("会话 %1 Chat").arg(i);
        a.sessions << s;
    }
    return a;
}

struct PickerOnScreen : ListOnScreen<ForwardTargetModel, ForwardTargetDelegate> {
    PickerOnScreen()
    {
        view.setModel(&model);
        ForwardTargetDelegate::setUpView(&view, &delegate);
        show(QSize(420, 480));
    }
};

Account sized(int which)
{
    return which == 0 ? account(40, 40, 20) : account(5000, 2000, 500);
}

std::string label(int which)
{
    return which == 0 ? "100" : "big";
}

// Argument: 0 for the small account, 1 for the big one.
void BM_PickerFirstPaint(benchmark::State &state)
{
    const Account a = sized(int(state.range(0)));
    const std::string name = "picker first paint/" + label(int(state.range(0)));
    for (auto _ : state) {
        PickerOnScreen picker;
        samples::timed(name, [&]() {
            picker.model.setRows(forward_targets::buildList(a.sessions, a.friends, a.groups, kMe));
            picker.paint();
        });
    }
}
BENCHMARK(BM_PickerFirstPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One keystroke, "会" narrowed to "会话": both lists still fill the view.
void BM_PickerSearchKeystroke(benchmark::State &state)
{
    const Account a = sized(int(state.range(0)));
    const QList<forward_targets::Target> all = forward_targets::buildList(a.sessions, a.friends, a.groups, kMe);
    PickerOnScreen picker;
    const std::string name = "picker search keystroke/" + label(int(state.range(0)));
    // As the page searches: the keystroke that adds a character looks among the last matches.
    forward_targets::IncrementalSearch search;
    const auto shown = [&all, &search](const QString &query) {
        QList<forward_targets::Target> rows;
        for (const int i : search.update(all, query))
            rows << all.at(i);
        return rows;
    };
    for (auto _ : state) {
        picker.model.setRows(shown(QStringLiteral("会")));
        picker.paint();
        samples::timed(name, [&]() {
            picker.model.setRows(shown(QStringLiteral("会话")));
            picker.paint();
        });
    }
    state.counters["rows"] = picker.model.rowCount();
}
BENCHMARK(BM_PickerSearchKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

const samples::Comparison kFirstPaint("forward picker list and first paint, big account vs 100 targets",
                                      "picker first paint/big", "picker first paint/100", "at most 3");
const samples::Comparison kSearch("forward picker search keystroke, big account vs 100 targets",
                                  "picker search keystroke/big", "picker search keystroke/100", "at most 3");

} // namespace
