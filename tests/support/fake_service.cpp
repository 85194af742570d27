/*
 * Runs an HTTP server and a WebSocket server on the loopback address and lets tests script both.
 * An accepted TCP socket is wrapped in a connection object that buffers bytes, parses requests out
 * of them, hands them to the service's dispatch and writes the handler's response back, in order
 * and optionally late. WebSocket links are kept in one client list; their text frames are logged,
 * given to the frame handler and then announced by signals. Handlers and signal listeners run
 * synchronously inside socket callbacks and may destroy objects there, which is why several loops
 * and emits are guarded by a QPointer.
 */
#include "support/fake_service.h"

#include "core/common/clock.h"
#include "core/common/json_read.h"
#include "core/network/crypto_util.h"
#include "support/test_key.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

// A head larger than this is a client gone wrong, not a request worth waiting for.
constexpr qsizetype kMaxHeadBytes = 64 * 1024;

// A status without an entry still gets a phrase, so the status line keeps its three parts: 418
// goes out as "418 Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

// Only the stored names are lowered, so lowerName has to be passed in lower case or nothing
// matches.
bool hasHeaderNamed(const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &lowerName)
{
    for (const auto &[name, value] : headers) {
        if (name.toLower() == lowerName)
            return true;
    }
    return false;
}

// Compares whole list elements, with token given in lower case: "Keep-Alive, Upgrade" lists
// "keep-alive", but "closed" does not list "close". An empty value lists no such token.
bool listsToken(const QByteArray &value, const QByteArray &token)
{
    for (const QByteArray &part : value.split(',')) {
        if (part.trimmed().toLower() == token)
            return true;
    }
    return false;
}

// The 404 is both the HTTP status and the body's "code", and the message names the method and
// path, so a forgotten route shows up in the client's own error.
FakeResponse notFound(const FakeRequest &request)
{
    const QString message =
        QStringLiteral("no fake handler for %1 %2").arg(QString::fromLatin1(request.method), request.path);
    return FakeResponse::json(QJsonObject{{QStringLiteral("code"), 404}, {QStringLiteral("message"), message}}, 404);
}

} // namespace

// ---- FakeRequest

QByteArray FakeRequest::header(const QByteArray &name) const
{
    // Keys are stored in lower case, by the request parser and by the WebSocket handshake record
    // alike, so lowering the name here makes the lookup case-insensitive.
    return headers.value(name.toLower());
}

bool FakeRequest::hasHeader(const QByteArray &name) const
{
    return headers.contains(name.toLower());
}

