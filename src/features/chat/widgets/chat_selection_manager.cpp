/*
 * Passes presses over the watched message lists on as one shared clear request. The
 * application-wide event filter runs while at least one area is alive, and matches each press
 * against the areas and their descendants. A match calls clearSelection, which queues onClear for
 * listeners and closes the active popup at once.
 */
#include "features/chat/widgets/chat_selection_manager.h"

#include <QApplication>
#include <QEvent>
#include <QInputEvent>
#include <QWidget>

ChatSelectionManager *ChatSelectionManager::instance()
{
    static auto *manager = new ChatSelectionManager(qApp);
    return manager;
}

void ChatSelectionManager::clearSelection()
{
    QMetaObject::invokeMethod(instance(), &ChatSelectionManager::onClear, Qt::QueuedConnection);
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
}

void ChatSelectionManager::watchPresses(QWidget *area)
{
    auto *manager = instance();
    if (!area || manager->_areas.contains(area))
        return;
    // Entries of destroyed areas read as null; dropping them keeps the emptiness test below right,
    // so the filter is installed for the first live area.
    manager->_areas.removeAll(nullptr);
    if (manager->_areas.isEmpty())
        qApp->installEventFilter(manager);
    manager->_areas.append(area);
    // QPointers are already null when destroyed is emitted, so the entry is found by null.
    connect(area, &QObject::destroyed, manager, [manager]() {
        manager->_areas.removeAll(nullptr);
        if (manager->_areas.isEmpty())
            qApp->removeEventFilter(manager);
    });
}

bool ChatSelectionManager::eventFilter(QObject *watched, QEvent *event)
{
    // A press passed on to the parents is still one press.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        // An address can be reused by a later event, so the timestamp must match too.
        const auto *press = static_cast<const QInputEvent *>(event);
        if (press == _lastPress && press->timestamp() == _lastPressTime)
            return QObject::eventFilter(watched, event);
        auto *widget = static_cast<QWidget *>(watched);
        for (const QPointer<QWidget> &area : std::as_const(_areas)) {
            if (area && (area == widget || area->isAncestorOf(widget))) {
                _lastPress = press;
                _lastPressTime = press->timestamp();
                clearSelection();
                break;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
