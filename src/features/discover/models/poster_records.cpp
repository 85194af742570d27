/*
 * Reads posts, their comments and their pages from the service's JSON and writes them out again.
 * Single values go through small helpers that look up one key and leave the conversion to the json
 * functions. Lists go through recordsAt(), which calls the record's own fromJson(), so a page
 * reads its posts, a post its comments and a comment its children; arrayOf() takes the same path
 * for writing. A few post values may sit under several keys or in a nested user object, and which
 * one counts is settled once, while reading.
 */
#include "features/discover/models/poster_records.h"

#include "core/common/json_read.h"

#include <QJsonArray>
#include <QJsonValue>

namespace {

QString textAt(const QJsonObject &json, const char *key)
{
    return json::text(json.value(QLatin1String(key)));
}

qint64 countAt(const QJsonObject &json, const char *key)
{
    return json::toInt(json.value(QLatin1String(key)));
}

// Record needs a static fromJson(). For PosterComment this closes a loop, since its fromJson()
// comes back here for "children"; the recursion ends at a comment that has none.
template<typename Record>
QList<Record> recordsAt(const QJsonObject &json, const char *key)
{
    const QString name = QLatin1String(key);
    QList<Record> out;
    for (const QJsonObject &o : json::recordsOf(json.value(name), name))
        out << Record::fromJson(o);
    return out;
}

// The counterpart of recordsAt(). No records give an empty array, so the key is still written and
// still holds a list.
template<typename Record>
QJsonArray arrayOf(const QList<Record> &records)
{
    QJsonArray out;
    for (const Record &r : records)
        out.append(r.toJson());
    return out;
}

// The first present key decides, even when its text is empty.
std::optional<QString> avatarFrameOf(const QJsonObject &json)
{
    const QJsonValue v = json::firstPresent(
        json, {"avatarAccessory", "headImageAccessory", "accessory", "avatarFrame", "pendant", "pendantUrl"});
    const QString url = json::text(v);
    // An empty text counts as no frame, so a frame that is set is never empty.
    if (url.isEmpty())
        return std::nullopt;
    return url;
}

qint64 vipLevelOf(const QJsonObject &json, const QJsonObject &user)
{
    // A level present on the post hides the user's. If it comes to 0, the level names decide next,
    // not the user's level: memberLevel 0 with memberLevelName "SVIP" gives 2.
    QJsonValue level = json::firstPresent(json, {"memberLevel", "vipStatus"});
    if (!json::isPresent(level))
        level = json::firstPresent(user, {"memberLevel", "vipStatus"});
    const qint64 n = json::isPresent(level) ? json::toInt(level) : 0;
    if (n != 0)
        return n;
    const QJsonValue name = json::firstPresent(json, {"memberLevelName"});
    const QString text = json::text(json::isPresent(name) ? name : user.value(QLatin1String("memberLevelName")));
    // 至尊 first: a name holding both marks is the top tier.
    if (text.contains(QStringLiteral("至尊")))
        return 3;
    // Must come before the "VIP" test, because "SVIP" contains "VIP" and would end up as 1.
    if (text.contains(QLatin1String("SVIP")))
        return 2;
    if (text.contains(QLatin1String("VIP")))
        return 1;
    return 0;
}

// The post's value, else the nested user's.
QJsonValue ownOrUser(const QJsonObject &json, const QJsonObject &user, const char *key)
{
    const QJsonValue own = json.value(QLatin1String(key));
    return json::isPresent(own) ? own : user.value(QLatin1String(key));
}

} // namespace

PosterInteractUserVO PosterInteractUserVO::fromJson(const QJsonObject &json)
{
    // Filled by position with three texts, so the order must follow the struct's fields; a swap
    // would still compile.
    return {textAt(json, "id"), textAt(json, "nickName"), textAt(json, "avatar")};
}

QJsonObject PosterInteractUserVO::toJson() const
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("nickName"), nickName}, {QStringLiteral("avatar"), avatar}};
}

PosterComment PosterComment::fromJson(const QJsonObject &json)
{
    PosterComment c;
    c.id = textAt(json, "id");
    c.discussantId = textAt(json, "discussantId");
    c.superiorId = textAt(json, "superiorId");
    c.createTime = textAt(json, "createTime");
    c.discussText = textAt(json, "discussText");
    c.discussImages = textAt(json, "discussImages");
    c.posterId = textAt(json, "posterId");
    c.nickName = textAt(json, "nickName");
    c.avatar = textAt(json, "avatar");
    c.children = recordsAt<PosterComment>(json, "children");
    return c;
}

QJsonObject PosterComment::toJson() const
{
    // arrayOf() calls this function again for each child, so a whole thread is written along with
    // its top comment.
    return {{QStringLiteral("id"), id},
            {QStringLiteral("discussantId"), discussantId},
            {QStringLiteral("superiorId"), superiorId},
            {QStringLiteral("createTime"), createTime},
            {QStringLiteral("discussText"), discussText},
            {QStringLiteral("discussImages"), discussImages},
            {QStringLiteral("posterId"), posterId},
            {QStringLiteral("nickName"), nickName},
            {QStringLiteral("avatar"), avatar},
            {QStringLiteral("children"), arrayOf(children)}};
}

