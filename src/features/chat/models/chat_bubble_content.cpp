/*
 * Turns a chat message into the Content that describes its bubble, and derives related values such
 * as preview lines, redial targets and routes. contentOf decodes the message body into a shared
 * read-only map, chooses a branch by the type string and lets that branch fill the fields its kind
 * uses. The map may be null, in which case the raw content or a fixed label stands in. The disk is
 * consulted only for the user's own messages, through the FileExists callback, which may be unset;
 * a path in another user's message is turned into a service address instead.
 */
#include "features/chat/models/chat_bubble_content.h"

#include "core/common/bidi_controls.h"
#include "core/common/json_read.h"
#include "core/common/message_status.h"
#include "features/chat/utils/chat_bubble_cache_manager.h"
#include "features/chat/utils/chat_page_utils.h"
#include "features/chat/utils/message_parse_cache.h"
#include "shared/navigation/route_builder.h"

#include <QJsonDocument>

#include <cmath>

namespace ChatBubbleContent {

namespace {

using Map = std::shared_ptr<const QJsonObject>;

bool isType(const QString &type, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        if (type == QLatin1String(name))
            return true;
    }
    return false;
}

// A null map gives Undefined, the same as a map with none of the keys, so callers can go straight
// to their fallback.
QJsonValue first(const Map &map, std::initializer_list<const char *> keys)
{
    return map ? json::firstPresent(*map, keys) : QJsonValue(QJsonValue::Undefined);
}

// The text of the first present key, else nothing.
std::optional<QString> textOf(const Map &map, std::initializer_list<const char *> keys)
{
    return json::textOf(first(map, keys));
}

// Accepts numbers and numeric text: 320, "320" and " 320 " all give 320. Text such as "nan" or
// "inf" parses as a double, so the finite check is needed to keep it from becoming a width or
// height.
std::optional<double> realOf(const QJsonValue &v)
{
    if (v.isDouble() && std::isfinite(v.toDouble()))
        return v.toDouble();
    if (v.isString()) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(d))
            return d;
    }
    return std::nullopt;
}

bool isWeb(const QString &text)
{
    return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
}

// A value of another type counts as absent, so a caller moves on to its next key. An empty array
// counts as present and ends the search.
std::optional<QJsonArray> listAt(const Map &map, const char *key)
{
    if (!map)
        return std::nullopt;
    const QJsonValue v = map->value(QLatin1String(key));
    if (v.isArray())
        return v.toArray();
    return std::nullopt;
}

// The address the message itself names; its localPath is left out.
QString pictureSource(const Map &map, const QString &content)
{
    return textOf(map, {"originUrl", "url", "thumbUrl"}).value_or(content);
}

void sizeFrom(Content &c, const Map &map)
{
    c.width = realOf(first(map, {"w", "width"}));
    c.height = realOf(first(map, {"h", "height"}));
}

// For the user's own message a file at localPath wins over the address. With a web url and
// localPath /tmp/a.png, the source is /tmp/a.png while that file exists, and the web url once it
// is gone.
void picture(Content &c, const ChatMessage &m, const Map &map, const FileExists &fileExists)
{
    const std::optional<QString> keyed = textOf(map, {"originUrl", "url", "thumbUrl"});
    QString source = keyed.value_or(m.content);
    bool reachable = isWeb(source) || source.startsWith(QLatin1String("data:"));
    bool isLocal = false;
    if (m.isSelf) {
        const QString localPath = textOf(map, {"localPath"}).value_or(QString());
        if (!localPath.isEmpty() && fileExists && fileExists(localPath)) {
            source = localPath;
            // Clearing this sends the file through the local test below; otherwise a message that
            // also has a web address would never be marked local.
            reachable = false;
        }
        if (!reachable)
            isLocal = source.startsWith(u'/') || (fileExists && fileExists(source));
    } else if (!reachable && keyed && !keyed->isEmpty()) {
        // Another user's path names a picture on the service, never a file here.
        source = ChatBubbleCacheManager::normalizeUrl(source, ChatBubbleCacheManager::Origin::peer);
        reachable = true;
    }
    // An image message whose content is only words ends here when it comes from another user: no
    // key named an address, so the words are shown as text instead of being turned into a service
    // path.
    if (!reachable && !isLocal) {
        c.kind = Kind::plainText;
        c.text = m.content;
        return;
    }
    c.kind = Kind::image;
    c.source = source;
    c.isLocal = isLocal;
    sizeFrom(c, map);
    // Both conditions are needed: a picture shown from a web address is not marked as uploading,
    // even while the status still says so.
    c.isUploading = m.status == MessageStatus::uploading && isLocal;
}

