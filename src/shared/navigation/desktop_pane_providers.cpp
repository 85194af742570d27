/*
 * Gives access to the desktop's tab and pane selections, which live together in one
 * DesktopPaneProviders object taken from the container. The accessors return references into that
 * object, so callers with the same container read and change the same state. resetDesktopPanes()
 * puts the selections back to their start, and contactPaneLocation() turns a contact selection
 * into a location a pane can open.
 */
#include "shared/navigation/desktop_pane_providers.h"

#include "core/common/provider_container.h"

#include <QUrl>

namespace {
DesktopPaneProviders &panes(ProviderContainer &ref)
{
    return ref.get<DesktopPaneProviders>();
}
} // namespace

StateProvider<int> &currentTabProvider(ProviderContainer &ref) { return panes(ref).currentTab; }
StateProvider<OptionalText> &selectedSessionIdProvider(ProviderContainer &ref) { return panes(ref).selectedSessionId; }
StateProvider<OptionalText> &selectedContactRouteProvider(ProviderContainer &ref) { return panes(ref).selectedContactRoute; }
StateProvider<OptionalText> &selectedContactIdProvider(ProviderContainer &ref) { return panes(ref).selectedContactId; }
StateProvider<OptionalText> &selectedDiscoverRouteProvider(ProviderContainer &ref) { return panes(ref).selectedDiscoverRoute; }
StateProvider<OptionalText> &desktopDrawerRouteProvider(ProviderContainer &ref) { return panes(ref).desktopDrawerRoute; }
StateProvider<OptionalText> &selectedMeMenuRouteProvider(ProviderContainer &ref) { return panes(ref).selectedMeMenuRoute; }
StateProvider<std::optional<ChatLocateTarget>> &chatLocateTargetProvider(ProviderContainer &ref)
{
    return panes(ref).chatLocateTarget;
}

void resetDesktopPanes(ProviderContainer &ref)
{
    // Eight separate writes, one for each accessor above: a selection added there needs its line
    // here, or it outlives the reset. The tab goes back to 0 last, after the panes are emptied.
    DesktopPaneProviders &p = panes(ref);
    p.chatLocateTarget.setValue(std::nullopt);
    p.desktopDrawerRoute.setValue(std::nullopt);
    p.selectedSessionId.setValue(std::nullopt);
    p.selectedContactId.setValue(std::nullopt);
    p.selectedContactRoute.setValue(std::nullopt);
    p.selectedDiscoverRoute.setValue(std::nullopt);
    p.selectedMeMenuRoute.setValue(std::nullopt);
    p.currentTab.setValue(0);
}

QString contactPaneLocation(const QString &value)
{
    static const QString profile = QStringLiteral("user_profile:");
    static const QString group = QStringLiteral("group_info:");
    // Ids become part of a location: encode them so they cannot add query keys.
    if (value.startsWith(profile))
        return QStringLiteral("/user_profile?isSelf=false&id=")
            + QString::fromUtf8(QUrl::toPercentEncoding(value.mid(profile.size())));
    // "group_info:7" becomes "/group_info?id=7", and an id "a&b" becomes "a%26b", so it stays one
    // value.
    if (value.startsWith(group))
        return QStringLiteral("/group_info?id=") + QString::fromUtf8(QUrl::toPercentEncoding(value.mid(group.size())));
    // Other values are taken as paths and only get a leading slash if they lack one: "friends"
    // becomes "/friends", "/friends" stays, and an empty value gives "/".
    return value.startsWith(QLatin1Char('/')) ? value : QLatin1Char('/') + value;
}
