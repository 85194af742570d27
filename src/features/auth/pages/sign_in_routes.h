#pragma once

#include "features/auth/providers/periodic_clock.h"

class PageRegistry;
class ProviderContainer;

// Attaches the sign-in page to "/login" and the approval of a sign-in on
// another client to "/qr_confirm". The sign-in page signs in against that
// container; tests hand in their own clock.
void registerSignInRoutes(PageRegistry &registry, ProviderContainer &ref, PeriodicClock clock = {});
