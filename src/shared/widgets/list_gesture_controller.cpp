/*
 * Filters the events of a list's viewport and decides whether a left press becomes a long press, a
 * row swipe, a pull or the view's own click. The press is kept in _press from button down to
 * release, with the pull's start and distance beside it; moves settle its direction once, and the
 * release reads the outcome and clears the state. Returning true from the filter keeps an event
 * from the view. On other watched widgets a press is only checked against the open row and then
 * goes on to the widget.
 */
#include "shared/widgets/list_gesture_controller.h"

#include "shared/widgets/slidable_item.h"
#include "shared/widgets/vip_name_text.h"

#include <QAbstractItemView>
#include <QChildEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <cstdlib>
#include <utility>

ListGestureController::ListGestureController(QAbstractItemView *view, int pullThreshold, QObject *parent)
    : QObject(parent)
    , _view(view)
    , _viewport(view->viewport())
    , _pullThreshold(pullThreshold)
{
    view->viewport()->installEventFilter(this);
    // An open row never scrolls along with the list.
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, []() { SlidableItem::closeAll(); });
}

void ListGestureController::watchPresses(QWidget *area)
{
    _watch(area);
}

void ListGestureController::setLongPressArea(std::function<bool(const QModelIndex &, const QPoint &)> accepts)
{
    _longPressArea = std::move(accepts);
}

void ListGestureController::setSwipeRowFactory(std::function<SlidableItem *(const QModelIndex &)> factory)
{
    _swipeRowFactory = std::move(factory);
}

void ListGestureController::_watch(QWidget *widget)
{
    widget->installEventFilter(this); // installing twice keeps one
    for (QWidget *child : widget->findChildren<QWidget *>())
        child->installEventFilter(this);
}

bool ListGestureController::eventFilter(QObject *watched, QEvent *event)
{
    // Tested before the viewport branch, so widgets added to the viewport later are watched too.
    // The child may still be under construction, so nothing beyond its being a widget is relied
    // on.
    if (event->type() == QEvent::ChildAdded) {
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child->isWidgetType())
            _watch(static_cast<QWidget *>(child));
        return false;
    }
    // Compared with the viewport kept aside: while the view is being destroyed it is no longer an
    // item view, and reading it as one is undefined.
    if (_viewport && watched == _viewport)
        return _viewportEvent(event);
    if (event->type() == QEvent::MouseButtonPress && SlidableItem::openRow())
        SlidableItem::checkDismissOnPointerDown(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
    return false;
}