// Unlike picture(), this neither looks at the disk nor falls back to plain text, so the kind is
// video whatever the source holds.
void video(Content &c, const ChatMessage &m, const Map &map)
{
    c.kind = Kind::video;
    const std::optional<QString> keyed = textOf(map, {"videoUrl", "url"});
    QString source = keyed.value_or(m.content);
    QString poster = textOf(map, {"poster", "cover"}).value_or(QString());
    if (!m.isSelf) {
        if (!isWeb(source) && keyed && !keyed->isEmpty())
            source = ChatBubbleCacheManager::normalizeUrl(source, ChatBubbleCacheManager::Origin::peer);
        if (!poster.isEmpty() && !isWeb(poster))
            poster = ChatBubbleCacheManager::normalizeUrl(poster, ChatBubbleCacheManager::Origin::peer);
    }
    // This has to follow the rewriting above, so that another user's path which has become a web
    // address can also get a snapshot. The user's own file that is still a local path has no
    // snapshot, and its poster stays empty.
    if (poster.isEmpty() && isWeb(source))
        poster = ChatPageUtils::videoSnapshotAddress(source);
    c.source = source;
    c.posterUrl = poster;
    c.isLocal = m.isSelf && !isWeb(source);
    sizeFrom(c, map);
    c.isUploading = m.status == MessageStatus::uploading && !isWeb(source);
}

void sticker(Content &c, const ChatMessage &m, const Map &map)
{
    const QString url = textOf(map, {"imageUrl", "url"}).value_or(m.content);
    if (isWeb(url)) {
        c.kind = Kind::sticker;
        c.source = url;
    } else if (url.startsWith(u'/')) {
        // Stickers live on the service: a rooted path is one of its paths, whoever sent it.
        c.kind = Kind::sticker;
        c.source = ChatBubbleCacheManager::normalizeUrl(url, ChatBubbleCacheManager::Origin::peer);
    } else {
        c.kind = Kind::plainText;
        c.text = QStringLiteral("[表情]");
    }
}

// One set of title keys serves both cards, and nickName is preferred when both are there. Without
// an id, targetId is left empty.
void card(Content &c, const ChatMessage &m, const Map &map, bool group)
{
    c.kind = group ? Kind::groupCard : Kind::userCard;
    c.title = textOf(map, {"nickName", "groupName"}).value_or(m.content);
    c.avatar = textOf(map, {"headImage"}).value_or(QString());
    c.label = group ? QStringLiteral("群名片") : QStringLiteral("个人名片");
    c.targetId = (group ? textOf(map, {"groupId", "id"}) : textOf(map, {"userId"})).value_or(QString());
}

void invite(Content &c, const ChatMessage &m, const Map &map)
{
    c.kind = Kind::invite;
    // With no map all three codes are 0, which leads inviteState to its default case.
    const auto number = [&](const char *key) { return map ? json::toInt(map->value(QLatin1String(key))) : 0; };
    c.title = textOf(map, {"groupName", "name"}).value_or(QStringLiteral("群聊邀请"));
    c.avatar = textOf(map, {"groupHeadImage", "headImage"}).value_or(QString());
    const QString inviter = textOf(map, {"inviterNickName", "inviter"}).value_or(QString());
    if (!inviter.isEmpty())
        c.detail = u'"' + inviter + QStringLiteral("\" 邀请你加入群聊");
    else
        c.detail = m.isSelf ? QStringLiteral("你发出了群聊邀请") : QStringLiteral("邀请你加入群聊");
    c.invite = inviteState(number("status"), number("inviteeStatus"), number("adminStatus"), m.isSelf);
    c.label = QStringLiteral("群聊邀请");
    c.recallable = map != nullptr;
    // Without a decoded body, the message's id and raw content are put in an object in its place.
    c.answer = map ? *map
                   : QJsonObject{{QStringLiteral("id"), m.messageId}, {QStringLiteral("content"), m.content}};
}

