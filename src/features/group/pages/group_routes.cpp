/*
 * Ties each group route path to a factory that builds a new page whenever the registry calls it.
 * The factories share one container pointer and pass on the navigation they are given; what
 * differs is which route arguments they read, in most cases just "groupId". Nothing is built
 * during registration, so the call is cheap, but the container has to outlive the factories.
 */
#include "features/group/pages/group_routes.h"

#include "features/group/pages/create_group_page.h"
#include "features/group/pages/edit_group_info_page.h"
#include "features/group/pages/group_admin_page.h"
#include "features/group/pages/group_admins_page.h"
#include "features/group/pages/group_applications_page.h"
#include "features/group/pages/group_info_page.h"
#include "features/group/pages/group_member_select_page.h"
#include "features/group/pages/group_members_page.h"
#include "features/group/pages/group_notice_list_page.h"
#include "features/group/pages/group_qr_page.h"
#include "features/group/pages/group_settings_page.h"
#include "shared/navigation/page_registry.h"

void registerGroupRoutes(PageRegistry &registry, ProviderContainer &ref)
{
    // The lambdas live on after this function returns, so each copies this pointer instead of
    // referring to a local name.
    ProviderContainer *container = &ref;
    const PageFactory settings = [container](const RouteArgs &args, const PageNavigation &nav) -> QWidget * {
        // A missing "groupId" becomes an empty string, not an error, so the page itself has to
        // cope with an empty id.
        return new GroupSettingsPage(*container, args.value(QStringLiteral("groupId")).toString(), nav);
    };
    registry.setPageFactory(QStringLiteral("/group_settings"), settings);
    registry.setPageFactory(QStringLiteral("/group_info"),
                            [container](const RouteArgs &args, const PageNavigation &nav) -> QWidget * {
                                return new GroupInfoPage(*container, args.value(QStringLiteral("groupId")).toString(),
                                                         nav);
                            });
    // Ignores the route arguments: there is no group yet whose id could be passed.
    registry.setPageFactory(QStringLiteral("/create_group"),
                            [container](const RouteArgs &, const PageNavigation &nav) -> QWidget * {
                                return new CreateGroupPage(*container, nav);
                            });
    registry.setPageFactory(QStringLiteral("/edit_group_info"),
                            [container](const RouteArgs &args, const PageNavigation &nav) -> QWidget * {
                                return new EditGroupInfoPage(*container,
                                                             args.value(QStringLiteral("groupId")).toString(), nav);
                            });
    // Differs by one letter from "/group_admins" below, and the two open different pages; a
    // mistyped path would open the wrong one without an error.
    registry.setPageFactory(QStringLiteral("/group_admin"),
                            [container](const RouteArgs &args, const PageNavigation &nav) -> QWidget * {
                                return new GroupAdminPage(*container, args.value(QStringLiteral("groupId")).toString(),
                                                          nav);
                            });
    registry.setPageFactory(QStringLiteral("/group_admins"),
                            [container](const RouteArgs &args, const PageNavigation &nav) -> QWidget * {
                                return new GroupAdminsPage(*container, args.value(QStringLiteral("groupId")).toString(),
                                                           nav);
                            });
    // Takes no group id, so arguments passed to this route have no effect.
    registry.setPageFactory(QStringLiteral("/group_applications"),
                            [container](const RouteArgs &, const PageNavigation &nav) -> QWidget * {
                                return new GroupApplicationsPage(*container, nav);
                            });
    registry.setPageFactory(QStringLiteral("/group_members"),
                            [container](const RouteArgs &args, const PageNavigation &nav) -> QWidget * {
                                return new GroupMembersPage(*container, args.value(QStringLiteral("groupId")).toString(),
                                                            nav);
                            });
    registry.setPageFactory(QStringLiteral("/group_notice_list"),
                            [container](const RouteArgs &args, const PageNavigation &nav) -> QWidget * {
                                // The id may come with or without the "group_" prefix. No parent
                                // is given here, so the caller has to take over the page.
                                return new GroupNoticeListPage(*container,
                                                               args.value(QStringLiteral("groupId")).toString(), nav);
                            });
    registry.setPageFactory(QStringLiteral("/group_member_select"),
                            [container](const RouteArgs &args, const PageNavigation &nav) -> QWidget * {
                                // The page turns the arguments into its inputs itself, so the keys
                                // this route accepts are set in inputsFrom() and not here.
                                return new GroupMemberSelectPage(*container, GroupMemberSelectPage::inputsFrom(args),
                                                                 nav);
                            });
    registry.setPageFactory(QStringLiteral("/group_qr"),
                            [container](const RouteArgs &args, const PageNavigation &nav) -> QWidget * {
                                // A missing "isAllowInvite" reads as false, so a caller that
                                // leaves it out gets the covered code without save or share. An
                                // empty group id makes the page skip its request and show the card
                                // at once.
                                return new GroupQrPage(*container, args.value(QStringLiteral("groupId")).toString(),
                                                       args.value(QStringLiteral("isAllowInvite")).toBool(), nav);
                            });
}
