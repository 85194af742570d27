/*
 * Hosts a nested navigator that fills the widget, paints the background behind it and keeps Tab
 * focus inside. The navigator is in no layout, so resizeEvent() must size it.
 */
#include "features/chat/widgets/chat_drawer_navigator.h"

#include "core/theme/app_themes.h"
#include "shared/navigation/desktop_nested_navigator.h"

#include <QApplication>
#include <QPainter>

ChatDrawerNavigator::ChatDrawerNavigator(const QString &rootLocation, QWidget *parent)
    : QWidget(parent)
    , _root(rootLocation)
{
    setFocusPolicy(Qt::StrongFocus);
    _navigator = new DesktopNestedNavigator(rootLocation, this);
}

void ChatDrawerNavigator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), isDarkMode(this) ? QColor::fromRgba(0xFF232438) : QColor(Qt::white));
}

void ChatDrawerNavigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _navigator->setGeometry(rect());
}

bool ChatDrawerNavigator::focusNextPrevChild(bool next)
{
    // From the frame itself into the top page; never out of the drawer.
    QWidget *page = _navigator->currentPage();
    if (!page)
        return true;
    QList<QWidget *> chain;
    for (QWidget *w : page->findChildren<QWidget *>()) {
        // isVisibleTo(page) judges a widget by its state within the page, even while the drawer
        // itself is hidden.
        if (w->isVisibleTo(page) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            chain.append(w);
    }
    // With nothing to focus, focus stays where it is; true still tells Qt that the key was
    // handled.
    if (!chain.isEmpty())
        (next ? chain.first() : chain.last())->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}
