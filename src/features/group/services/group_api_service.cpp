#include "features/group/services/group_api_service.h"

#include "core/common/json_read.h"
#include "core/network/api_client.h"

#include <QHash>
#include <QUrl>

namespace {

QCoro::Task<std::optional<QJsonObject>> getObject(QString path, QueryParams query)
{
    const QJsonValue data = co_await ApiClient::instance().get(path, query);
    // Another shape is a malformed answer, not "nothing".
    co_return ApiClient::objectOrNothing(data, QStringLiteral("群组数据格式错误"));
}

QString groupSegment(const QString &groupId)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(groupId));
}

QHash<QString, qint64> &memberCounts()
{
    static QHash<QString, qint64> counts;
    return counts;
}

} // namespace

QCoro::Task<QJsonArray> GroupApiService::fetchGroupInviteRequests()
{
    try {
        const QJsonValue data = co_await ApiClient::instance().get(QStringLiteral("/group/invite/request/list"));
        if (data.isArray())
            co_return data.toArray();
        if (data.isObject()) {
            const QJsonValue inner = data.toObject().value(QStringLiteral("data"));
            if (inner.isArray())
                co_return inner.toArray();
        }
    } catch (const std::exception &) {
        // The invitation cards are a best effort: no list is an empty list.
    }
    co_return QJsonArray{};
}

QCoro::Task<std::optional<QJsonObject>> GroupApiService::fetchGroupBootstrap()
{
    return getObject(QStringLiteral("/group/bootstrap"), {});
}

QCoro::Task<std::optional<QJsonObject>> GroupApiService::fetchGroupChanges(qint64 sinceVersion)
{
    QueryParams query;
    query.append({QStringLiteral("sinceVersion"), QString::number(sinceVersion)});
    return getObject(QStringLiteral("/group/changes"), query);
}

QCoro::Task<std::optional<QJsonObject>> GroupApiService::getGroupInfo(QString groupId)
{
    const QString path = QStringLiteral("/group/find/") + groupSegment(groupId);
    const QJsonValue data = co_await ApiClient::instance().get(path);
    if (ApiClient::hasNoData(data) || !data.isObject())
        co_return std::nullopt;
    const QJsonObject group = data.toObject();
    if (const auto count = json::intOf(group.value(QLatin1String("memberCount"))))
        memberCounts().insert(groupId, *count);
    co_return group;
}

QCoro::Task<QJsonArray> GroupApiService::fetchGroupMembers(QString groupId, std::optional<qint64> version)
{
    QueryParams query;
    if (version)
        query.append({QStringLiteral("version"), QString::number(*version)});
    const QJsonValue data =
        co_await ApiClient::instance().get(QStringLiteral("/group/members/") + groupSegment(groupId), query, false);
    co_return json::listOf(data);
}

QCoro::Task<QJsonArray> GroupApiService::getNoticeList(QString groupId)
{
    const QJsonValue data =
        co_await ApiClient::instance().get(QStringLiteral("/group/notice/list/") + groupSegment(groupId));
    co_return json::listOf(data);
}

std::optional<qint64> GroupApiService::cachedMemberCount(const QString &groupId)
{
    const auto it = memberCounts().constFind(groupId);
    if (it == memberCounts().constEnd())
        return std::nullopt;
    return *it;
}
