/*
 * Turns the service's JSON about users, groups and friend requests into plain values a widget can
 * draw. keptEntries filters a search answer, hitOf makes a SearchHit of one entry, and subtitleOf
 * picks that hit's second line; cardOf does the same work for a single user's card. Both builders
 * call vipLevelOf before vipBadgeOf, because the badge depends on the level. requestRowOf reads a
 * friend request, and its status then decides the row's right-hand side through requestSideOf and
 * requestSideText. The functions keep no state between calls.
 */
#include "features/contacts/widgets/add_friend_rows.h"

#include "core/common/json_read.h"
#include "shared/widgets/vip_name_text.h"

namespace add_friend_rows {

namespace {

// The order of the keys is their priority: an earlier spelling wins when an object carries
// several.
QString firstText(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    return json::text(json::firstPresent(o, keys));
}

} // namespace

// Entries are kept whole and in the answer's order, so a caller can still read their type and
// nested objects. Elements that are not objects are dropped.
QJsonArray keptEntries(const QJsonArray &answer, const QString &myId)
{
    QJsonArray kept;
    for (const QJsonValue &v : answer) {
        if (!v.isObject())
            continue;
        const QJsonObject entry = v.toObject();
        const QJsonValue user = entry.value(QStringLiteral("user"));
        // A user entry carries its id inside "user". Where that is missing, the entry's own "id"
        // is compared with myId instead.
        const QJsonValue userId = user.isObject() ? user.toObject().value(QStringLiteral("id")) : QJsonValue();
        const QString identity = json::isPresent(userId) ? json::text(userId) : json::text(entry.value(QStringLiteral("id")));
        if (identity == myId)
            continue;
        kept.append(entry);
    }
    return kept;
}

int exactType(const QJsonObject &entry)
{
    const QJsonValue type = entry.value(QStringLiteral("type"));
    // A type sent as the string "1" gives 0 here, while hitOf reads types more loosely to choose
    // what to draw.
    return json::isInteger(type) ? int(type.toInteger()) : 0;
}

int vipLevelOf(const QJsonObject &user)
{
    int level = int(json::toInt(json::firstPresent(user, {"memberLevel", "vipStatus", "vipLevel"})));
    const QString name = json::text(user.value(QStringLiteral("memberLevelName")));
    // The level's name is consulted just for a level of 0, so a non-zero number from the service
    // is never overruled by its wording.
    if (level == 0 && !name.isEmpty()) {
        // The order of these tests matters: "SVIP" contains "VIP", so testing the shorter word
        // first would turn level 2 into level 1.
        if (name.contains(QStringLiteral("至尊")))
            level = 3;
        else if (name.contains(QStringLiteral("SVIP")))
            level = 2;
        else if (name.contains(QStringLiteral("VIP")))
            level = 1;
    }
    return level;
}

// Levels 1 to 3 settle the badge alone. For any other level a user can still earn "vip" through
// the flags below, while a group gets no badge.
QString vipBadgeOf(int level, const QJsonObject &user, bool isUser)
{
    if (level == 3)
        return QStringLiteral("zhizunvip");
    if (level == 2)
        return QStringLiteral("svip");
    if (level == 1)
        return QStringLiteral("vip");
    if (!isUser)
        return {};
    const QJsonValue isVip = user.value(QStringLiteral("isVIP"));
    const QJsonValue status = user.value(QStringLiteral("vipStatus"));
    // The flag may come as a boolean, a number or a string, so each form is matched by its type. A
    // "vipStatus" of "1", 1 or true counts; "true" as a string does not.
    const bool flagged = (isVip.isBool() && isVip.toBool()) || (status.isString() && status.toString() == QLatin1String("1"))
        || (json::isInteger(status) && status.toInteger() == 1) || (status.isBool() && status.toBool());
    return flagged ? QStringLiteral("vip") : QString();
}

SearchHit hitOf(const QJsonObject &entry)
{
    SearchHit h;
    const QJsonValue type = entry.value(QStringLiteral("type"));
    // An entry without a type is taken for a user, so answers that list users alone need not say
    // so.
    h.isUser = !json::isPresent(type) || json::toInt(type, 1) == 1;
    // If the nested object is missing, toObject() gives an empty one, and the reads below fall
    // back to their placeholders and defaults instead of failing.
    const QJsonObject m = entry.value(h.isUser ? QStringLiteral("user") : QStringLiteral("group")).toObject();
    if (h.isUser) {
        const QJsonValue name = json::firstPresent(m, {"nickName", "userName"});
        h.name = json::isPresent(name) ? json::text(name) : QStringLiteral("未知用户");
        h.avatar = json::text(m.value(QStringLiteral("headImage")));
        h.frame = firstText(m, {"avatarAccessory", "headImageAccessory", "accessory"});
        h.phone = json::text(m.value(QStringLiteral("phone")));
        h.email = json::text(m.value(QStringLiteral("email")));
        h.id = firstText(m, {"id", "userId"});
        const QJsonValue banned = m.value(QStringLiteral("isBanned"));
        // Just a real boolean true bans the hit; a number or a string in "isBanned" leaves it
        // false.
        h.banned = banned.isBool() && banned.toBool();
        h.deregistered = json::toInt(m.value(QStringLiteral("status"))) == 1;
        h.isLiang = VipNameText::checkIsLiang(m.value(QStringLiteral("isBfType")).toVariant());
        h.vipLevel = vipLevelOf(m);
        // By the reserved id only: a name is something anyone can choose.
        h.official = h.id == kOfficialId;
    } else {
        const QJsonValue name = json::firstPresent(m, {"showGroupName", "name"});
        h.name = json::isPresent(name) ? json::text(name) : QStringLiteral("未知群聊");
        h.avatar = firstText(m, {"headImageThumb", "headImage"});
        h.id = firstText(m, {"id", "groupId"});
    }
    h.premium = json::text(m.value(QStringLiteral("beautifulMark")));
    // The prefix is removed from a copy, so h.id keeps it: an id of "group_12" is shown as "12".
    h.displayId = QString(h.id).remove(QStringLiteral("group_"));
    // Must come after vipLevel is set. A group's level stays 0 and isUser is false, so its badge
    // is empty.
    h.vipBadge = vipBadgeOf(h.vipLevel, m, h.isUser);
    return h;
}

// The line shows the field the user searched by, when the whole box text equals it. With phone
// "555", the text "555" shows the phone, but "55" or "555 " shows the ID line.
QString subtitleOf(const SearchHit &hit, const QString &searchText)
{
    // Without the check for an empty phone, an empty box would match a hit that has none and show
    // a label with no value.
    if (!hit.phone.isEmpty() && searchText == hit.phone)
        return QStringLiteral("手机: ") + hit.phone;
    if (!hit.email.isEmpty() && searchText == hit.email)
        return QStringLiteral("邮箱: ") + hit.email;
    return QStringLiteral("ID: ") + (hit.premium.isEmpty() ? hit.displayId : hit.premium);
}

QString noDataTip(bool hasSearched, bool noResult, const QString &lastKeyword)
{
    if (hasSearched && noResult && !lastKeyword.isEmpty())
        return QStringLiteral("未搜索到与'") + lastKeyword + QStringLiteral("'相关的用户/群聊");
    return QStringLiteral("搜索用户ID或靓号添加Kesto友/群");
}

TargetCard cardOf(const QJsonObject &user)
{
    TargetCard c;
    const QJsonValue head = user.value(QStringLiteral("headImage"));
    // Records that the picture is absent before json::text reduces it to a string, which could no
    // longer tell that apart from an empty address.
    c.seeded = !json::isPresent(head);
    c.avatar = json::text(head);
    const QJsonValue seed = user.value(QStringLiteral("avatarSeed"));
    c.seed = json::isPresent(seed) ? json::text(seed) : kDefaultAvatarSeed;
    c.frame = firstText(user, {"avatarAccessory", "headImageAccessory", "accessory"});
    const QJsonValue name = json::firstPresent(user, {"nickName", "userName", "name"});
    c.name = json::isPresent(name) ? json::text(name) : QStringLiteral("Orvane用户");
    c.id = firstText(user, {"id", "userId"});
    c.premium = firstText(user, {"beautifulMark", "beautiful_mark"});
    // A present "sex" decides alone, with 0 as female and other numbers as male. Otherwise
    // "gender" must be exactly "female" to clear the flag, so a user with neither field is drawn
    // as male.
    const QJsonValue sex = user.value(QStringLiteral("sex"));
    if (json::isPresent(sex))
        c.male = json::toInt(sex) != 0;
    else
        c.male = user.value(QStringLiteral("gender")).toString() != QLatin1String("female");
    c.isLiang = VipNameText::checkIsLiang(user.value(QStringLiteral("isBfType")).toVariant());
    c.vipLevel = vipLevelOf(user);
    c.vipBadge = vipBadgeOf(c.vipLevel, user, true);
    c.official = c.id == kOfficialId;
    const QJsonValue level = json::firstPresent(user, {"userLevel", "level"});
    // The level stays text because it is shown as sent; a user without one is shown at level 1.
    c.level = json::isPresent(level) ? json::text(level) : QStringLiteral("1");
    c.crowns = int(json::toInt(user.value(QStringLiteral("levelCrownCount"))));
    c.suns = int(json::toInt(user.value(QStringLiteral("levelSunCount"))));
    c.moons = int(json::toInt(user.value(QStringLiteral("levelMoonCount"))));
    c.stars = int(json::toInt(user.value(QStringLiteral("levelStarCount"))));
    return c;
}

QStringList levelIcons(int crowns, int suns, int moons, int stars)
{
    // The service's counts are small; a wild one must not fill the card with icons.
    constexpr int kMaxEach = 10;
    QStringList icons;
    const std::pair<int, const char *> kinds[] = {{crowns, "crown"}, {suns, "sun"}, {moons, "moon"}, {stars, "satr"}};
    for (const auto &[count, name] : kinds) {
        // A negative count runs the loop zero times and a count of 25 stops at 10. Counts of 0, 2,
        // 1, 0 give sun, sun, moon.
        for (int i = 0; i < qMin(count, kMaxEach); ++i)
            icons << QString::fromLatin1(name);
    }
    if (icons.isEmpty())
        icons << QStringLiteral("satr");
    return icons;
}

// A readable "status" wins over "handlerType". One that is present but holds no integer is
// skipped, and the handler then decides: 1 becomes 2 (agreed), 2 and 3 become 3 (rejected),
// anything else 1 (waiting).
int requestStatus(const QJsonObject &request)
{
    const QJsonValue status = request.value(QStringLiteral("status"));
    if (json::isPresent(status)) {
        if (json::isInteger(status))
            return int(status.toInteger());
        if (const std::optional<qint64> n = json::intOf(status))
            return int(*n);
    }
    const QJsonValue handler = request.value(QStringLiteral("handlerType"));
    if (!json::isPresent(handler))
        return 1;
    const qint64 h = json::toInt(handler);
    if (h == 1)
        return 2;
    if (h == 2 || h == 3)
        return 3;
    return 1;
}

// The sent flag picks which party's fields are read, so the row shows the other person in both
// tabs: the receiver of a sent request, the sender of a received one.
RequestRow requestRowOf(const QJsonObject &request, bool sent)
{
    RequestRow r;
    r.requestId = json::text(request.value(QStringLiteral("id")));
    r.otherId = json::text(request.value(sent ? QStringLiteral("recvId") : QStringLiteral("sendId")));
    const QJsonValue name = sent ? json::firstPresent(request, {"recvNickName", "recvName"})
                                 : json::firstPresent(request, {"sendNickName", "sendName"});
    r.name = json::isPresent(name) ? json::text(name) : QStringLiteral("未知用户");
    r.avatar = json::text(request.value(sent ? QStringLiteral("recvHeadImage") : QStringLiteral("sendHeadImage")));
    r.remark = json::text(request.value(QStringLiteral("remark")));
    // An empty remark is replaced by a sentence that fits the direction, so the row's text line is
    // not blank.
    if (r.remark.isEmpty())
        r.remark = sent ? QStringLiteral("您请求添加对方为好友") : QStringLiteral("对方请求添加您为好友");
    r.status = requestStatus(request);
    return r;
}

RequestSide requestSideOf(int status, bool sent, bool processing)
{
    // A status label wins over the spinner: an approval's sync may still run.
    if (status == 2)
        return RequestSide::agreed;
    if (status == 3)
        return RequestSide::rejected;
    // A sent request with an unfamiliar status, say 0, can no longer be recalled and shows the
    // waiting label. A received one goes on to the spinner or its two buttons.
    if (sent && status != 1)
        return RequestSide::waiting;
    if (processing)
        return RequestSide::spinner;
    return sent ? RequestSide::recall : RequestSide::approveReject;
}

QString requestSideText(RequestSide side)
{
    // The sides without text are listed instead of using a default, so a compiler can warn when a
    // new side is not handled here.
    switch (side) {
    case RequestSide::agreed:
        return QStringLiteral("已同意");
    case RequestSide::rejected:
        return QStringLiteral("已拒绝");
    case RequestSide::waiting:
        return QStringLiteral("等待验证");
    case RequestSide::approveReject:
    case RequestSide::recall:
    case RequestSide::spinner:
        break;
    }
    return {};
}

} // namespace add_friend_rows
