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
#include <optional>
#include <utility>

class ClockTimer;

// The background look-ups that give conversation rows their peer's name and
// avatar. A long history asks for thousands of peers at once after a sync: the
// queue keeps a few in flight, asks once per peer, and a peer whose look-up
// failed or found nobody is not asked again for a while. The first screen of the list is
// asked for at once; past it, look-ups start at a steady pace, so a history of
// thousands costs the first seconds little. What they find is stored in batches:
// one commit and one list re-run for many rows.
class ProfileFillQueue final {
public:
    static constexpr int kMaxInFlight = 4;
    static constexpr std::chrono::minutes kRetryAfter{10};
    // A peer the service answered for without a name and avatar to show (nobody, or no avatar):
    // remembered in the store, so later starts do not ask again before this.
    static constexpr std::chrono::hours kAnsweredRetryAfter{24};
    // Look-ups that may start at once, and the pace past them.
    static constexpr int kBurst = 20;
    static constexpr std::chrono::milliseconds kPace{250};
    // A batch is stored when it holds this many, this long after its first, or when nothing is left to ask.
    static constexpr int kBatchSize = 16;
    static constexpr std::chrono::milliseconds kBatchWindow{1000};

    // What a profile gives the conversation row.
    struct Found {
        SessionFillRequest fill;
        QString peer;
        QString name;
        QString avatar;
    };

    // The service's profile of a peer; nothing when it knows nobody by that id.
    using Lookup = std::function<QCoro::Task<std::optional<QJsonObject>>(QString peer)>;
    // A look-up that did not complete its row: it failed, or the service's answer lacked the
    // name or the avatar. `answered` tells the two apart.
    struct Unanswered {
        QString userId;
        QString peer;
        bool answered = false;
    };

    // Stores a batch of found profiles and of look-ups to remember.
    using Store = std::function<void(const QList<Found> &found, const QList<Unanswered> &unanswered)>;

    // "A while", the pace and the batch window are measured and timed on Clock.
    ProfileFillQueue(Lookup lookup, Store store);
    ~ProfileFillQueue();
    ProfileFillQueue(const ProfileFillQueue &) = delete;
    ProfileFillQueue &operator=(const ProfileFillQueue &) = delete;

    void add(const SessionFillRequest &fill);

    [[nodiscard]] int inFlight() const { return _inFlight; }
    [[nodiscard]] int waiting() const { return int(_waiting.size()); }

    // The name and avatar a profile gives; nothing when it gives neither.
    [[nodiscard]] static std::optional<std::pair<QString, QString>> nameAndAvatar(const QJsonObject &profile);

private:
    struct Waiting {
        SessionFillRequest fill;
        QString peer;
        QString key; // account and peer
    };

    void _pump();
    [[nodiscard]] bool _takeStart();
    void _flush();
    void _batched(int size);
    static QCoro::Task<> _run(ProfileFillQueue *self, std::shared_ptr<bool> alive, Waiting next);
    [[nodiscard]] qint64 _now() const;

    Lookup _lookup;
    Store _store;
    QList<Waiting> _waiting;
    QSet<QString> _pending; // peers waiting or in flight
    QHash<QString, qint64> _unanswered; // peer -> when its last look-up failed or found nobody
    int _inFlight = 0;
    // The start budget: kBurst when full, one more per kPace.
    double _starts = kBurst;
    qint64 _startsAt = 0;
    std::unique_ptr<ClockTimer> _paceTimer;
    QList<Found> _batch;
    QList<Unanswered> _unansweredBatch;
    std::unique_ptr<ClockTimer> _batchTimer;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
