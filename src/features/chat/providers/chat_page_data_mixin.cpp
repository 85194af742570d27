/*
 * Holds the state behind one chat screen and keeps it current, emitting changed() when the screen
 * should redraw. Cached values can fill the fields first; loadSessionData() then applies database
 * rows, starts the row watches and sends off server requests as detached tasks. Later changes come
 * in through the watches and the shared notifiers, whose handlers compare before they signal.
 * Coroutines may resume after the screen has closed, so they test a QPointer and _mounted before
 * they apply results to it. Some results are still stored in the account's caches or the database
 * for the next chat.
 */
#include "features/chat/providers/chat_page_data_mixin.h"

#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/common/json_read.h"
#include "core/common/provider_container.h"
#include "core/common/session_id_util.h"
#include "core/database/app_database.h"
#include "core/network/api_exception.h"
#include "features/chat/models/chat_page_rules.h"
#include "features/group/services/group_api_service.h"
#include "features/group/services/group_notice_notifier.h"
#include "features/message/providers/group_top_message_notifier.h"
#include "features/message/services/history_repair.h"
#include "features/session/providers/signed_in_user.h"
#include "shared/widgets/vip_name_text.h"

#include <QPointer>

namespace {

// A member list as the screen keeps it: by member id.
QHash<QString, GroupMemberEntity> byMemberId(const QList<GroupMemberEntity> &rows)
{
    QHash<QString, GroupMemberEntity> map;
    map.reserve(rows.size());
    // If two rows carry the same member id, the later one replaces the earlier.
    for (const GroupMemberEntity &m : rows)
        map.insert(m.memberUserId, m);
    return map;
}

// Takes the first filled name in the order remark, shown name, nickname. The result is empty when
// all three are, which _onFriendRow() reads as "keep the title".
QString friendName(const FriendEntity &f)
{
    if (f.remarkNickName && !f.remarkNickName->isEmpty())
        return *f.remarkNickName;
    if (!f.showNickName.isEmpty())
        return f.showNickName;
    return f.nickname;
}

// Same order as friendName(). An empty result lets _loadGroup() fall back to the title already
// shown.
QString groupName(const GroupSummaryEntity &g)
{
    if (g.remarkGroupName && !g.remarkGroupName->isEmpty())
        return *g.remarkGroupName;
    if (!g.showGroupName.isEmpty())
        return g.showGroupName;
    return g.name;
}

bool liang(qint64 isBfType)
{
    return VipNameText::checkIsLiang(QVariant::fromValue(isBfType));
}

// The level and kind a summary row gives, with the conversation row filling in.
bool groupLiangOf(const GroupSummaryEntity &g, const std::optional<SessionEntity> &session)
{
    // Either source is enough: a summary without the mark does not cancel one that the
    // conversation row gives.
    return g.isBfType == 1 || (session && liang(session->isBfType));
}

qint64 groupLevelOf(const GroupSummaryEntity &g, const std::optional<SessionEntity> &session)
{
    // A level below 1 counts as not given: summary level 0 with a conversation level of 3 yields
    // 3, and without a conversation row it yields 0.
    if (g.groupLevel >= 1)
        return g.groupLevel;
    return session ? session->memberLevel : 0;
}

// Turns nested objects and arrays into JSON text so that _isMapEqual() can compare values of
// different kinds with one string comparison.
std::optional<QString> textForm(const QJsonValue &v)
{
    if (v.isObject() || v.isArray())
        return QString::fromUtf8(json::encode(v));
    return json::textOf(v);
}

} // namespace

// ------------------------------------------------------------------ life

ChatPageDataMixin::ChatPageDataMixin(ProviderContainer &ref, QString sessionId, QObject *parent)
    : QObject(parent)
    , _ref(ref)
    , _sessionId(std::move(sessionId))
{
    // The kind of chat follows from the id alone: an id that yields a group id is a group, and
    // anything else is a single chat.
    _chatType = SessionIdUtil::groupIdOf(_sessionId) ? ChatType::group : ChatType::single;
    _owner = _me().value_or(QString());
}

// Ties the screen to one account. When nobody was signed in at construction, the first non-empty
// id asked about becomes the owner: "7" is then accepted and a later "8" refused. An empty id is
// refused and claims nothing.
bool ChatPageDataMixin::belongsTo(const QString &userId)
{
    if (_owner.isEmpty())
        _owner = userId;
    return !userId.isEmpty() && userId == _owner;
}

