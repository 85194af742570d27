#include "features/auth/services/auth_api_service.h"

#include "core/network/api_client.h"

#include <QUrl>

QCoro::Task<std::optional<QJsonObject>> AuthApiService::findUserById(QString userId)
{
    // The id is one path segment, whatever it holds.
    const QString path = QStringLiteral("/user/find/") + QString::fromLatin1(QUrl::toPercentEncoding(userId));
    const QJsonValue data = co_await ApiClient::instance().get(path);
    if (!data.isObject() || data.toObject().isEmpty())
        co_return std::nullopt;
    // A null "data" reaches us as the envelope itself; that is no user.
    if (ApiClient::hasNoData(data))
        co_return std::nullopt;
    co_return data.toObject();
}

QCoro::Task<std::optional<QJsonObject>> AuthApiService::getSelfInfo()
{
    const QJsonValue data = co_await ApiClient::instance().get(QStringLiteral("/user/self"));
    if (!data.isObject() || ApiClient::hasNoData(data))
        co_return std::nullopt;
    co_return data.toObject();
}
