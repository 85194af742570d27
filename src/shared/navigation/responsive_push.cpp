/*
 * Keeps the router push in one process-wide function-local static, empty until setRouterPush fills
 * it.
 */
#include "shared/navigation/responsive_push.h"

namespace {
ResponsiveNavigation::RouterPush &routerPushSlot()
{
    static ResponsiveNavigation::RouterPush push;
    return push;
}
} // namespace

void ResponsiveNavigation::setRouterPush(RouterPush push)
{
    routerPushSlot() = std::move(push);
}

const ResponsiveNavigation::RouterPush &ResponsiveNavigation::routerPush()
{
    return routerPushSlot();
}
