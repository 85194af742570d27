#include "core/network/crypto_interceptor.h"

#include "core/network/api_exception.h"
#include "core/network/crypto_util.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

bool CryptoInterceptor::shouldEncrypt(const QString &path)
{
    return path.contains(QLatin1String("/message/send")) || path.contains(QLatin1String("/friend/request/apply"))
        || path.contains(QLatin1String("/group/request/apply")) || path.endsWith(QLatin1String("/user/update"))
        || path.contains(QLatin1String("/user/payPassword")) || path.contains(QLatin1String("/group/join/"));
}

void CryptoInterceptor::onRequest(HttpRequestOptions &options)
{
    if (options.multipart || !options.data || !options.data->isObject() || !shouldEncrypt(options.path))
        return;
    const auto km = CryptoUtil::keyMaterial();
    if (!km)
        throw ApiException(QString::fromUtf8(kMissingKeyMessage));
    const QString plain = QString::fromUtf8(QJsonDocument(options.data->toObject()).toJson(QJsonDocument::Compact));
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
    // A bare scalar ("123", "true") is valid JSON too; wrap it so Qt parses it.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArrayLiteral("[") + plain.toUtf8() + "]", &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}

QJsonValue CryptoInterceptor::onResponse(const QJsonValue &data)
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
