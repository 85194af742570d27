#pragma once

#include <QByteArray>
#include <QString>

// Checks a downloaded installer against its detached signature with the
// publisher's public key (PEM; RSA, EC or Ed25519; SHA-256 where a digest applies).
class PackageVerifier final {
public:
    // The key the build was configured with; empty when none was given.
    [[nodiscard]] static QByteArray builtInPublicKey();

    // False for an unreadable file, a missing key or signature, or a mismatch.
    [[nodiscard]] static bool verifyFile(const QString &path, const QByteArray &signature,
                                         const QByteArray &publicKeyPem);
    [[nodiscard]] static bool verifyBytes(const QByteArray &data, const QByteArray &signature,
                                          const QByteArray &publicKeyPem);
};