// Percent escapes are fully decoded, but a "+" stays a plus sign, as QUrlQuery does not read it as
// a space.
QString FakeRequest::queryValue(const QString &key) const
{
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

// A body that does not decode gives Undefined, which keeps it distinct from a body that is the
// JSON text null.
QJsonValue FakeRequest::json() const
{
    return json::decode(body).value_or(QJsonValue(QJsonValue::Undefined));
}

std::optional<QJsonValue> FakeRequest::decryptedJson() const
{
    return FakeService::decryptJson(QString::fromLatin1(body.trimmed()));
}

// ---- FakeResponse

FakeResponse FakeResponse::envelope(int code, const QJsonValue &data, const QString &message, MessageKey key)
{
    QJsonObject object{{QStringLiteral("code"), code}};
    // Undefined leaves the "data" key out, while a JSON null is written as "data": null; callers
    // choose between the two forms this way.
    if (!data.isUndefined())
        object.insert(QStringLiteral("data"), data);
    if (!message.isEmpty())
        object.insert(key == MessageKey::Msg ? QStringLiteral("msg") : QStringLiteral("message"), message);
    return json(object);
}

// Only "data" is encrypted, as a string; code and message stay readable.
FakeResponse FakeResponse::encryptedEnvelope(int code, const QJsonValue &data, const QString &message)
{
    return envelope(code, FakeService::encryptJson(data), message);
}

FakeResponse FakeResponse::json(const QJsonValue &value, int status)
{
    return text(json::encode(value), QByteArrayLiteral("application/json; charset=utf-8"), status);
}

// Here the whole body is the cipher text, hence text/plain rather than JSON; decryptedJson() is
// the counterpart for requests.
FakeResponse FakeResponse::encryptedBody(const QJsonValue &value, int status)
{
    return text(FakeService::encryptJson(value).toLatin1(), QByteArrayLiteral("text/plain; charset=utf-8"), status);
}

// The other body-carrying builders end up here. An empty contentType leaves the header out;
// Content-Length is added only when the response is written.
FakeResponse FakeResponse::text(const QByteArray &body, const QByteArray &contentType, int status)
{
    FakeResponse response;
    response.status = status;
    response.body = body;
    if (!contentType.isEmpty())
        response.headers.append({QByteArrayLiteral("Content-Type"), contentType});
    return response;
}

FakeResponse FakeResponse::empty(int status)
{
    FakeResponse response;
    response.status = status;
    return response;
}

// The connection stays open without an answer, and later requests on it are held back too. A delay
// set on such a response has no effect, as the stall is checked first.
FakeResponse FakeResponse::stall()
{
    FakeResponse response;
    response.fault = Fault::Stall;
    return response;
}

// The socket is aborted at the moment the answer would have been written, so withDelay() moves the
// break to later.
FakeResponse FakeResponse::drop()
{
    FakeResponse response;
    response.fault = Fault::Drop;
    return response;
}

// Works on a copy, so one response can be kept and reused with different delays.
FakeResponse FakeResponse::withDelay(int ms) const
{
    FakeResponse copy = *this;
    copy.delayMs = ms;
    return copy;
}

// Appends without replacing: giving the same name twice sends two header lines.
FakeResponse FakeResponse::withHeader(const QByteArray &name, const QByteArray &value) const
{
    FakeResponse copy = *this;
    copy.headers.append({name, value});
    return copy;
}

// ---- one HTTP connection

class FakeHttpConnection final : public QObject {
    Q_OBJECT

public:
    FakeHttpConnection(QTcpSocket *socket, FakeService *service, int serial)
        : QObject(service)
        , _socket(socket)
        , _service(service)
        , _serial(serial)
    {
        // The server parents a pending socket to itself; taking it over ties its lifetime to this
        // connection.
        _socket->setParent(this);
        connect(_socket, &QTcpSocket::readyRead, this, &FakeHttpConnection::_onReadyRead);
        connect(_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        // Bytes may have arrived before readyRead was connected, and no further signal would
        // announce them. The zero timer postpones the read until construction is over.
        if (_socket->bytesAvailable() > 0)
            QTimer::singleShot(0, this, &FakeHttpConnection::_onReadyRead);
    }

    // Quietly, so nothing calls back into a service that is going away.
    void shutdown()
    {
        _socket->disconnect(this);
        _socket->abort();
    }

private:
    // Incomplete means wait for more bytes, and the buffer is then left as it is; Malformed ends
    // the connection with a 400.
    enum class ParseState { Incomplete, Complete, Malformed };

    struct Parsed {
        ParseState state = ParseState::Incomplete;
        FakeRequest request;
        // Bytes to cut from the front of the buffer, including stray line breaks before the
        // request; meaningful only when Complete.
        qsizetype consumed = 0;
        // True once the headers are parsed, even if the body is still missing; that is the state
        // in which a client may be waiting for "100 Continue".
        bool headComplete = false;
        bool keepAlive = true;
    };

    void _onReadyRead()
    {
        _buffer += _socket->readAll();
        _process();
    }

    // Answers buffered requests one after the other, so pipelined ones keep their order. It stops
    // while an answer is outstanding and is called again when more bytes arrive or a delayed
    // answer has gone out.
    void _process()
    {
        // Handling a request may delete this connection; self is tested first in the loop
        // condition so that no member is read after that.
        QPointer<FakeHttpConnection> self(this);
        while (self && !_busy && !_closing && _socket->state() == QAbstractSocket::ConnectedState) {
            Parsed parsed = _parse();
            if (parsed.state == ParseState::Malformed) {
                _write(FakeResponse::text("malformed request", "text/plain", 400), {}, false);
                return;
            }
            if (parsed.state == ParseState::Incomplete) {
                // A client that sent "Expect: 100-continue" holds its body until told to go on.
                // The flag limits this to once per request, since the same head is parsed again
                // with each arrival.
                if (parsed.headComplete && !_continueSent
                    && parsed.request.header("expect").toLower() == "100-continue") {
                    _continueSent = true;
                    _socket->write("HTTP/1.1 100 Continue\r\n\r\n");
                }
                return;
            }
            // The request now lives in the local parsed, so neither cutting the buffer nor losing
            // this connection invalidates the reference passed on.
            _buffer.remove(0, parsed.consumed);
            _continueSent = false;
            _handle(parsed.request, parsed.keepAlive);
        }
    }

    // The handler runs as soon as the request is complete; a delay postpones only the writing.
    // Listeners of requestReceived therefore hear of a delayed or stalled request before its
    // answer, but of an immediate one after it was written.
    void _handle(const FakeRequest &request, bool keepAlive)
    {
        const FakeResponse response = _service->_dispatch(request);
        if (response.fault == FakeResponse::Fault::Stall) {
            // Nothing resets this for a stall, so the connection handles no further request until
            // it is closed.
            _busy = true;
        } else if (response.delayMs > 0) {
            _busy = true;
            // The wait is counted by Clock::current(), not by a timer of this class, so it follows
            // whichever clock is installed.
            Clock::current().singleShot(std::chrono::milliseconds(response.delayMs), this,
                                        [this, response, request, keepAlive]() {
                                            // Cleared before _process(), whose loop would
                                            // otherwise stop at once. If two requests arrive
                                            // together and the first has delayMs 200, the second
                                            // is dispatched only from here, after the first
                                            // answer.
                                            _busy = false;
                                            _respond(response, request, keepAlive);
                                            _process();
                                        });
        } else {
            _respond(response, request, keepAlive);
        }
        // Last, so a listener may even destroy the service.
        emit _service->requestReceived(request);
    }

    void _respond(const FakeResponse &response, const FakeRequest &request, bool keepAlive)
    {
        emit _service->answerDue(request);
        // The client may have hung up during the delay, in which case the answer is discarded.
        if (_socket->state() != QAbstractSocket::ConnectedState)
            return;
        if (response.fault == FakeResponse::Fault::Drop) {
            _closing = true;
            _socket->abort();
            return;
        }
        // Either side can end the connection: the request through its version and Connection
        // header, or the handler by adding "Connection: close" to the response.
        bool close = !keepAlive;
        for (const auto &[name, value] : response.headers) {
            if (name.toLower() == "connection" && listsToken(value, "close"))
                close = true;
        }
        _write(response, request.method, !close);
    }

    void _write(const FakeResponse &response, const QByteArray &method, bool keepAlive)
    {
        // Headers set by the handler win: Content-Length and Connection are added only if missing,
        // so a test can send a length of its own choosing.
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status);
        out += "\r\n";
        for (const auto &[name, value] : response.headers)
            out += name + ": " + value + "\r\n";
        // 1xx and 204 answers carry neither a body nor a generated length. A HEAD answer does get
        // the length of the body it leaves out.
        const bool bodyless = response.status < 200 || response.status == 204;
        if (!bodyless && !hasHeaderNamed(response.headers, "content-length"))
            out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        if (!keepAlive && !hasHeaderNamed(response.headers, "connection"))
            out += "Connection: close\r\n";
        out += "\r\n";
        if (!bodyless && method != "HEAD")
            out += response.body;
        _socket->write(out);
        if (!keepAlive) {
            _closing = true;
            // Unlike abort(), this lets the bytes just written go out before the socket closes.
            _socket->disconnectFromHost();
        }
    }

    // Stateless over the buffer: each call starts at the front, so split arrivals need no bookkeeping.
    [[nodiscard]] Parsed _parse() const
    {
        // The state starts as Incomplete, so the plain returns of out below mean that more bytes
        // are needed.
        Parsed out;
        qsizetype start = 0;
        // Stray CRLFs between requests are allowed.
        while (start < _buffer.size() && (_buffer.at(start) == '\r' || _buffer.at(start) == '\n'))
            ++start;
        // Searched from start, as leading line breaks could otherwise pass for the end of a head.
        const qsizetype headEnd = _buffer.indexOf("\r\n\r\n", start);
        if (headEnd < 0) {
            // The limit applies only while the end of the head has not been found; body size is
            // not limited by it.
            if (_buffer.size() - start > kMaxHeadBytes)
                out.state = ParseState::Malformed;
            return out;
        }
        // Splitting at the line feed leaves a carriage return on the lines, which trimmed()
        // removes.
        const QList<QByteArray> lines = _buffer.mid(start, headEnd - start).split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        // Empty parts are kept by split, so a doubled space in "GET  /a HTTP/1.1" gives four parts
        // and counts as malformed.
        if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1.")) {
            out.state = ParseState::Malformed;
            return out;
        }
        FakeRequest &request = out.request;
        request.connection = _serial;
        request.method = requestLine.at(0);
        request.rawPath = requestLine.at(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            // Rejects a line without a colon (-1) as well as one with an empty name (0).
            if (colon <= 0) {
                out.state = ParseState::Malformed;
                return out;
            }
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            // Repeated headers are joined in order: "Accept: a" and "Accept: b" become "a, b". Two
            // Content-Length lines thus become a text that is no number, and the request is
            // malformed.
            auto it = request.headers.find(name);
            if (it == request.headers.end())
                request.headers.insert(name, value);
            else
                *it += ", " + value;
        }

        QByteArray target = request.rawPath;
        // Absolute form, as sent through a proxy.
        if (const qsizetype scheme = target.indexOf("://"); scheme > 0 && !target.startsWith('/')) {
            const qsizetype slash = target.indexOf('/', scheme + 3);
            target = slash < 0 ? QByteArray("/") : target.mid(slash);
        }
        // Split before decoding, so an escaped question mark stays in the path: "/a%3Fb?c=1" gives
        // path "/a?b" and query "c=1".
        const qsizetype question = target.indexOf('?');
        request.path = QUrl::fromPercentEncoding(question < 0 ? target : target.left(question));
        if (question >= 0)
            request.query = QUrlQuery(QString::fromUtf8(target.mid(question + 1)));

        const QByteArray connection = request.header("connection");
        // HTTP/1.0 closes unless keep-alive is asked for; later versions stay open unless close
        // is.
        out.keepAlive = requestLine.at(2) == "HTTP/1.0" ? listsToken(connection, "keep-alive")
                                                        : !listsToken(connection, "close");
        out.headComplete = true;

        // Skips the four bytes of the blank line. Chunked encoding takes precedence over a
        // Content-Length, and with neither header the body is empty.
        qsizetype pos = headEnd + 4;
        if (listsToken(request.header("transfer-encoding"), "chunked")) {
            for (;;) {
                const qsizetype lineEnd = _buffer.indexOf("\r\n", pos);
                if (lineEnd < 0)
                    return out;
                QByteArray sizeText = _buffer.mid(pos, lineEnd - pos);
                // Drops a chunk extension before the size is read as hexadecimal: "1A;x=1" means
                // 26 bytes.
                if (const qsizetype ext = sizeText.indexOf(';'); ext >= 0)
                    sizeText.truncate(ext);
                bool ok = false;
                const qlonglong size = sizeText.trimmed().toLongLong(&ok, 16);
                if (!ok || size < 0) {
                    out.state = ParseState::Malformed;
                    return out;
                }
                pos = lineEnd + 2;
                if (size == 0)
                    break;
                // The 2 stands for the line break that follows the chunk's data. With size 10 and
                // pos at 100, the buffer must hold 112 bytes before the chunk is taken.
                if (_buffer.size() < pos + size + 2)
                    return out;
                if (_buffer.mid(pos + size, 2) != "\r\n") {
                    out.state = ParseState::Malformed;
                    return out;
                }
                request.body += _buffer.mid(pos, size);
                pos += size + 2;
            }
            // Trailer fields, if any, up to the empty line.
            for (;;) {
                const qsizetype lineEnd = _buffer.indexOf("\r\n", pos);
                if (lineEnd < 0)
                    return out;
                // A line break right at pos is the empty line that ends the request; other lines
                // are skipped and do not reach request.headers.
                const bool last = lineEnd == pos;
                pos = lineEnd + 2;
                if (last)
                    break;
            }
        } else if (request.hasHeader("content-length")) {
            bool ok = false;
            const qlonglong length = request.header("content-length").toLongLong(&ok);
            if (!ok || length < 0) {
                out.state = ParseState::Malformed;
                return out;
            }
            if (_buffer.size() < pos + length)
                return out;
            request.body = _buffer.mid(pos, length);
            pos += length;
        }
        // pos is an offset from the start of the buffer, so stray line breaks skipped at the front
        // are counted in.
        out.consumed = pos;
        out.state = ParseState::Complete;
        return out;
    }

    QTcpSocket *_socket;
    FakeService *_service;
    int _serial;
    // Received bytes not yet taken by a complete request; its front is where the next parse
    // begins.
    QByteArray _buffer;
    bool _busy = false;    // a delayed or stalled answer holds later requests back
    // Set once the socket is being closed and not reset, so requests still in the buffer are
    // ignored.
    bool _closing = false;
    bool _continueSent = false;
};

