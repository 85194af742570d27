/*
 * Keeps measured heights in one table per width, with the most recently inserted width at the
 * front. find leaves that order alone; insert moves its width to the front.
 */
#include "core/common/row_height_cache.h"

std::optional<int> RowHeightCache::find(const QString &key, qint64 revision, int width) const
{
    for (const Slot &slot : _widths) {
        if (slot.width != width)
            continue;
        const auto it = slot.heights.constFind(key);
        if (it == slot.heights.cend() || it->revision != revision)
            return std::nullopt;
        return it->height;
    }
    return std::nullopt;
}

void RowHeightCache::insert(const QString &key, qint64 revision, int width, int height)
{
    auto it = _widths.begin();
    while (it != _widths.end() && it->width != width)
        ++it;
    if (it == _widths.end()) {
        _widths.push_front(Slot{width, {}});
        // With widths 700, 600, 500 and 400 kept, inserting 800 drops 400 with its whole table.
        while (int(_widths.size()) > kWidthsKept)
            _widths.pop_back();
    } else if (it != _widths.begin()) {
        // Moved out before the erase, which would otherwise destroy the heights.
        Slot slot = std::move(*it);
        _widths.erase(it);
        _widths.push_front(std::move(slot));
    }
    _widths.front().heights.insert(key, Entry{revision, height});
}
