#pragma once

#include <QHash>
#include <QString>

#include <deque>
#include <optional>

// Measured row heights by (row key, content revision, width). A newer revision
// of a key replaces the older one; only the last few widths are kept, so a
// window dragged through many widths does not grow it without end.
class RowHeightCache final {
public:
    static constexpr int kWidthsKept = 4;

    [[nodiscard]] std::optional<int> find(const QString &key, qint64 revision, int width) const;
    void insert(const QString &key, qint64 revision, int width, int height);
    void clear() { _widths.clear(); }
    [[nodiscard]] int widthCount() const { return int(_widths.size()); }

private:
    struct Entry {
        qint64 revision = 0;
        int height = 0;
    };
    struct Slot {
        int width = 0;
        QHash<QString, Entry> heights;
    };

    std::deque<Slot> _widths; // most recently used first
};
