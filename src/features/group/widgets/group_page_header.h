#pragma once

#include "shared/navigation/page_navigation.h"

#include <QString>

class QLabel;
class QWidget;

// The plain header of the group sub-pages: a back chevron, the centred title
// and an optional trailing control (the chevron's width is kept free otherwise).
// Back pops through the page's navigation, else the nearest navigator.
[[nodiscard]] QWidget *groupPageHeader(QWidget *page, const QString &title, PageNavigation navigation,
                                       QWidget *trailing = nullptr, QLabel **titleLabel = nullptr);
