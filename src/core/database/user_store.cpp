#include "core/database/user_store.h"

#include "core/common/debug_print.h"
#include "core/common/session_id_util.h"
#include "core/database/conversation_store.h"
#include "core/database/table_access.h"

#include <stdexcept>

std::optional<UserEntity> UserStore::getUser(SqlConnection &c, const QString &userId)
{
    return selectOne<UsersTable>(c, "WHERE \"user_id\" = ?", userId);
}

void UserStore::saveUser(SqlConnection &c, const UserEntity &row)
{
    if (row.userId.isEmpty())
        throw std::invalid_argument("a user row needs a user id");
    // Look-up and write together: two first saves of one user must not collide on user_id.
    c.transaction([&](SqlConnection &tx) {
        if (const auto cached = getUser(tx, row.userId)) {
            UserEntity merged = row;
            merged.id = cached->id;
            upsertRow<UsersTable>(tx, companionOfRow(merged, true));
        } else {
            insertRow<UsersTable>(tx, companionOfRow(row, false));
        }
    });
}

int UserStore::deleteUnnamedUsers(SqlConnection &c)
{
    return c.execute("DELETE FROM \"users\" WHERE \"user_id\" = ''");
}

void UserStore::updateUserOnlineStatus(SqlConnection &c, const QString &userId, const QString &targetUserId,
                                       bool online, bool isBusy)
{
    const auto flag = [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); };
    try {
        c.transaction([&](SqlConnection &tx) {
            tx.execute("UPDATE \"friends\" SET \"online\" = ?, \"is_busy\" = ? WHERE \"user_id\" = ? AND "
                       "\"friend_id\" = ?",
                       online, isBusy, userId, targetUserId);
            tx.execute("UPDATE \"sessions\" SET \"online\" = ?, \"is_busy\" = ? WHERE \"user_id\" = ? AND "
                       "\"session_id\" IN (?, ?, ?)",
                       online, isBusy, userId, ConversationStore::privateSessionId(userId, targetUserId),
                       SessionIdUtil::peerSessionId(targetUserId), targetUserId);
        });
        debugPrint(QStringLiteral("====== AppDatabase.updateUserOnlineStatus SUCCESS: targetUserId=") + targetUserId
                   + QStringLiteral(", online=") + flag(online) + QStringLiteral(", isBusy=") + flag(isBusy)
                   + QStringLiteral(" ======"));
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== AppDatabase.updateUserOnlineStatus ERROR: ") + QString::fromUtf8(e.what())
                   + QStringLiteral(" ======"));
    }
}

void UserStore::updateFriendAvatar(SqlConnection &c, const QString &userId, const QString &friendId,
                                   const QString &avatar)
{
    c.execute("UPDATE \"friends\" SET \"head_image\" = ? WHERE \"user_id\" = ? AND \"friend_id\" = ?", avatar, userId,
              friendId);
}

void UserStore::updateGroupMemberGlobalAvatar(SqlConnection &c, const QString &userId, const QString &memberUserId,
                                              const QString &avatar)
{
    c.execute("UPDATE \"group_members\" SET \"head_image\" = ? WHERE \"user_id\" = ? AND \"member_user_id\" = ?",
              avatar, userId, memberUserId);
}
