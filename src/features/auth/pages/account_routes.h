#pragma once

// Header-only on purpose: the router lives in the application library, which
// links the feature library, so the routes are compiled where they are installed.

#include "app/app_router.h"
#include "core/common/provider_container.h"
#include "features/auth/pages/forgot_password_page.h"
#include "features/auth/pages/register_page.h"
#include "features/auth/pages/risk_verification_page.h"
#include "features/auth/providers/current_user_notifier.h"

#include <QPointer>

#include <optional>

namespace accountroutes {

inline PageNavigation routerNavigation(AppRouter &router)
{
    QPointer<AppRouter> r(&router);
    PageNavigation nav;
    nav.go = [r](const QString &location) {
        if (r)
            r->go(location);
    };
    nav.push = [r](const QString &location) {
        if (r)
            r->push(location);
    };
    nav.pop = [r](const QVariant &result) {
        if (r && r->canPop())
            r->pop(result);
    };
    nav.canPop = [r]() { return r && r->canPop(); };
    return nav;
}

// The main window's container; before the entry sets it, the session notifier's.
inline ProviderContainer *sessionContainer()
{
    if (ProviderContainer *global = globalProviderContainer())
        return global;
    if (CurrentUserNotifier *n = CurrentUserNotifier::instance())
        return &n->ref();
    return nullptr;
}

// The optional "mode" argument of the sign-in and password pages.
inline std::optional<QString> modeArg(const RouteArgs &args)
{
    if (args.contains(QStringLiteral("mode")))
        return args.value(QStringLiteral("mode")).toString();
    return std::nullopt;
}

} // namespace accountroutes

// "/register", "/forgot_password" and "/risk_verification".
inline void registerAccountRoutes(AppRouter &router)
{
    router.setPageFactory(QStringLiteral("/register"), [&router](const RouteArgs &) -> QWidget * {
        ProviderContainer *ref = accountroutes::sessionContainer();
        return ref ? new RegisterPage(*ref, accountroutes::routerNavigation(router)) : nullptr;
    });
    router.setPageFactory(QStringLiteral("/forgot_password"), [&router](const RouteArgs &args) -> QWidget * {
        return new ForgotPasswordPage(accountroutes::routerNavigation(router), accountroutes::modeArg(args));
    });
    router.setPageFactory(QStringLiteral("/risk_verification"), [&router](const RouteArgs &args) -> QWidget * {
        ProviderContainer *ref = accountroutes::sessionContainer();
        return ref ? new RiskVerificationPage(*ref, args, accountroutes::routerNavigation(router)) : nullptr;
    });
}
