/*
 * Refreshes what an open chat shows of its other side: a user's profile and presence, a group's
 * members, a group's notice. Each coroutine asks the server, brings the answer into the mixin's
 * fields and emits changed(). The page can be destroyed at a co_await, so a QPointer to it is
 * taken before the first one and tested before members are touched again. Profiles and members
 * also pass through the local database, while the notice goes to the per-account caches. Values
 * needed after a suspension, such as the session id, are copied beforehand.
 */
#include "features/chat/providers/chat_page_data_mixin.h"

#include "core/common/async.h"
#include "core/common/clock.h"
#include "core/common/debug_print.h"
#include "core/common/json_read.h"
#include "core/common/session_id_util.h"
#include "core/database/app_database.h"
#include "core/network/api_exception.h"
#include "features/auth/services/auth_api_service.h"
#include "features/chat/models/chat_history_rows.h"
#include "features/contacts/services/contacts_api_service.h"
#include "features/group/services/group_api_service.h"
#include "shared/utils/time_util.h"
#include "shared/utils/user_avatar_frame_helper.h"
#include "shared/widgets/vip_name_text.h"

#include <QPointer>

namespace {

// True for the truth value, or for a value whose text is "1".
bool onOrOne(const QJsonValue &v)
{
    return (v.isBool() && v.toBool()) || json::text(v) == QLatin1String("1");
}

// Peels wrappers in one pass, each key tried once in this order: {"data": {"user": {...}}} comes
// down to the innermost object, and a profile with no such object inside is returned as it is.
QJsonObject unwrapProfile(QJsonObject profile)
{
    for (const char *key : {"data", "user", "friend"}) {
        const QJsonValue inner = profile.value(QLatin1String(key));
        if (inner.isObject())
            profile = inner.toObject();
    }
    return profile;
}

// Tests run from the highest tier down because the names overlap: "SVIP" also contains "VIP", so
// with level 0 and the name "SVIP" the second test must answer before the third can say "vip". The
// name can also lift a lower level: level 1 with "SVIP" gives "svip".
std::optional<QString> badgeOf(const QJsonObject &p)
{
    // A missing or unreadable level becomes 0, which matches no tier and leaves the decision to
    // the name.
    const qint64 level = json::intOf(json::firstPresent(p, {"memberLevel", "vipStatus"})).value_or(0);
    const QString name = json::text(p.value(QLatin1String("memberLevelName")));
    if (level == 3 || name.contains(QStringLiteral("至尊")))
        return QStringLiteral("zhizunvip");
    if (level == 2 || name.contains(QLatin1String("SVIP")))
        return QStringLiteral("svip");
    if (level == 1 || name.contains(QLatin1String("VIP")) || p.contains(QLatin1String("vipExpireTime")))
        return QStringLiteral("vip");
    return std::nullopt;
}

// What the service's profile says of the peer, with the friend row filling in.
struct PeerState {
    bool online = false;
    bool busy = false;
    // Text already formatted for display, not a timestamp; without a value the service gave no
    // time.
    std::optional<QString> lastOnline;
    bool liang = false;
    std::optional<QString> badge;
    bool banned = false;
    qint64 status = 0;
    // Empty text in frame, avatar or name means "not known"; the page then keeps the value it has.
    QString frame;
    QString avatar;
    QString name;
};

// Works only on its arguments and never suspends, so it can run whether or not the page still
// exists.
PeerState derive(const QJsonObject &p, const std::optional<FriendEntity> &friendRow)
{
    PeerState s;
    // The presence of the key decides, not its value: {"online": 0} gives offline even if the
    // friend row says online. The row is asked only when the profile lacks the key, and without a
    // row the answer is false.
    s.online = p.contains(QLatin1String("online")) ? onOrOne(p.value(QLatin1String("online")))
                                                    : (friendRow && friendRow->online);
    s.busy = p.contains(QLatin1String("isBusy")) ? onOrOne(p.value(QLatin1String("isBusy")))
                                                  : (friendRow && friendRow->isBusy);
    const QJsonValue last = p.value(QLatin1String("lastOfflineTime"));
    const QString lastText = json::text(last);
    if (!lastText.isEmpty() && lastText != QLatin1String("null"))
        s.lastOnline = TimeUtil::formatFriendlyTime(last.toVariant());
    s.liang = VipNameText::checkIsLiang(p.value(QLatin1String("isBfType")).toVariant());
    s.badge = badgeOf(p);
    s.banned = onOrOne(p.value(QLatin1String("isBanned")));
    s.status = json::intOf(p.value(QLatin1String("status"))).value_or(0);
    s.frame = json::text(json::firstPresent(
        p, {"avatarAccessory", "headImageAccessory", "accessory", "avatarFrame", "pendant", "pendantUrl"}));
    s.avatar = json::text(json::firstPresent(p, {"headImage", "avatar"}));
    // A remark key in the profile wins even when empty, so a remark that was cleared is not
    // brought back from the friend row. With remark "", showNickName "" and nickName "Ann", the
    // name ends as "Ann" whatever the row holds.
    if (p.contains(QLatin1String("remarkNickName")))
        s.name = json::text(p.value(QLatin1String("remarkNickName")));
    else if (friendRow)
        s.name = friendRow->remarkNickName.value_or(QString());
    if (s.name.isEmpty()) {
        const QString show = json::text(p.value(QLatin1String("showNickName")));
        s.name = !show.isEmpty() ? show : json::text(json::firstPresent(p, {"nickName", "nickname", "userName"}));
    }
    return s;
}

} // namespace

