/*
 * Brings the local store up to date with the service, either by applying the changes since the
 * stored cursors or, when there is no cursor row or no conversation, by loading a bootstrap
 * snapshot. Each path fetches first, then writes cursors and rows in one database transaction, so
 * a throw while parsing undoes both. The incremental path also collects badge events and raises
 * them after the commit. Both paths then pull the system notices and start a preview repair. The
 * _isSyncing flag spans the work, and _finish() lowers it and flushes the buffered frames.
 */
#include "features/sync/services/sync_service.h"

#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/common/frame_type.h"
#include "core/common/json_read.h"
#include "core/common/message_status.h"
#include "core/common/provider_container.h"
#include "core/common/signal_wait.h"
#include "core/common/service_time.h"
#include "core/common/session_id_util.h"
#include "core/database/contact_store.h"
#include "core/database/conversation_store.h"
#include "core/database/message_row_mapper.h"
#include "core/database/message_store.h"
#include "core/database/session_store.h"
#include "core/database/store_support.h"
#include "core/database/table_access.h"
#include "core/network/api_client.h"
#include "core/network/api_exception.h"
#include "features/auth/providers/current_user_notifier.h"
#include "features/contacts/providers/contact_badge_notifier.h"
#include "features/group/services/group_api_service.h"
#include "features/sync/services/sync_api_service.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <stdexcept>

