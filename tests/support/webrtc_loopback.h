#pragma once

#include <gst/gst.h>

namespace testing {

// A bare webrtcbin for the tests' and benches' own peers, set up as the engine's test media
// set up its own: 127.0.0.1 as a local ICE address, no router asked for port mappings.
inline void useLoopbackOnly(GstElement *webrtc)
{
    GObject *agent = nullptr;
    g_object_get(webrtc, "ice-agent", &agent, nullptr);
    gboolean added = FALSE;
    g_signal_emit_by_name(agent, "add-local-ip-address", "127.0.0.1", &added);
    GObject *nice = nullptr;
    g_object_get(agent, "agent", &nice, nullptr);
    g_object_set(nice, "upnp", FALSE, nullptr);
    g_object_unref(nice);
    g_object_unref(agent);
}

} // namespace testing
