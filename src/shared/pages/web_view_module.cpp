#include "shared/pages/web_view_module.h"

#include "shared/services/module_path.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QOpenGLContext>

// QtGui's setter of the context every GL user shares: what QGuiApplication calls at start when
// asked to share, exported for the modules of Qt that need it.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace {

// The engine draws in a context shared with Qt's own and needs it made before the engine
// loads. Qt would make it with the application, which loads the GL driver at every start
// (tens of megabytes) whether a document ever shows; made here, as Qt makes it, only then.
// Where GL cannot start (no display) the context stays invalid, as Qt's would, and the
// engine draws in software.
void shareGlContext()
{
    if (QOpenGLContext::globalShareContext())
        return;
    auto *context = new QOpenGLContext(qApp);
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    qt_gl_set_global_share_context(context);
}

QLibrary *module()
{
    static QLibrary *const loaded = []() -> QLibrary * {
        shareGlContext();
        auto *library = new QLibrary(fileBesideLibraryOf(reinterpret_cast<const void *>(&shareGlContext),
                                                         QStringLiteral(ORVANE_WEB_VIEW_MODULE)));
        library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
        return library->load() ? library : nullptr;
    }();
    return loaded;
}

} // namespace

namespace web_view_module {

void *resolve(const char *symbol)
{
    QLibrary *library = module();
    return library ? reinterpret_cast<void *>(library->resolve(symbol)) : nullptr;
}

} // namespace web_view_module