namespace {

// The session id the offline notices are filed under. overrideFromFriend() leaves this
// conversation out of the friend lookup.
const QString kSystemSession = QStringLiteral("system_notification");

// A wrongly typed value of the change set throws json::TypeError, which rolls the transaction back.

// An integer where one is required: absent gives nothing, any other type fails.
std::optional<qint64> strictInt(const QJsonValue &v, const char *what)
{
    if (!json::isPresent(v))
        return std::nullopt;
    // A present value of another type throws instead of becoming 0, since an unread count or a
    // cursor wrongly read as 0 would be committed with the rest.
    if (!json::isInteger(v))
        throw json::TypeError(std::string(what) + " is not an integer");
    return v.toInteger();
}

std::optional<QString> optText(const QJsonValue &v)
{
    return json::textOf(v);
}

QString textOr(const QJsonValue &v, const QString &fallback = {})
{
    return json::textOf(v).value_or(fallback);
}

// Only a JSON true counts: the number 1 and the text "true" both read as false.
bool isTrue(const QJsonValue &v)
{
    return v.isBool() && v.toBool();
}

// An element without a text value becomes an empty string. The callers that delete with one IN
// list drop those entries, the callers that delete id by id keep them.
QStringList idTexts(const QJsonArray &ids, bool dropEmpty)
{
    QStringList out;
    for (const QJsonValue &v : ids) {
        const QString t = textOr(v);
        if (!dropEmpty || !t.isEmpty())
            out << t;
    }
    return out;
}

// True for a preview that says nothing about the message: absent, empty, or the generic word for
// "message" with or without brackets, surrounding spaces ignored. applyMessageRules() uses it to
// keep a real stored preview from being overwritten by such a value.
bool isPlaceholder(const std::optional<QString> &t)
{
    if (!t || t->isEmpty())
        return true;
    const QString s = t->trimmed();
    return s == QStringLiteral("[消息]") || s == QStringLiteral("消息");
}

// Matches the notice "you have left the group" with or without its full stop. The comparison is
// exact, so text around the notice makes it an ordinary preview.
bool isLeftGroupText(const QString &t)
{
    return t == QStringLiteral("您已退出群聊") || t == QStringLiteral("您已退出群聊。");
}

// The account's stored rows as they stood before the merge, keyed by friend, session and group id.
// Reading them once turns the work for each incoming conversation into hash lookups instead of
// queries. Rows written later in the same transaction don't show up here.
struct MergeContext {
    QHash<QString, FriendEntity> friends;
    QHash<QString, SessionEntity> sessions;
    QHash<QString, GroupSummaryEntity> groups;
};

MergeContext readContext(SqlConnection &c, const QString &userId, bool withGroups)
{
    // The merge never reads the stored rows' updatedAt, so the reads leave it out.
    MergeContext ctx;
    for (FriendEntity &f : selectRowsWithoutTimes<FriendsTable>(c, "WHERE \"user_id\" = ?", userId))
        ctx.friends.insert(f.friendId, std::move(f));
    // In the order of ConversationStore::getAllSessions, so a repeated id resolves alike.
    for (SessionEntity &s : selectRowsWithoutTimes<SessionsTable>(
             c, "WHERE \"user_id\" = ? ORDER BY \"sessions\".\"is_top\" DESC, \"sessions\".\"last_message_time\" DESC",
             userId))
        ctx.sessions.insert(s.sessionId, std::move(s));
    // The bootstrap passes false: it runs without the left-group rule, the one part of the shared
    // code that looks at ctx.groups, so it can spare the read.
    if (withGroups) {
        for (GroupSummaryEntity &g : selectRowsWithoutTimes<GroupSummariesTable>(c, "WHERE \"user_id\" = ?", userId))
            ctx.groups.insert(g.groupId, std::move(g));
    }
    return ctx;
}

// The keys a conversation of the sync is read by, in the order of SessionKey.
enum SessionKey {
    SLastMessageTime, SSessionId, STargetId, SToId, SRecvId, SFriendId, SName, STitle, SShowNickName, SNickname,
    SNickName, SSendNickName, SRecvNickName, SAvatar, SHeadImage, SSendHeadImage, SRecvHeadImage, SAvatarAccessory,
    SLastSeqNo, SSessionType, SType, SLastMessageId, SIsTop, SIsMute, SIsDnd, SOnline, SIsBusy, SDraft,
    SMemberLevel, SIsBfType, SLastMessageContent, SLastMessage, SUnreadCount,
    SessionKeyCount
};
// Paired with SessionKey by position: the index of a name is its enum value, so a key has to be
// added, removed or moved in both lists together. The static_assert below catches a different
// length but not a swapped order, which would silently read one field as another.
constexpr const char *kSessionKeys[] = {
    "lastMessageTime", "sessionId", "targetId", "toId", "recvId", "friendId", "name", "title", "showNickName",
    "nickname", "nickName", "sendNickName", "recvNickName", "avatar", "headImage", "sendHeadImage", "recvHeadImage",
    "avatarAccessory", "lastSeqNo", "sessionType", "type", "lastMessageId", "isTop", "isMute", "isDnd", "online",
    "isBusy", "draft", "memberLevel", "isBfType", "lastMessageContent", "lastMessage", "unreadCount"};
static_assert(std::size(kSessionKeys) == SessionKeyCount);

// Built on the first call and then shared, so looking up a conversation's keys doesn't rebuild the
// list for each element. Initialization of a function-local static is thread-safe in C++.
const json::KeyList &sessionKeyList()
{
    static const json::KeyList keys(kSessionKeys);
    return keys;
}

// The preview, time and unread rules shared by the merge and the bootstrap.
void applyMessageRules(SessionEntity &row, const json::Members &o, const SessionEntity *stored,
                       qint64 t, bool leftGroupRule, const MergeContext &ctx, const QString &id)
{
    std::optional<QString> server = optText(o.firstPresent({SLastMessageContent, SLastMessage}));
    std::optional<QString> local;
    // The optional is tested for presence, not for content, so a stored but empty
    // lastMessageContent still wins over lastMessage.
    if (stored)
        local = stored->lastMessageContent ? stored->lastMessageContent : stored->lastMessage;

    // When the stored group row says the account hasn't quit, a left-group notice from the service
    // gives way to a stored preview that is non-empty and isn't that notice itself. The id
    // "group_42" is looked up as "42", since the prefix is six characters long. A group without a
    // stored row keeps the service's text.
    if (leftGroupRule && id.startsWith(QLatin1String("group_")) && server && isLeftGroupText(*server)) {
        const auto g = ctx.groups.constFind(id.mid(6));
        if (g != ctx.groups.constEnd() && !g->quit)
            server = (local && !local->isEmpty() && !isLeftGroupText(*local)) ? *local : QString();
    }
    // A placeholder from the service doesn't replace a real stored preview: "[消息]" against a
    // stored "hello" keeps "hello". When both are placeholders the service's value is taken, even
    // if it is absent.
    std::optional<QString> preview = (isPlaceholder(server) && !isPlaceholder(local)) ? local : server;
    // The bare recall notice also yields to a stored preview that itself mentions the recall, so a
    // longer local wording survives the sync.
    if (server && server->trimmed() == QStringLiteral("[消息已撤回]") && local
        && local->contains(QStringLiteral("撤回")))
        preview = local;
    // Bounded last, so whichever side won passes the same limit before it lands in both columns.
    // An absent preview stays absent.
    if (preview)
        preview = SessionStore::boundedPreview(*preview);
    row.lastMessage = preview;
    row.lastMessageContent = preview;

    // Times are in milliseconds, so dividing by 1000 compares whole seconds. A stored
    // 1700000000456 and an incoming 1700000000000 both give 1700000000, and the stored, finer time
    // stays; otherwise the row could change places with neighbours of the same second. A stored
    // time below 1 is no time and doesn't count as a match.
    const bool sameSecond = stored && stored->lastMessageTime >= 1 && stored->lastMessageTime / 1000 == t / 1000;
    // No time from the service (a new group without messages) is no reason to sink the row to the bottom.
    const bool keepStored = sameSecond || (t == 0 && stored);
    row.lastMessageTime = keepStored ? stored->lastMessageTime : t;
    // Follows the choice made for lastMessageTime: a positive stored updateTime stays when the
    // service sent no time, and the stored value stays within the same second. In the other cases
    // the row takes t.
    if (t == 0 && stored && stored->updateTime >= 1)
        row.updateTime = stored->updateTime;
    else if (sameSecond)
        row.updateTime = stored->updateTime;
    else
        row.updateTime = t;

    // Decides whether to believe the service's unread count. Zero, or no count at all, clears the
    // row. A conversation that is new here, or still has unread messages here, takes the count as
    // sent. What remains is a conversation with nothing unread here that the service reports as
    // unread.
    const qint64 unread = strictInt(o[SUnreadCount], "unreadCount").value_or(0);
    if (unread == 0) {
        row.unreadCount = 0;
    } else if (!stored || stored->unreadCount != 0) {
        row.unreadCount = unread;
    } else {
        // The count is accepted only if something newer has arrived, because the service may not
        // know yet that the conversation was read here. With a stored time of 5000, an incoming
        // time of 5000 and 3 unread, the row stays at 0; with an incoming time of 6000 and another
        // message id it becomes 3. Two absent message ids compare equal and so also give 0.
        const bool sameId = optText(o[SLastMessageId]) == stored->lastMessageId;
        const bool notNewer = t > 0 && stored->lastMessageTime > 0 && stored->lastMessageTime >= t;
        row.unreadCount = (sameId || notNewer) ? 0 : unread;
    }
}

// Columns read the same way by the merge and the bootstrap.
void applyCommonColumns(SessionEntity &row, const json::Members &o)
{
    // A missing type means 1, but a present one that isn't an integer throws and undoes the
    // transaction. The member level and isBfType below are lenient instead and fall back to 0.
    row.type = strictInt(o.firstPresent({SSessionType, SType}), "sessionType").value_or(1);
    row.lastMessageId = optText(o[SLastMessageId]);
    row.isTop = isTrue(o[SIsTop]);
    row.isMute = isTrue(o[SIsMute]);
    row.isDnd = isTrue(o[SIsDnd]);
    row.online = isTrue(o[SOnline]);
    row.isBusy = isTrue(o[SIsBusy]);
    row.draft = optText(o[SDraft]);
    row.memberLevel = json::intOf(o[SMemberLevel]).value_or(0);
    row.isBfType = json::intOf(o[SIsBfType]).value_or(0);
    row.updatedAt = QDateTime::currentDateTimeUtc();
}

// For a private conversation with a stored friend, the friend row decides name and picture and
// replaces what the service sent, even where the friend's picture is empty. showNickName goes
// before nickname. Groups, the system session, an empty `lookupId` and peers that aren't stored
// friends leave both arguments as they came in.
void overrideFromFriend(const MergeContext &ctx, const QString &id, const QString &lookupId, QString &name,
                        QString &avatar)
{
    if (id.startsWith(QLatin1String("group_")) || id == kSystemSession || lookupId.isEmpty())
        return;
    const auto f = ctx.friends.constFind(lookupId);
    if (f == ctx.friends.constEnd())
        return;
    name = f->showNickName.isEmpty() ? f->nickname : f->showNickName;
    avatar = f->headImage;
}

// SQLite's OR REPLACE removes the conflicting row and inserts this one, so a column the caller
// didn't fill loses its stored value. Callers therefore copy over what has to survive, such as
// clearTimestamp. Existing rows pass `keepId` so that their id goes along; created rows have none
// yet.
void writeSessions(SqlConnection &c, const QList<SessionEntity> &rows, bool keepId)
{
    for (const SessionEntity &row : rows)
        insertRow<SessionsTable>(c, companionOfRow(row, keepId), InsertMode::OrReplace);
}

// Lays the service's fields over the stored row of each conversation and collects complete rows.
// Lookups use the context read before the loop, and the writes wait until after it. Elements that
// aren't objects are skipped, while a wrongly typed strict integer ends the whole merge with a
// throw.
void mergeSessions(SqlConnection &c, const QString &userId, const QJsonArray &list)
{
    const MergeContext ctx = readContext(c, userId, true);
    QList<SessionEntity> updated;
    QList<SessionEntity> created;
    for (const QJsonValue &item : list) {
        if (!item.isObject())
            continue;
        const QJsonObject object = item.toObject();
        const json::Members o(sessionKeyList(), object);
        const qint64 t = SyncService::_parseTime(o[SLastMessageTime]);
        const QString id = textOr(o[SSessionId]);
        // Points into ctx.sessions. The context is const here, so the hash can't grow and move the
        // row while the pointer is in use. Null means the conversation is new to this store.
        const SessionEntity *stored = nullptr;
        if (const auto s = ctx.sessions.constFind(id); s != ctx.sessions.constEnd())
            stored = &*s;

        // A group the account has quit must not come back as a new conversation. One that is still
        // stored isn't affected and gets updated like the others.
        if (id.startsWith(QLatin1String("group_")) && !stored) {
            const auto g = ctx.groups.constFind(id.mid(6));
            if (g != ctx.groups.constEnd() && g->quit)
                continue;
        }

        // The target may come under several keys. If none gives a text, the peer is worked out
        // from the session id: "group_42" gives "42", and a private id goes through peerOf() with
        // the account's own id to find the other side. It may still be empty afterwards.
        QString peer = textOr(o.firstPresent({STargetId, SToId, SRecvId, SFriendId}));
        if (peer.isEmpty())
            peer = id.startsWith(QLatin1String("group_")) ? id.mid(6) : SessionIdUtil::peerOf(id, userId).value_or(QString());

        QString name = textOr(
            o.firstPresent({SName, STitle, SShowNickName, SNickname, SNickName, SSendNickName, SRecvNickName}));
        QString avatar = textOr(o.firstPresent({SAvatar, SHeadImage, SSendHeadImage, SRecvHeadImage}));
        const std::optional<QString> accessory = optText(o[SAvatarAccessory]);
        // Has to run before the fallbacks to the stored row below: they apply only when the name
        // or picture is still empty, so a friend's name beats both the service's and the stored
        // one.
        overrideFromFriend(ctx, id, peer, name, avatar);

        SessionEntity row;
        row.userId = userId;
        row.sessionId = id;
        applyCommonColumns(row, o);
        applyMessageRules(row, o, stored, t, true, ctx, id);
        const std::optional<qint64> seq = json::intOf(o[SLastSeqNo]);
        if (stored) {
            // The new row replaces the stored one whole, so each field the service left empty is
            // filled from the stored row here. An answer without a name for a conversation stored
            // as "Team" keeps "Team" in both name and title. clearTimestamp isn't among the keys
            // read from the service and is always carried over.
            row.id = stored->id;
            row.name = name.isEmpty() ? stored->name : name;
            row.title = name.isEmpty() ? stored->title.value_or(QString()) : name;
            row.avatar = avatar.isEmpty() ? stored->avatar : avatar;
            row.headImage = avatar.isEmpty() ? stored->headImage.value_or(QString()) : avatar;
            row.targetId = peer.isEmpty() ? stored->targetId : std::optional<QString>(peer);
            row.avatarAccessory = accessory ? accessory : stored->avatarAccessory;
            row.lastSeqNo = seq ? seq : stored->lastSeqNo;
            row.clearTimestamp = stored->clearTimestamp;
            updated << row;
        } else {
            row.name = name;
            row.title = name;
            row.avatar = avatar;
            row.headImage = avatar;
            // Left unset when unknown, so the column holds no target instead of an empty one.
            if (!peer.isEmpty())
                row.targetId = peer;
            row.avatarAccessory = accessory;
            row.lastSeqNo = seq;
            created << row;
        }
    }
    writeSessions(c, updated, true);
    writeSessions(c, created, false);
}

// Builds a complete row from one blacklist entry. None of its numbers goes through strictInt(): a
// vipStatus, isBfType or createTime that can't be read becomes 0 and doesn't cost the rest of the
// change set.
BlacklistEntity blacklistRow(const QString &userId, const QJsonObject &o)
{
    BlacklistEntity b;
    b.userId = userId;
    b.targetUserId = textOr(o.value(QLatin1String("targetUserId")));
    b.nickname = textOr(o.value(QLatin1String("nickname")));
    b.headImageThumb = textOr(o.value(QLatin1String("headImageThumb")));
    b.companyName = optText(o.value(QLatin1String("companyName")));
    b.vipStatus = json::intOf(o.value(QLatin1String("vipStatus"))).value_or(0);
    b.beautifulMark = optText(o.value(QLatin1String("beautifulMark")));
    b.isBfType = json::intOf(o.value(QLatin1String("isBfType"))).value_or(0);
    b.createTime = json::intOf(o.value(QLatin1String("createTime"))).value_or(0);
    b.updatedAt = QDateTime::currentDateTimeUtc();
    return b;
}

// The keys a group of the change set is read by, in the order of GroupKey.
enum GroupKey {
    GId, GGroupId, GOwnerId, GName, GShowGroupName, GHeadImage, GHeadImageThumb, GRemarkGroupName, GRemarkNickName,
    GBeautifulMark, GIsTop, GIsDnd, GIsMuted, GQuit, GMemberVersion, GIsBfType, GGroupLevel, GIsAllMuted,
    GIsForbidForward, GIsForbidSave, GIsForbidCollect, GIsForbidViewMembers, GIsForbidAddFriend,
    GIsForbidModifyNick, GIsCloseMemberChangeNotice, GIsAllowInvite, GIsAllowShareCard, GIsAllowSearchGroup,
    GIsApply, GroupKeyCount
};
// Paired with GroupKey by position, under the same rule as kSessionKeys: change both lists
// together, as only their length is checked at compile time.
constexpr const char *kGroupKeys[] = {
    "id", "groupId", "ownerId", "name", "showGroupName", "headImage", "headImageThumb", "remarkGroupName",
    "remarkNickName", "beautifulMark", "isTop", "isDnd", "isMuted", "quit", "memberVersion", "isBfType",
    "groupLevel", "isAllMuted", "isForbidForward", "isForbidSave", "isForbidCollect", "isForbidViewMembers",
    "isForbidAddFriend", "isForbidModifyNick", "isCloseMemberChangeNotice", "isAllowInvite", "isAllowShareCard",
    "isAllowSearchGroup", "isApply"};
static_assert(std::size(kGroupKeys) == GroupKeyCount);

const json::KeyList &groupKeys()
{
    static const json::KeyList keys(kGroupKeys);
    return keys;
}

// The stored row isn't consulted. A key the service leaves out gives its column the default, and
// the replacing insert in applyHomeSync() makes that final, so an updated group is expected to
// arrive with all its fields.
GroupSummaryEntity groupRow(const QString &userId, const QString &groupId, const json::Members &o)
{
    const auto flag = [&o](GroupKey key, bool fallback) { return json::parseBool(o[key], fallback); };
    GroupSummaryEntity g;
    g.userId = userId;
    g.groupId = groupId;
    g.ownerId = textOr(o[GOwnerId]);
    g.name = textOr(o[GName]);
    g.showGroupName = textOr(o[GShowGroupName]);
    g.headImage = textOr(o[GHeadImage]);
    g.headImageThumb = textOr(o[GHeadImageThumb]);
    g.remarkGroupName = optText(o[GRemarkGroupName]);
    g.remarkNickName = optText(o[GRemarkNickName]);
    g.beautifulMark = optText(o[GBeautifulMark]);
    g.isTop = isTrue(o[GIsTop]);
    g.isDnd = isTrue(o[GIsDnd]);
    g.isMuted = isTrue(o[GIsMuted]);
    g.quit = isTrue(o[GQuit]);
    // The one strict number of the row: a wrong type undoes the sync, whereas isBfType and
    // groupLevel fall back to 0.
    g.memberVersion = strictInt(o[GMemberVersion], "memberVersion").value_or(0);
    g.isBfType = json::intOf(o[GIsBfType]).value_or(0);
    g.groupLevel = json::intOf(o[GGroupLevel]).value_or(0);
    g.isAllMuted = flag(GIsAllMuted, false);
    g.isForbidForward = flag(GIsForbidForward, false);
    g.isForbidSave = flag(GIsForbidSave, false);
    g.isForbidCollect = flag(GIsForbidCollect, false);
    g.isForbidViewMembers = flag(GIsForbidViewMembers, false);
    g.isForbidAddFriend = flag(GIsForbidAddFriend, false);
    g.isForbidModifyNick = flag(GIsForbidModifyNick, false);
    g.isCloseMemberChangeNotice = flag(GIsCloseMemberChangeNotice, false);
    // From here on a missing key means true, while the flags above default to false. A group sent
    // without any of these keys forbids nothing and allows invites, card sharing and search.
    g.isAllowInvite = flag(GIsAllowInvite, true);
    g.isAllowShareCard = flag(GIsAllowShareCard, true);
    g.isAllowSearchGroup = flag(GIsAllowSearchGroup, true);
    g.isApply = flag(GIsApply, true);
    g.updatedAt = QDateTime::currentDateTimeUtc();
    return g;
}

// The ids among `ids` the account has stored already, in one read.
QSet<QString> storedEventIds(SqlConnection &c, const QString &userId, const QStringList &ids)
{
    QSet<QString> out;
    if (ids.isEmpty())
        return out;
    // The ids travel as one JSON array bound to a single placeholder, and json_each() turns it
    // back into rows. The statement text stays the same for any number of ids, and SQLite's limit
    // on bound variables doesn't come into play.
    StatementRef q = c.prepare("SELECT \"event_id\" FROM \"user_events\" WHERE \"user_id\" = ? AND \"event_id\" IN "
                               "(SELECT value FROM json_each(?))");
    sqlbind::bindAll(*q, userId, storesql::jsonArrayText(ids));
    while (q->executeStep())
        out.insert(sqlvalue::readText(q->getColumn(0)));
    return out;
}

// `stored` holds the ids already in the table (read once for the whole list)
// and gains the ones written here, so a repeated id is skipped as before.
void applyEvent(SqlConnection &c, const QString &userId, const QJsonObject &o, SyncService::BadgeRaise &raise,
                QSet<QString> &stored)
{
    const QString eventId = textOr(o.value(QLatin1String("eventId")));
    // An event that was applied before is skipped whole: no second row, no repeated deletion of a
    // conversation and no second badge.
    if (stored.contains(eventId))
        return;
    UserEventEntity e;
    e.userId = userId;
    e.eventId = eventId;
    e.eventType = strictInt(o.value(QLatin1String("eventType")), "eventType").value_or(0);
    e.sessionId = optText(o.value(QLatin1String("sessionId")));
    e.sessionType = strictInt(o.value(QLatin1String("sessionType")), "event sessionType");
    e.bizId = optText(o.value(QLatin1String("bizId")));
    const QJsonValue payload = o.value(QLatin1String("payload"));
    // A structured payload is stored in its encoded form. Without one, the ready-made text under
    // payloadJson is taken, and "{}" if that is absent too, so the column gets a text in each
    // case.
    if (json::isPresent(payload))
        e.payloadJson = QString::fromUtf8(json::encode(payload));
    else
        e.payloadJson = textOr(o.value(QLatin1String("payloadJson")), QStringLiteral("{}"));
    e.createTime = SyncService::_parseTime(o.value(QLatin1String("createTime")));
    insertRow<UserEventsTable>(c, e);
    stored.insert(eventId);

    // The deletion is kept as an event and also carried out. Events are the last block
    // applyHomeSync() applies, so this removes even a row that the session changes of the same
    // answer have just written.
    if (e.eventType == FrameType::conversationDeleted) {
        if (e.sessionId && !e.sessionId->isEmpty())
            deleteRows<SessionsTable>(c, "WHERE \"user_id\" = ? AND \"session_id\" = ?", userId, *e.sessionId);
        return;
    }
    // Only these three kinds can raise a badge; for the others the stored row is all there is to
    // do.
    if (e.eventType != FrameType::friendRequest && e.eventType != FrameType::groupJoinRequest
        && e.eventType != FrameType::groupInvitation)
        return;
    // The details of a request come either as an object under payload or as JSON text under
    // payloadJson. If neither yields an object, `body` stays empty, no sender is found, and the
    // function ends without a badge.
    QJsonObject body;
    if (payload.isObject()) {
        body = payload.toObject();
    } else if (const auto decoded = json::decode(textOr(o.value(QLatin1String("payloadJson"))).toUtf8());
               decoded && decoded->isObject()) {
        body = decoded->toObject();
    }
    const QJsonValue contentValue = body.value(QLatin1String("content"));
    // The ids may sit one level down under "content" or directly in the body, and each one falls
    // back on its own. {"content":{"sendId":"7"},"toId":"9"} gives sender 7 from the content and
    // receiver 9 from the body.
    const QJsonObject content = contentValue.isObject() ? contentValue.toObject() : body;
    QString sender = textOr(content.value(QLatin1String("sendId")));
    if (!json::isPresent(content.value(QLatin1String("sendId"))))
        sender = textOr(json::firstPresent(body, {"sendId", "fromId"}));
    QString receiver = textOr(content.value(QLatin1String("recvId")));
    if (!json::isPresent(content.value(QLatin1String("recvId"))))
        receiver = textOr(json::firstPresent(body, {"recvId", "toId"}));
    // A request without a sender, or one the account sent itself, is nothing to be notified about.
    if (sender.isEmpty() || sender == userId)
        return;
    if (e.eventType == FrameType::friendRequest) {
        // A friend request addressed to somebody else raises nothing; a missing receiver is taken
        // to mean this account. The two group kinds aren't checked for a receiver.
        if (receiver.isEmpty() || receiver == userId)
            raise.friendRequests << BadgeEvent{eventId, sender};
    } else {
        raise.groupApplications << BadgeEvent{eventId, sender};
    }
}

// Writes all five cursors at once. A caller that means to leave one alone has to pass its stored
// value, because a field left at the default 0 overwrites the cursor with 0.
void upsertCursor(SqlConnection &c, const QString &userId, const SyncApiService::Cursors &v)
{
    SyncCursorsCompanion row = SyncCursorsCompanion::insert(userId);
    row.sessionSinceTime = v.sessionSinceTime;
    row.friendSinceTime = v.friendSinceTime;
    row.blacklistSinceTime = v.blacklistSinceTime;
    row.groupSinceVersion = v.groupSinceVersion;
    row.eventSinceTime = v.eventSinceTime;
    row.updatedAt = QDateTime::currentDateTimeUtc();
    upsertRow<SyncCursorsTable>(c, row);
}

void logError(const QString &where, const std::exception &e)
{
    debugPrint(QStringLiteral("====== SyncService.%1 ERROR: %2 ======").arg(where, QString::fromUtf8(e.what())));
}

// The card's keys in their documented order; QJsonObject would sort them.
QString cardJson(const QJsonObject &item, const QString &inviterId, const QString &inviteeId)
{
    // toObject() gives an empty object for a missing or wrongly typed value, so the nested lookups
    // below need no checks of their own.
    const QJsonObject group = item.value(QLatin1String("group")).toObject();
    const QJsonObject inviter = item.value(QLatin1String("inviter")).toObject();
    const QJsonObject invitee = item.value(QLatin1String("invitee")).toObject();
    // Takes the first candidate that is present, and the fallback if none is. The calls below list
    // the flat key before the nested object: without groupName, a group named "Team" gives "Team",
    // and without either the default title is used.
    const auto orElse = [](std::initializer_list<QJsonValue> values, const QJsonValue &fallback) {
        for (const QJsonValue &v : values) {
            if (json::isPresent(v))
                return v;
        }
        return fallback;
    };
    const auto raw = [&item](const char *key) { return item.value(QLatin1String(key)); };
    QList<QPair<const char *, QJsonValue>> fields;
    // A default QJsonValue is a JSON null, so the id and groupId keys are written even when the
    // item lacks them, and the card has the same set of keys each time.
    fields.append({"id", !json::isPresent(raw("id")) ? QJsonValue() : raw("id")});
    fields.append({"groupId", !json::isPresent(raw("groupId")) ? QJsonValue() : raw("groupId")});
    fields.append({"groupName", orElse({raw("groupName"), group.value(QLatin1String("name"))},
                                       QJsonValue(QStringLiteral("群聊邀请")))});
    fields.append({"groupHeadImage", orElse({raw("groupHeadImage"), group.value(QLatin1String("headImage")),
                                             raw("headImage")},
                                            QJsonValue(QString()))});
    fields.append({"inviterId", QJsonValue(inviterId)});
    fields.append({"inviterNickName", orElse({raw("inviterNickName"), inviter.value(QLatin1String("nickname")),
                                              inviter.value(QLatin1String("showNickName"))},
                                             QJsonValue(QString()))});
    fields.append({"inviteeId", QJsonValue(inviteeId)});
    fields.append({"inviteeNickName", orElse({raw("inviteeNickName"), invitee.value(QLatin1String("nickname")),
                                              invitee.value(QLatin1String("showNickName"))},
                                             QJsonValue(QString()))});
    fields.append({"status", orElse({raw("status")}, QJsonValue(1))});
    // The invitee's status falls back to the overall status before the default of 1, the admin's
    // doesn't. An item with only status 2 gives inviteeStatus 2 and adminStatus 1.
    fields.append({"inviteeStatus", orElse({raw("inviteeStatus"), raw("status")}, QJsonValue(1))});
    fields.append({"adminStatus", orElse({raw("adminStatus")}, QJsonValue(1))});
    fields.append({"needAdminApprove", QJsonValue(isTrue(raw("needAdminApprove")))});
    // Keys and values are encoded one by one through json::encode(), and only braces, colons and
    // commas are added by hand. That keeps the order of `fields`.
    QByteArray out("{");
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ',';
        out += json::encode(QJsonValue(QLatin1String(fields[i].first)));
        out += ':';
        out += json::encode(fields[i].second);
    }
    out += '}';
    return QString::fromUtf8(out);
}

