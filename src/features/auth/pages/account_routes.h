#pragma once

#include "shared/navigation/route_table.h"

#include <QString>

#include <optional>

class PageRegistry;
class ProviderContainer;

namespace accountroutes {

// The optional "mode" argument of the sign-in and password pages.
[[nodiscard]] std::optional<QString> modeArg(const RouteArgs &args);

} // namespace accountroutes

// "/register", "/forgot_password" and "/risk_verification"; the pages sign in against that container.
void registerAccountRoutes(PageRegistry &registry, ProviderContainer &ref);
