#include "core/network/secure_storage_helper.h"

#include "core/common/debug_print.h"
#include "core/common/instance_id.h"
#include "core/network/keychain_secure_store.h"

#include <QCoroSignal>
#include <QPointer>
#include <QSysInfo>
#include <QUuid>

namespace {

SecureStore *&storeSlot()
{
    static SecureStore *slot = nullptr;
    return slot;
}

// Waits for an operation within the guard time; nothing on a time-out.
QCoro::Task<std::optional<bool>> awaitOp(QPointer<SecureStoreOp> op)
{
    if (!op)
        co_return std::nullopt;
    if (op->isDone())
        co_return op->ok();
    const auto result = co_await qCoro(op.data(), &SecureStoreOp::done, SecureStorageHelper::kGuardTimeout);
    if (!result)
        co_return std::nullopt;
    co_return *result;
}

QString errorText(const QPointer<SecureStoreOp> &op, const std::optional<bool> &outcome)
{
    if (!outcome)
        return QStringLiteral("timeout after %1 ms").arg(SecureStorageHelper::kGuardTimeout.count());
    return op ? op->error() : QString();
}

} // namespace

void SecureStorageHelper::setStore(SecureStore *store)
{
    storeSlot() = store;
}

SecureStore *SecureStorageHelper::store()
{
    if (!storeSlot())
        storeSlot() = new KeychainSecureStore();
    return storeSlot();
}

QString SecureStorageHelper::_getKeyWithInstancePrefix(const QString &baseKey)
{
    const auto id = InstanceId::current();
    if (!id)
        return baseKey;
    return baseKey + QStringLiteral("_inst_") + *id;
}

QString SecureStorageHelper::_keyToken()
{
    return _getKeyWithInstancePrefix(QStringLiteral("auth_token"));
}

QString SecureStorageHelper::_keyRefreshToken()
{
    return _getKeyWithInstancePrefix(QStringLiteral("refresh_token"));
}

QString SecureStorageHelper::_keyGuestUid()
{
    return _getKeyWithInstancePrefix(QStringLiteral("guest_uid"));
}

QCoro::Task<std::optional<std::optional<QString>>> SecureStorageHelper::_guardedReadChecked(QString formedKey)
{
    QPointer<SecureStoreOp> op = store()->read(formedKey);
    const auto outcome = co_await awaitOp(op);
    if (outcome && *outcome && op)
        co_return op->value();
    debugPrint(QStringLiteral("⚠️ SecureStorage 读取超时或失败: ") + errorText(op, outcome));
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> SecureStorageHelper::_guardedRead(QString formedKey)
{
    const auto checked = co_await _guardedReadChecked(std::move(formedKey));
    co_return checked.value_or(std::nullopt);
}

QCoro::Task<> SecureStorageHelper::_guardedWrite(QString formedKey, QString value)
{
    QPointer<SecureStoreOp> op = store()->write(formedKey, value);
    const auto outcome = co_await awaitOp(op);
    if (!outcome || !*outcome)
        debugPrint(QStringLiteral("⚠️ SecureStorage 写入超时或失败: ") + errorText(op, outcome));
}

QCoro::Task<> SecureStorageHelper::_guardedDelete(QString formedKey)
{
    QPointer<SecureStoreOp> op = store()->remove(formedKey);
    const auto outcome = co_await awaitOp(op);
    if (!outcome || !*outcome)
        debugPrint(QStringLiteral("⚠️ SecureStorage 删除超时或失败: ") + errorText(op, outcome));
}

QCoro::Task<std::optional<QString>> SecureStorageHelper::read(QString key)
{
    co_return co_await _guardedRead(_getKeyWithInstancePrefix(key));
}

QCoro::Task<std::optional<std::optional<QString>>> SecureStorageHelper::readChecked(QString key)
{
    co_return co_await _guardedReadChecked(_getKeyWithInstancePrefix(key));
}

QCoro::Task<> SecureStorageHelper::write(QString key, QString value)
{
    co_await _guardedWrite(_getKeyWithInstancePrefix(key), std::move(value));
}

QCoro::Task<> SecureStorageHelper::remove(QString key)
{
    co_await _guardedDelete(_getKeyWithInstancePrefix(key));
}

QCoro::Task<> SecureStorageHelper::saveTokens(QString accessToken, QString refreshToken)
{
    co_await _guardedWrite(_keyToken(), std::move(accessToken));
    co_await _guardedWrite(_keyRefreshToken(), std::move(refreshToken));
}

QCoro::Task<std::optional<QString>> SecureStorageHelper::getToken()
{
    co_return co_await _guardedRead(_keyToken());
}

QCoro::Task<std::optional<QString>> SecureStorageHelper::getRefreshToken()
{
    co_return co_await _guardedRead(_keyRefreshToken());
}

QCoro::Task<> SecureStorageHelper::clearTokens()
{
    co_await _guardedDelete(_keyToken());
    co_await _guardedDelete(_keyRefreshToken());
}

QCoro::Task<QString> SecureStorageHelper::getDeviceCode()
{
    co_return co_await getGuestUid();
}

QCoro::Task<QString> SecureStorageHelper::getGuestUid()
{
    const auto stored = co_await _guardedRead(_keyGuestUid());
    if (stored && !stored->isEmpty())
        co_return *stored;
    const QString code = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    co_await _guardedWrite(_keyGuestUid(), code);
    debugPrint(QStringLiteral("🌟 新生成了 Guest UID: ") + code);
    co_return code;
}

QCoro::Task<QString> SecureStorageHelper::getDeviceBrandAsync()
{
    static DeviceBrandCache cache(&DeviceBrandCache::systemComputerName);
    co_return cache.get();
}

DeviceBrandCache::DeviceBrandCache(NameReader reader)
    : _reader(std::move(reader))
{
}

QString DeviceBrandCache::get()
{
    if (!_cached.isEmpty())
        return _cached;
#ifdef Q_OS_WIN
    const QString system = QStringLiteral("Windows");
#else
    const QString system = QStringLiteral("Linux");
#endif
    const auto name = _reader ? _reader() : std::nullopt;
    if (name && !name->trimmed().isEmpty())
        _cached = system + QStringLiteral(" (") + *name + QStringLiteral(")");
    else
        _cached = system + QStringLiteral(" PC");
    return _cached;
}

std::optional<QString> DeviceBrandCache::systemComputerName()
{
    const QString name = QSysInfo::machineHostName();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}
