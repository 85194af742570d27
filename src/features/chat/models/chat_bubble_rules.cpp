/*
 * Decides what surrounds and frames a chat message row: sender name and badges, skin, separator,
 * status marks, picture size, quote and gallery, with no widget involved. viewModel is the main
 * path: it calls presentSender and bubbleSkin and normalises the type, and the type predicates and
 * statusMarks then work on the resulting ChatMessage. decodeQuote, matchesId, rowKey and gallery
 * work on the stored row instead. JSON held in a row is read through MessageParseCache::decodeMap,
 * and a failed decode counts as an absent value. The functions keep no state of their own; lookups
 * such as loaded, frameOf and fileExists are handed in by the caller.
 */
#include "features/chat/models/chat_bubble_rules.h"

#include "core/common/json_read.h"
#include "core/common/message_status.h"
#include "features/chat/models/chat_page_rules.h"
#include "features/chat/models/system_tip.h"
#include "features/chat/utils/chat_bubble_cache_manager.h"
#include "features/chat/utils/chat_page_utils.h"
#include "features/chat/utils/message_parse_cache.h"

#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace ChatBubbleRules {

namespace {

// The order is the priority: firstSkin stops at the first key that is present.
const char *const kSkinKeys[] = {"chatBubble", "bubble", "chatBubbleUrl", "bubbleUrl", "headImageBubble"};

// Turns an empty text into nothing, so decodeQuote moves on to its next id key instead of keeping
// an empty id.
std::optional<QString> nonEmptyText(const QJsonValue &v)
{
    std::optional<QString> t = json::textOf(v);
    if (t && t->isEmpty())
        return std::nullopt;
    return t;
}

// The first of the keys that is present, in its text form.
std::optional<QString> firstText(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    // The first present key decides even when its text is empty; later keys are not tried, so
    // callers that need a non-empty value test for it themselves.
    for (const char *key : keys) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (json::isPresent(v))
            return json::textOf(v);
    }
    return std::nullopt;
}

std::optional<QString> firstSkin(const QJsonObject &o)
{
    for (const char *key : kSkinKeys) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (json::isPresent(v))
            return json::textOf(v);
    }
    return std::nullopt;
}

// Accepts a JSON number or a numeric string, so 640 and " 640 " both give 640. A string that does
// not parse, or parses to infinity or NaN, gives nothing.
std::optional<double> realOf(const QJsonValue &v)
{
    if (v.isDouble())
        return v.toDouble();
    if (v.isString()) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(d))
            return d;
    }
    return std::nullopt;
}

} // namespace

SenderPresentation presentSender(const MessageEntity &row, const ChatFacts &facts,
                                 const std::function<std::optional<QString>(const QString &)> &frameOf)
{
    SenderPresentation p;
    // Own rows return before the frameOf fallback at the end, so an own frame comes from the
    // profile alone.
    if (row.isSelf) {
        p.name = QStringLiteral("我");
        p.avatar = facts.ownAvatar;
        if (facts.ownProfile)
            p.frame = firstText(*facts.ownProfile, {"avatarAccessory", "headImageAccessory", "accessory"});
        return p;
    }
    if (facts.chatType == ChatType::single) {
        p.name = facts.chatTitle;
        p.avatar = facts.targetAvatar;
        p.frame = facts.targetAccessory;
        p.isLiang = facts.targetIsLiang;
        p.vipBadge = facts.targetVipBadge;
    } else if (const auto it = facts.groupMembers.constFind(row.sendId); it != facts.groupMembers.constEnd()) {
        const GroupMemberEntity &m = *it;
        // A non-empty remark name wins over the shown nickname.
        p.name = m.remarkNickName && !m.remarkNickName->isEmpty() ? *m.remarkNickName : m.showNickName;
        p.avatar = m.headImage.isEmpty() ? facts.targetAvatar : m.headImage;
        p.frame = facts.targetAccessory;
        // The owner test comes first, so an owner who is also flagged as manager gets the owner
        // tag.
        if (facts.groupOwnerId && *facts.groupOwnerId == row.sendId)
            p.roleTag = QStringLiteral("群主");
        else if (m.isManager)
            p.roleTag = QStringLiteral("管理员");
        p.isLiang = m.isBfType == 1;
        p.vipBadge = ChatPageRules::vipBadgeOf(m.vipStatus);
    } else {
        // The sender is not among the known members, so a generic name and the chat's own avatar
        // stand in.
        p.name = QStringLiteral("群成员");
        p.avatar = facts.targetAvatar;
    }
    // The cache fills a gap and never replaces a frame found above. frameOf may be an empty
    // function, hence the test before the call.
    if ((!p.frame || p.frame->isEmpty()) && frameOf) {
        if (std::optional<QString> cached = frameOf(row.sendId); cached && !cached->isEmpty())
            p.frame = cached;
    }
    return p;
}