ChatPageDataMixin::~ChatPageDataMixin()
{
    cancelSubscriptions();
}

QString ChatPageDataMixin::groupId() const
{
    return SessionIdUtil::groupIdOf(_sessionId).value_or(QString());
}

void ChatPageDataMixin::dispose()
{
    // Set before cancelling, so a callback or a resumed coroutine that still runs finds the screen
    // closed and leaves the fields alone.
    _mounted = false;
    cancelSubscriptions();
}

// Runs from both dispose() and the destructor. The listener handles are reset after disconnecting,
// so the second pass skips them.
void ChatPageDataMixin::cancelSubscriptions()
{
    _friendSubscription.cancel();
    _groupSummarySubscription.cancel();
    _selfMemberSubscription.cancel();
    if (_topMessageListener) {
        QObject::disconnect(_topMessageListener);
        _topMessageListener = {};
    }
    if (_noticeListener) {
        QObject::disconnect(_noticeListener);
        _noticeListener = {};
    }
}

std::optional<QString> ChatPageDataMixin::_me() const
{
    const std::optional<UserEntity> &user = signedInUserProvider(_ref).value();
    // A user row with an empty id counts as signed out, so callers need to test only the optional.
    if (!user || user->userId.isEmpty())
        return std::nullopt;
    return user->userId;
}

// ------------------------------------------------------------------ caches

ChatCaches &ChatPageDataMixin::_caches(const QString &account)
{
    // The reference leads into the store's hash, which is cleared when the account changes and may
    // move its entries on an insert. Fetch it again after a co_await rather than keeping it.
    return ChatCacheStore::of(_ref).caches(account);
}

void ChatPageDataMixin::initSessionHeaderFromCache()
{
    const std::optional<QString> me = _me();
    if (!me)
        return;
    // find() is used instead of caches() so that merely looking does not create an empty entry for
    // the account.
    const ChatCaches *c = ChatCacheStore::of(_ref).find(*me);
    if (!c)
        return;
    // Only known, non-empty values are copied, so gaps in the cached header leave the fields as
    // they were. Nothing in this method emits changed(); the caller has to read the fields
    // afterwards.
    if (const auto it = c->sessionHeaderCache.constFind(_sessionId); it != c->sessionHeaderCache.constEnd()) {
        const SessionHeader &h = *it;
        if (h.title && !h.title->isEmpty())
            _chatTitle = *h.title;
        if (h.avatar && !h.avatar->isEmpty())
            _chatAvatar = *h.avatar;
        if (h.flags.isOnline)
            _isOnline = *h.flags.isOnline;
        if (h.flags.isBusy)
            _isBusy = *h.flags.isBusy;
        if (h.flags.isLiang)
            _isLiang = *h.flags.isLiang;
        if (h.flags.vipBadge)
            _vipBadge = h.flags.vipBadge;
        if (h.flags.groupLevel)
            _groupLevel = *h.flags.groupLevel;
        if (h.flags.isGroupLiang)
            _isGroupLiang = *h.flags.isGroupLiang;
    }
    // Members are cached by group id, while the header, pinned message and notice are cached by
    // session id.
    if (_chatType == ChatType::group) {
        if (const auto it = c->groupMemberCache.constFind(groupId()); it != c->groupMemberCache.constEnd())
            _groupMembers = *it;
    }
    if (const auto it = c->topMessageCache.constFind(_sessionId); it != c->topMessageCache.constEnd())
        _topMessage = *it;
    if (const auto it = c->groupNoticeCache.constFind(_sessionId); it != c->groupNoticeCache.constEnd())
        _groupNotice = *it;
}

// Two absent maps are equal, and an absent one differs from an empty one. With equal sizes it is
// enough to look up the keys of a in b: {x:1} and {y:1} match in size but fail on the missing key.
bool ChatPageDataMixin::_isMapEqual(const std::optional<QJsonObject> &a, const std::optional<QJsonObject> &b)
{
    if (!a || !b)
        return !a && !b;
    if (a->size() != b->size())
        return false;
    for (auto it = a->constBegin(); it != a->constEnd(); ++it) {
        if (!b->contains(it.key()) || textForm(it.value()) != textForm(b->value(it.key())))
            return false;
    }
    return true;
}

