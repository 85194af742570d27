#include "features/sync/services/sync_service.h"

#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/common/json_read.h"
#include "core/database/contact_store.h"
#include "core/database/conversation_store.h"
#include "core/database/message_store.h"
#include "core/database/session_store.h"
#include "core/database/store_support.h"
#include "core/database/table_access.h"
#include "core/network/api_client.h"
#include "core/network/api_exception.h"
#include "features/contacts/providers/contact_badge_notifier.h"
#include "features/group/services/group_api_service.h"
#include "features/message/utils/session_id_util.h"
#include "features/sync/services/sync_api_service.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <initializer_list>
#include <stdexcept>

namespace {

const QString kSystemSession = QStringLiteral("system_notification");

// A wrongly typed value of the change set throws json::TypeError, which rolls the transaction back.

// An integer where one is required: absent gives nothing, any other type fails.
std::optional<qint64> strictInt(const QJsonValue &v, const char *what)
{
    if (!json::isPresent(v))
        return std::nullopt;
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

bool isTrue(const QJsonValue &v)
{
    return v.isBool() && v.toBool();
}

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

bool isPlaceholder(const std::optional<QString> &t)
{
    if (!t || t->isEmpty())
        return true;
    const QString s = t->trimmed();
    return s == QStringLiteral("[消息]") || s == QStringLiteral("消息");
}

bool isLeftGroupText(const QString &t)
{
    return t == QStringLiteral("您已退出群聊") || t == QStringLiteral("您已退出群聊。");
}

struct MergeContext {
    QHash<QString, FriendEntity> friends;
    QHash<QString, SessionEntity> sessions;
    QHash<QString, GroupSummaryEntity> groups;
};

MergeContext readContext(SqlConnection &c, const QString &userId, bool withGroups)
{
    MergeContext ctx;
    for (const FriendEntity &f : selectRows<FriendsTable>(c, "WHERE \"user_id\" = ?", userId))
        ctx.friends.insert(f.friendId, f);
    for (const SessionEntity &s : ConversationStore::getAllSessions(c, userId))
        ctx.sessions.insert(s.sessionId, s);
    if (withGroups) {
        for (const GroupSummaryEntity &g : selectRows<GroupSummariesTable>(c, "WHERE \"user_id\" = ?", userId))
            ctx.groups.insert(g.groupId, g);
    }
    return ctx;
}

// The preview, time and unread rules shared by the merge and the bootstrap.
void applyMessageRules(SessionEntity &row, const QJsonObject &o, const std::optional<SessionEntity> &stored,
                       qint64 t, bool leftGroupRule, const MergeContext &ctx, const QString &id)
{
    std::optional<QString> server = optText(json::firstPresent(o, {"lastMessageContent", "lastMessage"}));
    std::optional<QString> local;
    if (stored)
        local = stored->lastMessageContent ? stored->lastMessageContent : stored->lastMessage;

    if (leftGroupRule && id.startsWith(QLatin1String("group_")) && server && isLeftGroupText(*server)) {
        const auto g = ctx.groups.constFind(id.mid(6));
        if (g != ctx.groups.constEnd() && !g->quit)
            server = (local && !local->isEmpty() && !isLeftGroupText(*local)) ? *local : QString();
    }
    std::optional<QString> preview = (isPlaceholder(server) && !isPlaceholder(local)) ? local : server;
    if (server && server->trimmed() == QStringLiteral("[消息已撤回]") && local
        && local->contains(QStringLiteral("撤回")))
        preview = local;
    row.lastMessage = preview;
    row.lastMessageContent = preview;

    const bool sameSecond = stored && stored->lastMessageTime >= 1 && stored->lastMessageTime / 1000 == t / 1000;
    row.lastMessageTime = sameSecond ? stored->lastMessageTime : t;
    if (t == 0 && stored && stored->updateTime >= 1)
        row.updateTime = stored->updateTime;
    else if (sameSecond)
        row.updateTime = stored->updateTime;
    else
        row.updateTime = t;

    const qint64 unread = strictInt(o.value(QLatin1String("unreadCount")), "unreadCount").value_or(0);
    if (unread == 0) {
        row.unreadCount = 0;
    } else if (!stored || stored->unreadCount != 0) {
        row.unreadCount = unread;
    } else {
        const bool sameId = optText(o.value(QLatin1String("lastMessageId"))) == stored->lastMessageId;
        const bool notNewer = t > 0 && stored->lastMessageTime > 0 && stored->lastMessageTime >= t;
        row.unreadCount = (sameId || notNewer) ? 0 : unread;
    }
}

// Columns read the same way by the merge and the bootstrap.
void applyCommonColumns(SessionEntity &row, const QJsonObject &o)
{
    row.type = strictInt(json::firstPresent(o, {"sessionType", "type"}), "sessionType").value_or(1);
    row.lastMessageId = optText(o.value(QLatin1String("lastMessageId")));
    row.isTop = isTrue(o.value(QLatin1String("isTop")));
    row.isMute = isTrue(o.value(QLatin1String("isMute")));
    row.isDnd = isTrue(o.value(QLatin1String("isDnd")));
    row.online = isTrue(o.value(QLatin1String("online")));
    row.isBusy = isTrue(o.value(QLatin1String("isBusy")));
    row.draft = optText(o.value(QLatin1String("draft")));
    row.memberLevel = json::intOf(o.value(QLatin1String("memberLevel"))).value_or(0);
    row.isBfType = json::intOf(o.value(QLatin1String("isBfType"))).value_or(0);
    row.updatedAt = QDateTime::currentDateTimeUtc();
}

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

void writeSessions(SqlConnection &c, const QList<SessionEntity> &rows, bool keepId)
{
    for (const SessionEntity &row : rows)
        insertRow<SessionsTable>(c, companionOfRow(row, keepId), InsertMode::OrReplace);
}

void mergeSessions(SqlConnection &c, const QString &userId, const QJsonArray &list)
{
    const MergeContext ctx = readContext(c, userId, true);
    QList<SessionEntity> updated;
    QList<SessionEntity> created;
    for (const QJsonValue &item : list) {
        if (!item.isObject())
            continue;
        const QJsonObject o = item.toObject();
        const qint64 t = SyncService::_parseTime(o.value(QLatin1String("lastMessageTime")));
        const QString id = textOr(o.value(QLatin1String("sessionId")));
        std::optional<SessionEntity> stored;
        if (const auto s = ctx.sessions.constFind(id); s != ctx.sessions.constEnd())
            stored = *s;

        if (id.startsWith(QLatin1String("group_")) && !stored) {
            const auto g = ctx.groups.constFind(id.mid(6));
            if (g != ctx.groups.constEnd() && g->quit)
                continue;
        }

        QString peer = textOr(json::firstPresent(o, {"targetId", "toId", "recvId", "friendId"}));
        if (peer.isEmpty())
            peer = id.startsWith(QLatin1String("group_")) ? id.mid(6) : SessionIdUtil::peerOf(id, userId).value_or(QString());

        QString name = textOr(json::firstPresent(o, {"name", "title", "showNickName", "nickname", "nickName", "sendNickName",
                                          "recvNickName"}));
        QString avatar = textOr(json::firstPresent(o, {"avatar", "headImage", "sendHeadImage", "recvHeadImage"}));
        const std::optional<QString> accessory = optText(o.value(QLatin1String("avatarAccessory")));
        overrideFromFriend(ctx, id, peer, name, avatar);

        SessionEntity row;
        row.userId = userId;
        row.sessionId = id;
        applyCommonColumns(row, o);
        applyMessageRules(row, o, stored, t, true, ctx, id);
        const std::optional<qint64> seq = json::intOf(o.value(QLatin1String("lastSeqNo")));
        if (stored) {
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

GroupSummaryEntity groupRow(const QString &userId, const QString &groupId, const QJsonObject &o)
{
    const auto flag = [&o](const char *key, bool fallback) { return json::parseBool(o.value(QLatin1String(key)), fallback); };
    GroupSummaryEntity g;
    g.userId = userId;
    g.groupId = groupId;
    g.ownerId = textOr(o.value(QLatin1String("ownerId")));
    g.name = textOr(o.value(QLatin1String("name")));
    g.showGroupName = textOr(o.value(QLatin1String("showGroupName")));
    g.headImage = textOr(o.value(QLatin1String("headImage")));
    g.headImageThumb = textOr(o.value(QLatin1String("headImageThumb")));
    g.remarkGroupName = optText(o.value(QLatin1String("remarkGroupName")));
    g.remarkNickName = optText(o.value(QLatin1String("remarkNickName")));
    g.beautifulMark = optText(o.value(QLatin1String("beautifulMark")));
    g.isTop = isTrue(o.value(QLatin1String("isTop")));
    g.isDnd = isTrue(o.value(QLatin1String("isDnd")));
    g.isMuted = isTrue(o.value(QLatin1String("isMuted")));
    g.quit = isTrue(o.value(QLatin1String("quit")));
    g.memberVersion = strictInt(o.value(QLatin1String("memberVersion")), "memberVersion").value_or(0);
    g.isBfType = json::intOf(o.value(QLatin1String("isBfType"))).value_or(0);
    g.groupLevel = json::intOf(o.value(QLatin1String("groupLevel"))).value_or(0);
    g.isAllMuted = flag("isAllMuted", false);
    g.isForbidForward = flag("isForbidForward", false);
    g.isForbidSave = flag("isForbidSave", false);
    g.isForbidCollect = flag("isForbidCollect", false);
    g.isForbidViewMembers = flag("isForbidViewMembers", false);
    g.isForbidAddFriend = flag("isForbidAddFriend", false);
    g.isForbidModifyNick = flag("isForbidModifyNick", false);
    g.isCloseMemberChangeNotice = flag("isCloseMemberChangeNotice", false);
    g.isAllowInvite = flag("isAllowInvite", true);
    g.isAllowShareCard = flag("isAllowShareCard", true);
    g.isAllowSearchGroup = flag("isAllowSearchGroup", true);
    g.isApply = flag("isApply", true);
    g.updatedAt = QDateTime::currentDateTimeUtc();
    return g;
}

void applyEvent(SqlConnection &c, const QString &userId, const QJsonObject &o, SyncService::BadgeRaise &raise)
{
    const QString eventId = textOr(o.value(QLatin1String("eventId")));
    if (c.queryInteger("SELECT 1 FROM \"user_events\" WHERE \"user_id\" = ? AND \"event_id\" = ?", userId, eventId))
        return;
    UserEventEntity e;
    e.userId = userId;
    e.eventId = eventId;
    e.eventType = strictInt(o.value(QLatin1String("eventType")), "eventType").value_or(0);
    e.sessionId = optText(o.value(QLatin1String("sessionId")));
    e.sessionType = strictInt(o.value(QLatin1String("sessionType")), "event sessionType");
    e.bizId = optText(o.value(QLatin1String("bizId")));
    const QJsonValue payload = o.value(QLatin1String("payload"));
    if (json::isPresent(payload))
        e.payloadJson = QString::fromUtf8(json::encode(payload));
    else
        e.payloadJson = textOr(o.value(QLatin1String("payloadJson")), QStringLiteral("{}"));
    e.createTime = SyncService::_parseTime(o.value(QLatin1String("createTime")));
    insertRow<UserEventsTable>(c, e);

    if (e.eventType == 91) {
        if (e.sessionId && !e.sessionId->isEmpty())
            deleteRows<SessionsTable>(c, "WHERE \"user_id\" = ? AND \"session_id\" = ?", userId, *e.sessionId);
        return;
    }
    if (e.eventType != 70 && e.eventType != 74 && e.eventType != 77)
        return;
    QJsonObject body;
    if (payload.isObject()) {
        body = payload.toObject();
    } else if (const auto decoded = json::decode(textOr(o.value(QLatin1String("payloadJson"))).toUtf8());
               decoded && decoded->isObject()) {
        body = decoded->toObject();
    }
    const QJsonValue contentValue = body.value(QLatin1String("content"));
    const QJsonObject content = contentValue.isObject() ? contentValue.toObject() : body;
    QString sender = textOr(content.value(QLatin1String("sendId")));
    if (!json::isPresent(content.value(QLatin1String("sendId"))))
        sender = textOr(json::firstPresent(body, {"sendId", "fromId"}));
    QString receiver = textOr(content.value(QLatin1String("recvId")));
    if (!json::isPresent(content.value(QLatin1String("recvId"))))
        receiver = textOr(json::firstPresent(body, {"recvId", "toId"}));
    if (sender.isEmpty() || sender == userId)
        return;
    if (e.eventType == 70) {
        if (receiver.isEmpty() || receiver == userId)
            ++raise.friendRequests;
    } else {
        ++raise.groupApplications;
    }
}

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
    const QJsonObject group = item.value(QLatin1String("group")).toObject();
    const QJsonObject inviter = item.value(QLatin1String("inviter")).toObject();
    const QJsonObject invitee = item.value(QLatin1String("invitee")).toObject();
    const auto orElse = [](std::initializer_list<QJsonValue> values, const QJsonValue &fallback) {
        for (const QJsonValue &v : values) {
            if (json::isPresent(v))
                return v;
        }
        return fallback;
    };
    const auto raw = [&item](const char *key) { return item.value(QLatin1String(key)); };
    QList<QPair<const char *, QJsonValue>> fields;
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
    fields.append({"inviteeStatus", orElse({raw("inviteeStatus"), raw("status")}, QJsonValue(1))});
    fields.append({"adminStatus", orElse({raw("adminStatus")}, QJsonValue(1))});
    fields.append({"needAdminApprove", QJsonValue(isTrue(raw("needAdminApprove")))});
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
    MessageEntity m;
    m.userId = userId;
    const QJsonValue id = json::firstPresent(n, {"messageId", "id", "tmpId"});
    m.messageId = !json::isPresent(id) ? QString::number(QDateTime::currentMSecsSinceEpoch() * 1000) : textOr(id);
    m.sessionId = kSystemSession;
    m.sendId = textOr(json::firstPresent(n, {"sendId", "fromId", "senderId"}));
    m.recvId = userId;
    const QJsonValue type = json::firstPresent(n, {"type", "messageType"});
    m.type = textOr(type, QStringLiteral("0"));
    m.content = textOr(json::firstPresent(n, {"content", "title"}));
    m.timestamp = SyncService::_parseTime(json::firstPresent(n, {"timestamp", "sendTime", "createTime"}));
    m.sendTime = m.timestamp;
    m.isRead = false;
    m.isSelf = false;
    m.status = 1;
    m.messageType = json::intOf(type).value_or(0);

    QJsonObject extra;
    for (const char *key : {"seqNo", "title", "intro", "coverUrl"}) {
        const QJsonValue v = n.value(QLatin1String(key));
        if (json::isPresent(v))
            extra.insert(QLatin1String(key), v);
    }
    QJsonObject given;
    const QJsonValue extraJson = n.value(QLatin1String("extraJson"));
    if (extraJson.isObject()) {
        given = extraJson.toObject();
    } else if (extraJson.isString()) {
        if (const auto d = json::decode(extraJson.toString().toUtf8()); d && d->isObject())
            given = d->toObject();
    }
    for (auto it = given.begin(); it != given.end(); ++it)
        extra.insert(it.key(), it.value());
    if (const QJsonValue q = n.value(QLatin1String("quoteMessage")); json::isPresent(q))
        extra.insert(QStringLiteral("quoteMessage"), q);
    if (const QJsonValue q = json::firstPresent(n, {"quoteMessageId", "quoteId"}); json::isPresent(q))
        extra.insert(QStringLiteral("quoteMessageId"), q);
    if (!extra.isEmpty())
        m.extraJson = storesql::compactJson(extra);
    return m;
}

QJsonArray noticeList(const QJsonValue &data)
{
    if (data.isArray())
        return data.toArray();
    if (data.isObject()) {
        const QJsonValue inner = data.toObject().value(QLatin1String("data"));
        if (inner.isArray())
            return inner.toArray();
    }
    return {};
}

} // namespace

SyncService::SyncService(AppDatabase &db)
    : _db(db)
{
}

SyncService &SyncService::instance()
{
    static SyncService service(AppDatabase::instance());
    return service;
}

qint64 SyncService::_parseTime(const QJsonValue &value)
{
    qint64 ms = 0;
    if (json::isInteger(value)) {
        ms = value.toInteger();
    } else if (value.isString()) {
        const QString text = value.toString();
        if (const auto n = json::parseInt(text)) {
            ms = *n;
        } else {
            QDateTime dt = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
            if (!dt.isValid())
                dt = QDateTime::fromString(text.trimmed().replace(QLatin1Char(' '), QLatin1Char('T')), Qt::ISODateWithMs);
            ms = dt.isValid() ? dt.toMSecsSinceEpoch() : 0;
        }
    }
    if (ms >= 1 && ms <= 99999999999LL)
        return ms * 1000;
    return ms;
}

std::optional<SyncCursorEntity> SyncService::getCursor(SqlConnection &c, const QString &userId)
{
    return selectOne<SyncCursorsTable>(c, "WHERE \"user_id\" = ?", userId);
}

QCoro::Task<std::optional<SyncCursorEntity>> SyncService::getCursor(QString userId)
{
    return _db.worker().run([userId](SqlConnection &c) { return getCursor(c, userId); });
}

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

SyncService::BadgeRaise SyncService::applyHomeSync(SqlConnection &c, const QString &userId,
                                                   const QJsonObject &response, const SyncApiService::Cursors &next)
{
    BadgeRaise raise;
    // T1, T2: a list never bootstrapped here keeps its 0 cursor.
    const std::optional<SyncCursorEntity> stored = getCursor(c, userId);
    SyncApiService::Cursors write = next;
    if (stored) {
        if (stored->friendSinceTime == 0)
            write.friendSinceTime = 0;
        if (stored->blacklistSinceTime == 0)
            write.blacklistSinceTime = 0;
        if (stored->groupSinceVersion == 0)
            write.groupSinceVersion = 0;
    }
    upsertCursor(c, userId, write);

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
                const QString groupId = textOr(json::firstPresent(o, {"id", "groupId"}));
                if (groupId.isEmpty())
                    continue;
                insertRow<GroupSummariesTable>(c, groupRow(userId, groupId, o), InsertMode::OrReplace);
                if (sessionKeys.contains(QStringLiteral("group_") + groupId))
                    ConversationStore::updateGroupSessionInfo(c, userId, groupId,
                                                          textOr(json::firstPresent(o, {"showGroupName", "name"})),
                                                          textOr(json::firstPresent(o, {"headImageThumb", "headImage"})));
            }
        }
        if (const auto ids = json::optionalArray(*block, QStringLiteral("removedGroupIds"))) {
            for (const QString &id : idTexts(*ids, false))
                deleteRows<GroupSummariesTable>(c, "WHERE \"user_id\" = ? AND \"group_id\" = ?", userId, id);
        }
    }
    if (const auto block = json::optionalObject(response, QStringLiteral("eventChanges"))) {
        if (const auto events = json::optionalArray(*block, QStringLiteral("events"))) {
            for (const QJsonValue &item : *events) {
                if (item.isObject())
                    applyEvent(c, userId, item.toObject(), raise);
            }
        }
    }
    return raise;
}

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
        const QJsonObject o = item.toObject();
        const qint64 t = _parseTime(o.value(QLatin1String("lastMessageTime")));
        const QString id = textOr(o.value(QLatin1String("sessionId")));
        std::optional<SessionEntity> prior;
        if (const auto s = ctx.sessions.constFind(id); s != ctx.sessions.constEnd())
            prior = *s;

        const QJsonValue target = o.value(QLatin1String("targetId"));
        QString peer = !json::isPresent(target) ? (id.startsWith(QLatin1String("group_")) ? id.mid(6) : QString())
                                        : textOr(target);
        const QString lookup = peer.isEmpty() ? SessionIdUtil::peerOf(id, userId).value_or(QString()) : peer;
        QString name = textOr(json::firstPresent(o, {"name", "title"}));
        QString avatar = textOr(json::firstPresent(o, {"avatar", "headImage"}));
        overrideFromFriend(ctx, id, lookup, name, avatar);

        SessionEntity row;
        row.userId = userId;
        row.sessionId = id;
        applyCommonColumns(row, o);
        applyMessageRules(row, o, prior, t, false, ctx, id);
        row.name = name;
        row.title = name;
        row.avatar = avatar;
        row.headImage = avatar;
        if (!peer.isEmpty())
            row.targetId = peer;
        row.avatarAccessory = optText(o.value(QLatin1String("avatarAccessory")));
        row.lastSeqNo = json::intOf(o.value(QLatin1String("lastSeqNo")));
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

