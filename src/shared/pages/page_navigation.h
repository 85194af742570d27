#pragma once

#include <QString>
#include <QVariant>

#include <functional>

// How a shared page leaves: the router in the app, a recorder in tests.
struct PageNavigation {
    std::function<void(const QString &location, const QVariant &extra)> replace;
    std::function<void(const QString &location)> go;
    std::function<void(const QVariant &result)> pop;
};
