#pragma once

#include "core/common/provider.h"

class ProviderContainer;

// The update flag of the state container.
class UpdateProviders final {
public:
    explicit UpdateProviders(ProviderContainer &) {}
    // A code-push patch was downloaded this run and applies at the next start.
    StateProvider<bool> patchReadyProvider{false};
};
