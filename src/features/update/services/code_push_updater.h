#pragma once

#include <QCoroTask>

// The code-push updater's interface. This platform has none: the default
// layer always answers that it is unavailable, so no patch is ever fetched.
class CodePushUpdater {
public:
    enum class Status { newerPatchAvailable, upToDate, restartRequired, unavailable };

    virtual ~CodePushUpdater() = default;
    [[nodiscard]] virtual QCoro::Task<Status> checkForUpdate();
    // Downloads the newer patch; it applies at the next start only once verified.
    [[nodiscard]] virtual QCoro::Task<> update();
};
