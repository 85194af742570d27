#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

// The real-time intake: reads each chat and event frame (cmd 3 to 6) and
// applies it to the local store.
class MessageIntake final {
public:
    // A chat message's save runs on after this returns.
    static QCoro::Task<> processMessage(QJsonObject frame);
    // After the link came back: each conversation whose row names a newer
    // sequence number than its stored messages fetches what it missed.
    static QCoro::Task<> repairAfterReconnect(QString userId);

    static QCoro::Task<> playMessageTone(QString userId, QString sessionId);
};
