#pragma once

#include "core/database/sql_connection.h"
#include "core/database/tables.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

// A private conversation whose peer's name or avatar must be fetched after
// the write that created or found it has committed.
struct SessionFillRequest {
    QString userId;
    QString targetId;
    QString sessionId;
    bool operator==(const SessionFillRequest &) const = default;
};
using SessionFillRequests = std::vector<SessionFillRequest>;

// The messages table: storing, recalling, reading, searching and clearing.
// Synchronous; runs on the database worker against the open connection.
class MessageStore final {
public:
    // An id the client gave its own message before the service confirmed it.
    [[nodiscard]] static bool isOptimisticId(const QString &id);

    // Stores one message: a recall event recalls its target; an own copy is
    // matched to its optimistic row; a later copy of an invitation card is
    // merged into the stored card; a recalled row is never overwritten.
    static void saveMessage(SqlConnection &c, const MessageEntity &message);

    // Stores a batch of one account, dropping what the user cleared, in one
    // transaction; then applies its recalls and refreshes each conversation.
    static SessionFillRequests saveMessages(SqlConnection &c, const QList<MessageEntity> &messages);

    // Stores one message and refreshes its conversation from it in one
    // transaction, so neither is ever seen without the other. The preview
    // shows previewPrefix before the content. Returns the peer to look up when
    // a new private row was created without a known name or avatar.
    static std::optional<SessionFillRequest> saveMessageAndUpdateSession(SqlConnection &c,
                                                                         const MessageEntity &message,
                                                                         const QString &previewPrefix,
                                                                         bool incrementUnread);

    // saveMessageAndUpdateSession for an own message before its request: the
    // confirmation or failure mark that always follows syncs it to disk, so
    // its own commit is not synced (one sync per send instead of two).
    static std::optional<SessionFillRequest> savePendingMessage(SqlConnection &c, const MessageEntity &message);

    // Marks failed (resend offered) every own row still pending from a client that ended
    // before its send was answered; returns how many.
    static int failInterruptedSends(SqlConnection &c);

    static void recallMessage(SqlConnection &c, const QString &userId, const QString &sessionId,
                              const QString &targetMessageId, const QString &actor);

    static void updateMessageStatusAndId(SqlConnection &c, const QString &content, const QString &serverId,
                                         const QString &tempId, qint64 status, const QString &userId,
                                         std::optional<qint64> seqNo = std::nullopt,
                                         std::optional<qint64> timestamp = std::nullopt);

    // The service took an own message: the row under tempId takes the confirmed row's id,
    // content, number and the server's time, and the conversation follows, in one
    // transaction. With requireRow, nothing happens when no row is left under tempId (its
    // echo took it over); confirmed says whether anything was written. When the confirmed row
    // has a number, localMaxSeqNo is the highest one stored below it, read in the same job
    // because the send's gap check needs it next.
    struct SentConfirmation {
        bool confirmed = false;
        std::optional<SessionFillRequest> fill;
        std::optional<qint64> localMaxSeqNo;
    };
    static SentConfirmation confirmSentMessage(SqlConnection &c, const QString &tempId,
                                               const MessageEntity &confirmed, std::optional<qint64> serverTime,
                                               bool requireRow);

    static void markSentMessagesAsRead(SqlConnection &c, const QString &userId, const QString &sessionId);

    static void updateGroupInviteStatus(SqlConnection &c, const QString &userId, const QString &inviteId,
                                        qint64 status, std::optional<qint64> inviteeStatus = std::nullopt,
                                        std::optional<qint64> adminStatus = std::nullopt);

    // Reading.
    static QList<MessageEntity> getMessagePage(SqlConnection &c, const QString &userId, const QString &sessionId,
                                               int limit);
    // getMessagePage() brought up to date from `last`, that page as read before, and the ids
    // of the rows written since (sorted); nullopt when that cannot tell the page, so it must be read.
    static std::optional<QList<MessageEntity>> refreshMessagePage(SqlConnection &c, const QString &userId,
                                                                  const QString &sessionId, int limit,
                                                                  QList<MessageEntity> last,
                                                                  const std::vector<qint64> &changedIds);
    static std::optional<MessageEntity> getLastMessageOfSession(SqlConnection &c, const QString &userId,
                                                                const QString &sessionId);
    static std::optional<qint64> getMaxSeqNoOfSession(SqlConnection &c, const QString &userId,
                                                      const QString &sessionId,
                                                      std::optional<qint64> excludeSeqNo = std::nullopt);
    // The account's conversations whose row names a newer sequence number than their
    // stored messages reach, with that number: what a reconnect must fetch.
    struct SeqGap {
        QString sessionId;
        qint64 localMax = 0;
        qint64 lastSeqNo = 0;
        bool operator==(const SeqGap &) const = default;
    };
    static QList<SeqGap> conversationsWithSeqGap(SqlConnection &c, const QString &userId);
    static std::optional<MessageEntity> getMessageByMessageId(SqlConnection &c, const QString &userId,
                                                              const QString &messageId);
    // The id a read report of the conversation names: its last message's when the service gave
    // that one, else the newest stored message's the service gave. An id made here (a message
    // that came without one, a send still without its reply) is never named.
    static std::optional<QString> readReportId(SqlConnection &c, const QString &userId, const QString &sessionId,
                                               const std::optional<QString> &lastMessageId);
    // The rows of a conversation (by its id, its id without "group_", or a receiver or
    // sender of that id) sent at or after `since`, each counted once.
    static qint64 countMessagesSince(SqlConnection &c, const QString &userId, const QString &sessionId, qint64 since);
    static QList<MessageEntity> searchSessionMessagesByType(SqlConnection &c, const QString &userId,
                                                            const QString &sessionId, const QStringList &types,
                                                            const QList<qint64> &messageTypes);
    // A keyword of three characters or more is looked up in the text index; a shorter one reads
    // the conversation's rows.
    static QList<MessageEntity> searchSessionMessages(SqlConnection &c, const QString &userId,
                                                      const QString &sessionId, const QString &keyword);
    // Indexes up to `batch` of the newest rows an upgraded file held before the text index
    // existed; false once none is left.
    static bool fillSearchIndexBatch(SqlConnection &c, int batch);
    static QSet<QString> getDeletedMessageIds(SqlConnection &c, const QString &userId, const QStringList &messageIds);

    // Clearing and deleting.
    static void clearSessionMessages(SqlConnection &c, const QString &userId, const QString &key);
    static void deleteMessagesWithBlacklist(SqlConnection &c, const QString &userId, const QStringList &messageIds);

    // The session id and, for a group, its bare id.
    [[nodiscard]] static QSet<QString> _buildSessionIdSet(const QString &sessionId);

    // The card state of an incoming invitation merged with the stored one, so
    // a decided card never goes back to open. Nothing when it stays as it is.
    [[nodiscard]] static std::optional<QString> mergeInviteCard(const QString &storedContent,
                                                               const QString &incomingContent);
};
