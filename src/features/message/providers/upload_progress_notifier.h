#pragma once

#include "core/common/provider.h"

#include <QHash>
#include <QString>

class ProviderContainer;

// Upload progress (0.0 to 1.0) of messages being sent, by temporary message id.
class UploadProgressNotifier final : public StateProvider<QHash<QString, double>> {
public:
    explicit UploadProgressNotifier(ProviderContainer &ref);

    void setProgress(const QString &tempId, double fraction);
    void removeProgress(const QString &tempId);
};

[[nodiscard]] UploadProgressNotifier &uploadProgressProvider(ProviderContainer &ref);
