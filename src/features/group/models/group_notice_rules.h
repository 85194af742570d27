#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

struct GroupMemberEntity;

// What the notice list shows of the service's notice maps.
namespace GroupNoticeRules {

// Pinned notices first; within each part the service's order stands.
[[nodiscard]] QList<QJsonObject> pinnedFirst(const QJsonArray &notices);
[[nodiscard]] bool isPinned(const QJsonObject &notice);
[[nodiscard]] bool isAtAll(const QJsonObject &notice);
[[nodiscard]] QString publisherName(const QJsonObject &notice);
// "createTime", else "createdAt", else "create_time".
[[nodiscard]] QJsonValue timeOf(const QJsonObject &notice);
// "yyyy-MM-dd HH:mm" in local time: ten digits are seconds, other whole
// numbers milliseconds, else an ISO date-time. Empty for no value; any other
// value shows as it came.
[[nodiscard]] QString formatTime(const QJsonValue &value);
// Managers are known only from the account's own member rows, and never the owner too.
[[nodiscard]] bool isManager(const QList<GroupMemberEntity> &localMembers, const QString &me, bool owner);

} // namespace GroupNoticeRules
