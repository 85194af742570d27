#pragma once

#include <QList>
#include <QPair>
#include <QString>

// The one way a location is built from ids and other outside values: every query
// value is percent-encoded, so a value can never add a key or end the query.
namespace RouteBuilder {

using Query = QList<QPair<QString, QString>>;

// path (constant, written by the caller) followed by "?key=value&..." for each pair.
[[nodiscard]] QString build(const QString &path, const Query &query = {});

} // namespace RouteBuilder
