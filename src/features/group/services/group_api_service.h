#pragma once

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>

#include <optional>

// The group endpoints the syncs use.
class GroupApiService final {
public:
    // The account's pending invitations; an empty list on any failure.
    static QCoro::Task<QJsonArray> fetchGroupInviteRequests();
    // Nothing when the service has no data; failures as ApiException.
    static QCoro::Task<std::optional<QJsonObject>> fetchGroupBootstrap();
    static QCoro::Task<std::optional<QJsonObject>> fetchGroupChanges(qint64 sinceVersion);
};
