/*
 * Compares each newly reported user id with the last one kept, and when an account is left,
 * dismisses the window's overlays, then resets the desktop panes.
 */
#include "app/account_change_cleanup.h"

#include "core/common/debug_print.h"
#include "features/auth/providers/current_user_notifier.h"
#include "shared/navigation/desktop_pane_providers.h"
#include "shared/widgets/overlay_layer.h"

#include <QWidget>

AccountChangeCleanup::AccountChangeCleanup(ProviderContainer &ref, QWidget *window, QObject *parent)
    : QObject(parent)
    , _ref(ref)
    , _window(window)
{
    connect(&currentUserProvider(ref), &ProviderBase::changed, this, &AccountChangeCleanup::_onUserChanged);
    // Records a user already signed in; the kept id is still empty, so this call closes nothing.
    _onUserChanged();
}

void AccountChangeCleanup::_onUserChanged()
{
    const std::optional<UserEntity> &user = currentUserProvider(_ref).value();
    const QString now = user ? user->userId : QString();
    const QString before = std::exchange(_signedIn, now);
    // Empty to A and A to A stop here; A to B and A to signed out go on.
    if (before.isEmpty() || before == now)
        return;
    debugLog(QStringLiteral("Account"), QStringLiteral("the signed-in account changed; closing its pages"));
    // The QPointer is null once the window is destroyed; the panes are reset even then.
    if (_window) {
        if (OverlayLayer *layer = OverlayLayer::find(_window))
            layer->dismissAll();
    }
    resetDesktopPanes(_ref);
}