std::optional<QString> bubbleSkin(const MessageEntity &row, const std::optional<QJsonObject> &ownProfile)
{
    std::optional<QString> skin;
    if (row.isSelf && ownProfile)
        skin = firstSkin(*ownProfile);
    if (row.extraJson && !row.extraJson->isEmpty()) {
        if (const auto extra = MessageParseCache::decodeMap(*row.extraJson)) {
            // An empty skin in the extra is ignored, so it does not wipe out the profile's skin
            // chosen above.
            if (std::optional<QString> own = firstSkin(*extra); own && !own->isEmpty())
                skin = own;
        }
    }
    if (!skin || skin->isEmpty())
        return std::nullopt;
    return MediaAddress::acceptedSkin(*skin);
}

bool showsSeparator(qint64 timestamp, std::optional<qint64> olderTimestamp)
{
    // The gap must exceed the limit: 300000 ms apart shows no separator, 300001 does. The absolute
    // difference makes rows with swapped timestamps behave the same.
    return !olderTimestamp || std::llabs(timestamp - *olderTimestamp) > kSeparatorGapMs;
}

int maxBubbleWidth(bool desktop, int windowWidth)
{
    if (desktop)
        return kDesktopMaxWidth;
    // Rounded down to whole pixels: a 375 px window gives 232.5, so 232.
    return int(std::floor(windowWidth * kNarrowWidthShare));
}

// One set of tip rules: the text view's.
bool isSystemTip(const QString &type)
{
    return SystemTip::_isSystemTip(type);
}

std::optional<QString> systemTipContent(const ChatMessage &message)
{
    return SystemTip::_getSystemTipContent(message);
}

bool isBlankText(const ChatMessage &message)
{
    // Applies to the normalised type "text" alone, so a picture or tip with empty content is not
    // counted as blank.
    return message.type == QLatin1String("text") && message.content.trimmed().isEmpty();
}

bool isCallRecord(const QString &type)
{
    return type == QLatin1String("act_rt_voice") || type == QLatin1String("act_rt_video") || type == QLatin1String("110")
        || type == QLatin1String("call") || type == QLatin1String("11");
}

bool isUploadingVideo(const ChatMessage &message)
{
    return message.type == QLatin1String("video") && message.status == MessageStatus::uploading;
}

bool hasMenu(const ChatMessage &message)
{
    return !isUploadingVideo(message) && !isCallRecord(message.type);
}

bool isSelectable(const ChatMessage &message)
{
    return hasMenu(message) && !isSystemTip(message.type);
}

// Marks belong to own rows; a received message gets the default, empty set. read stays unset,
// which differs from false, in group chats, while sending, after a failure and for the call types
// listed below.
StatusMarks statusMarks(const ChatMessage &message, ChatType chatType)
{
    StatusMarks marks;
    if (!message.isSelf)
        return marks;
    const qint64 s = message.status;
    // Text messages show no spinner while they are being sent.
    marks.spinner = s == MessageStatus::sending && message.type != QLatin1String("text");
    marks.failed = s == MessageStatus::failed || s == MessageStatus::stickerFailed;
    const bool callType = message.type == QLatin1String("act_rt_voice") || message.type == QLatin1String("act_rt_video")
        || message.type == QLatin1String("110");
    if (chatType == ChatType::single && s != MessageStatus::sending && !marks.failed && !callType)
        marks.read = message.isRead;
    return marks;
}

