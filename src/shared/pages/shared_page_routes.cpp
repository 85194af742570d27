#include "shared/pages/shared_page_routes.h"

#include "app/app_router.h"
#include "shared/pages/mivo_camera_page.h"
#include "shared/pages/qr_login_confirm_page.h"
#include "shared/pages/rich_text_agreement_page.h"
#include "shared/pages/scan_qr_page.h"

#include <QPointer>

namespace {

PageNavigation routerNavigation(AppRouter &router)
{
    QPointer<AppRouter> r(&router);
    PageNavigation nav;
    nav.replace = [r](const QString &location, const QVariant &extra) {
        if (r)
            r->replace(location, extra);
    };
    nav.go = [r](const QString &location) {
        if (r)
            r->go(location);
    };
    nav.pop = [r](const QVariant &result) {
        if (r && r->canPop())
            r->pop(result);
    };
    return nav;
}

} // namespace

void registerSharedPageRoutes(AppRouter &router)
{
    router.setPageFactory(QStringLiteral("/agreement"), [](const RouteArgs &args) -> QWidget * {
        return new RichTextAgreementPage(args.value(QStringLiteral("title")).toString(),
                                         args.value(QStringLiteral("key")).toString());
    });
    router.setPageFactory(QStringLiteral("/scan_qr"), [&router](const RouteArgs &) -> QWidget * {
        return new ScanQrPage(routerNavigation(router));
    });
    router.setPageFactory(QStringLiteral("/qr_confirm"), [&router](const RouteArgs &args) -> QWidget * {
        std::optional<QString> error;
        if (args.contains(QStringLiteral("error")))
            error = args.value(QStringLiteral("error")).toString();
        return new QrLoginConfirmPage(args.value(QStringLiteral("qrCode")).toString(), error,
                                      routerNavigation(router));
    });
    router.setPageFactory(QStringLiteral("/mivo_camera"), [&router](const RouteArgs &) -> QWidget * {
        return new MivoCameraPage(routerNavigation(router));
    });
}
