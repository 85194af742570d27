#pragma once

#include "core/database/sql_connection.h"
#include "core/database/tables.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The account's group summaries and cached member lists. Synchronous; runs on
// the database worker against the open connection. Group ids come without
// the "group_" prefix.
class GroupStore final {
public:
    // Creates or refreshes the summary from the service's group JSON, then
    // mirrors its kind and level into the group's conversation when there is one.
    static void updateGroupSummaryFromMap(SqlConnection &c, const QString &userId, const QString &groupId,
                                          const QJsonObject &json);

    // The whole row, inserted or replacing the stored one.
    static void saveGroupSummary(SqlConnection &c, const GroupSummaryEntity &row);
    [[nodiscard]] static std::optional<GroupSummaryEntity> getGroupSummary(SqlConnection &c, const QString &userId,
                                                                           const QString &groupId);
    // Left groups included.
    [[nodiscard]] static QList<GroupSummaryEntity> getAllGroups(SqlConnection &c, const QString &userId);
    // The groups tab: groups not left, pinned first, then by id as text.
    [[nodiscard]] static QList<GroupSummaryEntity> getGroupList(SqlConnection &c, const QString &userId);
    [[nodiscard]] static QList<GroupSummaryEntity> searchGroupsByKeyword(SqlConnection &c, const QString &userId,
                                                                         const QString &keyword);

    static void markGroupAsQuit(SqlConnection &c, const QString &userId, const QString &groupId);
    static void updateGroupAllMuted(SqlConnection &c, const QString &userId, const QString &groupId, bool value);
    // Joining clears it, leaving sets it; without a summary row nothing is written.
    static void updateGroupQuit(SqlConnection &c, const QString &userId, const QString &groupId, bool value);
    static void updateGroupForbidModifyNick(SqlConnection &c, const QString &userId, const QString &groupId,
                                            bool value);
    static void updateGroupAllowShareCard(SqlConnection &c, const QString &userId, const QString &groupId, bool value);
    static void updateGroupAllowInvite(SqlConnection &c, const QString &userId, const QString &groupId, bool value);
    static void updateGroupMemberMuted(SqlConnection &c, const QString &userId, const QString &groupId,
                                       const QString &memberUserId, bool value);
    static void updateGroupMemberManager(SqlConnection &c, const QString &userId, const QString &groupId,
                                         const QString &memberUserId, bool value);

    // Member deltas: each row inserted or replacing its key; other members stay.
    static void saveGroupMembers(SqlConnection &c, const QList<GroupMemberEntity> &members);
    // A full member list, in one transaction: the group's rows are replaced.
    static void replaceGroupMembers(SqlConnection &c, const QString &userId, const QString &groupId,
                                    const QList<GroupMemberEntity> &members);
    static void deleteGroupMembers(SqlConnection &c, const QString &userId, const QString &groupId,
                                   const QStringList &memberUserIds);

    // Members not flagged quit, shown with the friend's name and remark where
    // the member is the account's friend.
    [[nodiscard]] static QList<GroupMemberEntity> getGroupMembers(SqlConnection &c, const QString &userId,
                                                                  const QString &groupId);
    [[nodiscard]] static std::optional<GroupMemberEntity> getGroupMember(SqlConnection &c, const QString &userId,
                                                                         const QString &groupId,
                                                                         const QString &memberUserId);
};