void SyncService::_raiseBadges(const BadgeRaise &raise)
{
    if (raise.friendRequests == 0 && raise.groupApplications == 0)
        return;
    ContactBadgeNotifier *badge = ContactBadgeNotifier::latest();
    if (!badge)
        return;
    const ContactBadgeState s = badge->value();
    badge->setValue(s.copyWith(s.friendRequestsCount + raise.friendRequests,
                               s.groupApplicationsCount + raise.groupApplications));
}

void SyncService::_finish()
{
    _isSyncing(false);
    if (_bufferFlush)
        runDetached(_bufferFlush(), QStringLiteral("flushWsBuffer"));
}

QCoro::Task<> SyncService::triggerSync(QString userId)
{
    if (isSyncing())
        co_return;
    _isSyncing(true);
    try {
        auto readTask = _db.worker().run([userId](SqlConnection &c) {
            return std::make_pair(getCursor(c, userId), !ConversationStore::getAllSessions(c, userId).isEmpty());
        });
        const auto [cursor, hasSessions] = co_await std::move(readTask);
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
        const std::optional<QJsonObject> response = co_await SyncApiService::fetchHomeSync(old);
        if (response) {
            const SyncApiService::Cursors next = nextCursors(*response, old);
            const QJsonObject data = *response;
            auto applyTask = _db.worker().transaction(
                [userId, data, next](SqlConnection &c) { return applyHomeSync(c, userId, data, next); });
            const BadgeRaise raise = co_await std::move(applyTask);
            // Only a committed change set counts, so a retried sync never counts twice.
            _raiseBadges(raise);
            co_await syncSystemOfflineMessages(userId);
            runDetached(_db.repairSessionPreviews(userId), QStringLiteral("repairSessionPreviews"));
        }
    } catch (const std::exception &e) {
        logError(QStringLiteral("triggerSync"), e);
    } catch (...) {
        logError(QStringLiteral("triggerSync"), std::runtime_error("unknown failure"));
    }
    _finish();
}

