#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// One pending operation of a secure store. It completes once, emits done and
// then deletes itself; a caller that stopped waiting simply never looks again.
class SecureStoreOp final : public QObject {
    Q_OBJECT
public:
    explicit SecureStoreOp(QObject *parent = nullptr);

    void succeed(std::optional<QString> value = std::nullopt);
    void fail(const QString &error);

    [[nodiscard]] bool isDone() const { return _done; }
    [[nodiscard]] bool ok() const { return _ok; }
    [[nodiscard]] const std::optional<QString> &value() const { return _value; }
    [[nodiscard]] const QString &error() const { return _error; }

signals:
    void done(bool ok);

private:
    void complete();

    bool _done = false;
    bool _ok = false;
    std::optional<QString> _value;
    QString _error;
};

// A key-value store of texts (the operating system's protected store, or a
// stand-in). Keys reach it already formed; it adds nothing.
class SecureStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] virtual SecureStoreOp *read(const QString &key) = 0;
    [[nodiscard]] virtual SecureStoreOp *write(const QString &key, const QString &value) = 0;
    [[nodiscard]] virtual SecureStoreOp *remove(const QString &key) = 0;
};

// In-memory store for tests; it can be told to hang or to fail.
class MemorySecureStore final : public SecureStore {
    Q_OBJECT
public:
    using SecureStore::SecureStore;

    SecureStoreOp *read(const QString &key) override;
    SecureStoreOp *write(const QString &key, const QString &value) override;
    SecureStoreOp *remove(const QString &key) override;

    // Operations started while hanging never complete.
    void setHanging(bool hanging) { _hanging = hanging; }
    // Operations started while an error is set fail with it.
    void setError(const QString &error) { _error = error; }

    [[nodiscard]] const QHash<QString, QString> &values() const { return _values; }
    void setValue(const QString &key, const QString &value) { _values.insert(key, value); }
    [[nodiscard]] int operationCount() const { return _operations; }
    // Every key read so far, in order.
    [[nodiscard]] const QStringList &readKeys() const { return _readKeys; }

private:
    SecureStoreOp *start();

    QHash<QString, QString> _values;
    QStringList _readKeys;
    bool _hanging = false;
    QString _error;
    int _operations = 0;
};
