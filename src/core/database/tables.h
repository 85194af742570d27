#pragma once

#include "core/database/table_support.h"

#include <array>
#include <vector>

// The eleven tables of the local store: per table a row struct (every column,
// nullable ones as std::optional), a companion (every column present or absent;
// a nullable column's field is present-null when it holds an empty inner
// optional, e.g. `companion.remark.emplace()`), and the table's declaration.
// SQL names are fixed: migrations and hand-written statements name them.

using OptText = std::optional<QString>;
using OptInt = std::optional<qint64>;
template<typename T>
using Present = std::optional<T>;

using NoKey = std::array<const char *, 0>;
using NoUniqueKeys = std::array<std::array<const char *, 2>, 0>;

// ---------------------------------------------------------------- users
struct UsersTable;
struct UserEntity {
    using Table = UsersTable;
    qint64 id = 0;
    QString userId;
    QString nickname;
    QString avatar;
    OptText remark;
    OptInt gender;
    OptText signature;
    OptText avatarThumb;
    qint64 vipStatus = 0;
    OptText beautifulMark;
    qint64 isBfType = 0;
    OptText companyName;
    QDateTime updatedAt;
    bool operator==(const UserEntity &) const = default;
};
struct UsersCompanion {
    using Table = UsersTable;
    Present<qint64> id;
    Present<QString> userId;
    Present<QString> nickname;
    Present<QString> avatar;
    Present<OptText> remark;
    Present<OptInt> gender;
    Present<OptText> signature;
    Present<OptText> avatarThumb;
    Present<qint64> vipStatus;
    Present<OptText> beautifulMark;
    Present<qint64> isBfType;
    Present<OptText> companyName;
    Present<QDateTime> updatedAt;
    static UsersCompanion insert(QString userId, QString nickname, QString avatar)
    {
        UsersCompanion c;
        c.userId = std::move(userId);
        c.nickname = std::move(nickname);
        c.avatar = std::move(avatar);
        return c;
    }
};
struct UsersTable {
    using Entity = UserEntity;
    using Companion = UsersCompanion;
    static constexpr const char *tableName = "users";
    static constexpr const char *entityName = "UserEntity";
    static constexpr const char *companionName = "UsersCompanion";
    static constexpr NoKey primaryKey() { return {}; }
    static constexpr NoUniqueKeys uniqueKeys() { return {}; }
    using E = UserEntity;
    using C = UsersCompanion;
    static constexpr auto fields = std::make_tuple(
        field(&E::id, &C::id, col::autoId()),
        field(&E::userId, &C::userId, col::uniqueText("user_id", "userId")),
        field(&E::nickname, &C::nickname, col::text("nickname", "nickname")),
        field(&E::avatar, &C::avatar, col::text("avatar", "avatar")),
        field(&E::remark, &C::remark, col::nullableText("remark", "remark")),
        field(&E::gender, &C::gender, col::nullableInteger("gender", "gender")),
        field(&E::signature, &C::signature, col::nullableText("signature", "signature")),
        field(&E::avatarThumb, &C::avatarThumb, col::nullableText("avatar_thumb", "avatarThumb")),
        field(&E::vipStatus, &C::vipStatus, col::integerOr("vip_status", "vipStatus", "0")),
        field(&E::beautifulMark, &C::beautifulMark, col::nullableText("beautiful_mark", "beautifulMark")),
        field(&E::isBfType, &C::isBfType, col::integerOr("is_bf_type", "isBfType", "0")),
        field(&E::companyName, &C::companyName, col::nullableText("company_name", "companyName")),
        field(&E::updatedAt, &C::updatedAt, col::dateTime("updated_at", "updatedAt")));
};

