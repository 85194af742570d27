#pragma once

#include "features/call/providers/meeting_pip_manager.h"

#include <QString>
#include <QWidget>

namespace testing {

// A meeting in progress as every screen sees it: the manager holds an overlay (a bare stand-in
// for the meeting's page, over a window of its own) until MeetingPipManager::close().
inline void holdMeeting(const QString &roomId)
{
    static QWidget *window = new QWidget;
    MeetingPipManager &manager = MeetingPipManager::instance();
    manager.setHostFactory([](QWidget *over, const QString &) { return new QWidget(over); });
    manager.showMeeting(window, QStringLiteral("http://127.0.0.1:1/room"), roomId);
}

} // namespace testing
