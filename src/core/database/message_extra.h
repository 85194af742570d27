#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The extra JSON stored with a message the service delivered: its display keys
// ("title", "intro", "coverUrl", "seqNo"), the entries of its own "extraJson"
// (an object or its JSON text), the quote, and, for real-time frames, the chat
// bubble. Later keys win; nothing when none of them is there.
[[nodiscard]] std::optional<QString> messageExtraJson(const QJsonObject &data, bool withChatBubble);

// A row whose message came without an id carries one made here; this mark in its extra JSON
// says so, so that nothing sends that id to the service as if the service had given it.
[[nodiscard]] std::optional<QString> withMadeHereIdMark(const std::optional<QString> &extraJson);
[[nodiscard]] bool hasMadeHereIdMark(const std::optional<QString> &extraJson);
