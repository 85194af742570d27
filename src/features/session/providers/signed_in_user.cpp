/*
 * Holds the signed-in user for the state container and, beside it, a process-wide active id that
 * code without a container can read. The two are set separately: setValue() announces a change,
 * setActiveUserId() stores silently.
 */
#include "features/session/providers/signed_in_user.h"

#include "core/common/provider_container.h"

namespace {

std::optional<QString> &activeIdSlot()
{
    static std::optional<QString> slot;
    return slot;
}

} // namespace

SignedInUser::SignedInUser(ProviderContainer &)
{
}

void SignedInUser::setValue(std::optional<UserEntity> user)
{
    if (_user == user)
        return;
    // Stored before the signal goes out, so a slot that reads value() already sees the new user.
    _user = std::move(user);
    emit changed();
}

const std::optional<QString> &SignedInUser::activeUserId()
{
    return activeIdSlot();
}

void SignedInUser::setActiveUserId(std::optional<QString> userId)
{
    activeIdSlot() = std::move(userId);
}

SessionProviders::SessionProviders(ProviderContainer &)
{
}

// A new session must never show the previous account's preloaded rows.
void SessionProviders::invalidateInitial()
{
    initialUserProvider.setValue(std::nullopt);
    initialSessionsProvider.setValue(std::nullopt);
}

SignedInUser &signedInUserProvider(ProviderContainer &ref)
{
    return ref.get<SignedInUser>();
}

SessionProviders &sessionProviders(ProviderContainer &ref)
{
    return ref.get<SessionProviders>();
}
