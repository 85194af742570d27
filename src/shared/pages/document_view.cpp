/*
 * Gets the document view from a factory looked up by name in the engine's module, and builds the
 * HTML it shows by filling a bundled template with two colours and the content.
 */
#include "shared/pages/document_view.h"

#include "shared/pages/web_view_module.h"

#include <QFile>

namespace {

QString documentTemplate()
{
    QFile file(QStringLiteral(":/pages/agreement_document.html"));
    // The fallback keeps the marker document() cuts at, but carries no colours.
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<!DOCTYPE html><html><body>@CONTENT@</body></html>");
    return QString::fromUtf8(file.readAll());
}

} // namespace

DocumentView *DocumentView::create(QWidget *parent)
{
    const auto create = reinterpret_cast<CreateDocumentView>(web_view_module::resolve(kCreateDocumentViewSymbol));
    return create ? create(parent) : nullptr;
}

QString DocumentView::document(const QString &content, const QColor &text, const QColor &background)
{
    const QString shell = documentTemplate();
    const qsizetype at = shell.indexOf(QLatin1String("@CONTENT@"));
    QString head = shell.left(at);
    // Colours are filled in only ahead of the content marker, and HexRgb drops alpha: QColor(255,
    // 0, 0, 128) becomes #ff0000.
    head.replace(QLatin1String("@TEXT@"), text.name(QColor::HexRgb));
    head.replace(QLatin1String("@BACKGROUND@"), background.name(QColor::HexRgb));
    // The content goes in last and as it came, so nothing in it is taken for a placeholder.
    return head + content + shell.mid(at + 9);
}