// ------------------------------------------------------------------ ids and titles

void ChatPageDataMixin::_applyFallbackTitle(const QString &fallback)
{
    // Fills an empty title only, so it can run last without replacing a name that a row or the
    // cache gave.
    if (!_mounted || !_chatTitle.isEmpty())
        return;
    _chatTitle = fallback;
    emit changed();
}

// ------------------------------------------------------------------ what the screen did

void ChatPageDataMixin::opened(const QString &title)
{
    // Replaces the title and drops the avatar without a signal. Calling this after
    // initSessionHeaderFromCache() would discard the cached header, so the cache has to be applied
    // second to have an effect.
    _chatTitle = title;
    _chatAvatar.clear();
}

void ChatPageDataMixin::messagesShown(QList<MessageEntity> newestFirst)
{
    _loadedMessages = std::move(newestFirst);
}

void ChatPageDataMixin::quoteChosen(const MessageEntity &row)
{
    _quotedMessage = row;
    emit changed();
}

void ChatPageDataMixin::quoteCancelled()
{
    _quotedMessage.reset();
    emit changed();
}

void ChatPageDataMixin::mentionAdded(const QString &userId)
{
    // Naming the same user twice keeps one entry, while changed() is emitted either way.
    // mentionsPicked() instead takes the given list as it is.
    if (!_atUserIds.contains(userId))
        _atUserIds.append(userId);
    emit changed();
}

void ChatPageDataMixin::mentionsPicked(const QStringList &userIds)
{
    _atUserIds = userIds;
    emit changed();
}

void ChatPageDataMixin::composedMessageSent()
{
    // The quote and the mentions belong to the message just sent, so both are dropped together
    // under a single signal.
    _quotedMessage.reset();
    _atUserIds.clear();
    emit changed();
}

void ChatPageDataMixin::messagePinned(const QJsonObject &pinned)
{
    _topMessage = pinned;
    emit changed();
}

// ------------------------------------------------------------------ loading

QCoro::Task<> ChatPageDataMixin::loadSessionData()
{
    const std::optional<QString> me = _me();
    const bool group = _chatType == ChatType::group;
    // For a group the session id itself serves as the peer id, which is used here only to form the
    // fallback title.
    const QString peerId = group ? _sessionId : ChatPageRules::peerIdOf(_sessionId, me);
    const QString fallback = ChatPageRules::fallbackTitle(_sessionId, peerId);
    // The object can be destroyed while a load is suspended. The QPointer turns null then, which a
    // raw this would not show.
    QPointer<ChatPageDataMixin> self(this);
    // Without an account there are no rows to read, so the fallback title is all this load can
    // give.
    if (!me) {
        _applyFallbackTitle(fallback);
        co_return;
    }
    try {
        if (group)
            co_await _loadGroup(*me, fallback);
        else
            co_await _loadPrivate(*me, peerId);
    } catch (const std::exception &) {
        // A failing read ends the load; what was applied stays.
        co_return;
    }
    // A private chat that nothing has named yet still gets a title.
    if (self)
        self->_applyFallbackTitle(fallback);
}

