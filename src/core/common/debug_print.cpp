/*
 * Hands diagnostic lines to one process-wide sink kept behind a mutex. An atomic flag mirrors
 * whether a sink is set, so the print macros can skip their work without locking; setDebugSink()
 * updates both under the lock.
 */
#include "core/common/debug_print.h"

#include <QtGlobal>

#include <atomic>
#include <mutex>

namespace {

std::mutex &sinkMutex()
{
    static std::mutex m;
    return m;
}

DebugSink &currentSink()
{
    static DebugSink sink;
    return sink;
}

std::atomic<bool> &sinkInstalled()
{
    static std::atomic<bool> installed{false};
    return installed;
}

void discardQtMessage(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

bool debugPrintEnabled() noexcept
{
    return sinkInstalled().load(std::memory_order_relaxed);
}

void debugPrintLine(const QString &line)
{
    DebugSink sink;
    {
        // Only the copy is made under the lock. The call happens outside it, so a sink may itself
        // print or install another sink without deadlocking.
        std::lock_guard lock(sinkMutex());
        sink = currentSink();
    }
    if (sink)
        sink(line);
}

void debugLogLine(const QString &component, const QString &text)
{
    debugPrintLine(QStringLiteral("====== [%1] %2 ======").arg(component, text));
}

DebugSink setDebugSink(DebugSink sink)
{
    std::lock_guard lock(sinkMutex());
    DebugSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    sinkInstalled().store(bool(currentSink()), std::memory_order_relaxed);
    return previous;
}

void installDiscardingMessageHandler()
{
    qInstallMessageHandler(discardQtMessage);
}
