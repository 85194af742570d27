/*
 * Turns database watches into observable values for session lists, message pages, single sessions
 * and the unread total. Each value sits in a holder made on first request, and its build function
 * stops the old watch, publishes a loading state and queries again for the current user. Changes
 * of account, limit or keyword run these builds again. Message and single-session holders are
 * released from the event loop once their observers have gone; the other holders are not part of
 * that release.
 */
#include "features/message/providers/message_providers.h"

#include "core/common/provider_container.h"
#include "core/database/app_database.h"
#include "features/session/providers/signed_in_user.h"
#include "features/sync/services/sync_service.h"

// One live subscription of a holder: the store watch lives as long as its
// context object, the throttle as long as this.
struct MessageProviders::Stream {
    std::unique_ptr<QObject> context;
    QMetaObject::Connection tokenConnection;

    void reset()
    {
        QObject::disconnect(tokenConnection);
        context.reset();
    }
    // The previous watch has ended before the new context exists, so two watches of one holder do
    // not overlap.
    QObject *fresh()
    {
        reset();
        context = std::make_unique<QObject>();
        return context.get();
    }
};

struct MessageProviders::SessionsHolder {
    StateProvider<SessionsValue> value;
    Stream stream;
};

struct MessageProviders::SessionsDetailHolder {
    StateProvider<SessionsWithDetailValue> value;
    Stream stream;
    // Its callback writes into value, so it is declared after value and is destroyed before it.
    std::unique_ptr<StreamThrottle<QList<SessionWithDetail>>> throttle;
    // The list's page while no search runs: a longer limit extends it in place.
    PagedWatch page;
};

struct MessageProviders::MessagesHolder {
    QString sessionId;
    ObservedStateProvider<int> limit{MessageProviders::kDefaultMessageLimit};
    // Null while nobody needs the page itself; the holder can exist for its limit alone.
    std::unique_ptr<ObservedStateProvider<MessagesValue>> value;
    // Ours, so not counted as an observer of the limit.
    QMetaObject::Connection limitConnection;
    Stream stream;
    std::unique_ptr<StreamThrottle<QList<MessageEntity>>> throttle;

    // Nothing watches the page any more: its query stops; the limit stays while someone holds it.
    void dropStream()
    {
        // The limit is disconnected first so that it starts no further build. The value goes last,
        // because the throttle's callback holds a bare pointer to it.
        QObject::disconnect(limitConnection);
        throttle.reset();
        stream.reset();
        value.reset();
    }
};

struct MessageProviders::SingleHolder {
    QString key;
    ObservedStateProvider<SingleSessionValue> value;
    Stream stream;
};

struct MessageProviders::UnreadHolder {
    StateProvider<UnreadCountValue> value;
    Stream stream;
};

MessageProviders::MessageProviders(ProviderContainer &ref)
    : _ref(ref)
{
    SignedInUser &user = signedInUserProvider(ref);
    // The baseline for _onUserChanged: a first signal for this same account then rebuilds nothing.
    _lastUserId = _userId();
    _userConnection = connect(&user, &ProviderBase::changed, this, &MessageProviders::_onUserChanged);
    connect(&sessionLimit, &ProviderBase::changed, this, [this]() {
        if (!_sessionsDetail)
            return;
        // With an active page the limit is raised on the existing watch, and the rows stay visible
        // in the loading state. During a search or without a user the page is inactive, so the
        // list is built again below.
        SessionsDetailHolder &h = *_sessionsDetail;
        if (h.page.isActive()) {
            h.value.setValue(SessionsWithDetailValue::loading(h.value.value().data));
            h.page.setLimit(sessionLimit.value());
            return;
        }
        _buildSessionsWithDetail(true);
    });
    // The keyword decides between the paged query and the one over the whole account, so a change
    // needs a new watch.
    connect(&sessionSearchKeyword, &ProviderBase::changed, this, [this]() {
        if (_sessionsDetail)
            _buildSessionsWithDetail(true);
    });
}

MessageProviders::~MessageProviders()
{
    // The members are destroyed before the QObject base cuts its connections. Without this, a user
    // change in between could reach holders that no longer exist.
    QObject::disconnect(_userConnection);
}

std::optional<QString> MessageProviders::_userId() const
{
    const auto &user = signedInUserProvider(_ref).value();
    return user ? std::optional<QString>(user->userId) : std::nullopt;
}

// Separates "not known yet" from "signed out", as there is no user in either case.
bool MessageProviders::_isChecking() const
{
    return _ref.authTokenProvider.value() == QString::fromLatin1(ProviderContainer::kCheckingToken);
}

AppDatabase &MessageProviders::_db() const
{
    return AppDatabase::instance();
}

