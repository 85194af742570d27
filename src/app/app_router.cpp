/*
 * Turns location texts into pages and keeps two parallel stacks: the router's list of locations
 * and the view's list of page widgets. A navigation first follows the sign-in redirect, then
 * builds a page through the registry, and only then changes both stacks and reports the new
 * location. A change of the sign-in token runs the redirect again for the top location. Pages get
 * callbacks that lead back into the router, while the view forwards its own pop to it, so both
 * stacks move together.
 */
#include "app/app_router.h"

#include "app/route_error_page.h"
#include "app/splash_page.h"
#include "core/common/debug_print.h"
#include "core/common/provider_container.h"
#include "core/theme/page_transition.h"
#include "features/auth/providers/current_user_notifier.h"

#include <QResizeEvent>

#include <exception>

namespace {
// Bounds the redirect chain. If A and B redirect to each other, a start at A takes eight hops and
// settles on A again.
constexpr int kMaxRedirects = 8;
} // namespace

// ---- RouterView

RouterView::RouterView(AppRouter &router, QWidget *parent)
    : QWidget(parent)
    , _router(&router)
{
    setAutoFillBackground(true);
}

bool RouterView::canPop() const
{
    // The pointer turns null when the router is destroyed first; the view then reports nothing to
    // pop and ignores pop().
    return _router && _router->canPop();
}

void RouterView::pop(const QVariant &result)
{
    if (_router)
        _router->pop(result);
}

QWidget *RouterView::currentPage() const
{
    return _pages.isEmpty() ? nullptr : _pages.last().data();
}

int RouterView::depth() const
{
    return static_cast<int>(_pages.size());
}

void RouterView::resizeEvent(QResizeEvent *event)
{
    // Covered pages are resized too, so they fit when they come back. Each page keeps its own
    // position, because a page in the middle of a slide is not at the origin.
    QWidget::resizeEvent(event);
    for (const QPointer<QWidget> &p : std::as_const(_pages)) {
        if (p)
            p->setGeometry(QRect(p->pos(), event->size()));
    }
}

void RouterView::_pushPage(QWidget *page)
{
    // Read before the append below, since currentPage() returns the last entry of the list.
    QWidget *beneath = currentPage();
    page->setParent(this);
    page->setGeometry(rect());
    _pages.append(page);
    // The slide needs a view on screen and a page to slide over; otherwise the switch is
    // immediate. If the new page is popped before its slide ends, the covered page is current
    // again, and the check in the callback keeps it visible.
    if (_animated && isVisible() && beneath) {
        QPointer<QWidget> covered(beneath);
        FastSlidePageTransitionsBuilder::run(page, beneath, true, [this, covered]() {
            // Hidden once covered, so it neither paints nor takes input.
            if (covered && covered != currentPage())
                covered->hide();
        });
    } else {
        if (beneath)
            beneath->hide();
        page->move(0, 0);
        page->show();
        page->raise();
    }
}

void RouterView::_replaceTop(QWidget *page)
{
    if (!_pages.isEmpty()) {
        // Deletion waits for the event loop because the old page may be the very one whose handler
        // asked for the replacement. The new page is raised over it meanwhile.
        if (QWidget *old = _pages.takeLast())
            old->deleteLater();
    }
    page->setParent(this);
    page->setGeometry(rect());
    _pages.append(page);
    page->show();
    page->raise();
}

void RouterView::_resetTo(QWidget *page)
{
    for (const QPointer<QWidget> &p : std::as_const(_pages)) {
        if (p) {
            // Hidden at once, as deleteLater() leaves the widgets alive until control returns to
            // the event loop.
            p->hide();
            p->deleteLater();
        }
    }
    _pages.clear();
    page->setParent(this);
    page->setGeometry(rect());
    _pages.append(page);
    page->show();
    page->raise();
}

void RouterView::_popPage()
{
    if (_pages.isEmpty())
        return;
    // The page leaves the list before it slides out, so currentPage() and depth() already describe
    // the state after the pop.
    QPointer<QWidget> top = _pages.takeLast();
    QWidget *beneath = currentPage();
    if (!top)
        return;
    if (_animated && isVisible() && beneath) {
        beneath->setGeometry(rect());
        FastSlidePageTransitionsBuilder::run(top, beneath, false, [top]() {
            if (top)
                top->deleteLater();
        });
        // The leaving page must stay above the one it uncovers while it slides away.
        top->raise();
    } else {
        top->hide();
        top->deleteLater();
        if (beneath) {
            beneath->move(0, 0);
            beneath->show();
        }
    }
}

