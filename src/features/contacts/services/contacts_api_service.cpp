#include "features/contacts/services/contacts_api_service.h"

#include "core/network/api_client.h"

#include <QUrl>

namespace {

// Anything but an object is a malformed answer, not "no changes".
std::optional<QJsonObject> objectOrNothing(const QJsonValue &data)
{
    return ApiClient::objectOrNothing(data, QStringLiteral("同步数据格式错误"));
}

} // namespace

QCoro::Task<std::optional<QJsonObject>> ContactsApiService::fetchFriendBootstrap()
{
    const QJsonValue data = co_await ApiClient::instance().get(QStringLiteral("/friend/bootstrap"));
    co_return objectOrNothing(data);
}

QCoro::Task<std::optional<QJsonObject>> ContactsApiService::fetchFriendChanges(qint64 sinceTime)
{
    QueryParams query;
    query.append({QStringLiteral("sinceTime"), QString::number(sinceTime)});
    const QJsonValue data = co_await ApiClient::instance().get(QStringLiteral("/friend/changes"), query);
    co_return objectOrNothing(data);
}

QCoro::Task<std::optional<QJsonObject>> ContactsApiService::findFriend(QString userId)
{
    const QJsonValue data = co_await ApiClient::instance().get(
        QStringLiteral("/friend/find/") + QString::fromLatin1(QUrl::toPercentEncoding(userId)));
    if (!data.isObject() || ApiClient::hasNoData(data))
        co_return std::nullopt;
    co_return data.toObject();
}
