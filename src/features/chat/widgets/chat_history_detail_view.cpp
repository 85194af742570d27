/*
 * Scrolls, measures and paints a list of rows whose heights are exact only once they have come
 * into view. The position is _top, the content y at the viewport's upper edge; scrolling, jumping,
 * resizing and painting go through _layout, which measures what is visible, corrects _top for
 * heights that changed and copies the result to the scroll bar. _syncing keeps that copy from
 * coming back as a user scroll. The mouse handlers turn a point into a row with the same heights
 * and _top, so a hit matches what was laid out.
 */
#include "features/chat/widgets/chat_history_detail_view.h"

#include "core/common/clock.h"
#include "core/theme/app_themes.h"
#include "features/chat/models/chat_history_detail_model.h"
#include "features/chat/widgets/chat_history_detail_delegate.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <limits>

using namespace std::chrono_literals;

namespace {
constexpr int kTopMargin = ChatHistoryDetailDelegate::kMargin;
}

ChatHistoryDetailView::ChatHistoryDetailView(ChatHistoryDetailModel *model, ChatHistoryDetailDelegate *delegate,
                                             QWidget *parent)
    : QAbstractScrollArea(parent)
    , _model(model)
    , _delegate(delegate)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    verticalScrollBar()->setSingleStep(24);
    connect(model, &QAbstractItemModel::modelReset, this, &ChatHistoryDetailView::_reset);
    connect(delegate, &ChatHistoryDetailDelegate::pictureLoaded, viewport(), qOverload<>(&QWidget::update));
    _reset();
}

ChatHistoryDetailView::~ChatHistoryDetailView() = default;

// Goes back to estimates for the whole list and to its top; _heights and _measured are refilled
// together because both are indexed by row. Ten rows start as 10 * 80 + 16 = 816 pixels of
// content.
void ChatHistoryDetailView::_reset()
{
    const int n = _model ? _model->rowCount() : 0;
    _heights.assign(std::vector<int>(size_t(n), kEstimatedHeight));
    _measured.assign(size_t(n), 0);
    _measuredCount = 0;
    _top = 0;
    _stickToEnd = false;
    _layout();
    viewport()->update();
}

qint64 ChatHistoryDetailView::contentHeight() const
{
    return kTopMargin + _heights.total();
}

qint64 ChatHistoryDetailView::_maxTop() const
{
    return std::max<qint64>(0, contentHeight() - viewport()->height());
}

bool ChatHistoryDetailView::isAtEnd() const
{
    return _top >= _maxTop();
}

int ChatHistoryDetailView::_firstInView() const
{
    return _heights.rowAt(_top - kTopMargin);
}

// With estimates of 80 and _top at 100, row 2 stands at 16 + 160 - 100 = 76. A row out of range
// gives a null rect, which contains no point.
QRect ChatHistoryDetailView::entryRect(int row) const
{
    if (row < 0 || row >= _heights.size())
        return {};
    const qint64 y = kTopMargin + _heights.offset(row) - _top;
    return {0, int(y), viewport()->width(), _heights.height(row)};
}

QRect ChatHistoryDetailView::contentRect(int row) const
{
    if (!_model || !_delegate || row < 0 || row >= _heights.size())
        return {};
    return _delegate->contentRect(_model->itemAt(row), entryRect(row), font());
}

int ChatHistoryDetailView::rowAt(const QPoint &point) const
{
    if (_heights.size() == 0)
        return -1;
    const qint64 y = _top + point.y() - kTopMargin;
    if (y < 0 || y >= _heights.total())
        return -1;
    return _heights.rowAt(y);
}

void ChatHistoryDetailView::_layout()
{
    if (!_model || !_delegate)
        return;
    const int width = viewport()->width();
    // Heights depend on the width, so a new width marks the rows unmeasured; the old heights stay
    // on as estimates.
    if (width != _width) {
        _width = width;
        std::fill(_measured.begin(), _measured.end(), 0);
        _measuredCount = 0;
    }
    const int n = _heights.size();
    const int visible = viewport()->height();
    // Each pass measures what the last one brought into view; exact heights settle in a few.
    for (int pass = 0; pass < 16 && n > 0; ++pass) {
        if (_stickToEnd)
            _top = _maxTop();
        _top = std::clamp<qint64>(_top, 0, _maxTop());
        const int first = _firstInView();
        // How deep the top edge cuts into the first row. If that row was taken as 80, is cut at 60
        // and measures 40, the depth becomes 40 below, so the edge rests on the row's bottom and
        // not inside the next one.
        const qint64 inFirst = _top - (kTopMargin + _heights.offset(first));
        bool changed = false;
        // The offset is read again for each row: one that turns out shorter than its estimate lets
        // further rows into view.
        for (int row = first; row < n && kTopMargin + _heights.offset(row) < _top + visible; ++row) {
            if (_measured[size_t(row)])
                continue;
            _measured[size_t(row)] = 1;
            ++_measuredCount;
            const int h = _delegate->heightOf(_model->itemAt(row), width, font());
            if (h != _heights.height(row)) {
                _heights.setHeight(row, h);
                changed = true;
            }
        }
        // What stands at the top edge stays there.
        if (!_stickToEnd)
            _top = kTopMargin + _heights.offset(first) + std::min<qint64>(inFirst, _heights.height(first));
        if (!changed)
            break;
    }
    _top = std::clamp<qint64>(_top, 0, _maxTop());
    _syncScrollBar();
}

