#pragma once

#include "core/database/tables.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

// Where a message object of the service came from; the sources differ in
// which keys they carry and what an absent value means. A message without an id
// gets the same made-up id from every source, so one message that a frame, a
// repair and a page all bring is one row.
enum class MessageSource {
    Frame,         // a real-time chat frame's "data": the sender and type the frame was read with
    History,       // an item after a sequence number (every gap repair): always sent, read marks, no extra
    OfflineNotice, // an item of the system notices fetched after a sync: to the account, never read
    HistoryPage,   // an item of a page the chat screen loads by id: the service's status and extra JSON
};

// What the dispatcher has already read off a real-time frame.
struct FrameFacts {
    QJsonObject payload; // the event payload of cmd 6, else empty
    QString senderId;
    bool isSelf = false;
    qint64 type = 0;
};

// The one reading of a service message object as a stored row.
class MessageRowMapper final {
public:
    // ownerId is the account the row is stored for; sessionId the
    // conversation it is stored in. facts are read only for frames.
    [[nodiscard]] static MessageEntity map(MessageSource source, const QJsonObject &item, const QString &ownerId,
                                           const QString &sessionId, const FrameFacts &facts = {});

    // A history answer's items as rows of one conversation; an item that is no object is no message.
    [[nodiscard]] static QList<MessageEntity> mapHistory(const QJsonArray &items, const QString &ownerId,
                                                         const QString &sessionId,
                                                         MessageSource source = MessageSource::History);

    // A service time in milliseconds; 1 to 99,999,999,999 count as seconds.
    // An unreadable time is now for chat rows, 0 for notices.
    [[nodiscard]] static qint64 parseTime(MessageSource source, const QJsonValue &value);
};
