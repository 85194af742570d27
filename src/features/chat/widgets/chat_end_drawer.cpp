/*
 * Covers the parent widget with a translucent layer and keeps a navigator in a strip along its
 * right edge. The parent's resizes arrive through the event filter and the drawer's own through
 * resizeEvent; both end in _place, which fits the navigator to panelRect. The old navigator goes
 * through deleteLater on both reopening and closing.
 */
#include "features/chat/widgets/chat_end_drawer.h"

#include "features/chat/models/chat_page_rules.h"
#include "features/chat/widgets/chat_drawer_navigator.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

ChatEndDrawer::ChatEndDrawer(QWidget *parent)
    : QWidget(parent)
{
    hide();
    parent->installEventFilter(this);
}

QRect ChatEndDrawer::panelRect() const
{
    const QWidget *w = window();
    // The width rule is fed the window's width, then capped at the drawer's own so the panel never
    // starts left of zero.
    const int width = std::min(this->width(), ChatPageRules::drawerWidth(w ? w->width() : this->width()));
    return QRect(this->width() - width, 0, width, height());
}

void ChatEndDrawer::open(const QString &rootLocation)
{
    // A drawer page may be what opens the new root, still inside its own handler: it goes later.
    if (_navigator) {
        _navigator->hide();
        _navigator->deleteLater();
    }
    _navigator = new ChatDrawerNavigator(rootLocation, this);
    setGeometry(parentWidget()->rect());
    _place();
    show();
    raise();
    _navigator->show();
    _navigator->setFocus(Qt::OtherFocusReason);
}

void ChatEndDrawer::closeDrawer()
{
    // A call while already hidden ends here, so closed is not emitted again.
    if (!isVisible())
        return;
    hide();
    // Closing discards the drawer's history.
    if (_navigator)
        _navigator->deleteLater();
    // deleteLater leaves the object alive for now, so the pointer is cleared by hand before closed
    // is emitted.
    _navigator = nullptr;
    emit closed();
}

void ChatEndDrawer::_place()
{
    if (_navigator)
        _navigator->setGeometry(panelRect());
}

bool ChatEndDrawer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        _place();
    }
    return QWidget::eventFilter(watched, event);
}

void ChatEndDrawer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _place();
}

void ChatEndDrawer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, int(255 * 0.3)));
}

void ChatEndDrawer::mousePressEvent(QMouseEvent *event)
{
    if (!panelRect().contains(event->position().toPoint()))
        closeDrawer();
    // Accepting keeps the press from reaching the parent beneath.
    event->accept();
}

bool ChatEndDrawer::focusNextPrevChild(bool next)
{
    // The chain ends at the drawer: what lies beneath the scrim is out of reach.
    if (_navigator && !_navigator->isAncestorOf(focusWidget()))
        _navigator->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}