QSizeF mediaDisplaySize(std::optional<double> width, std::optional<double> height)
{
    // A missing, zero, negative, NaN or infinite side gives the fallback size. Writing !(x > 0)
    // instead of x <= 0 also catches NaN, and the test keeps the division below valid.
    if (!width || !height || !(*width > 0) || !(*height > 0) || !std::isfinite(*width) || !std::isfinite(*height))
        return {180, 135};
    const double r = *width / *height;
    double w = 0;
    double h = 0;
    // Landscape and square: the width is fixed at 200, so 400x300 becomes 200x150.
    if (r >= 1) {
        w = 200;
        h = 200 / r;
        // Very wide pictures are raised to the minimum height: 1000x100 first gives 200x20, then
        // 750x75, and the final clamp cuts that to 200x75.
        if (h < 75) {
            h = 75;
            w = 75 * r;
        }
    } else {
        // Portrait starts from height 260, so 300x600 becomes 130x260. A nearly square 900x1000
        // would be 234 wide, so it is refitted to 200 by about 222.
        w = 260 * r;
        h = 260;
        if (w > 200) {
            w = 200;
            h = 200 / r;
        }
        if (w < 75) {
            w = 75;
            h = 75 / r;
        }
    }
    // For extreme shapes the limits win over the aspect ratio: 100x1000 reaches 75x750 above and
    // leaves here as 75x260.
    return {std::clamp(w, 75.0, 200.0), std::clamp(h, 75.0, 260.0)};
}

QSizeF mediaDisplaySizeOf(const QString &content)
{
    const auto map = MessageParseCache::decodeMap(content);
    if (!map)
        return mediaDisplaySize(std::nullopt, std::nullopt);
    // The short key is preferred over the long one. If either side is unusable, mediaDisplaySize
    // drops both and returns its fallback.
    const auto value = [&](const char *a, const char *b) {
        const QJsonValue v = json::firstPresent(*map, {a, b});
        return realOf(v);
    };
    return mediaDisplaySize(value("w", "width"), value("h", "height"));
}

QString rowKey(const MessageEntity &row)
{
    // The prefix marks keys built from a store id, such as "item_42". A row whose id is not
    // positive uses its message id, so its key changes if it later gains a store id.
    if (row.id > 0)
        return QStringLiteral("item_") + QString::number(row.id);
    return row.messageId;
}

bool matchesId(const MessageEntity &row, const QString &id)
{
    // Without this, an empty request would match a row whose message id is empty.
    if (id.isEmpty())
        return false;
    if (row.messageId == id)
        return true;
    if (!row.extraJson || row.extraJson->isEmpty())
        return false;
    const auto extra = MessageParseCache::decodeMap(*row.extraJson);
    if (!extra)
        return false;
    return firstText(*extra, {"id", "messageId"}) == id;
}