QCoro::Task<> SyncService::triggerBootstrap(QString userId)
{
    _isSyncing(true);
    try {
        debugPrint(QStringLiteral("====== SyncService.triggerBootstrap START ======"));
        const std::optional<QJsonValue> answer = co_await SyncApiService::fetchHomeBootstrap();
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
            if (!data.isObject())
                throw json::TypeError("bootstrap data is not an object");
            const QJsonObject response = data.toObject();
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
            debugPrint(QStringLiteral("====== SyncService.triggerBootstrap: DB transaction finished ======"));
            co_await syncSystemOfflineMessages(userId);
            runDetached(_db.repairSessionPreviews(userId), QStringLiteral("repairSessionPreviews"));
        }
    } catch (const std::exception &e) {
        logError(QStringLiteral("triggerBootstrap"), e);
    } catch (...) {
        logError(QStringLiteral("triggerBootstrap"), std::runtime_error("unknown failure"));
    }
    debugPrint(QStringLiteral("====== SyncService.triggerBootstrap FINALLY ======"));
    _finish();
}

QCoro::Task<> SyncService::syncSystemOfflineMessages(QString userId)
{
    try {
        debugPrint(QStringLiteral("====== SyncService.syncSystemOfflineMessages START ======"));
        QList<MessageEntity> newest = co_await _db.getMessagePage(userId, kSystemSession, 1);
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
        const QJsonArray notices = noticeList(data);
        if (notices.isEmpty())
            co_return;
        debugPrint(QStringLiteral("====== SyncService.syncSystemOfflineMessages: fetched %1 messages ======")
                       .arg(notices.size()));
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
            fresh += known.contains(rows.last().messageId) ? 0 : 1;
        }
        co_await _db.saveMessages(rows);
        if (!rows.isEmpty())
            co_await _db.updateSessionOnMessage(userId, kSystemSession, rows.last(), fresh > 0);
    } catch (const std::exception &e) {
        logError(QStringLiteral("syncSystemOfflineMessages"), e);
    } catch (...) {
        logError(QStringLiteral("syncSystemOfflineMessages"), std::runtime_error("unknown failure"));
    }
}

