#include "features/call/providers/chat_group_video_page.h"

CallValueNotifier &ChatGroupVideoPage::otherDeviceAcceptedNotifier()
{
    static CallValueNotifier notifier;
    return notifier;
}
