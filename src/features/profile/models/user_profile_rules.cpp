/*
 * Reads a user profile held as a loose JSON map, with a fallback wherever a key may be missing.
 * mergedProfile flattens a lookup reply, and applyFriendRow writes the local row over the result,
 * so it has to run after the merge for the row's values to stand. The readers then take names,
 * ids, pictures and the VIP tier from that map without changing it. Strip pictures come from
 * separate post records, and the session id from two id texts.
 */
#include "features/profile/models/user_profile_rules.h"

#include "core/common/json_read.h"
#include "core/common/session_id_util.h"
#include "features/discover/models/poster_records.h"

#include <QJsonValue>

#include <initializer_list>

namespace UserProfileRules {

namespace {




QString firstText(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    return json::text(json::firstPresent(o, keys));
}

} // namespace

void safeMerge(QJsonObject &target, const QJsonObject &source)
{
    for (auto it = source.begin(); it != source.end(); ++it) {
        const QJsonValue v = it.value();
        if (!json::isPresent(v))
            continue;
        // Only a text of length zero is held back; 0, false and an empty object do overwrite.
        // Merging {"a":"","b":"","c":null} into {"a":"x"} gives {"a":"x","b":""}.
        const bool empty = (v.isString() && v.toString().isEmpty());
        if (empty && target.contains(it.key()))
            continue;
        target.insert(it.key(), v);
    }
}

QJsonObject mergedProfile(const QJsonObject &reply)
{
    QJsonObject profile = reply;
    // The order sets the priority: a later map overwrites an earlier one, so a "nickName" in
    // "friend" beats the one in "data".
    for (const char *nested : {"data", "user", "friend"}) {
        // Read from reply and not from the growing profile, so a "user" map nested inside "data"
        // is not unfolded in its turn.
        const QJsonValue v = reply.value(QLatin1String(nested));
        if (v.isObject())
            safeMerge(profile, v.toObject());
    }
    return profile;
}

void applyFriendRow(QJsonObject &profile, const FriendEntity &row)
{
    profile.insert(QStringLiteral("vipStatus"), row.vipStatus);
    // Written as well because vipLevel looks at "memberLevel" before "vipStatus"; a tier from the
    // service would otherwise outrank the row.
    profile.insert(QStringLiteral("memberLevel"), row.vipStatus);
    profile.insert(QStringLiteral("isBfType"), row.isBfType);
    // Without a mark in the row a null is written rather than nothing, which clears the service's
    // mark and lets shownId fall back to the target id.
    profile.insert(QStringLiteral("beautifulMark"), row.beautifulMark ? QJsonValue(*row.beautifulMark) : QJsonValue());
}

QString shownName(const QJsonObject &profile, bool isFriend)
{
    if (isFriend) {
        const QString remark = json::text(profile.value(QLatin1String("remarkNickName")));
        if (!remark.isEmpty())
            return remark;
    }
    if (const QJsonValue name = json::firstPresent(profile, {"showNickName", "nickName", "userName"}); json::isPresent(name))
        return json::text(name);
    return QStringLiteral("加载中...");
}

QString signatureText(const QJsonObject &profile)
{
    const QJsonValue v = profile.value(QLatin1String("signature"));
    return !json::isPresent(v) ? QStringLiteral("TA还没有个性签名") : json::text(v);
}

QString targetId(const QJsonObject &profile, const QString &pageId)
{
    const QJsonValue id = profile.value(QLatin1String("id"));
    return !json::isPresent(id) ? pageId : json::text(id);
}

QString shownId(const QJsonObject &profile, const QString &target)
{
    const QString mark = json::text(profile.value(QLatin1String("beautifulMark")));
    return mark.isEmpty() ? target : mark;
}

QString avatarOf(const QJsonObject &profile)
{
    return firstText(profile, {"headImage", "avatar"});
}

QString frameOf(const QJsonObject &profile)
{
    return firstText(profile, {"avatarAccessory", "headImageAccessory", "accessory", "avatarFrame", "pendant", "pendantUrl"});
}

int vipLevel(const QJsonObject &profile)
{
    bool ok = false;
    int level = firstText(profile, {"memberLevel", "vipStatus", "vipLevel"}).trimmed().toInt(&ok);
    if (!ok)
        level = 0;
    // A 0 here may be sent, absent or unreadable, and in each case the tier's name gets a chance
    // to decide.
    if (level != 0)
        return level;
    const QString name = json::text(profile.value(QLatin1String("memberLevelName")));
    if (name.contains(QStringLiteral("至尊")))
        return 3;
    // Tested before VIP because SVIP contains those letters; in the other order an SVIP name would
    // give 1.
    if (name.contains(QStringLiteral("SVIP")))
        return 2;
    if (name.contains(QStringLiteral("VIP")))
        return 1;
    return 0;
}

bool stripAllowed(bool isSelf, bool isFriend, const QJsonObject &profile)
{
    if (isSelf)
        return true;
    if (isFriend) {
        // Absence works in opposite ways in the two branches: without its key a friend's strip
        // shows and a stranger's stays hidden. The number 1 or the text true does not count as the
        // boolean in either.
        const QJsonValue hide = profile.value(QLatin1String("noAllowHimLook"));
        return !(hide.isBool() && hide.toBool());
    }
    const QJsonValue show = profile.value(QLatin1String("allowStrangerViewRecentTen"));
    return show.isBool() && show.toBool();
}

QStringList stripPictures(const QJsonArray &records)
{
    QStringList pictures;
    for (const QJsonValue &record : records) {
        // Counts pictures and not records, so posts without images do not use up the four places.
        if (pictures.size() >= kStripPictures)
            break;
        const QStringList images = PosterDTO::fromJson(record.toObject()).images();
        // first() must not be called on an empty list, so such a post is skipped before the next
        // step.
        if (images.isEmpty())
            continue;
        // Trimmed so that a trailing blank cannot hide the extension from the test below. A name
        // ending in .mp4 gets the snapshot query appended, while .MP4 is kept as it is.
        QString first = images.first().trimmed();
        // Case-sensitive, as the storage names its videos.
        if (first.endsWith(QLatin1String(".mp4")) || first.endsWith(QLatin1String(".avi")) || first.endsWith(QLatin1String(".mov")))
            first += QStringLiteral("?x-oss-process=video/snapshot,t_10,f_jpg");
        pictures << first;
    }
    return pictures;
}

std::optional<QString> privateSessionId(const QString &me, const QString &target)
{
    const std::optional<qint64> a = SessionIdUtil::positiveId(me);
    const std::optional<qint64> b = SessionIdUtil::positiveId(target);
    if (!a || !b)
        return std::nullopt;
    // Putting the smaller id first gives both sides the same session: 9 with 4 and 4 with 9 are
    // both p2p_4_9. The comparison is numeric, so 10 and 9 give p2p_9_10, where comparing texts
    // would put 10 first.
    return QStringLiteral("p2p_%1_%2").arg(std::min(*a, *b)).arg(std::max(*a, *b));
}

bool isOfficial(const QString &targetId)
{
    return targetId == QLatin1String("2");
}

int addFriendSource(int source)
{
    return source >= 1 && source <= 4 ? source : 1;
}

} // namespace UserProfileRules
