#pragma once

#include <QString>

// The canonical session id of a conversation, shared by the store, the
// dispatcher and the chat screens.
class SessionIdUtil final {
public:
    // A private chat is "p2p_" + smaller id + "_" + larger id; group,
    // system and reserved ids are kept; a bare peer id is turned into the
    // private form when both ids are positive numbers.
    [[nodiscard]] static QString resolve(const QString &id, const QString &currentUserId = {});
};
