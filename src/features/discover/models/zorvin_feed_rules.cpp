/*
 * Works out what the moments feed shows and applies the service's answers to the loaded posts,
 * without any widget. modeOf picks the mode, which the user id functions and selfHeader then take.
 * Headers and author styles are put together from JSON profiles and database rows, with a fixed
 * order of fallbacks. The apply, append and remove functions edit the caller's list in place and
 * return false when no id matched. No feed state is kept here: the caller holds the posts, the
 * mode and the current opacity.
 */
#include "features/discover/models/zorvin_feed_rules.h"

#include "core/common/json_read.h"
#include "shared/widgets/vip_name_text.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace ZorvinFeedRules {

namespace {

constexpr qint64 kMaxCount = 99999;

// A text value that is there and not empty.
std::optional<QString> nonEmpty(const QJsonValue &value)
{
    const std::optional<QString> text = json::textOf(value);
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

// Key order is priority order. When no key has a usable text the result is "", which the callers
// test with isEmpty() before they try the next source.
QString firstText(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        if (std::optional<QString> t = nonEmpty(o.value(QLatin1String(key))))
            return *t;
    }
    return {};
}

// The name again from the nickname keys when the first choice is a phone number.
QString withoutMobileNumber(const QString &name, const QJsonObject &source)
{
    if (!isMobileNumber(name))
        return name;
    const QString nick = firstText(source, {"nickName", "nickname"});
    return nick.isEmpty() ? QString::fromUtf8(kFallbackName) : nick;
}

QString frameOf(const QJsonObject &o)
{
    return json::text(json::firstPresent(o, {"avatarAccessory", "headImageAccessory", "accessory", "avatarFrame", "pendant",
                                            "pendantUrl"}));
}

// The signed-in user's level and premium number: the raw profile's, else the signed-in row's.
MomentAuthorStyle selfStyle(const QJsonObject &raw, const std::optional<UserEntity> &row)
{
    // Level and premium number fall back to the row separately, so a profile that carries just one
    // of them still gets the other from the row. isOfficial is not set here; that is left to the
    // callers.
    MomentAuthorStyle s;
    QJsonValue status = json::firstPresent(raw, {"memberLevel", "vipStatus"});
    if (!json::isPresent(status) && row)
        status = row->vipStatus;
    s.vipLevel = VipNameText::parseVipStatus(status.toVariant(), raw.value(QLatin1String("memberLevelName")).toVariant());
    QJsonValue liang = raw.value(QLatin1String("isBfType"));
    if (!json::isPresent(liang) && row)
        liang = row->isBfType;
    s.isLiang = VipNameText::checkIsLiang(liang.toVariant());
    return s;
}

// The pointer leads into the caller's list, so it holds only until that list is next changed in
// size. The callers use it at once and don't keep it.
PosterDTO *postById(QList<PosterDTO> &posts, const QString &postId)
{
    for (PosterDTO &p : posts) {
        if (p.id == postId)
            return &p;
    }
    return nullptr;
}

// Keeps a count within 0 to kMaxCount: taking one from 0 stays 0, and adding one to 99999 stays
// 99999.
qint64 clampCount(qint64 n)
{
    return std::clamp<qint64>(n, 0, kMaxCount);
}

} // namespace

Mode modeOf(bool isSelf, const std::optional<QString> &userId)
{
    // isSelf wins even when a user id is given, and an empty id counts as none, which leads to the
    // friends' feed.
    if (isSelf)
        return Mode::myPosts;
    return userId && !userId->isEmpty() ? Mode::oneUser : Mode::friendsFeed;
}

std::optional<QString> friendUserIdOf(Mode mode, const QString &myId, const std::optional<QString> &userId)
{
    switch (mode) {
    case Mode::myPosts:
        return myId;
    case Mode::oneUser:
        return userId;
    case Mode::friendsFeed:
        break;
    }
    return std::nullopt;
}

QString shownUserIdOf(Mode mode, const QString &myId, const std::optional<QString> &userId)
{
    return mode == Mode::oneUser ? userId.value_or(QString()) : myId;
}

bool isMobileNumber(const QString &name)
{
    // Matches exactly eleven digits: a 1, then a digit from 3 to 9, then nine more. The pattern is
    // static, so it is built once and not on each call.
    static const QRegularExpression mobile(QStringLiteral("^1[3-9]\\d{9}$"));
    return mobile.match(name).hasMatch();
}

Header targetHeader(const QString &userId, const std::optional<QJsonObject> &target,
                    const std::optional<FriendEntity> &friendRow)
{
    Header h;
    h.userId = userId;
    // Without a profile the object is empty, so the name becomes kFallbackName and the picture
    // texts are looked up in vain until a later call brings the profile.
    const QJsonObject o = target.value_or(QJsonObject());
    // The remark name goes ahead of the user's own nickname.
    QString name = firstText(o, {"remarkNickName"});
    if (name.isEmpty())
        name = firstText(o, {"nickName"});
    if (name.isEmpty())
        name = QString::fromUtf8(kFallbackName);
    h.name = withoutMobileNumber(name, o);
    h.avatar = firstText(o, {"headImage", "avatar"});
    h.cover = firstText(o, {"background"});
    h.frame = frameOf(o);
    // A friend row decides both level and premium number; the profile's values are then not looked
    // at, even if they differ.
    if (friendRow) {
        h.style.vipLevel = int(friendRow->vipStatus);
        h.style.isLiang = friendRow->isBfType == 1;
    } else {
        const QJsonValue status = json::firstPresent(o, {"memberLevel", "vipStatus"});
        h.style.vipLevel = VipNameText::parseVipStatus(status.toVariant(), o.value(QLatin1String("memberLevelName")).toVariant());
        h.style.isLiang = VipNameText::checkIsLiang(o.value(QLatin1String("isBfType")).toVariant());
    }
    h.style.isOfficial = userId == QLatin1String(MomentTileRules::kOfficialUserId);
    return h;
}

