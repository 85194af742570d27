/*
 * Holds the wallet balance as provider state and ties it to the user id it was fetched for. A
 * change of user resets the state, and fetchAccountBalance checks the id again after its request,
 * so both paths guard against a balance crossing accounts.
 */
#include "features/profile/providers/wallet_notifier.h"

#include "core/common/debug_print.h"
#include "core/common/provider_container.h"
#include "core/network/api_client.h"
#include "features/session/providers/signed_in_user.h"

#include <QJsonObject>
#include <QPointer>

WalletNotifier::WalletNotifier(ProviderContainer &ref)
    : StateProvider<WalletState>(WalletState{})
    , _ref(ref)
{
    // Set before connecting, so the first change is compared with the user present now.
    _lastUserId = _userId();
    QObject::connect(&signedInUserProvider(ref), &ProviderBase::changed, this, [this] {
        const std::optional<QString> now = _userId();
        // A change that leaves the id alone, such as other fields of the same user, keeps the
        // balance.
        if (now == _lastUserId)
            return;
        _lastUserId = now;
        setValue(WalletState{});
    });
}

std::optional<QString> WalletNotifier::_userId() const
{
    const std::optional<UserEntity> &user = signedInUserProvider(_ref).value();
    return user ? std::optional<QString>(user->userId) : std::nullopt;
}

std::optional<double> WalletNotifier::balanceIn(const QJsonValue &reply)
{
    if (reply.isDouble())
        return reply.toDouble();
    if (!reply.isObject())
        return std::nullopt;
    const QJsonObject o = reply.toObject();
    QJsonValue balance = o.value(QLatin1String("balance"));
    // Only a missing or null top-level balance falls back to "data": {"balance": null, "data":
    // {"balance": 12.5}} gives 12.5, while {"balance": "7"} gives nothing.
    if (balance.isUndefined() || balance.isNull())
        balance = o.value(QLatin1String("data")).toObject().value(QLatin1String("balance"));
    if (balance.isDouble())
        return balance.toDouble();
    return std::nullopt;
}

QCoro::Task<> WalletNotifier::fetchAccountBalance()
{
    // The notifier may be destroyed during the request, so self is tested before anything else.
    QPointer<WalletNotifier> self(this);
    // The answer belongs to whoever asked: a sign-in meanwhile drops it.
    const std::optional<QString> asker = _userId();
    try {
        const QString path = QStringLiteral("/wallet/account");
        const QJsonValue reply = co_await ApiClient::instance().get(path, {}, false);
        if (!self || self->_userId() != asker)
            co_return;
        const QJsonObject o = reply.toObject();
        // Serves the log only: a balance that is present but not a number is reported, a reply
        // without one passes silently.
        const bool hasKey = reply.isObject()
            && (o.contains(QLatin1String("balance")) || o.value(QLatin1String("data")).toObject().contains(QLatin1String("balance")));
        const std::optional<double> balance = balanceIn(reply);
        if (balance) {
            self->setValue(WalletState{*balance});
        } else if (hasKey) {
            debugPrint(QStringLiteral("====== [WalletNotifier.fetchAccountBalance] ERROR: 余额不是数字 ======"));
        }
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("====== [WalletNotifier.fetchAccountBalance] ERROR: ") + QString::fromUtf8(e.what())
                   + QStringLiteral(" ======"));
    }
}

WalletNotifier &walletProvider(ProviderContainer &ref)
{
    return ref.get<WalletNotifier>();
}
