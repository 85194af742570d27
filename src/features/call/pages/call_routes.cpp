/*
 * Connects the call and meeting pages to the router and to the managers that show them. Each
 * registered factory turns a route's arguments into a page. registerCallRoutes also hands out two
 * callbacks: one that makes meeting hosts for MeetingPipManager, and startCall, which
 * ChatPrivateVideoPage uses to begin a call. On a desktop startCall goes straight to the call
 * layer; otherwise it pushes the route, whose page then puts the call into that same layer.
 */
#include "features/call/pages/call_routes.h"

#include "core/common/toast_util.h"
#include "features/call/pages/chat_group_video_route_page.h"
#include "features/call/pages/chat_private_video_route_page.h"
#include "features/call/pages/orvane_meeting_member_page.h"
#include "features/call/pages/orvane_meeting_page.h"
#include "features/call/pages/orvane_meeting_room_page.h"
#include "features/call/providers/call_pip_manager.h"
#include "features/call/providers/chat_private_video_page.h"
#include "features/call/providers/meeting_pip_manager.h"
#include "features/call/widgets/chat_private_video_widget.h"
#include "features/call/widgets/meeting_host_module.h"
#include "shared/navigation/page_registry.h"
#include "shared/navigation/responsive_util.h"
#include "shared/navigation/route_builder.h"

namespace {

// Starts a one-to-one call from wherever the hook is used. The context may be null: the window
// test is then given null as well, and the call layer receives the null as it came.
void startCall(QWidget *context, bool isHost, const QString &mode, const QString &sessionId, const QString &targetId)
{
    if (!ResponsiveUtil::isDesktop(context ? context->window() : nullptr)) {
        // Route arguments travel as text here. The factory reads them back with QVariant::toBool,
        // which takes the text "false" as false, so the exact spelling matters.
        const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
        ToastUtil::navigatorKey().push(RouteBuilder::build(QStringLiteral("/chat_private_video"),
                                                           {{QStringLiteral("mode"), mode},
                                                            {QStringLiteral("sessionId"), sessionId},
                                                            {QStringLiteral("targetId"), targetId},
                                                            {QStringLiteral("isHost"), flag(isHost)},
                                                            {QStringLiteral("autoAccept"), flag(false)}}));
        return;
    }
    CallPipManager &calls = CallPipManager::instance();
    // One call at a time: while any call is in the layer, a further start is dropped without a
    // message. This comes before the screen is made, so nothing has to be undone.
    if (calls.hasOverlay())
        return;
    // The fields are given by position: mode, session, target, host, and auto-accept last. The
    // route's factory below fills the same structure in the same order.
    auto *screen = new ChatPrivateVideoWidget({mode, sessionId, targetId, isHost, false});
    calls.showPrivateCall(screen, context, isHost, mode, targetId);
    // The screen starts only once the manager's overlay really holds it. If the overlay is missing
    // or shows another screen, start is not called on this one. The pointer is compared before it
    // is followed.
    if (calls.overlay() && calls.overlay()->callScreen() == screen)
        screen->start();
}

} // namespace

void registerCallRoutes(PageRegistry &registry)
{
    // An argument the route does not carry reads as an empty text or false, as an invalid QVariant
    // converts to those.
    registry.setPageFactory(QStringLiteral("/chat_private_video"),
                            [](const RouteArgs &args, const PageNavigation &) -> QWidget * {
                                return new ChatPrivateVideoRoutePage(
                                    {args.value(QStringLiteral("mode")).toString(),
                                     args.value(QStringLiteral("sessionId")).toString(),
                                     args.value(QStringLiteral("targetId")).toString(),
                                     args.value(QStringLiteral("isHost")).toBool(),
                                     args.value(QStringLiteral("autoAccept")).toBool()});
                            });
    registry.setPageFactory(QStringLiteral("/chat_group_video"),
                            [](const RouteArgs &args, const PageNavigation &) -> QWidget * {
                                const QString infos = args.value(QStringLiteral("userInfos")).toString();
                                // Without user infos the page gets "[]", an empty JSON list,
                                // instead of an empty text, which would not parse as JSON.
                                return new ChatGroupVideoRoutePage(
                                    {args.value(QStringLiteral("groupId")).toString(),
                                     args.value(QStringLiteral("inviterId")).toString(),
                                     args.value(QStringLiteral("isHost")).toBool(),
                                     infos.isEmpty() ? QStringLiteral("[]") : infos,
                                     args.value(QStringLiteral("autoAccept")).toBool()});
                            });
    registry.setPageFactory(QStringLiteral("/orvane_meeting_room"),
                            [](const RouteArgs &args, const PageNavigation &) -> QWidget * {
                                return new OrvaneMeetingRoomPage(args.value(QStringLiteral("joinUrl")).toString(),
                                                                 args.value(QStringLiteral("roomId")).toString());
                            });
    // The manager asks this function for a host when it needs one, so it has to be set before the
    // first meeting is opened.
    MeetingPipManager::instance().setHostFactory([](QWidget *window, const QString &joinUrl) {
        return meeting_host_module::create(joinUrl, false, window);
    });
    ChatPrivateVideoPage::setStartCallHook(&startCall);
}

void registerMeetingRoutes(PageRegistry &registry, ProviderContainer &ref)
{
    // The factories keep this pointer and run long after this function has returned, so the
    // container must outlive the registry's use of them.
    ProviderContainer *container = &ref;
    registry.setPageFactory(QStringLiteral("/orvane_meeting"),
                            [container](const RouteArgs &, const PageNavigation &nav) -> QWidget * {
                                return new OrvaneMeetingPage(*container, nav);
                            });
    registry.setPageFactory(QStringLiteral("/orvane_meeting_member"),
                            [container](const RouteArgs &, const PageNavigation &nav) -> QWidget * {
                                return new OrvaneMeetingMemberPage(*container, nav);
                            });
}
