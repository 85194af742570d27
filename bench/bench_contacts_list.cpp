// The contacts tab's friends list with 100 and with 5,000 friends loaded: the
// rebuild (rows derived from the stream's friends, groups and blacklist and
// applied to the model) and the first paint of the rows that fit. The goal is a
// ratio of at most 3 between the two sizes: friends off screen may cost their
// row derivation, never their painting.
#include "features/contacts/widgets/contacts_list_delegate.h"
#include "features/contacts/widgets/contacts_list_model.h"
#include "support/list_on_screen.h"
#include "support/samples.h"

#include <string>

#include <benchmark/benchmark.h>

namespace {

const QString kMe = QStringLiteral("5");

contact_rows::FriendsInput friends(int n)
{
    contact_rows::FriendsInput in;
    in.me = kMe;
    for (int g = 1; g <= 5; ++g) {
        FriendGroupEntity group;
        group.userId = kMe;
        group.groupId = g;
        group.groupName = QStringLiteral("分组 %1").arg(g);
        in.groups << group;
    }
    in.expandedFriendGroupIds = {1, 2};
    for (int i = 0; i < n; ++i) {
        FriendEntity f;
        f.userId = kMe;
        f.friendId = QString::number(10000 + i);
        f.nickname = QStringLiteral("好友 %1").arg(i);
        f.showNickName = f.nickname;
        if (i % 7 == 0)
            f.remarkNickName = QStringLiteral("备注 %1").arg(i);
        if (i % 10 == 0)
            f.groupId = 1 + (i / 10) % 5;
        f.isSpecialCare = i % 50 == 0;
        f.online = i % 3 == 0;
        f.vipStatus = i % 4;
        in.friends << f;
    }
    for (int i = 0; i < n / 50; ++i) {
        BlacklistEntity b;
        b.userId = kMe;
        b.targetUserId = QString::number(90000 + i);
        b.nickname = QStringLiteral("拉黑 %1").arg(i);
        in.blacklist << b;
    }
    in.defaultCount = n;
    return in;
}

// The friends list as the contacts tab shows it.
struct FriendsListOnScreen : ListOnScreen<ContactsListModel, ContactsListDelegate> {
    FriendsListOnScreen()
    {
        view.setModel(&model);
        ContactsListDelegate::setUpView(&view, &delegate);
        show(QSize(320, 700));
    }
};

// Argument: friends loaded.
void BM_FriendsListFirstPaint(benchmark::State &state)
{
    const contact_rows::FriendsInput in = friends(int(state.range(0)));
    FriendsListOnScreen list;
    const std::string name = "friends first paint/" + std::to_string(state.range(0));
    for (auto _ : state) {
        list.model.clear();
        samples::timed(name, [&]() {
            list.model.setFriends(in);
            list.paint();
        });
    }
    state.counters["rows"] = list.model.rowCount();
}
BENCHMARK(BM_FriendsListFirstPaint)->Arg(100)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A change of one friend (a new remark): the whole row list derived again and applied as one change.
void BM_FriendsListRebuild(benchmark::State &state)
{
    contact_rows::FriendsInput in = friends(int(state.range(0)));
    FriendsListOnScreen list;
    list.model.setFriends(in);
    list.paint();
    int revision = 0;
    const std::string name = "friends rebuild/" + std::to_string(state.range(0));
    for (auto _ : state) {
        in.friends[1].remarkNickName = QStringLiteral("新备注 %1").arg(++revision);
        samples::timed(name, [&]() {
            list.model.setFriends(in);
            list.paint();
        });
    }
    state.counters["rows"] = list.model.rowCount();
}
BENCHMARK(BM_FriendsListRebuild)->Arg(100)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every row derived, without the model or the view: what the model saves by deriving only the rows shown.
void BM_FriendRowsDerived(benchmark::State &state)
{
    const contact_rows::FriendsInput in = friends(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(contact_rows::friendRows(in));
}
void BM_FriendRowsApplied(benchmark::State &state)
{
    contact_rows::FriendsInput in = friends(int(state.range(0)));
    ContactsListModel model;
    model.setFriends(in);
    int revision = 0;
    for (auto _ : state) {
        in.friends[1].remarkNickName = QStringLiteral("新备注 %1").arg(++revision);
        model.setFriends(in);
    }
}
BENCHMARK(BM_FriendRowsApplied)->Arg(100)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FriendRowsDerived)->Arg(100)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

const samples::Comparison kFirstPaint("friends list first paint, 5,000 vs 100 friends", "friends first paint/5000",
                                      "friends first paint/100", "at most 3");
const samples::Comparison kRebuild("friends list rebuild, 5,000 vs 100 friends", "friends rebuild/5000",
                                   "friends rebuild/100", "at most 3");

} // namespace