MessageEntity noticeRow(const QString &userId, const QJsonObject &n)
{
    return MessageRowMapper::map(MessageSource::OfflineNotice, n, userId, kSystemSession);
}

} // namespace

// The flush is held as a function and defaults to that of the session notifier. _finish() accepts
// an empty one and then flushes nothing.
SyncService::SyncService(AppDatabase &db)
    : _db(db)
    , _bufferFlush([] { return CurrentUserNotifier::flushWsBuffer(); })
{
}

// Plans another sync only when the store was busy; any other failure waits for the next trigger.
// The delay doubles with each busy failure up to kBusyRetryLongest, and a committed sync or
// bootstrap sets it back to kBusyRetryFirst. User and timer have one slot each, so a later busy
// failure takes the place of an earlier one.
void SyncService::_afterFailure(const QString &userId, const std::exception &e)
{
    if (!isStoreBusy(e))
        return;
    // Nothing was written, so the same change set is asked for again.
    _retryUser = userId;
    _retry = Clock::current().singleShot(_retryDelay, [this]() {
        _retry.reset();
        debugPrint(QStringLiteral("====== SyncService: retrying the sync the busy store refused ======"));
        // A failed bootstrap is retried through here as well, since triggerSync() picks the path
        // anew. If another sync is already running when the timer fires, triggerSync() returns at
        // once and the two don't overlap.
        runDetached(triggerSync(_retryUser), QStringLiteral("SyncService.retry"));
    });
    debugPrint(QStringLiteral("====== SyncService: store busy, sync again in %1 ms ======").arg(_retryDelay.count()));
    _retryDelay = std::min(_retryDelay * 2, kBusyRetryLongest);
}

