#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>

// What the session core asks of the areas above it: the intake, sync and the
// call overlay. The composition root wires each one; until then every link
// does nothing (a sync ends at once, no frame is applied), so the core runs
// (and is tested) on its own.
class SessionLinks final : public QObject {
    Q_OBJECT
public:
    [[nodiscard]] static SessionLinks &instance();

    // A real-time message or event frame (cmd 3 to 6), awaited in arrival order.
    std::function<QCoro::Task<>(QJsonObject frame)> processMessage;
    // A buffered frame handed to its conversation's chain without waiting for it.
    std::function<void(QJsonObject frame)> enqueueMessage;
    // A call signal of the peer.
    std::function<QCoro::Task<>(int type, QString sessionId, QString senderId, QJsonObject data)> routeCall;
    // True while a sync holds the real-time frames back.
    std::function<bool()> isSyncing;
    // The home sync of the account, never failing to the caller.
    std::function<QCoro::Task<>(QString userId)> sync;
    // What the link missed while it was down, once the sync after a reconnect ended.
    std::function<QCoro::Task<>(QString userId)> repairAfterReconnect;
    // Leaves a call in progress; awaited before the tokens go, since it needs them.
    std::function<QCoro::Task<>()> endCall;

    // The session is being taken down (sign-out, clear-all): chains and retries stop.
    void announceSigningOut() { emit signingOut(); }
    // Another account or none is signed in now.
    void announceAccountChanged() { emit accountChanged(); }

signals:
    void signingOut();
    // What was cached for the last account must never show in the next one's.
    void accountChanged();

private:
    SessionLinks();
};
