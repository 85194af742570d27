#include "shared/pages/document_view.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>

#include <dlfcn.h>

namespace {

QString documentTemplate()
{
    QFile file(QStringLiteral(":/pages/agreement_document.html"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<!DOCTYPE html><html><body>@CONTENT@</body></html>");
    return QString::fromUtf8(file.readAll());
}

// The module sits beside this library.
QString modulePath()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void *>(&documentTemplate), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteDir().filePath(QStringLiteral(ORVANE_WEB_VIEW_MODULE));
}

CreateDocumentView factory()
{
    // Loaded once and never unloaded: views of it may live until the process ends.
    static const CreateDocumentView create = []() -> CreateDocumentView {
        QLibrary module(modulePath());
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
