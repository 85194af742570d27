#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QHttpMultiPart;

// Query values in the order given; each is percent-encoded on the wire.
using QueryParams = QList<QPair<QString, QString>>;

// One outgoing REST request as it travels the interceptor chain.
struct HttpRequestOptions {
    QString method = QStringLiteral("GET");
    // Relative to the base address, exactly as the caller wrote it (may carry a query).
    QString path;
    QueryParams queryParameters;
    // The caller's JSON body; never modified by the chain.
    std::optional<QJsonValue> data;
    // Bytes that go on the wire instead of data, when a stage replaced the body.
    std::optional<QByteArray> encodedBody;
    // A multipart form streamed from disk; replaces data and the JSON content type.
    std::shared_ptr<QHttpMultiPart> multipartBody;
    // Header names lower-case.
    QHash<QByteArray, QByteArray> headers;
    bool showToast = true;
    // Per-request time-outs; unset ones take the transport's.
    std::optional<std::chrono::milliseconds> sendTimeout;
    std::optional<std::chrono::milliseconds> receiveTimeout;
    // Bytes of the body sent so far and the body's total.
    std::function<void(qint64 sent, qint64 total)> onSendProgress;

    [[nodiscard]] bool isMultipart() const { return multipartBody != nullptr; }
    // The path without its query, for logs that must not carry query values.
    [[nodiscard]] QString pathWithoutQuery() const { return path.section(QLatin1Char('?'), 0, 0); }
};

// An answer with a status of 200 to 299.
struct HttpResponse {
    int statusCode = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    // The decoded body: JSON of any kind, else the body as text, Null when empty.
    QJsonValue data;
};

// A failure of the transport: no answer, a time-out, a status outside 200 to
// 299, or an answer the envelope stage refused.
class HttpTransportError : public std::exception {
public:
    enum class Kind { connectTimeout, sendTimeout, receiveTimeout, badResponse, connectionError, cancel, unknown };

    HttpTransportError(Kind kind, int statusCode, QString message, QString description = {});

    [[nodiscard]] Kind kind() const { return _kind; }
    // 0 when no answer arrived.
    [[nodiscard]] int statusCode() const { return _statusCode; }
    [[nodiscard]] bool hasResponse() const { return _statusCode > 0; }
    [[nodiscard]] bool isTimeout() const
    {
        return _kind == Kind::connectTimeout || _kind == Kind::sendTimeout || _kind == Kind::receiveTimeout;
    }
    // The user text chosen by a stage, or empty.
    [[nodiscard]] const QString &message() const { return _message; }
    void setMessage(QString message);
    // No answer because the link broke or could not be made; set by the transport from Qt's code.
    [[nodiscard]] bool connectionLost() const { return _connectionLost; }
    void markConnectionLost() { _connectionLost = true; }
    // The transport's own wording of the failure; never carries an address.
    [[nodiscard]] const QString &description() const { return _description; }
    [[nodiscard]] const char *what() const noexcept override { return _utf8.constData(); }

    [[nodiscard]] static QString kindName(Kind kind);

private:
    void refreshWhat();

    Kind _kind;
    int _statusCode;
    QString _message;
    QString _description;
    QByteArray _utf8;
    bool _connectionLost = false;
};

// One stage of the REST client's chain. The chain runs in order for requests,
// responses and failures alike.
class HttpInterceptor {
public:
    virtual ~HttpInterceptor() = default;

    // May throw (an ApiException, say) to refuse the request before it is sent.
    virtual QCoro::Task<> onRequest(HttpRequestOptions &options);
    // May throw HttpTransportError to refuse the answer; that ends the chain.
    virtual void onResponse(const HttpRequestOptions &options, HttpResponse &response);
    // May rewrite the failure's user text.
    virtual void onError(const HttpRequestOptions &options, HttpTransportError &error);
};
