#include "shared/dialogs/save_path_dialog.h"

#include "core/common/signal_wait.h"
#include "shared/dialogs/file_dialog_locale.h"
#include "shared/services/file_download_util.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QStringList>

namespace {

QCoro::Task<QString> systemSaveDialog(QWidget *context, QString title, QString proposedName)
{
    QPointer<QFileDialog> dialog = new QFileDialog(context ? context->window() : nullptr, title,
                                                   QDir(FileDownloadUtil::downloadFolder()).filePath(proposedName));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    showInClientLocale(*dialog);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->open();
    // A dialog that goes with its window never finishes: that answers too, with nothing.
    const int result = (co_await waitForSignal(dialog.data(), &QFileDialog::finished)).value_or(QDialog::Rejected);
    if (!dialog)
        co_return QString();
    // Read before it goes: the answer lives in the dialog.
    const QStringList chosen = dialog->selectedFiles();
    dialog->deleteLater();
    co_return result == QDialog::Accepted && !chosen.isEmpty() ? chosen.constFirst() : QString();
}

SavePathDialog::Ask &installed()
{
    static SavePathDialog::Ask ask = systemSaveDialog;
    return ask;
}

} // namespace

QCoro::Task<QString> SavePathDialog::ask(QWidget *context, QString title, QString proposedName)
{
    // A copy: a test may replace the stand-in while the dialog is open.
    const Ask current = installed();
    co_return co_await current(context, std::move(title), std::move(proposedName));
}

void SavePathDialog::setAsk(Ask ask)
{
    installed() = ask ? std::move(ask) : Ask(systemSaveDialog);
}
