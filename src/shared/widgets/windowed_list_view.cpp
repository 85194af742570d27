/*
 * Lays out a model's top-level rows as recycled widgets and keeps the view anchored by its
 * distance from the content's bottom. Model signals first update the per-row state and, where
 * needed, that distance, then end in _relayout(), which measures the rows near the screen, pools
 * widgets no longer needed and binds others. Scrolling, resizing and showing run the same pass.
 * _heights and _measured hold one entry per row and must change together.
 */
#include "shared/widgets/windowed_list_view.h"

#include <QAbstractItemModel>
#include <QResizeEvent>
#include <QShowEvent>
#include <QScrollBar>

#include <algorithm>
#include <climits>

namespace {
// destination is the position before the move, as rowsMoved reports it. With [a b c d e], first 1,
// count 2 and destination 5, the span b c ends up last: [a d e b c]. A destination from first to
// first + count changes nothing.
template<typename T>
void moveSpan(std::vector<T> &values, int first, int count, int destination)
{
    const auto begin = values.begin();
    if (destination < first)
        std::rotate(begin + destination, begin + first, begin + first + count);
    else if (destination > first + count)
        std::rotate(begin + first, begin + first + count, begin + destination);
}
} // namespace

WindowedListView::WindowedListView(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that came and went would change the width, re-measure, and could flip it back.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(true);
}

WindowedListView::~WindowedListView() = default;

void WindowedListView::setModel(QAbstractItemModel *model)
{
    if (_model == model)
        return;
    if (_model)
        disconnect(_model, nullptr, this, nullptr);
    _model = model;
    if (model) {
        connect(model, &QAbstractItemModel::rowsInserted, this, &WindowedListView::_rowsInserted);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &WindowedListView::_rowsRemoved);
        connect(model, &QAbstractItemModel::rowsMoved, this, &WindowedListView::_rowsMoved);
        connect(model, &QAbstractItemModel::dataChanged, this, &WindowedListView::_dataChanged);
        connect(model, &QAbstractItemModel::modelReset, this, [this] { _reset(false); });
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] { _reset(true); });
        // The QPointer already reads null when destroyed is emitted, so this reset finds zero rows
        // and leaves the dying model alone.
        connect(model, &QObject::destroyed, this, [this] { _reset(false); });
    }
    _reset(false);
}

void WindowedListView::setRowKind(int kind, std::unique_ptr<ListRowKind> rowKind)
{
    // Live widgets go back to their pools first, so the old kind still unbinds them and the loop
    // below deletes them along with the idle ones.
    _releaseAll();
    for (QWidget *widget : _pool[kind])
        delete widget;
    _pool.erase(kind);
    _kinds[kind] = std::move(rowKind);
    _reset(true);
}

QModelIndex WindowedListView::indexAt(const QPoint &viewportPoint) const
{
    const qint64 y = _topOffset() + viewportPoint.y();
    if (!_model || y < 0 || y >= _heights.total() || !viewport()->rect().contains(viewportPoint))
        return {};
    return _model->index(_heights.rowAt(y), 0);
}

int WindowedListView::firstVisibleRow() const
{
    return _heights.rowAt(_topOffset());
}

QRect WindowedListView::visualRect(int row) const
{
    if (row < 0 || row >= _heights.size())
        return {};
    // Offsets are subtracted as qint64 and only then narrowed, so a row deep in a long history
    // still gets exact coordinates near the screen.
    return QRect(0, int(_heights.offset(row) - _topOffset()), viewport()->width(), _heights.height(row));
}

QWidget *WindowedListView::rowWidget(int row) const
{
    for (const LiveRow &live : _live)
        if (live.index.isValid() && live.index.row() == row)
            return live.widget;
    return nullptr;
}

void WindowedListView::scrollToBottom()
{
    _bottomDistance = 0;
    _relayout();
}

void WindowedListView::setDistanceFromBottom(qint64 distance)
{
    _bottomDistance = distance;
    // Clamped here as well, since _relayout() returns before its own clamp while the list is
    // hidden. scrollToTop() relies on it: with 1000 pixels of content and a 300 pixel screen, the
    // 1000 it passes becomes 700.
    _clampDistance();
    _relayout();
}

