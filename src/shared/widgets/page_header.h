#pragma once

#include "shared/navigation/page_navigation.h"

#include <QString>

class QLabel;
class QWidget;

// The plain header of a sub-page: a back chevron, the centred title and an optional trailing
// control; without one, a space of sideWidth keeps the title centred. Back pops through the
// page's navigation, else the nearest navigator.
[[nodiscard]] QWidget *pageHeader(QWidget *page, const QString &title, PageNavigation navigation,
                                  QWidget *trailing = nullptr, int sideWidth = 40, QLabel **titleLabel = nullptr);
