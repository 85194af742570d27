#include "core/network/multi_account_manager.h"

#include "core/common/debug_print.h"
#include "core/common/json_read.h"
#include "core/network/secure_storage_helper.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QStringList kMemberOrder = {
    QStringLiteral("userId"),         QStringLiteral("token"),         QStringLiteral("refreshToken"),
    QStringLiteral("nickName"),       QStringLiteral("headImageThumb"), QStringLiteral("beautifulMark"),
    QStringLiteral("userName"),       QStringLiteral("updateTime"),
};

bool sameUser(const QJsonObject &entry, const QString &userId)
{
    const QJsonValue stored = entry.value(QStringLiteral("userId"));
    return stored.isString() && stored.toString() == userId;
}

// The list as stored, or nothing when the store could not be read: a list
// that was never seen must not be overwritten by a shorter one.
QCoro::Task<std::optional<QList<QJsonObject>>> readForUpdate()
{
    const auto stored = co_await SecureStorageHelper::readChecked(QString::fromLatin1(MultiAccountManager::kStorageKey));
    if (!stored) {
        debugPrint(QStringLiteral("⚠️ [MultiAccountManager] saved accounts unreadable, list left unchanged"));
        co_return std::nullopt;
    }
    co_return MultiAccountManager::decodeList(stored->value_or(QString()));
}

QCoro::Task<> store(const QList<QJsonObject> &accounts)
{
    co_await SecureStorageHelper::write(QString::fromLatin1(MultiAccountManager::kStorageKey),
                                        QString::fromUtf8(MultiAccountManager::encodeList(accounts)));
}

} // namespace

QByteArray MultiAccountManager::encodeList(const QList<QJsonObject> &accounts)
{
    QByteArray out("[");
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        if (i > 0)
            out += ',';
        const QJsonObject &entry = accounts[i];
        QStringList keys;
        for (const QString &k : kMemberOrder) {
            if (entry.contains(k))
                keys << k;
        }
        for (const QString &k : entry.keys()) {
            if (!kMemberOrder.contains(k))
                keys << k;
        }
        out += '{';
        for (qsizetype j = 0; j < keys.size(); ++j) {
            if (j > 0)
                out += ',';
            out += json::encode(keys[j]) + ':' + json::encode(entry.value(keys[j]));
        }
        out += '}';
    }
    out += ']';
    return out;
}

QList<QJsonObject> MultiAccountManager::decodeList(const QString &stored)
{
    if (stored.isEmpty())
        return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(stored.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return {};
    QList<QJsonObject> accounts;
    for (const QJsonValue &item : doc.array()) {
        if (!item.isObject())
            return {};
        accounts.append(item.toObject());
    }
    return accounts;
}

QCoro::Task<QList<QJsonObject>> MultiAccountManager::getSavedAccounts()
{
    const auto stored = co_await SecureStorageHelper::read(QString::fromLatin1(kStorageKey));
    co_return decodeList(stored.value_or(QString()));
}

QCoro::Task<> MultiAccountManager::saveOrUpdateAccount(QString userId, QString token, SavedAccountFields fields)
{
    // An entry nobody can switch to would only hold tokens.
    if (userId.isEmpty()) {
        debugPrint(QStringLiteral("====== MultiAccountManager: an account without a user id is not saved ======"));
        co_return;
    }
    auto current = co_await readForUpdate();
    if (!current)
        co_return;
    QList<QJsonObject> accounts = std::move(*current);

    QJsonObject entry{{QStringLiteral("userId"), userId}, {QStringLiteral("token"), token}};
    const auto put = [&entry](const char *key, const std::optional<QString> &value) {
        if (value)
            entry.insert(QString::fromLatin1(key), *value);
    };
    put("refreshToken", fields.refreshToken);
    put("nickName", fields.nickName);
    put("headImageThumb", fields.headImageThumb);
    put("beautifulMark", fields.beautifulMark);
    put("userName", fields.userName);
    entry.insert(QStringLiteral("updateTime"), QDateTime::currentMSecsSinceEpoch());

    const auto found = std::find_if(accounts.begin(), accounts.end(),
                                    [&userId](const QJsonObject &e) { return sameUser(e, userId); });
    if (found != accounts.end()) {
        *found = entry;
    } else {
        accounts.prepend(entry);
        while (accounts.size() > kMaxAccounts)
            accounts.removeLast();
    }
    co_await store(accounts);
}

QCoro::Task<> MultiAccountManager::switchToAccount(QString userId)
{
    const QList<QJsonObject> accounts = co_await getSavedAccounts();
    const auto found = std::find_if(accounts.begin(), accounts.end(),
                                    [&userId](const QJsonObject &e) { return sameUser(e, userId); });
    if (found == accounts.end())
        co_return;
    const QJsonValue tokenValue = found->value(QStringLiteral("token"));
    if (tokenValue.isNull() || tokenValue.isUndefined())
        co_return;
    const QString token = json::text(tokenValue);
    const QString refresh = json::text(found->value(QStringLiteral("refreshToken")));
    co_await SecureStorageHelper::saveTokens(token, refresh);
    co_await SecureStorageHelper::write(QString::fromLatin1(SecureStorageHelper::kActiveUserIdKey), userId);
}

QCoro::Task<> MultiAccountManager::removeAccount(QString userId)
{
    auto current = co_await readForUpdate();
    if (!current)
        co_return;
    QList<QJsonObject> accounts = std::move(*current);
    accounts.removeIf([&userId](const QJsonObject &e) { return sameUser(e, userId); });
    co_await store(accounts);
}

QCoro::Task<> MultiAccountManager::clearAllAccounts()
{
    co_await SecureStorageHelper::write(QString::fromLatin1(kStorageKey), QStringLiteral("[]"));
}
