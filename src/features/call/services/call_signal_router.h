#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

// Call signals and call records of the real-time stream, routed to the call
// screens: ringing opens them, an end or an answer elsewhere closes them.
class CallSignalRouter final {
public:
    // Types the call screens handle (ringing, answers, ends, group calls).
    [[nodiscard]] static bool isCallSignal(qint64 type);
    // Types that end or cancel a call; these are routed even when old or own.
    [[nodiscard]] static bool isEndSignal(int type);

    static QCoro::Task<> route(int type, QString sessionId, QString senderId, QJsonObject data);
};
