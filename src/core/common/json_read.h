#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVarLengthArray>

#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <utility>

// Tolerant readers for wire data. The service sends numbers as JSON numbers
// or as numeric text; these helpers give every caller the same conversion.
namespace json {

// Neither absent nor null.
[[nodiscard]] inline bool isPresent(const QJsonValue &value)
{
    return !value.isUndefined() && !value.isNull();
}

// The value of the first key that is present; Undefined when none is.
[[nodiscard]] QJsonValue firstPresent(const QJsonObject &object, std::initializer_list<const char *> keys);
// The same over keys of several objects, tried in the order given.
using Place = std::pair<const QJsonObject *, const char *>;
[[nodiscard]] QJsonValue firstPresent(std::initializer_list<Place> places);

// A member that must have one kind when it is there. Absent or null gives
// nothing; any other kind throws TypeError naming the key.
class TypeError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
[[nodiscard]] std::optional<QJsonArray> optionalArray(const QJsonObject &object, const QString &key);
[[nodiscard]] std::optional<QJsonObject> optionalObject(const QJsonObject &object, const QString &key);

// A list the service sends bare or wrapped as {"data": [...]}; anything else is an empty list.
[[nodiscard]] QJsonArray listOf(const QJsonValue &data);
// The object elements of a list, copied; other elements are skipped.
[[nodiscard]] QList<QJsonObject> objectsOf(const QJsonArray &list);
// The elements of a list of records, which must all be objects: a value that is
// not a list gives an empty list; an element of another kind throws TypeError
// naming the key, so a half-read list is never shown.
[[nodiscard]] QList<QJsonObject> recordsOf(const QJsonValue &value, const QString &key);

// A JSON integer as Qt 6 keeps it (a whole number, 2.0 included); 2.5 and "2" are not.
[[nodiscard]] bool isInteger(const QJsonValue &value);

// Text form of a scalar: text unchanged, a JSON integer in decimal, a decimal
// number in its shortest round-trip form, true/false as "true"/"false".
// Qt 6 keeps every whole number within 64 bits as an integer (1024.0 reads
// "1024"); only whole numbers beyond that keep a ".0" ("100000000000000000000.0").
// Null, undefined, arrays and objects give nothing.
[[nodiscard]] std::optional<QString> textOf(const QJsonValue &value);

// textOf, or the fallback when there is nothing.
[[nodiscard]] QString text(const QJsonValue &value, const QString &fallback = {});

// Decimal integer parsed from the text form (surrounding blanks and a leading
// sign allowed); nothing when absent or unparsable.
[[nodiscard]] std::optional<qint64> intOf(const QJsonValue &value);

// intOf, or the fallback (0 unless given).
[[nodiscard]] qint64 toInt(const QJsonValue &value, qint64 fallback = 0);

// The one truth-value reader: absent gives the fallback, a truth value is
// returned as is, a number is true unless 0, anything else is true only for
// the text "true" or "1" (trimmed, any case).
[[nodiscard]] bool parseBool(const QJsonValue &value, bool fallback = false);

// A strict flag: the truth value true, or a value whose text form is exactly
// "1" (so the number 1 counts); the text "true" and everything else is false.
[[nodiscard]] bool isTrueOrOne(const QJsonValue &value);

// Decodes a JSON text of any kind, bare scalars included; nothing when it is not JSON.
[[nodiscard]] std::optional<QJsonValue> decode(const QByteArray &text);

// Compact JSON text of any value, bare scalars included.
[[nodiscard]] QByteArray encode(const QJsonValue &value);

// Parses decimal integer text the same way intOf does.
[[nodiscard]] std::optional<qint64> parseInt(const QString &text);

// A fixed list of keys that a reader looks up on every object of a long list.
// Build it once (a function-local static) and read each object through Members.
class KeyList {
public:
    KeyList(const char *const *keys, int count);
    template<int N>
    explicit KeyList(const char *const (&keys)[N])
        : KeyList(keys, N)
    {
    }
    // The position of the key in the list; -1 when it is not in it.
    [[nodiscard]] int indexOf(const QString &key) const { return _index.value(key, -1); }
    [[nodiscard]] int size() const { return _size; }

private:
    QHash<QString, int> _index;
    int _size = 0;
};

// The members of one object named in a KeyList, found in one pass over the
// object instead of a search per key; readers that try several alternative
// keys and many optional ones per record would otherwise search dozens of
// times. Reads are by position in the list and give what object.value(key)
// gives: Undefined for an absent member. The object must outlive this view.
class Members {
public:
    Members(const KeyList &keys, const QJsonObject &object);
    [[nodiscard]] QJsonValue operator[](int position) const;
    // Whether the object has the member, a null one included (QJsonObject::contains).
    [[nodiscard]] bool contains(int position) const { return _at[position] >= 0; }
    // firstPresent over positions in the list.
    [[nodiscard]] QJsonValue firstPresent(std::initializer_list<int> positions) const;

private:
    const QJsonObject &_object;
    QVarLengthArray<int, 64> _at; // member index in the object, -1 when absent
};

} // namespace json
