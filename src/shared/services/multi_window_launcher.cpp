/*
 * Picks the launcher that callers use and starts the program for a new window as a detached
 * process. A launcher given to installInstance takes precedence until null is installed.
 */
#include "shared/services/multi_window_launcher.h"

#include <QCoreApplication>
#include <QProcess>

namespace {

MultiWindowLauncher *&installed()
{
    static MultiWindowLauncher *launcher = nullptr;
    return launcher;
}

} // namespace

MultiWindowLauncher &MultiWindowLauncher::instance()
{
    if (MultiWindowLauncher *launcher = installed())
        return *launcher;
    // Built on first use, so the default program path is read from QCoreApplication then, not
    // during static initialisation.
    static ProcessWindowLauncher real;
    return real;
}

void MultiWindowLauncher::installInstance(MultiWindowLauncher *launcher)
{
    // Only the pointer is kept, so an installed launcher must stay alive until it is replaced.
    installed() = launcher;
}

ProcessWindowLauncher::ProcessWindowLauncher()
    : _program(QCoreApplication::applicationFilePath())
{
}

ProcessWindowLauncher::ProcessWindowLauncher(QString program)
    : _program(std::move(program))
{
}

bool ProcessWindowLauncher::createWindow(const QString &argumentsText)
{
    // The text is one argument as it stands: no shell reads it.
    return !_program.isEmpty()
        && QProcess::startDetached(_program, {QStringLiteral("multi_window"), argumentsText});
}
