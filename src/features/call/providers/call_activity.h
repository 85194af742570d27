#pragma once

#include "core/common/provider.h"

// Whether a call or a meeting holds the microphone and the camera: what would
// start another one (a call, a voice recording) reads it first.
class CallActivity final : public ProviderBase {
    Q_OBJECT
public:
    [[nodiscard]] static CallActivity &instance();

    [[nodiscard]] bool isBusy() const;

private:
    CallActivity();
};
