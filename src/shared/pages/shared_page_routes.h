#pragma once

#include "shared/pages/scan_qr_page.h"

class PageRegistry;

// Attaches the agreement, QR scan and camera pages to their routes; the QR
// reader reports scanned sign-in codes through reportSignIn.
void registerSharedPageRoutes(PageRegistry &registry, QrSignInReport reportSignIn = {});