// Loads the profile, refines it with the friend record, stores it, then updates the page. Once the
// reply has arrived for a live page, the database writes go through even if the page closes
// meanwhile; only the field updates are dropped.
QCoro::Task<> ChatPageDataMixin::fetchTargetUserInfo(QString userId, QString myId)
{
    // Ids containing an underscore and session ids do not name a single user, so there is no
    // profile to ask for.
    if (userId.isEmpty() || userId.contains(u'_') || SessionIdUtil::isPrivateOrGroupSessionId(userId))
        co_return;
    const qint64 now = Clock::current().nowMs();
    // This reference is used only before the first co_await; afterwards the cache is looked up
    // again.
    QHash<QString, qint64> &ttl = _caches(myId).userInfoFetchTtl;
    // An id never fetched reads as 0, so its age is the whole clock value and it passes this test.
    if (now - ttl.value(userId, 0) < kUserInfoTtlMs)
        co_return;
    if (_userInfoFetchingIds.contains(userId))
        co_return;
    // Both marks are set before the first suspension, so a second call arriving while the request
    // is under way turns back at one of the tests above.
    _userInfoFetchingIds.insert(userId);
    ttl.insert(userId, now);

    QPointer<ChatPageDataMixin> self(this);
    // Held apart from self because the page may be gone when the request fails, yet the time stamp
    // must still be taken back.
    QPointer<ChatCacheStore> store(&ChatCacheStore::of(_ref));
    const QString sessionId = _sessionId;
    AppDatabase &db = AppDatabase::instance();
    try {
        const std::optional<QJsonObject> reply = co_await AuthApiService::findUserById(userId);
        if (reply && self && self->_mounted) {
            QJsonObject profile = unwrapProfile(*reply);
            const std::optional<FriendEntity> friendRow = co_await db.getFriend(myId, userId);
            // The friend record is requested only for someone already in the local friend table.
            if (friendRow) {
                try {
                    const std::optional<QJsonObject> record = co_await ContactsApiService::findFriend(userId);
                    if (record) {
                        const QJsonValue inner = record->value(QLatin1String("data"));
                        const QJsonObject r = inner.isObject() ? inner.toObject() : *record;
                        // Only these two names are taken over, and a key that is present replaces
                        // the profile's value even if it is empty. This must happen before
                        // derive(), which reads both.
                        for (const char *key : {"remarkNickName", "showNickName"}) {
                            if (r.contains(QLatin1String(key)))
                                profile.insert(QLatin1String(key), r.value(QLatin1String(key)));
                        }
                    }
                } catch (const std::exception &) {
                    // The remark is a refinement; the profile applies without it.
                }
            }
            const PeerState s = derive(profile, friendRow);
            // Done outside the page check below, since the frame is registered per user and not
            // per page.
            if (!s.frame.isEmpty())
                UserAvatarFrameHelper::setAccessory(userId, s.frame);

            if (!myId.isEmpty()) {
                QJsonObject stored = profile;
                // Makes sure the stored object carries an id: when none of the three keys is
                // there, the requested one is added.
                if (!stored.contains(QLatin1String("friendId")) && !stored.contains(QLatin1String("id"))
                    && !stored.contains(QLatin1String("userId")))
                    stored.insert(QStringLiteral("id"), userId);
                if (self)
                    self->_isSavingTargetUser = true;
                // The failure is held back so that the saving flag is cleared on both paths, then
                // thrown on to the outer catch, which removes the time stamp.
                std::exception_ptr failure;
                try {
                    co_await db.saveFriendFromJson(myId, stored);
                    if (!s.name.isEmpty() || !s.avatar.isEmpty())
                        co_await db.updateP2pSessionInfo(myId, userId, s.name, s.avatar);
                } catch (...) {
                    failure = std::current_exception();
                }
                if (self)
                    self->_isSavingTargetUser = false;
                if (failure)
                    std::rethrow_exception(failure);
            }

            if (self && self->_mounted) {
                // The last-seen text counts as a change only while the peer is offline. If the
                // peer is online and only that text differs, nothing is updated or emitted; if
                // something else changed too, the text is taken along.
                const bool offlineChanged = !s.online && s.lastOnline != _lastOfflineTime;
                // An empty value is never a change: with s.avatar "" the current avatar stays. The
                // same holds for title and frame.
                const bool avatarChanged = !s.avatar.isEmpty() && s.avatar != _chatAvatar;
                const bool titleChanged = !s.name.isEmpty() && s.name != _chatTitle;
                const bool frameChanged = !s.frame.isEmpty() && s.frame != _targetAvatarAccessory;
                const bool same = s.online == _isOnline && s.busy == _isBusy && s.liang == _isLiang
                    && s.badge == _vipBadge && s.banned == _isTargetBanned && s.status == _targetStatus;
                if (!same || offlineChanged || avatarChanged || titleChanged || frameChanged) {
                    _isOnline = s.online;
                    _isBusy = s.busy;
                    _lastOfflineTime = s.lastOnline;
                    // Kept in step with _lastOfflineTime: the entry is removed when there is no
                    // time, or an outdated text would remain in the cache.
                    QHash<QString, QString> &offline = _caches(myId).offlineTimeCache;
                    if (s.lastOnline)
                        offline.insert(userId, *s.lastOnline);
                    else
                        offline.remove(userId);
                    _isLiang = s.liang;
                    _vipBadge = s.badge;
                    _isTargetBanned = s.banned;
                    _targetStatus = s.status;
                    if (frameChanged)
                        _targetAvatarAccessory = s.frame;
                    if (avatarChanged)
                        _chatAvatar = s.avatar;
                    if (titleChanged)
                        _chatTitle = s.name;
                    // Runs after the assignments and passes the page's own fields, because s.name
                    // or s.avatar may be empty here. The session id is the one copied at the
                    // start.
                    ChatCacheStore::of(_ref).updateSessionHeaderCache(sessionId, _chatTitle, _chatAvatar);
                    emit changed();
                }
            }
        }
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== [ChatPage] peer profile of %1 not refreshed: %2 ======")
                       .arg(userId, errorMessage(e)));
        // A failed fetch is tried again at the next open.
        if (store)
            store->caches(myId).userInfoFetchTtl.remove(userId);
    }
    // Reached after success and failure alike, as no path returns early once the id was inserted.
    // Leaving it in the set would block later fetches for this user.
    if (self)
        self->_userInfoFetchingIds.remove(userId);
}

