#pragma once

#include "shared/navigation/route_builder.h"

#include <QString>
#include <QVariant>

class QWidget;

// How a page opens another: the location is built by RouteBuilder (every query value
// encoded) and the push is started and left to run; a failure is logged, never lost.
namespace PageRoute {

// In the layout the context stands in (ResponsiveUtil::push): a dialog, a desktop pane or
// the router's page.
void push(QWidget *context, const QString &path, const RouteBuilder::Query &query = {},
          const QVariant &extra = {});

// On the router's stack whatever the window's width, as the narrow layout opens pages;
// nothing while no router is installed.
void pushOnRouter(const QString &path, const RouteBuilder::Query &query = {}, const QVariant &extra = {});

} // namespace PageRoute
