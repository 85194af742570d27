#pragma once

#include "core/common/provider.h"

#include <QJsonObject>
#include <QMetaObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>

class ProviderContainer;

// The contacts tab's badge: pending friend requests and group applications.
struct ContactBadgeState {
    qint64 friendRequestsCount = 0;
    qint64 groupApplicationsCount = 0;

    // Counters never go below 0.
    [[nodiscard]] ContactBadgeState copyWith(std::optional<qint64> friendRequests = std::nullopt,
                                             std::optional<qint64> groupApplications = std::nullopt) const;
    [[nodiscard]] qint64 total() const { return friendRequestsCount + groupApplicationsCount; }
    bool operator==(const ContactBadgeState &) const = default;
};

// The badge text of a count: empty at 0 and below, "99+" from 100 on.
[[nodiscard]] QString contactBadgeText(qint64 count);

// The state holder behind the contacts badge. Counts the friend-request and
// group-application events of the real-time stream as they arrive and is
// raised by the sync for those that came while the client was away.
class ContactBadgeNotifier final : public StateProvider<ContactBadgeState> {
public:
    // Live event ids remembered so that the next sync does not count them again.
    static constexpr int kSeenEventIds = 256;

    explicit ContactBadgeNotifier(ProviderContainer &ref);
    ~ContactBadgeNotifier() override;

    void incrementFriendRequests();
    void decrementFriendRequests();
    void clearFriendRequests();
    void incrementGroupApplications();
    void decrementGroupApplications();
    void clearGroupApplications();

    // The sync's raise: one id per stored event that counts; an id already counted live is skipped.
    void raiseFromSync(const QStringList &friendRequestEventIds, const QStringList &groupApplicationEventIds);

    // The event rule for one frame of the real-time stream.
    void _onFrame(const QJsonObject &frame);

private:
    [[nodiscard]] bool _seenLive(const QString &eventId) const { return _seen.contains(eventId); }
    void _rememberLive(const QString &eventId);

    ProviderContainer &_ref;
    QMetaObject::Connection _userConnection;
    QMetaObject::Connection _subscription;
    QSet<QString> _seen;
    std::deque<QString> _seenOrder;
};

// Reading it the first time constructs the notifier; until then a sync has none to raise.
[[nodiscard]] ContactBadgeNotifier &contactBadgeProvider(ProviderContainer &ref);
