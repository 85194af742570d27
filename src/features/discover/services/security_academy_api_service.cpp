/*
 * Fetches one page of safety articles through the shared ApiClient and hands the data back
 * unparsed, leaving the caller to tell its shapes apart.
 */
#include "features/discover/services/security_academy_api_service.h"

#include "core/network/api_client.h"

QCoro::Task<QJsonValue> SecurityAcademyApiService::fetchArticlePage(int pageNo, int pageSize)
{
    QueryParams query;
    query.append({QStringLiteral("pageNo"), QString::number(pageNo)});
    query.append({QStringLiteral("pageSize"), QString::number(pageSize)});
    const QString path = QStringLiteral("/safety/school/page");
    const QJsonValue data = co_await ApiClient::instance().get(path, query);
    co_return data;
}