WatchOptions MessageProviders::_workerThrottle(std::chrono::milliseconds window) const
{
    // The worker runs the query at most once per window as well, so a burst of writes costs
    // one query per window instead of one per commit.
    WatchOptions options;
    options.throttle = window;
    return options;
}

void MessageProviders::_onUserChanged()
{
    // Only a change of account rebuilds; a profile refresh of the same user keeps the streams.
    const std::optional<QString> id = _userId();
    if (id == _lastUserId)
        return;
    _lastUserId = id;
    // Only holders that someone has asked for are rebuilt. They stay in place, so references
    // already handed out remain valid across the change of account.
    if (_sessions)
        _buildSessions();
    if (_sessionsDetail)
        _buildSessionsWithDetail(false);
    for (const auto &h : std::as_const(_messages))
        _buildMessages(*h, false);
    for (const auto &h : std::as_const(_single))
        _buildSingle(*h);
    if (_unread)
        _buildUnread();
}

// ---- holders

StateProvider<SessionsValue> &MessageProviders::sessionsStream()
{
    // The holder is assigned before the build, which dereferences it. Later calls return the same
    // value without a new query.
    if (!_sessions) {
        _sessions = std::make_unique<SessionsHolder>();
        _buildSessions();
    }
    return _sessions->value;
}

StateProvider<SessionsWithDetailValue> &MessageProviders::sessionsWithDetailStream()
{
    if (!_sessionsDetail) {
        _sessionsDetail = std::make_unique<SessionsDetailHolder>();
        _buildSessionsWithDetail(false);
    }
    return _sessionsDetail->value;
}

StateProvider<MessagesValue> &MessageProviders::messagesStream(const QString &sessionId)
{
    // For a new session operator[] inserts a null pointer, which is filled at once. A holder made
    // earlier by messageLimit is reused with the limit already set there.
    auto &holder = _messages[sessionId];
    if (!holder) {
        holder = std::make_shared<MessagesHolder>();
        holder->sessionId = sessionId;
    }
    if (!holder->value) {
        holder->value = std::make_unique<ObservedStateProvider<MessagesValue>>();
        holder->value->setOnRelease([this]() { _scheduleRelease(); });
        // The bare pointer is enough: the sender is the holder's own limit, so the connection
        // cannot outlive the holder.
        MessagesHolder *h = holder.get();
        h->limitConnection = connect(&h->limit, &ProviderBase::changed, this, [this, h]() { _buildMessages(*h, true); });
        _buildMessages(*h, false);
    }
    return *holder->value;
}

// Hands out the page size without starting a query. It can therefore be changed before the
// messages are first requested, and the first build then uses it.
StateProvider<int> &MessageProviders::messageLimit(const QString &sessionId)
{
    auto &holder = _messages[sessionId];
    if (!holder) {
        holder = std::make_shared<MessagesHolder>();
        holder->sessionId = sessionId;
        holder->limit.setOnRelease([this]() { _scheduleRelease(); });
    }
    return holder->limit;
}

StateProvider<SingleSessionValue> &MessageProviders::singleSessionStream(const QString &key)
{
    auto &holder = _single[key];
    if (!holder) {
        // The holder's address stays fixed while the container grows, which the reference captured
        // in _buildSingle relies on.
        holder = std::make_shared<SingleHolder>();
        holder->key = key;
        holder->value.setOnRelease([this]() { _scheduleRelease(); });
        _buildSingle(*holder);
    }
    return holder->value;
}

// Counts message holders with a live value and not those kept for their limit: three message
// holders, two of them with a value, plus one single session give 3.
int MessageProviders::liveChatStreams() const
{
    int n = 0;
    for (const auto &h : _messages)
        n += h->value ? 1 : 0;
    return n + int(_single.size());
}

void MessageProviders::_scheduleRelease()
{
    // Told while the last observer is still being taken off, and maybe from inside its
    // holder's own signal: look once the event loop is back.
    if (_releasePending)
        return;
    // Several releases in one turn of the event loop share a single pass.
    _releasePending = true;
    QMetaObject::invokeMethod(this, &MessageProviders::_releaseUnobserved, Qt::QueuedConnection);
}

void MessageProviders::_releaseUnobserved()
{
    // Cleared before the sweep, so a release caused by the sweep itself can queue another pass.
    _releasePending = false;
    // A holder nobody has observed yet is kept: a page may read it before it connects.
    for (auto it = _messages.begin(); it != _messages.end();) {
        MessagesHolder &h = **it;
        if (h.value && h.value->observers() == 0)
            h.dropStream();
        // Tested after the stream is dropped, so one pass can remove both. A limit that is still
        // observed keeps its holder, and the chat reopens with the same page size.
        if (!h.value && h.limit.observers() == 0) {
            it = _messages.erase(it);
            continue;
        }
        ++it;
    }
    for (auto it = _single.begin(); it != _single.end();) {
        // erase returns the next entry, so the iterator advances only when nothing was removed.
        if ((*it)->value.observers() == 0)
            it = _single.erase(it);
        else
            ++it;
    }
}