bool ListGestureController::_viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        const QPoint pos = me->position().toPoint();
        // The open row is never under a press on the viewport: its widget would take it.
        const bool closedSwipe = SlidableItem::openRow() != nullptr;
        // Whether a row was open has to be read before this call, which may close it.
        SlidableItem::checkDismissOnPointerDown(me->globalPosition().toPoint());
        const QModelIndex index = _view->indexAt(pos);
        if (me->button() == Qt::RightButton) {
            if (index.isValid())
                emit contextMenuRequested(index, me->globalPosition().toPoint());
            // Used up even where there is no row, so the view does not get right presses.
            return true;
        }
        if (me->button() != Qt::LeftButton)
            return false;
        // The persistent index follows its row through model changes and turns invalid if the row
        // is removed during the press.
        _press = Press{pos, QPersistentModelIndex(index), closedSwipe};
        const QScrollBar *bar = _view->verticalScrollBar();
        // A pull can start only with the list at its top. Global coordinates keep the distance
        // right even if the viewport moves meanwhile.
        if (bar->value() == bar->minimum())
            _pullStartY = int(me->globalPosition().y());
        if (!closedSwipe && index.isValid() && (!_longPressArea || _longPressArea(index, pos)))
            _longPress = Clock::current().singleShot(std::chrono::milliseconds(VipNameText::kLongPressMs), [this]() {
                _longPress.reset();
                _onLongPress();
            });
        return closedSwipe; // that press only closes
    }
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(event);
        const QPoint pos = me->position().toPoint();
        if (_press && (me->buttons() & Qt::LeftButton)) {
            if (_press->swiping) {
                // The swipe row gets positions relative to the row: with its top left at (0, 120),
                // a pointer at (80, 140) becomes (80, 20).
                if (_swipeRow)
                    _swipeRow->dragMove(pos - _view->visualRect(_press->index).topLeft());
                return true;
            }
            const QPoint delta = pos - _press->pos;
            // The first move to reach the slop on either axis fixes the direction until release:
            // (-12, 5) is sideways, (5, -12) is not, and equal distances count as vertical. It
            // also ends the wait for a long press.
            if (!_press->decided && qMax(std::abs(delta.x()), std::abs(delta.y())) >= SlidableItem::kDragSlop) {
                _press->decided = true;
                _press->sideways = std::abs(delta.x()) > std::abs(delta.y());
                _longPress.reset();
                // Mostly horizontal and leftward: the row's swipe, not a pull.
                if (_press->sideways && delta.x() < 0 && _press->index.isValid() && _swipeRowFactory) {
                    _pullStartY.reset();
                    _pullDistance = 0;
                    if (!_refreshing)
                        emit pullChanged(0);
                    // Slots connected directly run inside the emit and may change the model or end
                    // the press, so both are checked again here, and the press once more after the
                    // factory.
                    if (!_press || !_press->index.isValid())
                        return true;
                    SlidableItem *row = _swipeRowFactory(_press->index);
                    if (!row || !_press)
                        return true;
                    _swipeRow = row;
                    _press->swiping = true;
                    const QPoint origin = _view->visualRect(_press->index).topLeft();
                    // Begins at the press point and then moves to the current one, so the distance
                    // covered before the decision belongs to the drag.
                    row->beginDrag(_press->pos - origin);
                    row->dragMove(pos - origin);
                    return true;
                }
            }
        }
        if (_pullStartY && !_refreshing) {
            // An upward move counts as 0. With a threshold of 60, a pull of 100 is reported as 60
            // while _pullDistance keeps 100.
            _pullDistance = qMax(0, int(me->globalPosition().y()) - *_pullStartY);
            emit pullChanged(qMin(_pullDistance, _pullThreshold));
            if (_pullDistance > kPullTapSlop)
                return true; // a pull, not a tap
        }
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() != Qt::LeftButton)
            return false;
        _longPress.reset();
        // Taken out before anything is emitted, so slots already find no press and isSwiping()
        // false.
        const std::optional<Press> press = std::exchange(_press, std::nullopt);
        // Both results are read before _endPull clears the distance; listeners therefore get
        // pullChanged(0) ahead of pullReleased.
        const bool pulled = _pullStartY && _pullDistance >= _pullThreshold;
        const bool moved = _pullStartY && _pullDistance > kPullTapSlop;
        _endPull();
        if (press && press->swiping) {
            if (QPointer<SlidableItem> row = std::exchange(_swipeRow, nullptr))
                row->endDrag();
            return true;
        }
        if (pulled)
            emit pullReleased();
        // A sideways drag is a swipe gesture even where nothing slides: never a tap.
        return moved || (press && (press->closedSwipe || press->longPressed || press->sideways));
    }
    default:
        return false;
    }
}

void ListGestureController::_endPull()
{
    _pullStartY.reset();
    _pullDistance = 0;
    // During a refresh the 0 is held back, so the end of a press does not disturb what listeners
    // show for it.
    if (!_refreshing)
        emit pullChanged(0);
}

void ListGestureController::_onLongPress()
{
    // The row may have been removed during the wait, which leaves the index invalid.
    if (!_press || !_press->index.isValid() || _press->decided)
        return;
    // Set before the emit, so the release is kept from the view even if a slot runs its own event
    // loop, as a menu does.
    _press->longPressed = true;
    emit longPressed(_press->index);
}