// For 1000 pixels of content, a 200 pixel screen and a 100 pixel row at offset 400, the row's
// centre is 450 and the result 1000 - 100 - 450 = 450. An unknown row returns the current
// distance, so applying the result moves nothing.
qint64 WindowedListView::distanceCentring(int row) const
{
    if (row < 0 || row >= _heights.size())
        return _bottomDistance;
    const qint64 screen = viewport()->height();
    const qint64 centre = _heights.offset(row) + _heights.height(row) / 2;
    // top = total - screen - distance, and the centre sits at top + screen / 2.
    const qint64 distance = _heights.total() - screen / 2 - centre;
    return std::clamp<qint64>(distance, 0, std::max<qint64>(0, _heights.total() - screen));
}

void WindowedListView::setAlignTop(bool alignTop)
{
    if (_alignTop == alignTop)
        return;
    _alignTop = alignTop;
    _relayout();
}

void WindowedListView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    _relayout();
}

void WindowedListView::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    _relayout();
}

void WindowedListView::scrollContentsBy(int, int)
{
    // The bar moved; widgets are placed from the new position, not scrolled as pixels.
    if (_syncing)
        return;
    const QScrollBar *bar = verticalScrollBar();
    _bottomDistance = qint64(bar->maximum()) - bar->value();
    _relayout();
}

void WindowedListView::_reset(bool keepPosition)
{
    _releaseAll();
    const int rows = _model ? _model->rowCount() : 0;
    std::vector<int> heights(size_t(rows), 0);
    _measured.assign(size_t(rows), 0);
    for (int row = 0; row < rows; ++row) {
        bool measured = false;
        // Measures nothing: a row takes its cached height or the estimate until _relayout() finds
        // it near the screen.
        heights[size_t(row)] = _knownHeight(row, measured);
        _measured[size_t(row)] = measured;
    }
    _heights.assign(std::move(heights));
    if (!keepPosition)
        _bottomDistance = 0;
    _relayout();
}

void WindowedListView::_rowsInserted(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid())
        return;
    const int count = last - first + 1;
    std::vector<int> heights(size_t(count), 0);
    std::vector<char> measured(size_t(count), 0);
    for (int i = 0; i < count; ++i) {
        bool known = false;
        heights[size_t(i)] = _knownHeight(first + i, known);
        measured[size_t(i)] = known;
    }
    // Above the bottom edge the distance already holds the screen still; below it the rows
    // add to the distance, unless the list sits at the bottom following the newest.
    const bool belowScreen = _heights.offset(first) >= _topOffset() + viewport()->height();
    // With 1000 pixels of content, a 300 pixel screen and a distance of 200, the top is 500 and
    // the bottom edge 800. A 50 pixel row inserted at 900 raises the distance to 250, and 1050 -
    // 300 - 250 is still 500.
    if (belowScreen && (_bottomDistance > 0 || !_followsNewest)) {
        for (int h : heights)
            _bottomDistance += h;
    }
    // Inserted only now, because the test above needs the offsets from before the insertion.
    _heights.insert(first, heights);
    _measured.insert(_measured.begin() + first, measured.begin(), measured.end());
    _relayout();
}

void WindowedListView::_rowsRemoved(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid())
        return;
    // The edges are read before the rows leave _heights. With the bottom edge at 800 and removed
    // rows spanning 750 to 850, the distance shrinks by the 50 pixels below the edge.
    const qint64 edge = _topOffset() + viewport()->height();
    const qint64 start = _heights.offset(first);
    const qint64 end = _heights.offset(last + 1);
    // Only what was below the bottom edge came out of the distance.
    _bottomDistance -= std::max<qint64>(0, end - std::max(start, edge));
    _heights.remove(first, last - first + 1);
    _measured.erase(_measured.begin() + first, _measured.begin() + last + 1);
    _relayout();
}

void WindowedListView::_rowsMoved(const QModelIndex &parent, int first, int last, const QModelIndex &destination,
                                  int row)
{
    if (parent.isValid() || destination.isValid())
        return;
    const int count = last - first + 1;
    // Total and distance stay as they are, so the screen keeps its content position while the rows
    // under it may change.
    _heights.move(first, count, row);
    moveSpan(_measured, first, count, row);
    _relayout();
}

