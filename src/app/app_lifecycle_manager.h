#pragma once

#include "core/common/clock.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <memory>

// Keeps the real-time link and the local store healthy over the main window's
// life: a periodic repair, a repair on every return to the foreground, and an
// orderly close of the link and the database before the program ends.
class AppLifecycleManager final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kCheckInterval{90000};

    explicit AppLifecycleManager(QObject *parent = nullptr);

    [[nodiscard]] static AppLifecycleManager &instance();

    // Watches the application's state and starts the periodic check (restarting a running one).
    void init(std::chrono::milliseconds interval = kCheckInterval);

    // Only the active (resumed) state has an effect.
    void didChangeAppLifecycleState(Qt::ApplicationState state);
    // Closes the link, then the database; never fails, the program may always end after it.
    QCoro::Task<> didRequestAppExit();

    // One tick of the periodic check, awaitable so tests can follow it.
    QCoro::Task<> _periodicCheck();

    [[nodiscard]] bool isCheckRunning() const { return bool(_timer); }

private:
    // The user the checks repair for: the one the link last recorded, and only
    // while somebody is signed in.
    [[nodiscard]] static QString _userIdForChecks();

    std::unique_ptr<ClockTimer> _timer;
    bool _observing = false;
};
