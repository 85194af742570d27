#pragma once

#include "shared/services/image_picker_util.h"

#include <QList>
#include <QStringList>

#include <optional>

namespace testing {

// The picker's platform side for tests: hands back the files set, and the length set for any
// video; records what it was asked for.
class FakeImagePicker final : public ImagePickerBackend {
public:
    QStringList files;
    std::optional<qint64> duration;
    QList<Kind> asked;

    QCoro::Task<QStringList> pick(Kind kind) override
    {
        asked << kind;
        QStringList chosen = files;
        co_return chosen;
    }
    QCoro::Task<std::optional<qint64>> videoDurationMs(QString) override
    {
        std::optional<qint64> length = duration;
        co_return length;
    }
};

} // namespace testing
