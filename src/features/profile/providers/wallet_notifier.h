#pragma once

#include "core/common/provider.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QString>

#include <optional>

class ProviderContainer;

struct WalletState {
    double balance = 0; // coins
    bool operator==(const WalletState &) const = default;
};

// The signed-in user's coin balance for every screen that shows it. Another user signing in
// starts again from 0, so one account's balance never shows for another.
class WalletNotifier final : public StateProvider<WalletState> {
public:
    explicit WalletNotifier(ProviderContainer &ref);

    // GET "/wallet/account"; a failure or a reply without a numeric balance keeps the state.
    QCoro::Task<> fetchAccountBalance();
    // The balance in a reply: its "balance", that of its "data", or a bare number.
    [[nodiscard]] static std::optional<double> balanceIn(const QJsonValue &reply);

private:
    [[nodiscard]] std::optional<QString> _userId() const;

    ProviderContainer &_ref;
    std::optional<QString> _lastUserId;
};

[[nodiscard]] WalletNotifier &walletProvider(ProviderContainer &ref);
