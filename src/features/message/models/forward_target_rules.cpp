/*
 * Builds the rows of the forward picker from conversations, groups and friends, then answers
 * questions about them: which match a query, which keys count as groups, whether a selection keeps
 * the limits. buildList runs first, and the searches return indices into its list, so these hold
 * only as long as that list is unchanged. The selection itself is the caller's list of keys, which
 * toggle edits in place. The rest words the title, button and preview of a request and reads
 * messages and forward types from their loose forms.
 */
#include "features/message/models/forward_target_rules.h"

#include "core/common/json_read.h"
#include "core/common/session_id_util.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>

namespace forward_targets {

namespace {

const QString kGroupPrefix = QStringLiteral("group_");
// The service's own account: the only one drawn with the official mark.
const QString kOfficialId = QStringLiteral("2");

// A null text and an empty one count the same, so callers need a single test before they fall
// back.
QString nonEmpty(const OptText &text)
{
    return text && !text->isEmpty() ? *text : QString();
}

// The group a group conversation stands for.
QString sessionGroupId(const SessionEntity &s)
{
    // The prefixed id wins over the target id, and a row with neither stands for its whole session
    // id.
    if (s.sessionId.startsWith(kGroupPrefix))
        return s.sessionId.mid(kGroupPrefix.size());
    if (const QString target = nonEmpty(s.targetId); !target.isEmpty())
        return target;
    return s.sessionId;
}

// Quit groups are matched on rows of type 2 alone, through the same id that dedupKey uses. With an
// empty own id, rows without a target id compare equal to it and are left out too.
bool leftOut(const SessionEntity &s, const QString &me, const QSet<QString> &quitGroups)
{
    const QString notices = QStringLiteral("系统通知");
    return s.sessionId == me || nonEmpty(s.targetId) == me || s.type == 3 || s.name == notices
           || nonEmpty(s.title) == notices || s.sessionId == QLatin1String("system_notification")
           || s.sessionId.startsWith(QLatin1String("system_")) || (s.type == 2 && quitGroups.contains(sessionGroupId(s)));
}

// The key a conversation takes from the groups and friends after it; none for some forms.
// The key a conversation takes from the groups and friends after it; none for some forms. A view
// into the row's id where it can be (a big account has thousands), else of a text kept in `owned`.
std::optional<QStringView> dedupKey(const SessionEntity &s, const QString &me, QStringList &owned)
{
    if (s.type == 2) {
        if (s.sessionId.startsWith(kGroupPrefix))
            return QStringView(s.sessionId);
        // A group row without the prefix gets the key its group row would have: target id 9 gives
        // "group_9". Growing the list later moves the QString objects but not their characters, so
        // earlier views stay valid.
        owned << kGroupPrefix + sessionGroupId(s);
        return QStringView(owned.last());
    }
    if (s.type != 1)
        return std::nullopt;
    if (!s.sessionId.startsWith(QLatin1String("p2p_")))
        return QStringView(s.sessionId);
    // Takes the other side of a private id. For own id 7, "p2p_7_42" and "p2p_42_7" both give
    // "42", and "p2p_42" gives "42" as well. With a further underscore, as in "p2p_1_2_3", the two
    // sides can't be told apart and there is no key.
    const QStringView rest = QStringView(s.sessionId).mid(4);
    const qsizetype cut = rest.indexOf(u'_');
    if (cut < 0)
        return rest;
    const QStringView first = rest.left(cut);
    const QStringView second = rest.mid(cut + 1);
    if (second.contains(u'_'))
        return std::nullopt;
    return first == me ? second : first;
}

// The order of the keys is their priority; a key that is missing or holds an empty text passes the
// turn to the next.
QString firstText(const QJsonObject &o, std::initializer_list<const char *> keys, const QString &fallback)
{
    for (const char *key : keys)
        if (const QString v = json::text(o.value(QLatin1String(key))); !v.isEmpty())
            return v;
    return fallback;
}

} // namespace

QList<Target> buildList(const QList<SessionEntity> &sessions, const QList<FriendEntity> &friends,
                        const QList<GroupSummaryEntity> &groups, const QString &myUserId)
{
    QSet<QString> quitGroups;
    for (const GroupSummaryEntity &g : groups)
        if (g.quit)
            quitGroups.insert(g.groupId);
    QList<Target> out;
    out.reserve(sessions.size() + groups.size() + friends.size());
    // What the conversations stand for; the groups and friends after them are unique by their own keys.
    // Views into the rows, which outlive the set.
    QSet<QStringView> taken;
    taken.reserve(sessions.size());
    QStringList owned;
    // The private conversations by their peer, decorated from his friend row below: the first
    // row of each peer, and from each row the next one of the same peer.
    QHash<QString, qsizetype> byPeer;
    byPeer.reserve(sessions.size());
    // Runs parallel to the conversation rows: entry i belongs to row i and holds the next row with
    // the same peer, or -1 at the end of the chain.
    QList<qsizetype> samePeer;
    samePeer.reserve(sessions.size());
    for (const SessionEntity &s : sessions) {
        // A conversation that is left out claims no key, so it doesn't hide a friend's own row
        // further down.
        if (leftOut(s, myUserId, quitGroups))
            continue;
        if (const std::optional<QStringView> k = dedupKey(s, myUserId, owned))
            taken.insert(*k);
        Target t;
        t.kind = Target::Kind::session;
        t.key = s.sessionId;
        t.sessionType = s.type;
        t.name = nonEmpty(s.title).isEmpty() ? s.name : *s.title;
        t.avatar = nonEmpty(s.headImage).isEmpty() ? s.avatar : *s.headImage;
        t.isGroup = s.type == 2 || s.sessionId.startsWith(kGroupPrefix);
        if (!t.isGroup) {
            const QString target = nonEmpty(s.targetId);
            t.peerId = target.isEmpty() ? SessionIdUtil::withoutPrefixes(s.sessionId) : target;
            t.official = *t.peerId == kOfficialId;
            // Must run before the append, while out.size() is still the index this row will get.
            // If rows 0 and 3 share a peer, byPeer holds 0 for it, entry 0 becomes 3 and entry 3
            // stays -1.
            const auto first = byPeer.constFind(*t.peerId);
            if (first == byPeer.cend()) {
                byPeer.insert(*t.peerId, out.size());
            } else {
                qsizetype last = *first;
                while (samePeer.at(last) >= 0)
                    last = samePeer.at(last);
                samePeer[last] = out.size();
            }
        }
        out.append(std::move(t));
        // Appended together with the row, which keeps the indices of both lists equal.
        samePeer.append(-1);
    }
    for (const GroupSummaryEntity &g : groups) {
        QString key = kGroupPrefix + g.groupId;
        // The lookup views the local key, which is moved into the row only afterwards.
        if (g.quit || taken.contains(QStringView(key)))
            continue;
        Target t;
        t.kind = Target::Kind::group;
        t.key = std::move(key);
        t.name = g.showGroupName.isEmpty() ? g.name : g.showGroupName;
        t.avatar = g.headImage;
        t.isGroup = true;
        out.append(std::move(t));
    }
    for (const FriendEntity &f : friends) {
        // Done before the skip below: a friend who has a conversation gets no row of his own, yet
        // his level and premium flag must still reach each conversation with him. The stored
        // indices stay right because groups and friends are appended after the conversations.
        if (const auto peer = byPeer.constFind(f.friendId); peer != byPeer.cend()) {
            for (qsizetype i = *peer; i >= 0; i = samePeer.at(i)) {
                out[i].vipLevel = f.vipStatus;
                out[i].premium = f.isBfType == 1;
            }
        }
        if (f.friendId == myUserId || f.friendId == QLatin1String("system_notification") || taken.contains(QStringView(f.friendId)))
            continue;
        Target t;
        t.kind = Target::Kind::friendRow;
        t.key = f.friendId;
        t.name = f.showNickName.isEmpty() ? f.nickname : f.showNickName;
        t.avatar = f.headImage;
        t.peerId = f.friendId;
        t.official = f.friendId == kOfficialId;
        t.vipLevel = f.vipStatus;
        t.premium = f.isBfType == 1;
        out.append(std::move(t));
    }
    return out;
}

QList<int> search(const QList<Target> &targets, const QString &query)
{
    const QString q = query.trimmed();
    QList<int> out;
    for (int i = 0; i < targets.size(); ++i)
        if (q.isEmpty() || targets.at(i).name.contains(q, Qt::CaseInsensitive))
            out << i;
    return out;
}

// Keeps the last query and its hits between calls. Names are folded again only when the number of
// targets changes, so a new list of the same length needs reset() first, or old names would be
// searched.
QList<int> IncrementalSearch::update(const QList<Target> &targets, const QString &query)
{
    const QString q = query.trimmed().toCaseFolded();
    if (_folded.size() != targets.size()) {
        _folded.clear();
        _folded.reserve(targets.size());
        for (const Target &t : targets)
            _folded << t.name.toCaseFolded();
        _valid = false;
    }
    // Any name that holds the longer query also holds its beginning, so the last hits are enough:
    // "an" then "ann" checks those hits, while "ann" then "an" looks at the whole list again.
    const bool narrower = _valid && !_query.isEmpty() && q.startsWith(_query);
    QList<int> found;
    const auto match = [&](int i) {
        if (q.isEmpty() || _folded.at(i).contains(q))
            found << i;
    };
    if (narrower) {
        for (const int i : std::as_const(_found))
            match(i);
    } else {
        for (int i = 0; i < targets.size(); ++i)
            match(i);
    }
    _query = q;
    _found = found;
    _valid = true;
    return found;
}

void IncrementalSearch::reset()
{
    // The old query may stay, since it isn't used for narrowing while this flag is false.
    _valid = false;
    _found.clear();
    _folded.clear();
}

// The prefix decides without a look at the list. Otherwise the first row with the key decides, and
// a key found nowhere counts as private.
bool isGroupKey(const QString &key, const QList<Target> &targets)
{
    if (key.startsWith(kGroupPrefix))
        return true;
    for (const Target &t : targets) {
        if (t.key != key)
            continue;
        if (t.kind == Target::Kind::session)
            return t.sessionType == 2;
        return t.kind == Target::Kind::group;
    }
    return false;
}

Counts countsOf(const QStringList &keys, const QList<Target> &targets)
{
    Counts c;
    // The conditional yields one of the two counters itself, so the increment lands in the struct.
    for (const QString &key : keys)
        ++(isGroupKey(key, targets) ? c.groups : c.privates);
    return c;
}

std::optional<QString> toggle(QStringList &selected, const QString &key, const QList<Target> &targets)
{
    // Removal comes first and is never refused, so a full selection can still shrink. Nothing in
    // the return value tells removed from added; the list shows which it was.
    if (selected.removeOne(key))
        return std::nullopt;
    const Counts c = countsOf(selected, targets);
    if (isGroupKey(key, targets)) {
        // Counted before the new key is added, hence the "at least": with 10 groups chosen, an
        // eleventh is refused, while a private key can still go in.
        if (c.groups >= kMaxGroups)
            return QStringLiteral("最多只能选择10个群聊");
    } else if (c.privates >= kMaxPrivates) {
        return QStringLiteral("最多只能选择300个好友");
    }
    selected << key;
    return std::nullopt;
}

std::optional<QString> batchRefusal(const QStringList &selected, const QList<Target> &targets)
{
    const Counts c = countsOf(selected, targets);
    // These keys are already the full batch, so exactly 10 groups pass and 11 are refused.
    if (c.groups > kMaxGroups)
        return QStringLiteral("最多只能选择10个群聊");
    if (c.privates > kMaxPrivates)
        return QStringLiteral("最多只能选择300个好友");
    return std::nullopt;
}

QString title(const ForwardRequest &request)
{
    // A contact card takes precedence over the forward type, as it does in previewOf.
    if (request.cardUserId)
        return QStringLiteral("推荐该联系人");
    return request.forwardType == ForwardType::merge ? QStringLiteral("选择聊天 (合并转发)") : QStringLiteral("选择聊天");
}

QString buttonText(bool multiSelect, const Counts &selected, bool anySelected)
{
    if (!multiSelect)
        return QStringLiteral("多选");
    if (!anySelected)
        return QStringLiteral("取消多选");
    return QStringLiteral("发送 (群:%1/%2 好友:%3/%4)").arg(selected.groups).arg(kMaxGroups).arg(selected.privates).arg(kMaxPrivates);
}

// The cases are tried in order: contact card, merge, several messages, none, one. A merge of a
// single message therefore still reads as a chat record with its count.
Preview previewOf(const ForwardRequest &request)
{
    if (request.cardUserId)
        return {true, request.cardUserAvatar.value_or(QString()),
                QStringLiteral("[推荐名片] ") + request.cardUserName.value_or(QStringLiteral("用户")), QStringLiteral("个人名片")};
    const qsizetype n = request.messages.size();
    if (request.forwardType == ForwardType::merge)
        return {false, {}, QStringLiteral("[聊天记录] 包含 %1 条消息").arg(n), {}};
    if (n >= 2)
        return {false, {}, QStringLiteral("[多条消息] 包含 %1 条消息").arg(n), {}};
    if (n == 0)
        return {false, {}, QStringLiteral(" "), {}};
    const MessageEntity &m = request.messages.first();
    const int code = ForwardService::resolveMessageType(m);
    // Content that isn't a JSON object becomes an empty object, so the cards below fall back to
    // their default names and an empty avatar.
    const QJsonObject content = json::decode(m.content.toUtf8()).value_or(QJsonValue()).toObject();
    // Either the resolved code or the stored type name is enough to make it a card.
    if (code == 6 || m.type == QLatin1String("card") || m.type == QLatin1String("group_card"))
        return {true, firstText(content, {"headImage", "avatar"}, {}),
                QStringLiteral("[群名片] ") + firstText(content, {"groupName", "name"}, QStringLiteral("群聊")),
                QStringLiteral("点击查看群聊资料")};
    if (code == 5 || m.type == QLatin1String("user_card"))
        return {true, firstText(content, {"headImage", "avatar"}, {}),
                QStringLiteral("[推荐名片] ") + firstText(content, {"nickName", "nickname", "userName"}, QStringLiteral("用户")),
                {}};
    switch (code) {
    case 1:
        return {false, {}, QStringLiteral("[图片]"), {}};
    case 2:
        return {false, {}, QStringLiteral("[文件]"), {}};
    case 3:
        return {false, {}, QStringLiteral("[语音]"), {}};
    case 4:
        return {false, {}, QStringLiteral("[视频]"), {}};
    // Any other code shows the message's content as it is stored.
    default:
        return {false, {}, m.content, {}};
    }
}

// A field that is missing from the map becomes an empty text, 0 or false, so a partial item still
// gives a message.
MessageEntity messageFromItem(const QVariantMap &item)
{
    MessageEntity m;
    m.id = item.value(QStringLiteral("id")).toLongLong();
    m.userId = item.value(QStringLiteral("userId")).toString();
    m.messageId = item.value(QStringLiteral("messageId")).toString();
    m.sessionId = item.value(QStringLiteral("sessionId")).toString();
    m.sendId = item.value(QStringLiteral("sendId")).toString();
    m.recvId = item.value(QStringLiteral("recvId")).toString();
    m.type = item.value(QStringLiteral("type")).toString();
    m.content = item.value(QStringLiteral("content")).toString();
    m.timestamp = item.value(QStringLiteral("timestamp")).toLongLong();
    m.isRead = item.value(QStringLiteral("isRead")).toBool();
    m.isSelf = item.value(QStringLiteral("isSelf")).toBool();
    m.status = item.value(QStringLiteral("status")).toLongLong();
    m.messageType = item.value(QStringLiteral("messageType"), 0).toLongLong();
    m.sendTime = item.value(QStringLiteral("sendTime")).toLongLong();
    // A missing or null extra leaves extraJson unset, which keeps "no extra" distinct from an
    // empty text.
    if (const QVariant extra = item.value(QStringLiteral("extra")); extra.isValid() && !extra.isNull())
        m.extraJson = extra.toString();
    return m;
}

ForwardType forwardTypeOf(const QString &text)
{
    if (text == QLatin1String("merge"))
        return ForwardType::merge;
    if (text == QLatin1String("oneByOne"))
        return ForwardType::oneByOne;
    return ForwardType::single;
}

} // namespace forward_targets
