#include "core/common/sound_library_quiet.h"

#include <dlfcn.h>

namespace {

void dropMessage(const char *, int, const char *, int, const char *, ...) {}

using ErrorHandler = void (*)(const char *, int, const char *, int, const char *, ...);
using SetErrorHandler = int (*)(ErrorHandler);

} // namespace

void quietSoundLibrary()
{
    // Loaded here so the media back end, loading it later, shares this copy and its handler;
    // never closed, for the same reason.
    void *library = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!library)
        return;
    if (auto set = reinterpret_cast<SetErrorHandler>(dlsym(library, "snd_lib_error_set_handler")))
        set(&dropMessage);
}
