#include "shared/pages/agreement_web_view.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// Accepts only the loads the view itself starts.
class DocumentOnlyPage final : public QWebEnginePage {
public:
    DocumentOnlyPage(QWebEngineProfile *profile, AgreementWebView *view)
        : QWebEnginePage(profile, view)
        , _view(view)
    {
    }

    void expectOwnLoad() { _ownLoadPending = true; }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        // The view's own document comes as data; a page cannot start a data load of the main frame.
        if (isMainFrame && _ownLoadPending && url.scheme() == QLatin1String("data")) {
            _ownLoadPending = false;
            return true;
        }
        emit _view->navigationRefused(url);
        return false;
    }

private:
    AgreementWebView *_view;
    bool _ownLoadPending = false;
};

class DocumentEngineView final : public QWebEngineView {
public:
    using QWebEngineView::QWebEngineView;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        // Copying is all a reader needs; going back, reloading or saving lead off the document.
        QMenu *menu = createStandardContextMenu();
        const QList<QAction *> kept{pageAction(QWebEnginePage::Copy), pageAction(QWebEnginePage::SelectAll)};
        for (QAction *action : menu->actions())
            if (!kept.contains(action))
                menu->removeAction(action);
        if (menu->actions().isEmpty()) {
            delete menu;
            return;
        }
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }
};

} // namespace

extern "C" Q_DECL_EXPORT DocumentView *orvane_create_document_view(QWidget *parent)
{
    return new AgreementWebView(parent);
}

AgreementWebView::AgreementWebView(QWidget *parent)
    : DocumentView(parent)
    , _engine(new DocumentEngineView(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_engine);
    // An own profile off the record: an agreement leaves no cookies or cache behind.
    // The page owns it, so the profile outlives the page as the engine requires.
    auto *profile = new QWebEngineProfile();
    auto *page = new DocumentOnlyPage(profile, this);
    profile->setParent(page);
    QWebEngineSettings *settings = page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::ShowScrollBars, true);
    page->setBackgroundColor(Qt::transparent);
    _engine->setPage(page);
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                if (status != QWebEnginePage::NormalTerminationStatus)
                    emit failed();
            });
}

bool AgreementWebView::showDocument(const QString &html)
{
    const QByteArray bytes = html.toUtf8();
    if (bytes.size() > kMaxDocumentBytes)
        return false;
    static_cast<DocumentOnlyPage *>(_engine->page())->expectOwnLoad();
    _engine->setContent(bytes, QStringLiteral("text/html;charset=UTF-8"));
    return true;
}