// Takes the header from the first source that has one: the friend row, then the conversation row,
// then the user row. If none has a name, loadSessionData() applies the fallback title. The watch
// and the request for fresh user data start only after these stored values are in place.
QCoro::Task<> ChatPageDataMixin::_loadPrivate(QString me, QString peerId)
{
    QPointer<ChatPageDataMixin> self(this);
    AppDatabase &db = AppDatabase::instance();
    const QString sessionId = _sessionId;
    const std::optional<FriendEntity> friendRow = co_await db.getFriend(me, peerId);
    const std::optional<SessionEntity> session = co_await db.getSession(me, sessionId);

    // Compares the highest sequence number the conversation row knows with the highest one stored.
    // With 120 against 100, the repair asks for what follows 100; with 120 against 120 it asks for
    // nothing. A missing or zero lastSeqNo skips the check.
    if (session && session->lastSeqNo && *session->lastSeqNo > 0) {
        const qint64 lastSeqNo = *session->lastSeqNo;
        const qint64 localMax = (co_await db.getMaxSeqNoOfSession(me, sessionId)).value_or(0);
        // With nothing stored the history load brings the newest page; asking from 0 would ask for all of it.
        const bool anyLocal = localMax > 0 || !(co_await db.getMessagePage(me, sessionId, 1)).isEmpty();
        if (localMax < lastSeqNo && anyLocal) {
            debugPrint(QStringLiteral("====== [ChatPage] Targeted seqNo Gap Repair: lastSeqNo=%1, localMaxSeqNo=%2. "
                                      "Triggering afterSeqNo=%2... ======")
                           .arg(lastSeqNo)
                           .arg(localMax));
            // Detached, so the title and avatar below do not wait for the server.
            runDetached(_repairGap(me, sessionId, localMax, lastSeqNo), QStringLiteral("ChatPage gap repair"));
        }
    }
    if (!self || !self->_mounted)
        co_return;

    if (friendRow) {
        const QString name = friendName(*friendRow);
        _chatTitle = name;
        _chatAvatar = friendRow->headImage;
        // Passes no flags, so those already cached stay. An empty name or image also leaves its
        // cached value in place.
        ChatCacheStore::of(_ref).updateSessionHeaderCache(sessionId, name, friendRow->headImage);
        _isOnline = friendRow->online;
        _isBusy = friendRow->isBusy;
        _isLiang = liang(friendRow->isBfType);
        _vipBadge = ChatPageRules::vipBadgeOf(friendRow->vipStatus);
        if (const ChatCaches *c = ChatCacheStore::of(_ref).find(me); c && c->offlineTimeCache.contains(peerId))
            _lastOfflineTime = c->offlineTimeCache.value(peerId);
        emit changed();
    } else if (session && (!session->title.value_or(QString()).isEmpty() || !session->name.isEmpty())) {
        const QString title = session->title.value_or(QString());
        _chatTitle = title.isEmpty() ? session->name : title;
        _chatAvatar = session->headImage ? *session->headImage : session->avatar;
        emit changed();
    } else {
        const std::optional<UserEntity> user = co_await db.getUser(peerId);
        // The read above suspended again, so the earlier check no longer proves that the screen is
        // open.
        if (!self || !self->_mounted)
            co_return;
        if (user) {
            _chatTitle = user->nickname;
            _chatAvatar = user->avatar;
            emit changed();
        }
    }

    // Loading the same chat again keeps the running watch; without this test each load would start
    // another.
    if (!_friendSubscription.isActive()) {
        _friendSubscription = db.watchFriend(this, me, peerId,
                                            [this](const std::optional<FriendEntity> &row) { _onFriendRow(row); });
    }
    runDetached(fetchTargetUserInfo(peerId, me), QStringLiteral("ChatPage.fetchTargetUserInfo"));
}

QCoro::Task<> ChatPageDataMixin::_repairGap(QString me, QString sessionId, qint64 afterSeqNo, qint64 lastSeqNo)
{
    // This task runs detached from the load, so a failure is logged here and does not disturb the
    // chat. The gap stays for a later open to find.
    try {
        // One answer: the next open asks again while the gap stays.
        const qsizetype saved = co_await HistoryRepair::fetchAfter(me, sessionId, afterSeqNo, lastSeqNo, 1);
        if (saved > 0)
            debugPrint(QStringLiteral("====== [ChatPage Targeted Gap Repaired] Saved %1 missed messages ======").arg(saved));
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== [ChatPage Targeted Gap Repair ERROR]: %1 ======").arg(errorMessage(e)));
    }
}

