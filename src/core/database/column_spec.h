#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <SQLiteCpp/Column.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

// One value as it travels to SQLite: NULL, an integer (booleans and date-times
// included) or text.
using SqlValue = std::variant<std::monostate, qint64, QString>;

enum class ColumnKind { Text, Integer, Boolean, DateTime };

// The default of date-time columns: the whole seconds of the moment of the insert.
inline constexpr const char *kCurrentTimeDefault = "(CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER))";

struct ColumnSpec {
    const char *sqlName;
    const char *fieldName;
    ColumnKind kind;
    bool nullable = false;
    const char *defaultSql = nullptr;
    // "PRIMARY KEY AUTOINCREMENT" or "UNIQUE"; a boolean's 0/1 check comes from its kind.
    const char *constraint = nullptr;
    bool autoIncrement = false;

    [[nodiscard]] constexpr bool required() const { return !nullable && !defaultSql && !autoIncrement; }
    // The column as CREATE TABLE and ALTER TABLE ... ADD COLUMN take it.
    [[nodiscard]] std::string definition() const;
};

// A value that cannot be written (integrity check) or read (row mapping).
class InvalidDataError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ColumnValue {
    const ColumnSpec *column;
    SqlValue value;
};
using ColumnValues = std::vector<ColumnValue>;

namespace sqlvalue {

inline SqlValue toSql(const QString &v) { return v; }
inline SqlValue toSql(qint64 v) { return v; }
inline SqlValue toSql(bool v) { return qint64(v ? 1 : 0); }
// Whole seconds, the remainder dropped.
inline SqlValue toSql(const QDateTime &v) { return qint64(v.toMSecsSinceEpoch() / 1000); }
template<typename T>
SqlValue toSql(const std::optional<T> &v)
{
    return v ? toSql(*v) : SqlValue{};
}

QString readText(const SQLite::Column &c);
qint64 readInteger(const SQLite::Column &c, const ColumnSpec &spec);

// Reads one result column into the field type; a NULL in a NOT NULL column fails.
template<typename T>
struct Reader;

template<>
struct Reader<QString> {
    static QString read(const SQLite::Column &c, const ColumnSpec &spec)
    {
        if (c.isNull())
            throw InvalidDataError(std::string("NULL in NOT NULL column ") + spec.sqlName);
        return readText(c);
    }
};
template<>
struct Reader<qint64> {
    static qint64 read(const SQLite::Column &c, const ColumnSpec &spec)
    {
        if (c.isNull())
            throw InvalidDataError(std::string("NULL in NOT NULL column ") + spec.sqlName);
        return readInteger(c, spec);
    }
};
template<>
struct Reader<bool> {
    static bool read(const SQLite::Column &c, const ColumnSpec &spec) { return Reader<qint64>::read(c, spec) != 0; }
};
template<>
struct Reader<QDateTime> {
    static QDateTime read(const SQLite::Column &c, const ColumnSpec &spec)
    {
        // In UTC: the same moment, without a local-time look-up per row.
        return QDateTime::fromSecsSinceEpoch(Reader<qint64>::read(c, spec), Qt::UTC);
    }
};
template<typename T>
struct Reader<std::optional<T>> {
    static std::optional<T> read(const SQLite::Column &c, const ColumnSpec &spec)
    {
        if (c.isNull())
            return std::nullopt;
        return Reader<T>::read(c, spec);
    }
};

inline QJsonValue toJson(const QString &v) { return v; }
inline QJsonValue toJson(qint64 v) { return v; }
inline QJsonValue toJson(bool v) { return v; }
inline QJsonValue toJson(const QDateTime &v) { return v.toMSecsSinceEpoch(); }
template<typename T>
QJsonValue toJson(const std::optional<T> &v)
{
    return v ? toJson(*v) : QJsonValue(QJsonValue::Null);
}

inline QString toText(const QString &v) { return v; }
inline QString toText(qint64 v) { return QString::number(v); }
inline QString toText(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
inline QString toText(const QDateTime &v) { return v.toString(Qt::ISODate); }
template<typename T>
QString toText(const std::optional<T> &v)
{
    return v ? toText(*v) : QStringLiteral("null");
}

QString toText(const SqlValue &v);

} // namespace sqlvalue