void WindowedListView::_dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    if (!topLeft.isValid() || topLeft.parent().isValid())
        return;
    const int first = topLeft.row();
    const int last = std::min(bottomRight.row(), _heights.size() - 1);
    // A row whose revision stayed finds its old height in the cache; only new content is measured.
    for (int row = first; row <= last; ++row)
        _measured[size_t(row)] = 0;
    for (auto it = _live.begin(); it != _live.end();) {
        const int row = it->index.row();
        if (row < first || row > last) {
            ++it;
            continue;
        }
        // A widget made for another kind cannot show the row, so it is pooled here and _relayout()
        // takes one of the new kind.
        if (it->index.data(ListRowRole::Kind).toInt() != it->kind) {
            _recycle(*it);
            it = _live.erase(it);
            continue;
        }
        if (ListRowKind *kind = _kind(it->kind))
            kind->bind(it->widget, it->index);
        ++it;
    }
    _relayout();
}

qint64 WindowedListView::_topOffset() const
{
    // Negative when the rows do not fill the screen: they sit at the bottom, next to the newest,
    // unless they start at the top.
    const qint64 top = _heights.total() - viewport()->height() - _bottomDistance;
    // With 100 pixels of rows on a 300 pixel screen and distance 0, top is -200: the first row is
    // drawn at y 200, or at 0 when aligned to the top.
    return _alignTop ? std::max<qint64>(0, top) : top;
}

// First and last row, both inclusive; for top 500 and a 300 pixel screen they cover the pixels 200
// to 1099. An empty list gives last < first, so loops over the band do not run. Callers index by
// the result, so rowAt() has to return an existing row even for a position outside the content.
std::pair<int, int> WindowedListView::_band() const
{
    if (_heights.size() == 0)
        return {0, -1};
    const qint64 top = _topOffset();
    const int screen = viewport()->height();
    return {_heights.rowAt(top - screen), _heights.rowAt(top + 2 * qint64(screen) - 1)};
}

ListRowKind *WindowedListView::_kind(int kind) const
{
    const auto it = _kinds.find(kind);
    return it == _kinds.end() ? nullptr : it->second.get();
}

// Tried in order: a kind with no entry has a final height of 0, then the cache, then the average
// of the heights measured so far, so 40, 60 and 80 give 60. The cache is skipped for rows without
// a key and until the first visible layout has set _width.
int WindowedListView::_knownHeight(int row, bool &measured) const
{
    const QModelIndex index = _model->index(row, 0);
    measured = false;
    if (!_kind(index.data(ListRowRole::Kind).toInt())) {
        measured = true;
        return 0;
    }
    const QString key = index.data(ListRowRole::Key).toString();
    if (!key.isEmpty() && _width >= 0) {
        if (auto hit = _cache.find(key, index.data(ListRowRole::Revision).toLongLong(), _width)) {
            measured = true;
            return *hit;
        }
    }
    if (_measuredCount > 0)
        return int(_measuredSum / _measuredCount);
    return fontMetrics().height() + 16;
}

void WindowedListView::_measure(int row)
{
    bool measured = false;
    int height = _knownHeight(row, measured);
    if (!measured) {
        // A row with no kind came back as measured, so _kind() cannot be null here.
        const QModelIndex index = _model->index(row, 0);
        height = std::max(0, _kind(index.data(ListRowRole::Kind).toInt())->measure(index, _width));
        ++_measureCalls;
        _measuredSum += height;
        ++_measuredCount;
        const QString key = index.data(ListRowRole::Key).toString();
        if (!key.isEmpty())
            _cache.insert(key, index.data(ListRowRole::Revision).toLongLong(), _width, height);
    }
    _setHeight(row, height);
    _measured[size_t(row)] = 1;
}

void WindowedListView::_setHeight(int row, int height)
{
    const int delta = height - _heights.height(row);
    if (delta == 0)
        return;
    // A row below the bottom edge must not move what is shown; one above or on screen moves
    // only what is above it.
    if (_heights.offset(row) >= _topOffset() + viewport()->height())
        _bottomDistance += delta;
    // Stored last, because _topOffset() above depends on the total. For a row at 900 growing from
    // 60 to 90 below an edge at 800, total and distance both gain 30 and the top stays put.
    _heights.setHeight(row, height);
}

void WindowedListView::_clampDistance()
{
    const qint64 most = std::max<qint64>(0, _heights.total() - viewport()->height());
    _bottomDistance = std::clamp<qint64>(_bottomDistance, 0, most);
}

