/*
 * Tells desktop from narrow windows by width and sends a back request to the navigator, drawer or
 * handler that should take it. pop tries the nearest navigator above the context first, and the
 * root navigator last.
 */
#include "core/common/responsive_util.h"

#include <QWidget>

#include <cmath>
#include <exception>

namespace {
PageNavigator *&rootSlot()
{
    static PageNavigator *root = nullptr;
    return root;
}

// The walk starts at the context itself. T need not derive from QWidget, hence the dynamic_cast.
template<typename T>
T *nearestAbove(QWidget *context)
{
    for (QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *found = dynamic_cast<T *>(w))
            return found;
    }
    return nullptr;
}
} // namespace

bool ResponsiveUtil::isDesktopWidth(qreal logicalWidth)
{
    // Infinity would pass the width comparison, so it is ruled out first.
    return std::isfinite(logicalWidth) && logicalWidth >= kDesktopMinWidth;
}

bool ResponsiveUtil::isDesktop(const QWidget *context)
{
    if (!context)
        return false;
    const QWidget *window = context->window();
    return window && isDesktopWidth(window->width());
}

PageNavigator *ResponsiveUtil::nearestNavigator(QWidget *context)
{
    return nearestAbove<PageNavigator>(context);
}

void ResponsiveUtil::pop(QWidget *context, const QVariant &result)
{
    if (!context)
        return;
    if (PageNavigator *nav = nearestNavigator(context); nav && nav->canPop()) {
        nav->pop(result);
        return;
    }
    if (EndDrawerHost *drawer = nearestAbove<EndDrawerHost>(context)) {
        try {
            drawer->closeEndDrawer();
        } catch (const std::exception &) {
        }
    }
    // The handler takes no argument, so the result is dropped on this path.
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

std::function<void()> &ResponsiveUtil::desktopBackHandler()
{
    static std::function<void()> handler;
    return handler;
}

// A plain pointer is stored, so the caller must set null before the navigator is destroyed.
void ResponsiveUtil::setRootNavigator(PageNavigator *navigator)
{
    rootSlot() = navigator;
}

PageNavigator *ResponsiveUtil::rootNavigator()
{
    return rootSlot();
}
