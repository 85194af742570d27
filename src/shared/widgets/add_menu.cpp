/*
 * Builds the menu from a small table, wires each entry to its page and pops it up within the
 * page's window. Each choice starts a detached task.
 */
#include "shared/widgets/add_menu.h"

#include "core/common/async.h"
#include "core/theme/app_themes.h"
#include "shared/navigation/responsive_util.h"
#include "shared/widgets/app_menu.h"

#include <QIcon>

AppMenu *popupAddMenu(QWidget *page, const QPoint &globalPos)
{
    auto *menu = new AppMenu(44, 22, page);
    // The menu deletes itself when closed, so a pointer the caller keeps must not be used after
    // that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool desktop = ResponsiveUtil::isDesktop(page);
    const bool dark = isDarkMode(page);
    struct Entry {
        QString icon;
        QString label;
        QString location;
        bool narrowOnly;
    };
    const Entry entries[] = {
        {QStringLiteral("add_friend"), QStringLiteral("添加朋友/Kesto群"), QStringLiteral("/add_friend"), false},
        {QStringLiteral("create_graop"), QStringLiteral("创建Kesto群"), QStringLiteral("/create_group"), false},
        {QStringLiteral("scan"), QStringLiteral("扫一扫"), QStringLiteral("/scan_qr"), true},
    };
    for (const Entry &e : entries) {
        if (e.narrowOnly && desktop)
            continue;
        const QString location = e.location;
        // The dark theme uses the plain picture name and the light one adds "_Light", as in
        // "scan.png" and "scan_Light.png".
        const QIcon icon(
            QStringLiteral(":/assets/icons/common/%1%2.png").arg(e.icon, dark ? QString() : QStringLiteral("_Light")));
        // With page as the context the connection ends when the page is destroyed. The location is
        // copied, so the handler does not depend on the menu or the table.
        QObject::connect(menu->addEntry(icon, e.label), &QAction::triggered, page, [page, location]() {
            // On the desktop these two open as dialogs, otherwise on the router.
            if (location == QLatin1String("/add_friend"))
                runDetached(ResponsiveUtil::openAddFriend(page), QStringLiteral("add menu"));
            else if (location == QLatin1String("/create_group"))
                runDetached(ResponsiveUtil::openCreateGroup(page), QStringLiteral("add menu"));
            else
                runDetached(ResponsiveUtil::push(page, location), QStringLiteral("add menu"));
        });
    }
    // A press at (500, 40) asks for (372, 52), which popupInside then moves if the menu would
    // leave the window.
    menu->popupInside(page->window(), QPoint(globalPos.x() - 128, globalPos.y() + 12));
    return menu;
}
