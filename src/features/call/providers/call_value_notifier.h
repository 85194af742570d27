#pragma once

#include "core/common/provider.h"

#include <QString>

#include <optional>

// A process-wide call signal holder. Unlike StateProvider it notifies on every
// publish: the same session ending twice must reach a screen opened in between.
class CallValueNotifier final : public ProviderBase {
public:
    using ProviderBase::ProviderBase;

    [[nodiscard]] const std::optional<QString> &value() const { return _value; }
    void setValue(std::optional<QString> next)
    {
        _value = std::move(next);
        emit changed();
    }

private:
    std::optional<QString> _value;
};