namespace {
// The slot behind installInstance(). While it is null, instance() falls back to its own service.
SyncService *&installedSyncService()
{
    static SyncService *installed = nullptr;
    return installed;
}
} // namespace

// An installed service goes first. Otherwise a service on AppDatabase::instance() is created by
// the first call that needs it and reused from then on.
SyncService &SyncService::instance()
{
    if (SyncService *installed = installedSyncService())
        return *installed;
    static SyncService service(AppDatabase::instance());
    return service;
}

// Keeps the bare pointer and takes no ownership: the service has to stay alive while it is
// installed. Passing null brings back the default of instance().
void SyncService::installInstance(SyncService *service)
{
    installedSyncService() = service;
}

// A value that gives no time becomes 0, which applyMessageRules() reads as "the service sent no
// time" and answers by keeping the stored one.
qint64 SyncService::_parseTime(const QJsonValue &value)
{
    return serviceTimeMs(value, 0);
}

// No row and a row of zeros mean different things. Without a row triggerSync() goes for a
// bootstrap; a single 0 in an existing row marks a list that applyHomeSync() must not move
// forward.
std::optional<SyncCursorEntity> SyncService::getCursor(SqlConnection &c, const QString &userId)
{
    return selectOne<SyncCursorsTable>(c, "WHERE \"user_id\" = ?", userId);
}

