/*
 * Hands out one engine for the whole program: the installed one while there is one, else a
 * GStreamer engine built on first need and then kept.
 */
#include "features/call/services/call_engine.h"

#include "core/webrtc/gst_engine.h"

#include <memory>

namespace {

webrtc::Engine *&installed()
{
    static webrtc::Engine *engine = nullptr;
    return engine;
}

} // namespace

webrtc::Engine &CallEngine::instance()
{
    if (webrtc::Engine *engine = installed())
        return *engine;
    static std::unique_ptr<webrtc::GstEngine> real = std::make_unique<webrtc::GstEngine>();
    return *real;
}

void CallEngine::installInstance(webrtc::Engine *engine)
{
    installed() = engine;
}
