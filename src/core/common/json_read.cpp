#include "core/common/json_read.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cmath>

namespace json {

namespace {

// Qt 6 keeps integers parsed from JSON text as 64-bit integers inside the
// value; only the variant form tells them apart from decimals.
bool holdsInteger(const QJsonValue &value)
{
    return value.toVariant().typeId() == QMetaType::LongLong;
}

QString decimalText(double d)
{
    if (std::isnan(d))
        return QStringLiteral("NaN");
    if (std::isinf(d))
        return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (d == std::trunc(d) && std::fabs(d) < 1e21)
        return QString::number(d, 'f', 0) + QStringLiteral(".0");
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

} // namespace

QJsonValue firstPresent(const QJsonObject &object, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QJsonValue v = object.value(QLatin1String(key));
        if (isPresent(v))
            return v;
    }
    return QJsonValue(QJsonValue::Undefined);
}

QJsonValue firstPresent(std::initializer_list<Place> places)
{
    for (const auto &[object, key] : places) {
        const QJsonValue v = object->value(QLatin1String(key));
        if (isPresent(v))
            return v;
    }
    return QJsonValue(QJsonValue::Undefined);
}

std::optional<QJsonArray> optionalArray(const QJsonObject &object, const QString &key)
{
    const QJsonValue v = object.value(key);
    if (!isPresent(v))
        return std::nullopt;
    if (!v.isArray())
        throw TypeError((key + QStringLiteral(" is not an array")).toStdString());
    return v.toArray();
}

std::optional<QJsonObject> optionalObject(const QJsonObject &object, const QString &key)
{
    const QJsonValue v = object.value(key);
    if (!isPresent(v))
        return std::nullopt;
    if (!v.isObject())
        throw TypeError((key + QStringLiteral(" is not an object")).toStdString());
    return v.toObject();
}

QJsonArray listOf(const QJsonValue &data)
{
    if (data.isArray())
        return data.toArray();
    const QJsonValue inner = data.toObject().value(QLatin1String("data"));
    return inner.isArray() ? inner.toArray() : QJsonArray();
}

QList<QJsonObject> objectsOf(const QJsonArray &list)
{
    QList<QJsonObject> out;
    out.reserve(list.size());
    for (const QJsonValue &v : list)
        if (v.isObject())
            out << v.toObject();
    return out;
}

QList<QJsonObject> recordsOf(const QJsonValue &value, const QString &key)
{
    QList<QJsonObject> out;
    if (!value.isArray())
        return out;
    const QJsonArray list = value.toArray();
    out.reserve(list.size());
    for (const QJsonValue &v : list) {
        if (!v.isObject())
            throw TypeError((key + QStringLiteral(" holds an element that is not an object")).toStdString());
        out << v.toObject();
    }
    return out;
}

bool isInteger(const QJsonValue &value)
{
    return value.isDouble() && holdsInteger(value);
}

std::optional<QString> textOf(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        if (holdsInteger(value))
            return QString::number(value.toInteger());
        return decimalText(value.toDouble());
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return std::nullopt;
    }
}

QString text(const QJsonValue &value, const QString &fallback)
{
    return textOf(value).value_or(fallback);
}

std::optional<QJsonValue> decode(const QByteArray &text)
{
    // Qt only parses documents; a one-element array carries a bare scalar through.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArrayLiteral("[") + text + "]", &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}

QByteArray encode(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // Qt writes only documents; a scalar goes through a one-element array.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

std::optional<qint64> parseInt(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    if (trimmed[0] == u'+' || trimmed[0] == u'-')
        i = 1;
    if (i == trimmed.size())
        return std::nullopt;
    for (qsizetype j = i; j < trimmed.size(); ++j) {
        if (trimmed[j] < u'0' || trimmed[j] > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 n = trimmed.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return n;
}

std::optional<qint64> intOf(const QJsonValue &value)
{
    if (value.isDouble() && holdsInteger(value))
        return value.toInteger();
    const auto t = textOf(value);
    if (!t)
        return std::nullopt;
    return parseInt(*t);
}

qint64 toInt(const QJsonValue &value, qint64 fallback)
{
    return intOf(value).value_or(fallback);
}

bool parseBool(const QJsonValue &value, bool fallback)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return fallback;
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        return value.toDouble() != 0;
    default: {
        const QString t = textOf(value).value_or(QString()).trimmed().toLower();
        return t == QLatin1String("true") || t == QLatin1String("1");
    }
    }
}

bool isTrueOrOne(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    return textOf(value) == QLatin1String("1");
}

KeyList::KeyList(const char *const *keys, int count)
    : _size(count)
{
    for (int i = 0; i < count; ++i) {
        Q_ASSERT_X(!_index.contains(QLatin1String(keys[i])), "json::KeyList", "a key is listed twice");
        _index.insert(QLatin1String(keys[i]), i);
    }
}

Members::Members(const KeyList &keys, const QJsonObject &object)
    : _object(object)
    , _at(keys.size(), -1)
{
    int at = 0;
    for (auto it = object.constBegin(), end = object.constEnd(); it != end; ++it, ++at) {
        const int position = keys.indexOf(it.key());
        if (position >= 0 && _at[position] < 0)
            _at[position] = at;
    }
}

QJsonValue Members::operator[](int position) const
{
    const int at = _at[position];
    if (at < 0)
        return QJsonValue(QJsonValue::Undefined);
    return (_object.constBegin() + at).value();
}

QJsonValue Members::firstPresent(std::initializer_list<int> positions) const
{
    for (const int position : positions) {
        const QJsonValue v = (*this)[position];
        if (isPresent(v))
            return v;
    }
    return QJsonValue(QJsonValue::Undefined);
}

} // namespace json
