#include "core/common/debug_print.h"

#include <QtGlobal>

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

void discardQtMessage(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

void debugPrint(const QString &line)
{
    DebugSink sink;
    {
        std::lock_guard lock(sinkMutex());
        sink = currentSink();
    }
    if (sink)
        sink(line);
}

void debugLog(const QString &component, const QString &text)
{
    debugPrint(QStringLiteral("====== [%1] %2 ======").arg(component, text));
}

DebugSink setDebugSink(DebugSink sink)
{
    std::lock_guard lock(sinkMutex());
    DebugSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

void installDiscardingMessageHandler()
{
    qInstallMessageHandler(discardQtMessage);
}
