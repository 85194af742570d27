#pragma once

class PageRegistry;
class ProviderContainer;

// "/chat_private_video" and "/chat_group_video", and how a one-to-one call starts: into the call
// layer on the desktop, through its route on a narrow window.
void registerCallRoutes(PageRegistry &registry);
// "/orvane_meeting", the meeting home page, and "/orvane_meeting_member", its membership.
void registerMeetingRoutes(PageRegistry &registry, ProviderContainer &ref);
