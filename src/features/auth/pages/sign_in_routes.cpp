/*
 * Nothing is built at registration; each lambda constructs its page when called, from the route
 * arguments and the navigation object it is given. No parent is passed to either page, so the
 * caller of the factory has to place it.
 */
#include "features/auth/pages/sign_in_routes.h"

#include "features/auth/pages/account_routes.h"
#include "features/auth/pages/login_page.h"
#include "features/auth/pages/qr_login_confirm_page.h"
#include "shared/navigation/page_registry.h"

void registerSignInRoutes(PageRegistry &registry, ProviderContainer &ref)
{
    // The login factory keeps this pointer, so the container must outlive the registration.
    ProviderContainer *container = &ref;
    registry.setPageFactory(QStringLiteral("/login"),
                            [container](const RouteArgs &args, const PageNavigation &nav) -> QWidget * {
                                return new LoginPage(*container, accountroutes::modeArg(args), nav);
                            });
    registry.setPageFactory(QStringLiteral("/qr_confirm"),
                            [](const RouteArgs &args, const PageNavigation &nav) -> QWidget * {
                                std::optional<QString> error;
                                // An absent key leaves the optional unset, which stays distinct
                                // from an error that is present but empty.
                                if (args.contains(QStringLiteral("error")))
                                    error = args.value(QStringLiteral("error")).toString();
                                return new QrLoginConfirmPage(args.value(QStringLiteral("qrCode")).toString(), error,
                                                              nav);
                            });
}
