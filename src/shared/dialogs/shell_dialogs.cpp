/*
 * Fills the shell's three hook slots with lambdas that forward to the loading overlay and the
 * confirm dialog.
 */
#include "shared/dialogs/shell_dialogs.h"

#include "shared/dialogs/loading_overlay.h"
#include "shared/dialogs/modal_util.h"
#include "shared/services/shell_hooks.h"

void installShellDialogs()
{
    ShellHooks::showLoading() = [](QWidget *context, const QString &text) { LoadingOverlay::show(text, context); };
    ShellHooks::hideLoading() = [] { LoadingOverlay::hide(); };
    ShellHooks::choice() = [](QWidget *context, QString title, QString text, QString rejectText,
                              QString acceptText) {
        // The hook takes the reject text before the accept text, showConfirmDialog takes them the
        // other way round; both are strings, so a mix-up would still compile.
        return ModalUtil::showConfirmDialog(context, std::move(title), std::move(text), std::move(acceptText),
                                            std::move(rejectText));
    };
}
