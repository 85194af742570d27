#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocketProtocol>

#include <functional>
#include <optional>

class QTcpServer;
class QWebSocket;
class QWebSocketServer;
class FakeHttpConnection;

// One request as the fake service received it (HTTP, or the handshake of a WebSocket link).
struct FakeRequest {
    QByteArray method;                     // as sent: "GET", "POST"
    QString path;                          // percent-decoded, without the query
    QByteArray rawPath;                    // the request target as on the wire, query included
    QUrlQuery query;                       // still percent-encoded; see queryValue()
    QHash<QByteArray, QByteArray> headers; // names lower-cased; a repeated field is joined with ", "
    QByteArray body;                       // chunked bodies arrive here joined
    int connection = 0;                    // serial of the HTTP link it came on, from 1: shows reuse

    [[nodiscard]] QByteArray header(const QByteArray &name) const;
    [[nodiscard]] bool hasHeader(const QByteArray &name) const;
    // Fully decoded; '+' stays '+', as QUrlQuery writes it.
    [[nodiscard]] QString queryValue(const QString &key) const;
    // The body as JSON, scalars included; Undefined when it is not JSON.
    [[nodiscard]] QJsonValue json() const;
    // The body as bare Base64 ciphertext under the test key, decrypted and parsed.
    [[nodiscard]] std::optional<QJsonValue> decryptedJson() const;
};
Q_DECLARE_METATYPE(FakeRequest)

// What a handler answers. Build one with the factories, then refine it with the with*() helpers.
struct FakeResponse {
    enum class Fault {
        None,
        Stall, // read the request, never answer, keep the link open
        Drop,  // close the link without a byte of response
    };
    enum class MessageKey { Message, Msg };

    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers; // in order; repeats allowed (Set-Cookie)
    QByteArray body;
    Fault fault = Fault::None;
    int delayMs = 0;

    // {"code", "data", "message"}: an empty message is left out, an Undefined data too.
    [[nodiscard]] static FakeResponse envelope(int code, const QJsonValue &data = QJsonValue::Null,
                                               const QString &message = {}, MessageKey key = MessageKey::Message);
    // An envelope whose "data" is the ciphertext of data's compact JSON text.
    [[nodiscard]] static FakeResponse encryptedEnvelope(int code, const QJsonValue &data, const QString &message = {});
    [[nodiscard]] static FakeResponse json(const QJsonValue &value, int status = 200);
    // The whole body is one Base64 ciphertext of value's compact JSON text.
    [[nodiscard]] static FakeResponse encryptedBody(const QJsonValue &value, int status = 200);
    [[nodiscard]] static FakeResponse text(
        const QByteArray &body, const QByteArray &contentType = QByteArrayLiteral("text/plain; charset=utf-8"),
        int status = 200);
    // A bare status, e.g. empty(503).
    [[nodiscard]] static FakeResponse empty(int status);
    [[nodiscard]] static FakeResponse stall();
    [[nodiscard]] static FakeResponse drop();

    // Answers (or drops) ms later on Clock (a test's ManualClock moves it); later requests
    // on the same link wait their turn.
    [[nodiscard]] FakeResponse withDelay(int ms) const;
    [[nodiscard]] FakeResponse withHeader(const QByteArray &name, const QByteArray &value) const;
};
Q_DECLARE_METATYPE(FakeResponse)

// The in-process service every network test talks to: HTTP/1.1 and WebSocket on 127.0.0.1,
// ephemeral ports, both listening once the constructor returns.
class FakeService final : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<FakeResponse(const FakeRequest &)>;
    using FrameHandler = std::function<void(QWebSocket *client, const QString &text)>;

    explicit FakeService(QObject *parent = nullptr);
    ~FakeService() override;

    [[nodiscard]] bool isListening() const;
    [[nodiscard]] QUrl httpUrl() const; // http://127.0.0.1:PORT
    [[nodiscard]] QUrl wsUrl() const;   // ws://127.0.0.1:PORT/im

    // Exact path (no query) beats a prefix; among prefixes the longest wins. Registering
    // the same method and path again replaces the handler. Unmatched requests get 404.
    void on(const QByteArray &method, const QString &path, Handler handler);
    void onPrefix(const QByteArray &method, const QString &prefix, Handler handler);

    [[nodiscard]] QList<FakeRequest> requests() const;
    [[nodiscard]] QList<FakeRequest> requestsTo(const QString &path) const;
    [[nodiscard]] int requestCount() const;
    [[nodiscard]] int requestCount(const QString &path) const;
    void clearRequests();

    [[nodiscard]] int clientCount() const;
    [[nodiscard]] QStringList receivedFrames() const;
    // Frames that are JSON objects, encrypted ones decrypted; anything else is skipped.
    [[nodiscard]] QList<QJsonObject> receivedJsonFrames() const;
    void clearFrames();
    // One entry per accepted link, in order.
    [[nodiscard]] QList<FakeRequest> wsRequests() const;
    [[nodiscard]] QStringList wsRequestPaths() const;

    void pushText(const QString &text);
    void pushFrame(const QJsonObject &frame);
    // Back to back in one write, so a client on loopback reads them together.
    void pushFrames(const QList<QJsonObject> &frames);
    void pushEncryptedFrame(const QJsonObject &frame);
    // To that link alone; one that has gone already is skipped.
    void pushTextTo(QWebSocket *client, const QString &text);
    // Runs on every received text frame, after it is recorded.
    void setFrameHandler(FrameHandler handler);
    // Closing handshake with code; abortClients() instead cuts the links like a lost network.
    void disconnectClients(QWebSocketProtocol::CloseCode code = QWebSocketProtocol::CloseCodeNormal);
    void abortClients();
    // Off: new links are refused at the TCP level, open ones stay. On again: same port.
    bool setAcceptWebSockets(bool accept);

    // Compact JSON text of value, encrypted with the test key, as Base64.
    [[nodiscard]] static QString encryptJson(const QJsonValue &value);
    [[nodiscard]] static std::optional<QJsonValue> decryptJson(const QString &base64);

signals:
    // Once the answer is chosen; a delayed one may still be on its way.
    void requestReceived(const FakeRequest &request);
    // Once the answer is due, just before it goes out (nowhere, when the client went).
    void answerDue(const FakeRequest &request);
    void clientConnected();
    void clientDisconnected();
    void textFrameReceived(const QString &text);
    // textFrameReceived and clientDisconnected naming the link, for fakes that keep links apart
    // (users, devices). The link of clientGone is on its way out: compare it, never use it.
    void textFrameReceivedFrom(QWebSocket *client, const QString &text);
    void clientGone(QWebSocket *client);

private:
    friend class FakeHttpConnection;

    struct PrefixRoute {
        QByteArray method;
        QString prefix;
        Handler handler;
    };

    void _acceptHttp();
    void _acceptWebSockets();
    void _onFrame(QWebSocket *client, const QString &text);
    void _onClientGone(QWebSocket *client);
    [[nodiscard]] FakeResponse _dispatch(const FakeRequest &request);

    QTcpServer *_http = nullptr;
    QWebSocketServer *_ws = nullptr;
    quint16 _wsPort = 0;
    int _httpConnections = 0;
    QHash<QPair<QByteArray, QString>, Handler> _exact;
    QList<PrefixRoute> _prefixes;
    QList<FakeRequest> _requests;
    QList<QWebSocket *> _clients;
    QStringList _frames;
    QList<FakeRequest> _wsRequests;
    FrameHandler _frameHandler;
};
