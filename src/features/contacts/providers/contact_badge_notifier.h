#pragma once

#include "core/common/provider.h"

#include <QPointer>

#include <optional>

// The contacts tab's badge: pending friend requests and group applications.
struct ContactBadgeState {
    int friendRequestsCount = 0;
    int groupApplicationsCount = 0;

    // Counters never go below 0.
    [[nodiscard]] ContactBadgeState copyWith(std::optional<int> friendRequests = std::nullopt,
                                             std::optional<int> groupApplications = std::nullopt) const;
    [[nodiscard]] int total() const { return friendRequestsCount + groupApplicationsCount; }
    bool operator==(const ContactBadgeState &) const = default;
};

// The state holder behind the contacts badge. The newest instance is the one
// the syncs raise; older ones keep their state but stop being found.
class ContactBadgeNotifier final : public StateProvider<ContactBadgeState> {
public:
    explicit ContactBadgeNotifier(QObject *parent = nullptr);

    // The most recently constructed notifier still alive, or nullptr.
    [[nodiscard]] static ContactBadgeNotifier *latest();

    void incrementFriendRequests(int by = 1);
    void incrementGroupApplications(int by = 1);
};
