#pragma once

#include "shared/navigation/page_registry.h"
#include "shared/navigation/responsive_util.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ProviderContainer;
class AppRouter;

// The router's page stack as a widget: the main window hosts it. Pages fill
// it; push and pop slide with the theme's page transition while it is shown.
class RouterView final : public QWidget, public PageNavigator {
    Q_OBJECT
public:
    explicit RouterView(AppRouter &router, QWidget *parent = nullptr);

    [[nodiscard]] bool canPop() const override;
    void pop(const QVariant &result) override;

    // Without animation; tests and screenshots use it.
    void setAnimated(bool animated) { _animated = animated; }
    [[nodiscard]] bool isAnimated() const { return _animated; }

    [[nodiscard]] QWidget *currentPage() const;
    [[nodiscard]] int depth() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class AppRouter;
    void _pushPage(QWidget *page);
    void _replaceTop(QWidget *page);
    void _resetTo(QWidget *page);
    void _popPage();

    // The view can outlive the router when a window still hosts it.
    QPointer<AppRouter> _router;
    QList<QPointer<QWidget>> _pages;
    bool _animated = true;
};

// The one router of the main window: the routes of the page registry, the
// sign-in redirect that follows authTokenProvider, and push/replace/go/pop by
// location text.
class AppRouter final : public QObject, public PageNavigator {
    Q_OBJECT
public:
    // The signed-in user's id, read when a page is built.
    using UserIdReader = std::function<std::optional<QString>()>;

    static constexpr const char *kStartLocation = "/splash";

    // An empty start location (or "/") starts at "/splash". Tests hand in a
    // registry of their own to attach pages without touching the application's.
    AppRouter(ProviderContainer &ref, UserIdReader currentUserId, QString startLocation = {},
              QObject *parent = nullptr, PageRegistry &registry = PageRegistry::instance());
    ~AppRouter() override;

    // The router's view; created with the router, hosted by whoever shows it.
    [[nodiscard]] RouterView *view() const { return _view; }

    void go(const QString &location, const QVariant &extra = {});
    void push(const QString &location, const QVariant &extra = {});
    void replace(const QString &location, const QVariant &extra = {});
    [[nodiscard]] bool canPop() const override;
    void pop(const QVariant &result = {}) override;

    // The location of the top page, after redirects.
    [[nodiscard]] QString currentLocation() const;
    [[nodiscard]] QStringList locationStack() const;

    // Where the router's pages come from; a route without a page shows the error page.
    [[nodiscard]] PageRegistry &registry() const { return _registry; }
    // How the pages the router shows leave: through this router.
    [[nodiscard]] PageNavigation navigation();
    [[nodiscard]] RouteContext routeContext() const;

    // The arguments a location hands its page (defaults applied); nothing for an unknown path.
    [[nodiscard]] std::optional<RouteArgs> argumentsFor(const QString &location, const QVariant &extra = {}) const;
    // The error page's text for a location that cannot be shown.
    [[nodiscard]] static QString errorText(const QString &failure);

    // How many times a change of the sign-in state re-ran the redirect.
    [[nodiscard]] int refreshCount() const { return _refreshCount; }

signals:
    void locationChanged(const QString &location);
    // The top page was closed with this result.
    void popped(const QString &location, const QVariant &result);

private:
    struct Entry {
        QString location;
        QVariant extra;
    };
    enum class Op { go, push, replace };

    // The registry's entry of a path when the router has that route.
    [[nodiscard]] const PageEntry *_route(const QString &path) const;
    void _navigate(Op op, const QString &location, const QVariant &extra);
    // Applies the redirect until it settles; a loop ends at the last location.
    [[nodiscard]] QString _redirected(const QString &location) const;
    QWidget *_buildPage(const QString &location, const QVariant &extra);
    void _onTokenChanged();
    void _log(const char *event, const QString &location) const;

    ProviderContainer &_ref;
    UserIdReader _currentUserId;
    PageRegistry &_registry;
    QList<Entry> _stack;
    QPointer<RouterView> _view;
    int _refreshCount = 0;
};

// The process-wide router of the container; creating it first brings the
// session notifier to life (currentUserProvider).
[[nodiscard]] AppRouter &routerProvider(ProviderContainer &ref);