// ---------------------------------------------------------------- messages
struct MessagesTable;
struct MessageEntity {
    using Table = MessagesTable;
    qint64 id = 0;
    QString userId;
    QString messageId;
    QString sessionId;
    QString sendId;
    QString recvId;
    QString type;
    QString content;
    qint64 timestamp = 0;
    bool isRead = false;
    bool isSelf = false;
    qint64 status = 0;
    qint64 messageType = 1;
    qint64 sendTime = 0;
    OptText extraJson;
    OptInt seqNo;
    bool operator==(const MessageEntity &) const = default;
};
struct MessagesCompanion {
    using Table = MessagesTable;
    Present<qint64> id;
    Present<QString> userId;
    Present<QString> messageId;
    Present<QString> sessionId;
    Present<QString> sendId;
    Present<QString> recvId;
    Present<QString> type;
    Present<QString> content;
    Present<qint64> timestamp;
    Present<bool> isRead;
    Present<bool> isSelf;
    Present<qint64> status;
    Present<qint64> messageType;
    Present<qint64> sendTime;
    Present<OptText> extraJson;
    Present<OptInt> seqNo;
    static MessagesCompanion insert(QString messageId, QString sessionId, QString sendId, QString recvId, QString type,
                                    QString content, qint64 timestamp)
    {
        MessagesCompanion c;
        c.messageId = std::move(messageId);
        c.sessionId = std::move(sessionId);
        c.sendId = std::move(sendId);
        c.recvId = std::move(recvId);
        c.type = std::move(type);
        c.content = std::move(content);
        c.timestamp = timestamp;
        return c;
    }
};
struct MessagesTable {
    using Entity = MessageEntity;
    using Companion = MessagesCompanion;
    static constexpr const char *tableName = "messages";
    static constexpr const char *entityName = "MessageEntity";
    static constexpr const char *companionName = "MessagesCompanion";
    static constexpr NoKey primaryKey() { return {}; }
    static constexpr std::array<std::array<const char *, 2>, 1> uniqueKeys() { return {{{"user_id", "message_id"}}}; }
    using E = MessageEntity;
    using C = MessagesCompanion;
    static constexpr auto fields = std::make_tuple(
        field(&E::id, &C::id, col::autoId()),
        field(&E::userId, &C::userId, col::textOr("user_id", "userId", "''")),
        field(&E::messageId, &C::messageId, col::text("message_id", "messageId")),
        field(&E::sessionId, &C::sessionId, col::text("session_id", "sessionId")),
        field(&E::sendId, &C::sendId, col::text("send_id", "sendId")),
        field(&E::recvId, &C::recvId, col::text("recv_id", "recvId")),
        field(&E::type, &C::type, col::text("type", "type")),
        field(&E::content, &C::content, col::text("content", "content")),
        field(&E::timestamp, &C::timestamp, col::integer("timestamp", "timestamp")),
        field(&E::isRead, &C::isRead, col::boolean("is_read", "isRead", false)),
        field(&E::isSelf, &C::isSelf, col::boolean("is_self", "isSelf", false)),
        field(&E::status, &C::status, col::integerOr("status", "status", "0")),
        field(&E::messageType, &C::messageType, col::integerOr("message_type", "messageType", "1")),
        field(&E::sendTime, &C::sendTime, col::integerOr("send_time", "sendTime", "0")),
        field(&E::extraJson, &C::extraJson, col::nullableText("extra_json", "extraJson")),
        field(&E::seqNo, &C::seqNo, col::nullableInteger("seq_no", "seqNo")));
};

