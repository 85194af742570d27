#include "core/network/web_socket_manager.h"

#include "core/common/app_env.h"
#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/common/frame_type.h"
#include "core/common/json_read.h"
#include "core/network/crypto_util.h"
#include "core/network/secure_storage_helper.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebSocket>

#include <chrono>

namespace {

const QString kComponent = QStringLiteral("WebSocket");

// A link whose close handshake never completes is still freed.
constexpr std::chrono::milliseconds kCloseGrace{3000};

// Counts suspend, so a link that slept through its heartbeat reads as stale on wake.
qint64 monotonicMs()
{
    return Clock::current().elapsed().count();
}

QString jsonText(const QJsonValue &value)
{
    return QString::fromUtf8(json::encode(value));
}

bool isNumber(const QJsonValue &value, double n)
{
    return value.isDouble() && value.toDouble() == n;
}

// Absent, null or 200; numeric text counts as its number, as everywhere on the wire.
bool isSignInSuccess(const QJsonObject &frame)
{
    const QJsonValue code = frame.value(QStringLiteral("code"));
    if (code.isUndefined() || code.isNull())
        return true;
    if (code.isDouble())
        return code.toDouble() == 200;
    return json::intOf(code) == 200;
}

// The payload member may carry ciphertext of any JSON value.
void decryptPayload(QJsonObject &frame)
{
    const QJsonValue encryptData = frame.value(QStringLiteral("encryptData"));
    const bool whole = !encryptData.isUndefined() && !encryptData.isNull();
    const QJsonValue payload = whole ? encryptData : frame.value(QStringLiteral("data"));
    if (!payload.isString())
        return;
    const QString cipher = payload.toString();
    if (cipher.isEmpty() || cipher.startsWith(u'{'))
        return;
    const QString plain = CryptoUtil::decryptAES(cipher);
    if (plain == cipher)
        return;
    const std::optional<QJsonValue> decoded = json::decode(plain.toUtf8());
    if (!decoded)
        return;
    if (whole) {
        if (decoded->isObject())
            frame = decoded->toObject();
    } else {
        frame.insert(QStringLiteral("data"), *decoded);
    }
}

} // namespace

WebSocketManager::WebSocketManager(QUrl url, WebSocketIntervals intervals, QObject *parent)
    : QObject(parent)
    , _url(std::move(url))
    , _intervals(intervals)
    , _lastFrameTime(monotonicMs())
    , _devId(int(QDateTime::currentMSecsSinceEpoch() % 1000000))
{
}

WebSocketManager::~WebSocketManager()
{
    // Quietly: nobody may hear of state changes from an object being destroyed.
    ++_generation;
    _isManualClose = true;
    _heartbeat.reset();
    _reconnectTimer.reset();
    if (_channel) {
        QObject::disconnect(_channel, nullptr, this, nullptr);
        _channel->abort();
        delete _channel.data();
    }
}

namespace {
WebSocketManager *&installedManager()
{
    static WebSocketManager *installed = nullptr;
    return installed;
}
} // namespace

WebSocketManager &WebSocketManager::instance()
{
    if (WebSocketManager *installed = installedManager())
        return *installed;
    static WebSocketManager manager(QUrl(AppEnv::wsUrl()));
    return manager;
}

void WebSocketManager::installInstance(WebSocketManager *manager)
{
    installedManager() = manager;
}

bool WebSocketManager::isStale() const
{
    if (!_isConnected)
        return false;
    const qint64 elapsedSeconds = (monotonicMs() - _lastFrameTime) / 1000;
    return elapsedSeconds > _intervals.staleAfter.count();
}

QCoro::Task<> WebSocketManager::connect(bool force)
{
    const quint64 generation = ++_generation;
    QPointer<WebSocketManager> self(this);
    const std::optional<QString> token = co_await SecureStorageHelper::getToken();
    // A close (sign-out) or a newer connect while the token was read wins.
    if (!self || generation != _generation)
        co_return;
    if (!token || token->isEmpty())
        co_return;

    _isManualClose = false;
    if (_isConnected && !isStale() && !force)
        co_return;
    // A second plain connect while a channel is opening or signing in would tear that attempt down.
    if (!force && !_isConnected && _channel && _awaitingSignIn)
        co_return;

    _notifyStatusChange();
    _closeInternal();
    _lastFrameTime = monotonicMs();
    _open(*token);
}

