#include "core/network/secure_storage_helper.h"

#include "core/common/debug_print.h"
#include "core/common/instance_id.h"
#include "core/common/signal_wait.h"
#include "core/network/keychain_secure_store.h"

#include <QCoroTimer>
#include <QHash>
#include <QPointer>
#include <QSysInfo>
#include <QTimer>
#include <QUuid>

#include <memory>

namespace {

SecureStore *&storeSlot()
{
    static SecureStore *slot = nullptr;
    return slot;
}

// What an operation answered; nothing in `ok` when it did not answer within the guard time.
struct OpOutcome {
    std::optional<bool> ok;
    std::optional<QString> value;
    QString error;
};

OpOutcome outcomeOf(const SecureStoreOp &op)
{
    return OpOutcome{op.ok(), op.value(), op.error()};
}

// Waits for an operation within the guard time; one that goes away without
// answering ends the wait too instead of leaving it hanging.
QCoro::Task<OpOutcome> awaitOp(QPointer<SecureStoreOp> op)
{
    if (!op)
        co_return OpOutcome{};
    if (op->isDone())
        co_return outcomeOf(*op);
    // Read at the answer: the operation may be gone by the time the wait resumes.
    auto outcome = std::make_shared<OpOutcome>();
    SecureStoreOp *raw = op.data();
    QObject::connect(raw, &SecureStoreOp::done, raw, [outcome, raw]() { *outcome = outcomeOf(*raw); });
    co_await waitForSignal(raw, &SecureStoreOp::done, SecureStorageHelper::kGuardTimeout);
    co_return *outcome;
}

// What the store refused to keep, by formed key: this process's only copy.
QHash<QString, QString> &sessionOnly()
{
    static QHash<QString, QString> values;
    return values;
}

// The access token once read or written, by formed key: every request needs it and
// the keyring answers slowly. The keyring stays its store.
struct HeldToken {
    QString formedKey;
    QString value;
};
std::optional<HeldToken> &heldToken()
{
    static std::optional<HeldToken> token;
    return token;
}

std::function<void()> &unavailableNotice()
{
    static std::function<void()> notice;
    return notice;
}

bool &noticeGiven()
{
    static bool given = false;
    return given;
}

void reportUnavailable()
{
    if (noticeGiven())
        return;
    noticeGiven() = true;
    debugPrint(QStringLiteral("⚠️ SecureStorage: the system keyring is unavailable; what this session stores "
                              "stays in memory and is gone at exit"));
    if (const auto &notice = unavailableNotice())
        notice();
}

QString errorText(const OpOutcome &outcome)
{
    if (!outcome.ok)
        return QStringLiteral("timeout after %1 ms").arg(SecureStorageHelper::kGuardTimeout.count());
    return outcome.error;
}

} // namespace

void SecureStorageHelper::setUnavailableNotice(std::function<void()> notice)
{
    unavailableNotice() = std::move(notice);
}

void SecureStorageHelper::resetSession()
{
    sessionOnly().clear();
    heldToken().reset();
    noticeGiven() = false;
}

void SecureStorageHelper::setStore(SecureStore *store)
{
    // What was held in memory stood in for the store being replaced.
    sessionOnly().clear();
    heldToken().reset();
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
    if (const auto held = sessionOnly().constFind(formedKey); held != sessionOnly().constEnd())
        co_return std::optional<QString>(held.value());
    const OpOutcome outcome = co_await awaitOp(store()->read(formedKey));
    if (outcome.ok && *outcome.ok)
        co_return outcome.value;
    debugPrint(QStringLiteral("⚠️ SecureStorage 读取超时或失败: ") + errorText(outcome));
    reportUnavailable();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> SecureStorageHelper::_guardedRead(QString formedKey)
{
    const auto checked = co_await _guardedReadChecked(std::move(formedKey));
    co_return checked.value_or(std::nullopt);
}

QCoro::Task<> SecureStorageHelper::_guardedWrite(QString formedKey, QString value)
{
    if (formedKey == _keyToken())
        heldToken() = HeldToken{formedKey, value};
    const OpOutcome outcome = co_await awaitOp(store()->write(formedKey, value));
    if (outcome.ok && *outcome.ok) {
        sessionOnly().remove(formedKey);
        co_return;
    }
    debugPrint(QStringLiteral("⚠️ SecureStorage 写入超时或失败: ") + errorText(outcome));
    // The session still needs it (a sign-in's tokens); it lives as long as the process.
    sessionOnly().insert(formedKey, value);
    reportUnavailable();
}

QCoro::Task<> SecureStorageHelper::_guardedDelete(QString formedKey)
{
    sessionOnly().remove(formedKey);
    if (heldToken() && heldToken()->formedKey == formedKey)
        heldToken().reset();
    const OpOutcome outcome = co_await awaitOp(store()->remove(formedKey));
    if (!outcome.ok || !*outcome.ok)
        debugPrint(QStringLiteral("⚠️ SecureStorage 删除超时或失败: ") + errorText(outcome));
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
    const QString key = _keyToken();
    if (heldToken() && heldToken()->formedKey == key) {
        const QString held = heldToken()->value;
        // Callers were written against a store that always answers on a later turn of the
        // event loop (the link's reconnect among them); the held token keeps that promise.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return held;
    }
    const auto checked = co_await _guardedReadChecked(key);
    // Only a value is held: an absent or unreadable token is asked for again next time.
    // A write while the read ran holds the newer token already.
    if (checked && *checked && !(heldToken() && heldToken()->formedKey == key))
        heldToken() = HeldToken{key, **checked};
    co_return checked.value_or(std::nullopt);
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
    const auto stored = co_await _guardedReadChecked(_keyGuestUid());
    if (stored && *stored && !(*stored)->isEmpty())
        co_return **stored;
    const QString code = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    // A store that could not be read may still hold this device's code: never overwrite it.
    if (!stored)
        co_return code;
    co_await _guardedWrite(_keyGuestUid(), code);
    debugPrint(QStringLiteral("🌟 新生成了 Guest UID: ") + code);
    co_return code;
}

QCoro::Task<SecureStorageHelper::DeviceIdentity> SecureStorageHelper::getDeviceIdentity(std::optional<QString> code,
                                                                                       std::optional<QString> brand)
{
    // Plain ifs: g++ 12 frees the result of a co_await inside a conditional expression twice.
    DeviceIdentity identity;
    if (code)
        identity.code = *code;
    else
        identity.code = co_await getDeviceCode();
    if (brand)
        identity.brand = *brand;
    else
        identity.brand = co_await getDeviceBrandAsync();
    co_return identity;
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
