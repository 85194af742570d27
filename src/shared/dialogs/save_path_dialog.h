#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

class QWidget;

// Where to save a file, asked the same way by every page that saves one: the
// system's save dialog opened in the download folder, or a test's stand-in.
namespace SavePathDialog {

using Ask = std::function<QCoro::Task<QString>(QWidget *context, QString title, QString proposedName)>;

// The chosen path, empty when cancelled.
[[nodiscard]] QCoro::Task<QString> ask(QWidget *context, QString title, QString proposedName);
// Empty restores the system's dialog.
void setAsk(Ask ask);

} // namespace SavePathDialog
