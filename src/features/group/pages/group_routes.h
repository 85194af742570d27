#pragma once

class PageRegistry;
class ProviderContainer;

// "/group_settings" and, until the visitor profile exists, "/group_info": the group settings page.
void registerGroupRoutes(PageRegistry &registry, ProviderContainer &ref);