// Works in stages: the conversation row gives a quick title, then the summary, own membership and
// member list complete the picture, and last the server is asked. The watches start before the
// second stage, so a change during those reads can still be noticed.
QCoro::Task<> ChatPageDataMixin::_loadGroup(QString me, QString fallback)
{
    QPointer<ChatPageDataMixin> self(this);
    // The caches outlive the screen; what arrives after it closed still serves the next one.
    QPointer<ChatCacheStore> store(&ChatCacheStore::of(_ref));
    AppDatabase &db = AppDatabase::instance();
    const QString sessionId = _sessionId;
    const QString gid = groupId();

    const std::optional<SessionEntity> first = co_await db.getSession(me, sessionId);
    if (!self || !self->_mounted)
        co_return;
    if (first && (!first->title.value_or(QString()).isEmpty() || !first->name.isEmpty())) {
        const QString title = first->title.value_or(QString());
        _chatTitle = title.isEmpty() ? first->name : title;
        _chatAvatar = first->headImage ? *first->headImage : first->avatar;
        emit changed();
    }

    const std::optional<SessionEntity> session = co_await db.getSession(me, sessionId);
    if (!self || !self->_mounted)
        co_return;
    // Must be set before the summary watch starts, because _onGroupSummary() uses this row to fill
    // in the level and kind that a summary lacks.
    _groupSession = session;
    if (!_groupSummarySubscription.isActive()) {
        _groupSummarySubscription = db.watchGroupSummary(
            this, me, gid, [this](const std::optional<GroupSummaryEntity> &row) { _onGroupSummary(row); });
    }
    if (!_selfMemberSubscription.isActive()) {
        _selfMemberSubscription = db.watchGroupMember(
            this, me, gid, me, [this](const std::optional<GroupMemberEntity> &row) { _onSelfMember(row); });
    }

    const std::optional<GroupSummaryEntity> summary = co_await db.getGroupSummary(me, gid);
    const std::optional<GroupMemberEntity> own = co_await db.getGroupMember(me, gid, me);
    const QHash<QString, GroupMemberEntity> members = byMemberId(co_await db.getGroupMembers(me, gid));
    if (store)
        store->caches(me).groupMemberCache.insert(gid, members);
    if (!self || !self->_mounted)
        co_return;

    _groupMembers = members;
    // The group's own name wins, then the title already on screen, then the fallback. A summary
    // with empty names therefore does not blank a title taken from the conversation row.
    QString title = summary ? groupName(*summary) : QString();
    if (title.isEmpty())
        title = _chatTitle.isEmpty() ? fallback : _chatTitle;
    _chatTitle = title;
    // Without a summary the conversation row is the only source for the level and kind; with one,
    // _takeGroupSummary() combines both.
    if (!summary && session) {
        _isGroupLiang = liang(session->isBfType);
        _groupLevel = session->memberLevel;
    }
    if (summary)
        _takeGroupSummary(*summary, me, session);
    // A missing membership row leaves the manager and muted flags as they are.
    if (own) {
        _isGroupManager = own->isManager;
        _isSelfMuted = own->isMuted;
    }
    emit changed();

    // Asked only now: an answer that came before the reads above would be overwritten by what they read.
    runDetached(_loadGroupInfo(me, gid), QStringLiteral("ChatPage group info"));
    runDetached(syncGroupMembers(gid), QStringLiteral("ChatPage.syncGroupMembers"));
    runDetached(loadGroupNotice(gid), QStringLiteral("ChatPage.loadGroupNotice"));
    _listenForNotices();
}

// Signals only on the first change to quit, but starts the database write on each call, even when
// the screen is closed or already shows the state.
void ChatPageDataMixin::_markQuit(const QString &me, const QString &groupId)
{
    if (_mounted && !_isQuit) {
        _isQuit = true;
        emit changed();
    }
    runDetached(AppDatabase::instance().markGroupAsQuit(me, groupId), QStringLiteral("markGroupAsQuit"));
}

