/*
 * Looks up peer profiles in detached coroutines and hands what they find to a store callback in
 * batches. A request passes through add(), which drops repeats, then waits until _pump() has both
 * a free slot and a start from the pace budget. _run() then awaits the look-up, files the outcome
 * and pumps again, so each finished look-up draws in the next one. The state has no lock: callers,
 * timers and resumed coroutines have to share one thread.
 */
#include "core/database/profile_fill_queue.h"

#include "core/common/async.h"
#include "core/common/clock.h"
#include "core/common/debug_print.h"
#include "core/common/json_read.h"
#include "core/database/session_store.h"

#include <algorithm>
#include <cmath>

ProfileFillQueue::ProfileFillQueue(Lookup lookup, Store store)
    : _lookup(std::move(lookup))
    , _store(std::move(store))
{
    _startsAt = _now();
}

// A batch not stored yet is dropped with the store: the next sync asks again.
ProfileFillQueue::~ProfileFillQueue()
{
    *_alive = false;
}

qint64 ProfileFillQueue::_now() const
{
    return Clock::current().elapsed().count();
}

std::optional<std::pair<QString, QString>> ProfileFillQueue::nameAndAvatar(const QJsonObject &profile)
{
    QString name = json::text(json::firstPresent(profile, {"showNickName", "nickName", "nickname", "userName"}));
    QString avatar = json::text(json::firstPresent(profile, {"headImage", "avatar"}));
    if (name.isEmpty() && avatar.isEmpty())
        return std::nullopt;
    return std::make_pair(std::move(name), std::move(avatar));
}

void ProfileFillQueue::add(const SessionFillRequest &fill)
{
    const QString peer = SessionStore::fillPeerId(fill.userId, fill.targetId, fill.sessionId);
    if (peer.isEmpty() || !_lookup)
        return;
    // The account is part of the key, so the same peer under two accounts is asked for once for
    // each.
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

bool ProfileFillQueue::_takeStart()
{
    const qint64 now = _now();
    // The budget refills by elapsed time: with 0.5 left and 375 ms gone, 375 / 250 adds 1.5 and
    // gives 2. The cap stops a long idle time from saving up more than one burst.
    _starts = std::min<double>(kBurst, _starts + double(std::max<qint64>(0, now - _startsAt)) / double(kPace.count()));
    _startsAt = now;
    if (_starts < 1)
        return false;
    _starts -= 1;
    return true;
}

void ProfileFillQueue::_pump()
{
    while (_inFlight < kMaxInFlight && !_waiting.isEmpty()) {
        if (!_takeStart()) {
            if (!_paceTimer) {
                // With 0.4 of a start left, 0.6 × 250 gives a wait of 150 ms; rounding up keeps
                // the timer from firing before a whole start is due.
                const auto due = std::chrono::milliseconds(qint64(std::ceil((1 - _starts) * double(kPace.count()))));
                _paceTimer = Clock::current().singleShot(due, [this]() {
                    // Cleared first, or _pump() would take the pace timer as still armed and set
                    // no new one.
                    _paceTimer.reset();
                    _pump();
                });
            }
            break;
        }
        // Counted before the coroutine starts, because one that finishes without suspending lowers
        // the count again inside this call.
        ++_inFlight;
        runDetached(_run(this, _alive, _waiting.takeFirst()), QStringLiteral("profile fill"));
    }
    if (_inFlight == 0 && _waiting.isEmpty())
        _flush();
}

void ProfileFillQueue::_flush()
{
    _batchTimer.reset();
    if (_batch.isEmpty() && _unansweredBatch.isEmpty())
        return;
    // Both lists are emptied before the callback runs, so results filed during it start a new
    // batch.
    const QList<Found> batch = std::exchange(_batch, {});
    const QList<Unanswered> unanswered = std::exchange(_unansweredBatch, {});
    if (_store)
        _store(batch, unanswered);
}

void ProfileFillQueue::_batched(int size)
{
    if (size >= kBatchSize)
        _flush();
    else if (!_batchTimer)
        _batchTimer = Clock::current().singleShot(kBatchWindow, [this]() { _flush(); });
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
    // The queue may have been destroyed during the await. The coroutine holds its own share of the
    // flag, so this check has to precede any further use of self.
    if (!*alive)
        co_return;
    const QString &key = next.key;
    self->_pending.remove(key);
    const auto found = !failed && profile ? nameAndAvatar(*profile) : std::nullopt;
    if (found) {
        self->_batch.append(Found{next.fill, next.peer, found->first, found->second});
    }
    // A row still without its name or avatar would be asked for again at every sync and start.
    if (!found || found->first.isEmpty() || found->second.isEmpty()) {
        self->_unanswered.insert(key, self->_now());
        self->_unansweredBatch.append(Unanswered{next.fill.userId, next.peer, !failed});
    } else {
        self->_unanswered.remove(key);
    }
    self->_batched(int(std::max(self->_batch.size(), self->_unansweredBatch.size())));
    // Lowered after the result is filed and before pumping: _pump() flushes at once when this was
    // the last look-up.
    --self->_inFlight;
    self->_pump();
}
