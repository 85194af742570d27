/*
 * Generates the insert, upsert and update text for a set of columns, plus the mask that identifies
 * that set. The templates in the header use the mask in the statement cache key and call a builder
 * on a miss. They then bind values in list order, so placeholders must follow that order too.
 */
#include "core/database/table_access.h"

namespace tableaccess {

uint64_t columnMask(const TableSchema &schema, const ColumnValues &values)
{
    uint64_t mask = 0;
    // Values come in declaration order, so the next column is tried before a search.
    size_t next = 0;
    for (const ColumnValue &v : values) {
        // Bit 63 stands for the rowid, which has no position in the schema; columns 0 and 2 give
        // mask 5.
        int i = 63;
        if (v.column != &kRowidColumn) {
            i = next < schema.columns.size() && schema.columns[next] == v.column ? int(next) : schema.indexOf(v.column);
            next = size_t(i + 1);
        }
        mask |= uint64_t(1) << i;
    }
    return mask;
}

std::string buildInsert(const TableSchema &schema, const ColumnValues &values, int op)
{
    std::string sql = op == OpReplace ? "INSERT OR REPLACE INTO " : op == OpIgnore ? "INSERT OR IGNORE INTO " : "INSERT INTO ";
    sql += dbschema::quoted(schema.name);
    // SQL has no empty column list, so a row of defaults needs its own form.
    if (values.empty())
        return sql + " DEFAULT VALUES";
    std::string names;
    std::string marks;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) {
            names += ", ";
            marks += ", ";
        }
        names += dbschema::quoted(values[i].column->sqlName);
        marks += '?';
    }
    sql += " (" + names + ") VALUES (" + marks + ")";
    if (op == OpUpsert) {
        std::string target;
        // An empty primaryKey means the key is declared on "id" itself.
        if (schema.primaryKey.empty()) {
            target = "\"id\"";
        } else {
            for (size_t i = 0; i < schema.primaryKey.size(); ++i)
                target += (i ? ", " : "") + dbschema::quoted(schema.primaryKey[i]);
        }
        sql += " ON CONFLICT (" + target + ") DO UPDATE SET ";
        for (size_t i = 0; i < values.size(); ++i) {
            const std::string n = dbschema::quoted(values[i].column->sqlName);
            // excluded holds the row that failed to insert, so the update needs no further
            // placeholders.
            sql += (i ? ", " : "") + n + " = excluded." + n;
        }
    }
    return sql;
}

// Ends without a WHERE, which callers append; they also return early on empty values, as SET needs
// a column.
std::string buildUpdateSet(const TableSchema &schema, const ColumnValues &values)
{
    std::string sql = "UPDATE " + dbschema::quoted(schema.name) + " SET ";
    for (size_t i = 0; i < values.size(); ++i)
        sql += (i ? ", " : "") + dbschema::quoted(values[i].column->sqlName) + " = ?";
    return sql;
}

} // namespace tableaccess
