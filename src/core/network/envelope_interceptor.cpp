/*
 * Prepares outgoing requests and unwraps the service's JSON envelope on the way back. Requests
 * lose their cookie header and, unless the path is exempt, gain the stored token. Answers either
 * shrink to their data member or become an HttpTransportError, with the user text shown as a toast
 * in some cases. Failures of the transport itself arrive in onError, which replaces their message
 * where it has a fitting text.
 */
#include "core/network/envelope_interceptor.h"

#include "core/common/debug_print.h"
#include "core/common/json_read.h"
#include "core/common/toast_util.h"
#include "core/network/secure_storage_helper.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

// Gives a displayable string for a message of whatever JSON type: text where json::textOf finds
// one, encoded JSON for objects and arrays, otherwise empty.
QString textForm(const QJsonValue &value)
{
    if (const auto text = json::textOf(value))
        return *text;
    if (value.isObject() || value.isArray())
        return QString::fromUtf8(json::encode(value));
    return {};
}

} // namespace

bool EnvelopeInterceptor::carriesAccessToken(const QString &path)
{
    static const QStringList exact = {QStringLiteral("/register"), QStringLiteral("/login"),
                                      QStringLiteral("/loginSms"), QStringLiteral("/refreshToken")};
    static const QStringList within = {QStringLiteral("/captcha/"), QStringLiteral("/qrLogin/generate"),
                                       QStringLiteral("/qrLogin/status/"), QStringLiteral("/qrLogin/exchange")};
    // The first list must equal the path, while an entry of the second may occur anywhere in it,
    // so "/captcha/" also covers whatever follows it.
    if (exact.contains(path))
        return false;
    for (const QString &part : within) {
        if (path.contains(part))
            return false;
    }
    return true;
}

QCoro::Task<> EnvelopeInterceptor::onRequest(HttpRequestOptions &options)
{
    options.headers.remove("cookie");
    if (!carriesAccessToken(options.path))
        co_return;
    // With no stored token, or an empty one, the request still goes out, just without the header.
    const auto token = co_await SecureStorageHelper::getToken();
    if (token && !token->isEmpty())
        options.headers.insert("accesstoken", token->toUtf8());
}

void EnvelopeInterceptor::onResponse(const HttpRequestOptions &options, HttpResponse &response)
{
    // Names are compared without regard to case because response headers keep the spelling the
    // server used.
    response.headers.removeIf([](const auto &h) { return h.first.compare("set-cookie", Qt::CaseInsensitive) == 0; });
    if (!response.data.isObject())
        return;
    const QJsonObject envelope = response.data.toObject();
    const QJsonValue code = envelope.value(QStringLiteral("code"));
    const bool numeric = code.isDouble();
    const double n = code.toDouble();

    // Both 200 and 0 mean success. {"code":200,"data":{"id":7}} leaves {"id":7}; without a present
    // data member the whole envelope stays. A code sent as a string is not numeric and ends in the
    // refusal further down.
    if (numeric && (n == 200 || n == 0)) {
        const QJsonValue data = envelope.value(QStringLiteral("data"));
        if (json::isPresent(data))
            response.data = data;
        return;
    }
    // This 401 is the envelope's code, carried as the error's status although the HTTP status was
    // a success. No toast is shown here.
    if (numeric && n == 401)
        throw HttpTransportError(HttpTransportError::Kind::badResponse, 401, QString::fromUtf8(kTokenExpired));
    if (numeric && n == 400) {
        const QString text = QString::fromUtf8(kPleaseSignIn);
        ToastUtil::show(text);
        // Navigation needs a current context; without one only the toast and the exception remain.
        if (ToastUtil::navigatorKey().currentContext())
            ToastUtil::navigatorKey().go(QStringLiteral("/login"));
        throw HttpTransportError(HttpTransportError::Kind::badResponse, 400, text);
    }

    QString text;
    if (json::isPresent(envelope.value(QStringLiteral("message"))))
        text = textForm(envelope.value(QStringLiteral("message")));
    else if (json::isPresent(envelope.value(QStringLiteral("msg"))))
        text = textForm(envelope.value(QStringLiteral("msg")));
    else
        text = QString::fromUtf8(kRequestFailed);
    if (options.showToast)
        ToastUtil::show(text);
    // Unlike the two cases above, the error carries the HTTP status and not the envelope's code.
    throw HttpTransportError(HttpTransportError::Kind::badResponse, response.statusCode, text);
}

void EnvelopeInterceptor::onError(const HttpRequestOptions &options, HttpTransportError &error)
{
    debugLog(QStringLiteral("HTTP"),
             QStringLiteral("request failed: %1 %2, %3, status %4")
                 .arg(options.method, options.pathWithoutQuery(), HttpTransportError::kindName(error.kind()))
                 .arg(error.statusCode()));

    QString text;
    const int status = error.statusCode();
    // An answer with any other status, such as 500, leaves the text empty, so the error keeps the
    // message it had and no toast appears.
    if (status == 502 || status == 503 || status == 504)
        text = QString::fromUtf8(kMaintenance);
    else if (!error.hasResponse() && error.isTimeout())
        text = QString::fromUtf8(kTimeout);
    else if (!error.hasResponse())
        text = QString::fromUtf8(kConnectionFailed);
    if (text.isEmpty())
        return;
    if (options.showToast)
        ToastUtil::show(text);
    error.setMessage(text);
}
