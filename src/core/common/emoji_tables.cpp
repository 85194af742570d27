/*
 * Keeps the emoji table and derives the other lookups from it. One list pairs names with
 * hexadecimal codes; the name-to-character and character-to-code maps are built from it on first
 * use, so a new row reaches all three. OrderedTextMap holds its entries in insertion order beside
 * an index from key to position, and the picker's names come out in that order.
 */
#include "core/common/emoji_tables.h"

void OrderedTextMap::append(const QString &key, const QString &value)
{
    // The size before the append is the new entry's position, so the index must be written first.
    // A repeated key would appear twice in keys().
    _index.insert(key, _entries.size());
    _entries.append({key, value});
}

QStringList OrderedTextMap::keys() const
{
    QStringList out;
    out.reserve(_entries.size());
    for (const auto &entry : _entries)
        out.append(entry.first);
    return out;
}

QString OrderedTextMap::value(const QString &key) const
{
    const auto it = _index.constFind(key);
    // An unknown key gives an empty string, which callers use as the sign of a missing entry.
    return it == _index.constEnd() ? QString() : _entries.at(*it).second;
}

const OrderedTextMap &emojiNameToCodeMap()
{
    // Built once, on the first call; the returned reference stays valid until the process ends.
    static const OrderedTextMap map = [] {
        static const char16_t *const rows[][2] = {
            {u"憨笑", u"1f600"}, {u"媚眼", u"1f609"}, {u"开心", u"1f604"}, {u"坏笑", u"1f60f"},
            {u"可怜", u"1f97a"}, {u"色色", u"1f60d"}, {u"笑哭", u"1f602"}, {u"拍手", u"1f44f"},
            {u"惊喜", u"1f632"}, {u"打气", u"1f4aa"}, {u"大哭", u"1f62d"}, {u"流泪", u"1f622"},
            {u"饥饿", u"1f924"}, {u"难受", u"1f623"}, {u"示爱", u"1f618"}, {u"眨眼", u"1f61c"},
            {u"暴怒", u"1f621"}, {u"惊恐", u"1f631"}, {u"思考", u"1f914"}, {u"头晕", u"1f635"},
            {u"大吐", u"1f92e"}, {u"酷笑", u"1f60e"}, {u"翻滚", u"1f923"}, {u"享受", u"1f60b"},
            {u"鼻涕", u"1f62a"}, {u"快乐", u"1f60a"}, {u"雀跃", u"1f601"}, {u"微笑", u"1f642"},
            {u"点赞", u"1f44d"}, {u"踩", u"1f44e"}, {u"握手", u"1f91d"}, {u"胜利", u"270c_fe0f"},
            {u"拳头", u"270a"}, {u"手掌", u"1f590_fe0f"}, {u"星星", u"1f31f"}, {u"大火", u"1f525"},
            {u"庆祝", u"1f389"}, {u"礼物", u"1f381"}, {u"蛋糕", u"1f382"}, {u"气球", u"1f388"},
            {u"鬼脸", u"1f47b"}, {u"便便", u"1f4a9"}, {u"猴子", u"1f412"}, {u"猪头", u"1f437"},
            {u"西瓜", u"1f349"}, {u"啤酒", u"1f37a"}, {u"咖啡", u"2615"}, {u"心碎", u"1f494"},
            {u"满分", u"1f4af"}, {u"睡觉", u"1f4a4"},
        };
        OrderedTextMap built;
        for (const auto &row : rows)
            built.append(QString::fromUtf16(row[0]), QString::fromUtf16(row[1]));
        return built;
    }();
    return map;
}

const OrderedTextMap &emojiNameToCharMap()
{
    static const OrderedTextMap map = [] {
        OrderedTextMap built;
        for (const auto &[name, code] : emojiNameToCodeMap().entries())
            built.append(name, codeToChar(code));
        return built;
    }();
    return map;
}

const OrderedTextMap &emojiCharToCodeMap()
{
    static const OrderedTextMap map = [] {
        OrderedTextMap built;
        // Codes must be unique in the table, since their characters become the keys here.
        for (const auto &entry : emojiNameToCodeMap().entries())
            built.append(codeToChar(entry.second), entry.second);
        return built;
    }();
    return map;
}

QString codeToChar(const QString &code)
{
    QString out;
    // "270c_fe0f" splits into two parts and gives two code points; "1f600" gives one, which a
    // QString stores as two UTF-16 units.
    for (const QString &hex : code.split(u'_')) {
        bool ok = false;
        const char32_t unit = hex.toUInt(&ok, 16);
        Q_ASSERT_X(ok, "codeToChar", "emoji codes are hexadecimal");
        out += QString::fromUcs4(&unit, 1);
    }
    return out;
}

QString emojiLottiePathForCode(const QString &code)
{
    return QStringLiteral("assets/emojis/") + code + QStringLiteral(".json");
}

QStringList EmojiPickerTables::_emoTextList()
{
    return emojiNameToCodeMap().keys();
}

QString EmojiPickerTables::_getEmojiLottiePath(const QString &name)
{
    const QString code = emojiNameToCodeMap().value(name);
    // Without this check an unknown name would yield a path with no code in it.
    return code.isEmpty() ? QString() : emojiLottiePathForCode(code);
}
