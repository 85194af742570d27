#pragma once

#include <QString>
#include <QWidget>

// "/orvane_meeting_room": a meeting's place in the router. It shows nothing (the meeting lies
// in the overlay above it) and puts its meeting there once it is drawn unless one is on; left
// by going back, it turns the meeting into its card.
class OrvaneMeetingRoomPage final : public QWidget {
    Q_OBJECT
public:
    OrvaneMeetingRoomPage(QString joinUrl, QString roomId, QWidget *parent = nullptr);
    ~OrvaneMeetingRoomPage() override;

private:
    void _showMeeting();

    QString _joinUrl;
    QString _roomId;
};
