#pragma once

#include <QUrl>
#include <QWebEngineView>

class QWebEnginePage;

// Shows one agreement document the service sent as HTML: scripts never run and
// the view never leaves the document (links, refreshes and frames go nowhere).
class AgreementWebView final : public QWebEngineView {
    Q_OBJECT
public:
    // Documents larger than this cannot be handed to the engine as data.
    static constexpr qsizetype kMaxDocumentBytes = 2 * 1024 * 1024 - 4096;

    explicit AgreementWebView(QWidget *parent = nullptr);

    // The content inside a complete document in the given colours.
    [[nodiscard]] static QString document(const QString &content, const QColor &text, const QColor &background);
    // False when the document is too large to show; the view is left as it was.
    bool showDocument(const QString &html);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

signals:
    // A navigation away from the document was turned down.
    void navigationRefused(const QUrl &url);
    // The engine's process ended before or while it showed the document.
    void failed();
};
