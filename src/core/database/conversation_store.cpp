#include "core/database/conversation_store.h"

#include "core/common/json_read.h"
#include "core/common/session_id_util.h"
#include "core/database/session_store.h"
#include "core/database/store_support.h"
#include "core/database/table_access.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <algorithm>

namespace {

using storesql::jsonArrayText;

// The id settles ties, so a page can start after a given row; the list's index holds it last.
constexpr const char *kListOrder =
    "ORDER BY \"sessions\".\"is_top\" DESC, \"sessions\".\"last_message_time\" DESC, \"sessions\".\"id\"";

// Conversations left-joined with at most one friend row each: with two
// candidates (target id and session id) a plain join would list the
// conversation twice; the peer's row (target id) wins. Binds the account twice.
const std::string &detailSelect()
{
    static const std::string sql = "SELECT " + schemaOf<SessionsTable>().selectList(true) + ", "
        + schemaOf<FriendsTable>().selectList(true)
        + " FROM \"sessions\" LEFT JOIN \"friends\" ON \"friends\".\"rowid\" = COALESCE((SELECT \"f\".\"rowid\" "
          "FROM \"friends\" AS \"f\" WHERE \"f\".\"user_id\" = ? AND \"f\".\"friend_id\" = \"sessions\".\"target_id\"), "
          "(SELECT \"f\".\"rowid\" FROM \"friends\" AS \"f\" WHERE \"f\".\"user_id\" = ? AND \"f\".\"friend_id\" = "
          "\"sessions\".\"session_id\"))";
    return sql;
}

SessionWithDetail readDetail(const SQLite::Statement &s)
{
    static const int friendsAt = int(schemaOf<SessionsTable>().columns.size());
    SessionWithDetail item{mapRowAt<SessionsTable>(s, 0), std::nullopt};
    if (!s.getColumn(friendsAt).isNull())
        item.friendRow = mapRowAt<FriendsTable>(s, friendsAt);
    return item;
}

// A live (not soft-deleted) friend of the account.
std::optional<FriendEntity> liveFriend(SqlConnection &c, const QString &userId, const QString &friendId)
{
    return selectOne<FriendsTable>(c, "WHERE \"user_id\" = ? AND \"friend_id\" = ? AND \"deleted\" = 0", userId,
                                   friendId);
}

int setFlag(SqlConnection &c, const char *column, const QString &userId, const QString &key, bool flag)
{
    return c.execute(std::string("UPDATE \"sessions\" SET \"") + column
                         + "\" = ? WHERE (\"user_id\" = ? OR \"user_id\" = '') AND (\"session_id\" = ? OR "
                           "\"target_id\" = ?)",
                     flag, userId, key, key);
}

} // namespace

std::optional<SessionEntity> ConversationStore::getSessionByTargetId(SqlConnection &c, const QString &userId,
                                                                     const QString &id)
{
    return SessionStore::getSession(c, userId, id);
}

QList<SessionEntity> ConversationStore::getAllSessions(SqlConnection &c, const QString &userId)
{
    return selectRows<SessionsTable>(c, std::string("WHERE \"user_id\" = ? ") + kListOrder, userId);
}

bool ConversationStore::hasSessions(SqlConnection &c, const QString &userId)
{
    return c.queryInteger("SELECT EXISTS (SELECT 1 FROM \"sessions\" WHERE \"user_id\" = ?)", userId).value_or(0) != 0;
}

QList<SessionWithDetail> ConversationStore::getSessionsWithDetail(SqlConnection &c, const QString &userId)
{
    return querySessionsWithDetail(c, userId, initialPageSize);
}

QList<SessionWithDetail> ConversationStore::querySessionsWithDetail(SqlConnection &c, const QString &userId,
                                                                    std::optional<int> limit)
{
    // One cached statement for both forms: LIMIT -1 means no limit.
    StatementRef s = c.prepare(detailSelect() + " WHERE \"sessions\".\"user_id\" = ? " + kListOrder + " LIMIT ?");
    sqlbind::bindAll(*s, userId, userId, userId, limit && *limit > 0 ? *limit : -1);
    QList<SessionWithDetail> rows;
    while (s->executeStep())
        rows.push_back(readDetail(*s));
    return rows;
}

