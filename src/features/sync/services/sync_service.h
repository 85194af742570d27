#pragma once

#include "core/common/clock.h"
#include "core/common/provider.h"
#include "core/database/app_database.h"
#include "features/contacts/providers/contact_badge_notifier.h"
#include "features/sync/services/sync_api_service.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Keeps the signed-in account's local store in step with the service: the
// home sync and bootstrap (which hold the busy flag), the offline system
// notices and the group invitation cards. Runs on the UI thread; every
// change set is applied in one transaction on the database worker.
class SyncService final {
public:
    // Replays the real-time frames buffered while the flag was set; the session's buffer by default.
    using BufferFlush = std::function<QCoro::Task<>()>;

    explicit SyncService(AppDatabase &db);
    SyncService(const SyncService &) = delete;
    SyncService &operator=(const SyncService &) = delete;

    [[nodiscard]] static SyncService &instance();
    // Points the process-wide service at another one (tests); nullptr restores the default.
    static void installInstance(SyncService *service);

    [[nodiscard]] StateProvider<bool> &isSyncingNotifier() { return _isSyncingNotifier; }
    [[nodiscard]] bool isSyncing() const { return _isSyncingNotifier.value(); }

    void setBufferFlush(BufferFlush flush) { _bufferFlush = std::move(flush); }

    [[nodiscard]] static std::optional<SyncCursorEntity> getCursor(SqlConnection &c, const QString &userId);
    QCoro::Task<std::optional<SyncCursorEntity>> getCursor(QString userId);

    // A sync or bootstrap that met a busy store (another process writing) runs again on
    // its own, its cursors untouched: after this, doubling up to the longest pause.
    static constexpr std::chrono::milliseconds kBusyRetryFirst{2000};
    static constexpr std::chrono::milliseconds kBusyRetryLongest{60000};
    [[nodiscard]] bool isRetryPending() const { return bool(_retry); }
    // The session ended: a retry would sync an account that is gone.
    void cancelRetry() { _retry.reset(); }

    // Ends once no home sync or bootstrap runs; at once when none does.
    QCoro::Task<> whenIdle();
    // Never fail to the caller; a call while a home sync or bootstrap runs returns at once.
    QCoro::Task<> triggerSync(QString userId);
    QCoro::Task<> triggerBootstrap(QString userId);
    QCoro::Task<> syncSystemOfflineMessages(QString userId);
    QCoro::Task<> syncGroupInviteRequests(QString userId);

    // A service time (integer, numeric text or ISO 8601 text) in milliseconds;
    // 1 to 99,999,999,999 count as seconds.
    [[nodiscard]] static qint64 _parseTime(const QJsonValue &value);

    // Badge counters raised by the events of one applied change set.
    // The counted events, so that those the badge already counted live are skipped.
    struct BadgeRaise {
        QList<BadgeEvent> friendRequests;
        QList<BadgeEvent> groupApplications;
    };

    // Whether a "/home/sync" answer holds at least one of its five change blocks.
    [[nodiscard]] static bool carriesChangeBlocks(const QJsonObject &response);

    // The five next cursors of a "/home/sync" answer: integers only, else the old value.
    // Throws when a block is not an object.
    [[nodiscard]] static SyncApiService::Cursors nextCursors(const QJsonObject &response,
                                                             const SyncApiService::Cursors &old);

    // The synchronous bodies of the two transactions, run inside the caller's
    // one. They throw on a wrongly typed value so that everything rolls back.
    static BadgeRaise applyHomeSync(SqlConnection &c, const QString &userId, const QJsonObject &response,
                                    const SyncApiService::Cursors &next);
    static void applyBootstrap(SqlConnection &c, const QString &userId, const QJsonObject &response,
                               qint64 sessionSinceTime, qint64 eventSinceTime);

    // Contact and group sync (sync_service_contacts.cpp). They neither read nor set
    // the busy flag and never fail to the caller.
    QCoro::Task<> triggerContactsBootstrap(QString userId);
    QCoro::Task<> triggerContactsIncrementalSync(QString userId);
    QCoro::Task<> triggerGroupBootstrap(QString userId);
    QCoro::Task<> triggerGroupIncrementalSync(QString userId);

private:
    void _isSyncing(bool value) { _isSyncingNotifier.setValue(value); }
    void _finish();
    void _afterFailure(const QString &userId, const std::exception &e);
    static void _raiseBadges(const BadgeRaise &raise);

    AppDatabase &_db;
    StateProvider<bool> _isSyncingNotifier{false};
    BufferFlush _bufferFlush;
    std::unique_ptr<ClockTimer> _retry;
    QString _retryUser;
    std::chrono::milliseconds _retryDelay = kBusyRetryFirst;
};
