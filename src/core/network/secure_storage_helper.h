#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class SecureStore;

// The one gateway to secure storage. Keys are suffixed per program instance;
// every operation is guarded so a hung or failing store reads as absent and
// never blocks or fails its caller. A value the store refuses to keep (no
// keyring) is held in memory for the rest of the process, never on disk.
class SecureStorageHelper final {
public:
    static constexpr std::chrono::milliseconds kGuardTimeout{3000};
    // The signed-in account's user id, beside its tokens.
    static constexpr const char *kActiveUserIdKey = "active_user_id";
    static constexpr const char *kUnavailableNotice =
        "系统钥匙串不可用，登录信息只保存在本次运行中，重新启动后需要重新登录";

    // Runs once per process, at the store's first failure.
    static void setUnavailableNotice(std::function<void()> notice);
    // A new process: what was held in memory and the notice given are forgotten (tests).
    static void resetSession();

    // The store behind the helper; the OS secret service unless replaced.
    // The helper does not take ownership of a replaced store. Replacing it
    // drops what was held in memory for the old one.
    static void setStore(SecureStore *store);
    [[nodiscard]] static SecureStore *store();

    static QCoro::Task<std::optional<QString>> read(QString key);
    // Like read, but tells a failed or late read (nothing) apart from an absent key
    // (an engaged empty optional), for callers that must not overwrite what they could not read.
    static QCoro::Task<std::optional<std::optional<QString>>> readChecked(QString key);
    static QCoro::Task<> write(QString key, QString value);
    static QCoro::Task<> remove(QString key);

    static QCoro::Task<> saveTokens(QString accessToken, QString refreshToken);
    static QCoro::Task<std::optional<QString>> getToken();
    static QCoro::Task<std::optional<QString>> getRefreshToken();
    static QCoro::Task<> clearTokens();

    static QCoro::Task<QString> getDeviceCode();
    static QCoro::Task<QString> getGuestUid();
    static QCoro::Task<QString> getDeviceBrandAsync();

    // The device code and label a sign-in sends: the given ones, else this device's own.
    struct DeviceIdentity {
        QString code;
        QString brand;
    };
    static QCoro::Task<DeviceIdentity> getDeviceIdentity(std::optional<QString> code = std::nullopt,
                                                         std::optional<QString> brand = std::nullopt);

    // Key formation, exposed because the database directory follows the same rule.
    [[nodiscard]] static QString _getKeyWithInstancePrefix(const QString &baseKey);

private:
    static QCoro::Task<std::optional<QString>> _guardedRead(QString formedKey);
    static QCoro::Task<std::optional<std::optional<QString>>> _guardedReadChecked(QString formedKey);
    static QCoro::Task<> _guardedWrite(QString formedKey, QString value);
    static QCoro::Task<> _guardedDelete(QString formedKey);

    [[nodiscard]] static QString _keyToken();
    [[nodiscard]] static QString _keyRefreshToken();
    [[nodiscard]] static QString _keyGuestUid();
};

// Device label sent with every sign-in: computed once per process from the
// computer name, with a fixed fallback when the name cannot be read.
class DeviceBrandCache final {
public:
    // The reader yields the computer name, or nothing when it cannot be read.
    using NameReader = std::function<std::optional<QString>()>;

    explicit DeviceBrandCache(NameReader reader);

    [[nodiscard]] QString get();

    [[nodiscard]] static std::optional<QString> systemComputerName();

private:
    NameReader _reader;
    QString _cached;
};
