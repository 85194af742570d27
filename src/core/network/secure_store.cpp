#include "core/network/secure_store.h"

#include <QTimer>

SecureStoreOp::SecureStoreOp(QObject *parent)
    : QObject(parent)
{
}

void SecureStoreOp::succeed(std::optional<QString> value)
{
    if (_done)
        return;
    _ok = true;
    _value = std::move(value);
    complete();
}

void SecureStoreOp::fail(const QString &error)
{
    if (_done)
        return;
    _ok = false;
    _error = error;
    complete();
}

void SecureStoreOp::complete()
{
    _done = true;
    emit done(_ok);
    deleteLater();
}

SecureStoreOp *MemorySecureStore::start()
{
    ++_operations;
    return new SecureStoreOp(this);
}

// Answers on the next turn of the event loop, as a real store would.
static SecureStoreOp *answerLater(SecureStoreOp *op, const QString &error, std::optional<QString> value = std::nullopt)
{
    QTimer::singleShot(0, op, [op, error, value]() {
        if (error.isEmpty())
            op->succeed(value);
        else
            op->fail(error);
    });
    return op;
}

SecureStoreOp *MemorySecureStore::read(const QString &key)
{
    auto *op = start();
    _readKeys << key;
    if (_hanging)
        return op;
    const auto value = _values.contains(key) ? std::optional<QString>(_values.value(key)) : std::nullopt;
    return answerLater(op, _error, value);
}

SecureStoreOp *MemorySecureStore::write(const QString &key, const QString &value)
{
    auto *op = start();
    if (_hanging)
        return op;
    if (_error.isEmpty())
        _values.insert(key, value);
    return answerLater(op, _error);
}

SecureStoreOp *MemorySecureStore::remove(const QString &key)
{
    auto *op = start();
    if (_hanging)
        return op;
    if (_error.isEmpty())
        _values.remove(key);
    return answerLater(op, _error);
}