void ChatHistoryDetailView::_syncScrollBar()
{
    // setRange and setValue can call scrollContentsBy at once, which would take the copied value
    // for a scroll by the user and start _layout again.
    _syncing = true;
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(std::max(1, viewport()->height()));
    bar->setRange(0, int(std::min<qint64>(_maxTop(), std::numeric_limits<int>::max())));
    bar->setValue(int(std::min<qint64>(_top, std::numeric_limits<int>::max())));
    _syncing = false;
}

// The pin holds through later layouts until a reset, scrollToRow or a scroll away from the maximum
// ends it.
void ChatHistoryDetailView::scrollToEnd()
{
    _stickToEnd = true;
    _layout();
    viewport()->update();
}

void ChatHistoryDetailView::scrollToRow(int row)
{
    if (row < 0 || row >= _heights.size())
        return;
    _stickToEnd = false;
    _top = kTopMargin + _heights.offset(row);
    _layout();
    viewport()->update();
}

void ChatHistoryDetailView::scrollContentsBy(int, int)
{
    if (_syncing)
        return;
    const int value = verticalScrollBar()->value();
    // Reaching the maximum by hand does not pin the list; an existing pin only survives here.
    _stickToEnd = value >= verticalScrollBar()->maximum() && _stickToEnd;
    _top = value;
    _layout();
    viewport()->update();
}

void ChatHistoryDetailView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    _layout();
}

void ChatHistoryDetailView::paintEvent(QPaintEvent *event)
{
    if (!_model || !_delegate)
        return;
    _layout();
    QPainter p(viewport());
    const QRect clip = event->rect();
    const QColor text = themeOf(this).largeBodyColor.isValid() ? themeOf(this).largeBodyColor
                                                               : palette().color(QPalette::WindowText);
    const AppThemeExtension &ext = themeExt(this);
    const int n = _heights.size();
    for (int row = n > 0 ? _firstInView() : n; row < n; ++row) {
        const QRect entry = entryRect(row);
        if (entry.top() > clip.bottom())
            break;
        if (entry.intersects(clip))
            _delegate->paintItem(p, entry, _model->itemAt(row), font(), text, ext);
    }
    // Comes after the rows, since painting them sets the loading flag that is read and cleared
    // there.
    _syncTicker();
}

// The timer asks for a paint and the paint decides whether the timer stays, so it stops by itself
// once no picture just painted is loading. Steps of 30 degrees each 80 ms make a turn in 960 ms.
void ChatHistoryDetailView::_syncTicker()
{
    if (!_delegate->takeSawLoading()) {
        _spinner.reset();
        return;
    }
    if (!_spinner)
        _spinner = Clock::current().repeating(80ms, [this] {
            _delegate->advanceSpinner();
            viewport()->update();
        });
}

void ChatHistoryDetailView::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    const int row = rowAt(at);
    _pressedRow = event->button() == Qt::LeftButton && row >= 0 && contentRect(row).contains(at) ? row : -1;
    QAbstractScrollArea::mousePressEvent(event);
}

void ChatHistoryDetailView::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    const int pressed = std::exchange(_pressedRow, -1);
    if (event->button() == Qt::LeftButton && pressed >= 0 && rowAt(at) == pressed && contentRect(pressed).contains(at))
        emit contentTapped(pressed);
    QAbstractScrollArea::mouseReleaseEvent(event);
}

// Only the cursor depends on what a tap can open; contentTapped is emitted for any row's content.
void ChatHistoryDetailView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    const int row = rowAt(at);
    bool tappable = false;
    if (row >= 0 && contentRect(row).contains(at)) {
        const ChatHistoryDetailRules::Item &item = _model->itemAt(row);
        tappable = ChatHistoryDetailRules::tapRoute(item)
                   || (item.drawing == ChatHistoryDetailRules::Drawing::voice && !item.source.isEmpty());
    }
    viewport()->setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QAbstractScrollArea::mouseMoveEvent(event);
}
