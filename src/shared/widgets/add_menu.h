#pragma once

#include <QPoint>

class AppMenu;
class QWidget;

// The "+" menu of the chats and contacts tabs: add a friend or group, create a
// group and, on the narrow layout, scan. It opens below and to the left of the
// press, inside the window; the caller keeps it to close it when another opens.
AppMenu *popupAddMenu(QWidget *page, const QPoint &globalPos);