QCoro::Task<> WebSocketManager::ensureHealthyConnection()
{
    if (_isConnected && !isStale())
        co_return;
    co_await connect(true);
}

void WebSocketManager::_open(const QString &token)
{
    auto *channel = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    _channel = channel;
    _awaitingSignIn = true;
    // Every handler checks the channel is still ours: a replaced one may still be delivering.
    QObject::connect(channel, &QWebSocket::textMessageReceived, this, [this, channel](const QString &text) {
        if (channel == _channel)
            _onMessage(text);
    });
    QObject::connect(channel, &QWebSocket::binaryMessageReceived, this, [this, channel](const QByteArray &) {
        // Not an event, but proof the link is alive.
        if (channel == _channel)
            _lastFrameTime = monotonicMs();
    });
    QObject::connect(channel, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                     [this, channel](QAbstractSocket::SocketError error) {
                         if (channel == _channel)
                             _onError(error);
                     });
    QObject::connect(channel, &QWebSocket::disconnected, this, [this, channel]() {
        if (channel == _channel)
            _onClose();
    });
    QObject::connect(channel, &QWebSocket::connected, this, [this, channel]() {
        if (channel != _channel)
            return;
        _handshake.reset();
        _flushPending();
    });
    // A network that freezes during the upgrade would hold the request for minutes.
    _handshake = Clock::current().singleShot(_intervals.handshakeTimeout, [this, channel]() {
        _handshake.reset();
        _onHandshakeTimeout(channel);
    });

    debugLog(kComponent, QStringLiteral("opening link"));
    channel->open(_url);
    // At once: the channel holds the sign-in until it is open.
    if (channel == _channel)
        _sendLogin(token);
}

void WebSocketManager::_sendLogin(const QString &token)
{
    QJsonObject data;
    data.insert(QStringLiteral("accessToken"), token);
    data.insert(QStringLiteral("devId"), _devId);
    QJsonObject frame;
    frame.insert(QStringLiteral("cmd"), FrameCmd::signIn);
    frame.insert(QStringLiteral("data"), data);
    _send(frameText(frame));
}

void WebSocketManager::sendMessage(const QJsonObject &object)
{
    _send(frameText(object));
}

void WebSocketManager::_send(const QString &text)
{
    if (!_channel)
        return;
    switch (_channel->state()) {
    case QAbstractSocket::ConnectedState:
        _channel->sendTextMessage(text);
        return;
    case QAbstractSocket::UnconnectedState:
    case QAbstractSocket::ClosingState:
        return;
    default:
        _pending.append(text);
        return;
    }
}

void WebSocketManager::_flushPending()
{
    const QStringList pending = std::exchange(_pending, {});
    for (const QString &text : pending) {
        if (!_channel)
            return;
        _channel->sendTextMessage(text);
    }
}

QString WebSocketManager::frameText(const QJsonObject &object)
{
    QStringList keys;
    for (const char *first : {"cmd", "data"}) {
        if (object.contains(QLatin1String(first)))
            keys.append(QString::fromLatin1(first));
    }
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!keys.contains(it.key()))
            keys.append(it.key());
    }
    QString text = QStringLiteral("{");
    for (const QString &key : std::as_const(keys)) {
        if (text.size() > 1)
            text += u',';
        text += jsonText(QJsonValue(key)) + u':' + jsonText(object.value(key));
    }
    return text + u'}';
}

void WebSocketManager::_onMessage(const QString &text)
{
    _lastFrameTime = monotonicMs();

    QString wire = text;
    if (!wire.trimmed().isEmpty() && !wire.startsWith(u'{')) {
        const QString plain = CryptoUtil::decryptAES(wire);
        if (plain != wire)
            wire = plain;
    }
    const std::optional<QJsonValue> decoded = json::decode(wire.toUtf8());
    if (!decoded || !decoded->isObject())
        return;
    QJsonObject frame = decoded->toObject();
    decryptPayload(frame);

    const QJsonValue cmd = frame.value(QStringLiteral("cmd"));
    if (isNumber(cmd, FrameCmd::signIn)) {
        _handleSignInAnswer(frame);
        return;
    }
    if (isNumber(cmd, FrameCmd::heartbeat))
        return;
    emit messageStream(frame);
}

