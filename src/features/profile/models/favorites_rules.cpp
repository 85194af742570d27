/*
 * Turns favorite records from a service reply into values a page can draw or act on. recordsOf
 * parses the reply into Record values, filtered narrows them, and buildItemContent and openingOf
 * each switch on the record's type to give a card or the result of a tap. A content string may be
 * plain text or JSON, so the readers decode it through objectOf and fall back when it is no
 * object. Addresses taken from content pass through resolvedAddress before they are handed out.
 * Nothing is kept between calls: the selection is a set of id texts that the caller passes in and
 * gets back.
 */
#include "features/profile/models/favorites_rules.h"

#include "core/common/json_read.h"
#include "features/chat/models/chat_bubble_content.h"
#include "features/chat/utils/chat_bubble_cache_manager.h"
#include "features/chat/utils/chat_page_utils.h"
#include "shared/navigation/route_builder.h"
#include "shared/utils/time_util.h"

namespace FavoritesRules {

namespace {

constexpr int kImage = 1;
constexpr int kVoice = 3;
constexpr int kVideo = 4;
// kUserCard and kGroupCard have no case of their own in the switches below. They reach objectCard
// through the default branch, where the type picks the card even if the telling keys are missing.
constexpr int kUserCard = 5;
constexpr int kGroupCard = 6;
constexpr int kSticker = 7;
constexpr int kForwardRecord = 23;
constexpr int kPreviewLines = 3;

// Gives nothing both for text that does not decode and for JSON of another shape, so callers treat
// a content such as [1] like plain text.
std::optional<QJsonObject> objectOf(const QString &content)
{
    const std::optional<QJsonValue> decoded = json::decode(content.toUtf8());
    if (!decoded || !decoded->isObject())
        return std::nullopt;
    return decoded->toObject();
}

// The text form of the first present key; nothing when none is present or it is no scalar.
std::optional<QString> textAt(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    // The key is chosen before its value is converted. When the first present key holds an object,
    // the later keys are not tried.
    return json::textOf(json::firstPresent(o, keys));
}

// A key sent with null counts as missing, which a plain contains() would not do.
bool has(const QJsonObject &o, const char *key)
{
    return json::isPresent(o.value(QLatin1String(key)));
}

// A name or address, the empty text when none is present; an empty name reads as absent.
QString nameAt(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    return textAt(o, keys).value_or(QString());
}

// The address a media content names under keys, else the content itself.
QString addressOf(const QString &content, std::initializer_list<const char *> keys)
{
    // Starts from the whole content, so a bare address needs no branch of its own and survives a
    // failed decode.
    QString address = content;
    if (const std::optional<QJsonObject> o = objectOf(content)) {
        if (const std::optional<QString> keyed = textAt(*o, keys))
            address = *keyed;
    }
    return resolvedAddress(address.trimmed());
}

// A missing key yields an undefined value, which is no array, so absence and a wrong type end
// alike.
std::optional<QJsonArray> listAt(const std::optional<QJsonObject> &o, const char *key)
{
    if (!o)
        return std::nullopt;
    const QJsonValue v = o->value(QLatin1String(key));
    return v.isArray() ? std::optional<QJsonArray>(v.toArray()) : std::nullopt;
}

// Unlike textAt, this passes over a key whose value has the wrong type and tries the next one. An
// empty array still counts as found: {"preview":[],"list":[1]} gives the empty list.
std::optional<QJsonArray> firstList(const std::optional<QJsonObject> &o, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        if (std::optional<QJsonArray> list = listAt(o, key))
            return list;
    }
    return std::nullopt;
}

// Shared by the card and by openingOf, so the opened history carries the same title as the card
// that was tapped.
QString recordTitle(const std::optional<QJsonObject> &o)
{
    return o ? textAt(*o, {"title"}).value_or(QStringLiteral("聊天记录")) : QStringLiteral("聊天记录");
}

Card forwardRecordCard(const QString &content)
{
    const std::optional<QJsonObject> o = objectOf(content);
    Card c;
    c.kind = Card::Kind::forwardRecord;
    c.title = recordTitle(o);
    if (const std::optional<QJsonArray> entries = firstList(o, {"preview", "list", "items"})) {
        for (const QJsonValue &entry : *entries) {
            // Tested before each append, so a list of five entries stops on the fourth pass with
            // three lines.
            if (c.previewLines.size() == kPreviewLines)
                break;
            c.previewLines << ChatBubbleContent::formatForwardPreviewText(entry);
        }
    }
    // Covers a missing list and an empty one alike, so the card has at least one line.
    if (c.previewLines.isEmpty())
        c.previewLines << QStringLiteral("[聊天记录详情]");
    // The count is shown as sent and not taken from the list: with "count" 12 the card reads 共 12
    // 条 above or below only three preview lines.
    if (o && has(*o, "count"))
        c.count = QStringLiteral("共 ") + json::text(o->value(QLatin1String("count"))) + QStringLiteral(" 条");
    return c;
}

// An empty name drops out of the wording. Inviter A with invitee B reads "A 邀请 B 加入群聊", A alone
// reads "A 邀请加入群聊".
QString inviteLine(const QString &inviter, const QString &invitee)
{
    if (!inviter.isEmpty() && !invitee.isEmpty())
        return inviter + QStringLiteral(" 邀请 ") + invitee + QStringLiteral(" 加入群聊");
    if (!inviter.isEmpty())
        return inviter + QStringLiteral(" 邀请加入群聊");
    if (!invitee.isEmpty())
        return QStringLiteral("邀请 ") + invitee + QStringLiteral(" 加入群聊");
    return QStringLiteral("邀请加入群聊");
}

Card textCard(const QString &text)
{
    Card c;
    c.kind = Card::Kind::text;
    c.text = text;
    return c;
}

// Rebuilds the value by recursion on copies, so the caller's value stays as it was.
// {"a":[{"localPath":"x","url":"u"}]} becomes {"a":[{"url":"u"}]}. The key goes before the loop
// starts, so its own value is not walked and no iterator is live during the removal.
QJsonValue withoutLocalPath(const QJsonValue &value)
{
    if (value.isObject()) {
        QJsonObject o = value.toObject();
        o.remove(QStringLiteral("localPath"));
        for (auto it = o.begin(); it != o.end(); ++it) {
            // Assigning through the iterator replaces a value in o without adding or removing a
            // key, so the loop can go on.
            if (it->isObject() || it->isArray())
                *it = withoutLocalPath(*it);
        }
        return o;
    }
    if (value.isArray()) {
        QJsonArray a = value.toArray();
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (a.at(i).isObject() || a.at(i).isArray())
                a.replace(i, withoutLocalPath(a.at(i)));
        }
        return a;
    }
    return value;
}

