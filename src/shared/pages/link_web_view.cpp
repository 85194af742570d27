/*
 * Loads one web page in an engine view whose page, profile and settings narrow what it can do. The
 * same address test guards the first load in open() and the later navigations of its frames.
 * Refused navigations and cancelled downloads come out through one signal, and load results and
 * abnormal process ends are passed on as LinkView signals, so a caller needs only the base class.
 */
#include "shared/pages/link_web_view.h"

#include "core/common/web_address.h"

#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// Keeps every frame on http(s) and opens no other window.
class WebOnlyPage final : public QWebEnginePage {
public:
    WebOnlyPage(QWebEngineProfile *profile, LinkWebView *view)
        : QWebEnginePage(profile, view)
        , _view(view)
    {
    }

protected:
    // Frames inside the page face the same test as the main frame, so the frame flag is ignored.
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        if (LinkWebView::isWebAddress(url))
            return true;
        emit _view->navigationRefused(url);
        return false;
    }

    // Null gives the engine no page to put a new window in, so none opens.
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

private:
    LinkWebView *_view;
};

} // namespace

// C linkage keeps the exported name unmangled. It must equal kCreateLinkViewSymbol, and the
// signature must match CreateLinkView, because the caller casts the address it looked up.
extern "C" Q_DECL_EXPORT LinkView *orvane_create_link_view(QWidget *parent)
{
    return new LinkWebView(parent);
}

bool LinkWebView::isWebAddress(const QUrl &url)
{
    return isWebUrl(url);
}

LinkWebView::LinkWebView(QWidget *parent)
    : LinkView(parent)
    , _engine(new QWebEngineView(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_engine);
    // An own profile off the record: the page leaves no cookies, cache or storage behind.
    // The page owns it, so the profile outlives the page as the engine requires.
    auto *profile = new QWebEngineProfile();
    auto *page = new WebOnlyPage(profile, this);
    profile->setParent(page);
    connect(profile, &QWebEngineProfile::downloadRequested, this, [this](QWebEngineDownloadRequest *download) {
        // Copied before cancel(), so the signal does not depend on the request afterwards.
        const QUrl url = download->url();
        download->cancel();
        emit navigationRefused(url);
    });
    QWebEngineSettings *settings = page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    _engine->setPage(page);
    connect(page, &QWebEnginePage::loadFinished, this, &LinkView::loadFinished);
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                // A normal exit of the render process is no failure; a crash or a kill is.
                if (status != QWebEnginePage::NormalTerminationStatus)
                    emit failed();
            });
}

bool LinkWebView::open(const QUrl &url)
{
    if (!isWebAddress(url))
        return false;
    _engine->load(url);
    return true;
}