void WebSocketManager::_handleSignInAnswer(const QJsonObject &frame)
{
    _awaitingSignIn = false;
    if (isSignInSuccess(frame)) {
        debugLog(kComponent, QStringLiteral("signed in"));
        _isConnected = true;
        _isConnecting = false;
        _notifyStatusChange();
        _startHeartbeat();
        // A copy: the hook may replace itself.
        if (const auto hook = onReconnected)
            hook();
        return;
    }
    debugLog(kComponent, QStringLiteral("sign-in refused, code %1").arg(json::text(frame.value(QStringLiteral("code")))));
    _isConnected = false;
    _notifyStatusChange();
    _heartbeat.reset();
    if (const auto hook = onAuthFailed)
        hook();
}

void WebSocketManager::_startHeartbeat()
{
    _heartbeat = Clock::current().repeating(_intervals.heartbeat, [this]() { _onHeartbeatTick(); });
}

void WebSocketManager::_onHeartbeatTick()
{
    if (!_isConnected)
        return;
    if (isStale()) {
        debugLog(kComponent, QStringLiteral("link silent too long, reconnecting"));
        _isConnected = false;
        _notifyStatusChange();
        reconnect();
        return;
    }
    QJsonObject frame;
    frame.insert(QStringLiteral("cmd"), FrameCmd::heartbeat);
    frame.insert(QStringLiteral("data"), QJsonObject());
    sendMessage(frame);
}

void WebSocketManager::reconnect()
{
    if (_isManualClose)
        return;
    if (_isConnected && !isStale())
        return;
    _reconnectTimer.reset();
    _isConnecting = true;
    _notifyStatusChange();
    _reconnectTimer = Clock::current().singleShot(_intervals.reconnectDelay, [this]() {
        _reconnectTimer.reset();
        _onReconnectTimer();
    });
}

void WebSocketManager::_onReconnectTimer()
{
    if (_isManualClose)
        return;
    runDetached(connect(true), QStringLiteral("WebSocket reconnect"));
}

void WebSocketManager::_onHandshakeTimeout(QWebSocket *channel)
{
    if (channel != _channel || channel->state() == QAbstractSocket::ConnectedState)
        return;
    debugLog(kComponent, QStringLiteral("opening timed out"));
    _endAttempt();
    _closeInternal();
    if (!_isManualClose)
        reconnect();
}

void WebSocketManager::_onError(QAbstractSocket::SocketError error)
{
    // The error text carries the address; the code is enough.
    debugLog(kComponent, QStringLiteral("link error %1").arg(int(error)));
    _endAttempt();
    _isConnected = false;
    _awaitingSignIn = false;
    _notifyStatusChange();
    if (!_isManualClose)
        reconnect();
}

void WebSocketManager::_onClose()
{
    debugLog(kComponent, QStringLiteral("link ended"));
    _endAttempt();
    _isConnected = false;
    _awaitingSignIn = false;
    _notifyStatusChange();
    if (!_isManualClose)
        reconnect();
}

void WebSocketManager::_endAttempt()
{
    // A failed attempt is a loss the status listeners must hear, or a link that stays
    // unreachable would read "connecting" for ever. Its second report (an error, then the
    // end) finds the next attempt already scheduled and counts nothing.
    if (!_reconnectTimer)
        _isConnecting = false;
}

void WebSocketManager::_closeInternal()
{
    _handshake.reset();
    _isConnected = false;
    _awaitingSignIn = false;
    _notifyStatusChange();
    _pending.clear();
    QWebSocket *channel = _channel.data();
    _channel = nullptr;
    if (!channel)
        return;
    // Unsubscribe first, so this close reports no end and schedules nothing.
    QObject::disconnect(channel, nullptr, this, nullptr);
    QObject::connect(channel, &QWebSocket::disconnected, channel, &QObject::deleteLater);
    Clock::current().singleShot(kCloseGrace, channel, [channel]() { channel->deleteLater(); });
    // A close frame means nothing before the opening handshake has finished.
    if (channel->state() == QAbstractSocket::ConnectedState)
        channel->close(QWebSocketProtocol::CloseCodeNormal);
    else
        channel->abort();
}

void WebSocketManager::close()
{
    ++_generation;
    _isManualClose = true;
    _isConnecting = false;
    _reconnectTimer.reset();
    _heartbeat.reset();
    _closeInternal();
}

void WebSocketManager::_notifyStatusChange()
{
    const SocketConnectionState state = _isConnected    ? SocketConnectionState::connected
                                        : _isConnecting ? SocketConnectionState::connecting
                                                        : SocketConnectionState::disconnected;
    _status.setValue(state);
}
