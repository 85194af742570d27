#include "core/database/profile_fill_queue.h"

#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/database/session_store.h"

#include <QDateTime>

ProfileFillQueue::ProfileFillQueue(Lookup lookup, Apply apply, Clock clock)
    : _lookup(std::move(lookup))
    , _apply(std::move(apply))
    , _clock(std::move(clock))
{
}

ProfileFillQueue::~ProfileFillQueue()
{
    *_alive = false;
}

qint64 ProfileFillQueue::_now() const
{
    return _clock ? _clock() : QDateTime::currentMSecsSinceEpoch();
}

void ProfileFillQueue::add(const SessionFillRequest &fill)
{
    const QString peer = SessionStore::fillPeerId(fill.userId, fill.targetId, fill.sessionId);
    if (peer.isEmpty() || !_lookup)
        return;
    const QString key = fill.userId + u'\n' + peer;
    if (_pending.contains(key))
        return;
    if (const auto it = _unanswered.constFind(key);
        it != _unanswered.constEnd() && _now() - it.value() < std::chrono::milliseconds(kRetryAfter).count())
        return;
    _pending.insert(key);
    _waiting.append(Waiting{fill, peer, key});
    _pump();
}

void ProfileFillQueue::_pump()
{
    while (_inFlight < kMaxInFlight && !_waiting.isEmpty()) {
        ++_inFlight;
        runDetached(_run(this, _alive, _waiting.takeFirst()), QStringLiteral("profile fill"));
    }
}

QCoro::Task<> ProfileFillQueue::_run(ProfileFillQueue *self, std::shared_ptr<bool> alive, Waiting next)
{
    std::optional<QJsonObject> profile;
    bool failed = false;
    try {
        auto task = self->_lookup(next.peer);
        profile = co_await std::move(task);
    } catch (const std::exception &e) {
        failed = true;
        debugPrint(QStringLiteral("====== [profile fill] look-up failed: %1 ======").arg(QString::fromUtf8(e.what())));
    }
    if (!*alive)
        co_return;
    const QString &key = next.key;
    self->_pending.remove(key);
    const bool filled = !failed && profile && self->_apply && self->_apply(next.fill, next.peer, *profile);
    if (filled)
        self->_unanswered.remove(key);
    else
        self->_unanswered.insert(key, self->_now());
    --self->_inFlight;
    self->_pump();
}
