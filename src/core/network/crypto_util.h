#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Key material of the payload cipher: 16 printable ASCII characters each.
struct AesKeyMaterial {
    QByteArray key;
    QByteArray iv;
};

// AES-128-CBC with PKCS7 over UTF-8 text, carried as standard Base64.
// Stateless: every call sets the cipher up afresh.
class CryptoUtil final {
public:
    // The configured key material, or nothing when the service settings lack it.
    [[nodiscard]] static std::optional<AesKeyMaterial> keyMaterial();
    [[nodiscard]] static bool isConfigured() { return keyMaterial().has_value(); }

    // Yields the input unchanged when anything fails (missing key included).
    [[nodiscard]] static QString encryptAES(const QString &text);
    [[nodiscard]] static QString decryptAES(const QString &text);

    // Explicit-key forms; nothing on failure.
    [[nodiscard]] static std::optional<QString> encryptWith(const AesKeyMaterial &km, const QString &text);
    [[nodiscard]] static std::optional<QString> decryptWith(const AesKeyMaterial &km, const QString &base64);
    // Base64 ciphertext of raw bytes.
    [[nodiscard]] static std::optional<QString> encryptBytesWith(const AesKeyMaterial &km, const QByteArray &bytes);

private:
    [[nodiscard]] static QByteArray _aesKeyStr();
    [[nodiscard]] static QByteArray _aesIvStr();
};