void forwardRecord(Content &c, const Map &map)
{
    c.kind = Kind::forwardRecord;
    c.title = textOf(map, {"title"}).value_or(QStringLiteral("聊天记录"));
    const QString count = textOf(map, {"count"}).value_or(QString());
    const std::optional<QJsonArray> preview = listAt(map, "preview") ? listAt(map, "preview") : listAt(map, "list");
    if (preview) {
        for (const QJsonValue &item : *preview) {
            // Counting the lines already added, not the items read, works because each item adds
            // exactly one line, even an empty one.
            if (c.previewLines.size() == kForwardPreviewLines)
                break;
            c.previewLines << formatForwardPreviewText(item);
        }
    }
    // An absent or empty list still gives one line, so previewLines is never empty.
    if (c.previewLines.isEmpty())
        c.previewLines << QStringLiteral("[聊天记录详情]");
    c.label = QStringLiteral("聊天记录");
    if (!count.isEmpty())
        c.footerRight = QStringLiteral("共 ") + count + QStringLiteral(" 条");
    // The records are chosen apart from the preview lines, in a different order. With one entry in
    // preview and three in items, the bubble gets one line while records holds all three.
    for (const char *key : {"items", "list", "preview"}) {
        if (const std::optional<QJsonArray> list = listAt(map, key)) {
            c.records = *list;
            break;
        }
    }
}

QString priceOf(const Map &map)
{
    // A missing price becomes the text "0", so the cards that show one need no case for its
    // absence.
    return textOf(map, {"price"}).value_or(QStringLiteral("0"));
}

} // namespace

// Status 2, 3 or 4 settles the result whatever the other codes are. Under status 1, inviteeStatus
// 1 offers an action: recall for the sender, answer for the receiver. For example, (1, 2, 1) gives
// the waiting text without an action, while (1, 2, 2) gives the empty state.
InviteState inviteState(qint64 status, qint64 inviteeStatus, qint64 adminStatus, bool own)
{
    switch (status) {
    case 2:
        return {QStringLiteral("已入群"), InviteAction::none};
    case 3:
        return {QStringLiteral("已拒绝"), InviteAction::none};
    case 4:
        return {QStringLiteral("已撤回"), InviteAction::none};
    case 1:
        if (inviteeStatus == 1)
            return {QString(), own ? InviteAction::recall : InviteAction::answer};
        if (inviteeStatus == 2 && adminStatus == 1)
            return {QStringLiteral("等待管理员审核"), InviteAction::none};
        return {};
    default:
        return {};
    }
}

