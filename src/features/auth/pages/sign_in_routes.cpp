#include "features/auth/pages/sign_in_routes.h"

#include "app/app_router.h"
#include "app/splash_page.h"
#include "features/auth/pages/account_routes.h"
#include "features/auth/pages/login_page.h"

void registerSignInRoutes(AppRouter &router, ProviderContainer &ref, PeriodicClock clock)
{
    ProviderContainer *container = &ref;
    router.setPageFactory(QStringLiteral("/login"), [container, &router, clock](const RouteArgs &args) -> QWidget * {
        return new LoginPage(*container, accountroutes::modeArg(args), accountroutes::routerNavigation(router), clock);
    });
    router.setPageFactory(QStringLiteral("/splash"), [](const RouteArgs &) -> QWidget * { return new SplashPage; });
}
