#include "core/webrtc/gst_support.h"

#include <atomic>
#include <mutex>

namespace webrtc::gst {

namespace {
std::atomic<int> g_pipelines{0};
}

bool ensureInitialised()
{
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = gst_init_check(nullptr, nullptr, nullptr); });
    return ok;
}

void setCaps(GstElement *element, const QString &caps)
{
    GstCaps *parsed = gst_caps_from_string(caps.toUtf8().constData());
    g_object_set(element, "caps", parsed, nullptr);
    gst_caps_unref(parsed);
}

QString stringProperty(gpointer object, const char *name)
{
    if (!object || !g_object_class_find_property(G_OBJECT_GET_CLASS(object), name))
        return {};
    gchar *value = nullptr;
    g_object_get(object, name, &value, nullptr);
    QString out = QString::fromUtf8(value);
    g_free(value);
    return out;
}

void useLoopbackOnly(GstElement *webrtc)
{
    GObject *agent = nullptr;
    g_object_get(webrtc, "ice-agent", &agent, nullptr);
    if (!agent)
        return;
    gboolean added = FALSE;
    g_signal_emit_by_name(agent, "add-local-ip-address", "127.0.0.1", &added);
    // libnice would also look for a UPnP router: nothing may leave 127.0.0.1.
    GObject *nice = nullptr;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "agent"))
        g_object_get(agent, "agent", &nice, nullptr);
    if (nice) {
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(nice), "upnp"))
            g_object_set(nice, "upnp", FALSE, nullptr);
        g_object_unref(nice);
    }
    g_object_unref(agent);
}

void pipelineMade()
{
    ++g_pipelines;
}

void pipelineFreed()
{
    --g_pipelines;
}

int livePipelines()
{
    return g_pipelines;
}

} // namespace webrtc::gst