// ---- FakeService

FakeService::FakeService(QObject *parent)
    : QObject(parent)
    , _http(new QTcpServer(this))
    , _ws(new QWebSocketServer(QStringLiteral("orvane-fake"), QWebSocketServer::NonSecureMode, this))
{
    connect(_http, &QTcpServer::newConnection, this, &FakeService::_acceptHttp);
    connect(_ws, &QWebSocketServer::newConnection, this, &FakeService::_acceptWebSockets);
    // Port 0 lets the system pick a free one, so several services can run side by side.
    if (!_http->listen(QHostAddress::LocalHost, 0))
        qWarning("FakeService: HTTP listen failed: %s", qPrintable(_http->errorString()));
    if (_ws->listen(QHostAddress::LocalHost, 0))
        _wsPort = _ws->serverPort();
    else
        qWarning("FakeService: WebSocket listen failed: %s", qPrintable(_ws->errorString()));
}

// Connections and clients are deleted here rather than left to QObject's child cleanup, which
// would run after this class's members are gone while their callbacks still refer to the service.
FakeService::~FakeService()
{
    _http->close();
    _ws->close();
    for (FakeHttpConnection *connection : findChildren<FakeHttpConnection *>(Qt::FindDirectChildrenOnly)) {
        connection->shutdown();
        delete connection;
    }
    // The list is emptied and the signals are cut before abort(), so _onClientGone() does not run
    // for these clients.
    for (QWebSocket *client : std::exchange(_clients, {})) {
        client->disconnect(this);
        client->abort();
        delete client;
    }
}

