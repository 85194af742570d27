#pragma once

#include "features/auth/providers/periodic_clock.h"

class AppRouter;
class ProviderContainer;

// Attaches the sign-in page and the splash to "/login" and "/splash".
// The pages sign in against the router's container; tests hand in their own clock.
void registerSignInRoutes(AppRouter &router, ProviderContainer &ref, PeriodicClock clock = {});
