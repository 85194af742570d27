/*
 * Sends a REST request through the interceptor chain and one network reply, as coroutines. Request
 * stages run first, then _sendOnce builds the request, waits for the reply and turns it into an
 * HttpResponse or an HttpTransportError; response stages or error stages follow. A ReplyWatch
 * attached to each reply applies the phase time-outs and records which one struck. Since the
 * transport can be destroyed during any wait, members may be touched after a co_await only once
 * the guarding pointer has been checked.
 */
#include "core/network/http_transport.h"

#include "core/common/app_env.h"
#include "core/common/debug_print.h"
#include "core/common/json_read.h"
#include "core/common/signal_wait.h"
#include "core/network/crypto_interceptor.h"
#include "core/network/envelope_interceptor.h"
#include "core/network/http_client_factory.h"

#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

namespace {

// Holds the process-wide transport. The local static is created on first use, which avoids
// depending on initialisation order between source files.
std::unique_ptr<HttpTransport> &instanceSlot()
{
    static std::unique_ptr<HttpTransport> slot;
    return slot;
}

// Keys and values are encoded separately, so their own separators cannot split the query: a = "x
// y" and b = "1&2" give a=x%20y&b=1%262.
QByteArray encodeQuery(const QueryParams &params)
{
    QByteArray out;
    for (const auto &[key, value] : params) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

// Follows one reply through its phases and enforces the time-outs the way
// the service's clients expect: connect, then send, then receive, each timer
// restarted by progress in its phase.
class ReplyWatch final : public QObject {
    Q_OBJECT
public:
    // The order of the enumerators matters: _enter compares them to refuse a step backwards.
    enum class Phase { connecting, sending, receiving };

    // The reply is the parent, so the watch and its timer go with it and _reply stays valid for
    // the watch's lifetime. The connect timer starts at once.
    ReplyWatch(QNetworkReply *reply, std::chrono::milliseconds connect, std::chrono::milliseconds send,
               std::chrono::milliseconds receive, std::function<void(qint64, qint64)> onProgress)
        : QObject(reply)
        , _reply(reply)
        , _connect(connect)
        , _send(send)
        , _receive(receive)
        , _onProgress(std::move(onProgress))
    {
        _timer.setSingleShot(true);
        QObject::connect(&_timer, &QTimer::timeout, this, &ReplyWatch::_expired);
        QObject::connect(reply, &QNetworkReply::uploadProgress, this, &ReplyWatch::_uploaded);
        // Whichever of these signals comes first moves the watch to receiving; each later one
        // restarts the receive timer. A slow download is therefore not cut off as long as data
        // keeps arriving within the interval.
        QObject::connect(reply, &QNetworkReply::requestSent, this, [this]() { _enter(Phase::receiving); });
        QObject::connect(reply, &QNetworkReply::metaDataChanged, this, [this]() { _enter(Phase::receiving); });
        QObject::connect(reply, &QNetworkReply::downloadProgress, this, [this]() { _enter(Phase::receiving); });
        QObject::connect(reply, &QNetworkReply::readyRead, this, [this]() { _enter(Phase::receiving); });
        // A timer left running past the end could record a time-out for a reply that had already
        // finished.
        QObject::connect(reply, &QNetworkReply::finished, &_timer, &QTimer::stop);
        _arm(_connect);
    }

    // Which time-out ended the reply, when one did.
    [[nodiscard]] std::optional<HttpTransportError::Kind> expiredKind() const { return _expiredKind; }

private:
    void _arm(std::chrono::milliseconds interval)
    {
        // Zero means no limit, and the stop is needed because the previous phase's timer may still
        // be running. With the default send time-out of 0, entering the sending phase switches off
        // the connect timer and leaves no limit until receiving begins.
        if (interval.count() > 0)
            _timer.start(interval);
        else
            _timer.stop();
    }

    void _enter(Phase phase)
    {
        // Progress within a phase restarts its timer; phases never go back.
        if (phase < _phase)
            return;
        _phase = phase;
        _arm(phase == Phase::sending ? _send : _receive);
    }

    // With 40 of 100 bytes sent the phase is sending; at 100 of 100 it becomes receiving. A report
    // with nothing sent changes no phase, and an unknown total, which Qt gives as -1, is not
    // passed to the progress callback.
    void _uploaded(qint64 sent, qint64 total)
    {
        if (_onProgress && total > 0)
            _onProgress(sent, total);
        if (sent > 0)
            _enter(sent >= total && total > 0 ? Phase::receiving : Phase::sending);
    }

    void _expired()
    {
        // The kind is stored before abort(), because aborting finishes the reply and _sendOnce
        // then reads expiredKind() to tell a time-out from a cancel.
        switch (_phase) {
        case Phase::connecting:
            _expiredKind = HttpTransportError::Kind::connectTimeout;
            break;
        case Phase::sending:
            _expiredKind = HttpTransportError::Kind::sendTimeout;
            break;
        case Phase::receiving:
            _expiredKind = HttpTransportError::Kind::receiveTimeout;
            break;
        }
        _reply->abort();
    }

    QNetworkReply *_reply;
    std::chrono::milliseconds _connect;
    std::chrono::milliseconds _send;
    std::chrono::milliseconds _receive;
    std::function<void(qint64, qint64)> _onProgress;
    QTimer _timer;
    Phase _phase = Phase::connecting;
    std::optional<HttpTransportError::Kind> _expiredKind;
};

// Maps Qt's codes to the coarser kinds. A refused TLS handshake and a proxy time-out count as
// connection errors here, yet isConnectionLoss leaves both out.
HttpTransportError::Kind kindOf(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::TimeoutError:
        return HttpTransportError::Kind::connectTimeout;
    case QNetworkReply::OperationCanceledError:
        return HttpTransportError::Kind::cancel;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return HttpTransportError::Kind::connectionError;
    default:
        return HttpTransportError::Kind::unknown;
    }
}

// Failures of the link itself, as opposed to time-outs, cancels and refused certificates.
bool isConnectionLoss(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
        return true;
    default:
        return false;
    }
}