Content contentOf(const ChatMessage &m, const FileExists &fileExists)
{
    Content c;
    const QString &type = m.type;
    const Map map = MessageParseCache::decodeMap(m.content);
    if (type == QLatin1String("image")) {
        picture(c, m, map, fileExists);
    } else if (type == QLatin1String("video")) {
        video(c, m, map);
    } else if (type == QLatin1String("sticker")) {
        sticker(c, m, map);
    } else if (isType(type, {"audio", "voice"})) {
        // The player reads the content itself; the line is the preview quotes and copies use.
        c.kind = Kind::voice;
        c.text = ChatPageUtils::getQuoteText(QStringLiteral("audio"), m.content);
    } else if (type == QLatin1String("file")) {
        c.kind = Kind::file;
        // The name comes from the sender, and direction controls in it can reorder what is shown:
        // a right-to-left override before "gpj.exe" makes it read as "exe.jpg".
        c.title = withoutBidiControls(textOf(map, {"name", "fileName"}).value_or(m.content));
        const QString size = textOf(map, {"size"}).value_or(QString());
        c.detail = size.isEmpty() ? QStringLiteral("文件卡片") : QStringLiteral("文件 (") + size + u')';
    } else if (isType(type, {"user_card", "group_card"})) {
        card(c, m, map, type == QLatin1String("group_card"));
    } else if (isType(type, {"group_invite_card", "22", "72", "77"})) {
        invite(c, m, map);
    } else if (isType(type, {"forward_record", "23"})) {
        forwardRecord(c, map);
    } else if (isType(type, {"vip_card", "8"})) {
        c.kind = Kind::vipCard;
        c.title = textOf(map, {"cardTitle"}).value_or(QStringLiteral("VIP会员购买"));
        const QString duration = textOf(map, {"duration"}).value_or(QString());
        if (!duration.isEmpty())
            c.detail = QStringLiteral("套餐: ") + duration;
        c.label = c.title + QStringLiteral(" 咨询");
        c.price = priceOf(map);
    } else if (isType(type, {"number_card", "9"})) {
        c.kind = Kind::numberCard;
        // Only a JSON number counts: the text "2" is a personal number, as the cards have always shown.
        const QJsonValue beType = first(map, {"beType"});
        const qint64 kind = json::isInteger(beType) ? beType.toInteger() : 0;
        c.title = kind == 2 ? QStringLiteral("会议靓号购买")
                            : (kind == 1 ? QStringLiteral("群靓号购买") : QStringLiteral("个人靓号购买"));
        const QString number = textOf(map, {"number"}).value_or(QString());
        if (!number.isEmpty())
            c.detail = QStringLiteral("靓号: ") + number;
        c.label = QStringLiteral("靓号咨询");
        c.price = priceOf(map);
    } else if (isType(type, {"recharge_card", "24"})) {
        c.kind = Kind::rechargeCard;
        c.title = textOf(map, {"cardTitle"}).value_or(QStringLiteral("Kesto币充值"));
        c.detail = textOf(map, {"coins"}).value_or(QString());
        c.price = priceOf(map);
    } else if (isType(type, {"act_rt_voice", "act_rt_video", "110"})) {
        c.kind = Kind::callRecord;
        // Only the named video type sets the flag, so "110" with empty content is labelled as a
        // voice call.
        c.video = type == QLatin1String("act_rt_video");
        c.text = !m.content.isEmpty() ? m.content : (c.video ? QStringLiteral("视频通话") : QStringLiteral("语音通话"));
    } else if (type == QLatin1String("unknown")) {
        c.kind = Kind::unsupported;
        c.text = QStringLiteral("[暂不支持该消息类型]");
    } else {
        // Types that no branch above names also end here and show their content as it is.
        c.kind = Kind::text;
        if (m.content.size() > kMaxShownTextChars) {
            qsizetype cut = kMaxShownTextChars;
            // The limit counts UTF-16 units, so it can fall inside a surrogate pair. With a limit
            // of 5 and an emoji in units 4 and 5, counted from 0, nothing is split; with the emoji
            // in units 3 and 4 it fits whole; in units 4 and 5 its first half would be kept alone,
            // so the cut moves back to 4.
            if (m.content.at(cut - 1).isHighSurrogate())
                --cut;
            c.text = m.content.left(cut) + u'…';
            c.truncated = true;
        } else {
            c.text = m.content;
        }
    }
    return c;
}

bool isMediaNoBg(const ChatMessage &m, const FileExists &fileExists)
{
    if (isType(m.type, {"sticker", "recharge_card", "24", "user_card", "group_card", "group_invite_card", "22", "72",
                        "77", "video"}))
        return true;
    if (m.type != QLatin1String("image"))
        return false;
    // The type alone does not prove a picture here: contentOf may turn another user's image
    // message into plain text, which needs its background.
    if (!m.isSelf)
        return contentOf(m, fileExists).kind == Kind::image;
    const QString source = pictureSource(MessageParseCache::decodeMap(m.content), m.content);
    return source.startsWith(QLatin1String("http")) || source.startsWith(QLatin1String("data:"))
        || source.startsWith(u'/') || (fileExists && fileExists(source));
}

