/*
 * Builds a GStreamer pipeline from space-separated text, and holds small helpers for pads, caps,
 * properties and webrtcbin's ICE agent. launch reads tokens left to right, one element behind: a
 * new element waits while its key=value tokens are applied, and the next token of another kind
 * puts it in the pipeline and links it. Any failure releases everything built so far and gives
 * null. Building does not touch the pipeline counter: whoever owns a pipeline reports its making
 * and freeing separately.
 */
#include "core/webrtc/gst_support.h"

#include <QStringList>

#include <atomic>
#include <mutex>
#include <utility>

namespace webrtc::gst {

namespace {
std::atomic<int> g_pipelines{0};
}

bool ensureInitialised()
{
    static std::once_flag once;
    // Written only inside call_once, so later callers read the first outcome; a failed start is
    // remembered, not retried.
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

namespace {

GstPad *padOf(GstElement *element, const char *name, const char *requestTemplate)
{
    // The fixed pad comes first; a tee has no fixed "src", so each link from it requests another
    // pad. Either way the caller owns a reference.
    if (GstPad *pad = gst_element_get_static_pad(element, name))
        return pad;
    return gst_element_request_pad_simple(element, requestTemplate);
}

// "video/x-raw" and "video/x-raw,format=BGRx" are caps; "name=vtee" is a property.
bool isCaps(const QString &token)
{
    // In "video/x-raw,format=BGRx" the slash (5) precedes the equals sign (18): caps. In
    // "caps=video/x-raw" the equals sign (4) precedes the slash (10): a property.
    const qsizetype slash = token.indexOf(QLatin1Char('/'));
    const qsizetype equals = token.indexOf(QLatin1Char('='));
    return slash > 0 && (equals < 0 || slash < equals);
}

} // namespace

bool linkUnchecked(GstElement *a, GstElement *b)
{
    GstPad *src = padOf(a, "src", "src_%u");
    GstPad *sink = padOf(b, "sink", "sink_%u");
    const bool linked = src && sink && GST_PAD_LINK_SUCCESSFUL(gst_pad_link_full(src, sink, GST_PAD_LINK_CHECK_NOTHING));
    if (src)
        gst_object_unref(src);
    if (sink)
        gst_object_unref(sink);
    return linked;
}

GstElement *launch(const QString &description)
{
    if (!ensureInitialised())
        return nullptr;
    // Sinking the floating reference makes it a plain owned one, which passes to the caller on
    // success.
    GstElement *pipeline = GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr)));
    // An element joins the pipeline once its properties are set: a parented element keeps its name.
    GstElement *pending = nullptr;
    GstElement *linkFrom = nullptr;
    GstElement *current = nullptr;
    bool linkNext = false;
    const auto place = [&]() -> bool {
        if (!pending)
            return true;
        // Cleared before the bin takes ownership, so that fail() cannot release the element a
        // second time.
        GstElement *element = std::exchange(pending, nullptr);
        gst_bin_add(GST_BIN(pipeline), element);
        current = element;
        return !linkFrom || linkUnchecked(std::exchange(linkFrom, nullptr), element);
    };
    const auto fail = [&]() -> GstElement * {
        // An element not yet in the bin still has a floating reference; sinking and then dropping
        // it frees the element.
        if (pending)
            gst_object_unref(gst_object_ref_sink(pending));
        gst_object_unref(pipeline);
        return nullptr;
    };
    const QStringList tokens = description.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &token : tokens) {
        const qsizetype equals = token.indexOf(QLatin1Char('='));
        if (!isCaps(token) && equals > 0) {
            if (!pending)
                return fail();
            const QByteArray key = token.left(equals).toUtf8();
            // gst_util_set_object_arg gives no result to test, so an unknown property has to be
            // caught here.
            if (!g_object_class_find_property(G_OBJECT_GET_CLASS(pending), key.constData()))
                return fail();
            gst_util_set_object_arg(G_OBJECT(pending), key.constData(), token.mid(equals + 1).toUtf8().constData());
            continue;
        }
        if (!place())
            return fail();
        if (token == QLatin1String("!")) {
            if (!current || linkNext)
                return fail();
            linkNext = true;
            continue;
        }
        if (token.endsWith(QLatin1Char('.'))) {
            if (linkNext)
                return fail();
            // Finds only elements already placed, which place() above ensures for the one just
            // before. In "tee name=t ! fakesink t. ! fakesink", "t." makes the tee current again,
            // so the second "!" links from it.
            GstElement *named = gst_bin_get_by_name(GST_BIN(pipeline), token.chopped(1).toUtf8().constData());
            if (!named)
                return fail();
            current = named;
            gst_object_unref(named); // the pipeline keeps it
            continue;
        }
        GstElement *element = nullptr;
        if (isCaps(token)) {
            GstCaps *caps = gst_caps_from_string(token.toUtf8().constData());
            if (!caps)
                return fail();
            element = gst_element_factory_make("capsfilter", nullptr);
            if (element)
                g_object_set(element, "caps", caps, nullptr);
            gst_caps_unref(caps);
        } else {
            element = gst_element_factory_make(token.toUtf8().constData(), nullptr);
        }
        if (!element)
            return fail();
        pending = element;
        // Without a "!" before it, the element starts a new, unlinked chain.
        linkFrom = linkNext ? current : nullptr;
        linkNext = false;
    }
    // No token follows the last element, so it is placed here. Empty text leaves no current
    // element, and a trailing "!" leaves a link open; both fail.
    if (!place() || !current || linkNext)
        return fail();
    return pipeline;
}

QString stringProperty(gpointer object, const char *name)
{
    if (!object || !g_object_class_find_property(G_OBJECT_GET_CLASS(object), name))
        return {};
    gchar *value = nullptr;
    g_object_get(object, name, &value, nullptr);
    // An unset property leaves the pointer null, which fromUtf8 turns into an empty string and
    // g_free accepts.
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
    // The ICE agent is a wrapper; the libnice object is reached only if it exposes an "agent"
    // property. Both getters return references, released below.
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
