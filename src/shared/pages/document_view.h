#pragma once

#include <QColor>
#include <QString>
#include <QUrl>
#include <QWidget>

// Shows one agreement document the service sent as HTML: scripts never run and
// the view never leaves the document. The web engine behind it lives in a module
// of its own, loaded when the first document shows: the engine and its libraries
// are not mapped by a client that never opens one.
class DocumentView : public QWidget {
    Q_OBJECT
public:
    // Documents larger than this cannot be handed to the engine as data.
    static constexpr qsizetype kMaxDocumentBytes = 2 * 1024 * 1024 - 4096;

    // A view from the engine's module; null when the module cannot be loaded.
    [[nodiscard]] static DocumentView *create(QWidget *parent);

    // The content inside a complete document in the given colours.
    [[nodiscard]] static QString document(const QString &content, const QColor &text, const QColor &background);
    // False when the document is too large to show; the view is left as it was.
    virtual bool showDocument(const QString &html) = 0;

signals:
    // A navigation away from the document was turned down.
    void navigationRefused(const QUrl &url);
    // The engine's process ended before or while it showed the document.
    void failed();

protected:
    using QWidget::QWidget;
};

// What the engine's module exports.
using CreateDocumentView = DocumentView *(*)(QWidget *parent);
inline constexpr char kCreateDocumentViewSymbol[] = "orvane_create_document_view";
