/*
 * Turns one record item into an Item ready to draw, and an Item into the route its tap opens.
 * readItem runs the steps in a fixed order: the body text is taken first, the type code and the
 * object decoded from the body then settle the content kind, and the kind settles the drawing. The
 * drawing in turn decides which address, name or id fields are filled, and the rest keep their
 * defaults. tapRoute later works from those filled fields alone, so an empty source or targetId
 * means no route.
 */
#include "features/chat/models/chat_history_detail_rules.h"

#include "core/common/json_read.h"
#include "core/common/session_id_util.h"
#include "features/chat/utils/chat_bubble_cache_manager.h"
#include "features/chat/utils/chat_page_utils.h"
#include "features/chat/utils/media_address.h"
#include "shared/navigation/route_builder.h"

#include <QJsonDocument>

#include <algorithm>
#include <limits>

namespace ChatHistoryDetailRules {

namespace {

bool has(const std::optional<QJsonObject> &o, const char *key)
{
    return o && json::isPresent(o->value(QLatin1String(key)));
}

bool hasAny(const std::optional<QJsonObject> &o, std::initializer_list<const char *> keys)
{
    return std::any_of(keys.begin(), keys.end(), [&o](const char *key) { return has(o, key); });
}

// A scalar as text; an object or a list as its JSON text, so a body given as an object still reads as one.
QString asText(const QJsonValue &v)
{
    if (v.isObject() || v.isArray())
        return QString::fromUtf8(json::encode(v));
    return json::textOf(v).value_or(QString());
}

std::optional<QString> firstText(const std::optional<QJsonObject> &o, std::initializer_list<const char *> keys)
{
    if (!o)
        return std::nullopt;
    // Any present key gives a value here, even when its text comes out empty, so a caller's
    // value_or covers absent keys and a missing body object, not empty text.
    const QJsonValue v = json::firstPresent(*o, keys);
    if (!json::isPresent(v))
        return std::nullopt;
    return asText(v);
}

} // namespace

QString senderName(const QJsonObject &item)
{
    // One key is chosen before its text is tested, so an empty text under that key leads to the
    // fallback name and not to the next key.
    const QString name =
        json::textOf(json::firstPresent(item, {"sendNickName", "sender", "senderName", "senderNickName"}))
            .value_or(QString());
    return name.isEmpty() ? QStringLiteral("用户") : name;
}

QString bodyText(const QJsonObject &item)
{
    return asText(json::firstPresent(item, {"summary", "content"}));
}

int typeCode(const QJsonObject &item)
{
    const std::optional<qint64> code = json::intOf(json::firstPresent(item, {"type", "messageType"}));
    // The range is checked before narrowing, so a code too large for int becomes 0, which is
    // Kind::text, instead of wrapping to some other kind.
    if (!code || *code < std::numeric_limits<int>::min() || *code > std::numeric_limits<int>::max())
        return 0;
    return int(*code);
}

std::optional<QJsonObject> bodyObject(const QString &body)
{
    const QString trimmed = body.trimmed();
    // Plain text leaves here without going through the JSON parser.
    if (!trimmed.startsWith(u'{'))
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

int contentKind(int type, const std::optional<QJsonObject> &body)
{
    if (!body)
        return type;
    // The order of these tests matters. A body with "videoUrl", "url" and "duration" is a video;
    // were the voice test first, it would become a voice note.
    if (has(body, "videoUrl"))
        return Kind::video;
    if (has(body, "url") && has(body, "duration"))
        return Kind::voice;
    // An address refines the kind but does not always replace it: type 0 with "url" becomes image
    // (1), while file (2) and sticker (7) fall through and keep their code.
    if (hasAny(body, {"url", "thumbUrl", "originUrl"})) {
        // The card kind is only a stop on the way: drawingOf finds the same "emoji" key and draws
        // a sticker. Type 0 with "url" and "emoji" thus goes to kind 5, then to Drawing::sticker.
        if (has(body, "emoji"))
            return Kind::userCard;
        if (type == Kind::userCard || type == Kind::groupCard)
            return Kind::userCard;
        if (type == Kind::text || type == Kind::image)
            return Kind::image;
    }
    return type;
}

Drawing drawingOf(int kind, const std::optional<QJsonObject> &body)
{
    switch (kind) {
    case Kind::image:
        return Drawing::image;
    case Kind::voice:
        return Drawing::voice;
    case Kind::video:
        return Drawing::video;
    case Kind::sticker:
        return Drawing::sticker;
    default:
        break;
    }
    // This must come before the file and card tests, or a body with "emoji" and kind 5 would draw
    // as a contact card.
    if (has(body, "emoji"))
        return Drawing::sticker;
    // A card kind whose body carries a picture address draws as a sticker. A body with just
    // "userId", "nickName" and "headImage" has none of these keys and stays a card.
    if ((kind == Kind::userCard || kind == Kind::groupCard) && hasAny(body, {"url", "thumbUrl", "path"}))
        return Drawing::sticker;
    if (kind == Kind::file)
        return Drawing::file;
    if (kind == Kind::userCard)
        return Drawing::userCard;
    if (kind == Kind::groupCard)
        return Drawing::groupCard;
    return Drawing::text;
}

QString resolvedAddress(const QString &raw)
{
    // Never a file here: another user's local path is a path on the service at best.
    const QString address = ChatBubbleCacheManager::normalizeUrl(raw, ChatBubbleCacheManager::Origin::peer);
    // Tested after normalizing, so a service path that the resolver turns into a web address
    // passes, and whatever is still no web address becomes empty.
    return MediaAddress::isWebAddress(address) ? address : QString();
}

QString snapshotCover(const QString &videoUrl)
{
    return ChatPageUtils::videoSnapshotAddress(videoUrl);
}

int voiceSeconds(const std::optional<QJsonObject> &body)
{
    if (!body)
        return 1;
    // Going through text lets a number and a numeric string read alike: 12 and "12" both give 12.
    const std::optional<qint64> seconds = json::parseInt(asText(body->value(QLatin1String("duration"))));
    // Out-of-range values give 1, like unreadable ones. Zero and negative values within int are
    // returned as they are.
    if (!seconds || *seconds < std::numeric_limits<int>::min() || *seconds > std::numeric_limits<int>::max())
        return 1;
    return int(*seconds);
}

Item readItem(const QJsonObject &object)
{
    Item item;
    item.sender = senderName(object);
    item.body = bodyText(object);
    item.typeCode = typeCode(object);
    // Decoded once and shared by the kind, the drawing and the field reads below, so they all
    // judge the same object.
    const std::optional<QJsonObject> body = bodyObject(item.body);
    item.kind = contentKind(item.typeCode, body);
    item.drawing = drawingOf(item.kind, body);
    switch (item.drawing) {
    case Drawing::image:
        // When there is no body object, or it has none of these keys, the whole body is tried as
        // the address. This is how an image item whose body is a bare address gets its source.
        item.source = resolvedAddress(firstText(body, {"originUrl", "url", "thumbUrl", "localPath"}).value_or(item.body));
        break;
    case Drawing::video: {
        item.source = resolvedAddress(firstText(body, {"videoUrl", "url"}).value_or(item.body));
        const QString cover = firstText(body, {"poster", "coverUrl", "thumbUrl"}).value_or(QString());
        // The snapshot stands in only when no cover text was given. A cover that is given but
        // resolves to nothing leaves the field empty, and without a source there is nothing to
        // take a snapshot of.
        if (!cover.isEmpty())
            item.cover = resolvedAddress(cover);
        else if (!item.source.isEmpty())
            item.cover = snapshotCover(item.source);
        break;
    }
    case Drawing::voice:
        item.source = resolvedAddress(firstText(body, {"url", "localPath"}).value_or(item.body));
        item.seconds = voiceSeconds(body);
        break;
    case Drawing::sticker:
        item.source = resolvedAddress(firstText(body, {"url", "thumbUrl", "path"}).value_or(item.body));
        break;
    case Drawing::file:
        // The two fallbacks differ: a body object without a name key shows "文件", a body that is no
        // object shows "未知文件".
        item.text = body ? firstText(body, {"name", "fileName"}).value_or(QStringLiteral("文件"))
                         : QStringLiteral("未知文件");
        break;
    case Drawing::userCard:
    case Drawing::groupCard: {
        const bool group = item.drawing == Drawing::groupCard;
        // Set before the name, because a card without "nickName" or "groupName" shows the footer
        // as its name.
        item.footer = group ? QStringLiteral("群名片") : QStringLiteral("个人名片");
        item.text = firstText(body, {"nickName", "groupName"}).value_or(item.footer);
        item.avatar = resolvedAddress(firstText(body, {"headImage"}).value_or(QString()));
        const QString id = (group ? firstText(body, {"groupId", "id"}) : firstText(body, {"userId"})).value_or(QString());
        // An id with other characters is dropped, which leaves the card visible but makes tapRoute
        // return nothing for it.
        if (SessionIdUtil::isDecimalDigits(id))
            item.targetId = id;
        break;
    }
    case Drawing::text:
        // A body object with "content" shows that value alone: {"content":"hi"} shows hi. Any
        // other body is shown whole, JSON text included.
        item.text = firstText(body, {"content"}).value_or(item.body);
        break;
    }
    return item;
}

QString shownTitle(const QString &title)
{
    return title.isEmpty() ? QStringLiteral("聊天记录") : title;
}

QString durationText(int seconds)
{
    return QString::number(seconds) + u'"';
}

std::optional<QString> tapRoute(const Item &item)
{
    // Stickers, files, voice notes and text fall to the default and open nothing.
    switch (item.drawing) {
    case Drawing::image:
        if (item.source.isEmpty())
            return std::nullopt;
        return RouteBuilder::build(QStringLiteral("/photo_viewer"), {{QStringLiteral("url"), item.source}});
    case Drawing::video:
        if (item.source.isEmpty())
            return std::nullopt;
        return RouteBuilder::build(QStringLiteral("/video_player"), {{QStringLiteral("url"), item.source}});
    case Drawing::groupCard:
        if (item.targetId.isEmpty())
            return std::nullopt;
        return RouteBuilder::build(QStringLiteral("/group_info"), {{QStringLiteral("id"), item.targetId}});
    case Drawing::userCard:
        if (item.targetId.isEmpty())
            return std::nullopt;
        return RouteBuilder::build(QStringLiteral("/user_profile"),
                                   {{QStringLiteral("id"), item.targetId}, {QStringLiteral("source"), QStringLiteral("4")}});
    default:
        return std::nullopt;
    }
}

} // namespace ChatHistoryDetailRules