QList<SessionWithDetail> ConversationStore::querySessionsWithDetailAfter(SqlConnection &c, const QString &userId,
                                                                         const SessionEntity &after, int count)
{
    QList<SessionWithDetail> rows;
    if (count <= 0)
        return rows;
    // The rest of the row's pin group from the row on, then (after the pinned ones) the unpinned
    // ones: two seeks into the list's index instead of one walk from its first row.
    {
        StatementRef s = c.prepare(detailSelect()
                                   + " WHERE \"sessions\".\"user_id\" = ? AND \"sessions\".\"is_top\" = ? AND "
                                     "\"sessions\".\"last_message_time\" <= ? AND NOT (\"sessions\".\"last_message_time\" "
                                     "= ? AND \"sessions\".\"id\" <= ?) "
                                   + kListOrder + " LIMIT ?");
        sqlbind::bindAll(*s, userId, userId, userId, after.isTop, after.lastMessageTime, after.lastMessageTime, after.id,
                         count);
        while (s->executeStep())
            rows.push_back(readDetail(*s));
    }
    if (after.isTop && rows.size() < count) {
        StatementRef s = c.prepare(detailSelect() + " WHERE \"sessions\".\"user_id\" = ? AND \"sessions\".\"is_top\" = 0 "
                                   + kListOrder + " LIMIT ?");
        sqlbind::bindAll(*s, userId, userId, userId, int(count - rows.size()));
        while (s->executeStep())
            rows.push_back(readDetail(*s));
    }
    return rows;
}

std::optional<SessionWithDetail> ConversationStore::getSingleSessionWithDetail(SqlConnection &c,
                                                                               const QString &userId,
                                                                               const QString &key)
{
    StatementRef s = c.prepare(detailSelect()
                               + " WHERE \"sessions\".\"user_id\" = ? AND (\"sessions\".\"session_id\" = ? OR "
                                 "\"sessions\".\"target_id\" = ?) LIMIT 1");
    sqlbind::bindAll(*s, userId, userId, userId, key, key);
    if (!s->executeStep())
        return std::nullopt;
    return readDetail(*s);
}

std::optional<SessionWithDetail> ConversationStore::getPeerSessionWithDetail(SqlConnection &c,
                                                                             const QString &userId,
                                                                             const QString &peerId)
{
    StatementRef s = c.prepare(detailSelect()
                               + " WHERE \"sessions\".\"user_id\" = ? AND (\"sessions\".\"target_id\" = ? OR "
                                 "\"sessions\".\"session_id\" IN (?, ?, ?)) "
                               + kListOrder + " LIMIT 1");
    sqlbind::bindAll(*s, userId, userId, userId, peerId, peerId, SessionIdUtil::privateSessionIdInOrder(userId, peerId),
                     SessionIdUtil::privateSessionIdInOrder(peerId, userId));
    if (!s->executeStep())
        return std::nullopt;
    return readDetail(*s);
}

qint64 ConversationStore::getTotalUnreadCount(SqlConnection &c, const QString &userId)
{
    return c
        // "!= 0" repeats the partial index's condition so the planner takes it; zero rows add nothing.
        .queryInteger("SELECT COALESCE(SUM(\"unread_count\"), 0) FROM \"sessions\" WHERE \"user_id\" = ? AND "
                      "\"is_dnd\" = 0 AND \"unread_count\" != 0",
                      userId)
        .value_or(0);
}

QString ConversationStore::stripMentionMarker(const QString &text)
{
    static const QString everybody = QStringLiteral("[@所有人] ");
    static const QString mentioned = QStringLiteral("[有人@我] ");
    if (text.startsWith(everybody))
        return text.mid(everybody.size());
    if (text.startsWith(mentioned))
        return text.mid(mentioned.size());
    return text;
}

void ConversationStore::clearUnreadCount(SqlConnection &c, const QString &userId, const QString &sessionId)
{
    const QStringList ids = SessionIdUtil::storedForms(sessionId, userId);
    // One transaction, so a message stored meanwhile cannot lose its preview or count.
    c.transaction([&](SqlConnection &tx) {
        tx.execute("UPDATE \"messages\" SET \"is_read\" = 1 WHERE \"user_id\" = ? AND \"session_id\" IN (SELECT value "
                   "FROM json_each(?)) AND \"is_self\" = 0 AND \"is_read\" = 0",
                   userId, jsonArrayText(ids));
        const auto row = SessionStore::getSession(tx, userId, sessionId);
        if (!row)
            return;
        SessionsCompanion update;
        bool textChanged = false;
        const auto strip = [&](const OptText &text, Present<OptText> &out) {
            if (!text)
                return;
            const QString stripped = stripMentionMarker(*text);
            textChanged = textChanged || stripped != *text;
            out.emplace(stripped);
        };
        strip(row->lastMessage, update.lastMessage);
        strip(row->lastMessageContent, update.lastMessageContent);
        if (row->unreadCount < 1 && !textChanged)
            return;
        update.unreadCount = 0;
        update.updatedAt = QDateTime::currentDateTimeUtc();
        updateRows<SessionsTable>(tx, update, "WHERE \"id\" = ?", row->id);
    });
}

void ConversationStore::updateSessionDnd(SqlConnection &c, const QString &userId, const QString &key, bool isDnd)
{
    setFlag(c, "is_dnd", userId, key, isDnd);
}

void ConversationStore::updateSessionTop(SqlConnection &c, const QString &userId, const QString &key, bool isTop)
{
    setFlag(c, "is_top", userId, key, isTop);
}

