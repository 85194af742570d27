/*
 * A transparent page that ties a route to the meeting overlay: its construction schedules the
 * overlay and its destruction schedules the shrink to a card. Both go through a zero timer, so
 * neither runs inside the constructor or the destructor.
 */
#include "features/call/pages/orvane_meeting_room_page.h"

#include "features/call/providers/meeting_pip_manager.h"

#include <QTimer>

OrvaneMeetingRoomPage::OrvaneMeetingRoomPage(QString joinUrl, QString roomId, QWidget *parent)
    : QWidget(parent)
    , _joinUrl(std::move(joinUrl))
    , _roomId(std::move(roomId))
{
    setAttribute(Qt::WA_TranslucentBackground);
    QTimer::singleShot(0, this, &OrvaneMeetingRoomPage::_showMeeting);
}

OrvaneMeetingRoomPage::~OrvaneMeetingRoomPage()
{
    // After the frame that left the page: the meeting goes on as its card.
    MeetingPipManager *manager = &MeetingPipManager::instance();
    // The manager is the timer's context because this page no longer exists when it fires.
    QTimer::singleShot(0, manager, [manager]() {
        if (manager->hasOverlay() && !manager->isMinimized())
            manager->minimize(nullptr);
    });
}

void OrvaneMeetingRoomPage::_showMeeting()
{
    MeetingPipManager &manager = MeetingPipManager::instance();
    if (!manager.hasOverlay())
        manager.showMeeting(this, _joinUrl, _roomId);
}
