#pragma once

#include "core/common/async_value.h"
#include "core/common/provider.h"
#include "core/database/tables.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class ProviderContainer;

using FriendsValue = AsyncValue<QList<FriendEntity>>;
using FriendGroupsValue = AsyncValue<QList<FriendGroupEntity>>;
using FriendCountValue = AsyncValue<qint64>;
using BlacklistsValue = AsyncValue<QList<BlacklistEntity>>;
using GroupSummariesValue = AsyncValue<QList<GroupSummaryEntity>>;

// The signed-in account's contacts as live queries of the local store. Each
// stream opens on first read and is re-opened for another account or, for the
// friends, another limit; nobody signed in gives one empty value and no query.
class ContactsProviders final : public QObject {
    Q_OBJECT
public:
    static constexpr int kFriendPage = 50;

    explicit ContactsProviders(ProviderContainer &ref);
    ~ContactsProviders() override;

    // Never reset, not even by another account signing in.
    StateProvider<int> friendLimit{kFriendPage};

    StateProvider<FriendsValue> &friendsStream();
    StateProvider<FriendGroupsValue> &friendGroupsStream();
    StateProvider<FriendCountValue> &defaultFriendsCountStream();
    StateProvider<BlacklistsValue> &blacklistsStream();
    StateProvider<GroupSummariesValue> &groupSummariesStream();

    // Runs the friend-group query again, as after creating a group.
    void refreshFriendGroups();

    // Queries opened since construction; signed-out reads open none.
    [[nodiscard]] int queriesOpened() const { return _queriesOpened; }

private:
    template<typename T>
    struct Holder;

    [[nodiscard]] std::optional<QString> _userId() const;
    void _onUserChanged();
    // Drops the open query and evaluates again: no user, one empty value; else open(context, user, deliver).
    template<typename T, typename Open>
    void _build(Holder<T> &h, bool keepPrevious, Open open);
    void _buildFriends(bool keepPrevious);
    void _buildFriendGroups(bool keepPrevious);
    void _buildCount();
    void _buildBlacklists();
    void _buildGroups();

    ProviderContainer &_ref;
    std::optional<QString> _lastUserId;
    QMetaObject::Connection _userConnection;
    int _queriesOpened = 0;

    std::unique_ptr<Holder<QList<FriendEntity>>> _friends;
    std::unique_ptr<Holder<QList<FriendGroupEntity>>> _friendGroups;
    std::unique_ptr<Holder<qint64>> _count;
    std::unique_ptr<Holder<QList<BlacklistEntity>>> _blacklists;
    std::unique_ptr<Holder<QList<GroupSummaryEntity>>> _groups;
};

[[nodiscard]] ContactsProviders &contactsProviders(ProviderContainer &ref);
[[nodiscard]] StateProvider<int> &friendLimitProvider(ProviderContainer &ref);
[[nodiscard]] StateProvider<FriendsValue> &friendsStreamProvider(ProviderContainer &ref);
[[nodiscard]] StateProvider<FriendGroupsValue> &friendGroupsStreamProvider(ProviderContainer &ref);
[[nodiscard]] StateProvider<FriendCountValue> &defaultFriendsCountStreamProvider(ProviderContainer &ref);
[[nodiscard]] StateProvider<BlacklistsValue> &blacklistsStreamProvider(ProviderContainer &ref);
[[nodiscard]] StateProvider<GroupSummariesValue> &groupSummariesStreamProvider(ProviderContainer &ref);
