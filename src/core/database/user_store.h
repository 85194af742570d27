#pragma once

#include "core/database/sql_connection.h"
#include "core/database/tables.h"

#include <QString>

#include <optional>

// The profile cache shared by every account of the file, and the presence
// and avatar of a user spread into the account's friend, conversation and
// member rows. Synchronous; runs on the database worker.
class UserStore final {
public:
    // Whatever account asks: the cache has no account column.
    static std::optional<UserEntity> getUser(SqlConnection &c, const QString &userId);

    // Inserts the user, or writes the row's non-null columns over the cached
    // row, which keeps its row id. One transaction.
    // A row without a user id is refused: nothing could ever find it again.
    static void saveUser(SqlConnection &c, const UserEntity &row);
    // Rows without a user id, left by clients that stored an unnamed profile. Returns how many went.
    static int deleteUnnamedUsers(SqlConnection &c);

    // Sets online and busy on the friend row and the private conversation
    // (its canonical and legacy ids). Never throws: failures are logged.
    static void updateUserOnlineStatus(SqlConnection &c, const QString &userId, const QString &targetUserId,
                                       bool online, bool isBusy);

    static void updateFriendAvatar(SqlConnection &c, const QString &userId, const QString &friendId,
                                   const QString &avatar);
    // The member's rows in every group of the account.
    static void updateGroupMemberGlobalAvatar(SqlConnection &c, const QString &userId, const QString &memberUserId,
                                              const QString &avatar);
};
