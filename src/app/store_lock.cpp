#include "app/store_lock.h"

StoreLock::Taken StoreLock::take(const QString &storePath)
{
    auto lock = std::make_unique<QLockFile>(storePath + QStringLiteral(".lock"));
    // Only a live owner counts: a client that crashed left its process id, which is checked.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0))
        return {std::move(lock), false};
    return {nullptr, lock->error() == QLockFile::LockFailedError};
}