QStringList PosterDTO::images() const
{
    if (invitationVp.isEmpty())
        return {};
    // Two forms are read: a JSON array in brackets, or else a text separated by commas.
    if (invitationVp.startsWith(u'[') && invitationVp.endsWith(u']')) {
        const std::optional<QJsonValue> decoded = json::decode(invitationVp.toUtf8());
        // Brackets alone do not make it JSON: "[a.jpg]" fails to decode and comes back whole as
        // the one entry.
        if (!decoded || !decoded->isArray())
            return {invitationVp};
        QStringList out;
        // Nothing dropped: an element without a text form keeps its place as an empty text.
        for (const QJsonValue &v : decoded->toArray())
            out << json::text(v);
        return out;
    }
    QStringList out;
    for (const QString &entry : invitationVp.split(u',')) {
        // Blank parts are dropped, so "a.jpg,,b.jpg" gives two entries. The trim serves only the
        // test; an entry that stays keeps its own spaces.
        if (!entry.trimmed().isEmpty())
            out << entry;
    }
    return out;
}

PosterDTO PosterDTO::fromJson(const QJsonObject &json)
{
    // Anything but an object becomes an empty one, so the lookups that fall back to the user
    // simply find no value there.
    const QJsonValue userValue = json.value(QLatin1String("user"));
    const QJsonObject user = userValue.isObject() ? userValue.toObject() : QJsonObject();

    PosterDTO p;
    p.id = textAt(json, "id");
    p.posterId = textAt(json, "posterId");
    p.invitationText = textAt(json, "invitationText");
    p.invitationVp = textAt(json, "invitationVp");
    p.invitationVideo = textAt(json, "invitationVideo");
    p.createTime = textAt(json, "createTime");
    p.updateTime = textAt(json, "updateTime");
    p.likesNumber = countAt(json, "likesNumber");
    p.commentsNumber = countAt(json, "commentsNumber");
    p.quantityNumber = countAt(json, "quantityNumber");
    p.issueCity = textAt(json, "issueCity");
    p.isLiked = json::isTrueOrOne(json.value(QLatin1String("isLiked")));
    p.nickName = textAt(json, "nickName");
    p.avatar = textAt(json, "avatar");
    p.avatarFrameUrl = avatarFrameOf(json);
    p.likeUsers = recordsAt<PosterInteractUserVO>(json, "likeUsers");
    p.posterComments = recordsAt<PosterComment>(json, "posterComments");
    // toJson() writes this result under "vipStatus", one of the keys vipLevelOf() reads, so a
    // level other than 0 reads back unchanged without its name.
    p.vipStatus = vipLevelOf(json, user);
    // This value and the next fall back to the nested user; nickName and avatar above are taken
    // from the post alone.
    p.isBfType = json::toInt(ownOrUser(json, user, "isBfType"));
    p.beautifulMark = json::textOf(ownOrUser(json, user, "beautifulMark"));
    return p;
}

// A beautifulMark without a value is written as null, which keeps it apart from an empty text.
QJsonObject PosterDTO::toJson() const
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("posterId"), posterId},
            {QStringLiteral("invitationText"), invitationText},
            {QStringLiteral("invitationVp"), invitationVp},
            {QStringLiteral("invitationVideo"), invitationVideo},
            {QStringLiteral("createTime"), createTime},
            {QStringLiteral("updateTime"), updateTime},
            {QStringLiteral("likesNumber"), likesNumber},
            {QStringLiteral("commentsNumber"), commentsNumber},
            {QStringLiteral("quantityNumber"), quantityNumber},
            {QStringLiteral("issueCity"), issueCity},
            {QStringLiteral("isLiked"), isLiked},
            {QStringLiteral("nickName"), nickName},
            {QStringLiteral("avatar"), avatar},
            {QStringLiteral("likeUsers"), arrayOf(likeUsers)},
            {QStringLiteral("posterComments"), arrayOf(posterComments)},
            {QStringLiteral("vipStatus"), vipStatus},
            {QStringLiteral("isBfType"), isBfType},
            {QStringLiteral("beautifulMark"),
             beautifulMark ? QJsonValue(*beautifulMark) : QJsonValue(QJsonValue::Null)}};
}

PosterPageResult PosterPageResult::fromJson(const QJsonObject &json)
{
    PosterPageResult page;
    page.records = recordsAt<PosterDTO>(json, "records");
    page.current = countAt(json, "current");
    page.pages = countAt(json, "pages");
    return page;
}

QJsonObject PosterPageResult::toJson() const
{
    // These are the keys fromJson() reads, so renaming one means changing both.
    return {{QStringLiteral("records"), arrayOf(records)},
            {QStringLiteral("current"), current},
            {QStringLiteral("pages"), pages}};
}
