#include "features/auth/pages/sign_in_routes.h"

#include "app/app_router.h"
#include "app/splash_page.h"
#include "features/auth/pages/login_page.h"

#include <QPointer>

namespace {

SignInNavigation routerNavigation(AppRouter &router)
{
    QPointer<AppRouter> r(&router);
    SignInNavigation nav;
    nav.go = [r](const QString &location) {
        if (r)
            r->go(location);
    };
    nav.push = [r](const QString &location) {
        if (r)
            r->push(location);
    };
    return nav;
}

} // namespace

void registerSignInRoutes(AppRouter &router, ProviderContainer &ref, PeriodicClock clock)
{
    ProviderContainer *container = &ref;
    router.setPageFactory(QStringLiteral("/login"), [container, &router, clock](const RouteArgs &args) -> QWidget * {
        std::optional<QString> mode;
        if (args.contains(QStringLiteral("mode")))
            mode = args.value(QStringLiteral("mode")).toString();
        return new LoginPage(*container, mode, routerNavigation(router), clock);
    });
    router.setPageFactory(QStringLiteral("/splash"), [](const RouteArgs &) -> QWidget * { return new SplashPage; });
}
