#pragma once

#include "core/common/provider.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QMetaObject>
#include <QString>

#include <optional>

class ProviderContainer;

// The moments-notice badge: unread notices about the user's posts, and whether the
// Discover tab and the feed have been seen since the count last went up.
struct ZorvinBadgeState {
    int count = 0;
    bool hasVisitedTab = false;
    bool hasVisitedPage = false;

    // The count is kept.
    [[nodiscard]] ZorvinBadgeState copyWith(std::optional<bool> hasVisitedTab = {},
                                            std::optional<bool> hasVisitedPage = {}) const;
    bool operator==(const ZorvinBadgeState &) const = default;
};

// The badge text of a count: empty at 0 and below, "99+" from 100 on.
[[nodiscard]] QString zorvinBadgeText(int count);

// Counts the moments notices of the real-time stream and re-reads the service's
// count whenever another user becomes signed in.
class ZorvinBadgeNotifier final : public StateProvider<ZorvinBadgeState> {
public:
    explicit ZorvinBadgeNotifier(ProviderContainer &ref);
    ~ZorvinBadgeNotifier() override;

    void increment();
    // A failure leaves the state as it was.
    QCoro::Task<> refresh();
    void clear();
    void markDiscoverTabVisited();
    void markZorvinPageVisited();

    // The notice rule for one frame of the real-time stream.
    void _onFrame(const QJsonObject &frame);

private:
    friend StateProvider<int> &zorvinUnreadCountProvider(ProviderContainer &ref);
    friend StateProvider<bool> &showDiscoverTabBadgeProvider(ProviderContainer &ref);
    friend StateProvider<bool> &showZorvinItemBadgeProvider(ProviderContainer &ref);

    [[nodiscard]] std::optional<QString> _userId() const;
    void _onUserChanged();
    void _updateDerived();

    ProviderContainer &_ref;
    std::optional<QString> _lastUserId;
    QMetaObject::Connection _userConnection;
    QMetaObject::Connection _subscription;
    // Follow the state; only _updateDerived writes them.
    StateProvider<int> _unreadCount{0};
    StateProvider<bool> _showTabBadge{false};
    StateProvider<bool> _showItemBadge{false};
};

// Reading it the first time constructs the notifier, which then fetches the signed-in user's count.
[[nodiscard]] ZorvinBadgeNotifier &zorvinBadgeProvider(ProviderContainer &ref);
// The state's count.
[[nodiscard]] StateProvider<int> &zorvinUnreadCountProvider(ProviderContainer &ref);
// A count of at least 1 and the Discover tab not shown since it went up.
[[nodiscard]] StateProvider<bool> &showDiscoverTabBadgeProvider(ProviderContainer &ref);
// A count of at least 1 and the feed not opened since it went up.
[[nodiscard]] StateProvider<bool> &showZorvinItemBadgeProvider(ProviderContainer &ref);