QString formatForwardPreviewText(const QJsonValue &item)
{
    // An entry that is not an object is used as the line itself, without a sender.
    if (!item.isObject())
        return json::textOf(item).value_or(QString());
    const QJsonObject o = item.toObject();
    const QString sender =
        json::textOf(json::firstPresent(o, {"sendNickName", "sender", "senderName", "senderNickName"})).value_or(QString());
    QString summary = json::text(o.value(QLatin1String("summary")));
    const QString content = json::text(o.value(QLatin1String("content")));
    const QJsonValue kindValue = json::firstPresent(o, {"type", "messageType"});
    const qint64 kind = json::isInteger(kindValue) ? kindValue.toInteger() : json::intOf(kindValue).value_or(0);

    // A summary that starts with a brace is raw JSON, not something to show, so it is worked out
    // again as if it were missing.
    if (summary.isEmpty() || summary.startsWith(u'{')) {
        // This looks for the quoted key in the raw text without parsing it. The quotes matter: a
        // search for "url" does not hit "videoUrl".
        const auto has = [&](const char *key) { return content.contains(u'"' + QLatin1String(key) + u'"'); };
        if (kind == 1 || (has("url") && !has("duration") && !has("videoUrl"))) {
            summary = QStringLiteral("[图片]");
        } else if (kind == 4 || has("videoUrl")) {
            // Video is tested before voice because a video's content may carry a duration too:
            // with type 0, content holding both videoUrl and duration is labelled a video, and
            // content with url and duration a voice message.
            summary = QStringLiteral("[视频]");
        } else if (kind == 3 || has("duration")) {
            summary = QStringLiteral("[语音]");
        } else if (kind == 2) {
            summary = QStringLiteral("[文件]");
        } else if (kind == 5) {
            summary = QStringLiteral("[个人名片]");
        } else if (kind == 6) {
            summary = QStringLiteral("[群名片]");
        } else if (kind == 7) {
            summary = QStringLiteral("[动画表情]");
        } else if (content.startsWith(u'{')) {
            // Only JSON that no case above recognised is parsed. If it is malformed or has neither
            // key, the general label is used.
            const QJsonDocument doc = QJsonDocument::fromJson(content.toUtf8());
            const std::optional<QString> text =
                doc.isObject() ? json::textOf(json::firstPresent(doc.object(), {"content", "text"})) : std::nullopt;
            summary = text.value_or(QStringLiteral("[消息]"));
        } else {
            summary = content;
        }
    }
    return sender.isEmpty() ? summary : sender + QStringLiteral(": ") + summary;
}

// Finds whom to call back from a call record. For me = u1, both p2p_u1_u2 and p2p_u2_u1 give u2.
// An id that itself contains an underscore splits into more than three parts, so no peer is taken
// from the session and the sender fallback below decides.
std::optional<QString> redialPeer(const QString &sessionId, const QString &me, ChatType chatType,
                                  const ChatMessage &message)
{
    if (me.isEmpty())
        return std::nullopt;
    QString peer;
    if (sessionId.startsWith(QLatin1String("p2p_"))) {
        const QStringList parts = sessionId.split(u'_');
        if (parts.size() == 3)
            peer = parts.at(1) == me ? parts.at(2) : parts.at(1);
    } else if (!sessionId.isEmpty() && !sessionId.startsWith(QLatin1String("group_"))) {
        peer = sessionId;
    }
    // The sender is the other side only in a single chat and only for a message the user did not
    // send; for an own message it would lead back to the user.
    if (peer.isEmpty() && chatType == ChatType::single && !message.isSelf)
        peer = message.senderId;
    // Group sessions were passed over above, so the prefix test here catches a senderId that has
    // the form of a group id.
    if (peer.isEmpty() || peer.startsWith(QLatin1String("group_")))
        return std::nullopt;
    return peer;
}

QString userCardRoute(const QString &userId, const QString &me)
{
    // Route parameters are text, so the comparison of the two ids travels as the word true or
    // false.
    return RouteBuilder::build(QStringLiteral("/user_profile"),
                               {{QStringLiteral("id"), userId},
                                {QStringLiteral("isSelf"), userId == me ? QStringLiteral("true") : QStringLiteral("false")},
                                {QStringLiteral("source"), QStringLiteral("4")}});
}

QString groupCardRoute(const QString &groupId)
{
    return RouteBuilder::build(QStringLiteral("/group_info"), {{QStringLiteral("id"), groupId}});
}

} // namespace ChatBubbleContent