// ---------------------------------------------------------------- sessions
struct SessionsTable;
struct SessionEntity {
    using Table = SessionsTable;
    qint64 id = 0;
    QString userId;
    QString sessionId;
    QString name;
    QString avatar;
    qint64 type = 0;
    OptText lastMessage;
    qint64 updateTime = 0;
    qint64 unreadCount = 0;
    bool isTop = false;
    bool isMute = false;
    OptText targetId;
    OptText title;
    OptText headImage;
    OptText lastMessageId;
    OptText lastMessageContent;
    qint64 lastMessageTime = 0;
    bool isDnd = false;
    OptText draft;
    QDateTime updatedAt;
    qint64 clearTimestamp = 0;
    qint64 memberLevel = 0;
    qint64 isBfType = 0;
    bool online = false;
    bool isBusy = false;
    OptText avatarAccessory;
    OptInt lastSeqNo;
    // The newest sequence number the store is known to hold for the conversation; a
    // reconnect looks for gaps only where last_seq_no is ahead of it.
    qint64 localSeqNo = 0;
    bool operator==(const SessionEntity &) const = default;
};
struct SessionsCompanion {
    using Table = SessionsTable;
    Present<qint64> id;
    Present<QString> userId;
    Present<QString> sessionId;
    Present<QString> name;
    Present<QString> avatar;
    Present<qint64> type;
    Present<OptText> lastMessage;
    Present<qint64> updateTime;
    Present<qint64> unreadCount;
    Present<bool> isTop;
    Present<bool> isMute;
    Present<OptText> targetId;
    Present<OptText> title;
    Present<OptText> headImage;
    Present<OptText> lastMessageId;
    Present<OptText> lastMessageContent;
    Present<qint64> lastMessageTime;
    Present<bool> isDnd;
    Present<OptText> draft;
    Present<QDateTime> updatedAt;
    Present<qint64> clearTimestamp;
    Present<qint64> memberLevel;
    Present<qint64> isBfType;
    Present<bool> online;
    Present<bool> isBusy;
    Present<OptText> avatarAccessory;
    Present<OptInt> lastSeqNo;
    Present<qint64> localSeqNo;
    static SessionsCompanion insert(QString sessionId, QString name, QString avatar, qint64 type, qint64 updateTime)
    {
        SessionsCompanion c;
        c.sessionId = std::move(sessionId);
        c.name = std::move(name);
        c.avatar = std::move(avatar);
        c.type = type;
        c.updateTime = updateTime;
        return c;
    }
};
struct SessionsTable {
    using Entity = SessionEntity;
    using Companion = SessionsCompanion;
    static constexpr const char *tableName = "sessions";
    static constexpr const char *entityName = "SessionEntity";
    static constexpr const char *companionName = "SessionsCompanion";
    static constexpr NoKey primaryKey() { return {}; }
    static constexpr std::array<std::array<const char *, 2>, 1> uniqueKeys() { return {{{"user_id", "session_id"}}}; }
    using E = SessionEntity;
    using C = SessionsCompanion;
    static constexpr auto fields = std::make_tuple(
        field(&E::id, &C::id, col::autoId()),
        field(&E::userId, &C::userId, col::textOr("user_id", "userId", "''")),
        field(&E::sessionId, &C::sessionId, col::text("session_id", "sessionId")),
        field(&E::name, &C::name, col::text("name", "name")),
        field(&E::avatar, &C::avatar, col::text("avatar", "avatar")),
        field(&E::type, &C::type, col::integer("type", "type")),
        field(&E::lastMessage, &C::lastMessage, col::nullableText("last_message", "lastMessage")),
        field(&E::updateTime, &C::updateTime, col::integer("update_time", "updateTime")),
        field(&E::unreadCount, &C::unreadCount, col::integerOr("unread_count", "unreadCount", "0")),
        field(&E::isTop, &C::isTop, col::boolean("is_top", "isTop", false)),
        field(&E::isMute, &C::isMute, col::boolean("is_mute", "isMute", false)),
        field(&E::targetId, &C::targetId, col::nullableText("target_id", "targetId")),
        field(&E::title, &C::title, col::nullableText("title", "title")),
        field(&E::headImage, &C::headImage, col::nullableText("head_image", "headImage")),
        field(&E::lastMessageId, &C::lastMessageId, col::nullableText("last_message_id", "lastMessageId")),
        field(&E::lastMessageContent, &C::lastMessageContent,
              col::nullableText("last_message_content", "lastMessageContent")),
        field(&E::lastMessageTime, &C::lastMessageTime, col::integerOr("last_message_time", "lastMessageTime", "0")),
        field(&E::isDnd, &C::isDnd, col::boolean("is_dnd", "isDnd", false)),
        field(&E::draft, &C::draft, col::nullableText("draft", "draft")),
        field(&E::updatedAt, &C::updatedAt, col::dateTime("updated_at", "updatedAt")),
        field(&E::clearTimestamp, &C::clearTimestamp, col::integerOr("clear_timestamp", "clearTimestamp", "0")),
        field(&E::memberLevel, &C::memberLevel, col::integerOr("member_level", "memberLevel", "0")),
        field(&E::isBfType, &C::isBfType, col::integerOr("is_bf_type", "isBfType", "0")),
        field(&E::online, &C::online, col::boolean("online", "online", false)),
        field(&E::isBusy, &C::isBusy, col::boolean("is_busy", "isBusy", false)),
        field(&E::avatarAccessory, &C::avatarAccessory, col::nullableText("avatar_accessory", "avatarAccessory")),
        field(&E::lastSeqNo, &C::lastSeqNo, col::nullableInteger("last_seq_no", "lastSeqNo")),
        field(&E::localSeqNo, &C::localSeqNo, col::integerOr("local_seq_no", "localSeqNo", "0")));
};

// ---------------------------------------------------------------- sync_cursors
struct SyncCursorsTable;
struct SyncCursorEntity {
    using Table = SyncCursorsTable;
    QString userId;
    qint64 sessionSinceTime = 0;
    qint64 friendSinceTime = 0;
    qint64 blacklistSinceTime = 0;
    qint64 groupSinceVersion = 0;
    qint64 eventSinceTime = 0;
    QDateTime updatedAt;
    bool operator==(const SyncCursorEntity &) const = default;
};
struct SyncCursorsCompanion {
    using Table = SyncCursorsTable;
    Present<QString> userId;
    Present<qint64> sessionSinceTime;
    Present<qint64> friendSinceTime;
    Present<qint64> blacklistSinceTime;
    Present<qint64> groupSinceVersion;
    Present<qint64> eventSinceTime;
    Present<QDateTime> updatedAt;
    Present<qint64> rowid;
    static SyncCursorsCompanion insert(QString userId)
    {
        SyncCursorsCompanion c;
        c.userId = std::move(userId);
        return c;
    }
};
struct SyncCursorsTable {
    using Entity = SyncCursorEntity;
    using Companion = SyncCursorsCompanion;
    static constexpr const char *tableName = "sync_cursors";
    static constexpr const char *entityName = "SyncCursorEntity";
    static constexpr const char *companionName = "SyncCursorsCompanion";
    static constexpr std::array<const char *, 1> primaryKey() { return {"user_id"}; }
    static constexpr NoUniqueKeys uniqueKeys() { return {}; }
    using E = SyncCursorEntity;
    using C = SyncCursorsCompanion;
    static constexpr auto fields = std::make_tuple(
        field(&E::userId, &C::userId, col::text("user_id", "userId")),
        field(&E::sessionSinceTime, &C::sessionSinceTime, col::integerOr("session_since_time", "sessionSinceTime", "0")),
        field(&E::friendSinceTime, &C::friendSinceTime, col::integerOr("friend_since_time", "friendSinceTime", "0")),
        field(&E::blacklistSinceTime, &C::blacklistSinceTime,
              col::integerOr("blacklist_since_time", "blacklistSinceTime", "0")),
        field(&E::groupSinceVersion, &C::groupSinceVersion,
              col::integerOr("group_since_version", "groupSinceVersion", "0")),
        field(&E::eventSinceTime, &C::eventSinceTime, col::integerOr("event_since_time", "eventSinceTime", "0")),
        field(&E::updatedAt, &C::updatedAt, col::dateTime("updated_at", "updatedAt")));
};

