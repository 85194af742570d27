/*
 * Reduces a profile map to the values a profile display needs and derives level icons, badge and
 * texts from the numbers. profileMap picks the source first, the raw map or one built from the
 * user row under the service's key names, so OwnProfileValues::of reads both the same way. The
 * remaining functions take plain integers and keep no state.
 */
#include "features/profile/models/own_profile_values.h"

#include "core/common/json_read.h"

#include <QJsonValue>

#include <algorithm>
#include <initializer_list>

namespace {



QString firstText(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    return json::text(json::firstPresent(o, keys));
}

// A count or tier sent as a number or as decimal text; 0 for anything else.
int decimal(const QJsonObject &o, const char *key)
{
    bool ok = false;
    // Going through text lets 3 and "3" read alike. A text such as "x" fails the conversion and
    // gives 0.
    const int n = json::text(o.value(QLatin1String(key))).trimmed().toInt(&ok);
    return ok ? n : 0;
}

} // namespace

OwnProfileValues OwnProfileValues::of(const std::optional<QJsonObject> &profile)
{
    OwnProfileValues v;
    if (!profile)
        return v;
    const QJsonObject &p = *profile;
    // The guard keeps the default nickname when no name key is present; a name sent as empty text
    // does replace it.
    if (const QJsonValue name = json::firstPresent(p, {"nickName", "userName"}); json::isPresent(name))
        v.nickname = json::text(name);
    v.avatar = firstText(p, {"headImage", "avatar"});
    v.avatarFrame = firstText(p, {"avatarAccessory", "headImageAccessory", "accessory"});
    v.shownId = firstText(p, {"beautifulMark", "userId", "id"});
    // The flag counts as set for the text 1, or true in any letter case. Anything else, absence
    // included, means no premium number.
    const QString premium = json::text(p.value(QLatin1String("isBfType")));
    v.premiumNumber = premium == QLatin1String("1") || premium.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    v.memberLevel = decimal(p, "memberLevel");
    // Does not use decimal(), whose fallback is 0: an absent or unreadable level has to keep the
    // default of 1.
    if (const QJsonValue level = json::firstPresent(p, {"userLevel", "level"}); json::isPresent(level)) {
        bool ok = false;
        const int n = json::text(level).toInt(&ok);
        if (ok)
            v.userLevel = n;
    }
    v.crowns = decimal(p, "levelCrownCount");
    v.suns = decimal(p, "levelSunCount");
    v.moons = decimal(p, "levelMoonCount");
    v.stars = decimal(p, "levelStarCount");
    return v;
}

namespace OwnProfileRules {

std::optional<QJsonObject> profileMap(const std::optional<QJsonObject> &raw, const std::optional<UserEntity> &row)
{
    // The raw map wins whole, even when it is empty; nothing from the row is mixed in.
    if (raw)
        return raw;
    if (!row)
        return std::nullopt;
    // OwnProfileValues::of takes "beautifulMark" before any other id key, so an empty mark is
    // swapped for the user id here; otherwise the shown id would be blank.
    const QString mark = row->beautifulMark && !row->beautifulMark->isEmpty() ? *row->beautifulMark : row->userId;
    return QJsonObject{{QStringLiteral("nickName"), row->nickname},
                       {QStringLiteral("userName"), row->nickname},
                       {QStringLiteral("headImage"), row->avatar},
                       {QStringLiteral("beautifulMark"), mark},
                       {QStringLiteral("vipStatus"), row->vipStatus},
                       {QStringLiteral("isBfType"), QString::number(row->isBfType)},
                       {QStringLiteral("signature"), row->signature.value_or(QString())}};
}

QList<LevelIcon> levelIcons(int crowns, int suns, int moons, int stars)
{
    // Negative counts are treated like 0, so they too end in the single star.
    if (crowns <= 0 && suns <= 0 && moons <= 0 && stars <= 0)
        return {LevelIcon::star};
    QList<LevelIcon> icons;
    for (const auto &[icon, count] : {std::pair{LevelIcon::crown, crowns}, std::pair{LevelIcon::sun, suns},
                                      std::pair{LevelIcon::moon, moons}, std::pair{LevelIcon::star, stars}}) {
        // The room is worked out anew for each kind. With 38 crowns and 5 suns it is 40, then 2,
        // so two suns are kept and nothing after them. A negative count runs the inner loop zero
        // times.
        const int room = kMaxLevelIcons - int(icons.size());
        for (int i = 0; i < std::min(count, room); ++i)
            icons << icon;
    }
    return icons;
}

QString levelIconAsset(LevelIcon icon)
{
    switch (icon) {
    case LevelIcon::crown:
        return QStringLiteral(":/assets/icons/common/crown.png");
    case LevelIcon::sun:
        return QStringLiteral(":/assets/icons/common/sun.png");
    case LevelIcon::moon:
        return QStringLiteral(":/assets/icons/common/moon.png");
    case LevelIcon::star:
        // Leaves the switch so that the final return serves the star and any value outside the
        // enum.
        break;
    }
    return QStringLiteral(":/assets/icons/common/satr.png");
}

QString tierBadge(int memberLevel)
{
    if (memberLevel <= 0)
        return {};
    return memberLevel == 3 ? QStringLiteral("zhizunvip") : memberLevel == 2 ? QStringLiteral("svip") : QStringLiteral("vip");
}

int daysToNextLevel(int userLevel)
{
    // The cast applies to the product before 2 is added: level 5 gives 3.5, cut to 3, so 5 days;
    // level 1 gives 2.
    return int(userLevel * 0.7) + 2;
}

QString accelerationText(int memberLevel)
{
    return memberLevel >= 1 ? QStringLiteral("\u26A1\uFE0F VIP用户3倍加速中") : QStringLiteral("\u26A1\uFE0F 升级加速中");
}

} // namespace OwnProfileRules
