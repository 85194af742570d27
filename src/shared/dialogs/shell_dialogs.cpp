#include "shared/dialogs/shell_dialogs.h"

#include "features/auth/providers/sms_code_controller.h"
#include "shared/dialogs/captcha_dialog.h"
#include "shared/dialogs/loading_overlay.h"
#include "shared/dialogs/modal_util.h"
#include "shared/services/shell_hooks.h"

void installShellDialogs()
{
    SmsCodeController::captchaHook() = [](QWidget *context, SmsCodeController::CaptchaPassed onPassed) {
        CaptchaDialog::open(context, std::move(onPassed));
    };
    ShellHooks::showLoading() = [](QWidget *context, const QString &text) { LoadingOverlay::show(text, context); };
    ShellHooks::hideLoading() = [] { LoadingOverlay::hide(); };
    ShellHooks::choice() = [](QWidget *context, QString title, QString text, QString rejectText,
                              QString acceptText) {
        return ModalUtil::showConfirmDialog(context, std::move(title), std::move(text), std::move(acceptText),
                                            std::move(rejectText));
    };
}
