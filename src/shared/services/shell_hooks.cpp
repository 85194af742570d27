/*
 * Holds replaceable functions for showing a loading state and asking a two-button question, with
 * plain widget versions as defaults. The accessors return references to static hooks, so a caller
 * can invoke a hook or assign a new one through them. The plain loading pair shares one remembered
 * window, which hiding needs to undo what showing did.
 */
#include "shared/services/shell_hooks.h"

#include "core/common/signal_wait.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

ShellHooks::ShowLoading &ShellHooks::showLoading()
{
    static ShowLoading hook = &ShellHooks::plainShowLoading;
    return hook;
}

ShellHooks::HideLoading &ShellHooks::hideLoading()
{
    static HideLoading hook = &ShellHooks::plainHideLoading;
    return hook;
}

ShellHooks::Choice &ShellHooks::choice()
{
    static Choice hook = &ShellHooks::plainChoice;
    return hook;
}

namespace {
// The QPointer turns null when the window is destroyed, so hiding afterwards has nothing to touch.
QPointer<QWidget> &coveredWindow()
{
    static QPointer<QWidget> window;
    return window;
}
} // namespace

void ShellHooks::plainShowLoading(QWidget *context, const QString &text)
{
    // One window is covered at a time: the previous one is released first, even when the new
    // context is null.
    plainHideLoading();
    if (!context)
        return;
    QWidget *window = context->window();
    coveredWindow() = window;
    window->setEnabled(false);
    window->setCursor(Qt::BusyCursor);
    window->setToolTip(text);
}

void ShellHooks::plainHideLoading()
{
    QWidget *window = coveredWindow().data();
    coveredWindow() = nullptr;
    if (!window)
        return;
    window->setEnabled(true);
    window->unsetCursor();
    window->setToolTip({});
}

QCoro::Task<std::optional<bool>> ShellHooks::plainChoice(QWidget *context, QString title, QString text,
                                                         QString rejectText, QString acceptText)
{
    // Parented to the window, the box dies with it, so it is held by a QPointer across the wait.
    QPointer<QMessageBox> box = new QMessageBox(context ? context->window() : nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(title);
    box->setText(title);
    // The text is scanned or received: never markup.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(text);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPushButton *reject = box->addButton(rejectText, QMessageBox::RejectRole);
    QPushButton *accept = box->addButton(acceptText, QMessageBox::AcceptRole);
    box->setEscapeButton(static_cast<QAbstractButton *>(nullptr));
    // open() returns at once, and the coroutine waits for the finished signal without blocking the
    // event loop.
    box->open();
    co_await waitForSignal(box.data(), &QMessageBox::finished);
    // The box may have been destroyed during the wait. Its buttons die with it, so this check
    // comes before asking which was clicked.
    if (!box)
        co_return std::nullopt;
    const QAbstractButton *clicked = box->clickedButton();
    if (clicked == accept)
        co_return true;
    if (clicked == reject)
        co_return false;
    // Neither button was clicked, which callers can tell apart from a rejection.
    co_return std::nullopt;
}