// The id is captured by value because the query runs later on the database worker, when the
// caller's string may be gone.
QCoro::Task<std::optional<SyncCursorEntity>> SyncService::getCursor(QString userId)
{
    return _db.worker().run([userId](SqlConnection &c) { return getCursor(c, userId); });
}

// One block that is an object is enough, even an empty one. {"sessionChanges":{}} passes, while
// {"data":{"sessionChanges":{}}} doesn't, because the blocks are looked for at the top level only.
bool SyncService::carriesChangeBlocks(const QJsonObject &response)
{
    static const char *const kBlocks[] = {"sessionChanges", "friendChanges", "blacklistChanges", "groupChanges",
                                          "eventChanges"};
    return std::any_of(std::begin(kBlocks), std::end(kBlocks),
                       [&response](const char *block) { return response.value(QLatin1String(block)).isObject(); });
}

// Each cursor moves on its own, and only if its block is there with an integer for the next value.
// With old values of 100 for sessions and 50 for friends, an answer that holds just a session
// block with nextSinceTime 200 gives 200 and 50, so the friends are asked for from 50 again.
// Groups count by version, hence the other key name.
SyncApiService::Cursors SyncService::nextCursors(const QJsonObject &response, const SyncApiService::Cursors &old)
{
    const auto next = [&response](const char *block, const char *key, qint64 fallback) {
        const auto b = json::optionalObject(response, QLatin1String(block));
        if (!b)
            return fallback;
        const QJsonValue v = b->value(QLatin1String(key));
        return json::isInteger(v) ? v.toInteger() : fallback;
    };
    SyncApiService::Cursors out;
    out.sessionSinceTime = next("sessionChanges", "nextSinceTime", old.sessionSinceTime);
    out.friendSinceTime = next("friendChanges", "nextSinceTime", old.friendSinceTime);
    out.blacklistSinceTime = next("blacklistChanges", "nextSinceTime", old.blacklistSinceTime);
    out.groupSinceVersion = next("groupChanges", "nextSinceVersion", old.groupSinceVersion);
    out.eventSinceTime = next("eventChanges", "nextSinceTime", old.eventSinceTime);
    return out;
}