bool FakeService::isListening() const
{
    return _http->isListening() && _ws->isListening();
}

QUrl FakeService::httpUrl() const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(_http->serverPort());
    return url;
}

// The "/im" path is only what clients are given; links are accepted on other paths too, and
// wsRequestPaths() tells which was used.
QUrl FakeService::wsUrl() const
{
    QUrl url;
    url.setScheme(QStringLiteral("ws"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(_wsPort);
    url.setPath(QStringLiteral("/im"));
    return url;
}

// Matches the decoded path without its query; registering the same method and path again puts the
// new handler in place of the old one.
void FakeService::on(const QByteArray &method, const QString &path, Handler handler)
{
    _exact.insert({method.toUpper(), path}, std::move(handler));
}

void FakeService::onPrefix(const QByteArray &method, const QString &prefix, Handler handler)
{
    // Methods are kept in upper case, as _dispatch() compares them that way. An existing route for
    // the same method and prefix gets the new handler, so the list holds no duplicates.
    const QByteArray upper = method.toUpper();
    for (PrefixRoute &route : _prefixes) {
        if (route.method == upper && route.prefix == prefix) {
            route.handler = std::move(handler);
            return;
        }
    }
    _prefixes.append({upper, prefix, std::move(handler)});
}

QList<FakeRequest> FakeService::requests() const
{
    return _requests;
}

QList<FakeRequest> FakeService::requestsTo(const QString &path) const
{
    QList<FakeRequest> matching;
    for (const FakeRequest &request : _requests) {
        // Compares the decoded path without the query, so "/a?x=1" is found under "/a".
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

int FakeService::requestCount() const
{
    return int(_requests.size());
}

int FakeService::requestCount(const QString &path) const
{
    return int(std::count_if(_requests.cbegin(), _requests.cend(),
                             [&path](const FakeRequest &request) { return request.path == path; }));
}

void FakeService::clearRequests()
{
    _requests.clear();
}

FakeResponse FakeService::_dispatch(const FakeRequest &request)
{
    // Recorded before routing, so requests without a handler show up in the log and the counts
    // too.
    _requests.append(request);
    // The handler is a copy, here and in the prefix loop, so it stays valid if it registers other
    // routes while it runs.
    Handler handler = _exact.value({request.method.toUpper(), request.path});
    if (!handler) {
        // An exact route wins; otherwise the longest matching prefix does, whatever the
        // registration order: "/a/b/c" goes to "/a/b/" rather than "/a/". Starting at -1 lets an
        // empty prefix, of length 0, serve as a catch-all.
        qsizetype best = -1;
        for (const PrefixRoute &route : std::as_const(_prefixes)) {
            if (route.method == request.method.toUpper() && request.path.startsWith(route.prefix)
                && route.prefix.size() > best) {
                best = route.prefix.size();
                handler = route.handler;
            }
        }
    }
    if (!handler)
        return notFound(request);
    // A throwing handler is a broken test; answer so the client does not hang on it.
    try {
        return handler(request);
    } catch (const std::exception &e) {
        qWarning("FakeService: handler for %s threw: %s", qPrintable(request.path), e.what());
    } catch (...) {
        qWarning("FakeService: handler for %s threw", qPrintable(request.path));
    }
    return FakeResponse::text("handler failed", "text/plain", 500);
}

void FakeService::_acceptHttp()
{
    // Takes in whatever is pending, as one signal may stand for several sockets. Requests sharing
    // a connection carry the same serial, which lets a test see whether the client reused it.
    while (QTcpSocket *socket = _http->nextPendingConnection())
        new FakeHttpConnection(socket, this, ++_httpConnections);
}

void FakeService::_acceptWebSockets()
{
    while (QWebSocket *client = _ws->nextPendingConnection()) {
        client->setParent(this);
        _clients.append(client);

        // The handshake is recorded in the form of a request but kept in its own list: it does not
        // pass through _dispatch() or count in requestCount().
        FakeRequest handshake;
        handshake.method = QByteArrayLiteral("GET");
        const QUrl url = client->requestUrl();
        handshake.path = url.path(QUrl::FullyDecoded);
        handshake.rawPath = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
        handshake.query = QUrlQuery(url);
        const QNetworkRequest request = client->request();
        for (const QByteArray &name : request.rawHeaderList())
            handshake.headers.insert(name.toLower(), request.rawHeader(name));
        _wsRequests.append(handshake);

        connect(client, &QWebSocket::textMessageReceived, this,
                [this, client](const QString &text) { _onFrame(client, text); });
        connect(client, &QWebSocket::disconnected, this, [this, client]() { _onClientGone(client); });
        // Emitted after the client is listed and its signals are connected, so a listener can push
        // to it right away.
        emit clientConnected();
    }
}

// The frame is logged first, so the handler already finds it in receivedFrames(). The handler runs
// before the signals, and either may destroy the service, hence the check before each emit.
void FakeService::_onFrame(QWebSocket *client, const QString &text)
{
    _frames.append(text);
    QPointer<FakeService> self(this);
    if (_frameHandler)
        _frameHandler(client, text);
    if (self)
        emit textFrameReceived(text);
    if (self)
        emit textFrameReceivedFrom(client, text);
}

void FakeService::_onClientGone(QWebSocket *client)
{
    // Only the first report for a client gets through; a client no longer in the list is ignored.
    if (!_clients.removeOne(client))
        return;
    // Later: this runs inside the socket's own signal.
    client->deleteLater();
    QPointer<FakeService> self(this);
    emit clientDisconnected();
    if (self)
        emit clientGone(client);
}

int FakeService::clientCount() const
{
    return int(_clients.size());
}

QStringList FakeService::receivedFrames() const
{
    return _frames;
}

QList<QJsonObject> FakeService::receivedJsonFrames() const
{
    QList<QJsonObject> objects;
    for (const QString &frame : _frames) {
        // Tries plain JSON first and then decryption. Frames that are neither, or hold no object,
        // are skipped, so the result can be shorter than receivedFrames() and its indexes need not
        // match.
        std::optional<QJsonValue> value = json::decode(frame.toUtf8());
        if (!value)
            value = decryptJson(frame.trimmed());
        if (value && value->isObject())
            objects.append(value->toObject());
    }
    return objects;
}

void FakeService::clearFrames()
{
    _frames.clear();
}

QList<FakeRequest> FakeService::wsRequests() const
{
    return _wsRequests;
}

QStringList FakeService::wsRequestPaths() const
{
    QStringList paths;
    for (const FakeRequest &request : _wsRequests)
        paths.append(request.path);
    return paths;
}

void FakeService::pushText(const QString &text)
{
    for (QWebSocket *client : std::as_const(_clients))
        client->sendTextMessage(text);
}

void FakeService::pushFrame(const QJsonObject &frame)
{
    pushText(QString::fromUtf8(json::encode(frame)));
}

void FakeService::pushFrames(const QList<QJsonObject> &frames)
{
    // One client gets the whole batch, in order, before the next client's turn; flush() then hands
    // the buffered bytes to the socket without waiting for the event loop.
    for (QWebSocket *client : std::as_const(_clients)) {
        for (const QJsonObject &frame : frames)
            client->sendTextMessage(QString::fromUtf8(json::encode(frame)));
        client->flush();
    }
}

void FakeService::pushEncryptedFrame(const QJsonObject &frame)
{
    pushText(encryptJson(frame));
}

void FakeService::pushTextTo(QWebSocket *client, const QString &text)
{
    // Compares the pointer without following it, so a push to a link that has already gone does
    // nothing.
    if (_clients.contains(client))
        client->sendTextMessage(text);
}

// There is one handler at a time; an empty one turns handling off, while logging and signals go
// on.
void FakeService::setFrameHandler(FrameHandler handler)
{
    _frameHandler = std::move(handler);
}

// Closes with the WebSocket closing handshake and the given code; abortClients() breaks the links
// without one.
void FakeService::disconnectClients(QWebSocketProtocol::CloseCode code)
{
    // A copy: a close may report the link gone while we iterate.
    const QList<QWebSocket *> clients = _clients;
    for (QWebSocket *client : clients)
        client->close(code);
}

void FakeService::abortClients()
{
    const QList<QWebSocket *> clients = _clients;
    for (QWebSocket *client : clients)
        client->abort();
}

// Refusing stops only the listening; links already in _clients are not touched. Accepting again
// reuses the first port, so wsUrl() stays valid, and returns false if that port cannot be bound.
bool FakeService::setAcceptWebSockets(bool accept)
{
    if (!accept) {
        _ws->close();
        return true;
    }
    return _ws->isListening() || _ws->listen(QHostAddress::LocalHost, _wsPort);
}

// A failed encryption comes out as an empty string instead of an error.
QString FakeService::encryptJson(const QJsonValue &value)
{
    return CryptoUtil::encryptWith(testkey::material(), QString::fromUtf8(json::encode(value))).value_or(QString());
}

// Gives nullopt both when the text cannot be decrypted and when the plain text is not JSON.
std::optional<QJsonValue> FakeService::decryptJson(const QString &base64)
{
    const std::optional<QString> plain = CryptoUtil::decryptWith(testkey::material(), base64);
    if (!plain)
        return std::nullopt;
    return json::decode(plain->toUtf8());
}

#include "fake_service.moc"
