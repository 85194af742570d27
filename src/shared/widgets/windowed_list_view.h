#pragma once

#include "core/common/height_index.h"
#include "core/common/row_height_cache.h"
#include "shared/widgets/list_row_kind.h"

#include <QAbstractScrollArea>
#include <QPersistentModelIndex>
#include <QPointer>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

class QAbstractItemModel;

// A list of variable-height rows over a model, for histories far longer than a
// screen: widgets exist only for the rows in view and about one screen above and
// below, and are recycled per row kind. Heights come from each kind's measure,
// cached by (key, revision, width); rows not measured yet stand in with an
// estimate. The position is kept as the distance from the bottom (the newest
// end), so rows arriving above never move what is on screen and a list read at
// the bottom stays there when rows are appended.
class WindowedListView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit WindowedListView(QWidget *parent = nullptr);
    ~WindowedListView() override;

    void setModel(QAbstractItemModel *model);
    [[nodiscard]] QAbstractItemModel *model() const { return _model; }
    // Rows of a kind with no entry take no space.
    void setRowKind(int kind, std::unique_ptr<ListRowKind> rowKind);

    [[nodiscard]] int liveWidgetCount() const { return int(_live.size()); }
    [[nodiscard]] int createdWidgetCount() const { return _created; }
    [[nodiscard]] int measureCalls() const { return _measureCalls; }

    [[nodiscard]] QModelIndex indexAt(const QPoint &viewportPoint) const;
    [[nodiscard]] int firstVisibleRow() const;
    // In viewport coordinates; the row's widget has this geometry while it is live.
    [[nodiscard]] QRect visualRect(int row) const;
    // nullptr for a row outside the band.
    [[nodiscard]] QWidget *rowWidget(int row) const;
    [[nodiscard]] int distanceFromBottom() const { return int(_bottomDistance); }
    [[nodiscard]] bool isAtBottom() const { return _bottomDistance == 0; }
    void scrollToBottom();
    // The oldest end; it stays there while the rows on screen are measured.
    void scrollToTop() { setDistanceFromBottom(contentHeight()); }
    // Clamped to the content; 0 is the newest end.
    void setDistanceFromBottom(qint64 distance);
    // How far the screen's top edge is below the content's top (0 at the oldest end).
    [[nodiscard]] qint64 distanceFromTop() const { return std::max<qint64>(0, _topOffset()); }
    [[nodiscard]] qint64 contentHeight() const { return _heights.total(); }
    // Content y of the row's top edge and its height, estimated until the row was measured.
    [[nodiscard]] qint64 rowOffset(int row) const { return _heights.offset(row); }
    [[nodiscard]] int rowHeight(int row) const { return _heights.height(row); }
    // The distance from the bottom that puts the row's centre on the screen's centre, clamped.
    [[nodiscard]] qint64 distanceCentring(int row) const;
    // Rows that do not fill the screen start at its top instead of sitting at its bottom.
    void setAlignTop(bool alignTop);
    // A feed read top down: rows appended while the screen is at the bottom stay below it
    // instead of pulling the screen along, so a page loaded at the end does not call the next.
    void setFollowsNewest(bool follows) { _followsNewest = follows; }

signals:
    // After every layout pass: the position, the content or the rows shown may have changed.
    void laidOut();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct LiveRow {
        QPersistentModelIndex index;
        QWidget *widget = nullptr;
        int kind = 0;
    };

    void _reset(bool keepPosition);
    void _rowsInserted(const QModelIndex &parent, int first, int last);
    void _rowsRemoved(const QModelIndex &parent, int first, int last);
    void _rowsMoved(const QModelIndex &parent, int first, int last, const QModelIndex &destination, int row);
    void _dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);

    [[nodiscard]] qint64 _topOffset() const;
    [[nodiscard]] std::pair<int, int> _band() const;
    [[nodiscard]] ListRowKind *_kind(int kind) const;
    // A cached height or the estimate; sets whether it is measured.
    [[nodiscard]] int _knownHeight(int row, bool &measured) const;
    void _measure(int row);
    void _setHeight(int row, int height);
    void _clampDistance();
    void _relayout();
    void _recycle(const LiveRow &live);
    void _releaseAll();
    void _syncScrollBar();

    QPointer<QAbstractItemModel> _model;
    std::unordered_map<int, std::unique_ptr<ListRowKind>> _kinds;
    std::unordered_map<int, std::vector<QWidget *>> _pool;
    std::vector<LiveRow> _live;
    HeightIndex _heights;
    std::vector<char> _measured; // per row: its height is real at _width
    RowHeightCache _cache;
    qint64 _bottomDistance = 0;
    qint64 _measuredSum = 0;
    qint64 _measuredCount = 0;
    int _width = -1;
    int _created = 0;
    int _measureCalls = 0;
    bool _syncing = false;
    bool _inLayout = false;
    bool _alignTop = false;
    bool _followsNewest = true;
};