// Applies one change set inside the caller's transaction: cursors, sessions, friends, blacklist,
// groups, then events. Writing the cursors first does no harm, since a throw further down takes
// them back too. In the first four blocks updates go before removals, so an id listed in both ends
// up removed. Badge events are returned instead of raised, because the transaction isn't committed
// yet at this point.
SyncService::BadgeRaise SyncService::applyHomeSync(SqlConnection &c, const QString &userId,
                                                   const QJsonObject &response, const SyncApiService::Cursors &next)
{
    BadgeRaise raise;
    // T1, T2: a list never bootstrapped here keeps its 0 cursor.
    const std::optional<SyncCursorEntity> stored = getCursor(c, userId);
    SyncApiService::Cursors write = next;
    // A stored group version of 0 with a next value of 17 writes 0, a stored 5 writes 17. Moving a
    // 0 ahead would make later syncs ask only for newer changes and never deliver the entries from
    // before. Without a cursor row the next values are written as they are.
    if (stored) {
        if (stored->friendSinceTime == 0)
            write.friendSinceTime = 0;
        if (stored->blacklistSinceTime == 0)
            write.blacklistSinceTime = 0;
        if (stored->groupSinceVersion == 0)
            write.groupSinceVersion = 0;
    }
    upsertCursor(c, userId, write);

    // Comes before the friend and group blocks, so the merge takes friend names and the quit state
    // from the rows as they stood before this answer.
    if (const auto block = json::optionalObject(response, QStringLiteral("sessionChanges"))) {
        if (const auto list = json::optionalArray(*block, QStringLiteral("updatedSessions")); list && !list->isEmpty())
            mergeSessions(c, userId, *list);
        if (const auto ids = json::optionalArray(*block, QStringLiteral("deletedSessionIds"))) {
            for (const QString &id : idTexts(*ids, false))
                deleteRows<SessionsTable>(c, "WHERE \"user_id\" = ? AND \"session_id\" = ?", userId, id);
        }
    }
    if (const auto block = json::optionalObject(response, QStringLiteral("friendChanges"))) {
        if (const auto list = json::optionalArray(*block, QStringLiteral("updatedFriends")))
            ContactStore::saveFriendsFromJsonBatch(c, userId, *list);
        if (const auto ids = json::optionalArray(*block, QStringLiteral("deletedFriendIds"))) {
            // Empty ids are dropped, and with nothing left the delete isn't run at all.
            const QStringList keep = idTexts(*ids, true);
            if (!keep.isEmpty())
                deleteRows<FriendsTable>(c, "WHERE \"user_id\" = ? AND \"friend_id\" IN (SELECT value FROM json_each(?))",
                                         userId, storesql::jsonArrayText(keep));
        }
    }
    if (const auto block = json::optionalObject(response, QStringLiteral("blacklistChanges"))) {
        if (const auto list = json::optionalArray(*block, QStringLiteral("updatedList"))) {
            for (const QJsonValue &item : *list) {
                if (item.isObject())
                    ContactStore::localAddBlacklist(c, blacklistRow(userId, item.toObject()));
            }
        }
        if (const auto ids = json::optionalArray(*block, QStringLiteral("removedUserIds"))) {
            const QStringList keep = idTexts(*ids, true);
            if (!keep.isEmpty())
                deleteRows<BlacklistsTable>(
                    c, "WHERE \"user_id\" = ? AND \"target_user_id\" IN (SELECT value FROM json_each(?))", userId,
                    storesql::jsonArrayText(keep));
        }
    }
    if (const auto block = json::optionalObject(response, QStringLiteral("groupChanges"))) {
        if (const auto list = json::optionalArray(*block, QStringLiteral("updatedGroups"))) {
            // The rename's own lookup scans the table; ask it only about conversations that exist.
            QSet<QString> sessionKeys;
            {
                // Gathers session ids and target ids in one set, so a group session id found in
                // either column lets the update below run. COALESCE keeps a null target from being
                // read as text. The inner scope lets go of the statement before the loop starts to
                // write.
                StatementRef q = c.prepare(std::string("SELECT \"session_id\", COALESCE(\"target_id\", '') FROM "
                                                       "\"sessions\" WHERE ")
                                           + storesql::kOwned);
                sqlbind::bindAll(*q, userId);
                while (q->executeStep()) {
                    sessionKeys.insert(QString::fromStdString(q->getColumn(0).getString()));
                    sessionKeys.insert(QString::fromStdString(q->getColumn(1).getString()));
                }
            }
            for (const QJsonValue &item : *list) {
                if (!item.isObject())
                    continue;
                const QJsonObject o = item.toObject();
                const json::Members m(groupKeys(), o);
                const QString groupId = textOr(m.firstPresent({GId, GGroupId}));
                // Without an id the row would have no key to be found by, so the element is
                // skipped and the rest of the list goes on.
                if (groupId.isEmpty())
                    continue;
                insertRow<GroupSummariesTable>(c, groupRow(userId, groupId, m), InsertMode::OrReplace);
                // A conversation carries its own copy of the group's name and picture, so a
                // changed group has to be written to both tables. The shown name goes before the
                // plain one, and the thumbnail before the full picture.
                if (sessionKeys.contains(SessionIdUtil::groupSessionId(groupId)))
                    ConversationStore::updateGroupSessionInfo(c, userId, groupId,
                                                          textOr(m.firstPresent({GShowGroupName, GName})),
                                                          textOr(m.firstPresent({GHeadImageThumb, GHeadImage})));
            }
        }
        if (const auto ids = json::optionalArray(*block, QStringLiteral("removedGroupIds"))) {
            for (const QString &id : idTexts(*ids, false))
                deleteRows<GroupSummariesTable>(c, "WHERE \"user_id\" = ? AND \"group_id\" = ?", userId, id);
        }
    }
    if (const auto block = json::optionalObject(response, QStringLiteral("eventChanges"))) {
        if (const auto events = json::optionalArray(*block, QStringLiteral("events"))) {
            // The ids are collected in a first pass so that one query tells which events are
            // stored already. The second pass applies the events in the order they were sent.
            QStringList ids;
            for (const QJsonValue &item : *events) {
                if (item.isObject())
                    ids << textOr(item.toObject().value(QLatin1String("eventId")));
            }
            QSet<QString> stored = storedEventIds(c, userId, ids);
            for (const QJsonValue &item : *events) {
                if (item.isObject())
                    applyEvent(c, userId, item.toObject(), raise, stored);
            }
        }
    }
    return raise;
}

// Writes the snapshot inside the caller's transaction. Only the session and event cursors come
// from it; the friend, blacklist and group cursors are carried over from the stored row, or stay 0
// on a first run, because none of those lists is written here. Nothing is deleted either: a stored
// conversation that the snapshot lacks stays.
void SyncService::applyBootstrap(SqlConnection &c, const QString &userId, const QJsonObject &response,
                                 qint64 sessionSinceTime, qint64 eventSinceTime)
{
    debugPrint(QStringLiteral("====== SyncService.triggerBootstrap: DB transaction entered ======"));
    const std::optional<SyncCursorEntity> stored = getCursor(c, userId);
    SyncApiService::Cursors write;
    write.sessionSinceTime = sessionSinceTime;
    write.eventSinceTime = eventSinceTime;
    if (stored) {
        write.friendSinceTime = stored->friendSinceTime;
        write.blacklistSinceTime = stored->blacklistSinceTime;
        write.groupSinceVersion = stored->groupSinceVersion;
    }
    upsertCursor(c, userId, write);
    debugPrint(QStringLiteral("====== SyncService.triggerBootstrap: syncCursors saved ======"));

    // Without a session list the cursors are saved all the same and the conversations stay as they
    // are.
    const auto sessions = json::optionalArray(response, QStringLiteral("sessions"));
    if (!sessions)
        return;
    debugPrint(QStringLiteral("====== SyncService.triggerBootstrap: parsing %1 sessions ======").arg(sessions->size()));
    const MergeContext ctx = readContext(c, userId, false);
    QList<SessionEntity> updated;
    QList<SessionEntity> created;
    for (const QJsonValue &item : *sessions) {
        if (!item.isObject())
            continue;
        const QJsonObject object = item.toObject();
        const json::Members o(sessionKeyList(), object);
        const qint64 t = _parseTime(o[SLastMessageTime]);
        const QString id = textOr(o[SSessionId]);
        const SessionEntity *prior = nullptr;
        if (const auto s = ctx.sessions.constFind(id); s != ctx.sessions.constEnd())
            prior = &*s;

        // Unlike the merge, only targetId is read, and a private conversation without one is
        // stored without a target. `lookup` still works the peer out from the session id, so the
        // friend's name and picture are found in that case too.
        const QJsonValue target = o[STargetId];
        QString peer = !json::isPresent(target) ? (id.startsWith(QLatin1String("group_")) ? id.mid(6) : QString())
                                        : textOr(target);
        const QString lookup = peer.isEmpty() ? SessionIdUtil::peerOf(id, userId).value_or(QString()) : peer;
        QString name = textOr(o.firstPresent({SName, STitle}));
        QString avatar = textOr(o.firstPresent({SAvatar, SHeadImage}));
        overrideFromFriend(ctx, id, lookup, name, avatar);

        SessionEntity row;
        row.userId = userId;
        row.sessionId = id;
        applyCommonColumns(row, o);
        applyMessageRules(row, o, prior, t, false, ctx, id);
        // The snapshot counts as complete here: an empty name or picture isn't filled from the
        // stored row as mergeSessions() does it.
        row.name = name;
        row.title = name;
        row.avatar = avatar;
        row.headImage = avatar;
        if (!peer.isEmpty())
            row.targetId = peer;
        row.avatarAccessory = optText(o[SAvatarAccessory]);
        row.lastSeqNo = json::intOf(o[SLastSeqNo]);
        // Cleared history must not come back, and the row keeps its place.
        if (prior) {
            row.id = prior->id;
            row.clearTimestamp = prior->clearTimestamp;
            updated << row;
        } else {
            created << row;
        }
    }
    debugPrint(QStringLiteral("====== SyncService.triggerBootstrap: saving sessions to DB ======"));
    writeSessions(c, updated, true);
    writeSessions(c, created, false);
    debugPrint(QStringLiteral("====== SyncService.triggerBootstrap: sessions saved ======"));
}