// ---------------------------------------------------------------- friends
struct FriendsTable;
struct FriendEntity {
    using Table = FriendsTable;
    QString userId;
    QString friendId;
    OptInt groupId;
    QString nickname;
    QString showNickName;
    OptText remarkNickName;
    QString headImage;
    OptText companyName;
    bool isDnd = false;
    bool isTop = false;
    bool deleted = false;
    bool isSpecialCare = false;
    bool online = false;
    bool isBusy = false;
    bool onlineWeb = false;
    bool onlineApp = false;
    qint64 vipStatus = 0;
    OptText beautifulMark;
    qint64 isBfType = 0;
    OptText sortKeyInitial;
    bool noAllowHimLook = false;
    bool noLookHim = false;
    QDateTime updatedAt;
    bool operator==(const FriendEntity &) const = default;
};
struct FriendsCompanion {
    using Table = FriendsTable;
    Present<QString> userId;
    Present<QString> friendId;
    Present<OptInt> groupId;
    Present<QString> nickname;
    Present<QString> showNickName;
    Present<OptText> remarkNickName;
    Present<QString> headImage;
    Present<OptText> companyName;
    Present<bool> isDnd;
    Present<bool> isTop;
    Present<bool> deleted;
    Present<bool> isSpecialCare;
    Present<bool> online;
    Present<bool> isBusy;
    Present<bool> onlineWeb;
    Present<bool> onlineApp;
    Present<qint64> vipStatus;
    Present<OptText> beautifulMark;
    Present<qint64> isBfType;
    Present<OptText> sortKeyInitial;
    Present<bool> noAllowHimLook;
    Present<bool> noLookHim;
    Present<QDateTime> updatedAt;
    Present<qint64> rowid;
};
struct FriendsTable {
    using Entity = FriendEntity;
    using Companion = FriendsCompanion;
    static constexpr const char *tableName = "friends";
    static constexpr const char *entityName = "FriendEntity";
    static constexpr const char *companionName = "FriendsCompanion";
    static constexpr std::array<const char *, 2> primaryKey() { return {"user_id", "friend_id"}; }
    static constexpr NoUniqueKeys uniqueKeys() { return {}; }
    using E = FriendEntity;
    using C = FriendsCompanion;
    static constexpr auto fields = std::make_tuple(
        field(&E::userId, &C::userId, col::text("user_id", "userId")),
        field(&E::friendId, &C::friendId, col::text("friend_id", "friendId")),
        field(&E::groupId, &C::groupId, col::nullableInteger("group_id", "groupId")),
        field(&E::nickname, &C::nickname, col::text("nickname", "nickname")),
        field(&E::showNickName, &C::showNickName, col::text("show_nick_name", "showNickName")),
        field(&E::remarkNickName, &C::remarkNickName, col::nullableText("remark_nick_name", "remarkNickName")),
        field(&E::headImage, &C::headImage, col::text("head_image", "headImage")),
        field(&E::companyName, &C::companyName, col::nullableText("company_name", "companyName")),
        field(&E::isDnd, &C::isDnd, col::boolean("is_dnd", "isDnd", false)),
        field(&E::isTop, &C::isTop, col::boolean("is_top", "isTop", false)),
        field(&E::deleted, &C::deleted, col::boolean("deleted", "deleted", false)),
        field(&E::isSpecialCare, &C::isSpecialCare, col::boolean("is_special_care", "isSpecialCare", false)),
        field(&E::online, &C::online, col::boolean("online", "online", false)),
        field(&E::isBusy, &C::isBusy, col::boolean("is_busy", "isBusy", false)),
        field(&E::onlineWeb, &C::onlineWeb, col::boolean("online_web", "onlineWeb", false)),
        field(&E::onlineApp, &C::onlineApp, col::boolean("online_app", "onlineApp", false)),
        field(&E::vipStatus, &C::vipStatus, col::integerOr("vip_status", "vipStatus", "0")),
        field(&E::beautifulMark, &C::beautifulMark, col::nullableText("beautiful_mark", "beautifulMark")),
        field(&E::isBfType, &C::isBfType, col::integerOr("is_bf_type", "isBfType", "0")),
        field(&E::sortKeyInitial, &C::sortKeyInitial, col::nullableText("sort_key_initial", "sortKeyInitial")),
        field(&E::noAllowHimLook, &C::noAllowHimLook, col::boolean("no_allow_him_look", "noAllowHimLook", false)),
        field(&E::noLookHim, &C::noLookHim, col::boolean("no_look_him", "noLookHim", false)),
        field(&E::updatedAt, &C::updatedAt, col::dateTime("updated_at", "updatedAt")));
};