// Works in three steps: find the quoted id, obtain the quote as a JSON object, then read sender,
// type, text and media from it. Each early return hands back what is known so far, which may be
// the id alone.
QuoteDecoding decodeQuote(const MessageEntity &row, const ChatFacts &facts,
                          const std::function<const MessageEntity *(const QString &)> &loaded)
{
    QuoteDecoding out;
    if (!row.extraJson || row.extraJson->isEmpty())
        return out;
    std::optional<QString> quoteId;
    try {
        const auto extra = MessageParseCache::decodeMap(*row.extraJson);
        if (!extra)
            return out;
        QJsonValue quote = extra->value(QLatin1String("quoteMessage"));
        // The explicit id fields of the extra come first; the id inside the quote object is the
        // last resort.
        quoteId = nonEmptyText(extra->value(QLatin1String("quoteMessageId")));
        if (!quoteId)
            quoteId = nonEmptyText(extra->value(QLatin1String("quoteId")));
        if (!quoteId && quote.isObject())
            quoteId = firstText(quote.toObject(), {"id", "messageId", "msgId"});
        out.quote.quoteId = quoteId;

        // Set only when the quoted row itself was found among the loaded ones; its isSelf then
        // outranks whatever the extra claims about the sender.
        std::optional<bool> quotedOwn;
        if (!json::isPresent(quote) && quoteId) {
            if (const MessageEntity *found = loaded ? loaded(*quoteId) : nullptr) {
                quotedOwn = found->isSelf;
                QString name;
                if (found->isSelf) {
                    name = QStringLiteral("我");
                } else {
                    // The chat title is the name in a private chat and the fallback in a group
                    // when the member is unknown or has no nickname.
                    name = facts.chatTitle;
                    if (facts.chatType == ChatType::group) {
                        const auto m = facts.groupMembers.constFind(found->sendId);
                        if (m != facts.groupMembers.constEnd() && !m->showNickName.isEmpty())
                            name = m->showNickName;
                    }
                }
                // The loaded row is put into the same shape as an embedded quote, so the code
                // below reads both alike.
                quote = QJsonObject{{QStringLiteral("id"), found->messageId},
                                    {QStringLiteral("content"), found->content},
                                    {QStringLiteral("type"), found->type},
                                    {QStringLiteral("sendId"), found->sendId},
                                    {QStringLiteral("sendNickName"), name}};
            } else {
                out.needsLookup = true;
            }
        }
        if (!json::isPresent(quote))
            return out;
        // A quote may also be stored as JSON text. Text that does not hold an object stays a
        // string and leaves at the next check with just the id.
        if (quote.isString()) {
            const QJsonDocument doc = QJsonDocument::fromJson(quote.toString().toUtf8());
            if (doc.isObject())
                quote = doc.object();
        }
        if (!quote.isObject())
            return out;
        const QJsonObject q = quote.toObject();
        std::optional<QString> sender = firstText(q, {"senderName", "sendNickName", "senderNickName"});
        if (!sender)
            sender = json::textOf(q.value(QLatin1String("sendId")));
        const QString type = firstText(q, {"type", "messageType"}).value_or(QStringLiteral("text"));
        const QString content = json::textOf(q.value(QLatin1String("content"))).value_or(QString());
        out.quote.senderName = sender;
        out.quote.type = type;
        out.quote.mediaUrl = ChatPageUtils::getQuoteMediaUrl(type, content);
        out.quote.text = ChatPageUtils::getQuoteText(type, content);
        // A quote carried in the extra may name a file here only in an own row: this client writes
        // "我" as the sender of the user's own quoted messages; a sender id, when given, decides instead.
        const std::optional<QString> quotedSender = json::textOf(q.value(QLatin1String("sendId")));
        out.quote.ownMedia = quotedOwn.value_or(
            row.isSelf && (quotedSender ? *quotedSender == facts.ownId && !facts.ownId.isEmpty()
                                        : out.quote.senderName == QStringLiteral("我")));
    } catch (...) {
        // Drops a half-filled quote but keeps the id found before the exception, so the quoted
        // message can still be identified.
        out.quote = DecodedQuote{};
        out.quote.quoteId = quoteId;
    }
    return out;
}

DecodedQuote quoteFromStoredRow(const MessageEntity &quoted, const QString &quoteId, const QString &senderName)
{
    DecodedQuote q;
    q.quoteId = quoteId;
    q.senderName = senderName;
    q.type = quoted.type;
    q.ownMedia = quoted.isSelf;
    // The stored type is compared without normalising it, so the list needs both the numeric and
    // the word forms.
    static const QStringList mediaTypes = {QStringLiteral("1"),  QStringLiteral("image"), QStringLiteral("23"),
                                           QStringLiteral("sticker"), QStringLiteral("4"), QStringLiteral("video")};
    if (mediaTypes.contains(quoted.type)) {
        if (const auto map = MessageParseCache::decodeMap(quoted.content)) {
            // Smaller previews are preferred over the full picture, and the video address comes
            // late. If the first present value is not a string, mediaUrl is left unset.
            const QJsonValue v =
                json::firstPresent(*map, {"thumbUrl", "imageUrl", "originUrl", "coverUrl", "videoUrl", "url"});
            if (v.isString())
                q.mediaUrl = v.toString();
        }
    }
    q.text = ChatPageUtils::getQuoteText(quoted.type, quoted.content);
    return q;
}

