#include "core/network/crypto_interceptor.h"

#include "core/common/json_read.h"
#include "core/network/api_exception.h"
#include "core/network/crypto_util.h"

#include <QJsonObject>

bool CryptoInterceptor::shouldEncrypt(const QString &path)
{
    return path.contains(QLatin1String("/message/send")) || path.contains(QLatin1String("/friend/request/apply"))
        || path.contains(QLatin1String("/group/request/apply")) || path.endsWith(QLatin1String("/user/update"))
        || path.contains(QLatin1String("/user/payPassword")) || path.contains(QLatin1String("/group/join/"));
}

void CryptoInterceptor::encryptRequest(HttpRequestOptions &options)
{
    if (options.isMultipart() || !options.data || !options.data->isObject() || !shouldEncrypt(options.path))
        return;
    const auto km = CryptoUtil::keyMaterial();
    if (!km)
        throw ApiException(QString::fromUtf8(kMissingKeyMessage));
    const QString plain = QString::fromUtf8(json::encode(*options.data));
    const auto cipher = CryptoUtil::encryptWith(*km, plain);
    if (!cipher)
        throw ApiException(QString::fromUtf8(kMissingKeyMessage));
    options.encodedBody = cipher->toUtf8();
}

std::optional<QJsonValue> CryptoInterceptor::decryptToJson(const QString &text)
{
    const QString plain = CryptoUtil::decryptAES(text);
    if (plain.isEmpty())
        return std::nullopt;
    return json::decode(plain.toUtf8());
}

QJsonValue CryptoInterceptor::decryptResponse(const QJsonValue &data)
{
    if (data.isString()) {
        const QString text = data.toString();
        if (text.trimmed().isEmpty())
            return data;
        return decryptToJson(text).value_or(data);
    }
    if (!data.isObject())
        return data;

    QJsonObject copy = data.toObject();
    const QJsonValue inner = copy.value(QStringLiteral("data"));
    if (inner.isString() && !inner.toString().trimmed().isEmpty()) {
        if (const auto decoded = decryptToJson(inner.toString()))
            copy.insert(QStringLiteral("data"), *decoded);
        return copy;
    }
    const QJsonValue encrypted = copy.value(QStringLiteral("encryptData"));
    if (encrypted.isString() && !encrypted.toString().trimmed().isEmpty()) {
        if (const auto decoded = decryptToJson(encrypted.toString()))
            return *decoded;
    }
    return copy;
}

QCoro::Task<> CryptoInterceptor::onRequest(HttpRequestOptions &options)
{
    encryptRequest(options);
    co_return;
}

void CryptoInterceptor::onResponse(const HttpRequestOptions &, HttpResponse &response)
{
    response.data = decryptResponse(response.data);
}