// ---------------------------------------------------------------- friend_groups
struct FriendGroupsTable;
struct FriendGroupEntity {
    using Table = FriendGroupsTable;
    QString userId;
    qint64 groupId = 0;
    QString groupName;
    qint64 sortNo = 0;
    bool deleted = false;
    QDateTime updatedAt;
    bool operator==(const FriendGroupEntity &) const = default;
};
struct FriendGroupsCompanion {
    using Table = FriendGroupsTable;
    Present<QString> userId;
    Present<qint64> groupId;
    Present<QString> groupName;
    Present<qint64> sortNo;
    Present<bool> deleted;
    Present<QDateTime> updatedAt;
    Present<qint64> rowid;
};
struct FriendGroupsTable {
    using Entity = FriendGroupEntity;
    using Companion = FriendGroupsCompanion;
    static constexpr const char *tableName = "friend_groups";
    static constexpr const char *entityName = "FriendGroupEntity";
    static constexpr const char *companionName = "FriendGroupsCompanion";
    static constexpr std::array<const char *, 2> primaryKey() { return {"user_id", "group_id"}; }
    static constexpr NoUniqueKeys uniqueKeys() { return {}; }
    using E = FriendGroupEntity;
    using C = FriendGroupsCompanion;
    static constexpr auto fields = std::make_tuple(
        field(&E::userId, &C::userId, col::text("user_id", "userId")),
        field(&E::groupId, &C::groupId, col::integer("group_id", "groupId")),
        field(&E::groupName, &C::groupName, col::text("group_name", "groupName")),
        field(&E::sortNo, &C::sortNo, col::integerOr("sort_no", "sortNo", "0")),
        field(&E::deleted, &C::deleted, col::boolean("deleted", "deleted", false)),
        field(&E::updatedAt, &C::updatedAt, col::dateTime("updated_at", "updatedAt")));
};

// ---------------------------------------------------------------- blacklists (no companion)
struct BlacklistsTable;
struct BlacklistEntity {
    using Table = BlacklistsTable;
    QString userId;
    QString targetUserId;
    QString nickname;
    QString headImageThumb;
    OptText companyName;
    qint64 vipStatus = 0;
    OptText beautifulMark;
    qint64 isBfType = 0;
    qint64 createTime = 0;
    QDateTime updatedAt;
    bool operator==(const BlacklistEntity &) const = default;
};
struct BlacklistsTable {
    using Entity = BlacklistEntity;
    using Companion = NoCompanion;
    static constexpr const char *tableName = "blacklists";
    static constexpr const char *entityName = "BlacklistEntity";
    static constexpr const char *companionName = "";
    static constexpr std::array<const char *, 2> primaryKey() { return {"user_id", "target_user_id"}; }
    static constexpr NoUniqueKeys uniqueKeys() { return {}; }
    using E = BlacklistEntity;
    static constexpr auto fields = std::make_tuple(
        field(&E::userId, col::text("user_id", "userId")),
        field(&E::targetUserId, col::text("target_user_id", "targetUserId")),
        field(&E::nickname, col::text("nickname", "nickname")),
        field(&E::headImageThumb, col::text("head_image_thumb", "headImageThumb")),
        field(&E::companyName, col::nullableText("company_name", "companyName")),
        field(&E::vipStatus, col::integerOr("vip_status", "vipStatus", "0")),
        field(&E::beautifulMark, col::nullableText("beautiful_mark", "beautifulMark")),
        field(&E::isBfType, col::integerOr("is_bf_type", "isBfType", "0")),
        field(&E::createTime, col::integer("create_time", "createTime")),
        field(&E::updatedAt, col::dateTime("updated_at", "updatedAt")));
};

