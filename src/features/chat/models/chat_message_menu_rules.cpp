/*
 * Decides what the menu of a chat message offers and works out the addresses and file names its
 * copy, save and download actions use. entries builds the list from the message type and the facts
 * about the chat, asking mayForward, mayCollect and maySave for the entries a group can forbid.
 * The address helpers share firstAddress, which looks in the decoded content and falls back to the
 * raw text. No state is kept here; times come in as arguments.
 */
#include "features/chat/models/chat_message_menu_rules.h"

#include "core/common/json_read.h"
#include "features/chat/utils/message_parse_cache.h"

#include <QJsonDocument>
#include <QUrl>

namespace ChatMessageMenuRules {

namespace {

bool typeIs(const QString &type, std::initializer_list<const char *> names)
{
    for (const char *n : names)
        if (type == QLatin1String(n))
            return true;
    return false;
}

// The first key holding a non-empty text, else the raw content.
QString firstAddress(const QString &content, std::initializer_list<const char *> keys)
{
    // Content that does not decode is taken as the address itself. The same return also serves an
    // object in which no key has text, so the result can be the whole JSON text and is not sure to
    // be an address.
    if (const std::shared_ptr<const QJsonObject> map = MessageParseCache::decodeMap(content)) {
        for (const char *k : keys) {
            const QString v = json::text(map->value(QLatin1String(k)));
            if (!v.isEmpty())
                return v;
        }
    }
    return content;
}

} // namespace

bool isRechargeCard(const QString &type)
{
    return typeIs(type, {"recharge_card", "24", "recharge"});
}

bool opensNoMenu(const QString &type)
{
    // One list for names and numeric codes, since the type is compared as text; entries returns an
    // empty list for these.
    return typeIs(type, {"act_rt_voice", "act_rt_video", "110", "call", "10", "11"});
}

bool groupForbids(ChatType chatType, bool isOwner, bool isManager, bool flag)
{
    // A flag binds ordinary group members alone. With flag set, a member is refused, a manager or
    // the owner is not, and in a chat of another type the flag has no effect.
    return chatType == ChatType::group && !isOwner && !isManager && flag;
}

bool mayForward(const ChatMessage &message, const MenuFacts &f)
{
    // The recharge card test stands outside groupForbids, so it refuses in private chats too and
    // for owners and managers. maySave and mayCollect follow the same pattern.
    return !groupForbids(f.chatType, f.isOwner, f.isManager, f.isForbidForward) && !isRechargeCard(message.type);
}

bool maySave(const ChatMessage &message, const MenuFacts &f)
{
    return !groupForbids(f.chatType, f.isOwner, f.isManager, f.isForbidSave) && !isRechargeCard(message.type);
}

bool mayCollect(const ChatMessage &message, const MenuFacts &f)
{
    return !groupForbids(f.chatType, f.isOwner, f.isManager, f.isForbidCollect) && !isRechargeCard(message.type);
}

QList<Entry> entries(const ChatMessage &m, const MenuFacts &f)
{
    QList<Entry> list;
    // Must come before the appends, because quote, multi-select and delete are added below without
    // any test of the type.
    if (opensNoMenu(m.type))
        return list;
    const QString &t = m.type;
    const bool manages = f.isOwner || f.isManager;
    // The label names the mode a tap switches to, not the current one: with earpiece on, it offers
    // the loudspeaker.
    if (typeIs(t, {"audio", "voice"}))
        list.append({QStringLiteral("voice_mode"),
                     f.earpiece ? QStringLiteral("切换为扬声器播放") : QStringLiteral("切换为听筒播放"), Action::voiceMode});
    if (t == QLatin1String("text"))
        list.append({QStringLiteral("fuzhi"), QStringLiteral("复制"), Action::copyText});
    if (typeIs(t, {"image", "sticker"}))
        list.append({QStringLiteral("fuzhi"), QStringLiteral("复制图片"), Action::copyImage});
    // One's own messages can be recalled by anyone; others' need the owner or manager flag. No age
    // of the message is tested here.
    if (manages || m.isSelf)
        list.append({QStringLiteral("chehui"), QStringLiteral("撤回"), Action::recall});
    list.append({QStringLiteral("yinyong"), QStringLiteral("引用"), Action::quote});
    if (mayForward(m, f))
        list.append({QStringLiteral("zhuanfa"), QStringLiteral("转发"), Action::forward});
    if (mayCollect(m, f)) {
        // Stickers get the same icon but their own label and action, so that the handler can tell
        // the two apart.
        if (t == QLatin1String("sticker"))
            list.append({QStringLiteral("shoucang_icon"), QStringLiteral("收藏表情"), Action::collectSticker});
        else
            list.append({QStringLiteral("shoucang_icon"), QStringLiteral("收藏"), Action::collect});
    }
    list.append({QStringLiteral("duoxuan"), QStringLiteral("多选"), Action::multiSelect});
    if (manages)
        list.append({QStringLiteral("zhiding"), QStringLiteral("置顶"), Action::pin});
    list.append({QStringLiteral("delete"), QStringLiteral("删除"), Action::remove, true});
    // Type and permission must both hold: a file gets download-and-open, an image or video gets
    // save, and a text message gets neither even where saving is allowed.
    if (maySave(m, f) && t == QLatin1String("file"))
        list.append({QStringLiteral("xiazai"), QStringLiteral("下载并打开"), Action::downloadAndOpen});
    if (maySave(m, f) && typeIs(t, {"image", "video"}))
        list.append({QStringLiteral("xiazai"), QStringLiteral("保存到本地"), Action::saveToLocal});
    return list;
}

QString iconPath(const QString &key, bool dark)
{
    // The keys that have a separate light picture. In light mode "chehui" gives chehui_Light.png,
    // while "delete", "xiazai" and "voice_mode" use one picture in both modes; a key added here
    // needs its _Light file.
    static const QStringList withLight{QStringLiteral("chehui"),  QStringLiteral("duoxuan"),
                                       QStringLiteral("fuzhi"),   QStringLiteral("shoucang"),
                                       QStringLiteral("shoucang_icon"), QStringLiteral("yinyong"),
                                       QStringLiteral("zhiding"), QStringLiteral("zhuanfa")};
    const bool light = !dark && withLight.contains(key);
    return QStringLiteral(":/assets/icons/chat/%1.png").arg(light ? key + QStringLiteral("_Light") : key);
}

QString copyImageAddress(const QString &content)
{
    // The thumbnail is the last choice, taken when neither of the larger addresses has text;
    // saveAddress does not accept it at all.
    return firstAddress(content, {"originUrl", "url", "thumbUrl"});
}

QString saveAddress(const QString &type, const QString &content)
{
    if (type == QLatin1String("image"))
        return firstAddress(content, {"originUrl", "url"});
    if (type == QLatin1String("video"))
        return firstAddress(content, {"videoUrl", "url"});
    // Types other than image and video have no save address, and the caller gets an empty text,
    // not the raw content.
    return {};
}

QString downloadAddress(const QString &content)
{
    return firstAddress(content, {"originUrl", "url"});
}

QString downloadFileName(const QString &content, qint64 nowMs)
{
    QString name;
    if (const std::shared_ptr<const QJsonObject> map = MessageParseCache::decodeMap(content))
        name = json::text(map->value(QLatin1String("name")));
    // Keeps what follows the last separator of either kind: "a/b\c.txt" has them at 1 and 3, so
    // the cut is 3 and "c.txt" remains. With no separator both searches give -1 and mid(0) keeps
    // the whole name.
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    name = name.mid(cut + 1);
    // Also covers a name that ends in a separator, which the cut leaves empty: at time 5000 it
    // becomes "file_5000".
    return name.isEmpty() ? QStringLiteral("file_") + QString::number(nowMs) : name;
}

QString proposedSaveName(const QString &type, const QString &address, qint64 nowMs)
{
    // Taking the path first drops the query, so an address ending in /a/clip.mp4?x=1 proposes
    // "clip.mp4".
    const QString last = QUrl(address).path().section(QLatin1Char('/'), -1);
    // A last segment without a dot has no extension to keep, so a name is made from the type and
    // the time, ending in .mp4 for video and .png for any other type.
    if (last.contains(QLatin1Char('.')))
        return last;
    const bool video = type == QLatin1String("video");
    return QStringLiteral("orvane_") + (video ? QStringLiteral("video") : QStringLiteral("image")) + u'_'
           + QString::number(nowMs) + (video ? QStringLiteral(".mp4") : QStringLiteral(".png"));
}

bool isWebAddress(const QString &address)
{
    return address.startsWith(QLatin1String("http://")) || address.startsWith(QLatin1String("https://"));
}

std::optional<QString> collectedStickerContent(const QString &content)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(content.toUtf8(), &error);
    // Content that is no JSON object cannot carry the source field, so there is nothing to
    // collect.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    QJsonObject sticker = doc.object();
    // insert replaces a "stickerSource" already in the content; the other fields are kept.
    sticker.insert(QStringLiteral("stickerSource"), QStringLiteral("USER"));
    return QString::fromUtf8(QJsonDocument(sticker).toJson(QJsonDocument::Compact));
}

} // namespace ChatMessageMenuRules
