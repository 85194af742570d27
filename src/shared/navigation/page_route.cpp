/*
 * Builds a location from a path and query pairs and starts the push as a detached task, so the
 * caller doesn't wait and the page's result is dropped.
 */
#include "shared/navigation/page_route.h"

#include "core/common/async.h"
#include "shared/navigation/responsive_push.h"
#include "shared/navigation/responsive_util.h"

namespace PageRoute {

void push(QWidget *context, const QString &path, const RouteBuilder::Query &query, const QVariant &extra)
{
    const QString location = RouteBuilder::build(path, query);
    runDetached(ResponsiveUtil::push(context, location, extra), QStringLiteral("push ") + location);
}

void pushOnRouter(const QString &path, const RouteBuilder::Query &query, const QVariant &extra)
{
    // Calling an empty std::function throws, so the slot is tested first.
    const ResponsiveNavigation::RouterPush &router = ResponsiveNavigation::routerPush();
    if (!router)
        return;
    const QString location = RouteBuilder::build(path, query);
    runDetached(router(location, extra), QStringLiteral("push ") + location);
}

} // namespace PageRoute
