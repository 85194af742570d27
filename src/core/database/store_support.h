#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <string>

// Small pieces every store operation shares.
namespace storesql {

// Rows of the account and rows stored before the account column existed.
inline constexpr const char *kOwned = "(\"user_id\" = ? OR \"user_id\" = '')";

// The condition of a message row the text search reads (a text message), with its columns
// taken from `table` ("messages", or "new"/"old" in a trigger). The search index repeats it.
[[nodiscard]] std::string searchableText(const std::string &table);

// "(a, b, c)": an IN list of numbers the code names, written as the stored schema has it.
[[nodiscard]] std::string integerList(std::initializer_list<qint64> values);

// The statuses of an own row the service's copy may still stand for: all but a recalled message
// and a failed sticker. The optimistic index repeats them, so the look-ups read only that index.
[[nodiscard]] const std::string &echoCandidateStatuses();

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