// ---- AppRouter

AppRouter::AppRouter(ProviderContainer &ref, UserIdReader currentUserId, QString startLocation, QObject *parent,
                     PageRegistry &registry)
    : QObject(parent)
    , _ref(ref)
    , _currentUserId(std::move(currentUserId))
    , _registry(registry)
    , _view(new RouterView(*this))
{
    // Every start passes the splash, so the router brings that page along.
    if (const PageEntry *splash = _registry.find(QStringLiteral("/splash")); splash && !splash->factory) {
        _registry.setPageFactory(QStringLiteral("/splash"),
                                 [](const RouteArgs &, const PageNavigation &) -> QWidget * { return new SplashPage; });
    }
    // Connected before the first navigation, so a token change while the first page is being built
    // already reaches the redirect.
    connect(&_ref.authTokenProvider, &ProviderBase::changed, this, &AppRouter::_onTokenChanged);
    if (startLocation.isEmpty() || startLocation == QLatin1String("/"))
        startLocation = QString::fromLatin1(kStartLocation);
    // This emits locationChanged before anyone outside can have connected; the creator reads
    // currentLocation() for the starting point.
    go(startLocation);
}

AppRouter::~AppRouter()
{
    // A view nobody hosts is ours to delete; a hosted one goes with its window.
    if (_view && !_view->parentWidget())
        delete _view.data();
}

void AppRouter::go(const QString &location, const QVariant &extra)
{
    _navigate(Op::go, location, extra);
}

void AppRouter::push(const QString &location, const QVariant &extra)
{
    _navigate(Op::push, location, extra);
}

void AppRouter::replace(const QString &location, const QVariant &extra)
{
    _navigate(Op::replace, location, extra);
}

bool AppRouter::canPop() const
{
    // The bottom entry can never be popped, so a router that has navigated once keeps a page.
    return _stack.size() > 1;
}

void AppRouter::pop(const QVariant &result)
{
    if (!canPop())
        return;
    // Taken as a copy because the signal below still needs the location after the entry is gone.
    // Both signals come after the stacks have changed, so listeners see the uncovered page as
    // current.
    const Entry closed = _stack.takeLast();
    if (_view)
        _view->_popPage();
    emit popped(closed.location, result);
    emit locationChanged(currentLocation());
}

QString AppRouter::currentLocation() const
{
    return _stack.isEmpty() ? QString() : _stack.last().location;
}

QStringList AppRouter::locationStack() const
{
    QStringList out;
    for (const Entry &e : _stack)
        out << e.location;
    return out;
}

PageNavigation AppRouter::navigation()
{
    // Pages may keep these callbacks longer than the router lives; the guarded pointer makes a
    // late call do nothing.
    QPointer<AppRouter> r(this);
    PageNavigation nav;
    nav.go = [r](const QString &location) {
        if (r)
            r->go(location);
    };
    nav.push = [r](const QString &location) {
        if (r)
            r->push(location);
    };
    nav.replace = [r](const QString &location, const QVariant &extra) {
        if (r)
            r->replace(location, extra);
    };
    nav.pop = [r](const QVariant &result) {
        if (r && r->canPop())
            r->pop(result);
    };
    nav.canPop = [r]() { return r && r->canPop(); };
    return nav;
}

RouteContext AppRouter::routeContext() const
{
    RouteContext context;
    if (_currentUserId)
        context.currentUserId = _currentUserId();
    return context;
}

std::optional<RouteArgs> AppRouter::argumentsFor(const QString &location, const QVariant &extra) const
{
    const RouteState s = RouteState::parse(location, extra);
    const PageEntry *entry = _route(s.path);
    if (!entry)
        return std::nullopt;
    return entry->arguments(s, routeContext());
}

QString AppRouter::errorText(const QString &failure)
{
    return QStringLiteral("页面未找到: ") + failure;
}

const PageEntry *AppRouter::_route(const QString &path) const
{
    const PageEntry *entry = _registry.find(path);
    // A registry entry that is not marked as routed counts as an unknown path here, and so leads
    // to the error page.
    return entry && entry->routed ? entry : nullptr;
}

