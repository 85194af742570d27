/*
 * Holds the search pages' rules as free functions without state: names, times, summaries, senders,
 * media addresses and the right to save. Results depend only on the arguments and the system's
 * time zone, and the current time is passed in where it matters. Most rules are chains of
 * fallbacks whose order decides the result. Message content may be JSON or plain text, so the
 * media functions share one decoder that copes with both.
 */
#include "features/search/models/search_rules.h"

#include "core/common/bidi_controls.h"
#include "core/common/frame_type.h"
#include "core/common/json_read.h"
#include "features/chat/utils/media_address.h"
#include "shared/widgets/vip_name_text.h"

#include <QLocale>

namespace SearchRules {

namespace {

constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;

// Makes an absent value and an empty one look the same, so callers need only one isEmpty() test.
QString nonEmpty(const OptText &value)
{
    return value.value_or(QString());
}

// Valid JSON that isn't an object, such as an array or a number, counts as no object too.
std::optional<QJsonObject> decodedObject(const QString &content)
{
    const std::optional<QJsonValue> decoded = json::decode(content.toUtf8());
    if (!decoded || !decoded->isObject())
        return std::nullopt;
    return decoded->toObject();
}

// The first present key as text; the content itself when it is no JSON object
// or that value is not text. Absent everywhere gives the empty text.
QString firstUrl(const QString &content, std::initializer_list<const char *> keys)
{
    const std::optional<QJsonObject> object = decodedObject(content);
    if (!object)
        return content;
    // The order of the keys is their priority. The search stops at the first present one, so if
    // that holds a number the raw content is returned and later keys aren't tried.
    const QJsonValue v = json::firstPresent(*object, keys);
    if (v.isUndefined())
        return QString();
    return v.isString() ? v.toString() : content;
}

QString memberId(const QJsonObject &member)
{
    // "id" is read only when the "userId" key is missing altogether; a "userId" with an empty
    // value still wins.
    const QJsonValue id = member.contains(QLatin1String("userId")) ? member.value(QLatin1String("userId"))
                                                                   : member.value(QLatin1String("id"));
    return json::text(id);
}

QJsonObject memberOf(const QJsonArray &members, const QString &userId)
{
    for (const QJsonValue &v : members) {
        const QJsonObject m = v.toObject();
        if (memberId(m) == userId)
            return m;
    }
    // With no match the caller gets an empty object and can read keys from it without a separate
    // check.
    return {};
}

} // namespace

QList<QTextLayout::FormatRange> highlightFormats(const QString &text, const QString &keyword, const QColor &color)
{
    QList<QTextLayout::FormatRange> out;
    for (const auto &[start, length] : VipNameText::highlightRanges(text, keyword)) {
        QTextLayout::FormatRange r;
        r.start = start;
        r.length = length;
        r.format.setFontWeight(QFont::Bold);
        r.format.setForeground(color);
        out << r;
    }
    return out;
}

QColor globalHighlightColor(bool dark)
{
    return dark ? QColor(0x5B, 0xA3, 0xFF) : QColor(0x38, 0x77, 0xFF);
}

QColor historyHighlightColor()
{
    return QColor(0x4C, 0x84, 0xFF);
}

// The user's own remark comes first, then the shown name, then the plain nickname.
// groupDisplayName follows the same order.
QString friendDisplayName(const FriendEntity &row)
{
    if (!nonEmpty(row.remarkNickName).isEmpty())
        return *row.remarkNickName;
    return row.showNickName.isEmpty() ? row.nickname : row.showNickName;
}

QString groupDisplayName(const GroupSummaryEntity &row)
{
    if (!nonEmpty(row.remarkGroupName).isEmpty())
        return *row.remarkGroupName;
    return row.showGroupName.isEmpty() ? row.name : row.showGroupName;
}

// A non-empty mark replaces the ID: mark "888" with ID "10023" gives "ID: 888".
QString idLine(const OptText &beautifulMark, const QString &id)
{
    const QString mark = nonEmpty(beautifulMark);
    return QStringLiteral("ID: ") + (mark.isEmpty() ? id : mark);
}

bool isOfficialId(const QString &userId)
{
    return userId == QLatin1String("2");
}

// Counts full 24-hour spans, not calendar dates: 23 hours ago gives 0 and shows the time alone, 47
// hours gives 1 and six and a half days gives 6, the last to show a weekday. Zero means no time
// and gives an empty text.
QString formatTimestamp(qint64 ms, const QDateTime &now)
{
    if (ms == 0)
        return QString();
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
    // Integer division truncates toward zero, as the periods are counted.
    const qint64 days = (now.toMSecsSinceEpoch() - ms) / kDayMs;
    // Truncation also puts a time up to a day ahead of now here, so a slightly slow clock still
    // shows a plain time.
    if (days == 0)
        return at.toString(QStringLiteral("HH:mm"));
    if (days == 1)
        return QStringLiteral("昨天 ") + at.toString(QStringLiteral("HH:mm"));
    if (days >= 7)
        return at.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    // The explicit locale gives Chinese weekday names whatever the system language is.
    return QLocale(QLocale::Chinese, QLocale::China).toString(at, QStringLiteral("dddd HH:mm"));
}

QString formatFullDateTime(qint64 sendTime, qint64 timestamp)
{
    // timestamp is used only when sendTime is zero or negative.
    qint64 value = sendTime >= 1 ? sendTime : timestamp;
    if (value == 0)
        return QString();
    // Ten digits are taken as seconds: 1700000000 becomes 1700000000000. Thirteen-digit values are
    // already milliseconds and stay as they are.
    if (QString::number(value).size() == 10)
        value *= 1000;
    return QDateTime::fromMSecsSinceEpoch(value).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString messageSummary(const MessageEntity &message)
{
    switch (message.messageType) {
    case 1:
        return QStringLiteral("[图片]");
    case 4:
        return QStringLiteral("[视频]");
    case 2: {
        // Stays in place when the content isn't a JSON object or its name isn't text, giving "[文件]
        // 文件".
        QString name = QStringLiteral("文件");
        if (const auto object = decodedObject(message.content)) {
            const QJsonValue v = object->value(QLatin1String("name"));
            if (v.isString())
                name = v.toString();
        }
        // Direction controls inside a name could change the order in which its characters are
        // displayed, so they are removed.
        return QStringLiteral("[文件] ") + withoutBidiControls(name);
    }
    default:
        return message.content;
    }
}

bool isVideo(const MessageEntity &message)
{
    // The kind may be given by the number or by either text form; one match is enough.
    return message.messageType == FrameType::video || message.type == QLatin1String("video")
        || message.type == QLatin1String("4");
}

QString gridPicture(const QString &content)
{
    // Still pictures come first and full-size addresses later, since a grid cell needs only a
    // small image.
    return firstUrl(content, {"poster", "thumbUrl", "coverUrl", "originUrl", "videoUrl", "url", "imageUrl"});
}

// Prefers the full-size address, with the thumbnail as the last resort for pictures. A video has
// no still in its list, so an object holding only a poster gives an empty text.
QString viewerAddress(const MessageEntity &message)
{
    if (isVideo(message))
        return firstUrl(message.content, {"videoUrl", "originUrl", "url"});
    return firstUrl(message.content, {"originUrl", "imageUrl", "url", "thumbUrl"});
}

std::optional<QString> acceptedMediaSource(const QString &address, bool isOwn)
{
    // Web addresses are accepted from any sender. A local path is considered only for the user's
    // own messages, because a path sent by somebody else doesn't refer to a file of this machine.
    if (MediaAddress::isWebAddress(address))
        return address;
    if (isOwn)
        return MediaAddress::localPathOf(address);
    return std::nullopt;
}

// Expects a result of acceptedMediaSource: whatever isn't a web address is listed as the user's
// own file without another check.
QVariant viewerExtra(const QString &acceptedSource)
{
    if (MediaAddress::isWebAddress(acceptedSource))
        return {};
    return QVariantMap{{QStringLiteral("ownFiles"), QStringList{acceptedSource}}};
}

SenderInfo cachedSender(const std::optional<FriendEntity> &friendRow, const std::optional<UserEntity> &userRow)
{
    SenderInfo info;
    if (friendRow)
        info.nick = nonEmpty(friendRow->remarkNickName).isEmpty() ? friendRow->showNickName : *friendRow->remarkNickName;
    // The user row supplies the avatar only when the friend row is missing or has none. It never
    // supplies the nick, which stays empty without a friend row.
    if (friendRow && !friendRow->headImage.isEmpty())
        info.avatar = friendRow->headImage;
    else if (userRow)
        info.avatar = userRow->avatar;
    return info;
}

// Asks the member list first, then the cache, then uses a fixed word. Nick and avatar are settled
// separately, so one may come from the list and the other from the cache.
SenderInfo groupSender(const QString &senderId, const QJsonArray &members, const SenderCache &cache)
{
    const QJsonObject member = memberOf(members, senderId);
    const auto cached = cache.constFind(senderId);
    SenderInfo info;
    info.nick = json::text(member.value(QLatin1String("remarkNickName")));
    if (info.nick.isEmpty())
        info.nick = json::text(member.value(QLatin1String("showNickName")));
    if (info.nick.isEmpty() && cached != cache.constEnd())
        info.nick = cached->nick;
    if (info.nick.isEmpty())
        info.nick = QStringLiteral("成员");
    info.avatar = json::text(json::firstPresent(member, {"headImageThumb", "headImage", "avatar"}));
    if (info.avatar.isEmpty() && cached != cache.constEnd())
        info.avatar = cached->avatar;
    return info;
}

SenderInfo privateSender(const QString &senderId, const QString &myId, const std::optional<UserEntity> &me,
                         const std::optional<SessionEntity> &session)
{
    // Without the empty check, two unknown IDs would match and the message would be shown as the
    // user's own.
    if (!myId.isEmpty() && senderId == myId) {
        if (!me)
            return {QStringLiteral("我"), QString()};
        return {me->nickname, me->avatarThumb ? *me->avatarThumb : me->avatar};
    }
    if (!session)
        return {QStringLiteral("好友"), QString()};
    // A private chat has one other person, so the session's name and avatar are theirs.
    return {session->name, session->avatar};
}

QString groupAvatarOf(const QJsonObject &groupInfo)
{
    return json::text(json::firstPresent(groupInfo, {"headImageThumb", "headImage", "avatar"}));
}

bool canSaveMedia(bool isGroup, const QString &myId, const std::optional<QJsonObject> &groupInfo,
                  const QJsonArray &members)
{
    if (!isGroup)
        return true;
    // Until the group's data is known, saving is refused to everyone, the owner included.
    if (!groupInfo)
        return false;
    // Owner and managers may save whatever the group's flag says; an empty myId can't match either
    // role.
    if (!myId.isEmpty() && json::text(groupInfo->value(QLatin1String("ownerId"))) == myId)
        return true;
    if (!myId.isEmpty() && json::parseBool(memberOf(members, myId).value(QLatin1String("isManager"))))
        return true;
    // Other members need the flag to be present and false. A missing flag counts as a refusal, not
    // as permission.
    const QJsonValue forbid = groupInfo->value(QLatin1String("isForbidSave"));
    return json::isPresent(forbid) && !json::parseBool(forbid);
}

} // namespace SearchRules
