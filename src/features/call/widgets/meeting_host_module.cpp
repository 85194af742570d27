#include "features/call/widgets/meeting_host_module.h"

#include "shared/services/module_path.h"

#include <QLibrary>

namespace {

using RegisterScheme = void (*)();
using CreateHost = QWidget *(*)(const QString &, bool, QWidget *);

struct Module {
    RegisterScheme registerScheme = nullptr;
    CreateHost create = nullptr;
};

const Module &module()
{
    // Loaded once and never unloaded: its widgets live until the window ends.
    static const Module loaded = []() {
        Module m;
        QLibrary library(fileBesideLibraryOf(reinterpret_cast<const void *>(&module), QStringLiteral(ORVANE_MEETING_VIEW_MODULE)));
        // Bound lazily: resolving all of the engine's symbols at once costs the window's start.
        if (!library.load())
            return m;
        m.registerScheme = reinterpret_cast<RegisterScheme>(library.resolve("orvane_meeting_register_scheme"));
        m.create = reinterpret_cast<CreateHost>(library.resolve("orvane_meeting_create_host"));
        return m;
    }();
    return loaded;
}

} // namespace

namespace meeting_host_module {

bool registerScheme()
{
    if (!module().registerScheme)
        return false;
    module().registerScheme();
    return true;
}

QWidget *create(const QString &joinUrl, bool standalone, QWidget *parent)
{
    return module().create ? module().create(joinUrl, standalone, parent) : nullptr;
}

} // namespace meeting_host_module
