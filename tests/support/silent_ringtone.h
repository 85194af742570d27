#pragma once

#include "features/call/services/ringtone_player.h"

// A ring tone that plays nothing, for calls run where no sound matters.
class SilentRingtone final : public RingtonePlayer {
public:
    void play() override {}
    void resume() override {}
    void stop() override {}
    [[nodiscard]] bool isPlaying() const override { return false; }
};