QVariantMap galleryExtra(const Gallery &gallery)
{
    return {{QStringLiteral("urls"), QVariant(gallery.urls)},
            {QStringLiteral("index"), gallery.index},
            {QStringLiteral("canSave"), gallery.canSave},
            {QStringLiteral("ownFiles"), QVariant(gallery.ownFiles)}};
}

// Walks the rows backwards to turn newest first into oldest first. urls and ids grow together, so
// a position in one is valid in the other; keep both appends in step.
Gallery gallery(const QList<MessageEntity> &rows, const QString &tappedId, const QString &tappedUrl, bool canSave,
                const MediaAddress::FileExists &fileExists)
{
    Gallery g;
    g.canSave = canSave;
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        const MessageEntity &row = *it;
        if (row.status == MessageStatus::recalled
            || ChatPageUtils::normalizeMessageType(row.type, row.messageType) != QLatin1String("image"))
            continue;
        const auto extra = row.extraJson ? MessageParseCache::decodeMap(*row.extraJson) : nullptr;
        // Content may be a bare address rather than JSON, so it is decoded only when it starts
        // with a brace.
        const auto content =
            row.content.trimmed().startsWith(u'{') ? MessageParseCache::decodeMap(row.content) : nullptr;
        QString localPath;
        // The extra is consulted before the content, here for the local path and below for the
        // address.
        for (const auto &map : {extra, content}) {
            if (map && localPath.isEmpty())
                localPath = json::text(map->value(QLatin1String("localPath")));
        }
        std::optional<QString> url;
        for (const auto &map : {extra, content}) {
            if (map && !url)
                url = firstText(*map, {"originUrl", "url", "thumbUrl"});
        }
        // When neither map names an address, the raw content is taken as the address.
        std::optional<QString> address =
            MediaAddress::forRow(row.isSelf, localPath, url.value_or(row.content), fileExists);
        // Another user's non-web path names a picture on the service, as the bubble shows it.
        if (!address && !row.isSelf && url && !url->isEmpty() && !url->startsWith(QLatin1String("data:")))
            address = ChatBubbleCacheManager::normalizeUrl(*url, ChatBubbleCacheManager::Origin::peer);
        if (!address || address->isEmpty())
            continue;
        g.urls << *address;
        g.ids << row.messageId;
        if (row.isSelf && !MediaAddress::isWebAddress(*address))
            g.ownFiles << *address;
    }
    // The message id is tried first because the same address can occur in several messages, and
    // indexOf would find the oldest of them. The address is the second try, and an unknown picture
    // starts the viewer at 0.
    g.index = int(g.ids.indexOf(tappedId));
    if (g.index < 0)
        g.index = int(g.urls.indexOf(tappedUrl.trimmed()));
    if (g.index < 0)
        g.index = 0;
    return g;
}

bool canSaveMedia(ChatType chatType, bool isOwner, bool isManager, bool isForbidSave)
{
    return chatType == ChatType::single || isOwner || isManager || !isForbidSave;
}

ChatMessage viewModel(const MessageEntity &row, const ChatFacts &facts,
                      const std::function<std::optional<QString>(const QString &)> &frameOf)
{
    ChatMessage m;
    const SenderPresentation sender = presentSender(row, facts, frameOf);
    m.messageId = row.messageId;
    m.senderId = row.sendId;
    m.senderName = sender.name;
    m.avatar = sender.avatar;
    m.avatarFrame = sender.frame;
    m.vipLabel = sender.vipBadge;
    m.roleLabel = sender.roleTag;
    m.isPremiumNumber = sender.isLiang;
    m.bubble = bubbleSkin(row, facts.ownProfile);
    m.content = row.content;
    m.time = ChatPageUtils::formatTime(row.timestamp);
    m.isSelf = row.isSelf;
    m.isRead = row.isRead;
    // A recalled status overrides the stored type, so a recalled picture is no longer typed as an
    // image. Predicates such as isBlankText and isUploadingVideo compare against the normalised
    // names set here.
    m.type = row.status == MessageStatus::recalled ? ChatPageUtils::normalizeMessageType(QStringLiteral("recall"))
                                                   : ChatPageUtils::normalizeMessageType(row.type, row.messageType);
    m.status = row.status;
    return m;
}

} // namespace ChatBubbleRules
