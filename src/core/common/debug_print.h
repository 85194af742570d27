#pragma once

#include <QString>

#include <functional>

// The one diagnostic print of the process. Lines go to a sink that discards
// them unless something (a test) installs its own.
using DebugSink = std::function<void(const QString &line)>;

// Whether a sink keeps lines. The print macros test it before they build their text, so a
// discarded line (message contents included) costs no formatting on hot paths.
[[nodiscard]] bool debugPrintEnabled() noexcept;

void debugPrintLine(const QString &line);
// "====== [component] text ======"
void debugLogLine(const QString &component, const QString &text);

// Like functions, but the arguments are evaluated only while a sink keeps lines.
#define debugPrint(...) (debugPrintEnabled() ? debugPrintLine(__VA_ARGS__) : void())
#define debugLog(...) (debugPrintEnabled() ? debugLogLine(__VA_ARGS__) : void())

// Installs a sink and returns the previous one; an empty function restores the discarding sink.
DebugSink setDebugSink(DebugSink sink);

// Routes Qt's own qDebug/qWarning output to the discarding sink as well.
void installDiscardingMessageHandler();
