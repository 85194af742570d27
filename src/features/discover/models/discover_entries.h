#pragma once

#include <QList>
#include <QString>

// One line of the discover tab: where it leads and whether the desktop shows it in the pane.
struct DiscoverEntry {
    QString title;
    QString iconKey;
    QString route;
    bool desktopSupported = true;

    bool operator==(const DiscoverEntry &) const = default;
};

inline constexpr const char *kZorvinRoute = "/zorvin";

// The entries in their order: review mode hides meetings and invitations, and scanning
// is offered only on a narrow window.
[[nodiscard]] QList<DiscoverEntry> discoverEntries(bool reviewMode, bool desktop);

// The bundled pictures of the tab, by theme.
[[nodiscard]] QString discoverIconAsset(const QString &iconKey, bool dark);
[[nodiscard]] QString discoverCardBackgroundAsset(bool dark);
