/*
 * Maps each meeting operation to one request on the shared API client and returns the reply's data
 * without interpreting it. A failure of the client reaches whoever awaits the task.
 */
#include "features/call/services/meeting_api_service.h"

#include "core/common/json_read.h"
#include "core/network/api_client.h"

#include <QJsonObject>

namespace {

// Outside the coroutines: g++ 12 cannot build these temporaries inside one.
QJsonObject createBody(qint64 maxParticipants)
{
    return {{QStringLiteral("maxParticipants"), maxParticipants}};
}

QueryParams joinQuery(const QString &roomId)
{
    return {{QStringLiteral("roomId"), roomId}};
}

} // namespace

QCoro::Task<QJsonValue> MeetingApiService::userSelf()
{
    const QString path = QStringLiteral("/user/self");
    const QJsonValue data = co_await ApiClient::instance().get(path);
    co_return data;
}

QCoro::Task<QJsonValue> MeetingApiService::createMeeting(qint64 maxParticipants)
{
    const QString path = QStringLiteral("/meeting/create");
    // The request's arguments are named locals, so they live in the coroutine frame for as long as
    // the request is awaited.
    const std::optional<QJsonValue> body = QJsonValue(createBody(maxParticipants));
    const QJsonValue data = co_await ApiClient::instance().post(path, body);
    co_return data;
}

QCoro::Task<QJsonValue> MeetingApiService::joinMeeting(QString roomId)
{
    const QString path = QStringLiteral("/meeting/join");
    const QueryParams query = joinQuery(roomId);
    // An empty optional means no body: the room goes in the query alone.
    const std::optional<QJsonValue> none;
    const QJsonValue data = co_await ApiClient::instance().post(path, none, query);
    co_return data;
}

QCoro::Task<QJsonValue> MeetingApiService::vipPlans()
{
    return ApiClient::instance().get(QStringLiteral("/meeting/vip/list"));
}

// Both references are read into the query before the function returns, so the caller's values need
// not outlive the call. The plan id becomes text because query values are text.
QCoro::Task<QJsonValue> MeetingApiService::purchaseVip(const QJsonValue &planId, const QString &payPassword)
{
    const QueryParams query{{QStringLiteral("meetingVip"), json::text(planId)}, {QStringLiteral("payPassword"), payPassword}};
    return ApiClient::instance().post(QStringLiteral("/memberOrder/purchaseVip"), std::nullopt, query);
}
