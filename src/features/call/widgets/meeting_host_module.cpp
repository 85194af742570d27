#include "features/call/widgets/meeting_host_module.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <dlfcn.h>

namespace {

using RegisterScheme = void (*)();
using CreateHost = QWidget *(*)(const QString &, bool, QWidget *);

struct Module {
    RegisterScheme registerScheme = nullptr;
    CreateHost create = nullptr;
};

// The module sits beside this library.
QString modulePath()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void *>(&modulePath), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteDir().filePath(QStringLiteral(ORVANE_MEETING_VIEW_MODULE));
}

const Module &module()
{
    // Loaded once and never unloaded: its widgets live until the window ends.
    static const Module loaded = []() {
        Module m;
        QLibrary library(modulePath());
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
