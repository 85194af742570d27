/*
 * Ties three route names to factories that build a new page widget whenever the registry runs
 * them.
 */
#include "shared/pages/shared_page_routes.h"

#include "shared/navigation/page_registry.h"
#include "shared/pages/mivo_camera_page.h"
#include "shared/pages/rich_text_agreement_page.h"
#include "shared/pages/scan_qr_page.h"

void registerSharedPageRoutes(PageRegistry &registry, QrSignInReport reportSignIn)
{
    registry.setPageFactory(QStringLiteral("/agreement"), [](const RouteArgs &args, const PageNavigation &) -> QWidget * {
        return new RichTextAgreementPage(args.value(QStringLiteral("title")).toString(),
                                         args.value(QStringLiteral("key")).toString());
    });
    // The lambda keeps its own copy of the report, because it runs after this function has
    // returned. The null scanner makes the page build the camera one.
    registry.setPageFactory(QStringLiteral("/scan_qr"),
                            [reportSignIn](const RouteArgs &, const PageNavigation &nav) -> QWidget * {
                                return new ScanQrPage(nav, nullptr, reportSignIn);
                            });
    registry.setPageFactory(QStringLiteral("/mivo_camera"), [](const RouteArgs &, const PageNavigation &nav) -> QWidget * {
        return new MivoCameraPage(nav);
    });
}
