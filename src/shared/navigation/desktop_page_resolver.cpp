/*
 * Turns a location into a desktop page. The location is parsed, its path looked up in the page
 * registry, the entry's arguments are completed with desktop defaults, and the entry's factory
 * builds the page with a navigation bound to it. A path without a desktop entry, a factory or a
 * resulting page ends in UnknownRoutePage. argumentsFor() takes the same first steps without
 * building anything. The state here is the installed context reader; page factories live in the
 * registry.
 */
#include "shared/navigation/desktop_page_resolver.h"

#include "core/common/async.h"
#include "core/common/toast_util.h"
#include "shared/navigation/desktop_nested_navigator.h"
#include "shared/navigation/responsive_util.h"

#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

namespace {
DesktopPageResolver::ContextReader &contextReader()
{
    // Empty until setContextReader() fills it; desktopArguments() then falls back to a default
    // RouteContext.
    static DesktopPageResolver::ContextReader r;
    return r;
}

void defaultText(QVariantMap &args, const QUrlQuery &query, const QString &key, const QString &fallback)
{
    // Only a missing key gets the fallback: "?name=" counts as present and keeps what the entry
    // made of it.
    if (!query.hasQueryItem(key))
        args.insert(key, fallback);
}

const PageEntry *desktopEntry(const QString &path)
{
    const PageEntry *entry = PageRegistry::instance().find(path);
    // An entry not meant for the desktop counts as no entry at all.
    return entry && entry->onDesktop ? entry : nullptr;
}

// The page is built before it has a place, so the navigation finds its pane,
// dialog or popover when it is used.
PageNavigation desktopNavigation(std::shared_ptr<QPointer<QWidget>> page)
{
    // The lambdas that act on the page share one QPointer. It is null until getPageForRoute()
    // fills it and again once the page is deleted, and in both cases they do nothing.
    PageNavigation nav;
    nav.go = [](const QString &location) { ToastUtil::navigatorKey().go(location); };
    nav.push = [page](const QString &location) {
        if (*page)
            runDetached(ResponsiveUtil::push(*page, location), QStringLiteral("DesktopPage.push"));
    };
    nav.replace = [page](const QString &location, const QVariant &extra) {
        QWidget *self = *page;
        if (!self)
            return;
        // In a pane the swap happens within the stack, so whoever awaits the old page goes on to
        // await the new one.
        if (auto *pane = dynamic_cast<DesktopNestedNavigator *>(ResponsiveUtil::nearestNavigator(self))) {
            pane->replace(location, extra);
            return;
        }
        // A dialog has no stack: it closes, and the location opens as if pushed from its window.
        QPointer<QWidget> window = self->window();
        // The window is remembered before this, because closing may take the page along and it
        // could not be asked afterwards.
        ResponsiveUtil::pop(self);
        // A page that is its own window has nothing left to push from once closed, so the location
        // is not opened then.
        if (window && window != self)
            runDetached(ResponsiveUtil::push(window, location, extra), QStringLiteral("DesktopPage.replace"));
    };
    nav.pop = [page](const QVariant &result) {
        if (*page)
            ResponsiveUtil::pop(*page, result);
    };
    nav.canPop = [page]() {
        PageNavigator *nearest = *page ? ResponsiveUtil::nearestNavigator(*page) : nullptr;
        return nearest && nearest->canPop();
    };
    return nav;
}

// The table's arguments of a parsed location with the desktop's own defaults.
QVariantMap desktopArguments(const PageEntry &entry, const RouteState &s)
{
    QVariantMap args = entry.arguments(s, contextReader() ? contextReader()() : RouteContext{});
    const QUrlQuery &q = s.query;
    const QString &path = s.path;
    // "/favorites" keeps its target: the chat's dialog opens the page in send mode.
    if (path == QLatin1String("/user_profile")) {
        // insert() overwrites whatever the entry supplied, unlike defaultText(), which respects a
        // key in the query.
        args.insert(QStringLiteral("source"), 1);
    } else if (path == QLatin1String("/premium_number_category")) {
        defaultText(args, q, QStringLiteral("name"), QStringLiteral("靓号分类"));
    } else if (path == QLatin1String("/premium_number_detail")) {
        defaultText(args, q, QStringLiteral("number"), QString());
    } else if (path == QLatin1String("/chat_system_content")) {
        defaultText(args, q, QStringLiteral("title"), QStringLiteral("详情"));
    } else if (path == QLatin1String("/group_info")) {
        // Only "id": the desktop has no "groupId" fallback.
        args.insert(QStringLiteral("groupId"),
                    q.hasQueryItem(QStringLiteral("id")) ? q.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded)
                                                         : QString());
    } else if (path == QLatin1String("/agreement")) {
        defaultText(args, q, QStringLiteral("title"), QStringLiteral("协议"));
    }
    return args;
}
} // namespace

