/*
 * Holds two process-wide call signals as function-local statics, each created on first use and
 * shared by its callers.
 */
#include "features/call/providers/chat_group_video_page.h"

StateProvider<std::optional<QString>> &ChatGroupVideoPage::otherDeviceAcceptedNotifier()
{
    static StateProvider<std::optional<QString>> notifier;
    return notifier;
}

StateProvider<bool> &ChatGroupVideoPage::autoAcceptNotifier()
{
    static StateProvider<bool> flag(false);
    return flag;
}
