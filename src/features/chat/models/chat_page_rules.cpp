/*
 * Turns plain facts about a chat into the values its screen shows: which bottom bar, which title,
 * which banner line, which background, which panel is open. The functions keep no state and change
 * nothing outside themselves, so they can be called in any order and give equal results for equal
 * input. Session ids are read through SessionIdUtil, and peerIdOf is the shared step for the
 * official mark, the more button and the drawer's private page. The banner lines go through nameOf
 * and oneLine, and the drawer's default pages through location.
 */
#include "features/chat/models/chat_page_rules.h"

#include "core/common/json_read.h"
#include "core/common/session_id_util.h"
#include "features/chat/utils/chat_page_utils.h"

#include <QUrl>

#include <algorithm>
#include <cmath>

namespace ChatPageRules {

namespace {

bool isGroup(const BottomFacts &f)
{
    return f.chatType == ChatType::group;
}

// The order of the keys is the priority. An empty result makes oneLine leave out the name and its
// colon.
QString nameOf(const QJsonObject &map)
{
    return json::text(json::firstPresent(map, {"sendNickName", "publisherNickName", "senderName"}));
}

// One line: breaks become blanks, the name goes in front.
QString oneLine(QString preview, const QString &name)
{
    // The pair must go before the single characters: "a\r\nb" becomes "a b" here, but would get
    // two blanks if either half were replaced first.
    preview.replace(QLatin1String("\r\n"), QLatin1String(" "));
    preview.replace(QLatin1Char('\n'), QLatin1Char(' '));
    preview.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return name.isEmpty() ? preview : name + QStringLiteral(": ") + preview;
}

} // namespace

// The order of the tests is the priority. Group flags are read only for a group, and the peer's
// ban and status only otherwise, so stale values of the other sort have no effect. Being muted
// personally binds an owner or manager too; only the group-wide mute exempts them.
BottomBar bottomBar(const BottomFacts &f)
{
    using Kind = BottomBar::Kind;
    if (f.isMultiSelectMode)
        return {Kind::multiSelect, {}};
    if (isGroup(f)) {
        if (f.isQuit)
            return {Kind::readOnly, QStringLiteral("你已被移除当前群聊")};
        if (f.isSelfMuted)
            return {Kind::readOnly, QStringLiteral("您已被群管理员禁言")};
        if (f.isAllMuted && !f.isGroupOwner && !f.isGroupManager)
            return {Kind::readOnly, QStringLiteral("全员禁言中，只有群主和管理员发言")};
    } else {
        if (f.isTargetBanned)
            return {Kind::readOnly, QStringLiteral("该用户已被封禁")};
        if (f.targetStatus == 1)
            return {Kind::readOnly, QStringLiteral("该用户已注销")};
    }
    return {Kind::input, {}};
}

// Covers exactly the people whom bottomBar exempts from the group-wide mute, so the two role tests
// must change together. It looks at neither isQuit nor isSelfMuted, so the hint has meaning only
// when bottomBar chose the input.
QString inputHint(const BottomFacts &f)
{
    if (isGroup(f) && f.isAllMuted && (f.isGroupOwner || f.isGroupManager))
        return QStringLiteral("全员禁言中，您可发言...");
    return {};
}

// The flags are spelled out in a fixed order, so two different states never share a key. A
// group-wide mute alone gives "input_bar_true_false_false".
QString inputBarKey(bool isAllMuted, bool isSelfMuted, bool isQuit)
{
    const auto b = [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringLiteral("input_bar_") + b(isAllMuted) + QLatin1Char('_') + b(isSelfMuted) + QLatin1Char('_')
           + b(isQuit);
}

// Needs nothing but the session id; an empty result means that the id alone tells no title.
QString initialTitle(const QString &sessionId)
{
    if (sessionId == QLatin1String("2"))
        return QStringLiteral("Orvane团队");
    if (sessionId == QLatin1String("1") || sessionId.endsWith(QLatin1String("_1")))
        return QStringLiteral("官方客服");
    return {};
}

// Never empty for a non-empty session id unless peerOf itself yields an empty peer: with no
// signed-in id, or when peerOf finds no peer, the session id comes back unchanged. Callers can
// therefore compare the result with a reserved id directly.
QString peerIdOf(const QString &sessionId, const std::optional<QString> &me)
{
    if (!me)
        return sessionId;
    return SessionIdUtil::peerOf(sessionId, *me).value_or(sessionId);
}

// The session id is tested before the peer, so a group or a reserved session keeps its title
// whatever peerId holds. The last line is the answer for an ordinary private chat.
QString fallbackTitle(const QString &sessionId, const QString &peerId)
{
    if (sessionId == QLatin1String("3") || SessionIdUtil::groupIdOf(sessionId))
        return QStringLiteral("Kesto群聊");
    if (sessionId == QLatin1String("2"))
        return QStringLiteral("Orvane团队");
    if (sessionId == QLatin1String("4"))
        return QStringLiteral("Orvane安全中心");
    if (sessionId == QLatin1String("5"))
        return QStringLiteral("Orvane服务通知");
    if (peerId == QLatin1String("1"))
        return QStringLiteral("官方客服");
    return QStringLiteral("用户聊天");
}

// Matches exact levels, so a level above 3 gets no badge either, rather than the highest one.
std::optional<QString> vipBadgeOf(qint64 vipStatus)
{
    switch (vipStatus) {
    case 3:
        return QStringLiteral("zhizunvip");
    case 2:
        return QStringLiteral("svip");
    case 1:
        return QStringLiteral("vip");
    default:
        return std::nullopt;
    }
}

// Groups are ruled out first. The reserved id is then accepted bare or behind "p2p_", as in
// "p2p_2"; an id that holds both users needs peerIdOf to pick the other one out.
bool isOfficialChat(const QString &sessionId, const std::optional<QString> &me)
{
    if (SessionIdUtil::groupIdOf(sessionId))
        return false;
    QString bare = sessionId;
    bare.remove(QStringLiteral("p2p_"));
    if (bare == QLatin1String("1") || bare == QLatin1String("2"))
        return true;
    const QString peer = peerIdOf(sessionId, me);
    return peer != sessionId && (peer == QLatin1String("1") || peer == QLatin1String("2"));
}

// Busy wins over online when both are set, and the offline time is used only when neither is. An
// absent and an empty time are treated alike.
StatusLine statusLine(bool isBusy, bool isOnline, const std::optional<QString> &lastOfflineTime)
{
    using Kind = StatusLine::Kind;
    if (isBusy)
        return {Kind::busy, QStringLiteral("忙碌")};
    if (isOnline)
        return {Kind::online, QStringLiteral("在线")};
    if (lastOfflineTime && !lastOfflineTime->isEmpty())
        return {Kind::lastOffline, QStringLiteral("最后离线时间：") + *lastOfflineTime};
    // The line keeps its height.
    return {Kind::blank, QStringLiteral(" ")};
}

// The hex values are read as alpha, red, green, blue, so the leading FF keeps the colour opaque.
// The switch has no default, which lets a compiler warn when a new kind is added without a colour.
QColor statusColor(StatusLine::Kind kind)
{
    switch (kind) {
    case StatusLine::Kind::busy:
        return QColor::fromRgba(0xFFE6A23C);
    case StatusLine::Kind::online:
        return QColor::fromRgba(0xFF34C759);
    case StatusLine::Kind::lastOffline:
    case StatusLine::Kind::blank:
        break;
    }
    return QColor(0x9E, 0x9E, 0x9E);
}

bool hasMoreButton(const QString &sessionId, const std::optional<QString> &me)
{
    if (SessionIdUtil::groupIdOf(sessionId))
        return true;
    return peerIdOf(sessionId, me) != QLatin1String("1");
}

// A missing or empty map hides the banner. A map with entries gives a line even if its content is
// empty. The picture test precedes the video test, so content that mentions both reads as a
// picture.
std::optional<QString> noticeLine(const std::optional<QJsonObject> &notice)
{
    if (!notice || notice->isEmpty())
        return std::nullopt;
    const QString type = json::text(notice->value(QStringLiteral("type")));
    const QString content = json::text(notice->value(QStringLiteral("content")));
    QString preview = content;
    // The content is searched too: a notice that mentions a picture or a video reads as one.
    if (type == QLatin1String("image") || content.contains(QLatin1String("image")))
        preview = QStringLiteral("[图片]");
    else if (type == QLatin1String("video") || content.contains(QLatin1String("video")))
        preview = QStringLiteral("[视频]");
    else if (type == QLatin1String("file"))
        preview = QStringLiteral("[文件]");
    else if (type == QLatin1String("voice") || type == QLatin1String("audio"))
        preview = QStringLiteral("[语音]");
    return oneLine(preview, nameOf(*notice));
}

// Unlike noticeLine, this trusts the type alone and never searches the content, so a text that
// mentions "image" stays a text. The type name and the numeric code, 0 when unreadable, are first
// merged into one kind.
std::optional<QString> topMessageLine(const std::optional<QJsonObject> &topMessage)
{
    if (!topMessage || topMessage->isEmpty())
        return std::nullopt;
    const QString type = json::text(topMessage->value(QStringLiteral("type")));
    const qint64 code = json::intOf(topMessage->value(QStringLiteral("messageType"))).value_or(0);
    const QString kind = ChatPageUtils::normalizeMessageType(type, code);
    QString preview;
    if (kind == QLatin1String("image"))
        preview = QStringLiteral("[图片]");
    else if (kind == QLatin1String("video"))
        preview = QStringLiteral("[视频]");
    else if (kind == QLatin1String("file"))
        preview = QStringLiteral("[文件]");
    else if (kind == QLatin1String("audio") || kind == QLatin1String("voice"))
        preview = QStringLiteral("[语音]");
    else
        preview = json::text(topMessage->value(QStringLiteral("content")));
    return oneLine(preview, nameOf(*topMessage));
}

// "id" is preferred, but an empty one counts as missing, so "messageId" still gets its turn.
QString pinnedMessageId(const std::optional<QJsonObject> &topMessage)
{
    if (!topMessage)
        return {};
    const std::optional<QString> id = json::textOf(topMessage->value(QStringLiteral("id")));
    if (id && !id->isEmpty())
        return *id;
    return json::text(topMessage->value(QStringLiteral("messageId")));
}

Background background(const std::optional<QJsonObject> &ownProfile)
{
    if (!ownProfile)
        return {};
    QString value = json::text(ownProfile->value(QStringLiteral("chatBackground")));
    // The second key is read only when the first gives no text. Trimming follows the choice, so a
    // value of blanks alone ends as no background.
    if (value.isEmpty())
        value = json::text(ownProfile->value(QStringLiteral("chatBg")));
    value = value.trimmed();
    if (value.isEmpty())
        return {};
    const QUrl url(value);
    const QString scheme = url.scheme().toLower();
    if (value.startsWith(QLatin1String("http"), Qt::CaseInsensitive)) {
        if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
            return {Background::Kind::network, value};
        return {};
    }
    // A name inside the bundled pictures: no scheme, no way up, no absolute path.
    if (!value.startsWith(QLatin1String("assets/")) || value.contains(QLatin1String(".."))
        || value.contains(QLatin1Char('\\')) || value.contains(QLatin1Char(':')))
        return {};
    return {Background::Kind::bundled, value};
}

int drawerWidth(int windowWidth)
{
    // With a share of 0.3, a 1200 wide window gives 360. At 900 the share is 270 and is raised to
    // 300; at 2000 it is 600 and is cut to 480.
    const int share = int(std::lround(windowWidth * kDrawerWidthShare));
    return std::clamp(share, kDrawerMinWidth, kDrawerMaxWidth);
}

// Only values are encoded, so a path or key must already be fit for a location. The value "a&b"
// becomes "a%26b" and cannot start a new pair. The separator turns from "?" to "&" after the first
// pair, and an empty query returns the path alone.
QString location(const QString &path, const QList<QPair<QString, QString>> &query)
{
    QString out = path;
    QChar sep = QLatin1Char('?');
    for (const auto &[key, value] : query) {
        out += sep + key + QLatin1Char('=') + QString::fromUtf8(QUrl::toPercentEncoding(value));
        sep = QLatin1Char('&');
    }
    return out;
}

QString settingsGroupId(const QString &sessionId)
{
    return SessionIdUtil::groupIdOf(sessionId).value_or(sessionId);
}

// A chosen route is returned untouched, so its query values must have been encoded by whoever
// built it.
QString drawerLocation(const std::optional<QString> &route, const QString &sessionId, const std::optional<QString> &me)
{
    if (route && !route->isEmpty())
        return *route;
    if (SessionIdUtil::groupIdOf(sessionId))
        return location(QStringLiteral("/group_settings"), {{QStringLiteral("groupId"), sessionId}});
    return location(QStringLiteral("/chat_settings"),
                    {{QStringLiteral("friendId"), peerIdOf(sessionId, me)}});
}

// A member missing from the map, or one with an empty shown name, falls through to the chat title.
// In a private chat that title is the answer for any quote that is not the user's own.
QString quoteSenderLabel(const MessageEntity &quoted, ChatType chatType,
                         const QHash<QString, GroupMemberEntity> &groupMembers, const QString &chatTitle)
{
    if (quoted.isSelf)
        return QStringLiteral("我");
    if (chatType == ChatType::group) {
        const auto it = groupMembers.constFind(quoted.sendId);
        if (it != groupMembers.constEnd() && !it->showNickName.isEmpty())
            return it->showNickName;
    }
    return chatTitle;
}

// Works on its own copy, so the caller must store the result. Switching something on closes its
// rivals, while switching it off clears only its own flag and reopens nothing. Opening a panel
// leaves voice mode as it was.
Panels changePanel(Panels p, Panel which, bool on)
{
    switch (which) {
    case Panel::voice:
        p.isVoiceMode = on;
        if (on)
            p.showMorePanel = p.showEmojiPanel = false;
        break;
    case Panel::more:
        p.showMorePanel = on;
        if (on)
            p.showEmojiPanel = false;
        break;
    case Panel::emoji:
        p.showEmojiPanel = on;
        if (on)
            p.showMorePanel = false;
        break;
    }
    return p;
}

} // namespace ChatPageRules
