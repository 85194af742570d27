#pragma once

class AppRouter;

// Attaches the agreement, QR scan, QR confirm and camera pages to their routes.
void registerSharedPageRoutes(AppRouter &router);
