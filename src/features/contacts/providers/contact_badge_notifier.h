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

// A friend request or group application the sync stored: its event id and who sent it.
struct BadgeEvent {
    QString eventId;
    QString senderId;
    bool operator==(const BadgeEvent &) const = default;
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

    // The sync's raise: one per stored event that counts. An event counted live is skipped: by
    // its id, or, when its frame named none, by a frame of its kind from its sender.
    void raiseFromSync(const QList<BadgeEvent> &friendRequests, const QList<BadgeEvent> &groupApplications);

    // The event rule for one frame of the real-time stream.
    void _onFrame(const QJsonObject &frame);

private:
    // Whether this live frame was counted before (a replay); else it is remembered as counted.
    [[nodiscard]] bool _countedBefore(qint64 kind, const QString &eventId, const QString &senderId);
    // Whether the sync's event was counted live; a frame without an id answers for one event only.
    [[nodiscard]] bool _takeLive(qint64 kind, const BadgeEvent &event);
    void _forget();

    ProviderContainer &_ref;
    QMetaObject::Connection _userConnection;
    QMetaObject::Connection _subscription;
    QSet<QString> _seen;
    std::deque<QString> _seenOrder;
    // Kind and sender of the frames counted without an event id, oldest first.
    std::deque<QString> _withoutId;
};

// Reading it the first time constructs the notifier; until then a sync has none to raise.
[[nodiscard]] ContactBadgeNotifier &contactBadgeProvider(ProviderContainer &ref);
