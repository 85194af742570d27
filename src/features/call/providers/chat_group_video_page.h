#pragma once

#include "features/call/providers/call_value_notifier.h"

// The group call page's process-wide entry points; the page itself is the
// route "/chat_group_video".
class ChatGroupVideoPage final {
public:
    // A group (with or without "group_") whose call was answered on another device.
    [[nodiscard]] static CallValueNotifier &otherDeviceAcceptedNotifier();
};
