/*
 * Folds the call manager and the meeting manager into one busy flag. Nothing is stored: a read
 * asks both managers, and a change in either is passed on as this provider's own.
 */
#include "features/call/providers/call_activity.h"

#include "features/call/providers/call_pip_manager.h"
#include "features/call/providers/meeting_pip_manager.h"

CallActivity &CallActivity::instance()
{
    static CallActivity activity;
    return activity;
}

CallActivity::CallActivity()
{
    connect(&CallPipManager::instance(), &CallPipManager::changed, this, &ProviderBase::changed);
    connect(&MeetingPipManager::instance(), &MeetingPipManager::changed, this, &ProviderBase::changed);
}

bool CallActivity::isBusy() const
{
    return CallPipManager::instance().hasOverlay() || MeetingPipManager::instance().hasOverlay();
}