// Builds the failure with status 0, so hasResponse() is false, and with the numeric Qt code as its
// only detail.
HttpTransportError noAnswer(QNetworkReply::NetworkError error)
{
    HttpTransportError failure(kindOf(error), 0, {}, QStringLiteral("网络错误 (%1)").arg(int(error)));
    if (isConnectionLoss(error))
        failure.markConnectionLost();
    return failure;
}

} // namespace

HttpTransport::HttpTransport(HttpTransportConfig config, QObject *parent)
    : QObject(parent)
    , _config(std::move(config))
    , _nam(HttpClientFactory::create(this))
{
    // The order is significant: the envelope stage must reduce the answer to its data member
    // before the encryption stage tries to decrypt it.
    _interceptors.push_back(std::make_unique<EnvelopeInterceptor>());
    _interceptors.push_back(std::make_unique<CryptoInterceptor>());
}

HttpTransport::~HttpTransport() = default;

HttpTransport &HttpTransport::instance()
{
    // A first use without an earlier init() configures the transport here from the application
    // environment.
    if (!instanceSlot())
        init();
    return *instanceSlot();
}

void HttpTransport::init()
{
    if (instanceSlot()) {
        debugLog(QStringLiteral("HttpTransport"), QStringLiteral("init called twice; keeping the first configuration"));
        return;
    }
    instanceSlot() = std::make_unique<HttpTransport>(HttpTransportConfig{AppEnv::apiUrl()});
}

QUrl HttpTransport::_urlFor(const HttpRequestOptions &options) const
{
    QString address = _config.baseUrl + options.path;
    const QByteArray query = encodeQuery(options.queryParameters);
    // A path that already has a query is extended: "/list?page=1" with size = 20 ends in
    // "?page=1&size=20", while "/list" gets "?size=20".
    if (!query.isEmpty())
        address += (options.path.contains(u'?') ? u'&' : u'?') + QString::fromLatin1(query);
    return QUrl(address);
}

// The options are taken by value so that they live in the coroutine frame; the stages and
// _sendOnce work on references to them across suspensions.
QCoro::Task<HttpResponse> HttpTransport::send(HttpRequestOptions options)
{
    // A transport may go while a request waits (a token read, the network); the request then ends as cancelled.
    QPointer<HttpTransport> self(this);
    const auto gone = []() {
        return HttpTransportError(HttpTransportError::Kind::cancel, 0, QStringLiteral("transport gone"));
    };
    ++_inFlight;
    // Lowers the count on every way out, exceptions included. The guarded pointer skips this when
    // the transport has already been destroyed.
    struct Done {
        QPointer<HttpTransport> transport;
        ~Done()
        {
            if (transport)
                --transport->_inFlight;
        }
    } done{self};

    for (std::size_t i = 0; i < _interceptors.size(); ++i) {
        co_await _interceptors[i]->onRequest(options);
        // This check has to come before the loop condition, which reads a member of the transport.
        if (!self)
            throw gone();
    }

    HttpResponse response;
    try {
        response = co_await _sendOnce(options);
    } catch (HttpTransportError &error) {
        // The error may be the result of the transport's own destruction, so the stages must not
        // be reached before this check.
        if (!self)
            throw gone();
        // Stages change the caught object through the reference, and the bare throw passes on that
        // same object with its new message.
        for (const auto &stage : _interceptors)
            stage->onError(options, error);
        throw;
    }
    if (!self)
        throw gone();
    // A refusal by a response stage ends the chain as it is.
    for (const auto &stage : _interceptors)
        stage->onResponse(options, response);
    co_return response;
}