StateProvider<UnreadCountValue> &MessageProviders::totalUnreadCountStream()
{
    if (!_unread) {
        _unread = std::make_unique<UnreadHolder>();
        // The derived total reads 0 while the stream has no value.
        connect(&_unread->value, &ProviderBase::changed, this, [this]() {
            const UnreadCountValue &v = _unread->value.value();
            totalUnreadCount.setValue(v.hasData() && v.data ? *v.data : 0);
        });
        // Built after the connection is made, so even the first value reaches totalUnreadCount.
        _buildUnread();
    }
    return _unread->value;
}

// ---- builds

void MessageProviders::_buildSessions()
{
    SessionsHolder &h = *_sessions;
    h.stream.reset();
    h.value.setValue(SessionsValue::loading());
    const std::optional<QString> user = _userId();
    // Has to come before the token connection is stored, because fresh() resets the stream and
    // would cut that connection again.
    QObject *context = h.stream.fresh();
    if (!user) {
        // Without a user the list waits for the start-up check instead of showing empty.
        h.stream.tokenConnection = connect(&_ref.authTokenProvider, &ProviderBase::changed, this, [this]() {
            // The user is tested again because a sign-in may have come first; _onUserChanged then
            // does the rebuild.
            if (_sessions && !_userId())
                _buildSessions();
        });
        // While the check is running the value stays at loading. When the token changes, the build
        // runs again and publishes an empty list if there is still no user.
        if (!_isChecking())
            h.value.setValue(SessionsValue::ofData({}));
        return;
    }
    _db().watchAllSessions(context, *user, [&h](const QList<SessionEntity> &rows) {
        h.value.setValue(SessionsValue::ofData(rows));
    });
}

void MessageProviders::_buildSessionsWithDetail(bool keepPrevious)
{
    SessionsDetailHolder &h = *_sessionsDetail;
    // The watch stops before the throttle is freed, because its delivery callback holds a bare
    // pointer to the throttle.
    h.stream.reset();
    h.throttle.reset();
    // An inactive page makes a limit change rebuild the list instead of extending a watch that has
    // ended.
    h.page = PagedWatch();
    // A new limit or keyword keeps the rows on screen until the new query answers;
    // another account's rows never stay.
    const std::optional<QList<SessionWithDetail>> previous = keepPrevious ? h.value.value().data : std::nullopt;
    h.value.setValue(SessionsWithDetailValue::loading(previous));
    const std::optional<QString> user = _userId();
    QObject *context = h.stream.fresh();
    if (!user) {
        // Drops the previous rows even when keepPrevious is set, so a signed-out list does not
        // show them.
        h.value.setValue(SessionsWithDetailValue::loading());
        h.stream.tokenConnection = connect(&_ref.authTokenProvider, &ProviderBase::changed, this, [this]() {
            if (_sessionsDetail && !_userId())
                _buildSessionsWithDetail(false);
        });
        if (!_isChecking())
            h.value.setValue(SessionsWithDetailValue::ofData({}));
        return;
    }
    // Thins out what reaches the observers, while the worker's own throttle limits how often the
    // query runs.
    h.throttle = std::make_unique<StreamThrottle<QList<SessionWithDetail>>>(
        kSessionsThrottle, [&h](const QList<SessionWithDetail> &rows) { h.value.setValue(SessionsWithDetailValue::ofData(rows)); });
    auto *throttle = h.throttle.get();
    const auto deliver = [throttle](const QList<SessionWithDetail> &rows) { throttle->add(rows); };
    // A search looks through every conversation of the account.
    if (sessionSearchKeyword.value().isEmpty())
        h.page = _db().watchSessionsPage(context, *user, sessionLimit.value(), deliver, _workerThrottle(kSessionsThrottle));
    else
        _db().watchSessionsWithDetail(context, *user, std::nullopt, deliver, _workerThrottle(kSessionsThrottle));
}

