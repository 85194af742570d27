#include "features/call/providers/meeting_pip_manager.h"

MeetingPipManager &MeetingPipManager::instance()
{
    static MeetingPipManager manager;
    return manager;
}

void MeetingPipManager::show(const QString &roomId)
{
    if (_roomId)
        return;
    _roomId = roomId;
    emit changed();
}

void MeetingPipManager::close()
{
    if (!_roomId)
        return;
    _roomId.reset();
    emit changed();
}