QCoro::Task<HttpResponse> HttpTransport::_sendOnce(const HttpRequestOptions &options)
{
    QNetworkRequest request(_urlFor(options));
    if (!options.isMultipart())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json; charset=utf-8"));
    // Set after the default content type, so a content-type entry among the options' headers
    // replaces it.
    for (auto it = options.headers.constBegin(); it != options.headers.constEnd(); ++it)
        request.setRawHeader(it.key(), it.value());
    // The watch below enforces the time-outs; Qt's own stays off.
    request.setTransferTimeout(0);

    QByteArray body;
    // Bytes prepared by a stage win over the caller's JSON. With neither, or with an undefined
    // value, the body stays empty.
    if (options.encodedBody)
        body = *options.encodedBody;
    else if (options.data && !options.data->isUndefined())
        body = json::encode(*options.data);

    QNetworkReply *raw = nullptr;
    // The form is passed as a bare pointer, so the shared pointer in the options must outlive the
    // upload; the frame of send() holds it. A GET that has a body takes the last branch, since
    // get() is called without one.
    if (options.isMultipart())
        raw = _nam->sendCustomRequest(request, options.method.toLatin1(), options.multipartBody.get());
    else if (options.method == QLatin1String("GET") && body.isEmpty())
        raw = _nam->get(request);
    else
        raw = _nam->sendCustomRequest(request, options.method.toLatin1(), body);
    std::unique_ptr<QNetworkReply> reply(raw);

    const auto *watch = new ReplyWatch(raw, _config.connectTimeout, options.sendTimeout.value_or(_config.sendTimeout),
                                       options.receiveTimeout.value_or(_config.receiveTimeout),
                                       options.onSendProgress);
    // The network manager deletes its replies when the transport goes; this one may be gone on waking.
    const QPointer<QNetworkReply> alive(raw);
    // A reply that is already finished will not emit the signal again, so waiting for it would
    // never end.
    if (!reply->isFinished())
        co_await waitForSignal(raw, &QNetworkReply::finished);
    // The reply has been deleted elsewhere, so ownership is released first; otherwise the
    // unique_ptr would delete it a second time.
    if (!alive) {
        (void)reply.release();
        throw HttpTransportError(HttpTransportError::Kind::cancel, 0, QStringLiteral("transport gone"));
    }

    // Without a status line the attribute is empty and converts to 0, which marks the case of no
    // answer below.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Checked before the status, since the time-out may strike after the headers have arrived.
    // Status 0 is reported even then, so that onError sees a failure without response and picks
    // the time-out text.
    if (const auto expired = watch->expiredKind())
        throw HttpTransportError(*expired, 0, {}, QStringLiteral("请求超时"));
    if (status == 0) {
        // Qt's own error text carries the whole address; describe by kind only.
        throw noAnswer(reply->error());
    }
    const QByteArray bytes = reply->readAll();
    // Qt also sets an error for statuses such as 404, so the status is judged before
    // reply->error(); what remains after this is a failure of the link.
    if (status < 200 || status > 299)
        throw HttpTransportError(HttpTransportError::Kind::badResponse, status, {},
                                 QStringLiteral("服务器响应异常 (HTTP %1)").arg(status));
    if (reply->error() != QNetworkReply::NoError) {
        // The answer broke off mid-body.
        throw noAnswer(reply->error());
    }

    HttpResponse response;
    response.statusCode = status;
    for (const auto &pair : reply->rawHeaderPairs())
        response.headers.append(pair);
    // An empty body becomes Null, and a body that does not decode as JSON is kept as text instead
    // of being refused.
    if (bytes.isEmpty())
        response.data = QJsonValue::Null;
    else if (const auto decoded = json::decode(bytes))
        response.data = *decoded;
    else
        response.data = QString::fromUtf8(bytes);
    co_return response;
}

#include "http_transport.moc"
