#pragma once

class PageRegistry;

// "/chat_private_video", and how a one-to-one call starts: into the call layer on the desktop,
// through that route on a narrow window.
void registerCallRoutes(PageRegistry &registry);
