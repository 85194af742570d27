/*
 * Reports a request's outcome as a toast; an empty success text shows nothing, while a failure is
 * shown regardless.
 */
#include "shared/widgets/page_actions.h"

#include "core/common/toast_util.h"
#include "core/network/api_exception.h"

namespace page_actions_detail {

void showSuccess(const QString &text)
{
    if (!text.isEmpty())
        ToastUtil::show(text);
}

void showFailure(const QString &prefix, const std::exception_ptr &failure)
{
    ToastUtil::show(prefix + errorMessage(failure));
}

} // namespace page_actions_detail
