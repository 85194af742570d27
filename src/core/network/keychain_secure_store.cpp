/*
 * Stores secrets in the platform's keychain through QtKeychain. Each call starts one asynchronous
 * job and returns at once with an operation object, which the job's finished signal later
 * completes as success or failure.
 */
#include "core/network/keychain_secure_store.h"

#include <qt6keychain/keychain.h>

KeychainSecureStore::KeychainSecureStore(QString service, QObject *parent)
    : SecureStore(parent)
    , _service(std::move(service))
{
}

SecureStoreOp *KeychainSecureStore::read(const QString &key)
{
    auto *op = new SecureStoreOp(this);
    auto *job = new QKeychain::ReadPasswordJob(_service, this);
    // With the fallback off, a missing keychain backend is an error; the value is never looked up
    // in plain settings.
    job->setInsecureFallback(false);
    // The job deletes itself after finishing, so its result is read inside the finished handler.
    job->setAutoDelete(true);
    job->setKey(key);
    // Connected before start() so the result cannot be missed. With op as the context object, the
    // handler is dropped if op is destroyed first.
    connect(job, &QKeychain::Job::finished, op, [op, job]() {
        if (job->error() == QKeychain::NoError)
            op->succeed(job->textData());
        else if (job->error() == QKeychain::EntryNotFound)
            op->succeed(std::nullopt);
        else
            op->fail(job->errorString());
    });
    job->start();
    return op;
}

SecureStoreOp *KeychainSecureStore::write(const QString &key, const QString &value)
{
    auto *op = new SecureStoreOp(this);
    auto *job = new QKeychain::WritePasswordJob(_service, this);
    // As with reading, the value must not end up in unprotected settings when no keychain is
    // available.
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    job->setKey(key);
    job->setTextData(value);
    connect(job, &QKeychain::Job::finished, op, [op, job]() {
        if (job->error() == QKeychain::NoError)
            op->succeed();
        else
            op->fail(job->errorString());
    });
    job->start();
    return op;
}

SecureStoreOp *KeychainSecureStore::remove(const QString &key)
{
    auto *op = new SecureStoreOp(this);
    auto *job = new QKeychain::DeletePasswordJob(_service, this);
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    job->setKey(key);
    connect(job, &QKeychain::Job::finished, op, [op, job]() {
        // Deleting what is not there is still a completed delete.
        if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound)
            op->succeed();
        else
            op->fail(job->errorString());
    });
    job->start();
    return op;
}
