#include "shared/navigation/back_gesture.h"

#include "shared/navigation/responsive_util.h"
#include "shared/widgets/overlay_layer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// Visible widgets of the window that are a T, innermost first.
template<typename T>
QList<T *> shownInside(QWidget *window)
{
    QList<T *> out;
    const QList<QWidget *> all = window->findChildren<QWidget *>();
    // Children come after their parents: backwards, the inner ones come first.
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        if (auto *found = dynamic_cast<T *>(*it); found && (*it)->isVisible())
            out.append(found);
    }
    return out;
}

bool isBackKey(const QKeyEvent &key)
{
    return (key.key() == Qt::Key_Escape && key.modifiers() == Qt::NoModifier) || key.key() == Qt::Key_Back;
}

} // namespace

BackGesture::BackGesture(QWidget &window)
    : QObject(&window)
    , _window(&window)
{
    window.installEventFilter(this);
    // The pointer's button goes to the widget under it, which may take every button: seen before it.
    qApp->installEventFilter(this);
}

bool BackGesture::goBack(QWidget *context)
{
    if (!context)
        return false;
    QWidget *window = context->window();
    // The top dialog first; one that waits for an answer (or the loading cover) keeps what lies beneath.
    if (OverlayLayer *layer = OverlayLayer::find(window)) {
        if (OverlayEntry *top = layer->topEntry()) {
            if (top->options().barrierDismissible && top->kind() != OverlayEntry::Kind::cover)
                top->close();
            return true;
        }
    }
    for (EndDrawerHost *drawer : shownInside<EndDrawerHost>(window)) {
        if (drawer->isEndDrawerOpen()) {
            drawer->closeEndDrawer();
            return true;
        }
    }
    // The stack the context stands in, then any other shown one: a pane's page when the focus is in its list.
    for (QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *nav = dynamic_cast<PageNavigator *>(w); nav && nav->canPop()) {
            nav->pop(QVariant());
            return true;
        }
    }
    for (PageNavigator *nav : shownInside<PageNavigator>(window)) {
        if (nav->canPop()) {
            nav->pop(QVariant());
            return true;
        }
    }
    return false;
}

bool BackGesture::eventFilter(QObject *watched, QEvent *event)
{
    if (!_window)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        // Only what no widget of the window took on its way up.
        if (watched != _window || !isBackKey(*static_cast<QKeyEvent *>(event)))
            return false;
        QWidget *focus = QApplication::focusWidget();
        return goBack(focus && focus->window() == _window ? focus : _window.data());
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        auto *widget = qobject_cast<QWidget *>(watched);
        if (mouse->button() != Qt::BackButton || !widget || widget->window() != _window)
            return false;
        // One step per press; the release and a second click are the same press's.
        if (event->type() == QEvent::MouseButtonPress)
            goBack(widget);
        return true;
    }
    default:
        return false;
    }
}
