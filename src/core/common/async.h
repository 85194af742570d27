#pragma once

#include "core/common/debug_print.h"

#include <QCoroTask>

#include <exception>

namespace detail {
template<typename T>
QCoro::Task<> runDetachedImpl(QCoro::Task<T> task, QString what)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        debugPrint(QStringLiteral("⚠️ %1 failed: %2").arg(what, QString::fromUtf8(e.what())));
    } catch (...) {
        debugPrint(QStringLiteral("⚠️ %1 failed").arg(what));
    }
}
} // namespace detail

// Starts a task whose result nobody awaits; a failure is logged, never lost silently.
template<typename T>
void runDetached(QCoro::Task<T> &&task, const QString &what)
{
    [[maybe_unused]] auto wrapper = detail::runDetachedImpl(std::move(task), what);
}
