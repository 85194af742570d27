#pragma once

class PageRegistry;
class ProviderContainer;

// "/add_friend"; the page reads the signed-in user from that container.
void registerContactsRoutes(PageRegistry &registry, ProviderContainer &ref);
