#pragma once

#include "core/common/provider.h"

#include <QString>

#include <optional>

class ProviderContainer;

using OptionalText = std::optional<QString>;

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
};

// The main page's tab: 0 conversations, 1 contacts, 2 discover, 3 me.
[[nodiscard]] StateProvider<int> &currentTabProvider(ProviderContainer &ref);
[[nodiscard]] StateProvider<OptionalText> &selectedSessionIdProvider(ProviderContainer &ref);
[[nodiscard]] StateProvider<OptionalText> &selectedContactRouteProvider(ProviderContainer &ref);
[[nodiscard]] StateProvider<OptionalText> &selectedContactIdProvider(ProviderContainer &ref);
[[nodiscard]] StateProvider<OptionalText> &selectedDiscoverRouteProvider(ProviderContainer &ref);
[[nodiscard]] StateProvider<OptionalText> &desktopDrawerRouteProvider(ProviderContainer &ref);
[[nodiscard]] StateProvider<OptionalText> &selectedMeMenuRouteProvider(ProviderContainer &ref);

// The location the contacts pane shows for a value of selectedContactRouteProvider.
[[nodiscard]] QString contactPaneLocation(const QString &value);
