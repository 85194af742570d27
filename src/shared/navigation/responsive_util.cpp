/*
 * Decides at each call where a location opens: on the router in a narrow window, or on the desktop
 * in a popover, a dialog, the surrounding pane or the router's view. Opening and closing both
 * search up the parent chain of the context widget, so the widget passed in decides which stack is
 * affected. The root navigator, the back handler and the router push are process-wide slots, and
 * the steps that need them are skipped while they are empty.
 */
#include "shared/navigation/responsive_util.h"

#include "shared/navigation/desktop_nested_navigator.h"
#include "shared/navigation/desktop_page_resolver.h"
#include "shared/navigation/responsive_push.h"
#include "shared/widgets/overlay_layer.h"

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {
PageNavigator *&rootSlot()
{
    static PageNavigator *root = nullptr;
    return root;
}

// The search starts at the context itself. It needs dynamic_cast because the interfaces looked for
// are not QWidget bases; a null context gives null.
template<typename T>
T *nearestAbove(QWidget *context)
{
    for (QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *found = dynamic_cast<T *>(w))
            return found;
    }
    return nullptr;
}

// Prefixes are compared, not whole paths, so a query doesn't matter and "/recharge" also takes in
// "/recharge_success".
bool startsWithAny(const QString &location, std::initializer_list<const char *> prefixes)
{
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](const char *p) { return location.startsWith(QLatin1String(p)); });
}

// The type is tested first because converting an unrelated value would give (0, 0), a real
// position, where nullopt centres the card.
std::optional<QPoint> screenPointOf(const QVariant &extra)
{
    if (extra.typeId() == QMetaType::QPoint)
        return extra.toPoint();
    if (extra.typeId() == QMetaType::QPointF)
        return extra.toPointF().toPoint();
    return std::nullopt;
}

QCoro::Task<QVariant> showDialog(QWidget *context, QWidget *page, QSize size, OverlayLayer::Options options = {})
{
    OverlayLayer *layer = OverlayLayer::of(context);
    if (!layer) {
        // No layer takes the page over, so it is deleted here and a finished task with an empty
        // result is returned.
        delete page;
        return [] () -> QCoro::Task<QVariant> { co_return QVariant(); }();
    }
    OverlayEntry *entry = layer->showDialog(page, size, options);
    return entry->result();
}
} // namespace

// 720 counts as desktop and 719.5 does not; infinity fails the finite test.
bool ResponsiveUtil::isDesktopWidth(qreal logicalWidth)
{
    return std::isfinite(logicalWidth) && logicalWidth >= kDesktopMinWidth;
}

bool ResponsiveUtil::isDesktop(const QWidget *context)
{
    if (!context)
        return false;
    // The top-level window is measured, so a narrow pane in a wide window still counts as desktop.
    const QWidget *window = context->window();
    return window && isDesktopWidth(window->width());
}

PageNavigator *ResponsiveUtil::nearestNavigator(QWidget *context)
{
    return nearestAbove<PageNavigator>(context);
}

void ResponsiveUtil::pop(QWidget *page, const PageNavigation &navigation, const QVariant &result)
{
    // Only a set pop function counts here; canPop is not asked.
    if (navigation.pop)
        navigation.pop(result);
    else
        pop(page, result);
}

// Tries the closest way out first. Closing a drawer doesn't end the call: the back handler or the
// root navigator still runs after it. Only navigators receive the result.
void ResponsiveUtil::pop(QWidget *context, const QVariant &result)
{
    if (!context)
        return;
    if (PageNavigator *nav = nearestNavigator(context); nav && nav->canPop()) {
        nav->pop(result);
        return;
    }
    if (EndDrawerHost *drawer = nearestAbove<EndDrawerHost>(context)) {
        // A std::exception from the drawer must not keep the steps below from running.
        try {
            drawer->closeEndDrawer();
        } catch (const std::exception &) {
        }
    }
    if (desktopBackHandler()) {
        desktopBackHandler()();
        return;
    }
    if (PageNavigator *root = rootNavigator()) {
        try {
            if (root->canPop())
                root->pop(result);
        } catch (const std::exception &) {
        }
    }
}

// Handed out for writing: assigning an empty function makes pop fall back to the root navigator
// again.
std::function<void()> &ResponsiveUtil::desktopBackHandler()
{
    static std::function<void()> handler;
    return handler;
}

// The pointer is not owned, so null must be set before the navigator is destroyed.
void ResponsiveUtil::setRootNavigator(PageNavigator *navigator)
{
    rootSlot() = navigator;
}

PageNavigator *ResponsiveUtil::rootNavigator()
{
    return rootSlot();
}

