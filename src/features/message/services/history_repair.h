#pragma once

#include "core/database/message_row_mapper.h"
#include "core/database/tables.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QList>
#include <QString>

#include <limits>
#include <optional>

// The one way history the service hands out reaches the store: the sequence-gap
// repairs (a frame's, a send's, a reconnect's, the chat screen's) and the chat
// screen's pages all map their items with MessageRowMapper and store them here, so an
// item stored by one of them is the same row when another brings it again.
class HistoryRepair final {
public:
    static constexpr int kUntilReached = std::numeric_limits<int>::max();

    // Stores the service's messages after `after`, page after page until `upTo` is reached (the
    // service answers a long gap in parts) or `pages` were asked for; how many were stored. A page
    // that moves no number on ends it. Failures, and a sign-out meanwhile, reach the caller.
    static QCoro::Task<qsizetype> fetchAfter(QString owner, QString sessionId, qint64 after, qint64 upTo,
                                             int pages = kUntilReached);

    // What a history answer became.
    struct Stored {
        QList<MessageEntity> read;  // every item of the answer as a row, in its order
        QList<MessageEntity> saved; // those that were stored
    };
    // Maps the answer's items as `source` rows of the conversation and stores them, except what
    // the user deleted here, what is not newer than clearTime (when given) and, when asked, blank texts.
    static QCoro::Task<Stored> store(QString owner, QString sessionId, QJsonArray items, MessageSource source,
                                     std::optional<qint64> clearTime = std::nullopt, bool dropBlankTexts = false);

    // A text message whose content is only white space.
    [[nodiscard]] static bool isBlankText(const MessageEntity &row);
};
