#pragma once

#include <QList>
#include <QString>
#include <QUrlQuery>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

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

struct RouteDef {
    QString path;
    // The page class the path builds; later issues attach the factory.
    QString pageName;
    std::function<RouteArgs(const RouteState &, const RouteContext &)> arguments;
};

// The 95 routes, in the order the router lists them.
[[nodiscard]] const QList<RouteDef> &routeTable();
[[nodiscard]] const RouteDef *findRoute(const QString &path);

// The session id of a chat target for the signed-in user.
[[nodiscard]] QString resolveSessionId(const QString &target, const std::optional<QString> &userId);

// Where the sign-in state sends a location; nothing when it stays.
[[nodiscard]] std::optional<QString> signInRedirect(const std::optional<QString> &token, const QString &location);
