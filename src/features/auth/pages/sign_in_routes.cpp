#include "features/auth/pages/sign_in_routes.h"

#include "features/auth/pages/account_routes.h"
#include "features/auth/pages/login_page.h"
#include "features/auth/pages/qr_login_confirm_page.h"
#include "shared/navigation/page_registry.h"

void registerSignInRoutes(PageRegistry &registry, ProviderContainer &ref, PeriodicClock clock)
{
    ProviderContainer *container = &ref;
    registry.setPageFactory(QStringLiteral("/login"),
                            [container, clock](const RouteArgs &args, const PageNavigation &nav) -> QWidget * {
                                return new LoginPage(*container, accountroutes::modeArg(args), nav, clock);
                            });
    registry.setPageFactory(QStringLiteral("/qr_confirm"),
                            [](const RouteArgs &args, const PageNavigation &nav) -> QWidget * {
                                std::optional<QString> error;
                                if (args.contains(QStringLiteral("error")))
                                    error = args.value(QStringLiteral("error")).toString();
                                return new QrLoginConfirmPage(args.value(QStringLiteral("qrCode")).toString(), error,
                                                              nav);
                            });
}
