#pragma once

class PageRegistry;

// Attaches the agreement, QR scan and camera pages to their routes.
void registerSharedPageRoutes(PageRegistry &registry);
