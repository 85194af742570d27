#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

// Call signals and call records of the real-time stream, routed to the call
// screens: ringing opens them, an end or an answer elsewhere closes them.
class CallSignalRouter final {
public:
    static QCoro::Task<> route(int type, QString sessionId, QString senderId, QJsonObject data);
};
