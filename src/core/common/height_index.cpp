#include "core/common/height_index.h"

#include <algorithm>
#include <bit>

qint64 HeightIndex::offset(int row) const
{
    qint64 sum = 0;
    for (int i = std::clamp(row, 0, size()); i > 0; i -= i & -i)
        sum += _tree[size_t(i)];
    return sum;
}

int HeightIndex::rowAt(qint64 y) const
{
    const int n = size();
    if (n == 0)
        return -1;
    if (y < 0)
        return 0;
    // Descend the tree: the largest prefix whose sum stays <= y.
    int pos = 0;
    qint64 rest = y;
    for (int step = int(std::bit_floor(unsigned(n))); step > 0; step >>= 1) {
        const int next = pos + step;
        if (next <= n && _tree[size_t(next)] <= rest) {
            pos = next;
            rest -= _tree[size_t(next)];
        }
    }
    return std::min(pos, n - 1);
}

void HeightIndex::assign(std::vector<int> heights)
{
    _heights = std::move(heights);
    rebuild();
}

void HeightIndex::setHeight(int row, int height)
{
    const qint64 delta = qint64(height) - _heights[size_t(row)];
    if (delta == 0)
        return;
    _heights[size_t(row)] = height;
    _total += delta;
    for (int i = row + 1; i <= size(); i += i & -i)
        _tree[size_t(i)] += delta;
}

void HeightIndex::insert(int row, const std::vector<int> &heights)
{
    if (heights.empty())
        return;
    _heights.insert(_heights.begin() + std::clamp(row, 0, size()), heights.begin(), heights.end());
    rebuild();
}

void HeightIndex::remove(int row, int count)
{
    row = std::clamp(row, 0, size());
    count = std::clamp(count, 0, size() - row);
    if (count == 0)
        return;
    _heights.erase(_heights.begin() + row, _heights.begin() + row + count);
    rebuild();
}

void HeightIndex::move(int first, int count, int destination)
{
    if (count <= 0 || (destination >= first && destination <= first + count))
        return;
    const auto begin = _heights.begin();
    if (destination < first)
        std::rotate(begin + destination, begin + first, begin + first + count);
    else
        std::rotate(begin + first, begin + first + count, begin + destination);
    rebuild();
}

void HeightIndex::rebuild()
{
    const int n = size();
    _tree.assign(size_t(n) + 1, 0);
    _total = 0;
    for (int i = 1; i <= n; ++i) {
        _tree[size_t(i)] += _heights[size_t(i - 1)];
        _total += _heights[size_t(i - 1)];
        if (const int parent = i + (i & -i); parent <= n)
            _tree[size_t(parent)] += _tree[size_t(i)];
    }
}