QCoro::Task<> SyncService::syncGroupInviteRequests(QString userId)
{
    try {
        debugPrint(QStringLiteral("====== SyncService.syncGroupInviteRequests START for userId: %1 ======").arg(userId));
        const QJsonArray list = co_await GroupApiService::fetchGroupInviteRequests();
        if (list.isEmpty())
            co_return;
        const std::optional<qint64> me = json::parseInt(userId);
        QList<MessageEntity> rows;
        for (const QJsonValue &v : list) {
            if (!v.isObject())
                continue;
            const QJsonObject item = v.toObject();
            const QString requestId = textOr(json::firstPresent(item, {"id", "requestId"}));
            if (requestId.isEmpty())
                continue;
            const QJsonObject inviter = item.value(QLatin1String("inviter")).toObject();
            const QJsonObject invitee = item.value(QLatin1String("invitee")).toObject();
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
            const QString peer = mine ? (inviteeId.isEmpty() ? inviterId : inviteeId)
                                      : (inviterId.isEmpty() ? inviteeId : inviterId);
            if (peer.isEmpty())
                continue;
            QString sessionId = peer;
            const std::optional<qint64> other = json::parseInt(peer);
            if (me && other && *me > 0 && *other > 0)
                sessionId = QStringLiteral("p2p_%1_%2").arg(qMin(*me, *other)).arg(qMax(*me, *other));
            qint64 time = _parseTime(json::firstPresent(item, {"createTime", "timestamp", "sendTime"}));
            if (time < 1)
                time = QDateTime::currentMSecsSinceEpoch();

            MessageEntity m;
            m.userId = userId;
            m.messageId = QStringLiteral("invite_") + requestId;
            m.sessionId = sessionId;
            m.sendId = inviterId.isEmpty() ? userId : inviterId;
            m.recvId = inviteeId.isEmpty() ? userId : inviteeId;
            m.type = QStringLiteral("22");
            m.content = cardJson(item, inviterId, inviteeId);
            m.timestamp = time;
            m.sendTime = time;
            m.isRead = true;
            m.isSelf = mine;
            m.status = 1;
            m.messageType = 22;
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