void WindowedListView::_relayout()
{
    // Binding a row may poke the model; one pass at a time.
    if (_inLayout)
        return;
    // A hidden list measures nothing: its size is not final and nobody looks.
    if (!isVisible()) {
        _syncScrollBar();
        return;
    }
    _inLayout = true;
    if (viewport()->width() != _width) {
        _width = viewport()->width();
        std::fill(_measured.begin(), _measured.end(), char(0));
    }
    _clampDistance();
    // Read from the very top, the oldest row stays the first one shown while real heights
    // replace the estimates on screen.
    const bool atTop = _bottomDistance > 0 && _topOffset() <= 0;
    // Measuring the band moves its edges; go again until every row in it is real.
    for (bool again = true; again;) {
        again = false;
        const auto [first, last] = _band();
        for (int row = first; row <= last; ++row) {
            // Each round marks the rows it measures, so the unmeasured ones run out and the loop
            // ends.
            if (!_measured[size_t(row)]) {
                _measure(row);
                again = true;
            }
        }
        // The total is too large on purpose; the clamp below turns it into the greatest distance,
        // which is the top.
        if (atTop)
            _bottomDistance = _heights.total();
        _clampDistance();
    }

    const auto [first, last] = _band();
    std::vector<QWidget *> byRow(size_t(std::max(0, last - first + 1)), nullptr);
    for (auto it = _live.begin(); it != _live.end();) {
        const int row = it->index.isValid() ? it->index.row() : -1;
        // Removed rows have row -1 and fail the range test, which also guards the byRow index. A
        // second widget for one row is returned too.
        if (row < first || row > last || byRow[size_t(row - first)] || _heights.height(row) == 0) {
            _recycle(*it);
            it = _live.erase(it);
        } else {
            byRow[size_t(row - first)] = it->widget;
            ++it;
        }
    }

    const qint64 top = _topOffset();
    const int width = viewport()->width();
    qint64 y = first <= last ? _heights.offset(first) : 0;
    for (int row = first; row <= last; ++row) {
        const int height = _heights.height(row);
        QWidget *widget = byRow[size_t(row - first)];
        const QModelIndex index = widget || height == 0 ? QModelIndex() : _model->index(row, 0);
        const int kindId = index.data(ListRowRole::Kind).toInt();
        if (ListRowKind *kind = index.isValid() ? _kind(kindId) : nullptr) {
            std::vector<QWidget *> &pool = _pool[kindId];
            if (!pool.empty()) {
                widget = pool.back();
                pool.pop_back();
            } else {
                widget = kind->create(viewport());
                ++_created;
            }
            kind->bind(widget, index);
            _live.push_back(LiveRow{QPersistentModelIndex(index), widget, kindId});
        }
        if (widget) {
            widget->setGeometry(0, int(y - top), width, height);
            widget->show();
        }
        y += height;
    }
    _syncScrollBar();
    // Cleared before the signal, so a slot that changes the position gets a full pass of its own.
    _inLayout = false;
    emit laidOut();
}

// Leaves _live alone: callers erase the entry or clear the list, or the widget would be both
// pooled and live.
void WindowedListView::_recycle(const LiveRow &live)
{
    if (ListRowKind *kind = _kind(live.kind))
        kind->unbind(live.widget);
    live.widget->hide();
    _pool[live.kind].push_back(live.widget);
}

void WindowedListView::_releaseAll()
{
    for (const LiveRow &live : _live)
        _recycle(live);
    _live.clear();
}

// For 1000 pixels of content, a 300 pixel screen and distance 200 the bar runs from 0 to 700 and
// stands at 500. _syncing keeps scrollContentsBy() from taking these changes for scrolling and
// starting another layout.
void WindowedListView::_syncScrollBar()
{
    QScrollBar *bar = verticalScrollBar();
    const int screen = viewport()->height();
    const qint64 most = std::max<qint64>(0, _heights.total() - screen);
    _syncing = true;
    bar->setRange(0, int(std::min<qint64>(most, INT_MAX)));
    bar->setPageStep(screen);
    bar->setSingleStep(std::max(1, fontMetrics().height() * 2));
    bar->setValue(int(most - _bottomDistance));
    _syncing = false;
}
