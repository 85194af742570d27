#pragma once

#include "core/database/sql_connection.h"
#include "core/database/tables.h"

#include <QList>
#include <QString>

#include <optional>

// One item of the conversation list: the conversation row and, when one
// joined, the friend row of its peer (a soft-deleted friend still joins).
struct SessionWithDetail {
    SessionEntity session;
    std::optional<FriendEntity> friendRow; // the peer's friend row, if any
    bool operator==(const SessionWithDetail &) const = default;
};

// Conversation queries and per-conversation settings. Synchronous; runs on
// the database worker against the open connection. Lists come pinned first,
// then newest message first.
class ConversationStore final {
public:
    static constexpr int initialPageSize = 50;

    // The same lookup as SessionStore::getSession (legacy rows included).
    static std::optional<SessionEntity> getSessionByTargetId(SqlConnection &c, const QString &userId,
                                                             const QString &id);

    // The account's rows only (legacy rows are not listed).
    static QList<SessionEntity> getAllSessions(SqlConnection &c, const QString &userId);
    // Whether getAllSessions would list anything, without reading a long list.
    static bool hasSessions(SqlConnection &c, const QString &userId);

    // The first page of the list, at most initialPageSize rows.
    static QList<SessionWithDetail> getSessionsWithDetail(SqlConnection &c, const QString &userId);
    // Every row when limit is absent or not above 0.
    static QList<SessionWithDetail> querySessionsWithDetail(SqlConnection &c, const QString &userId,
                                                            std::optional<int> limit);
    // At most `count` rows that follow `after` (a row as the list last read it) in list order.
    static QList<SessionWithDetail> querySessionsWithDetailAfter(SqlConnection &c, const QString &userId,
                                                                 const SessionEntity &after, int count);
    static std::optional<SessionWithDetail> getSingleSessionWithDetail(SqlConnection &c, const QString &userId,
                                                                       const QString &key);
    // The first row in list order of the private chat with peerId: its target id, its session id, or either
    // "p2p_" form of the two ids, whatever their order.
    static std::optional<SessionWithDetail> getPeerSessionWithDetail(SqlConnection &c, const QString &userId,
                                                                     const QString &peerId);
    // Do-not-disturb conversations are left out.
    static qint64 getTotalUnreadCount(SqlConnection &c, const QString &userId);

    // Marks the conversation's incoming messages read, zeroes its unread
    // count and drops a mention marker from its preview, in one transaction.
    static void clearUnreadCount(SqlConnection &c, const QString &userId, const QString &sessionId);

    // Every row (legacy ones included) whose session id or target id is the key.
    static void updateSessionDnd(SqlConnection &c, const QString &userId, const QString &key, bool isDnd);
    static void updateSessionTop(SqlConnection &c, const QString &userId, const QString &key, bool isTop);

    // The conversation row only; its messages stay.
    static void deleteSession(SqlConnection &c, const QString &userId, const QString &sessionId);

    // Renames the group's conversation (empty texts keep the stored ones) or
    // creates it, in one transaction.
    static void upsertGroupSession(SqlConnection &c, const QString &userId, const QString &groupId,
                                   const QString &groupName, const QString &avatar);
    // Writes name and avatar as given when the conversation exists.
    static void updateGroupSessionInfo(SqlConnection &c, const QString &userId, const QString &groupId,
                                       const QString &name, const QString &avatar);
    // Refreshes a private conversation from a fetched profile; a friend's
    // remark wins over the nickname.
    static void updateP2pSessionInfo(SqlConnection &c, const QString &userId, const QString &peerId,
                                     const QString &nickname, const QString &avatar);

    // Inserts the row, or overwrites the stored row of the same row id with
    // its non-null columns. A row id of 0 or below counts as a new row.
    static void saveSession(SqlConnection &c, const SessionEntity &row);
    // Writes the name, title, avatar and picture in which `after` differs from `before` (a row read
    // earlier), by row id; a preview or unread count written meanwhile stays.
    static void saveSessionLook(SqlConnection &c, const SessionEntity &before, const SessionEntity &after);

    // "p2p_" + smaller + "_" + larger when both ids are positive integers,
    // else "p2p_" + peer.
    [[nodiscard]] static QString privateSessionId(const QString &userId, const QString &peerId);

    // The preview without a leading "[@所有人] " or "[有人@我] ".
    [[nodiscard]] static QString stripMentionMarker(const QString &text);
};