void MessageProviders::_buildMessages(MessagesHolder &h, bool keepPrevious)
{
    // A holder that exists only for its limit has nothing to fill, yet an account change still
    // visits it.
    if (!h.value)
        return;
    h.stream.reset();
    h.throttle.reset();
    // Read before the loading state replaces the value. A longer limit keeps the messages on
    // screen this way, while a change of account passes false and starts without them.
    const std::optional<QList<MessageEntity>> previous = keepPrevious ? h.value->value().data : std::nullopt;
    h.value->setValue(MessagesValue::loading(previous));
    const std::optional<QString> user = _userId();
    if (!user) {
        // Unlike the session lists, a message page does not wait for the token check and is empty
        // at once without a user.
        h.value->setValue(MessagesValue::ofData({}));
        return;
    }
    QObject *context = h.stream.fresh();
    // The throttle writes to the value directly, so it must be freed first, as dropStream does.
    StateProvider<MessagesValue> *value = h.value.get();
    h.throttle = std::make_unique<StreamThrottle<QList<MessageEntity>>>(
        kMessagesThrottle, [value](const QList<MessageEntity> &rows) { value->setValue(MessagesValue::ofData(rows)); });
    auto *throttle = h.throttle.get();
    // The limit is read once here. A later change runs the whole build again with a new watch,
    // since this page is not extended in place.
    _db().watchMessagePage(
        context, *user, h.sessionId, h.limit.value(),
        [throttle](const QList<MessageEntity> &rows) { throttle->add(rows); }, _workerThrottle(kMessagesThrottle));
}

void MessageProviders::_buildSingle(SingleHolder &h)
{
    h.stream.reset();
    h.value.setValue(SingleSessionValue::loading());
    const std::optional<QString> user = _userId();
    if (!user) {
        // Data holding nullopt means there is no such session, which observers can tell apart from
        // loading.
        h.value.setValue(SingleSessionValue::ofData(std::nullopt));
        return;
    }
    QObject *context = h.stream.fresh();
    _db().watchSingleSessionWithDetail(context, *user, h.key, [&h](const std::optional<SessionWithDetail> &row) {
        h.value.setValue(SingleSessionValue::ofData(row));
    });
}

void MessageProviders::_buildUnread()
{
    // The throttle here is on the worker's side only, so each count it delivers is published
    // directly. Without a user the count is a definite 0 rather than a lasting loading state.
    UnreadHolder &h = *_unread;
    h.stream.reset();
    h.value.setValue(UnreadCountValue::loading());
    const std::optional<QString> user = _userId();
    if (!user) {
        h.value.setValue(UnreadCountValue::ofData(0));
        return;
    }
    QObject *context = h.stream.fresh();
    // A sum over every conversation: background fills write thousands of rows after a sync.
    _db().watchTotalUnreadCount(
        context, *user, [&h](qint64 count) { h.value.setValue(UnreadCountValue::ofData(count)); },
        _workerThrottle(kSessionsThrottle));
}

// ---- accessors

MessageProviders &messageProviders(ProviderContainer &ref)
{
    // The message accessors below go through this call, so they work on the holders of the
    // container they are given.
    return ref.get<MessageProviders>();
}

StateProvider<std::optional<QList<SessionWithDetail>>> &initialSessionsProvider(ProviderContainer &ref)
{
    return sessionProviders(ref).initialSessionsProvider;
}

StateProvider<SessionsValue> &sessionsStreamProvider(ProviderContainer &ref)
{
    return messageProviders(ref).sessionsStream();
}

StateProvider<SessionsWithDetailValue> &sessionsWithDetailStreamProvider(ProviderContainer &ref)
{
    return messageProviders(ref).sessionsWithDetailStream();
}

StateProvider<int> &sessionLimitProvider(ProviderContainer &ref)
{
    return messageProviders(ref).sessionLimit;
}

StateProvider<QString> &sessionSearchKeywordProvider(ProviderContainer &ref)
{
    return messageProviders(ref).sessionSearchKeyword;
}

StateProvider<MessagesValue> &messagesStreamProvider(ProviderContainer &ref, const QString &sessionId)
{
    return messageProviders(ref).messagesStream(sessionId);
}

StateProvider<int> &messageLimitProvider(ProviderContainer &ref, const QString &sessionId)
{
    return messageProviders(ref).messageLimit(sessionId);
}

StateProvider<SingleSessionValue> &singleSessionStreamProvider(ProviderContainer &ref, const QString &key)
{
    return messageProviders(ref).singleSessionStream(key);
}

StateProvider<UnreadCountValue> &totalUnreadCountStreamProvider(ProviderContainer &ref)
{
    return messageProviders(ref).totalUnreadCountStream();
}

StateProvider<qint64> &totalUnreadCountProvider(ProviderContainer &ref)
{
    // Asking for the stream starts the watch that feeds the total. Without that call the number
    // would keep its initial value until someone else requested the stream.
    MessageProviders &p = messageProviders(ref);
    (void)p.totalUnreadCountStream();
    return p.totalUnreadCount;
}

StateProvider<bool> &isSyncingProvider(ProviderContainer &)
{
    // The container is ignored because the state belongs to the SyncService instance, so the
    // result is the same for any container.
    return SyncService::instance().isSyncingNotifier();
}
