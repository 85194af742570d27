#pragma once

#include <QString>

#include <functional>

// The one diagnostic print of the process. Lines go to a sink that discards
// them unless something (a test) installs its own.
using DebugSink = std::function<void(const QString &line)>;

void debugPrint(const QString &line);

// "====== [component] text ======"
void debugLog(const QString &component, const QString &text);

// Installs a sink and returns the previous one; an empty function restores the discarding sink.
DebugSink setDebugSink(DebugSink sink);

// Routes Qt's own qDebug/qWarning output to the discarding sink as well.
void installDiscardingMessageHandler();
