#pragma once

#include "core/database/message_store.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// The background look-ups that give conversation rows their peer's name and
// avatar. A long history asks for thousands of peers at once after a sync: the
// queue keeps a few in flight, asks once per peer, and a peer whose look-up
// failed or found nobody is not asked again for a while.
class ProfileFillQueue final {
public:
    static constexpr int kMaxInFlight = 4;
    static constexpr std::chrono::minutes kRetryAfter{10};

    // The service's profile of a peer; nothing when it knows nobody by that id.
    using Lookup = std::function<QCoro::Task<std::optional<QJsonObject>>(QString peer)>;
    // Stores what the profile gives the conversation row; false when it gives nothing.
    using Apply = std::function<bool(const SessionFillRequest &fill, const QString &peer, const QJsonObject &profile)>;
    using Clock = std::function<qint64()>; // milliseconds

    ProfileFillQueue(Lookup lookup, Apply apply, Clock clock = {});
    ~ProfileFillQueue();
    ProfileFillQueue(const ProfileFillQueue &) = delete;
    ProfileFillQueue &operator=(const ProfileFillQueue &) = delete;

    void add(const SessionFillRequest &fill);

    [[nodiscard]] int inFlight() const { return _inFlight; }
    [[nodiscard]] int waiting() const { return int(_waiting.size()); }

private:
    struct Waiting {
        SessionFillRequest fill;
        QString peer;
        QString key; // account and peer
    };

    void _pump();
    static QCoro::Task<> _run(ProfileFillQueue *self, std::shared_ptr<bool> alive, Waiting next);
    [[nodiscard]] qint64 _now() const;

    Lookup _lookup;
    Apply _apply;
    Clock _clock;
    QList<Waiting> _waiting;
    QSet<QString> _pending; // peers waiting or in flight
    QHash<QString, qint64> _unanswered; // peer -> when its last look-up failed or found nobody
    int _inFlight = 0;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
