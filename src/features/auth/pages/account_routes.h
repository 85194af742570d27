#pragma once

#include "shared/navigation/route_table.h"

#include <QString>

#include <optional>

class PageRegistry;
class ProviderContainer;

namespace accountroutes {

// The main window's container; before the entry sets it, the session notifier's.
[[nodiscard]] ProviderContainer *sessionContainer();

// The optional "mode" argument of the sign-in and password pages.
[[nodiscard]] std::optional<QString> modeArg(const RouteArgs &args);

} // namespace accountroutes

// "/register", "/forgot_password" and "/risk_verification".
void registerAccountRoutes(PageRegistry &registry);
