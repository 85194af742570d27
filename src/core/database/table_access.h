#pragma once

#include "core/database/sql_connection.h"
#include "core/database/tables.h"

#include <QList>

#include <algorithm>
#include <string_view>
#include <type_traits>

#include <sqlite3.h>

// Typed reads and writes of whole rows and companions, run on the worker
// against an open connection. Statements are generated from the table
// declaration, cached per column set, and every value is bound.

enum class InsertMode { Insert, OrReplace, OrIgnore };

namespace tableaccess {

enum Op { OpInsert = 0, OpReplace = 1, OpIgnore = 2, OpUpsert = 3, OpUpdate = 4 };

uint64_t columnMask(const TableSchema &schema, const ColumnValues &values);
std::string buildInsert(const TableSchema &schema, const ColumnValues &values, int op);
std::string buildUpdateSet(const TableSchema &schema, const ColumnValues &values);

// Integrity check with the mask of present columns; `describe` runs only on failure.
template<typename V>
void check(const TableSchema &schema, const ColumnValues &values, uint64_t mask, bool isInserting, const V &value)
{
    bool ok = !isInserting || (schema.requiredMask & ~mask) == 0;
    for (const ColumnValue &v : values)
        ok = ok && (v.column->nullable || !std::holds_alternative<std::monostate>(v.value));
    if (!ok)
        validateIntegrity(schema, values, isInserting, toText(value));
}

// The cached statement for a generated text, built on first use.
template<typename Build>
StatementRef prepareGenerated(SqlConnection &c, const SqlConnection::GeneratedKey &key, Build &&build)
{
    return c.prepareGenerated(key, std::function<std::string()>(std::forward<Build>(build)));
}

} // namespace tableaccess

// Inserts a row or companion; returns the new rowid (0 when OR IGNORE skipped it).
template<typename Table, typename V>
qint64 insertRow(SqlConnection &c, const V &value, InsertMode mode = InsertMode::Insert)
{
    const TableSchema &schema = schemaOf<Table>();
    const ColumnValues values = toColumns(value);
    const uint64_t mask = tableaccess::columnMask(schema, values);
    tableaccess::check(schema, values, mask, true, value);
    const int op = mode == InsertMode::Insert ? tableaccess::OpInsert
        : mode == InsertMode::OrReplace       ? tableaccess::OpReplace
                                              : tableaccess::OpIgnore;
    StatementRef s = tableaccess::prepareGenerated(c, {&schema, op, mask},
                                                   [&] { return tableaccess::buildInsert(schema, values, op); });
    int i = 1;
    for (const ColumnValue &v : values)
        sqlbind::bindOne(*s, i++, v.value);
    const int changed = s->exec();
    // REPLACE deletes the conflicting row without telling the update hook.
    if (mode == InsertMode::OrReplace)
        c.markTouched(schema.name);
    return changed > 0 ? qint64(sqlite3_last_insert_rowid(c.handle())) : 0;
}

// Insert, or on a conflict of the primary key update the written columns. A
// whole row leaves out its null nullable columns, so a stored value stays.
template<typename Table, typename V>
void upsertRow(SqlConnection &c, const V &value)
{
    const TableSchema &schema = schemaOf<Table>();
    const ColumnValues values = toColumns(value);
    const uint64_t mask = tableaccess::columnMask(schema, values);
    tableaccess::check(schema, values, mask, true, value);
    StatementRef s = tableaccess::prepareGenerated(c, {&schema, tableaccess::OpUpsert, mask}, [&] {
        return tableaccess::buildInsert(schema, values, tableaccess::OpUpsert);
    });
    int i = 1;
    for (const ColumnValue &v : values)
        sqlbind::bindOne(*s, i++, v.value);
    s->exec();
}

// A stored row brought to `row` (same "id") by writing only the columns that
// differ: SQLite then rewrites only the indexes over those columns, where an
// upsert of the whole row rewrites them all. Like upsertRow, a null nullable
// column of `row` keeps the stored value. Nothing differing writes nothing.
template<typename Table, typename V>
void updateChangedRow(SqlConnection &c, const V &stored, const V &row)
{
    const TableSchema &schema = schemaOf<Table>();
    const ColumnValues before = toColumns(stored);
    ColumnValues changed;
    for (const ColumnValue &v : toColumns(row)) {
        if (v.column->sqlName == std::string_view("id"))
            continue;
        const auto same = std::find_if(before.cbegin(), before.cend(),
                                       [&v](const ColumnValue &b) { return b.column == v.column; });
        if (same == before.cend() || same->value != v.value)
            changed.push_back(v);
    }
    if (changed.empty())
        return;
    const uint64_t mask = tableaccess::columnMask(schema, changed);
    tableaccess::check(schema, changed, mask, false, row);
    StatementRef s = tableaccess::prepareGenerated(c, {&schema, tableaccess::OpUpdate, mask}, [&] {
        return tableaccess::buildUpdateSet(schema, changed) + " WHERE \"id\" = ?";
    });
    int i = 1;
    for (const ColumnValue &v : changed)
        sqlbind::bindOne(*s, i++, v.value);
    sqlbind::bindOne(*s, i, SqlValue(qint64(row.id)));
    s->exec();
}

