#pragma once

#include "shared/pages/document_view.h"

class QWebEngineView;

// The document view on the embedded web engine; built into the engine's module.
class AgreementWebView final : public DocumentView {
    Q_OBJECT
public:
    explicit AgreementWebView(QWidget *parent = nullptr);

    bool showDocument(const QString &html) override;
    [[nodiscard]] QWebEngineView *engine() const { return _engine; }

private:
    QWebEngineView *_engine = nullptr;
};
