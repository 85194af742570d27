/*
 * Keeps up to five live database watches for the signed-in user and publishes each one through a
 * state provider as loading, then data. A stream getter creates its holder on first read and
 * evaluates it at once; after that, a change of account or of the friend limit re-evaluates the
 * holders that exist. Evaluation goes through one template, which closes the old query, publishes
 * loading, then either publishes an empty value or opens a new watch that writes into the same
 * provider. The free functions at the end fetch the shared object from the container and forward
 * to it.
 */
#include "features/contacts/providers/contacts_provider.h"

#include "core/common/provider_container.h"
#include "core/database/app_database.h"
#include "features/session/providers/signed_in_user.h"

// Member order matters: destruction runs in reverse, so the context goes before the value its
// query writes to.
template<typename T>
struct ContactsProviders::Holder {
    StateProvider<AsyncValue<T>> value;
    // The open query lives as long as this object; a new evaluation replaces it.
    std::unique_ptr<QObject> context;
    // Bumped by every evaluation: a result still on its way from a superseded query is dropped.
    quint64 generation = 0;
};

ContactsProviders::ContactsProviders(ProviderContainer &ref)
    : _ref(ref)
{
    SignedInUser &user = signedInUserProvider(ref);
    // Seeded before connecting, so the first change is compared with the account present at
    // construction.
    _lastUserId = _userId();
    _userConnection = connect(&user, &ProviderBase::changed, this, &ContactsProviders::_onUserChanged);
    // Without a friends holder there is nothing to redo, since the limit is read when the query
    // opens. The account is the same, so the old rows may stay visible.
    connect(&friendLimit, &ProviderBase::changed, this, [this]() {
        if (_friends)
            _buildFriends(true);
    });
}

ContactsProviders::~ContactsProviders()
{
    // Disconnected before the holders are destroyed, so a user change cannot reach them half torn
    // down.
    QObject::disconnect(_userConnection);
}

std::optional<QString> ContactsProviders::_userId() const
{
    const auto &user = signedInUserProvider(_ref).value();
    return user ? std::optional<QString>(user->userId) : std::nullopt;
}

void ContactsProviders::_onUserChanged()
{
    // A profile refresh of the same account keeps the queries; another account re-opens them.
    const std::optional<QString> id = _userId();
    if (id == _lastUserId)
        return;
    // Signing out is a change too: from "7" to no id, each existing holder is evaluated again and
    // ends up empty.
    _lastUserId = id;
    if (_friends)
        _buildFriends(false);
    if (_friendGroups)
        _buildFriendGroups(false);
    if (_count)
        _buildCount();
    if (_blacklists)
        _buildBlacklists();
    if (_groups)
        _buildGroups();
}

template<typename T, typename Open>
void ContactsProviders::_build(Holder<T> &h, bool keepPrevious, Open open)
{
    // Done ahead of the signed-out check, so signing out closes the query as well.
    h.context.reset();
    const quint64 generation = ++h.generation;
    // Another account's rows never stay readable while the new query runs.
    const std::optional<T> previous = keepPrevious ? h.value.value().data : std::nullopt;
    h.value.setValue(AsyncValue<T>::loading(previous));
    const std::optional<QString> user = _userId();
    if (!user) {
        // An empty list, or 0 for the count. Listeners still see loading first, even when nobody
        // is signed in.
        h.value.setValue(AsyncValue<T>::ofData(T{}));
        return;
    }
    h.context = std::make_unique<QObject>();
    ++_queriesOpened;
    // The bare pointer holds because a holder is created once and not replaced while this object
    // lives.
    Holder<T> *holder = &h;
    open(h.context.get(), *user, [holder, generation](const T &result) {
        // A query opened at generation 3 captured 3; after the next evaluation the holder is at 4
        // and a late result fails this test.
        if (holder->generation == generation)
            holder->value.setValue(AsyncValue<T>::ofData(result));
    });
}

