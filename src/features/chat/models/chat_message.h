#pragma once

#include "core/common/message_status.h"

#include <QtGlobal>
#include <QString>

#include <optional>

// What one chat bubble shows, built from a stored message by the chat list.
struct ChatMessage {
    QString messageId;
    QString senderId;
    QString senderName; // "我" for the user's own messages
    QString avatar;
    std::optional<QString> avatarFrame;
    std::optional<QString> bubble;
    std::optional<QString> vipLabel;  // "vip", "svip" or "zhizunvip"
    std::optional<QString> roleLabel; // "群主" or "管理员" in group chats
    bool isPremiumNumber = false;
    QString content;
    QString time;
    bool isSelf = false;
    bool isRead = false;
    QString type; // canonical type name
    std::optional<QString> quoteText;
    std::optional<QString> quoteSender;
    std::optional<QString> quoteMedia;
    std::optional<QString> quoteType;
    std::optional<QString> quoteId;
    bool quoteOwn = false; // the quoted message is the user's own: quoteMedia may be a local file
    qint64 status = MessageStatus::sent;
    bool showTime = false;

    friend bool operator==(const ChatMessage &, const ChatMessage &) = default;
};
