#pragma once

class PageRegistry;
class ProviderContainer;

// "/add_friend", "/new_friends" and "/system_announcement"; the pages read the signed-in user from that container.
void registerContactsRoutes(PageRegistry &registry, ProviderContainer &ref);
