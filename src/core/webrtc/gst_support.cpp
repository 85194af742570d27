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