// Asks for members relative to the highest version already loaded, writes them to the database and
// rebuilds the map from there.
QCoro::Task<> ChatPageDataMixin::syncGroupMembers(QString groupId)
{
    const QString me = _me().value_or(QString());
    if (me.isEmpty())
        co_return;
    // Loaded versions 3, 7 and 5 give 7; with no members loaded it stays 0.
    qint64 version = 0;
    for (const GroupMemberEntity &m : std::as_const(_groupMembers))
        version = std::max(version, m.version);
    QPointer<ChatPageDataMixin> self(this);
    AppDatabase &db = AppDatabase::instance();
    try {
        const QJsonArray items = co_await GroupApiService::fetchGroupMembers(groupId, version);
        // An empty answer writes nothing, so it cannot wipe the stored members.
        if (!items.isEmpty()) {
            QList<GroupMemberEntity> rows;
            rows.reserve(items.size());
            for (const QJsonValue &v : items) {
                if (v.isObject())
                    rows.append(ChatHistoryRows::syncedMember(v.toObject(), me, groupId));
            }
            // With version 0 the answer is taken as the whole list and replaces the stored one.
            // With a version such as 7 it is taken as a partial list, so its rows are saved
            // without clearing the others.
            if (version < 1)
                co_await db.replaceGroupMembers(me, groupId, rows);
            else
                co_await db.saveGroupMembers(rows);
        }
        const QList<GroupMemberEntity> members = co_await db.getGroupMembers(me, groupId);
        if (self && self->_mounted) {
            // Built aside and moved in whole, so members no longer in the database drop out of the
            // map.
            QHash<QString, GroupMemberEntity> next;
            next.reserve(members.size());
            for (const GroupMemberEntity &m : members)
                next.insert(m.memberUserId, m);
            _groupMembers = std::move(next);
            emit changed();
        }
    } catch (const std::exception &e) {
        // Only an error whose text contains this phrase is read as no longer being in the group.
        // Any other failure leaves the fields as they are.
        if (!errorMessage(e).contains(QStringLiteral("不在")))
            co_return;
        // Without a live page the quit is still recorded, straight in the database and detached
        // from this coroutine.
        if (self)
            self->_markQuit(me, groupId);
        else
            runDetached(db.markGroupAsQuit(me, groupId), QStringLiteral("markGroupAsQuit"));
    }
}