// In a 1000 by 800 window a click at (900, 100) first gives left 912; 912 + 310 passes 984, so the
// card flips to 900 - 310 - 12 = 578, with top 40. Without a point it is centred at (345, 155).
QRect ResponsiveUtil::userProfilePopoverRect(QSize window, std::optional<QPoint> point)
{
    using namespace ResponsiveNavigation;
    const int w = window.width();
    const int h = window.height();
    if (!point)
        return QRect((w - kProfileCardWidth) / 2, (h - kProfileCardHeight) / 2, kProfileCardWidth, kProfileCardHeight);
    int left = point->x() + 12;
    int top = point->y() - 60;
    if (left + kProfileCardWidth > w - 16)
        left = point->x() - kProfileCardWidth - 12;
    if (left < 16)
        left = 16;
    if (top + kProfileCardHeight > h - 16)
        top = h - kProfileCardHeight - 16;
    // Tested last so the top edge wins in a low window: at height 500 the step above gives -6,
    // which becomes 16.
    if (top < 16)
        top = 16;
    return QRect(left, top, kProfileCardWidth, kProfileCardHeight);
}

QCoro::Task<> ResponsiveUtil::showUserProfilePopover(QWidget *context, QString location,
                                                     std::optional<QPoint> screenPoint)
{
    OverlayLayer *layer = OverlayLayer::of(context);
    if (!layer)
        co_return;
    QWidget *window = context->window();
    std::optional<QPoint> local;
    // The click is in global coordinates, the rectangle in those of the window.
    if (screenPoint)
        local = window->mapFromGlobal(*screenPoint);
    OverlayLayer::Options options;
    options.barrierColor = QColor(0, 0, 0, 0x1F);
    options.barrierLabel = QStringLiteral("UserProfilePopover");
    options.transitionMs = 160;
    options.startScale = 0.94;
    options.cornerRadius = 16;
    OverlayEntry *entry = layer->showPopover(getPageForRoute(location), userProfilePopoverRect(window->size(), local),
                                             options);
    auto closed = entry->result();
    co_await std::move(closed);
}

QCoro::Task<QVariant> ResponsiveUtil::openAddFriend(QWidget *context)
{
    using namespace ResponsiveNavigation;
    // This location names no source; the route table then fills in 1, as the desktop location
    // does.
    if (!isDesktop(context))
        return push(context, QStringLiteral("/add_friend"));
    OverlayLayer::Options options;
    options.barrierLabel = QStringLiteral("AddFriendDialog");
    options.cornerRadius = 16;
    return showDialog(context, getPageForRoute(QStringLiteral("/add_friend?source=1")),
                      QSize(kAddFriendDialogWidth, kAddFriendDialogHeight), options);
}

QCoro::Task<QVariant> ResponsiveUtil::openCreateGroup(QWidget *context)
{
    using namespace ResponsiveNavigation;
    if (!isDesktop(context))
        return push(context, QStringLiteral("/create_group"));
    OverlayLayer::Options options;
    options.barrierLabel = QStringLiteral("CreateGroupDialog");
    options.cornerRadius = 16;
    return showDialog(context, getPageForRoute(QStringLiteral("/create_group")),
                      QSize(kCreateGroupDialogWidth, kCreateGroupDialogHeight), options);
}

QCoro::Task<QVariant> ResponsiveUtil::pushInDialog(QWidget *context, QString location, QVariant extra, QSize size)
{
    // The size is used only on the desktop.
    if (!isDesktop(context))
        return push(context, std::move(location), std::move(extra));
    return showDialog(context, getPageForRoute(location, extra), size);
}

// The first match decides, so a profile or media page leaves the pane even when opened from inside
// one.
QCoro::Task<QVariant> ResponsiveUtil::push(QWidget *context, QString location, QVariant extra)
{
    using namespace ResponsiveNavigation;
    if (!isDesktop(context)) {
        if (routerPush())
            return routerPush()(location, extra);
        return []() -> QCoro::Task<QVariant> { co_return QVariant(); }();
    }
    if (location.startsWith(QLatin1String("/user_profile"))) {
        // The lambda captures nothing because its closure is gone once the call returns, while
        // parameters live on in the coroutine's frame.
        return [](QPointer<QWidget> context, QString location, std::optional<QPoint> point) -> QCoro::Task<QVariant> {
            if (!context)
                co_return QVariant();
            auto shown = showUserProfilePopover(context, location, point);
            co_await std::move(shown);
            co_return QVariant();
        }(context, location, screenPointOf(extra));
    }
    if (startsWithAny(location, {"/forward_selector", "/friend_selector", "/photo_viewer", "/video_player", "/recharge"}))
        return showDialog(context, getPageForRoute(location, extra), QSize(kMediaDialogWidth, kMediaDialogHeight));

    PageNavigator *nearest = nearestNavigator(context);
    if (auto *pane = dynamic_cast<DesktopNestedNavigator *>(nearest))
        return pane->push(location, extra);
    // Any other navigator widget is the router's view; a dialog has no stack of its own.
    if (nearest && !dynamic_cast<OverlayEntry *>(nearest) && routerPush())
        return routerPush()(location, extra);
    // Reached from within a dialog, without a navigator above, or without an installed router.
    return showDialog(context, getPageForRoute(location, extra), QSize(kFallbackDialogWidth, kFallbackDialogHeight));
}