void ConversationStore::deleteSession(SqlConnection &c, const QString &userId, const QString &sessionId)
{
    deleteRows<SessionsTable>(c, "WHERE \"user_id\" = ? AND \"session_id\" = ?", userId, sessionId);
}

void ConversationStore::upsertGroupSession(SqlConnection &c, const QString &userId, const QString &groupId,
                                           const QString &groupName, const QString &avatar)
{
    const QString sessionId = SessionIdUtil::groupSessionId(groupId);
    c.transaction([&](SqlConnection &tx) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        SessionsCompanion update;
        if (!groupName.isEmpty()) {
            update.name = groupName;
            update.title.emplace(groupName);
        }
        if (!avatar.isEmpty()) {
            update.avatar = avatar;
            update.headImage.emplace(avatar);
        }
        update.updatedAt = now;
        if (updateRows<SessionsTable>(tx, update, "WHERE \"user_id\" = ? AND \"session_id\" = ?", userId, sessionId)
            > 0)
            return;
        SessionsCompanion row =
            SessionsCompanion::insert(sessionId, groupName, avatar, 2, QDateTime::currentMSecsSinceEpoch());
        row.userId = userId;
        row.title.emplace(groupName);
        row.headImage.emplace(avatar);
        row.targetId.emplace(groupId);
        row.updatedAt = now;
        insertRow<SessionsTable>(tx, row, InsertMode::OrIgnore);
    });
}

void ConversationStore::updateGroupSessionInfo(SqlConnection &c, const QString &userId, const QString &groupId,
                                               const QString &name, const QString &avatar)
{
    // Only the changed columns are written, so a concurrent preview or unread change stays.
    c.transaction([&](SqlConnection &tx) {
        const auto row = SessionStore::getSession(tx, userId, SessionIdUtil::groupSessionId(groupId));
        if (!row)
            return;
        SessionsCompanion update;
        update.name = name;
        update.title.emplace(name);
        update.avatar = avatar;
        update.headImage.emplace(avatar);
        update.updatedAt = QDateTime::currentDateTimeUtc();
        updateRows<SessionsTable>(tx, update, "WHERE \"id\" = ?", row->id);
    });
}

void ConversationStore::saveSessionLook(SqlConnection &c, const SessionEntity &before, const SessionEntity &after)
{
    SessionsCompanion update;
    if (after.name != before.name)
        update.name = after.name;
    if (after.title != before.title)
        update.title = after.title;
    if (after.avatar != before.avatar)
        update.avatar = after.avatar;
    if (after.headImage != before.headImage)
        update.headImage = after.headImage;
    if (!update.name && !update.title && !update.avatar && !update.headImage)
        return;
    update.updatedAt = QDateTime::currentDateTimeUtc();
    updateRows<SessionsTable>(c, update, "WHERE \"id\" = ?", before.id);
}

void ConversationStore::updateP2pSessionInfo(SqlConnection &c, const QString &userId, const QString &peerId,
                                             const QString &nickname, const QString &avatar)
{
    const QString sessionId = privateSessionId(userId, peerId);
    c.transaction([&](SqlConnection &tx) {
        const auto friendRow = liveFriend(tx, userId, peerId);
        QString display;
        if (friendRow && friendRow->remarkNickName && !friendRow->remarkNickName->isEmpty())
            display = *friendRow->remarkNickName;
        else if (!nickname.isEmpty())
            display = nickname;
        else if (friendRow)
            display = friendRow->showNickName;

        auto row = SessionStore::getSession(tx, userId, sessionId);
        if (!row)
            row = SessionStore::getSession(tx, userId, peerId);
        if (!row)
            return;
        SessionsCompanion update;
        update.name = display.isEmpty() ? row->name : display;
        update.title.emplace(display.isEmpty() ? row->title.value_or(row->name) : display);
        update.avatar = avatar.isEmpty() ? row->avatar : avatar;
        update.headImage.emplace(avatar.isEmpty() ? row->headImage.value_or(row->avatar) : avatar);
        if (friendRow) {
            update.memberLevel = friendRow->vipStatus;
            update.isBfType = friendRow->isBfType;
            update.online = friendRow->online;
            update.isBusy = friendRow->isBusy;
        }
        update.updatedAt = QDateTime::currentDateTimeUtc();
        updateRows<SessionsTable>(tx, update, "WHERE \"id\" = ?", row->id);
    });
}

void ConversationStore::saveSession(SqlConnection &c, const SessionEntity &row)
{
    if (row.id > 0)
        upsertRow<SessionsTable>(c, companionOfRow(row, true));
    else
        insertRow<SessionsTable>(c, companionOfRow(row, false));
}

QString ConversationStore::privateSessionId(const QString &userId, const QString &peerId)
{
    return SessionIdUtil::privateSessionId(userId, peerId).value_or(SessionIdUtil::peerSessionId(peerId));
}
