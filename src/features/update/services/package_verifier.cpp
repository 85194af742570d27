/*
 * Decides whether a package matches its detached signature under a PEM public key. verifyFile
 * loads the file and passes its bytes to verifyBytes, where every failure along the way gives the
 * same answer, false.
 */
#include "features/update/services/package_verifier.h"

#include "update_key_config.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

QByteArray PackageVerifier::builtInPublicKey()
{
    return QByteArray(ORVANE_UPDATE_PUBLIC_KEY_PEM);
}

bool PackageVerifier::verifyBytes(const QByteArray &data, const QByteArray &signature, const QByteArray &publicKeyPem)
{
    // A key made only of whitespace counts as missing, so a build without a key rejects every
    // package.
    if (signature.isEmpty() || publicKeyPem.trimmed().isEmpty())
        return false;
    // The BIO reads straight from publicKeyPem without copying, so that array must outlive it, as
    // the parameter does.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(publicKeyPem.constData(), int(publicKeyPem.size())),
                                                  &BIO_free);
    if (!bio)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr),
                                                            &EVP_PKEY_free);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx)
        return false;
    // Ed25519 signs the message itself; the other kinds sign its SHA-256.
    const bool pureSignature = EVP_PKEY_is_a(key.get(), "ED25519") || EVP_PKEY_is_a(key.get(), "ED448");
    // OpenSSL requires a null digest for the Ed kinds and fails the setup if one is given.
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, pureSignature ? nullptr : EVP_sha256(), nullptr, key.get()) != 1)
        return false;
    // Only 1 means a match; 0 is a mismatch and other values are errors, so testing for nonzero
    // would accept errors.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char *>(data.constData()),
                            size_t(data.size()))
        == 1;
}

bool PackageVerifier::verifyFile(const QString &path, const QByteArray &signature, const QByteArray &publicKeyPem)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The whole package is held in memory while it is checked.
    return verifyBytes(file.readAll(), signature, publicKeyPem);
}