Header selfHeader(Mode mode, const QString &myId, const std::optional<QJsonObject> &raw, const std::optional<UserEntity> &row)
{
    Header h;
    h.userId = myId;
    const QJsonObject o = raw.value_or(QJsonObject());
    QString name = firstText(o, {"nickName", "nickname", "userName"});
    // The row only fills what the raw profile lacks: here the name, further down the avatar. The
    // cover has no such second source.
    if (name.isEmpty() && row)
        name = row->nickname;
    if (name.isEmpty())
        name = QString::fromUtf8(kFallbackName);
    h.name = withoutMobileNumber(name, o);
    h.avatar = firstText(o, {"headImage", "avatar"});
    if (h.avatar.isEmpty() && row)
        h.avatar = row->avatar;
    h.cover = firstText(o, {"background"});
    if (mode == Mode::myPosts)
        h.frame = frameOf(o);
    // This replaces the whole style, so isOfficial has to be set after it or it would be lost.
    h.style = selfStyle(o, row);
    // An empty id means nobody is signed in, and that is not an official account whatever the
    // comparison would say.
    h.style.isOfficial = !myId.isEmpty() && myId == QLatin1String(MomentTileRules::kOfficialUserId);
    return h;
}

MomentAuthorStyle authorStyleOf(const PosterDTO &post, const QString &myId, const std::optional<QJsonObject> &raw,
                                const std::optional<UserEntity> &row, const QList<FriendEntity> &friends)
{
    MomentAuthorStyle s;
    s.isOfficial = MomentTileRules::isOfficial(post);
    if (!myId.isEmpty() && post.posterId == myId) {
        // Only the two values are copied rather than the whole style, which would wipe the
        // isOfficial taken from the post above.
        const MomentAuthorStyle own = selfStyle(raw.value_or(QJsonObject()), row);
        s.vipLevel = own.vipLevel;
        s.isLiang = own.isLiang;
        return s;
    }
    // Rows marked deleted don't count as friends, so such an author gets the values carried by the
    // post.
    const auto found = std::find_if(friends.begin(), friends.end(), [&post](const FriendEntity &f) {
        return !f.deleted && f.friendId == post.posterId;
    });
    if (found != friends.end()) {
        s.vipLevel = int(found->vipStatus);
        s.isLiang = found->isBfType == 1;
    } else {
        s.vipLevel = int(post.vipStatus);
        s.isLiang = VipNameText::checkIsLiang(post.isBfType);
    }
    return s;
}

double opacityFor(qint64 offset)
{
    // An offset of 75 gives 0.5; a negative one gives 0, and one past 150 gives 1.
    return std::clamp(double(offset) / kOpacityDistance, 0.0, 1.0);
}

std::optional<double> nextOpacity(double current, qint64 offset)
{
    // From 0.5, offset 80 gives about 0.533, less than a step away, so nothing is returned; offset
    // 83 gives about 0.553 and is returned. From 0.98, offset 150 gives 1.0 and is returned
    // although the change is only 0.02.
    const double next = opacityFor(offset);
    // The ends always land, so the bar is never left a step short of clear or solid.
    if (next == current || (std::abs(next - current) < kOpacityStep && next != 0.0 && next != 1.0))
        return std::nullopt;
    return next;
}

bool applyLike(QList<PosterDTO> &posts, const QString &postId, bool liked, const QString &myId, const QString &myName,
               const QString &myAvatar)
{
    PosterDTO *post = postById(posts, postId);
    if (!post)
        return false;
    post->isLiked = liked;
    // Matching by id keeps the signed-in user from being listed twice on a like, and finds the
    // entry to take out on an unlike, whatever name it was added under.
    const auto mine = [&myId](const PosterInteractUserVO &u) { return u.id == myId; };
    if (liked) {
        post->likesNumber = clampCount(post->likesNumber + 1);
        if (std::none_of(post->likeUsers.begin(), post->likeUsers.end(), mine))
            post->likeUsers.prepend(PosterInteractUserVO{myId, myName.isEmpty() ? QStringLiteral("我") : myName, myAvatar});
    } else {
        post->likesNumber = clampCount(post->likesNumber - 1);
        post->likeUsers.removeIf(mine);
    }
    return true;
}

bool appendComment(QList<PosterDTO> &posts, const QString &postId, const PosterComment &comment)
{
    PosterDTO *post = postById(posts, postId);
    if (!post)
        return false;
    post->posterComments.append(comment);
    post->commentsNumber = clampCount(post->commentsNumber + 1);
    return true;
}

bool removePost(QList<PosterDTO> &posts, const QString &postId)
{
    return posts.removeIf([&postId](const PosterDTO &p) { return p.id == postId; }) > 0;
}

bool removeComment(QList<PosterDTO> &posts, const QString &postId, const QString &commentId)
{
    PosterDTO *post = postById(posts, postId);
    if (!post)
        return false;
    // Leaves before the count is touched when the comment is not in the list, so a repeated answer
    // for the same comment does not lower it twice.
    if (post->posterComments.removeIf([&commentId](const PosterComment &c) { return c.id == commentId; }) == 0)
        return false;
    post->commentsNumber = clampCount(post->commentsNumber - 1);
    return true;
}

} // namespace ZorvinFeedRules
