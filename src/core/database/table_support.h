#pragma once

#include "core/database/column_spec.h"

#include <QHash>
#include <QJsonObject>
#include <QStringList>

#include <SQLiteCpp/Statement.h>

#include <string>
#include <tuple>
#include <vector>

// Tables are declared once as a tuple of fields; every generic operation below
// (column maps, JSON and text forms, hashing, row mapping, integrity check,
// CREATE TABLE text) walks that tuple, so there is no code generation.

struct NoCompanion {};

template<typename E, typename C, typename T>
struct Field {
    ColumnSpec column;
    T E::*entity;
    std::optional<T> C::*companion;
};

template<typename E, typename C, typename T>
constexpr Field<E, C, T> field(T E::*entity, std::optional<T> C::*companion, ColumnSpec column)
{
    return {column, entity, companion};
}

template<typename E, typename T>
constexpr Field<E, NoCompanion, T> field(T E::*entity, ColumnSpec column)
{
    return {column, entity, nullptr};
}

// Column helpers, named after the kinds of the conventions.
namespace col {
constexpr ColumnSpec text(const char *sql, const char *fieldName) { return {sql, fieldName, ColumnKind::Text}; }
constexpr ColumnSpec textOr(const char *sql, const char *fieldName, const char *def)
{
    return {sql, fieldName, ColumnKind::Text, false, def};
}
constexpr ColumnSpec nullableText(const char *sql, const char *fieldName)
{
    return {sql, fieldName, ColumnKind::Text, true};
}
constexpr ColumnSpec integer(const char *sql, const char *fieldName) { return {sql, fieldName, ColumnKind::Integer}; }
constexpr ColumnSpec integerOr(const char *sql, const char *fieldName, const char *def)
{
    return {sql, fieldName, ColumnKind::Integer, false, def};
}
constexpr ColumnSpec nullableInteger(const char *sql, const char *fieldName)
{
    return {sql, fieldName, ColumnKind::Integer, true};
}
constexpr ColumnSpec boolean(const char *sql, const char *fieldName, bool def)
{
    return {sql, fieldName, ColumnKind::Boolean, false, def ? "1" : "0"};
}
constexpr ColumnSpec dateTime(const char *sql, const char *fieldName)
{
    return {sql, fieldName, ColumnKind::DateTime, false, kCurrentTimeDefault};
}
constexpr ColumnSpec autoId() { return {"id", "id", ColumnKind::Integer, false, nullptr, "PRIMARY KEY AUTOINCREMENT", true}; }
constexpr ColumnSpec uniqueText(const char *sql, const char *fieldName)
{
    return {sql, fieldName, ColumnKind::Text, false, nullptr, "UNIQUE"};
}
} // namespace col

inline constexpr ColumnSpec kRowidColumn{"rowid", "rowid", ColumnKind::Integer};

// The runtime view of one table, built once from its fields.
struct TableSchema {
    const char *name;
    std::vector<const ColumnSpec *> columns;
    std::vector<std::string> primaryKey; // empty: the key is declared on the "id" column
    std::vector<std::vector<std::string>> uniqueKeys;
    uint64_t requiredMask = 0; // bit i: column i must be present on insert

    [[nodiscard]] std::string createSql() const;
    [[nodiscard]] const ColumnSpec *column(std::string_view sqlName) const;
    // "t"."a", "t"."b" ... with an alias "t.a" per column for joined reads, or plain "a", "b".
    [[nodiscard]] std::string selectList(bool prefixed = false) const;
    [[nodiscard]] int indexOf(const ColumnSpec *column) const;
};

namespace dbschema {
template<typename Tuple, typename Fn>
void forEachField(const Tuple &t, Fn &&fn)
{
    std::apply([&](const auto &...f) { (fn(f), ...); }, t);
}

template<typename C>
concept HasRowid = requires(C c) { c.rowid; };

std::string quoted(std::string_view name);
} // namespace dbschema

template<typename Table>
const TableSchema &schemaOf()
{
    static const TableSchema schema = [] {
        TableSchema s{Table::tableName, {}, {}, {}};
        dbschema::forEachField(Table::fields, [&](const auto &f) { s.columns.push_back(&f.column); });
        for (const char *k : Table::primaryKey())
            s.primaryKey.emplace_back(k);
        for (const auto &key : Table::uniqueKeys()) {
            std::vector<std::string> cols;
            for (const char *k : key)
                cols.emplace_back(k);
            s.uniqueKeys.push_back(std::move(cols));
        }
        for (size_t i = 0; i < s.columns.size(); ++i)
            if (s.columns[i]->required())
                s.requiredMask |= uint64_t(1) << i;
        return s;
    }();
    return schema;
}

// A row's columns, leaving out its null nullable columns so that a write of a
// whole row never overwrites a stored value with NULL.
template<typename E>
ColumnValues toColumns(const E &row)
    requires requires { typename E::Table::Entity; } && std::is_same_v<E, typename E::Table::Entity>
{
    ColumnValues out;
    out.reserve(std::tuple_size_v<std::decay_t<decltype(E::Table::fields)>>);
    dbschema::forEachField(E::Table::fields, [&](const auto &f) {
        SqlValue v = sqlvalue::toSql(row.*(f.entity));
        if (!std::holds_alternative<std::monostate>(v))
            out.push_back({&f.column, std::move(v)});
    });
    return out;
}

