#pragma once

#include "core/common/provider.h"

#include <QString>

#include <optional>

class ProviderContainer;

using OptionalText = std::optional<QString>;

// A message the chat of that session is to open at: a search hit on desktop
// windows, where the pane, not a route, shows the chat.
struct ChatLocateTarget {
    QString sessionId;
    QString messageId;
    bool operator==(const ChatLocateTarget &) const = default;
};

// What the desktop panes show; process-wide, absent at first, kept across tab switches.
struct DesktopPaneProviders {
    explicit DesktopPaneProviders(ProviderContainer &) {}

    StateProvider<int> currentTab{0};
    StateProvider<OptionalText> selectedSessionId;
    StateProvider<OptionalText> selectedContactRoute;
    StateProvider<OptionalText> selectedContactId;
    StateProvider<OptionalText> selectedDiscoverRoute;
    StateProvider<OptionalText> desktopDrawerRoute;
    StateProvider<OptionalText> selectedMeMenuRoute;
    StateProvider<std::optional<ChatLocateTarget>> chatLocateTarget;
};

// The main page's tab: 0 conversations, 1 contacts, 2 discover, 3 me.
[[nodiscard]] StateProvider<int> &currentTabProvider(ProviderContainer &ref);
[[nodiscard]] StateProvider<OptionalText> &selectedSessionIdProvider(ProviderContainer &ref);
[[nodiscard]] StateProvider<OptionalText> &selectedContactRouteProvider(ProviderContainer &ref);
[[nodiscard]] StateProvider<OptionalText> &selectedContactIdProvider(ProviderContainer &ref);
[[nodiscard]] StateProvider<OptionalText> &selectedDiscoverRouteProvider(ProviderContainer &ref);
[[nodiscard]] StateProvider<OptionalText> &desktopDrawerRouteProvider(ProviderContainer &ref);
[[nodiscard]] StateProvider<OptionalText> &selectedMeMenuRouteProvider(ProviderContainer &ref);
// Set before the session is selected; the chat of that session takes it and clears it.
[[nodiscard]] StateProvider<std::optional<ChatLocateTarget>> &chatLocateTargetProvider(ProviderContainer &ref);

// Back to nothing selected on the first tab: what an account leaves when it signs out.
void resetDesktopPanes(ProviderContainer &ref);

// The location the contacts pane shows for a value of selectedContactRouteProvider.
[[nodiscard]] QString contactPaneLocation(const QString &value);
