#include "features/contacts/providers/contact_badge_notifier.h"

#include "core/common/provider_container.h"

#include <algorithm>

ContactBadgeState ContactBadgeState::copyWith(std::optional<int> friendRequests,
                                              std::optional<int> groupApplications) const
{
    ContactBadgeState next = *this;
    if (friendRequests)
        next.friendRequestsCount = std::max(0, *friendRequests);
    if (groupApplications)
        next.groupApplicationsCount = std::max(0, *groupApplications);
    return next;
}

ContactBadgeNotifier::ContactBadgeNotifier(ProviderContainer &)
    : StateProvider<ContactBadgeState>(ContactBadgeState{})
{
}

ContactBadgeNotifier &contactBadgeProvider(ProviderContainer &ref)
{
    return ref.get<ContactBadgeNotifier>();
}

void ContactBadgeNotifier::incrementFriendRequests(int by)
{
    setValue(value().copyWith(value().friendRequestsCount + by));
}

void ContactBadgeNotifier::incrementGroupApplications(int by)
{
    setValue(value().copyWith(std::nullopt, value().groupApplicationsCount + by));
}
