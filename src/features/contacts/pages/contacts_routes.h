#pragma once

class PageRegistry;
class ProviderContainer;

// "/add_friend" and "/new_friends"; the pages read the signed-in user from that container.
void registerContactsRoutes(PageRegistry &registry, ProviderContainer &ref);
