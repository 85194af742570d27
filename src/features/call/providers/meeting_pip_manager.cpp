/*
 * Holds at most one meeting overlay widget, with its join address, its room and the card's
 * position, and reports changes through one signal. Showing builds the widget through the
 * installed factory. Minimizing and maximizing only flip a flag and pop or push the room page, so
 * the same widget lives through both. Closing stops the screen share and forgets the meeting.
 */
#include "features/call/providers/meeting_pip_manager.h"

#include "core/common/async.h"
#include "core/common/toast_util.h"
#include "features/call/services/meeting_helper_peer_service.h"
#include "shared/navigation/responsive_util.h"

#include <QVariantMap>

MeetingPipManager &MeetingPipManager::instance()
{
    static MeetingPipManager manager;
    return manager;
}

void MeetingPipManager::showMeeting(QWidget *context, const QString &joinUrl, const QString &roomId)
{
    if (_entry)
        return;
    _joinUrl = joinUrl;
    _roomId = roomId;
    _minimized = false;
    // A desktop window has no inset above its content.
    _position.setY(kCardTopOffset);
    QWidget *window = context ? context->window() : ToastUtil::navigatorKey().currentContext();
    if (!window || !_factory)
        return;
    _entry = _factory(window, joinUrl);
    if (_entry) {
        _entry->show();
        _entry->raise();
    }
    emit changed();
}

void MeetingPipManager::minimize(QWidget *)
{
    if (!_entry || _minimized)
        return;
    // Set before the page is popped, so a second call made while the page goes away stops at the
    // guard above.
    _minimized = true;
    emit changed();
    // Left by going back already, the room page is not there to leave: the page below stays.
    ToastUtil::navigatorKey().popIfOn(QStringLiteral("/orvane_meeting_room"));
}

void MeetingPipManager::maximize(QWidget *context)
{
    if (!_entry || !_minimized)
        return;
    _minimized = false;
    emit changed();
    const QVariantMap extra{{QStringLiteral("joinUrl"), _joinUrl.value_or(QString())},
                            {QStringLiteral("roomId"), _roomId.value_or(QString())}};
    runDetached(ResponsiveUtil::push(context ? context : _entry.data(), QStringLiteral("/orvane_meeting_room"), extra),
                QStringLiteral("meeting.room"));
}

void MeetingPipManager::close()
{
    runDetached(MeetingHelperPeerService::instance().stopScreenShare(), QStringLiteral("meeting.stopShare"));
    // Read before the fields are reset, so that closing with nothing held emits no signal.
    const bool had = _entry || _joinUrl || _minimized;
    // deleteLater lets a handler of the widget that asked for the close finish first; clearing the
    // pointer makes hasOverlay() false at once.
    if (QWidget *entry = _entry.data())
        entry->deleteLater();
    _entry.clear();
    _joinUrl.reset();
    _roomId.reset();
    _minimized = false;
    if (had)
        emit changed();
}

void MeetingPipManager::updatePosition(qreal x, qreal y)
{
    _position = QPointF(x, y);
    if (_entry)
        emit changed();
}
