#pragma once

#include <QCoroTask>
#include <QJsonValue>
#include <QString>

// The meeting calls of the service; each yields the reply's data and fails with the text the
// HTTP layer has already shown.
class MeetingApiService final {
public:
    MeetingApiService() = delete;

    static QCoro::Task<QJsonValue> userSelf();
    static QCoro::Task<QJsonValue> createMeeting(qint64 maxParticipants);
    // The room number goes as a query value, encoded by the client.
    static QCoro::Task<QJsonValue> joinMeeting(QString roomId);
    static QCoro::Task<QJsonValue> vipPlans();
    // The service takes the pay password as a query value of this request only; the HTTP layer
    // writes requests down without their query.
    static QCoro::Task<QJsonValue> purchaseVip(const QJsonValue &planId, const QString &payPassword);
};
