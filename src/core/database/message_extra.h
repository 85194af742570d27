#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The extra JSON stored with a message the service delivered: its display keys
// ("title", "intro", "coverUrl", "seqNo"), the entries of its own "extraJson"
// (an object or its JSON text), the quote, and, for real-time frames, the chat
// bubble. Later keys win; nothing when none of them is there.
[[nodiscard]] std::optional<QString> messageExtraJson(const QJsonObject &data, bool withChatBubble);
