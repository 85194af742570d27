#pragma once

#include "core/database/table_access.h"
#include "core/database/tables.h"

#include <QDateTime>

#include <type_traits>

// Rows of the local store as tests build them. Each takes the row's key (the
// account first, where rows belong to one) and, in a braced list, the few
// fields tests vary, in the order declared; every other column holds what a
// stored row of its kind usually holds. A test sets anything else on the row it
// gets back. Row ids stay 0, as for a row not stored yet.
namespace rows {

// The other side of a conversation, unless a test names one.
inline const QString kPeer = QStringLiteral("9");

struct MessageFields {
    std::optional<QString> sendId; // unset: the peer, or the account for an own message
    std::optional<QString> recvId; // unset: the account, or the peer for an own message
    QString type = QStringLiteral("0");
    QString content = QStringLiteral("hi");
    qint64 timestamp = 1000;
    bool isSelf = false;
    qint64 status = 1;
    OptInt seqNo;
};

// A message as the intake stores it: sent at its timestamp, its numeric type
// read from the type.
inline MessageEntity message(const QString &account, const QString &messageId, const QString &sessionId,
                             const MessageFields &fields = {})
{
    MessageEntity m;
    m.userId = account;
    m.messageId = messageId;
    m.sessionId = sessionId;
    m.sendId = fields.sendId.value_or(fields.isSelf ? account : kPeer);
    m.recvId = fields.recvId.value_or(fields.isSelf ? kPeer : account);
    m.type = fields.type;
    m.messageType = fields.type.toLongLong();
    m.content = fields.content;
    m.timestamp = fields.timestamp;
    m.sendTime = fields.timestamp;
    m.isSelf = fields.isSelf;
    m.status = fields.status;
    m.seqNo = fields.seqNo;
    return m;
}

struct SessionFields {
    OptInt type; // unset: 2 for a "group_" id, else 1
    OptText targetId;
    std::optional<QString> name; // unset: the session id
    QString avatar;
    qint64 time = 1000; // of the last message, and of the row's last update
    qint64 unreadCount = 0;
    OptText lastMessage = QStringLiteral("hi");
};

// A conversation of the account that shows its last message.
inline SessionEntity session(const QString &account, const QString &sessionId, const SessionFields &fields = {})
{
    SessionEntity s;
    s.userId = account;
    s.sessionId = sessionId;
    s.type = fields.type.value_or(sessionId.startsWith(QLatin1String("group_")) ? 2 : 1);
    s.targetId = fields.targetId;
    s.name = fields.name.value_or(sessionId);
    s.avatar = fields.avatar;
    s.updateTime = fields.time;
    s.lastMessageTime = fields.time;
    s.unreadCount = fields.unreadCount;
    s.lastMessage = fields.lastMessage;
    s.updatedAt = QDateTime::currentDateTime();
    return s;
}

// A cached profile; without a nickname, "n" and the user's id.
inline UserEntity user(const QString &userId, const QString &nickname = {}, const QString &avatar = {})
{
    UserEntity u;
    u.userId = userId;
    u.nickname = nickname.isEmpty() ? QStringLiteral("n") + userId : nickname;
    u.avatar = avatar;
    u.updatedAt = QDateTime::currentDateTime();
    return u;
}

struct FriendFields {
    std::optional<QString> nickname;     // unset: "n" and the friend's id
    std::optional<QString> showNickName; // unset: the nickname
    OptText remarkNickName;
    QString headImage;
    OptInt groupId;
};

// A friend of the account.
inline FriendEntity friendRow(const QString &account, const QString &friendId, const FriendFields &fields = {})
{
    FriendEntity f;
    f.userId = account;
    f.friendId = friendId;
    f.nickname = fields.nickname.value_or(QStringLiteral("n") + friendId);
    f.showNickName = fields.showNickName.value_or(f.nickname);
    f.remarkNickName = fields.remarkNickName;
    f.headImage = fields.headImage;
    f.groupId = fields.groupId;
    f.updatedAt = QDateTime::currentDateTime();
    return f;
}

// A category of the account's friends; without a name, "g" and its id.
inline FriendGroupEntity friendGroup(const QString &account, qint64 groupId, const QString &groupName = {},
                                     qint64 sortNo = 0)
{
    FriendGroupEntity g;
    g.userId = account;
    g.groupId = groupId;
    g.groupName = groupName.isEmpty() ? QStringLiteral("g%1").arg(groupId) : groupName;
    g.sortNo = sortNo;
    g.updatedAt = QDateTime::currentDateTime();
    return g;
}

struct GroupFields {
    std::optional<QString> name; // unset: "G" and the group's id
    bool quit = false;
};

// A group of the account, with the permission flags a new group has.
inline GroupSummaryEntity group(const QString &account, const QString &groupId, const GroupFields &fields = {})
{
    GroupSummaryEntity g;
    g.userId = account;
    g.groupId = groupId;
    g.ownerId = QStringLiteral("1");
    g.name = fields.name.value_or(QStringLiteral("G") + groupId);
    g.showGroupName = g.name;
    g.quit = fields.quit;
    g.updatedAt = QDateTime::currentDateTime();
    return g;
}

struct MemberFields {
    std::optional<QString> showNickName; // unset: "member " and the member's id
    OptText remarkNickName;
    QString headImage;
    qint64 version = 0;
};

// A member of a group of the account, shown in the group as "in group " and the member's id.
inline GroupMemberEntity member(const QString &account, const QString &groupId, const QString &memberUserId,
                                const MemberFields &fields = {})
{
    GroupMemberEntity m;
    m.userId = account;
    m.groupId = groupId;
    m.memberUserId = memberUserId;
    m.showNickName = fields.showNickName.value_or(QStringLiteral("member ") + memberUserId);
    m.remarkNickName = fields.remarkNickName;
    m.showGroupName = QStringLiteral("in group ") + memberUserId;
    m.headImage = fields.headImage;
    m.version = fields.version;
    m.updatedAt = QDateTime::currentDateTime();
    return m;
}

// Someone the account has blocked.
inline BlacklistEntity blocked(const QString &account, const QString &targetUserId, const QString &nickname = {},
                               qint64 createTime = 0)
{
    BlacklistEntity b;
    b.userId = account;
    b.targetUserId = targetUserId;
    b.nickname = nickname;
    b.createTime = createTime;
    b.updatedAt = QDateTime::currentDateTime();
    return b;
}

// Writes a built row as a new row; where the table numbers its rows, it numbers this one.
template<typename Row>
qint64 insert(SqlConnection &c, const Row &row)
{
    using Table = typename Row::Table;
    if constexpr (std::is_same_v<typename Table::Companion, NoCompanion>)
        return insertRow<Table>(c, row);
    else
        return insertRow<Table>(c, companionOfRow(row, false));
}

} // namespace rows
