#pragma once

#include <limits>

#include "core/database/message_store.h"
#include "core/database/sql_connection.h"
#include "core/database/tables.h"

#include <QString>

#include <optional>

// Conversation rows kept in step with their messages. Synchronous; runs on
// the database worker against the open connection.
class SessionStore final {
public:
    // The account's (or a legacy) row whose session id or target id is the key.
    static std::optional<SessionEntity> getSession(SqlConnection &c, const QString &userId, const QString &key);

    // Refreshes or creates the conversation row from a message, in one
    // transaction. Returns the peer to look up when a new private row was
    // created without a known name or avatar.
    static std::optional<SessionFillRequest> updateSessionOnMessage(SqlConnection &c, const QString &userId,
                                                                    const QString &sessionId,
                                                                    const MessageEntity &message,
                                                                    bool incrementUnread);

    // What a preview keeps of a longer text, in UTF-16 code units: far more than
    // a list row ever shows, so a huge message does not travel with its conversation.
    static constexpr qsizetype kPreviewMaxLength = 200;

    // The one-line preview of a message for the conversation list, at most kPreviewMaxLength long.
    [[nodiscard]] static QString formatMessagePreview(const QString &type, const QString &content);
    // The text's first kPreviewMaxLength code units, cut before a character that would not fit whole.
    [[nodiscard]] static QString boundedPreview(const QString &text);

    // Look-ups remembered at or after these times are not asked again: one that failed, and one
    // the service answered without a name or avatar to show.
    struct RememberedSince {
        qint64 failed = std::numeric_limits<qint64>::max();
        qint64 answered = std::numeric_limits<qint64>::max();
    };

    // Removes ghost rows and rebuilds empty previews. Never throws; returns
    // the rows whose peer should be looked up, less the peers asked for since `since`.
    static SessionFillRequests repairSessionPreviews(SqlConnection &c, const QString &userId,
                                                     RememberedSince since);
    static SessionFillRequests repairSessionPreviews(SqlConnection &c, const QString &userId)
    {
        return repairSessionPreviews(c, userId, RememberedSince{});
    }
    // A look-up of `peerId` that left its row without a name or avatar, at `askedAt`.
    static void rememberLookup(SqlConnection &c, const QString &userId, const QString &peerId, qint64 askedAt,
                               bool answered);

    // The peer id a fill is about, or nothing when there is none to ask for.
    [[nodiscard]] static QString fillPeerId(const QString &userId, const QString &targetId, const QString &sessionId);

    // Writes a fetched profile into the cache and the conversation row.
    static void applyFetchedUser(SqlConnection &c, const QString &userId, const QString &peerId,
                                 const QString &sessionId, const QString &name, const QString &avatar);
};
