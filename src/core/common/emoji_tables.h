#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// A read-only map that keeps the order its entries were built in.
class OrderedTextMap final {
public:
    void append(const QString &key, const QString &value);

    [[nodiscard]] const QList<QPair<QString, QString>> &entries() const { return _entries; }
    [[nodiscard]] QStringList keys() const;
    [[nodiscard]] qsizetype size() const { return _entries.size(); }
    [[nodiscard]] bool contains(const QString &key) const { return _index.contains(key); }
    // The empty text when the key is absent.
    [[nodiscard]] QString value(const QString &key) const;

private:
    QList<QPair<QString, QString>> _entries;
    QHash<QString, qsizetype> _index;
};

// The client's 50 named emoji: name -> code, in the order the picker shows them.
[[nodiscard]] const OrderedTextMap &emojiNameToCodeMap();
// name -> character and character -> code, built once from the table above.
[[nodiscard]] const OrderedTextMap &emojiNameToCharMap();
[[nodiscard]] const OrderedTextMap &emojiCharToCodeMap();

// "1f600" -> U+1F600, "270c_fe0f" -> U+270C U+FE0F (UTF-16, surrogate pairs above U+FFFF).
[[nodiscard]] QString codeToChar(const QString &code);
// "assets/emojis/" + code + ".json": the bundled animation of a code.
[[nodiscard]] QString emojiLottiePathForCode(const QString &code);

// The picker's views of the table.
class EmojiPickerTables final {
public:
    // A fresh list of the 50 names in table order.
    [[nodiscard]] static QStringList _emoTextList();
    // The animation of a name of the table, else the empty text.
    [[nodiscard]] static QString _getEmojiLottiePath(const QString &name);
};
