#pragma once

#include "core/database/tables.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// What the own profile card, the personal QR card and the profile page show of the signed-in
// user, read from the profile map as the service sends it (or as built from the user row).
struct OwnProfileValues {
    QString nickname = QStringLiteral("未设置昵称");
    QString avatar;
    QString avatarFrame;
    QString shownId;
    bool premiumNumber = false;
    int memberLevel = 0; // VIP tier: 3 supreme, 2 SVIP, any other positive VIP
    int userLevel = 1;
    int crowns = 0;
    int suns = 0;
    int moons = 0;
    int stars = 0;

    // Every value from its keys, first present wins; a missing map gives every default.
    [[nodiscard]] static OwnProfileValues of(const std::optional<QJsonObject> &profile);
};

namespace OwnProfileRules {

// The map the card reads: the raw profile when there is one, else one made from the user row
// ("beautifulMark" falls back to the user id), else nothing.
[[nodiscard]] std::optional<QJsonObject> profileMap(const std::optional<QJsonObject> &raw,
                                                    const std::optional<UserEntity> &row);

enum class LevelIcon { crown, sun, moon, star };

// Far more icons than any row has room for: a count beyond it is the service's fault, and
// must not make the card draw without end.
inline constexpr int kMaxLevelIcons = 40;

// Crowns, then suns, moons and stars, as many as counted; one star when all are 0. At most
// kMaxLevelIcons, the first ones kept.
[[nodiscard]] QList<LevelIcon> levelIcons(int crowns, int suns, int moons, int stars);
[[nodiscard]] QString levelIconAsset(LevelIcon icon);
// The badge type of a VIP tier ("zhizunvip", "svip", "vip"); empty for none.
[[nodiscard]] QString tierBadge(int memberLevel);
// Days left to the next level: the level times 0.7, truncated, plus 2.
[[nodiscard]] int daysToNextLevel(int userLevel);
// The level dialog's acceleration line.
[[nodiscard]] QString accelerationText(int memberLevel);

} // namespace OwnProfileRules
