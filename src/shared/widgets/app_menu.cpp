/*
 * A QMenu whose row height and icon size come from a private proxy style and whose destructive
 * entries are recoloured just before drawing. The destructive mark travels as a dynamic property
 * on the action, written by addEntry and read in initStyleOption.
 */
#include "shared/widgets/app_menu.h"

#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace {

const char *const kDestructive = "appMenuDestructive";

class MenuStyle final : public QProxyStyle {
public:
    MenuStyle(int rowHeight, int iconSize)
        : _rowHeight(rowHeight)
        , _iconSize(iconSize)
    {
    }

    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_SmallIconSize)
            return _iconSize;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override
    {
        QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        // Only the height is replaced; the width stays as the base style worked it out, and
        // separators keep their own height.
        if (type == CT_MenuItem && item && item->menuItemType != QStyleOptionMenuItem::Separator)
            s.setHeight(_rowHeight);
        return s;
    }

private:
    int _rowHeight;
    int _iconSize;
};

} // namespace

AppMenu::AppMenu(int rowHeight, int iconSize, QWidget *parent)
    : QMenu(parent)
{
    auto *style = new MenuStyle(rowHeight, iconSize);
    // setStyle does not take ownership, so the menu is made the parent and deletes the style with
    // itself.
    style->setParent(this);
    setStyle(style);
}

QAction *AppMenu::addEntry(const QIcon &icon, const QString &label, bool destructive)
{
    QAction *action = addAction(icon, label);
    action->setProperty(kDestructive, destructive);
    return action;
}

void AppMenu::popupInside(const QWidget *window, QPoint globalPos)
{
    if (window) {
        const QSize size = sizeHint();
        const QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
        // right() is the last pixel inside, hence the + 1. With a window from x 100 to 499 and a
        // menu 160 wide the limit is 340, so a press at 450 opens at 340. qMax covers a menu wider
        // than the window: the limit becomes the left edge, never less than the lower bound.
        globalPos.setX(qBound(area.left(), globalPos.x(), qMax(area.left(), area.right() + 1 - size.width())));
        globalPos.setY(qBound(area.top(), globalPos.y(), qMax(area.top(), area.bottom() + 1 - size.height())));
    }
    popup(globalPos);
}

bool AppMenu::isDestructive(const QAction *action)
{
    // An action added without addEntry has no such property, which reads as false.
    return action && action->property(kDestructive).toBool();
}

void AppMenu::initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const
{
    QMenu::initStyleOption(option, action);
    if (!isDestructive(action))
        return;
    // HighlightedText is included so that the label stays red while the entry is selected.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                           QPalette::HighlightedText})
        option->palette.setColor(role, destructiveColor());
}
