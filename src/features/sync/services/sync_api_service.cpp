#include "features/sync/services/sync_api_service.h"

#include "core/network/api_client.h"
#include "core/network/api_exception.h"

QCoro::Task<std::optional<QJsonObject>> SyncApiService::fetchHomeSync(Cursors cursors)
{
    QueryParams query;
    query.append({QStringLiteral("sessionSinceTime"), QString::number(cursors.sessionSinceTime)});
    query.append({QStringLiteral("friendSinceTime"), QString::number(cursors.friendSinceTime)});
    query.append({QStringLiteral("blacklistSinceTime"), QString::number(cursors.blacklistSinceTime)});
    query.append({QStringLiteral("groupSinceVersion"), QString::number(cursors.groupSinceVersion)});
    query.append({QStringLiteral("eventSinceTime"), QString::number(cursors.eventSinceTime)});
    const QJsonValue data = co_await ApiClient::instance().get(QStringLiteral("/home/sync"), query);
    if (data.isNull() || data.isUndefined() || ApiClient::isEmptyEnvelope(data))
        co_return std::nullopt;
    // Anything but an object is a malformed answer, not "no changes".
    if (!data.isObject())
        throw ApiException(QStringLiteral("同步数据格式错误"));
    co_return data.toObject();
}

QCoro::Task<std::optional<QJsonValue>> SyncApiService::fetchHomeBootstrap()
{
    const QJsonValue data = co_await ApiClient::instance().get(QStringLiteral("/home/bootstrap"));
    if (data.isNull() || data.isUndefined() || ApiClient::isEmptyEnvelope(data))
        co_return std::nullopt;
    co_return data;
}