// Looks for the key at the same depths that withoutLocalPath strips. The key's presence decides,
// whatever its value, so a null "localPath" counts too.
bool holdsLocalPath(const QJsonValue &value)
{
    if (value.isObject()) {
        const QJsonObject o = value.toObject();
        if (o.contains(QLatin1String("localPath")))
            return true;
        for (const QJsonValue &v : o) {
            if (holdsLocalPath(v))
                return true;
        }
    } else if (value.isArray()) {
        for (const QJsonValue &v : value.toArray()) {
            if (holdsLocalPath(v))
                return true;
        }
    }
    return false;
}

} // namespace

Record readRecord(const QJsonValue &element)
{
    Record r;
    // An element that is no object becomes an empty one here, and so a record without id and with
    // type 0. It must be filled first, since o refers to it.
    r.raw = element.toObject();
    const QJsonObject &o = r.raw;
    // Only "id" feeds this field, while messageId prefers its own key. An element with "id" 7 and
    // "messageId" 9 is selected by the text 7 but names 9 for a removal.
    r.id = json::textOf(o.value(QLatin1String("id")));
    r.messageId = json::firstPresent(o, {"messageId", "id"});
    r.sessionId = json::text(o.value(QLatin1String("sessionId")));
    // A type that is missing or cannot be read becomes 0, which equals none of the constants above
    // and so leads to objectCard.
    r.type = int(json::intOf(json::firstPresent(o, {"messageType", "type"})).value_or(0));
    r.content = json::text(json::firstPresent(o, {"messageContent", "content"}));
    const QJsonValue source = json::firstPresent(o, {"sendNickName", "source"});
    // Kept apart from the text because an absent source and one sent empty both leave source
    // empty, and only the absent one gets the fallback label.
    r.hasSource = json::isPresent(source);
    r.source = json::text(source);
    r.time = json::firstPresent(o, {"createTime", "date"});
    return r;
}

QList<Record> recordsOf(const QJsonObject &reply)
{
    // If "records" is present but no list, the result is empty; "data" is not tried after it.
    const QJsonValue list = json::firstPresent(reply, {"records", "data"});
    QList<Record> out;
    if (!list.isArray())
        return out;
    const QJsonArray items = list.toArray();
    out.reserve(items.size());
    for (const QJsonValue &item : items)
        out << readRecord(item);
    return out;
}

QString sourceLabel(const Record &record)
{
    return record.hasSource ? record.source : QStringLiteral("未知来源");
}

QString timeLabel(const Record &record)
{
    return json::isPresent(record.time) ? TimeUtil::formatFriendlyTime(record.time.toVariant()) : QString();
}

