#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// Small pieces every store operation shares.
namespace storesql {

// Rows of the account and rows stored before the account column existed.
inline constexpr const char *kOwned = "(\"user_id\" = ? OR \"user_id\" = '')";

// A list bound as one value: "IN (SELECT value FROM json_each(?))".
[[nodiscard]] QString jsonArrayText(const QStringList &values);

[[nodiscard]] QString compactJson(const QJsonObject &object);
[[nodiscard]] std::optional<QJsonObject> decodeObject(const QString &text);

// For LIKE ... ESCAPE '\': "%", "_" and "\" match themselves.
[[nodiscard]] QString escapeLike(QString text);

// A case-insensitive "contains" pattern for `lower(col) LIKE ? ESCAPE '\'`, the keyword matched literally;
// nothing for a blank keyword.
[[nodiscard]] std::optional<QString> containsPattern(const QString &keyword);

} // namespace storesql
