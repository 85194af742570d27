#pragma once

#include "shared/navigation/page_navigation.h"

#include <QList>
#include <QString>
#include <QUrlQuery>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

class QWidget;

// One location as the router sees it: the path, its query and the extra
// value that travels beside it.
struct RouteState {
    QString location;
    QString path;
    QUrlQuery query;
    QVariant extra;

    [[nodiscard]] static RouteState parse(const QString &location, const QVariant &extra = {});
    // The query value with its percent-encoding removed; nothing when the key is missing.
    [[nodiscard]] std::optional<QString> queryValue(const QString &key) const;
    // The extra as a map; anything else reads as empty.
    [[nodiscard]] QVariantMap extraMap() const;
};

// What a route hands its page: the table's arguments, defaults applied.
// A key that "may be missing" is absent from the map when it is.
using RouteArgs = QVariantMap;

struct RouteContext {
    // The signed-in user's id at the moment the page is built.
    std::optional<QString> currentUserId;
};

// Who may stand on a path; the sign-in redirect reads it.
enum class SignInAccess {
    // Signed out, the router sends the user to the sign-in page.
    signedIn,
    // Reachable signed in or out.
    open,
    // Reachable signed out; a signed-in user goes home unless adding an account.
    signInPage,
};

// Builds the page of a path from its arguments; the page leaves through the
// navigation of wherever it is shown (the router, a desktop pane or dialog).
using PageFactory = std::function<QWidget *(const RouteArgs &args, const PageNavigation &navigation)>;

// One path of the page registry.
struct PageEntry {
    QString path;
    // The page class the path builds.
    QString pageName;
    std::function<RouteArgs(const RouteState &, const RouteContext &)> arguments;
    SignInAccess access = SignInAccess::signedIn;
    // False: only the desktop panes open it; the router shows its error page.
    bool routed = true;
    // False: the desktop shows the unknown-route page even once the page is attached.
    bool onDesktop = true;
    // Empty until the page's area attaches it.
    PageFactory factory;
};

// Every path, in the order the router lists them: the 95 routes, then the
// desktop's own. No page is attached.
[[nodiscard]] QList<PageEntry> routeTable();

// The session id of a chat target for the signed-in user.
[[nodiscard]] QString resolveSessionId(const QString &target, const std::optional<QString> &userId);

// Where the sign-in state sends a location whose path has that access; nothing when it stays.
[[nodiscard]] std::optional<QString> signInRedirect(const std::optional<QString> &token, const QString &location,
                                                    SignInAccess access);
