#pragma once

#include "core/database/sql_connection.h"
#include "core/database/tables.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The account's friends, friend groups and blacklist. Synchronous; runs on the
// database worker against the open connection. Reads offered to callers skip
// soft-deleted friends.
class ContactStore final {
public:
    // The service's friend JSON as a row. `stored` supplies only the presence
    // flags; `groupId` overrides the JSON's group; `isSpecialCare` forces it on.
    [[nodiscard]] static FriendEntity _parseFriendEntity(const QString &userId, const QJsonObject &json,
                                                         const std::optional<FriendEntity> &stored,
                                                         std::optional<qint64> groupId = std::nullopt,
                                                         bool isSpecialCare = false);

    // Writes one friend, keeping the stored remark, group and special care
    // unless the JSON sets them. A plain user record never creates a friend.
    static void saveFriendFromJson(SqlConnection &c, const QString &userId, const QJsonObject &json);

    // Applies the contact bootstrap's snapshot in one transaction: groups,
    // friends and blacklist. Fails (rolled back, logged) on a malformed list.
    static void saveFriendBootstrap(SqlConnection &c, const QString &userId, const QJsonObject &snapshot);

    // Non-object items are skipped; a given groupId overrides the items' own.
    static void saveFriendsFromJsonBatch(SqlConnection &c, const QString &userId, const QJsonArray &friends,
                                         std::optional<qint64> groupId = std::nullopt);

    static void localDeleteFriend(SqlConnection &c, const QString &userId, const QString &friendId,
                                  bool clearMessages = false);

    [[nodiscard]] static std::optional<FriendEntity> getFriend(SqlConnection &c, const QString &userId,
                                                               const QString &friendId);
    [[nodiscard]] static QList<FriendEntity> getAllFriends(SqlConnection &c, const QString &userId);
    // The contact list's order; all rows when limit is absent or not above 0.
    [[nodiscard]] static QList<FriendEntity> getSortedFriends(SqlConnection &c, const QString &userId,
                                                              std::optional<int> limit = std::nullopt);
    [[nodiscard]] static QList<FriendEntity> searchFriendsByKeyword(SqlConnection &c, const QString &userId,
                                                                    const QString &keyword);
    // Friends in the default group and not under special care.
    [[nodiscard]] static qint64 countDefaultFriends(SqlConnection &c, const QString &userId);

    // A null group moves them into the default group.
    static void moveFriendsToGroup(SqlConnection &c, const QString &userId, const QStringList &friendIds,
                                   std::optional<qint64> groupId);
    static void updateFriendSpecialCare(SqlConnection &c, const QString &userId, const QString &friendId, bool value);
    static void updateFriendDnd(SqlConnection &c, const QString &userId, const QString &friendId, bool value);
    static void updateFriendTop(SqlConnection &c, const QString &userId, const QString &friendId, bool value);
    static void updateFriendMomentsPrivacy(SqlConnection &c, const QString &userId, const QString &friendId,
                                           std::optional<bool> noAllowHimLook, std::optional<bool> noLookHim);
    // Also renames the friend in every group and the private conversation.
    static void updateFriendRemark(SqlConnection &c, const QString &userId, const QString &friendId,
                                   const QString &remark);

    static void saveFriendGroup(SqlConnection &c, const FriendGroupEntity &group);
    [[nodiscard]] static QList<FriendGroupEntity> getAllFriendGroups(SqlConnection &c, const QString &userId);
    // Its friends fall into the default group.
    static void deleteFriendGroup(SqlConnection &c, const QString &userId, qint64 groupId);

    // Fills an empty name or avatar from the stored entry or the friend row and
    // removes the private conversations with that user.
    static void localAddBlacklist(SqlConnection &c, const BlacklistEntity &entry);
    static void localRemoveBlacklist(SqlConnection &c, const QString &userId, const QString &targetUserId);
    [[nodiscard]] static QList<BlacklistEntity> getAllBlacklists(SqlConnection &c, const QString &userId);
};
