/*
 * Builds the discover tab's list from two flags and names its pictures by theme; the list is made
 * anew on each call.
 */
#include "features/discover/models/discover_entries.h"

// With both flags false all five entries appear; with both true only the first and the last
// remain.
QList<DiscoverEntry> discoverEntries(bool reviewMode, bool desktop)
{
    QList<DiscoverEntry> entries;
    entries.append({QStringLiteral("Zorvin"), QStringLiteral("zorvin"), QString::fromLatin1(kZorvinRoute), true});
    if (!reviewMode) {
        entries.append({QStringLiteral("Orvane会议"), QStringLiteral("huiyi"), QStringLiteral("/orvane_meeting"), true});
        entries.append({QStringLiteral("邀请有礼"), QStringLiteral("yaoqing"), QStringLiteral("/orvane_invite"), true});
    }
    if (!desktop)
        entries.append({QStringLiteral("扫一扫"), QStringLiteral("saomiao"), QStringLiteral("/scan_qr"), false});
    entries.append({QStringLiteral("安全学院"), QStringLiteral("anquan"), QStringLiteral("/security_academy"), true});
    return entries;
}

QString discoverIconAsset(const QString &iconKey, bool dark)
{
    // The key is part of the file name: "zorvin" gives zorvin.png in the dark theme and
    // zorvin_Light.png in the light one.
    return QStringLiteral(":/assets/images/zorvin/") + iconKey + (dark ? QStringLiteral(".png") : QStringLiteral("_Light.png"));
}

QString discoverCardBackgroundAsset(bool dark)
{
    return dark ? QStringLiteral(":/assets/images/zorvin/bar_bg.png") : QStringLiteral(":/assets/images/zorvin/bar_bg_Light.png");
}
