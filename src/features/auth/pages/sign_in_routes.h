#pragma once

class PageRegistry;
class ProviderContainer;

// Attaches the sign-in page to "/login" and the approval of a sign-in on
// another client to "/qr_confirm". The sign-in page signs in against that
// container.
void registerSignInRoutes(PageRegistry &registry, ProviderContainer &ref);
