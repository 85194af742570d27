#include "shared/pages/document_view.h"

#include "shared/services/module_path.h"

#include <QCoreApplication>
#include <QFile>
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

QString documentTemplate()
{
    QFile file(QStringLiteral(":/pages/agreement_document.html"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<!DOCTYPE html><html><body>@CONTENT@</body></html>");
    return QString::fromUtf8(file.readAll());
}

CreateDocumentView factory()
{
    // Loaded once and never unloaded: views of it may live until the process ends.
    static const CreateDocumentView create = []() -> CreateDocumentView {
        shareGlContext();
        QLibrary module(fileBesideLibraryOf(reinterpret_cast<const void *>(&documentTemplate),
                                            QStringLiteral(ORVANE_WEB_VIEW_MODULE)));
        module.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        if (!module.load())
            return nullptr;
        return reinterpret_cast<CreateDocumentView>(module.resolve(kCreateDocumentViewSymbol));
    }();
    return create;
}

} // namespace

DocumentView *DocumentView::create(QWidget *parent)
{
    const CreateDocumentView create = factory();
    return create ? create(parent) : nullptr;
}

QString DocumentView::document(const QString &content, const QColor &text, const QColor &background)
{
    const QString shell = documentTemplate();
    const qsizetype at = shell.indexOf(QLatin1String("@CONTENT@"));
    QString head = shell.left(at);
    head.replace(QLatin1String("@TEXT@"), text.name(QColor::HexRgb));
    head.replace(QLatin1String("@BACKGROUND@"), background.name(QColor::HexRgb));
    // The content goes in last and as it came, so nothing in it is taken for a placeholder.
    return head + content + shell.mid(at + 9);
}
