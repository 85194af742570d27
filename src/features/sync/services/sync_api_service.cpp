/*
 * Fetches the two home sync answers through ApiClient and tells a missing answer from a present
 * one. The incremental call sends all five cursors as decimal text, the bootstrap call sends none.
 */
#include "features/sync/services/sync_api_service.h"

#include "core/network/api_client.h"

QCoro::Task<std::optional<QJsonObject>> SyncApiService::fetchHomeSync(Cursors cursors)
{
    QueryParams query;
    query.append({QStringLiteral("sessionSinceTime"), QString::number(cursors.sessionSinceTime)});
    query.append({QStringLiteral("friendSinceTime"), QString::number(cursors.friendSinceTime)});
    query.append({QStringLiteral("blacklistSinceTime"), QString::number(cursors.blacklistSinceTime)});
    query.append({QStringLiteral("groupSinceVersion"), QString::number(cursors.groupSinceVersion)});
    query.append({QStringLiteral("eventSinceTime"), QString::number(cursors.eventSinceTime)});
    const QJsonValue data = co_await ApiClient::instance().get(QStringLiteral("/home/sync"), query);
    // Anything but an object is a malformed answer, not "no changes".
    co_return ApiClient::objectOrNothing(data, QStringLiteral("同步数据格式错误"));
}

QCoro::Task<std::optional<QJsonValue>> SyncApiService::fetchHomeBootstrap()
{
    const QJsonValue data = co_await ApiClient::instance().get(QStringLiteral("/home/bootstrap"));
    // The payload's type isn't checked here; triggerBootstrap() rejects anything but an object, so
    // a malformed answer isn't mistaken for no data.
    if (ApiClient::hasNoData(data))
        co_return std::nullopt;
    co_return data;
}
