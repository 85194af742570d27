#pragma once

#include "shared/pages/link_view.h"

class QWebEngineView;

// The link view on the embedded web engine; built into the engine's module.
class LinkWebView final : public LinkView {
    Q_OBJECT
public:
    explicit LinkWebView(QWidget *parent = nullptr);

    bool open(const QUrl &url) override;
    [[nodiscard]] QWebEngineView *engine() const { return _engine; }

    [[nodiscard]] static bool isWebAddress(const QUrl &url);

private:
    QWebEngineView *_engine = nullptr;
};
