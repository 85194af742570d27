#pragma once

#include "core/common/provider.h"

#include <optional>

class ProviderContainer;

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

// The state holder behind the contacts badge, one per container.
class ContactBadgeNotifier final : public StateProvider<ContactBadgeState> {
public:
    explicit ContactBadgeNotifier(ProviderContainer &ref);

    void incrementFriendRequests(int by = 1);
    void incrementGroupApplications(int by = 1);
};

// Reading it the first time constructs the notifier; until then a sync has none to raise.
[[nodiscard]] ContactBadgeNotifier &contactBadgeProvider(ProviderContainer &ref);
