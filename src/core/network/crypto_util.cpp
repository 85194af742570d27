/*
 * Turns text into Base64 AES-128-CBC ciphertext and back, with one OpenSSL routine serving both
 * directions. Key and IV are read from the service settings on every keyMaterial() call and pass a
 * shape check before they are handed out. The explicit-key functions report failure as nullopt;
 * the two convenience functions on top of them fall back to the input text instead.
 */
#include "core/network/crypto_util.h"

#include "core/common/service_settings.h"

#include <openssl/evp.h>

#include <memory>

namespace {

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// runCipher gives OpenSSL bare pointers without lengths, so key and IV must each hold 16 bytes;
// keyMaterial() relies on this check for that.
bool isPrintableAscii16(const QByteArray &text)
{
    if (text.size() != 16)
        return false;
    for (char c : text) {
        // Bytes from 0x80 up fail on either side: negative where char is signed, above 0x7e where
        // it is not.
        if (c < 0x20 || c > 0x7e)
            return false;
    }
    return true;
}

std::optional<QByteArray> runCipher(const AesKeyMaterial &km, const QByteArray &input, bool encrypt)
{
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx)
        return std::nullopt;
    const auto *key = reinterpret_cast<const unsigned char *>(km.key.constData());
    const auto *iv = reinterpret_cast<const unsigned char *>(km.iv.constData());
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key, iv, encrypt ? 1 : 0) != 1)
        return std::nullopt;
    // One spare block leaves room for the padding, which adds 1 to 16 bytes: 16 bytes of text
    // become 32 of ciphertext.
    QByteArray out(input.size() + 16, Qt::Uninitialized);
    int written = 0;
    if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &written,
                         reinterpret_cast<const unsigned char *>(input.constData()), int(input.size()))
        != 1)
        return std::nullopt;
    int tail = 0;
    // When decrypting, invalid padding is detected here, typically after a wrong key or damaged
    // data.
    if (EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + written, &tail) != 1)
        return std::nullopt;
    out.resize(written + tail);
    return out;
}

} // namespace

QByteArray CryptoUtil::_aesKeyStr()
{
    return ServiceSettings::aesKey();
}

QByteArray CryptoUtil::_aesIvStr()
{
    return ServiceSettings::aesIv();
}

std::optional<AesKeyMaterial> CryptoUtil::keyMaterial()
{
    AesKeyMaterial km{_aesKeyStr(), _aesIvStr()};
    if (!isPrintableAscii16(km.key) || !isPrintableAscii16(km.iv))
        return std::nullopt;
    return km;
}

std::optional<QString> CryptoUtil::encryptWith(const AesKeyMaterial &km, const QString &text)
{
    return encryptBytesWith(km, text.toUtf8());
}

std::optional<QString> CryptoUtil::encryptBytesWith(const AesKeyMaterial &km, const QByteArray &bytes)
{
    const auto cipher = runCipher(km, bytes, true);
    if (!cipher)
        return std::nullopt;
    return QString::fromLatin1(cipher->toBase64());
}

std::optional<QString> CryptoUtil::decryptWith(const AesKeyMaterial &km, const QString &base64)
{
    const auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Ciphertext is a whole number of blocks and never empty, because even empty text is padded to
    // 16 bytes.
    if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.size() % 16 != 0)
        return std::nullopt;
    const auto plain = runCipher(km, decoded.decoded, false);
    if (!plain)
        return std::nullopt;
    // Malformed UTF-8 is replaced, not refused.
    return QString::fromUtf8(*plain);
}

QString CryptoUtil::encryptAES(const QString &text)
{
    const auto km = keyMaterial();
    if (!km)
        return text;
    return encryptWith(*km, text).value_or(text);
}

QString CryptoUtil::decryptAES(const QString &text)
{
    const auto km = keyMaterial();
    if (!km)
        return text;
    return decryptWith(*km, text).value_or(text);
}
