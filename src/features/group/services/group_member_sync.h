#pragma once

#include "core/database/tables.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// What the group pages that list members share: the service's members into
// the store, stored rows into member maps, and a member's looked-up profile
// into the store.
namespace group_member_sync {

[[nodiscard]] QList<QJsonObject> memberMaps(const QList<GroupMemberEntity> &rows);
[[nodiscard]] QList<GroupMemberEntity> rowsFromServer(const QJsonArray &members, const QString &me,
                                                      const QString &groupId);

// The whole list (no version) replaces the group's rows; a later version is merged in. A failure or
// an empty answer leaves the stored rows as they are.
QCoro::Task<> refreshFromServer(QString groupId, QString me, std::optional<qint64> version = std::nullopt);

// Looks the member up and stores the profile and its avatar in every group of the account. Gives the
// avatar found, empty when the profile has none; a failed look-up throws.
QCoro::Task<QString> storeLookedUpAvatar(QString me, QString memberId);

[[nodiscard]] QString profileRoute(const QString &memberId, bool self);
// The avatar alone, without saving, when members may not add each other.
[[nodiscard]] QString viewerRoute(const QString &image);
[[nodiscard]] bool isHttp(const QString &url);

} // namespace group_member_sync
