/*
 * Passes queued texts to the toast one at a time: raise() adds them, setReady() opens the queue,
 * and _showNext() re-arms itself until nothing is left.
 */
#include "app/startup_notices.h"

#include "core/common/clock.h"
#include "core/common/toast_util.h"

StartupNotices::StartupNotices(QObject *parent)
    : QObject(parent)
{
}

void StartupNotices::raise(const QString &text)
{
    if (_shown.contains(text) || _pending.contains(text))
        return;
    _pending << text;
    if (_ready && !_showing)
        _showNext();
}

void StartupNotices::setReady()
{
    _ready = true;
    if (!_showing)
        _showNext();
}

void StartupNotices::_showNext()
{
    if (_pending.isEmpty()) {
        _showing = false;
        return;
    }
    // Stays true for one spacing after the last toast, so a text raised meanwhile waits its turn.
    _showing = true;
    const QString text = _pending.takeFirst();
    _shown << text;
    ToastUtil::show(text);
    Clock::current().singleShot(std::chrono::milliseconds(kSpacingMs), this, [this]() { _showNext(); });
}