QCoro::Task<> ChatPageDataMixin::_loadGroupInfo(QString me, QString groupId)
{
    QPointer<ChatPageDataMixin> self(this);
    // The caches outlive the screen; what arrives after it closed still serves the next one.
    QPointer<ChatCacheStore> store(&ChatCacheStore::of(_ref));
    // Copied before the request because the cache entry below is written even when the screen is
    // gone by then.
    const QString sessionId = _sessionId;
    std::optional<QJsonObject> info;
    try {
        info = co_await GroupApiService::getGroupInfo(groupId);
    } catch (const std::exception &e) {
        // Only the service's "not in the group" answer means the user left; a failure naming the group
        // chat for any other reason does not.
        if (errorMessage(e).contains(QStringLiteral("不在"))) {
            if (self)
                self->_markQuit(me, groupId);
            else
                runDetached(AppDatabase::instance().markGroupAsQuit(me, groupId), QStringLiteral("markGroupAsQuit"));
        }
        co_return;
    }
    if (!info || me.isEmpty())
        co_return;
    const QJsonValue quit = info->value(QLatin1String("quit"));
    const QJsonValue isQuitValue = info->value(QLatin1String("isQuit"));
    // Accepts several forms of the flag: true under either key, and also the number 1 or the text
    // "true" under "quit". So {"quit":1} counts as having left, while {"isQuit":1} does not.
    const bool quitNow = (quit.isBool() && quit.toBool()) || (isQuitValue.isBool() && isQuitValue.toBool())
        || (quit.isDouble() && quit.toDouble() == 1.0) || json::text(quit) == QLatin1String("true");
    // Zero stands for "no level given" and does not replace a known level further down.
    const qint64 level = json::intOf(json::firstPresent(*info, {"groupLevel", "level", "vipStatus"})).value_or(0);
    const QJsonValue bf = info->value(QLatin1String("isBfType"));
    const bool premium = (bf.isDouble() && bf.toDouble() == 1.0) || json::text(bf) == QLatin1String("1");
    // Stays empty when the answer holds no object under topMessage. That empty value is cached
    // too, recording that nothing is pinned.
    std::optional<QJsonObject> pinned;
    if (const QJsonValue t = info->value(QLatin1String("topMessage")); t.isObject())
        pinned = t.toObject();
    if (store)
        store->caches(me).topMessageCache.insert(sessionId, pinned);

    if (self && self->_mounted) {
        if (quitNow) {
            // _markQuit() emits its own signal, so none is needed in this branch. The branch below
            // takes the mark back when the server says the user is in the group.
            _markQuit(me, groupId);
        } else if (_isQuit) {
            _isQuit = false;
            emit changed();
        }
        // Signals only for a real difference. With level 3 shown and the same pinned message, an
        // answer of 0 changes nothing and an answer of 5 is applied. The premium mark can be set
        // here but not cleared, since an answer without it is no reason to redraw.
        if (!_isMapEqual(pinned, _topMessage) || (level >= 1 && level != _groupLevel) || (premium && !_isGroupLiang)) {
            if (level > 0)
                _groupLevel = level;
            if (premium)
                _isGroupLiang = true;
            _topMessage = pinned;
            emit changed();
        }
        // Listening starts after the fetched pinned message is in place, so later notifications
        // are compared with that value.
        _listenForTopMessage();
    } else if (quitNow) {
        // With the screen closed there is no flag to show, but the database still learns that the
        // user left.
        runDetached(AppDatabase::instance().markGroupAsQuit(me, groupId), QStringLiteral("markGroupAsQuit"));
    }
    try {
        // Stored last, after the screen has its values, so a failed write costs only the stored
        // copy. _loadGroup() watches this summary, and a changed row can come back through
        // _onGroupSummary().
        co_await AppDatabase::instance().updateGroupSummaryFromMap(me, groupId, *info);
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== [ChatPage] group summary not stored: %1 ======").arg(errorMessage(e)));
    }
}

// ------------------------------------------------------------------ watches

void ChatPageDataMixin::_listenForTopMessage()
{
    // Removed first, so one screen never listens twice.
    if (_topMessageListener)
        QObject::disconnect(_topMessageListener);
    // The notifier is shared by the whole program. Passing this as context ends the connection
    // with the object, and the handler ignores the signal's argument because it reads the group
    // from the notifier itself.
    _topMessageListener = QObject::connect(&GroupTopMessageNotifier::instance(),
                                          &GroupTopMessageNotifier::topMessageChanged, this,
                                          [this](const QString &) { _onTopMessageChanged(); });
}

void ChatPageDataMixin::_listenForNotices()
{
    // Each group load comes through here, so the previous connection is dropped first; otherwise
    // one notice change would start several loads.
    if (_noticeListener)
        QObject::disconnect(_noticeListener);
    // A notice changed in the drawer or a pushed page shows in the banner at once.
    _noticeListener = QObject::connect(&GroupNoticeNotifier::instance(), &GroupNoticeNotifier::noticesChanged, this,
                                      [this](const QString &changed) {
                                          // Notices of other groups arrive on the same signal and
                                          // are filtered out by id.
                                          if (_mounted && _chatType == ChatType::group && changed == groupId())
                                              runDetached(loadGroupNotice(changed),
                                                          QStringLiteral("ChatPage.loadGroupNotice"));
                                      });
}

