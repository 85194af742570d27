#pragma once

#include <QString>
#include <QWidget>

// The meeting's web page host, from the module that carries the web engine.
namespace meeting_host_module {

// Before the application object exists; false when the module is missing.
bool registerScheme();
// The host on joinUrl; null when the module is missing.
[[nodiscard]] QWidget *create(const QString &joinUrl, bool standalone, QWidget *parent);

} // namespace meeting_host_module