// A companion's present fields only; a present null writes NULL.
template<typename C>
ColumnValues toColumns(const C &companion)
    requires std::is_same_v<C, typename C::Table::Companion>
{
    ColumnValues out;
    dbschema::forEachField(C::Table::fields, [&](const auto &f) {
        const auto &present = companion.*(f.companion);
        if (present)
            out.push_back({&f.column, sqlvalue::toSql(*present)});
    });
    if constexpr (dbschema::HasRowid<C>) {
        if (companion.rowid)
            out.push_back({&kRowidColumn, *companion.rowid});
    }
    return out;
}

template<typename E>
QJsonObject toJson(const E &row)
    requires std::is_same_v<E, typename E::Table::Entity>
{
    QJsonObject o;
    dbschema::forEachField(E::Table::fields,
                         [&](const auto &f) { o.insert(QLatin1String(f.column.fieldName), sqlvalue::toJson(row.*(f.entity))); });
    return o;
}

// "UserEntity(id: 1, userId: 7, ...)", for diagnostics only.
template<typename E>
QString toText(const E &row)
    requires std::is_same_v<E, typename E::Table::Entity>
{
    QStringList parts;
    dbschema::forEachField(E::Table::fields, [&](const auto &f) {
        parts << QLatin1String(f.column.fieldName) + QLatin1String(": ") + sqlvalue::toText(row.*(f.entity));
    });
    return QLatin1String(E::Table::entityName) + QLatin1Char('(') + parts.join(QLatin1String(", ")) + QLatin1Char(')');
}

template<typename C>
QString toText(const C &companion)
    requires std::is_same_v<C, typename C::Table::Companion>
{
    QStringList parts;
    auto show = [](const auto &present) {
        return present ? QLatin1String("Value(") + sqlvalue::toText(*present) + QLatin1Char(')')
                       : QStringLiteral("Value.absent()");
    };
    dbschema::forEachField(C::Table::fields, [&](const auto &f) {
        parts << QLatin1String(f.column.fieldName) + QLatin1String(": ") + show(companion.*(f.companion));
    });
    if constexpr (dbschema::HasRowid<C>)
        parts << QLatin1String("rowid: ") + show(companion.rowid);
    return QLatin1String(C::Table::companionName) + QLatin1Char('(') + parts.join(QLatin1String(", "))
        + QLatin1Char(')');
}

template<typename E>
size_t hashRow(const E &row, size_t seed = 0)
    requires std::is_same_v<E, typename E::Table::Entity>
{
    auto combine = [](size_t seed, size_t h) { return seed ^ (h + 0x9e3779b9 + (seed << 6) + (seed >> 2)); };
    dbschema::forEachField(E::Table::fields, [&](const auto &f) {
        const auto &v = row.*(f.entity);
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, QDateTime>)
            seed = combine(seed, qHash(v.toMSecsSinceEpoch()));
        else if constexpr (std::is_same_v<V, std::optional<QString>> || std::is_same_v<V, std::optional<qint64>>)
            seed = combine(seed, v ? qHash(*v) : size_t(0x7f4a7c15));
        else
            seed = combine(seed, qHash(v));
    });
    return seed;
}

// Builds a row from the table's columns at position `first` on, in declaration
// order, as selectList emits them. For reads that name their columns: a name
// look-up per column and row costs more than the rest of the mapping.
template<typename Table>
typename Table::Entity mapRowAt(const SQLite::Statement &stmt, int first = 0)
{
    typename Table::Entity row{};
    int i = first;
    dbschema::forEachField(Table::fields, [&](const auto &f) {
        using T = std::decay_t<decltype(row.*(f.entity))>;
        row.*(f.entity) = sqlvalue::Reader<T>::read(stmt.getColumn(i++), f.column);
    });
    return row;
}

// Builds a row from the current result row. Columns are looked up by name
// (prefix + "." + SQL name when a prefix is given, as joined reads alias them),
// so a "SELECT *" of a file whose columns were added by upgrades in another
// order reads alike.
template<typename Table>
typename Table::Entity mapRow(const SQLite::Statement &stmt, const char *prefix = nullptr)
{
    typename Table::Entity row{};
    dbschema::forEachField(Table::fields, [&](const auto &f) {
        using T = std::decay_t<decltype(row.*(f.entity))>;
        // Without a prefix the name is used as it stands: no string is built per column and row.
        if (!prefix) {
            row.*(f.entity) = sqlvalue::Reader<T>::read(stmt.getColumn(f.column.sqlName), f.column);
            return;
        }
        const std::string name = std::string(prefix) + '.' + f.column.sqlName;
        row.*(f.entity) = sqlvalue::Reader<T>::read(stmt.getColumn(name.c_str()), f.column);
    });
    return row;
}

// The check run before every write: on insert every required column must be
// present, and no present NOT NULL column may be null. Failures name the fields.
void validateIntegrity(const TableSchema &schema, const ColumnValues &values, bool isInserting,
                       const QString &description);
