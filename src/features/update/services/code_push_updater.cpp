/*
 * The default updater: it reports unavailable, and its update() finishes without doing anything.
 */
#include "features/update/services/code_push_updater.h"

QCoro::Task<CodePushUpdater::Status> CodePushUpdater::checkForUpdate()
{
    co_return Status::unavailable;
}

QCoro::Task<> CodePushUpdater::update()
{
    co_return;
}