bool matches(const Record &record, const QString &searchText)
{
    if (searchText.trimmed().isEmpty())
        return true;
    const QString query = searchText.toLower();
    return record.content.toLower().contains(query) || record.source.toLower().contains(query);
}

QList<Record> filtered(const QList<Record> &all, const QString &searchText)
{
    QList<Record> out;
    for (const Record &r : all) {
        if (matches(r, searchText))
            out << r;
    }
    return out;
}

QString resolvedAddress(const QString &address)
{
    return ChatBubbleCacheManager::normalizeUrl(address, ChatBubbleCacheManager::Origin::peer);
}

QString videoCoverOf(const QString &videoUrl)
{
    // The prefix covers http and https alike. An asset or an empty address gives no cover, which
    // leaves the card's picture empty.
    return videoUrl.startsWith(QLatin1String("http")) ? ChatPageUtils::videoSnapshotAddress(videoUrl) : QString();
}

Card::Placeholder Card::placeholder() const
{
    switch (kind) {
    case Kind::video:
        return Placeholder::camera;
    case Kind::sticker:
        return Placeholder::emoji;
    case Kind::groupInvite:
    case Kind::groupCard:
        return Placeholder::group;
    case Kind::contactCard:
        return Placeholder::person;
    // Kinds without a case, among them voice, text and forwarded records, share the picture
    // placeholder with images.
    default:
        return Placeholder::picture;
    }
}

QString imageUrlOf(const QString &content)
{
    // The thumbnail comes last, so it is used only when neither "url" nor "originUrl" is present.
    // The card and the viewer both call this and get the same address.
    return addressOf(content, {"url", "originUrl", "thumbUrl"});
}

QString videoUrlOf(const QString &content)
{
    return addressOf(content, {"videoUrl", "url"});
}

QString stickerUrlOf(const QString &content)
{
    return addressOf(content, {"imageUrl", "url", "thumbUrl"});
}

QString voiceUrlOf(const QString &content)
{
    // Differs from addressOf: an object that names no address gives an empty text instead of its
    // own JSON, so a caller can tell that there is nothing to play.
    if (const std::optional<QJsonObject> o = objectOf(content))
        return resolvedAddress(textAt(*o, {"url", "audioUrl", "voiceUrl", "src", "path"}).value_or(QString()).trimmed());
    return resolvedAddress(content.trimmed());
}

namespace {

// The texts of the cards that are no media, by their JSON shape; the content itself when it is no object.
Card objectCard(const QString &content, int type)
{
    const QString trimmed = content.trimmed();
    // A cheap look at both ends spares ordinary text the decoding. The text card receives the
    // untrimmed content.
    if (!trimmed.startsWith(u'{') || !trimmed.endsWith(u'}'))
        return textCard(content);
    const std::optional<QJsonObject> decoded = objectOf(trimmed);
    if (!decoded)
        return textCard(content);
    const QJsonObject &o = *decoded;
    Card c;
    // Must come before the group card test: an invitation that also carries "groupId" would
    // satisfy that one and lose its inviter line.
    if (has(o, "groupName") && (has(o, "inviterNickName") || has(o, "inviteeNickName") || has(o, "adminStatus"))) {
        c.kind = Card::Kind::groupInvite;
        c.picture = resolvedAddress(nameAt(o, {"groupHeadImage", "headImage"}));
        c.title = QStringLiteral("[群邀请] ") + textAt(o, {"groupName"}).value_or(QStringLiteral("群聊"));
        c.subtitle = inviteLine(nameAt(o, {"inviterNickName", "inviterName"}), nameAt(o, {"inviteeNickName", "inviteeName"}));
        return c;
    }
    // The type alone is enough, and then a missing name falls back to 群聊. Other types need both
    // the id and the name.
    if (type == kGroupCard || (has(o, "groupId") && has(o, "groupName"))) {
        c.kind = Card::Kind::groupCard;
        c.picture = resolvedAddress(nameAt(o, {"headImage", "groupHeadImage"}));
        c.title = QStringLiteral("[群名片] ") + textAt(o, {"groupName"}).value_or(QStringLiteral("群聊"));
        c.subtitle = QStringLiteral("点击查看群聊资料");
        return c;
    }
    // Tested after both group forms, so an object with "groupId", "groupName" and "nickName" stays
    // a group card.
    if (type == kUserCard || has(o, "nickName") || has(o, "userName")) {
        c.kind = Card::Kind::contactCard;
        c.picture = resolvedAddress(nameAt(o, {"headImage", "avatar"}));
        c.title = QStringLiteral("[推荐名片] ") + textAt(o, {"nickName", "userName", "nickname"}).value_or(QStringLiteral("用户"));
        return c;
    }
    if (has(o, "content") || has(o, "text") || has(o, "msg")) {
        // {"text":"hi"} shows hi, while {"text":""} shows the JSON itself, so the card is not left
        // blank.
        const QString wrapped = textAt(o, {"content", "text", "msg"}).value_or(QString());
        return textCard(wrapped.isEmpty() ? content : wrapped);
    }
    return textCard(content);
}

} // namespace