// ---------------------------------------------------------------- group_summaries
struct GroupSummariesTable;
struct GroupSummaryEntity {
    using Table = GroupSummariesTable;
    QString userId;
    QString groupId;
    QString ownerId;
    QString name;
    QString showGroupName;
    QString headImage;
    QString headImageThumb;
    OptText remarkGroupName;
    OptText remarkNickName;
    bool isTop = false;
    bool isDnd = false;
    bool isMuted = false;
    bool quit = false;
    qint64 memberVersion = 0;
    OptText beautifulMark;
    qint64 isBfType = 0;
    qint64 groupLevel = 0;
    bool isAllMuted = false;
    bool isAllowInvite = true;
    bool isAllowShareCard = true;
    bool isForbidForward = false;
    bool isForbidSave = false;
    bool isForbidCollect = false;
    bool isForbidViewMembers = false;
    bool isForbidAddFriend = false;
    bool isForbidModifyNick = false;
    bool isCloseMemberChangeNotice = false;
    bool isAllowSearchGroup = true;
    bool isApply = true;
    QDateTime updatedAt;
    bool operator==(const GroupSummaryEntity &) const = default;
};
struct GroupSummariesCompanion {
    using Table = GroupSummariesTable;
    Present<QString> userId;
    Present<QString> groupId;
    Present<QString> ownerId;
    Present<QString> name;
    Present<QString> showGroupName;
    Present<QString> headImage;
    Present<QString> headImageThumb;
    Present<OptText> remarkGroupName;
    Present<OptText> remarkNickName;
    Present<bool> isTop;
    Present<bool> isDnd;
    Present<bool> isMuted;
    Present<bool> quit;
    Present<qint64> memberVersion;
    Present<OptText> beautifulMark;
    Present<qint64> isBfType;
    Present<qint64> groupLevel;
    Present<bool> isAllMuted;
    Present<bool> isAllowInvite;
    Present<bool> isAllowShareCard;
    Present<bool> isForbidForward;
    Present<bool> isForbidSave;
    Present<bool> isForbidCollect;
    Present<bool> isForbidViewMembers;
    Present<bool> isForbidAddFriend;
    Present<bool> isForbidModifyNick;
    Present<bool> isCloseMemberChangeNotice;
    Present<bool> isAllowSearchGroup;
    Present<bool> isApply;
    Present<QDateTime> updatedAt;
    Present<qint64> rowid;
};
struct GroupSummariesTable {
    using Entity = GroupSummaryEntity;
    using Companion = GroupSummariesCompanion;
    static constexpr const char *tableName = "group_summaries";
    static constexpr const char *entityName = "GroupSummaryEntity";
    static constexpr const char *companionName = "GroupSummariesCompanion";
    static constexpr std::array<const char *, 2> primaryKey() { return {"user_id", "group_id"}; }
    static constexpr NoUniqueKeys uniqueKeys() { return {}; }
    using E = GroupSummaryEntity;
    using C = GroupSummariesCompanion;
    static constexpr auto fields = std::make_tuple(
        field(&E::userId, &C::userId, col::text("user_id", "userId")),
        field(&E::groupId, &C::groupId, col::text("group_id", "groupId")),
        field(&E::ownerId, &C::ownerId, col::text("owner_id", "ownerId")),
        field(&E::name, &C::name, col::text("name", "name")),
        field(&E::showGroupName, &C::showGroupName, col::text("show_group_name", "showGroupName")),
        field(&E::headImage, &C::headImage, col::text("head_image", "headImage")),
        field(&E::headImageThumb, &C::headImageThumb, col::text("head_image_thumb", "headImageThumb")),
        field(&E::remarkGroupName, &C::remarkGroupName, col::nullableText("remark_group_name", "remarkGroupName")),
        field(&E::remarkNickName, &C::remarkNickName, col::nullableText("remark_nick_name", "remarkNickName")),
        field(&E::isTop, &C::isTop, col::boolean("is_top", "isTop", false)),
        field(&E::isDnd, &C::isDnd, col::boolean("is_dnd", "isDnd", false)),
        field(&E::isMuted, &C::isMuted, col::boolean("is_muted", "isMuted", false)),
        field(&E::quit, &C::quit, col::boolean("quit", "quit", false)),
        field(&E::memberVersion, &C::memberVersion, col::integerOr("member_version", "memberVersion", "0")),
        field(&E::beautifulMark, &C::beautifulMark, col::nullableText("beautiful_mark", "beautifulMark")),
        field(&E::isBfType, &C::isBfType, col::integerOr("is_bf_type", "isBfType", "0")),
        field(&E::groupLevel, &C::groupLevel, col::integerOr("group_level", "groupLevel", "0")),
        field(&E::isAllMuted, &C::isAllMuted, col::boolean("is_all_muted", "isAllMuted", false)),
        field(&E::isAllowInvite, &C::isAllowInvite, col::boolean("is_allow_invite", "isAllowInvite", true)),
        field(&E::isAllowShareCard, &C::isAllowShareCard, col::boolean("is_allow_share_card", "isAllowShareCard", true)),
        field(&E::isForbidForward, &C::isForbidForward, col::boolean("is_forbid_forward", "isForbidForward", false)),
        field(&E::isForbidSave, &C::isForbidSave, col::boolean("is_forbid_save", "isForbidSave", false)),
        field(&E::isForbidCollect, &C::isForbidCollect, col::boolean("is_forbid_collect", "isForbidCollect", false)),
        field(&E::isForbidViewMembers, &C::isForbidViewMembers,
              col::boolean("is_forbid_view_members", "isForbidViewMembers", false)),
        field(&E::isForbidAddFriend, &C::isForbidAddFriend,
              col::boolean("is_forbid_add_friend", "isForbidAddFriend", false)),
        field(&E::isForbidModifyNick, &C::isForbidModifyNick,
              col::boolean("is_forbid_modify_nick", "isForbidModifyNick", false)),
        field(&E::isCloseMemberChangeNotice, &C::isCloseMemberChangeNotice,
              col::boolean("is_close_member_change_notice", "isCloseMemberChangeNotice", false)),
        field(&E::isAllowSearchGroup, &C::isAllowSearchGroup,
              col::boolean("is_allow_search_group", "isAllowSearchGroup", true)),
        field(&E::isApply, &C::isApply, col::boolean("is_apply", "isApply", true)),
        field(&E::updatedAt, &C::updatedAt, col::dateTime("updated_at", "updatedAt")));
};