void ContactsProviders::_buildFriends(bool keepPrevious)
{
    // Captured by value, so a running query keeps the limit it was opened with: 50 is passed as
    // 50, while 0 or less is passed as no limit.
    const int limit = friendLimit.value();
    _build(*_friends, keepPrevious, [limit](QObject *context, const QString &user, auto deliver) {
        AppDatabase::instance().watchAllFriends(context, user, limit > 0 ? std::optional<int>(limit) : std::nullopt,
                                                deliver);
    });
}

void ContactsProviders::_buildFriendGroups(bool keepPrevious)
{
    _build(*_friendGroups, keepPrevious, [](QObject *context, const QString &user, auto deliver) {
        AppDatabase::instance().watchAllFriendGroups(context, user, deliver);
    });
}

void ContactsProviders::_buildCount()
{
    // Evaluated again just for another account, so there is no previous value worth keeping;
    // blacklists and groups work the same way.
    _build(*_count, false, [](QObject *context, const QString &user, auto deliver) {
        AppDatabase::instance().watchDefaultFriendsCount(context, user, deliver);
    });
}

void ContactsProviders::_buildBlacklists()
{
    _build(*_blacklists, false, [](QObject *context, const QString &user, auto deliver) {
        AppDatabase::instance().watchAllBlacklists(context, user, deliver);
    });
}

void ContactsProviders::_buildGroups()
{
    _build(*_groups, false, [](QObject *context, const QString &user, auto deliver) {
        AppDatabase::instance().watchAllGroupSummaries(context, user, deliver);
    });
}

StateProvider<FriendsValue> &ContactsProviders::friendsStream()
{
    // The holder must exist before the build, which dereferences it. Later evaluations reuse it,
    // so the returned reference stays valid for the life of this object.
    if (!_friends) {
        _friends = std::make_unique<Holder<QList<FriendEntity>>>();
        _buildFriends(false);
    }
    return _friends->value;
}

StateProvider<FriendGroupsValue> &ContactsProviders::friendGroupsStream()
{
    if (!_friendGroups) {
        _friendGroups = std::make_unique<Holder<QList<FriendGroupEntity>>>();
        _buildFriendGroups(false);
    }
    return _friendGroups->value;
}

StateProvider<FriendCountValue> &ContactsProviders::defaultFriendsCountStream()
{
    if (!_count) {
        _count = std::make_unique<Holder<qint64>>();
        _buildCount();
    }
    return _count->value;
}

StateProvider<BlacklistsValue> &ContactsProviders::blacklistsStream()
{
    if (!_blacklists) {
        _blacklists = std::make_unique<Holder<QList<BlacklistEntity>>>();
        _buildBlacklists();
    }
    return _blacklists->value;
}

StateProvider<GroupSummariesValue> &ContactsProviders::groupSummariesStream()
{
    if (!_groups) {
        _groups = std::make_unique<Holder<QList<GroupSummaryEntity>>>();
        _buildGroups();
    }
    return _groups->value;
}

void ContactsProviders::refreshFriendGroups()
{
    // The first read already opens the query; building again after it would open a second one.
    if (_friendGroups)
        _buildFriendGroups(true);
    else
        friendGroupsStream();
}

ContactsProviders &contactsProviders(ProviderContainer &ref)
{
    return ref.get<ContactsProviders>();
}

StateProvider<int> &friendLimitProvider(ProviderContainer &ref)
{
    return contactsProviders(ref).friendLimit;
}

StateProvider<FriendsValue> &friendsStreamProvider(ProviderContainer &ref)
{
    return contactsProviders(ref).friendsStream();
}

StateProvider<FriendGroupsValue> &friendGroupsStreamProvider(ProviderContainer &ref)
{
    return contactsProviders(ref).friendGroupsStream();
}

StateProvider<FriendCountValue> &defaultFriendsCountStreamProvider(ProviderContainer &ref)
{
    return contactsProviders(ref).defaultFriendsCountStream();
}

StateProvider<BlacklistsValue> &blacklistsStreamProvider(ProviderContainer &ref)
{
    return contactsProviders(ref).blacklistsStream();
}

StateProvider<GroupSummariesValue> &groupSummariesStreamProvider(ProviderContainer &ref)
{
    return contactsProviders(ref).groupSummariesStream();
}
