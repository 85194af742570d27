#pragma once

#include "features/call/providers/call_pip_manager.h"

#include <QObject>
#include <QPointer>
#include <QString>

// A call screen's place in the call layer: whether the layer still holds that screen, what the
// floating card shows while it does, and the call's leaving of it. A call state owns one.
class CallLayerSeat final : public QObject {
    Q_OBJECT
public:
    // route: the call's own placeholder route, popped with the call when it is on top.
    explicit CallLayerSeat(QString route, QObject *parent = nullptr);

    // From now on the seat is the screen's; nothing happens when the layer holds another.
    void take(QWidget *screen);
    [[nodiscard]] bool holds() const;
    // Only while held.
    void update(const CallPipManager::StateUpdate &update);
    // Removes the layer and the call's own page when on top; nothing when not held.
    void leave();

signals:
    // The layer let go of the screen from outside (the call entry, the card's hang-up, sign-out).
    void lost();

private:
    void _onLayerChanged();

    QString _route;
    QPointer<QWidget> _screen;
    bool _seated = false;
};
