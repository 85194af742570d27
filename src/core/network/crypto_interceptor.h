#pragma once

#include "core/network/http_request.h"

#include <QJsonValue>

// Encrypts the bodies of the sensitive endpoints and decrypts encrypted answers.
// The last stage of the REST client's chain.
class CryptoInterceptor final : public HttpInterceptor {
public:
    QCoro::Task<> onRequest(HttpRequestOptions &options) override;
    void onResponse(const HttpRequestOptions &options, HttpResponse &response) override;

    // Whether a path (as the caller wrote it, query included) carries an encrypted body.
    [[nodiscard]] static bool shouldEncrypt(const QString &path);

    // Replaces a JSON-object body on an encrypted path by its bare Base64
    // ciphertext. Throws ApiException when the key is not configured: such a
    // body never goes out in plaintext.
    static void encryptRequest(HttpRequestOptions &options);

    // Decrypts the response data left by the envelope stage; anything that
    // cannot be decrypted or decoded passes unchanged.
    [[nodiscard]] static QJsonValue decryptResponse(const QJsonValue &data);

    // The user text of the missing-key failure.
    static constexpr const char *kMissingKeyMessage = "加密配置缺失，无法发送请求";

private:
    [[nodiscard]] static std::optional<QJsonValue> decryptToJson(const QString &text);
};
