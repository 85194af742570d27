#pragma once

#include <QUrl>
#include <QWidget>

// Shows one web page the service links to, on the embedded web engine: its scripts run, but
// it gets no bridge to the client, keeps nothing on disk, opens no windows, downloads
// nothing, reaches no local file, and every navigation stays on http(s). The engine lives in
// the web view module, loaded with the first view.
class LinkView : public QWidget {
    Q_OBJECT
public:
    // A view from the engine's module; null when the module cannot be loaded.
    [[nodiscard]] static LinkView *create(QWidget *parent);

    // False, and nothing loads, for anything but an http(s) address.
    virtual bool open(const QUrl &url) = 0;

signals:
    // A navigation, a new window or a download was turned down.
    void navigationRefused(const QUrl &url);
    void loadFinished(bool ok);
    // The engine's process ended before or while it showed the page.
    void failed();

protected:
    using QWidget::QWidget;
};

// What the engine's module exports.
using CreateLinkView = LinkView *(*)(QWidget *parent);
inline constexpr char kCreateLinkViewSymbol[] = "orvane_create_link_view";