// ---------------------------------------------------------------- group_members
struct GroupMembersTable;
struct GroupMemberEntity {
    using Table = GroupMembersTable;
    QString userId;
    QString groupId;
    QString memberUserId;
    QString showNickName;
    OptText remarkNickName;
    OptText remarkGroupName;
    QString showGroupName;
    QString headImage;
    OptText companyName;
    bool isManager = false;
    bool isMuted = false;
    bool quit = false;
    bool online = false;
    qint64 vipStatus = 0;
    qint64 isBfType = 0;
    qint64 version = 0;
    QDateTime updatedAt;
    bool operator==(const GroupMemberEntity &) const = default;
};
struct GroupMembersCompanion {
    using Table = GroupMembersTable;
    Present<QString> userId;
    Present<QString> groupId;
    Present<QString> memberUserId;
    Present<QString> showNickName;
    Present<OptText> remarkNickName;
    Present<OptText> remarkGroupName;
    Present<QString> showGroupName;
    Present<QString> headImage;
    Present<OptText> companyName;
    Present<bool> isManager;
    Present<bool> isMuted;
    Present<bool> quit;
    Present<bool> online;
    Present<qint64> vipStatus;
    Present<qint64> isBfType;
    Present<qint64> version;
    Present<QDateTime> updatedAt;
    Present<qint64> rowid;
};
struct GroupMembersTable {
    using Entity = GroupMemberEntity;
    using Companion = GroupMembersCompanion;
    static constexpr const char *tableName = "group_members";
    static constexpr const char *entityName = "GroupMemberEntity";
    static constexpr const char *companionName = "GroupMembersCompanion";
    static constexpr std::array<const char *, 3> primaryKey() { return {"user_id", "group_id", "member_user_id"}; }
    static constexpr NoUniqueKeys uniqueKeys() { return {}; }
    using E = GroupMemberEntity;
    using C = GroupMembersCompanion;
    static constexpr auto fields = std::make_tuple(
        field(&E::userId, &C::userId, col::text("user_id", "userId")),
        field(&E::groupId, &C::groupId, col::text("group_id", "groupId")),
        field(&E::memberUserId, &C::memberUserId, col::text("member_user_id", "memberUserId")),
        field(&E::showNickName, &C::showNickName, col::text("show_nick_name", "showNickName")),
        field(&E::remarkNickName, &C::remarkNickName, col::nullableText("remark_nick_name", "remarkNickName")),
        field(&E::remarkGroupName, &C::remarkGroupName, col::nullableText("remark_group_name", "remarkGroupName")),
        field(&E::showGroupName, &C::showGroupName, col::text("show_group_name", "showGroupName")),
        field(&E::headImage, &C::headImage, col::text("head_image", "headImage")),
        field(&E::companyName, &C::companyName, col::nullableText("company_name", "companyName")),
        field(&E::isManager, &C::isManager, col::boolean("is_manager", "isManager", false)),
        field(&E::isMuted, &C::isMuted, col::boolean("is_muted", "isMuted", false)),
        field(&E::quit, &C::quit, col::boolean("quit", "quit", false)),
        field(&E::online, &C::online, col::boolean("online", "online", false)),
        field(&E::vipStatus, &C::vipStatus, col::integerOr("vip_status", "vipStatus", "0")),
        field(&E::isBfType, &C::isBfType, col::integerOr("is_bf_type", "isBfType", "0")),
        field(&E::version, &C::version, col::integerOr("version", "version", "0")),
        field(&E::updatedAt, &C::updatedAt, col::dateTime("updated_at", "updatedAt")));
};

