#pragma once

#include <QtGlobal>

#include <vector>

// Row heights with their running offsets, for lists far longer than a screen:
// an offset, a height change and the row under a y are O(log n); inserting or
// removing rows rebuilds in O(n) integer work, never per-row callbacks.
class HeightIndex final {
public:
    [[nodiscard]] int size() const { return int(_heights.size()); }
    [[nodiscard]] int height(int row) const { return _heights[size_t(row)]; }
    [[nodiscard]] qint64 total() const { return _total; }
    // Sum of the heights of the rows before this one (size() gives the total).
    [[nodiscard]] qint64 offset(int row) const;
    // The row whose span holds y; clamped to the first and the last row, -1 when empty.
    [[nodiscard]] int rowAt(qint64 y) const;

    void assign(std::vector<int> heights);
    void setHeight(int row, int height);
    void insert(int row, const std::vector<int> &heights);
    void remove(int row, int count);
    // The rows [first, first + count) go before the row that was at destination (Qt's rowsMoved).
    void move(int first, int count, int destination);

private:
    void rebuild();

    std::vector<int> _heights;
    std::vector<qint64> _tree; // Fenwick tree, 1-based
    qint64 _total = 0;
};