QCoro::Task<> ChatPageDataMixin::loadGroupNotice(QString groupId)
{
    QPointer<ChatPageDataMixin> self(this);
    const QString sessionId = _sessionId;
    const QString me = _me().value_or(QString());
    // The single place where the notice changes. It stays silent when there is nothing before and
    // after, or when the entry equals the current one, so listeners are not woken for nothing.
    const auto apply = [&](std::optional<QJsonObject> entry) {
        if (!self || !self->_mounted)
            return;
        if (!entry && !_groupNotice)
            return;
        if (entry && _isMapEqual(entry, _groupNotice))
            return;
        _groupNotice = entry;
        _caches(me).groupNoticeCache.insert(sessionId, entry);
        emit changed();
    };
    // Id and sender are each stored under two keys, so readers of either key find them.
    const auto entryOf = [](const QString &id, const QString &sender, const QString &content) {
        return QJsonObject{{QStringLiteral("id"), id},
                           {QStringLiteral("messageId"), id},
                           {QStringLiteral("sendNickName"), sender},
                           {QStringLiteral("senderName"), sender},
                           {QStringLiteral("content"), content},
                           {QStringLiteral("type"), QStringLiteral("text")}};
    };
    QJsonArray notices;
    // A flag is needed because C++ forbids co_await inside a catch handler, and the fallback has
    // to wait for a second request.
    bool listFailed = false;
    try {
        notices = co_await GroupApiService::getNoticeList(groupId);
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== [loadGroupNotice] Error fetching notice list: %1 ======").arg(errorMessage(e)));
        listFailed = true;
    }
    if (listFailed) {
        try {
            const std::optional<QJsonObject> info = co_await GroupApiService::getGroupInfo(groupId);
            const QString text = info ? json::text(info->value(QLatin1String("notice"))) : QString();
            // The group info holds only a text, so the entry gets a fixed id and no sender. An
            // empty text clears the notice.
            apply(text.isEmpty() ? std::nullopt
                                 : std::optional<QJsonObject>(entryOf(QStringLiteral("notice_0"), {}, text)));
        } catch (const std::exception &) {
            // Both failed: the bar keeps what it shows.
        }
        co_return;
    }
    // An empty list is a valid answer and clears the notice, unlike a failed request, which goes
    // to the fallback above.
    if (notices.isEmpty()) {
        apply(std::nullopt);
        co_return;
    }
    // The first notice stands unless one is marked isTop; if the second and third are both marked,
    // the second is chosen.
    QJsonObject chosen = notices.first().toObject();
    for (const QJsonValue &v : std::as_const(notices)) {
        if (json::parseBool(v.toObject().value(QLatin1String("isTop")))) {
            chosen = v.toObject();
            break;
        }
    }
    apply(entryOf(json::text(chosen.value(QLatin1String("id"))),
                  json::text(chosen.value(QLatin1String("publisherNickName"))),
                  json::text(chosen.value(QLatin1String("content")))));
}
