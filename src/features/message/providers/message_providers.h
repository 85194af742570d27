#pragma once

#include "core/common/async_value.h"
#include "core/common/provider.h"
#include "core/database/conversation_store.h"
#include "core/database/database_worker.h"
#include "core/database/tables.h"
#include "features/message/providers/stream_throttle.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class ProviderContainer;
class AppDatabase;

using SessionsValue = AsyncValue<QList<SessionEntity>>;
using SessionsWithDetailValue = AsyncValue<QList<SessionWithDetail>>;
using MessagesValue = AsyncValue<QList<MessageEntity>>;
using SingleSessionValue = AsyncValue<std::optional<SessionWithDetail>>;
using UnreadCountValue = AsyncValue<qint64>;

// The conversation list, open chats and unread total as watched, throttled
// streams of the local store for the signed-in account. Each stream is rebuilt
// (old subscription and timer dropped) when the user, or one of its own limit
// or keyword holders, changes.
class MessageProviders final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSessionsThrottle{150};
    static constexpr std::chrono::milliseconds kMessagesThrottle{100};
    static constexpr int kDefaultSessionLimit = 50;
    static constexpr int kDefaultMessageLimit = 50;

    explicit MessageProviders(ProviderContainer &ref);
    ~MessageProviders() override;

    StateProvider<SessionsValue> &sessionsStream();
    StateProvider<SessionsWithDetailValue> &sessionsWithDetailStream();
    StateProvider<int> sessionLimit{kDefaultSessionLimit};
    StateProvider<QString> sessionSearchKeyword;

    StateProvider<MessagesValue> &messagesStream(const QString &sessionId);
    StateProvider<int> &messageLimit(const QString &sessionId);
    StateProvider<SingleSessionValue> &singleSessionStream(const QString &key);
    StateProvider<UnreadCountValue> &totalUnreadCountStream();
    // Follows the stream above once that exists (totalUnreadCountProvider makes sure).
    StateProvider<qint64> totalUnreadCount{0};

    // Open chats' page and conversation streams; one goes with its watch once the last
    // observer of it has gone (a chat opened once must not re-query forever).
    [[nodiscard]] int liveChatStreams() const;

private:
    struct Stream;
    struct SessionsHolder;
    struct SessionsDetailHolder;
    struct MessagesHolder;
    struct SingleHolder;
    struct UnreadHolder;

    [[nodiscard]] std::optional<QString> _userId() const;
    [[nodiscard]] bool _isChecking() const;
    [[nodiscard]] AppDatabase &_db() const;
    void _onUserChanged();

    void _buildSessions();
    void _buildSessionsWithDetail(bool keepPrevious);
    void _buildMessages(MessagesHolder &h, bool keepPrevious);
    void _buildSingle(SingleHolder &h);
    void _buildUnread();
    [[nodiscard]] WatchOptions _workerThrottle(std::chrono::milliseconds window) const;
    void _scheduleRelease();
    void _releaseUnobserved();

    ProviderContainer &_ref;
    std::optional<QString> _lastUserId;
    QMetaObject::Connection _userConnection;

    std::unique_ptr<SessionsHolder> _sessions;
    std::unique_ptr<SessionsDetailHolder> _sessionsDetail;
    QHash<QString, std::shared_ptr<MessagesHolder>> _messages;
    QHash<QString, std::shared_ptr<SingleHolder>> _single;
    std::unique_ptr<UnreadHolder> _unread;
    bool _releasePending = false;
};

[[nodiscard]] MessageProviders &messageProviders(ProviderContainer &ref);

[[nodiscard]] StateProvider<std::optional<QList<SessionWithDetail>>> &initialSessionsProvider(ProviderContainer &ref);
[[nodiscard]] StateProvider<SessionsValue> &sessionsStreamProvider(ProviderContainer &ref);
[[nodiscard]] StateProvider<SessionsWithDetailValue> &sessionsWithDetailStreamProvider(ProviderContainer &ref);
[[nodiscard]] StateProvider<int> &sessionLimitProvider(ProviderContainer &ref);
[[nodiscard]] StateProvider<QString> &sessionSearchKeywordProvider(ProviderContainer &ref);
[[nodiscard]] StateProvider<MessagesValue> &messagesStreamProvider(ProviderContainer &ref, const QString &sessionId);
[[nodiscard]] StateProvider<int> &messageLimitProvider(ProviderContainer &ref, const QString &sessionId);
[[nodiscard]] StateProvider<SingleSessionValue> &singleSessionStreamProvider(ProviderContainer &ref, const QString &key);
[[nodiscard]] StateProvider<UnreadCountValue> &totalUnreadCountStreamProvider(ProviderContainer &ref);
[[nodiscard]] StateProvider<qint64> &totalUnreadCountProvider(ProviderContainer &ref);
// The sync service's own busy flag.
[[nodiscard]] StateProvider<bool> &isSyncingProvider(ProviderContainer &ref);