void ChatPageDataMixin::_onTopMessageChanged()
{
    if (!_mounted || _chatType != ChatType::group)
        return;
    const GroupTopMessageNotifier &n = GroupTopMessageNotifier::instance();
    // The notifier holds the state of one group at a time, so its group id is checked before its
    // message is used. An equal message ends here without a redraw.
    if (n.groupId() != groupId() || _isMapEqual(n.topMessage(), _topMessage))
        return;
    _topMessage = n.topMessage();
    // The cache follows the screen, including when the message was unpinned, so the next chat does
    // not bring back an old one.
    if (const std::optional<QString> me = _me())
        _caches(*me).topMessageCache.insert(_sessionId, _topMessage);
    emit changed();
}

void ChatPageDataMixin::_onFriendRow(const std::optional<FriendEntity> &row)
{
    // A missing row changes nothing: the header keeps what it last showed. Rows that arrive while
    // _isSavingTargetUser is set are skipped as well.
    if (_isSavingTargetUser || !row || !_mounted)
        return;
    const QString name = friendName(*row);
    const bool rowLiang = liang(row->isBfType);
    const std::optional<QString> badge = ChatPageRules::vipBadgeOf(row->vipStatus);
    // An empty image or name counts as unchanged because it would not be applied below. A row that
    // differs only by an empty name therefore causes no redraw.
    if (row->online == _isOnline && row->isBusy == _isBusy && rowLiang == _isLiang && badge == _vipBadge
        && (row->headImage.isEmpty() || row->headImage == _chatAvatar) && (name.isEmpty() || name == _chatTitle))
        return;
    _isOnline = row->online;
    _isBusy = row->isBusy;
    _isLiang = rowLiang;
    _vipBadge = badge;
    if (!row->headImage.isEmpty())
        _chatAvatar = row->headImage;
    if (!name.isEmpty())
        _chatTitle = name;
    emit changed();
}

void ChatPageDataMixin::_onGroupSummary(const std::optional<GroupSummaryEntity> &row)
{
    const std::optional<QString> me = _me();
    if (!row || !_mounted || !me)
        return;
    const QString name = groupName(*row);
    // The kind and level are worked out with the conversation row before comparing. A summary
    // level of 0 with a conversation level of 3 thus matches a shown 3, where the raw row would
    // look like a change.
    const bool rowLiang = groupLiangOf(*row, _groupSession);
    const qint64 level = groupLevelOf(*row, _groupSession);
    const bool owner = row->ownerId == *me;
    if (_isAllMuted == row->isAllMuted && _isAllowShareCard == row->isAllowShareCard && _isQuit == row->quit
        && _isForbidForward == row->isForbidForward && _isForbidSave == row->isForbidSave
        && _isForbidCollect == row->isForbidCollect && _isGroupLiang == rowLiang && _groupLevel == level
        && _isGroupOwner == owner && (name.isEmpty() || name == _chatTitle)
        && (row->headImage.isEmpty() || row->headImage == _chatAvatar))
        return;
    _takeGroupSummary(*row, *me, _groupSession);
    if (!name.isEmpty())
        _chatTitle = name;
    emit changed();
}

// Copies a summary into the fields but neither sets the title nor signals. Both callers do that
// themselves, since _loadGroup() has further title sources to try and _onGroupSummary() keeps the
// old title when the name is empty.
void ChatPageDataMixin::_takeGroupSummary(const GroupSummaryEntity &row, const QString &me,
                                          const std::optional<SessionEntity> &session)
{
    // An empty image keeps the avatar taken from the conversation row or the cache.
    if (!row.headImage.isEmpty())
        _chatAvatar = row.headImage;
    _isGroupOwner = row.ownerId == me;
    _groupOwnerId = row.ownerId;
    _isAllMuted = row.isAllMuted;
    _isAllowShareCard = row.isAllowShareCard;
    _isQuit = row.quit;
    _isForbidForward = row.isForbidForward;
    _isForbidSave = row.isForbidSave;
    _isForbidCollect = row.isForbidCollect;
    _isGroupLiang = groupLiangOf(row, session);
    _groupLevel = groupLevelOf(row, session);
}

void ChatPageDataMixin::_onSelfMember(const std::optional<GroupMemberEntity> &row)
{
    // A missing row keeps the last known rights, and a row with the same two flags is dropped,
    // since no other member detail is used here.
    if (!row || !_mounted || (row->isManager == _isGroupManager && row->isMuted == _isSelfMuted))
        return;
    _isGroupManager = row->isManager;
    _isSelfMuted = row->isMuted;
    emit changed();
}
