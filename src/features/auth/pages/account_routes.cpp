#include "features/auth/pages/account_routes.h"

#include "features/auth/pages/forgot_password_page.h"
#include "features/auth/pages/register_page.h"
#include "features/auth/pages/risk_verification_page.h"
#include "shared/navigation/page_registry.h"

std::optional<QString> accountroutes::modeArg(const RouteArgs &args)
{
    if (args.contains(QStringLiteral("mode")))
        return args.value(QStringLiteral("mode")).toString();
    return std::nullopt;
}

void registerAccountRoutes(PageRegistry &registry, ProviderContainer &ref)
{
    ProviderContainer *container = &ref;
    registry.setPageFactory(QStringLiteral("/register"),
                            [container](const RouteArgs &, const PageNavigation &nav) -> QWidget * {
                                return new RegisterPage(*container, nav);
                            });
    registry.setPageFactory(QStringLiteral("/forgot_password"),
                            [](const RouteArgs &args, const PageNavigation &nav) -> QWidget * {
                                return new ForgotPasswordPage(nav, accountroutes::modeArg(args));
                            });
    registry.setPageFactory(QStringLiteral("/risk_verification"),
                            [container](const RouteArgs &args, const PageNavigation &nav) -> QWidget * {
                                return new RiskVerificationPage(*container, args, nav);
                            });
}
