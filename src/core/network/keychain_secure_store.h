#pragma once

#include "core/network/secure_store.h"

// The operating system's secret service, through QtKeychain. Its plaintext
// fallback stays off: without a secret service, operations fail.
class KeychainSecureStore final : public SecureStore {
    Q_OBJECT
public:
    explicit KeychainSecureStore(QString service = QStringLiteral("orvane-desktop"), QObject *parent = nullptr);

    SecureStoreOp *read(const QString &key) override;
    SecureStoreOp *write(const QString &key, const QString &value) override;
    SecureStoreOp *remove(const QString &key) override;

private:
    QString _service;
};
