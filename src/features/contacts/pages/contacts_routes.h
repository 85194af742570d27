#pragma once

class PageRegistry;
class ProviderContainer;

// "/add_friend", "/new_friends", "/system_announcement", the friend-group picker and management, the friend
// picker and the remark editor; the pages read the signed-in user from that container.
void registerContactsRoutes(PageRegistry &registry, ProviderContainer &ref);
