#pragma once

#include <QtGlobal>

// The "status" of a stored message, as the store keeps it and the bubbles read it.
namespace MessageStatus {
enum : qint64 {
    // An own message on its way; a bubble other than text shows a spinner.
    sending = -1,
    // An own picture, video or voice note whose file is still going up; also the column's default.
    uploading = 0,
    sent = 1,
    // An own send the service refused or never answered; the service's copy may still replace it.
    failed = 2,
    // A sticker whose send failed: shown as failed, never taken for the service's copy.
    stickerFailed = -2,
    // Replaced by its recall notice; nothing that arrives later brings the message back.
    recalled = 3,
};
} // namespace MessageStatus

// The "status" (or "messageStatus") the service gives a message in a frame or a history item.
namespace ServiceMessageStatus {
enum : qint64 {
    unread = 0,
    read = 3,
};
} // namespace ServiceMessageStatus
