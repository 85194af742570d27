#pragma once

#include "shared/navigation/responsive_push.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace testing {

// Stands in for the app's router: each location a page pushes is appended to into,
// and the push answers at once. ResponsiveNavigation::setRouterPush({}) takes it off.
inline void recordRouterPushes(QStringList &into)
{
    ResponsiveNavigation::setRouterPush([&into](QString location, QVariant) -> QCoro::Task<QVariant> {
        into << location;
        return []() -> QCoro::Task<QVariant> { co_return QVariant(); }();
    });
}

} // namespace testing
