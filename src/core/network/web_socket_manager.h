#pragma once

#include "core/common/clock.h"
#include "core/common/provider.h"

#include <QAbstractSocket>
#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class QWebSocket;

enum class SocketConnectionState { connected, connecting, disconnected };

// The link's timing. Tests shorten them; the defaults are the service's.
struct WebSocketIntervals {
    static constexpr std::chrono::milliseconds kHeartbeatInterval{20000};
    static constexpr std::chrono::seconds kStaleAfter{45};
    static constexpr std::chrono::milliseconds kReconnectDelay{5000};
    static constexpr std::chrono::milliseconds kHandshakeTimeout{10000};

    std::chrono::milliseconds heartbeat = kHeartbeatInterval;
    // Whole seconds of silence after which a signed-in link counts as dead (more than this).
    std::chrono::seconds staleAfter = kStaleAfter;
    std::chrono::milliseconds reconnectDelay = kReconnectDelay;
    // An opening (TCP, TLS and the upgrade) not done by then is given up and retried.
    std::chrono::milliseconds handshakeTimeout = kHandshakeTimeout;
};

// The one real-time link of the process: sign-in, heartbeat, staleness,
// reconnection until an explicit close, decryption, and one broadcast of
// every decoded event frame. It knows nothing of what the frames mean.
class WebSocketManager final : public QObject {
    Q_OBJECT
public:
    // Its times and timers are the process's Clock.
    explicit WebSocketManager(QUrl url, WebSocketIntervals intervals = {}, QObject *parent = nullptr);
    ~WebSocketManager() override;

    // Created at first use against AppEnv::wsUrl() with the standard intervals.
    [[nodiscard]] static WebSocketManager &instance();
    // Points the process-wide link at another one (tests); nullptr restores the default.
    static void installInstance(WebSocketManager *manager);

    // Our connect(bool) takes one argument; QObject's all take three or more.
    using QObject::connect;
    // Opens the link when a token is stored and the link is down, stale, or force is set.
    QCoro::Task<> connect(bool force = false);
    QCoro::Task<> ensureHealthyConnection();
    void close();
    void reconnect();
    // Held while the channel is still opening; dropped when there is no channel.
    void sendMessage(const QJsonObject &object);

    [[nodiscard]] StateProvider<SocketConnectionState> &statusNotifier() { return _status; }
    [[nodiscard]] bool isConnected() const { return _isConnected; }
    [[nodiscard]] bool isConnecting() const { return _isConnecting; }
    [[nodiscard]] bool isManualClose() const { return _isManualClose; }
    [[nodiscard]] bool isStale() const;
    [[nodiscard]] int devId() const { return _devId; }
    [[nodiscard]] qint64 lastFrameTime() const { return _lastFrameTime; }
    [[nodiscard]] bool isHeartbeatActive() const { return bool(_heartbeat); }
    [[nodiscard]] bool isReconnectPending() const { return bool(_reconnectTimer); }

    [[nodiscard]] const QString &currentUserId() const { return _currentUserId; }
    void setCurrentUserId(const QString &userId) { _currentUserId = userId; }

    std::function<void()> onAuthFailed;
    std::function<void()> onReconnected;

    // JSON text with "cmd" first and "data" second, as the service expects.
    [[nodiscard]] static QString frameText(const QJsonObject &object);

signals:
    // Every decoded frame other than the sign-in and heartbeat answers, in arrival order.
    void messageStream(const QJsonObject &frame);

private:
    void _open(const QString &token);
    void _sendLogin(const QString &token);
    void _send(const QString &text);
    void _flushPending();
    void _onMessage(const QString &text);
    void _onError(QAbstractSocket::SocketError error);
    void _onClose();
    void _endAttempt();
    void _closeInternal();
    void _notifyStatusChange();
    void _startHeartbeat();
    void _onHeartbeatTick();
    void _onReconnectTimer();
    void _onHandshakeTimeout(QWebSocket *channel);
    void _handleSignInAnswer(const QJsonObject &frame);

    QUrl _url;
    WebSocketIntervals _intervals;
    StateProvider<SocketConnectionState> _status{SocketConnectionState::disconnected};

    QPointer<QWebSocket> _channel;
    QStringList _pending; // frames written before the channel finished opening
    std::unique_ptr<ClockTimer> _heartbeat;
    std::unique_ptr<ClockTimer> _reconnectTimer;
    std::unique_ptr<ClockTimer> _handshake;

    bool _isConnected = false;
    bool _isConnecting = false;
    bool _isManualClose = false;
    // A channel is open or opening and its sign-in has not been answered yet.
    bool _awaitingSignIn = false;
    qint64 _lastFrameTime = 0;
    int _devId = 0;
    QString _currentUserId;
    // Bumped by every connect and close, so a connect that resumes after either gives up.
    quint64 _generation = 0;
};