// UPDATE "table" SET <present columns> <where>; `where` is SQL text with ?
// placeholders for args. An empty companion writes nothing and reports 0.
template<typename Table, typename... A>
int updateRows(SqlConnection &c, const typename Table::Companion &companion, const std::string &where,
               const A &...args)
{
    const TableSchema &schema = schemaOf<Table>();
    const ColumnValues values = toColumns(companion);
    tableaccess::check(schema, values, tableaccess::columnMask(schema, values), false, companion);
    if (values.empty())
        return 0;
    const std::string sql = tableaccess::buildUpdateSet(schema, values) + ' ' + where;
    StatementRef s = c.prepare(sql);
    int i = 1;
    for (const ColumnValue &v : values)
        sqlbind::bindOne(*s, i++, v.value);
    (sqlbind::bindOne(*s, i++, args), ...);
    return s->exec();
}

// SELECT <all columns> FROM "table" <tail>; tail holds WHERE/ORDER/LIMIT with ? placeholders.
template<typename Table, typename... A>
QList<typename Table::Entity> selectRows(SqlConnection &c, const std::string &tail, const A &...args)
{
    const TableSchema &schema = schemaOf<Table>();
    StatementRef s = c.prepare("SELECT " + schema.selectList() + " FROM " + dbschema::quoted(schema.name)
                               + (tail.empty() ? "" : " " + tail));
    sqlbind::bindAll(*s, args...);
    QList<typename Table::Entity> rows;
    while (s->executeStep())
        rows.push_back(mapRowAt<Table>(*s));
    return rows;
}

// selectRows for bulk reads whose callers never look at the date-time fields:
// those are left unset (checked as the full read checks them), as turning each
// into local time costs more than the rest of the row, and the columns are
// read by position in the order the select list names them.
template<typename Table, typename... A>
QList<typename Table::Entity> selectRowsWithoutTimes(SqlConnection &c, const std::string &tail, const A &...args)
{
    const TableSchema &schema = schemaOf<Table>();
    StatementRef s = c.prepare("SELECT " + schema.selectList() + " FROM " + dbschema::quoted(schema.name)
                               + (tail.empty() ? "" : " " + tail));
    sqlbind::bindAll(*s, args...);
    QList<typename Table::Entity> rows;
    while (s->executeStep()) {
        typename Table::Entity row{};
        int i = 0;
        dbschema::forEachField(Table::fields, [&](const auto &f) {
            using T = std::decay_t<decltype(row.*(f.entity))>;
            const SQLite::Column column = s->getColumn(i++);
            if constexpr (std::is_same_v<T, QDateTime>) {
                (void)sqlvalue::Reader<qint64>::read(column, f.column); // the checks of the full read
            } else {
                row.*(f.entity) = sqlvalue::Reader<T>::read(column, f.column);
            }
        });
        rows.push_back(std::move(row));
    }
    return rows;
}

template<typename Table, typename... A>
std::optional<typename Table::Entity> selectOne(SqlConnection &c, const std::string &tail, const A &...args)
{
    const TableSchema &schema = schemaOf<Table>();
    StatementRef s = c.prepare("SELECT " + schema.selectList() + " FROM " + dbschema::quoted(schema.name)
                               + (tail.empty() ? "" : " " + tail) + " LIMIT 1");
    sqlbind::bindAll(*s, args...);
    if (!s->executeStep())
        return std::nullopt;
    return mapRowAt<Table>(*s);
}

template<typename Table, typename... A>
int deleteRows(SqlConnection &c, const std::string &where, const A &...args)
{
    return c.execute("DELETE FROM " + dbschema::quoted(Table::tableName) + ' ' + where, args...);
}

// Every row, all accounts. Marked explicitly: SQLite's truncation skips the update hook.
template<typename Table>
int deleteAll(SqlConnection &c)
{
    const int n = c.execute("DELETE FROM " + dbschema::quoted(Table::tableName));
    c.markTouched(Table::tableName);
    return n;
}

inline int deleteAllRows(SqlConnection &c, const TableSchema &schema)
{
    const int n = c.execute("DELETE FROM " + dbschema::quoted(schema.name));
    c.markTouched(schema.name);
    return n;
}

template<typename Table>
qint64 countRows(SqlConnection &c)
{
    return c.queryInteger("SELECT COUNT(*) FROM " + dbschema::quoted(Table::tableName)).value_or(0);
}

namespace rowwrite {
template<typename T>
struct IsOptional : std::false_type {};
template<typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
} // namespace rowwrite

// A whole row as the companion that writes it: null nullable columns and an
// unset date-time are left out (so a stored value, or the default, stays),
// and so is the row id unless keepId is set and the id is above 0.
template<typename Entity>
typename Entity::Table::Companion companionOfRow(const Entity &row, bool keepId)
{
    typename Entity::Table::Companion out;
    dbschema::forEachField(Entity::Table::fields, [&](const auto &f) {
        const auto &v = row.*(f.entity);
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, QDateTime>) {
            if (v.isValid())
                out.*(f.companion) = v;
        } else if constexpr (rowwrite::IsOptional<V>::value) {
            if (v)
                (out.*(f.companion)).emplace(v);
        } else {
            if constexpr (std::is_same_v<V, qint64>) {
                if (f.column.autoIncrement && (!keepId || v <= 0))
                    return;
            }
            out.*(f.companion) = v;
        }
    });
    return out;
}