// ---------------------------------------------------------------- user_events
struct UserEventsTable;
struct UserEventEntity {
    using Table = UserEventsTable;
    QString userId;
    QString eventId;
    qint64 eventType = 0;
    OptText sessionId;
    OptInt sessionType;
    OptText bizId;
    QString payloadJson;
    qint64 createTime = 0;
    bool operator==(const UserEventEntity &) const = default;
};
struct UserEventsCompanion {
    using Table = UserEventsTable;
    Present<QString> userId;
    Present<QString> eventId;
    Present<qint64> eventType;
    Present<OptText> sessionId;
    Present<OptInt> sessionType;
    Present<OptText> bizId;
    Present<QString> payloadJson;
    Present<qint64> createTime;
    Present<qint64> rowid;
    static UserEventsCompanion insert(QString userId, QString eventId, qint64 eventType, QString payloadJson,
                                      qint64 createTime)
    {
        UserEventsCompanion c;
        c.userId = std::move(userId);
        c.eventId = std::move(eventId);
        c.eventType = eventType;
        c.payloadJson = std::move(payloadJson);
        c.createTime = createTime;
        return c;
    }
};
struct UserEventsTable {
    using Entity = UserEventEntity;
    using Companion = UserEventsCompanion;
    static constexpr const char *tableName = "user_events";
    static constexpr const char *entityName = "UserEventEntity";
    static constexpr const char *companionName = "UserEventsCompanion";
    static constexpr std::array<const char *, 2> primaryKey() { return {"user_id", "event_id"}; }
    static constexpr NoUniqueKeys uniqueKeys() { return {}; }
    using E = UserEventEntity;
    using C = UserEventsCompanion;
    static constexpr auto fields = std::make_tuple(
        field(&E::userId, &C::userId, col::text("user_id", "userId")),
        field(&E::eventId, &C::eventId, col::text("event_id", "eventId")),
        field(&E::eventType, &C::eventType, col::integer("event_type", "eventType")),
        field(&E::sessionId, &C::sessionId, col::nullableText("session_id", "sessionId")),
        field(&E::sessionType, &C::sessionType, col::nullableInteger("session_type", "sessionType")),
        field(&E::bizId, &C::bizId, col::nullableText("biz_id", "bizId")),
        field(&E::payloadJson, &C::payloadJson, col::text("payload_json", "payloadJson")),
        field(&E::createTime, &C::createTime, col::integer("create_time", "createTime")));
};

// ---------------------------------------------------------------- deleted_messages
struct DeletedMessagesTable;
struct DeletedMessageEntity {
    using Table = DeletedMessagesTable;
    QString userId;
    QString messageId;
    qint64 deletedTime = 0;
    bool operator==(const DeletedMessageEntity &) const = default;
};
struct DeletedMessagesCompanion {
    using Table = DeletedMessagesTable;
    Present<QString> userId;
    Present<QString> messageId;
    Present<qint64> deletedTime;
    Present<qint64> rowid;
    static DeletedMessagesCompanion insert(QString userId, QString messageId)
    {
        DeletedMessagesCompanion c;
        c.userId = std::move(userId);
        c.messageId = std::move(messageId);
        return c;
    }
};
struct DeletedMessagesTable {
    using Entity = DeletedMessageEntity;
    using Companion = DeletedMessagesCompanion;
    static constexpr const char *tableName = "deleted_messages";
    static constexpr const char *entityName = "DeletedMessageEntity";
    static constexpr const char *companionName = "DeletedMessagesCompanion";
    static constexpr std::array<const char *, 2> primaryKey() { return {"user_id", "message_id"}; }
    static constexpr NoUniqueKeys uniqueKeys() { return {}; }
    using E = DeletedMessageEntity;
    using C = DeletedMessagesCompanion;
    static constexpr auto fields = std::make_tuple(
        field(&E::userId, &C::userId, col::text("user_id", "userId")),
        field(&E::messageId, &C::messageId, col::text("message_id", "messageId")),
        field(&E::deletedTime, &C::deletedTime, col::integerOr("deleted_time", "deletedTime", "0")));
};

// The eleven tables in the order they are created.
const std::vector<const TableSchema *> &allSchemaEntities();

template<typename E>
size_t qHash(const E &row, size_t seed = 0)
    requires std::is_same_v<E, typename E::Table::Entity>
{
    return hashRow(row, seed);
}