// Called after the commit. Without a container, or without a notifier in it, the events are
// dropped and the sync carries on.
void SyncService::_raiseBadges(const BadgeRaise &raise)
{
    if (raise.friendRequests.isEmpty() && raise.groupApplications.isEmpty())
        return;
    ProviderContainer *ref = globalProviderContainer();
    if (ContactBadgeNotifier *badge = ref ? ref->find<ContactBadgeNotifier>() : nullptr)
        badge->raiseFromSync(raise.friendRequests, raise.groupApplications);
}

// Both trigger functions end here after success and failure alike, since frames held back during a
// sync have to be released either way. The flag goes down first, so the flush finds no sync in
// progress. Nobody waits for the flush.
void SyncService::_finish()
{
    _isSyncing(false);
    if (_bufferFlush)
        runDetached(_bufferFlush(), QStringLiteral("flushWsBuffer"));
}

// The flag drops for a moment when a sync turns into a bootstrap, but the bootstrap raises
// it again before the event loop turns, and the wait resumes only from the loop.
QCoro::Task<> SyncService::whenIdle()
{
    // The flag is read again after each signal, because changed() says that it moved and not which
    // way, and another sync may have begun by the time the wait resumes.
    while (isSyncing()) {
        const auto changed = co_await waitForSignal(&_isSyncingNotifier, &ProviderBase::changed);
        // Nothing: the service went, and its syncs with it.
        if (!changed)
            co_return;
    }
}

// Chooses between the incremental sync and a bootstrap. No failure reaches the caller: it is
// logged, and a busy store leads to a retry. A caller that has to know whether the data arrived
// can't tell from the finished task.
QCoro::Task<> SyncService::triggerSync(QString userId)
{
    // A second call during a sync returns at once and doesn't wait for the running one; whenIdle()
    // is there for that. The flag goes up before the first co_await, so no other call on this
    // thread can slip in between.
    if (isSyncing())
        co_return;
    _isSyncing(true);
    try {
        // Both answers come from one job on the worker, which saves a second trip.
        auto readTask = _db.worker().run([userId](SqlConnection &c) {
            return std::make_pair(getCursor(c, userId), ConversationStore::hasSessions(c, userId));
        });
        const auto [cursor, hasSessions] = co_await std::move(readTask);
        // A cursor without any conversation also leads to a bootstrap. An incremental answer holds
        // just what changed since the cursor, so conversations missing from the store but
        // unchanged on the service would not come back.
        if (!cursor || !hasSessions) {
            debugPrint(QStringLiteral(
                "====== SyncService.triggerSync: cursor is null or localSessions is empty, triggering bootstrap ======"));
            _isSyncing(false);
            co_await triggerBootstrap(userId);
            _finish();
            co_return;
        }
        debugPrint(QStringLiteral("====== SyncService.triggerSync: starting sync with cursor ======"));
        SyncApiService::Cursors old;
        old.sessionSinceTime = cursor->sessionSinceTime;
        old.friendSinceTime = cursor->friendSinceTime;
        old.blacklistSinceTime = cursor->blacklistSinceTime;
        old.groupSinceVersion = cursor->groupSinceVersion;
        old.eventSinceTime = cursor->eventSinceTime;
        // If the service has no data, neither branch below applies: the cursors stay and the sync
        // ends without an error.
        const std::optional<QJsonObject> response = co_await SyncApiService::fetchHomeSync(old);
        if (response && !carriesChangeBlocks(*response)) {
            // A wrapped or foreign answer: applying it would move the cursors past changes never seen.
            debugPrint(QStringLiteral("⚠️ SyncService.triggerSync: the answer carries none of its change blocks "
                                      "(keys: %1); cursors kept")
                           .arg(response->keys().join(QLatin1Char(','))));
        } else if (response) {
            // Worked out from the cursors that were sent. applyHomeSync() may still hold some of
            // them at 0.
            const SyncApiService::Cursors next = nextCursors(*response, old);
            const QJsonObject data = *response;
            auto applyTask = _db.worker().transaction(
                [userId, data, next](SqlConnection &c) { return applyHomeSync(c, userId, data, next); });
            const BadgeRaise raise = co_await std::move(applyTask);
            // Only a committed change set counts, so a retried sync never counts twice.
            _raiseBadges(raise);
            _retryDelay = kBusyRetryFirst;
            // Waited for, so the notices are handled before _finish() releases the buffered
            // frames. The preview repair runs detached and may outlast the sync.
            co_await syncSystemOfflineMessages(userId);
            runDetached(_db.repairSessionPreviews(userId), QStringLiteral("repairSessionPreviews"));
        }
    } catch (const std::exception &e) {
        logError(QStringLiteral("triggerSync"), e);
        _afterFailure(userId, e);
    } catch (...) {
        // Only logged: _afterFailure() needs a std::exception to recognize a busy store, so there
        // is no retry from here.
        logError(QStringLiteral("triggerSync"), std::runtime_error("unknown failure"));
    }
    _finish();
}

// Loads the full snapshot and stores it. It raises the flag without testing it first, because
// triggerSync() comes here in the middle of its own run. Failures are caught here, so a caller
// that awaits it goes on as after a success.
QCoro::Task<> SyncService::triggerBootstrap(QString userId)
{
    _isSyncing(true);
    try {
        debugPrint(QStringLiteral("====== SyncService.triggerBootstrap START ======"));
        const std::optional<QJsonValue> answer = co_await SyncApiService::fetchHomeBootstrap();
        // A null takes the place of a missing answer so that the log line can encode it; `nothing`
        // keeps the two cases apart afterwards.
        const QJsonValue data = answer.value_or(QJsonValue(QJsonValue::Null));
        const bool nothing = !answer;
        debugPrint(QStringLiteral("====== SyncService.triggerBootstrap: res = %1, type = %2 ======")
                       .arg(QString::fromUtf8(json::encode(data)),
                            nothing ? QStringLiteral("null")
                            : data.isObject() ? QStringLiteral("object")
                                              : QStringLiteral("other")));
        if (nothing) {
            debugPrint(QStringLiteral("====== SyncService.triggerBootstrap: API returned null ======"));
        } else {
            // Thrown before the transaction starts, so nothing is written. It ends in the handler
            // below and, not being a busy store, isn't retried.
            if (!data.isObject())
                throw json::TypeError("bootstrap data is not an object");
            const QJsonObject response = data.toObject();
            // A missing cursor becomes 0, a wrongly typed one throws before the database is
            // touched. The three values cast to void are checked for their type only:
            // applyBootstrap() keeps the stored friend, blacklist and group cursors whatever the
            // snapshot says.
            const qint64 sessionSince =
                strictInt(response.value(QLatin1String("sessionSinceTime")), "sessionSinceTime").value_or(0);
            const qint64 eventSince =
                strictInt(response.value(QLatin1String("eventSinceTime")), "eventSinceTime").value_or(0);
            (void)strictInt(response.value(QLatin1String("friendSinceTime")), "friendSinceTime");
            (void)strictInt(response.value(QLatin1String("blacklistSinceTime")), "blacklistSinceTime");
            (void)strictInt(response.value(QLatin1String("groupSinceVersion")), "groupSinceVersion");
            debugPrint(QStringLiteral("====== SyncService.triggerBootstrap: starting DB transaction ======"));
            auto applyTask = _db.worker().transaction([userId, response, sessionSince, eventSince](SqlConnection &c) {
                applyBootstrap(c, userId, response, sessionSince, eventSince);
            });
            co_await std::move(applyTask);
            // Reached only after the commit, so a snapshot the busy store refused doesn't shorten
            // the next wait.
            _retryDelay = kBusyRetryFirst;
            debugPrint(QStringLiteral("====== SyncService.triggerBootstrap: DB transaction finished ======"));
            co_await syncSystemOfflineMessages(userId);
            runDetached(_db.repairSessionPreviews(userId), QStringLiteral("repairSessionPreviews"));
        }
    } catch (const std::exception &e) {
        logError(QStringLiteral("triggerBootstrap"), e);
        _afterFailure(userId, e);
    } catch (...) {
        logError(QStringLiteral("triggerBootstrap"), std::runtime_error("unknown failure"));
    }
    debugPrint(QStringLiteral("====== SyncService.triggerBootstrap FINALLY ======"));
    _finish();
}