QString AppRouter::_redirected(const QString &location) const
{
    QString current = location;
    for (int i = 0; i < kMaxRedirects; ++i) {
        const PageEntry *entry = _route(RouteState::parse(current).path);
        // An unknown path is treated as one that needs a sign-in, so the redirect rule is applied
        // to it before any error page appears.
        const SignInAccess access = entry ? entry->access : SignInAccess::signedIn;
        const std::optional<QString> next = signInRedirect(_ref.authTokenProvider.value(), current, access);
        if (!next || *next == current)
            break;
        current = *next;
    }
    return current;
}

void AppRouter::_navigate(Op op, const QString &location, const QVariant &extra)
{
    // The redirect comes before the page is built, so the factory of a page the user may not enter
    // is not run for this request.
    const QString target = _redirected(location);
    // Extra data belongs to the location it was given for.
    const QVariant targetExtra = target == location ? extra : QVariant();
    // Built before the stack changes: a factory that asks for currentLocation() still gets the
    // previous one.
    QWidget *page = _buildPage(target, targetExtra);
    const Entry entry{target, targetExtra};
    switch (op) {
    case Op::go:
        _stack.clear();
        _stack.append(entry);
        if (_view)
            _view->_resetTo(page);
        _log("go", target);
        break;
    case Op::push:
        _stack.append(entry);
        if (_view)
            _view->_pushPage(page);
        _log("push", target);
        break;
    case Op::replace:
        // Only the top entry is exchanged and those below stay. On an empty stack this simply adds
        // the entry.
        if (!_stack.isEmpty())
            _stack.removeLast();
        _stack.append(entry);
        if (_view)
            _view->_replaceTop(page);
        _log("replace", target);
        break;
    }
    // Without a view no widget took ownership of the page, so it is deleted here. The location
    // stack has still changed.
    if (!_view)
        delete page;
    emit locationChanged(target);
}

QWidget *AppRouter::_buildPage(const QString &location, const QVariant &extra)
{
    // A missing route, a missing factory, a null result and a standard exception all end in an
    // error page, so callers get a widget to show in each of these cases.
    const RouteState s = RouteState::parse(location, extra);
    const PageEntry *entry = _route(s.path);
    if (!entry)
        return new RouteErrorPage(QStringLiteral("no routes for location: %1").arg(location), navigation());
    if (!entry->factory)
        return new RouteErrorPage(QStringLiteral("no page for location: %1").arg(location), navigation());
    try {
        if (QWidget *page = entry->factory(entry->arguments(s, routeContext()), navigation()))
            return page;
        return new RouteErrorPage(QStringLiteral("no page for location: %1").arg(location), navigation());
    } catch (const std::exception &e) {
        return new RouteErrorPage(QString::fromUtf8(e.what()), navigation());
    }
}

void AppRouter::_onTokenChanged()
{
    ++_refreshCount;
    const QString current = currentLocation();
    const QString target = _redirected(current);
    // go() drops the whole stack, so after a sign-out no page stays beneath the redirect's target.
    // If the top location is still allowed, the pages are left as they are.
    if (target != current)
        go(target);
}

void AppRouter::_log(const char *event, const QString &location) const
{
    // Only the path: queries can carry codes and tokens.
    const RouteState s = RouteState::parse(location);
    const PageEntry *entry = _route(s.path);
    debugLog(QStringLiteral("Router"), QStringLiteral("%1 %2 (%3)")
                                           .arg(QString::fromLatin1(event), s.path,
                                                entry ? entry->pageName : QStringLiteral("error page")));
}

// ---- routerProvider

namespace {
class RouterHolder final {
public:
    explicit RouterHolder(ProviderContainer &ref)
    {
        // The session notifier comes to life before the first page.
        (void)currentUserProvider(ref);
        // The reader looks the user up on each call, so a page built after an account change gets
        // the new id. It holds the container by reference, which must therefore outlive the
        // router.
        router = std::make_unique<AppRouter>(ref, [&ref]() -> std::optional<QString> {
            const auto &user = currentUserProvider(ref).value();
            return user ? std::optional<QString>(user->userId) : std::nullopt;
        });
    }
    std::unique_ptr<AppRouter> router;
};
} // namespace

AppRouter &routerProvider(ProviderContainer &ref)
{
    return *ref.get<RouterHolder>().router;
}
