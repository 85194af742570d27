/*
 * Gives the page registry a factory for each contacts route, so a page is built when the registry
 * calls for it and not at registration. Each factory picks its arguments by key, hands the shared
 * container to the pages that need it and returns a new widget without a parent. The two
 * friend-group pages also receive the navigation handle; the others are built without it.
 */
#include "features/contacts/pages/contacts_routes.h"

#include "features/contacts/pages/add_friend_page.h"
#include "features/contacts/pages/edit_remark_page.h"
#include "features/contacts/pages/friend_group_manage_page.h"
#include "features/contacts/pages/friend_group_select_page.h"
#include "features/contacts/pages/friend_selector_page.h"
#include "features/contacts/pages/new_friends_page.h"
#include "features/contacts/pages/system_announcement_page.h"
#include "shared/navigation/page_registry.h"

// The factories run after this call has returned and hold just a pointer to the container, so the
// container must live as long as the registry can build pages. Nothing here keeps the returned
// widget either: the caller of the factory takes it over.
void registerContactsRoutes(PageRegistry &registry, ProviderContainer &ref)
{
    ProviderContainer *container = &ref;
    registry.setPageFactory(QStringLiteral("/add_friend"),
                            [container](const RouteArgs &args, const PageNavigation &) -> QWidget * {
                                // A missing key leaves the optional empty, while a key with an
                                // empty string still fills it, so the page can tell the two cases
                                // apart.
                                std::optional<QString> userId;
                                if (args.contains(QStringLiteral("userId")))
                                    userId = args.value(QStringLiteral("userId")).toString();
                                // The source is 1 when the route carries none.
                                return new AddFriendPage(*container, userId,
                                                         args.value(QStringLiteral("source"), 1).toInt());
                            });
    registry.setPageFactory(QStringLiteral("/new_friends"),
                            [container](const RouteArgs &, const PageNavigation &) -> QWidget * {
                                return new NewFriendsPage(*container);
                            });
    registry.setPageFactory(QStringLiteral("/system_announcement"),
                            [](const RouteArgs &, const PageNavigation &) -> QWidget * {
                                return new SystemAnnouncementPage;
                            });
    registry.setPageFactory(QStringLiteral("/friend_group_select"),
                            [container](const RouteArgs &args, const PageNavigation &nav) -> QWidget * {
                                return new FriendGroupSelectPage(*container,
                                                                 args.value(QStringLiteral("friendId")).toString(), nav);
                            });
    registry.setPageFactory(QStringLiteral("/friend_group_manage"),
                            [container](const RouteArgs &args, const PageNavigation &nav) -> QWidget * {
                                // Without a groupId argument the conversion gives 0, and the page
                                // then looks for group 0.
                                return new FriendGroupManagePage(
                                    *container, args.value(QStringLiteral("groupId")).toLongLong(), nav);
                            });
    registry.setPageFactory(QStringLiteral("/friend_selector"),
                            [container](const RouteArgs &, const PageNavigation &) -> QWidget * {
                                return new FriendSelectorPage(*container);
                            });
    registry.setPageFactory(QStringLiteral("/edit_remark"), [](const RouteArgs &args, const PageNavigation &) -> QWidget * {
        return new EditRemarkPage(args.value(QStringLiteral("remark")).toString());
    });
}
