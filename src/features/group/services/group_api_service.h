#pragma once

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// The group endpoints the syncs and the real-time processing use.
class GroupApiService final {
public:
    // The account's pending invitations; an empty list on any failure.
    static QCoro::Task<QJsonArray> fetchGroupInviteRequests();
    // Nothing when the service has no data; failures as ApiException.
    static QCoro::Task<std::optional<QJsonObject>> fetchGroupBootstrap();
    static QCoro::Task<std::optional<QJsonObject>> fetchGroupChanges(qint64 sinceVersion);
    // GET "/group/find/<id>": the group object, or nothing when the answer is
    // not one; failures as ApiException. Records the group's member count.
    static QCoro::Task<std::optional<QJsonObject>> getGroupInfo(QString groupId);
    // GET "/group/members/<id>" (with "version" when given), without the failure toast:
    // the member list, empty when the answer holds none; failures as ApiException.
    static QCoro::Task<QJsonArray> fetchGroupMembers(QString groupId, std::optional<qint64> version = std::nullopt);
    // GET "/group/notice/list/<id>": the notices, empty when the answer holds none;
    // failures as ApiException.
    static QCoro::Task<QJsonArray> getNoticeList(QString groupId);
    // The "memberCount" of the group's last getGroupInfo answer.
    [[nodiscard]] static std::optional<qint64> cachedMemberCount(const QString &groupId);
};
