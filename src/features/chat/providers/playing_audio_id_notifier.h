#pragma once

#include "core/common/provider.h"

#include <QString>

#include <optional>

class ProviderContainer;

// The id of the voice item whose playback started and has not been reported stopped.
class PlayingAudioIdNotifier final : public StateProvider<std::optional<QString>> {
public:
    explicit PlayingAudioIdNotifier(ProviderContainer &) {}
};

[[nodiscard]] PlayingAudioIdNotifier &playingAudioIdProvider(ProviderContainer &ref);