Card buildItemContent(const Record &record)
{
    Card c;
    switch (record.type) {
    case kImage:
        c.kind = Card::Kind::image;
        c.picture = imageUrlOf(record.content);
        return c;
    case kVoice:
        c.kind = Card::Kind::voice;
        if (const std::optional<QJsonObject> o = objectOf(record.content); o && has(*o, "duration"))
            c.duration = json::text(o->value(QLatin1String("duration"))) + u'"';
        return c;
    case kVideo:
        c.kind = Card::Kind::video;
        // The cover is derived from the resolved video address alone; no other key of the content
        // is consulted for it.
        c.picture = videoCoverOf(videoUrlOf(record.content));
        return c;
    case kSticker:
        c.kind = Card::Kind::sticker;
        c.picture = stickerUrlOf(record.content);
        return c;
    case kForwardRecord:
        return forwardRecordCard(record.content);
    default:
        return objectCard(record.content, record.type);
    }
}

QString Opening::location() const
{
    // Meaningful for push only, since the other actions leave path and query empty.
    return RouteBuilder::build(path, query);
}

Opening openingOf(const Record &record)
{
    Opening open;
    switch (record.type) {
    case kForwardRecord: {
        const std::optional<QJsonObject> o = objectOf(record.content);
        // Searches in the opposite order to the card. With three entries in "preview" and twenty
        // in "items", the card draws from the three and the opened page gets all twenty.
        const QJsonArray list = firstList(o, {"items", "list", "preview"}).value_or(QJsonArray());
        open.action = Opening::Action::push;
        open.path = QStringLiteral("/chat_history_detail");
        open.extra = QVariantMap{{QStringLiteral("title"), recordTitle(o)}, {QStringLiteral("list"), list.toVariantList()}};
        return open;
    }
    case kImage:
        open.action = Opening::Action::push;
        open.path = QStringLiteral("/photo_viewer");
        // The address is stored unencoded, because the encoding happens when the route is built;
        // encoding it here as well would do it twice.
        open.query = {{QStringLiteral("url"), imageUrlOf(record.content)}};
        return open;
    case kVideo:
        open.action = Opening::Action::push;
        open.path = QStringLiteral("/video_player");
        open.query = {{QStringLiteral("url"), videoUrlOf(record.content)}};
        return open;
    case kVoice:
        open.action = Opening::Action::playVoice;
        open.text = voiceUrlOf(record.content);
        return open;
    default:
        // The action keeps its default, toast. A contact card of type 5 ends its text with 类型5.
        open.text = QStringLiteral("点击了收藏内容: 类型") + QString::number(record.type);
        return open;
    }
}

bool isSelected(const Record &record, const QSet<QString> &selection)
{
    return record.id && selection.contains(*record.id);
}

bool isAllSelected(const QList<Record> &shown, const QSet<QString> &selection)
{
    // The loop below would answer true for an empty list, and "select all" would then read as on
    // with nothing shown.
    if (shown.isEmpty())
        return false;
    for (const Record &r : shown) {
        if (!isSelected(r, selection))
            return false;
    }
    return true;
}

QSet<QString> toggleSelectAll(const QList<Record> &shown, QSet<QString> selection)
{
    // Decided once before the loop, because each insert or removal changes the answer. With 1 and
    // 2 shown and 1 and 9 selected, the first call gives 1, 2, 9 and the next leaves 9, as hidden
    // ids are not touched.
    const bool all = isAllSelected(shown, selection);
    for (const Record &r : shown) {
        if (!r.id)
            continue;
        if (all)
            selection.remove(*r.id);
        else
            selection.insert(*r.id);
    }
    return selection;
}

QList<Record> selectedRecords(const QList<Record> &all, const QSet<QString> &selection)
{
    QList<Record> out;
    for (const Record &r : all) {
        if (isSelected(r, selection))
            out << r;
    }
    return out;
}

int sessionTypeOf(const QString &targetSessionId)
{
    return targetSessionId.startsWith(QLatin1String("group_")) ? 2 : 1;
}

QString sendContentOf(const Record &record)
{
    const std::optional<QJsonValue> decoded = json::decode(record.content.toUtf8());
    // Content without the key goes out exactly as stored. A round trip through decode and encode
    // could change its spacing or key order.
    if (!decoded || !holdsLocalPath(*decoded))
        return record.content;
    return QString::fromUtf8(json::encode(withoutLocalPath(*decoded)));
}

} // namespace FavoritesRules
