#include "features/auth/pages/sign_in_routes.h"

#include "app/app_router.h"
#include "app/splash_page.h"
#include "features/auth/pages/account_routes.h"
#include "features/auth/pages/login_page.h"

namespace {

// The sign-in pages only go and push; they share the account pages' router binding.
SignInNavigation routerNavigation(AppRouter &router)
{
    AccountNavigation nav = accountroutes::routerNavigation(router);
    return {std::move(nav.go), std::move(nav.push)};
}

} // namespace

void registerSignInRoutes(AppRouter &router, ProviderContainer &ref, PeriodicClock clock)
{
    ProviderContainer *container = &ref;
    router.setPageFactory(QStringLiteral("/login"), [container, &router, clock](const RouteArgs &args) -> QWidget * {
        return new LoginPage(*container, accountroutes::modeArg(args), routerNavigation(router), clock);
    });
    router.setPageFactory(QStringLiteral("/splash"), [](const RouteArgs &) -> QWidget * { return new SplashPage; });
}
