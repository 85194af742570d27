#include "core/database/tables.h"

#include <sqlite3.h>

#include <cmath>

namespace dbschema {
std::string quoted(std::string_view name)
{
    std::string out;
    out.reserve(name.size() + 2);
    out += '"';
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}
} // namespace dbschema

std::string ColumnSpec::definition() const
{
    std::string d = dbschema::quoted(sqlName);
    d += kind == ColumnKind::Text ? " TEXT" : " INTEGER";
    d += nullable ? " NULL" : " NOT NULL";
    if (defaultSql) {
        d += " DEFAULT ";
        d += defaultSql;
    }
    if (constraint) {
        d += ' ';
        d += constraint;
    }
    if (kind == ColumnKind::Boolean)
        d += " CHECK (" + dbschema::quoted(sqlName) + " IN (0, 1))";
    return d;
}

std::string TableSchema::createSql() const
{
    std::string sql = "CREATE TABLE IF NOT EXISTS " + dbschema::quoted(name) + " (";
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i)
            sql += ", ";
        sql += columns[i]->definition();
    }
    auto keyList = [](const std::vector<std::string> &cols) {
        std::string s = "(";
        for (size_t i = 0; i < cols.size(); ++i) {
            if (i)
                s += ", ";
            s += dbschema::quoted(cols[i]);
        }
        return s + ")";
    };
    if (!primaryKey.empty())
        sql += ", PRIMARY KEY " + keyList(primaryKey);
    for (const auto &key : uniqueKeys)
        sql += ", UNIQUE " + keyList(key);
    sql += ");";
    return sql;
}

const ColumnSpec *TableSchema::column(std::string_view sqlName) const
{
    for (const ColumnSpec *c : columns)
        if (sqlName == c->sqlName)
            return c;
    return nullptr;
}

int TableSchema::indexOf(const ColumnSpec *c) const
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i] == c)
            return int(i);
    return -1;
}

std::string TableSchema::selectList(bool prefixed) const
{
    std::string s;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i)
            s += ", ";
        if (prefixed) {
            s += dbschema::quoted(name) + '.' + dbschema::quoted(columns[i]->sqlName) + " AS "
                + dbschema::quoted(std::string(name) + '.' + columns[i]->sqlName);
        } else {
            s += dbschema::quoted(columns[i]->sqlName);
        }
    }
    return s;
}

void validateIntegrity(const TableSchema &schema, const ColumnValues &values, bool isInserting,
                       const QString &description)
{
    QStringList failures;
    for (const ColumnSpec *c : schema.columns) {
        const ColumnValue *present = nullptr;
        for (const ColumnValue &v : values) {
            if (v.column == c) {
                present = &v;
                break;
            }
        }
        if (present) {
            if (!c->nullable && std::holds_alternative<std::monostate>(present->value))
                failures << QLatin1String(c->fieldName) + QLatin1String(": not nullable, so null cannot be written");
        } else if (isInserting && c->required()) {
            failures << QLatin1String(c->fieldName) + QLatin1String(": required but not present");
        }
    }
    if (!failures.isEmpty()) {
        throw InvalidDataError(
            QStringLiteral("Invalid data: %1: %2").arg(description, failures.join(QLatin1String("; "))).toStdString());
    }
}

namespace sqlvalue {

QString readText(const SQLite::Column &c)
{
    // The pointer first: asking for the size afterwards keeps SQLite's conversion of it valid.
    const auto *data = static_cast<const char *>(c.getBlob());
    return QString::fromUtf8(data, c.getBytes());
}

qint64 readInteger(const SQLite::Column &c, const ColumnSpec &spec)
{
    switch (c.getType()) {
    case SQLITE_INTEGER:
        return c.getInt64();
    case SQLITE_FLOAT:
        return qint64(std::trunc(c.getDouble()));
    case SQLITE_TEXT: {
        bool ok = false;
        const qint64 v = readText(c).toLongLong(&ok, 10);
        if (ok)
            return v;
        break;
    }
    default:
        break;
    }
    throw InvalidDataError(std::string("not an integer in column ") + spec.sqlName);
}

QString toText(const SqlValue &v)
{
    if (const auto *i = std::get_if<qint64>(&v))
        return QString::number(*i);
    if (const auto *s = std::get_if<QString>(&v))
        return *s;
    return QStringLiteral("null");
}

} // namespace sqlvalue

const std::vector<const TableSchema *> &allSchemaEntities()
{
    static const std::vector<const TableSchema *> tables{
        &schemaOf<UsersTable>(),         &schemaOf<MessagesTable>(),       &schemaOf<SessionsTable>(),
        &schemaOf<SyncCursorsTable>(),   &schemaOf<FriendsTable>(),        &schemaOf<FriendGroupsTable>(),
        &schemaOf<BlacklistsTable>(),    &schemaOf<GroupSummariesTable>(), &schemaOf<GroupMembersTable>(),
        &schemaOf<UserEventsTable>(),    &schemaOf<DeletedMessagesTable>(),
    };
    return tables;
}
