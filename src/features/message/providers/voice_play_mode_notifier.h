#pragma once

#include "core/common/provider.h"

class ProviderContainer;

// Where voice messages play: true the earpiece, false the loudspeaker.
class VoicePlayModeNotifier final : public StateProvider<bool> {
public:
    static constexpr const char *kKey = "voice_play_mode";

    explicit VoicePlayModeNotifier(ProviderContainer &ref);

    // Inverts the mode, stores it without waiting and returns the new value.
    bool toggleMode();

private:
    quint64 _toggles = 0;
};

[[nodiscard]] VoicePlayModeNotifier &voicePlayModeProvider(ProviderContainer &ref);
