/*
 * Holds the one notifier, created when instance is first called.
 */
#include "features/group/services/group_notice_notifier.h"

GroupNoticeNotifier &GroupNoticeNotifier::instance()
{
    static GroupNoticeNotifier notifier;
    return notifier;
}
