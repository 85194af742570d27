#pragma once

#include <QString>
#include <QVariant>

#include <functional>

// How a page leaves: the router or the desktop pane it stands in, a recorder
// in tests. A page checks a member before it calls it; any may be empty.
struct PageNavigation {
    std::function<void(const QString &location)> go;
    std::function<void(const QString &location)> push;
    std::function<void(const QString &location, const QVariant &extra)> replace;
    std::function<void(const QVariant &result)> pop;
    std::function<bool()> canPop;
};
