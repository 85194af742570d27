#pragma once

#include "core/database/tables.h"

#include <QDateTime>
#include <QString>

// How the system notices' session shows its messages: one card each.
namespace ChatSystemRules {

inline const QString kSessionId = QStringLiteral("system_notification");

struct Card {
    QString messageId;
    QString title; // cleaned
    QString body;  // cleaned
    QString cover; // empty for none
    qint64 timestamp = 0;
    bool operator==(const Card &) const = default;
};

// "title", "intro" and "coverUrl" of the message's extra JSON, with their defaults; an extra
// that is no JSON object leaves all three.
[[nodiscard]] Card cardOf(const MessageEntity &message);
// Drops every surrogate code unit (characters beyond the basic plane, most emoji) and maps
// "·" to "-", "【" to "[" and "】" to "]".
[[nodiscard]] QString sanitizeText(const QString &text);
// "" for 0, "HH:mm" today, "昨天 HH:mm" yesterday, else "M/d HH:mm" with no year; local time.
[[nodiscard]] QString formatTime(qint64 timestampMs, const QDateTime &now);
// The extra JSON's "seqNo" as an integer; 0 when absent, null or not one.
[[nodiscard]] qint64 seqNoOf(const MessageEntity &message);

} // namespace ChatSystemRules
