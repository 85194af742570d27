#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The optional members of a saved account; absent ones are left out of the entry.
struct SavedAccountFields {
    std::optional<QString> refreshToken;
    std::optional<QString> nickName;
    std::optional<QString> headImageThumb;
    std::optional<QString> beautifulMark;
    std::optional<QString> userName;
};

// Up to five signed-in accounts, newest first, kept in secure storage under
// "multi_accounts_list". Each operation reads, changes and writes the whole
// list, so callers await one before starting the next.
class MultiAccountManager final {
public:
    static constexpr int kMaxAccounts = 5;
    static constexpr const char *kStorageKey = "multi_accounts_list";

    static QCoro::Task<QList<QJsonObject>> getSavedAccounts();
    static QCoro::Task<> saveOrUpdateAccount(QString userId, QString token, SavedAccountFields fields = {});
    static QCoro::Task<> switchToAccount(QString userId);
    static QCoro::Task<> removeAccount(QString userId);
    static QCoro::Task<> clearAllAccounts();

    // The stored form of a list; entries keep their members in the documented order.
    [[nodiscard]] static QByteArray encodeList(const QList<QJsonObject> &accounts);
    // Anything that is not a JSON list of objects reads as the empty list.
    [[nodiscard]] static QList<QJsonObject> decodeList(const QString &stored);
};
