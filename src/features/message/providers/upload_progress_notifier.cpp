/*
 * Each change edits a copy of the whole map and passes that to setValue, so the published map is
 * not altered in place. Fractions are clamped: 1.2 is kept as 1.0.
 */
#include "features/message/providers/upload_progress_notifier.h"

#include "core/common/provider_container.h"

#include <algorithm>

UploadProgressNotifier::UploadProgressNotifier(ProviderContainer &)
{
}

void UploadProgressNotifier::setProgress(const QString &tempId, double fraction)
{
    QHash<QString, double> next = value();
    next.insert(tempId, std::clamp(fraction, 0.0, 1.0));
    setValue(std::move(next));
}

void UploadProgressNotifier::removeProgress(const QString &tempId)
{
    QHash<QString, double> next = value();
    next.remove(tempId);
    setValue(std::move(next));
}

UploadProgressNotifier &uploadProgressProvider(ProviderContainer &ref)
{
    return ref.get<UploadProgressNotifier>();
}
