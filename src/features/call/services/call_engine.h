#pragma once

namespace webrtc {
class Engine;
}

// The WebRTC engine the calls use: GStreamer's, made on first use so that a program that never
// calls never loads it.
class CallEngine final {
public:
    [[nodiscard]] static webrtc::Engine &instance();
    // Tests put their own in; nullptr restores the real one.
    static void installInstance(webrtc::Engine *engine);
};
