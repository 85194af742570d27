#pragma once

#include "shared/navigation/page_navigation.h"

#include <QCoroTask>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QWidget;

// A widget that shows a stack of pages and can close the top one: the
// router's view and the desktop panes' nested navigators.
class PageNavigator {
public:
    virtual ~PageNavigator() = default;
    [[nodiscard]] virtual bool canPop() const = 0;
    virtual void pop(const QVariant &result) = 0;
};

// A page frame with an end-side drawer (the desktop detail drawers).
class EndDrawerHost {
public:
    virtual ~EndDrawerHost() = default;
    virtual void closeEndDrawer() = 0;
    [[nodiscard]] virtual bool isEndDrawerOpen() const = 0;
};

// The one test between the narrow and the desktop layout, and the one call
// that closes the top page in either.
class ResponsiveUtil final {
public:
    static constexpr int kDesktopMinWidth = 720;

    // Never cached: every call looks at the window's current width.
    [[nodiscard]] static bool isDesktop(const QWidget *context);
    [[nodiscard]] static bool isDesktopWidth(qreal logicalWidth);

    static void pop(QWidget *context, const QVariant &result = {});
    // Leaves by the page's own navigation when it has a way back, else as pop() above.
    static void pop(QWidget *page, const PageNavigation &navigation, const QVariant &result = {});
    // The navigator the context's page stands in: the first one up its parent chain.
    [[nodiscard]] static PageNavigator *nearestNavigator(QWidget *context);

    // Opens a location in either layout; completes with the result the shown
    // page closes with (nothing when closed without one).
    static QCoro::Task<QVariant> push(QWidget *context, QString location, QVariant extra = {});
    // As push, but on the desktop the page stands in a dialog of this size.
    static QCoro::Task<QVariant> pushInDialog(QWidget *context, QString location, QVariant extra, QSize size);
    // The add-friend page: a dialog on the desktop (source 1, no user), the router's page otherwise.
    static QCoro::Task<QVariant> openAddFriend(QWidget *context);
    // The create-group page: a dialog on the desktop, the router's page otherwise.
    static QCoro::Task<QVariant> openCreateGroup(QWidget *context);
    // The user profile card; completes when it closes.
    static QCoro::Task<> showUserProfilePopover(QWidget *context, QString location,
                                                std::optional<QPoint> screenPoint = std::nullopt);
    // Where the card goes in a window of that size, for a click point in window coordinates.
    [[nodiscard]] static QRect userProfilePopoverRect(QSize window, std::optional<QPoint> point);

    // Registered by the tabs with a detail pane; the last registration stays.
    [[nodiscard]] static std::function<void()> &desktopBackHandler();
    // The router, as pop's last resort; null while there is none.
    static void setRootNavigator(PageNavigator *navigator);
    [[nodiscard]] static PageNavigator *rootNavigator();
};
