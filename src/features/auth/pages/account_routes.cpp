#include "features/auth/pages/account_routes.h"

#include "core/common/provider_container.h"
#include "features/auth/pages/forgot_password_page.h"
#include "features/auth/pages/register_page.h"
#include "features/auth/pages/risk_verification_page.h"
#include "features/auth/providers/current_user_notifier.h"
#include "shared/navigation/page_registry.h"

ProviderContainer *accountroutes::sessionContainer()
{
    if (ProviderContainer *global = globalProviderContainer())
        return global;
    if (CurrentUserNotifier *n = CurrentUserNotifier::instance())
        return &n->ref();
    return nullptr;
}

std::optional<QString> accountroutes::modeArg(const RouteArgs &args)
{
    if (args.contains(QStringLiteral("mode")))
        return args.value(QStringLiteral("mode")).toString();
    return std::nullopt;
}

void registerAccountRoutes(PageRegistry &registry)
{
    registry.setPageFactory(QStringLiteral("/register"), [](const RouteArgs &, const PageNavigation &nav) -> QWidget * {
        ProviderContainer *ref = accountroutes::sessionContainer();
        return ref ? new RegisterPage(*ref, nav) : nullptr;
    });
    registry.setPageFactory(QStringLiteral("/forgot_password"),
                            [](const RouteArgs &args, const PageNavigation &nav) -> QWidget * {
                                return new ForgotPasswordPage(nav, accountroutes::modeArg(args));
                            });
    registry.setPageFactory(QStringLiteral("/risk_verification"),
                            [](const RouteArgs &args, const PageNavigation &nav) -> QWidget * {
                                ProviderContainer *ref = accountroutes::sessionContainer();
                                return ref ? new RiskVerificationPage(*ref, args, nav) : nullptr;
                            });
}
