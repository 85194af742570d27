/*
 * Implements the transport error and the do-nothing defaults of an interceptor stage, so a stage
 * overrides just the steps it needs. The error keeps a UTF-8 copy of its text in step with the
 * message.
 */
#include "core/network/http_request.h"

HttpTransportError::HttpTransportError(Kind kind, int statusCode, QString message, QString description)
    : _kind(kind)
    , _statusCode(statusCode)
    , _message(std::move(message))
    , _description(std::move(description))
{
    refreshWhat();
}

void HttpTransportError::setMessage(QString message)
{
    _message = std::move(message);
    refreshWhat();
}

void HttpTransportError::refreshWhat()
{
    // what() returns a pointer into this buffer, so the bytes must live in the object; a later
    // setMessage() invalidates pointers obtained earlier.
    _utf8 = (_message.isEmpty() ? _description : _message).toUtf8();
}

QString HttpTransportError::kindName(Kind kind)
{
    switch (kind) {
    case Kind::connectTimeout:
        return QStringLiteral("connectionTimeout");
    case Kind::sendTimeout:
        return QStringLiteral("sendTimeout");
    case Kind::receiveTimeout:
        return QStringLiteral("receiveTimeout");
    case Kind::badResponse:
        return QStringLiteral("badResponse");
    case Kind::connectionError:
        return QStringLiteral("connectionError");
    case Kind::cancel:
        return QStringLiteral("cancel");
    case Kind::unknown:
        break;
    }
    // Shared by Kind::unknown and any value outside the enumeration.
    return QStringLiteral("unknown");
}

QCoro::Task<> HttpInterceptor::onRequest(HttpRequestOptions &)
{
    co_return;
}

void HttpInterceptor::onResponse(const HttpRequestOptions &, HttpResponse &) {}

void HttpInterceptor::onError(const HttpRequestOptions &, HttpTransportError &) {}
