#pragma once

#include "core/common/provider.h"

#include <QString>

#include <optional>

// The group call page's process-wide entry points; the page itself is the
// route "/chat_group_video".
class ChatGroupVideoPage final {
public:
    // A group (with or without "group_") whose call was answered on another device.
    [[nodiscard]] static StateProvider<std::optional<QString>> &otherDeviceAcceptedNotifier();
    // Set by a call view opened to join at once; nothing sets it back.
    [[nodiscard]] static StateProvider<bool> &autoAcceptNotifier();
};
