/*
 * Gives each link a do-nothing default, so calling one before it is wired doesn't hit an empty
 * std::function, which would throw std::bad_function_call.
 */
#include "features/session/services/session_links.h"

namespace {

QCoro::Task<> nothing()
{
    co_return;
}

} // namespace

SessionLinks::SessionLinks()
    : processMessage([](QJsonObject) { return nothing(); })
    , enqueueMessage([](QJsonObject) {})
    , routeCall([](int, QString, QString, QJsonObject) { return nothing(); })
    , isSyncing([] { return false; })
    , sync([](QString) { return nothing(); })
    , repairAfterReconnect([](QString) { return nothing(); })
    , endCall([] { return nothing(); })
{
}

SessionLinks &SessionLinks::instance()
{
    static SessionLinks links;
    return links;
}