// Asks for the notices after the newest stored one and files them under the system session. Errors
// end in the log here, so a failure doesn't undo or repeat the sync that called it.
QCoro::Task<> SyncService::syncSystemOfflineMessages(QString userId)
{
    try {
        debugPrint(QStringLiteral("====== SyncService.syncSystemOfflineMessages START ======"));
        QList<MessageEntity> newest = co_await _db.getMessagePage(userId, kSystemSession, 1);
        // The newest stored notice carries its sequence number in extraJson. A seqNo of 120 there
        // sends minSeqNo=120; with no notice stored, or no readable number in it, 0 is sent.
        qint64 minSeqNo = 0;
        if (!newest.isEmpty() && newest.first().extraJson) {
            if (const auto extra = storesql::decodeObject(*newest.first().extraJson))
                minSeqNo = json::intOf(extra->value(QLatin1String("seqNo"))).value_or(0);
        }
        debugPrint(QStringLiteral("====== SyncService.syncSystemOfflineMessages: minSeqNo = %1 ======").arg(minSeqNo));
        QueryParams query;
        query.append({QStringLiteral("minSeqNo"), QString::number(minSeqNo)});
        const QJsonValue data =
            co_await ApiClient::instance().get(QStringLiteral("/message/system/loadOfflineMessage"), query);
        const QJsonArray notices = json::listOf(data);
        if (notices.isEmpty())
            co_return;
        debugPrint(QStringLiteral("====== SyncService.syncSystemOfflineMessages: fetched %1 messages ======")
                       .arg(notices.size()));
        // Has to be read before the save below, after which the fetched notices would themselves
        // be among the stored ones and none would count as fresh.
        const QList<MessageEntity> recent = co_await _db.getMessagePage(userId, kSystemSession, 100);
        QSet<QString> known;
        for (const MessageEntity &m : recent)
            known.insert(m.messageId);
        QList<MessageEntity> rows;
        int fresh = 0;
        for (const QJsonValue &n : notices) {
            if (!n.isObject())
                continue;
            rows << noticeRow(userId, n.toObject());
            // A notice known already is saved again but not counted. Three notices of which one is
            // stored give a `fresh` of 2.
            fresh += known.contains(rows.last().messageId) ? 0 : 1;
        }
        co_await _db.saveMessages(rows);
        // The last notice of the answer stands as the conversation's latest message, so the order
        // in which the service lists them matters. The flag tells whether anything new came with
        // it, so notices sent again don't pass as news.
        if (!rows.isEmpty())
            co_await _db.updateSessionOnMessage(userId, kSystemSession, rows.last(), fresh > 0);
    } catch (const std::exception &e) {
        logError(QStringLiteral("syncSystemOfflineMessages"), e);
    } catch (...) {
        logError(QStringLiteral("syncSystemOfflineMessages"), std::runtime_error("unknown failure"));
    }
}

// Turns the account's group invite requests into card messages, each in the private conversation
// with the other person. It neither checks nor raises the sync flag, and failures are only logged.
QCoro::Task<> SyncService::syncGroupInviteRequests(QString userId)
{
    try {
        debugPrint(QStringLiteral("====== SyncService.syncGroupInviteRequests START for userId: %1 ======").arg(userId));
        const QJsonArray list = co_await GroupApiService::fetchGroupInviteRequests();
        if (list.isEmpty())
            co_return;
        QList<MessageEntity> rows;
        for (const QJsonValue &v : list) {
            if (!v.isObject())
                continue;
            const QJsonObject item = v.toObject();
            const QString requestId = textOr(json::firstPresent(item, {"id", "requestId"}));
            // The message id is built from the request id, so an item without one can't be stored
            // under a stable id.
            if (requestId.isEmpty())
                continue;
            const QJsonObject inviter = item.value(QLatin1String("inviter")).toObject();
            const QJsonObject invitee = item.value(QLatin1String("invitee")).toObject();
            // The flat inviterId goes first, then the id in the nested inviter, then sendId. The
            // invitee is found the same way, ending at recvId.
            QJsonValue inviterValue = item.value(QLatin1String("inviterId"));
            if (!json::isPresent(inviterValue))
                inviterValue = !json::isPresent(inviter.value(QLatin1String("id"))) ? item.value(QLatin1String("sendId"))
                                                                            : inviter.value(QLatin1String("id"));
            QJsonValue inviteeValue = item.value(QLatin1String("inviteeId"));
            if (!json::isPresent(inviteeValue))
                inviteeValue = !json::isPresent(invitee.value(QLatin1String("id"))) ? item.value(QLatin1String("recvId"))
                                                                            : invitee.value(QLatin1String("id"));
            const QString inviterId = textOr(inviterValue);
            const QString inviteeId = textOr(inviteeValue);
            const bool mine = inviterId == userId;
            // The card belongs in the conversation with the other side. For account 7, an inviter
            // 7 with invitee 9 gives peer 9, and an inviter 9 with invitee 7 gives 9 as well. If
            // the wanted side is unknown the other id is used, and with neither the item is
            // skipped.
            const QString peer = mine ? (inviteeId.isEmpty() ? inviterId : inviteeId)
                                      : (inviterId.isEmpty() ? inviteeId : inviterId);
            if (peer.isEmpty())
                continue;
            // When no private session id can be formed, the peer's id itself serves as the session
            // id.
            const QString sessionId = SessionIdUtil::privateSessionId(userId, peer).value_or(peer);
            qint64 time = _parseTime(json::firstPresent(item, {"createTime", "timestamp", "sendTime"}));
            // A request without a usable time is dated now, so the card doesn't sort to the very
            // beginning of the conversation.
            if (time < 1)
                time = QDateTime::currentMSecsSinceEpoch();

            MessageEntity m;
            m.userId = userId;
            // The same request gives the same message id on each run, "invite_15" for request 15,
            // so a later sync addresses the card already stored instead of adding another.
            m.messageId = QStringLiteral("invite_") + requestId;
            m.sessionId = sessionId;
            // The row fills an unknown side with the account's own id, while the card text below
            // gets the ids as found, empty ones included.
            m.sendId = inviterId.isEmpty() ? userId : inviterId;
            m.recvId = inviteeId.isEmpty() ? userId : inviteeId;
            m.type = QStringLiteral("22");
            m.content = cardJson(item, inviterId, inviteeId);
            m.timestamp = time;
            m.sendTime = time;
            // Read and sent are fixed for each card; who invited decides only isSelf.
            m.isRead = true;
            m.isSelf = mine;
            m.status = MessageStatus::sent;
            m.messageType = FrameType::groupInviteCard;
            rows << m;
        }
        if (rows.isEmpty())
            co_return;
        co_await _db.saveMessages(rows);
        debugPrint(QStringLiteral("====== SyncService.syncGroupInviteRequests SUCCESS: synced %1 invite cards ======")
                       .arg(rows.size()));
    } catch (const std::exception &e) {
        logError(QStringLiteral("syncGroupInviteRequests"), e);
    } catch (...) {
        logError(QStringLiteral("syncGroupInviteRequests"), std::runtime_error("unknown failure"));
    }
}
