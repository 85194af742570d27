#pragma once

#include "core/common/provider.h"
#include "core/database/conversation_store.h"
#include "core/database/tables.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class ProviderContainer;

// Who is signed in, as every area reads it. Only the session core
// (CurrentUserNotifier) writes it; readers watch changed().
class SignedInUser final : public ProviderBase {
    Q_OBJECT
public:
    explicit SignedInUser(ProviderContainer &ref);

    [[nodiscard]] const std::optional<UserEntity> &value() const { return _user; }
    // Silent on an equal value.
    void setValue(std::optional<UserEntity> user);

    // The signed-in user's id as code outside the container reads it.
    [[nodiscard]] static const std::optional<QString> &activeUserId();
    static void setActiveUserId(std::optional<QString> userId);

private:
    std::optional<UserEntity> _user;
};

// Session values of the state container: the start-up overrides and the own
// profile as the service last returned it.
class SessionProviders final {
public:
    explicit SessionProviders(ProviderContainer &ref);

    // Start-up overrides (fixed until a sign-in or reload invalidates them).
    StateProvider<std::optional<UserEntity>> initialUserProvider;
    StateProvider<std::optional<QList<SessionWithDetail>>> initialSessionsProvider;
    // The "/user/self" object exactly as received.
    StateProvider<std::optional<QJsonObject>> rawUserProfileProvider;

    void invalidateInitial();
};

[[nodiscard]] SignedInUser &signedInUserProvider(ProviderContainer &ref);
[[nodiscard]] SessionProviders &sessionProviders(ProviderContainer &ref);