void DesktopPageResolver::setPageFactory(const QString &path, PageFactory factory)
{
    // An empty factory must reach the registry as empty. Wrapped in the lambda below it would look
    // attached, pass the check in getPageForRoute() and throw when called.
    if (!factory) {
        PageRegistry::instance().setPageFactory(path, {});
        return;
    }
    // The wrapper drops the navigation argument, as these pages take only their arguments.
    PageRegistry::instance().setPageFactory(
        path, [factory = std::move(factory)](const RouteArgs &args, const PageNavigation &) { return factory(args); });
}

void DesktopPageResolver::setContextReader(ContextReader reader)
{
    contextReader() = std::move(reader);
}


std::optional<QVariantMap> DesktopPageResolver::argumentsFor(const QString &location, const QVariant &extra)
{
    const RouteState s = RouteState::parse(location, extra);
    const PageEntry *entry = desktopEntry(s.path);
    if (!entry)
        return std::nullopt;
    // No factory is needed for this: a desktop entry without a page attached still yields its
    // arguments.
    return desktopArguments(*entry, s);
}

UnknownRoutePage::UnknownRoutePage(const QString &path, QWidget *parent)
    : QWidget(parent)
    , _label(new QLabel(this))
    , _back(new QPushButton(QStringLiteral("返回"), this))
{
    setObjectName(QStringLiteral("UnknownRoutePage"));
    // The path comes from the location, so it is shown literally and never read as rich text.
    _label->setTextFormat(Qt::PlainText);
    _label->setAlignment(Qt::AlignCenter);
    _label->setWordWrap(true);
    _label->setText(QStringLiteral("未知路由: ") + path);
    _back->setObjectName(QStringLiteral("unknownRouteBack"));
    _back->hide();
    connect(_back, &QPushButton::clicked, this, [this]() { ResponsiveUtil::pop(this); });
    auto *box = new QVBoxLayout(this);
    box->addStretch(1);
    box->addWidget(_label);
    box->addWidget(_back, 0, Qt::AlignHCenter);
    box->addStretch(1);
}

void UnknownRoutePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A pane's first page has nothing beneath it unless the tab takes the back itself.
    PageNavigator *nearest = ResponsiveUtil::nearestNavigator(this);
    // Decided on each show, not in the constructor, where the page has no parent yet. The
    // navigator appends a page before showing it, so canPop() already counts this one: false for a
    // first page, true for a pushed one.
    _back->setVisible((nearest && nearest->canPop()) || ResponsiveUtil::desktopBackHandler());
}

QWidget *getPageForRoute(const QString &location, const QVariant &extra)
{
    const RouteState s = RouteState::parse(location, extra);
    const PageEntry *entry = desktopEntry(s.path);
    if (!entry || !entry->factory)
        return new UnknownRoutePage(s.path);
    // The factory needs the navigation before the page exists, so it gets an empty holder that is
    // filled once the page is returned. A push, replace or pop made while the page is still being
    // constructed is therefore ignored.
    auto placed = std::make_shared<QPointer<QWidget>>();
    QWidget *page = entry->factory(desktopArguments(*entry, s), desktopNavigation(placed));
    if (!page)
        return new UnknownRoutePage(s.path);
    *placed = page;
    return page;
}
