/*
 * A list row whose content slides left to uncover action widgets at its right edge. Mouse events
 * go from press through move to release, where endDrag decides between snapping open, snapping
 * shut and treating the gesture as a tap. One slot shared by the rows remembers the open one, so
 * that starting a drag or tapping elsewhere can close it. _offset places the content and jumps
 * straight to its end position on release, while the animation drives just _fraction.
 */
#include "shared/widgets/slidable_item.h"

#include <QHBoxLayout>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {
QPointer<SlidableItem> &openSlot()
{
    // A QPointer becomes null when its row is destroyed, so the slot can't be left dangling.
    static QPointer<SlidableItem> open;
    return open;
}
} // namespace

SlidableItem::SlidableItem(QWidget *child, QList<QWidget *> actions, double actionWidth, std::function<void()> onTap,
                           std::function<void(QMouseEvent *)> onSecondaryTapDown, QWidget *parent)
    : QWidget(parent)
    , _child(child)
    , _actionsArea(new QWidget(this))
    , _actionWidth(actionWidth)
    , _onTap(std::move(onTap))
    , _onSecondaryTapDown(std::move(onSecondaryTapDown))
{
    auto *row = new QHBoxLayout(_actionsArea);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);
    for (QWidget *a : actions)
        row->addWidget(a);
    // The area and the actions are filtered separately, because a press on an action is delivered
    // to that widget first and not to the row.
    _actionsArea->installEventFilter(this);
    for (QWidget *a : actions)
        a->installEventFilter(this);
    if (child) {
        child->setParent(this);
        // The row takes every gesture over its whole area.
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The content lies over the actions and hides them until it is moved.
        child->raise();
    }
    _controller.setDuration(200);
    _controller.setStartValue(0.0);
    _controller.setEndValue(1.0);
    connect(&_controller, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { _fraction = v.toReal(); });
}

SlidableItem::~SlidableItem()
{
    if (openSlot() == this)
        openSlot() = nullptr;
}

SlidableItem *SlidableItem::openRow()
{
    return openSlot();
}

void SlidableItem::closeAll()
{
    if (SlidableItem *open = openSlot()) {
        open->close();
        openSlot() = nullptr;
    }
}

void SlidableItem::checkDismissOnPointerDown(const QPoint &globalPosition)
{
    // The position must be in global coordinates. A press inside the open row is left to that
    // row's own handling; one outside closes it.
    SlidableItem *open = openSlot();
    if (!open)
        return;
    const bool inside = open->isVisible() && QRect(open->mapToGlobal(QPoint(0, 0)), open->size()).contains(globalPosition);
    if (!inside)
        closeAll();
}

void SlidableItem::runController(double to)
{
    _controller.stop();
    // Starting from the current fraction keeps a run that is reversed halfway from jumping:
    // closing at 0.6 runs from 0.6 to 0.
    _controller.setStartValue(_fraction);
    _controller.setEndValue(to);
    _controller.start();
}

void SlidableItem::close()
{
    // Taken before the offset is reset, because settled is emitted just when there was something
    // to close. Closing a row at rest stays silent.
    const bool moving = _controller.state() == QAbstractAnimation::Running || _offset != 0;
    if (moving) {
        runController(0.0);
        setOffset(0);
    }
    if (openSlot() == this)
        openSlot() = nullptr;
    if (moving)
        emit settled(false);
}

void SlidableItem::setOffset(double offset)
{
    // With an action width of 160 the offset stays between -160 and 0, so the content can't be
    // pulled past the actions or to the right.
    _offset = std::clamp(offset, -_actionWidth, 0.0);
    layoutParts();
}

void SlidableItem::layoutParts()
{
    const int w = int(std::round(_actionWidth));
    _actionsArea->setGeometry(width() - w, 0, w, height());
    if (_child)
        _child->setGeometry(int(std::round(_offset)), 0, width(), height());
}

void SlidableItem::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

bool SlidableItem::eventFilter(QObject *, QEvent *event)
{
    // A press on the actions closes the row; the action still gets its own tap.
    if (event->type() == QEvent::MouseButtonPress && isOpen())
        QMetaObject::invokeMethod(this, [this]() { close(); }, Qt::QueuedConnection);
    return false;
}

void SlidableItem::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        // Whatever is open is closed before the callback runs.
        if (isOpen())
            close();
        else if (openSlot() && openSlot() != this)
            closeAll();
        if (_onSecondaryTapDown)
            _onSecondaryTapDown(event);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    beginDrag(event->position());
}

void SlidableItem::beginDrag(const QPointF &pressPos)
{
    _pressed = true;
    _dragging = false;
    _pressPos = _lastPos = pressPos;
}

void SlidableItem::mouseMoveEvent(QMouseEvent *event)
{
    dragMove(event->position());
}

void SlidableItem::dragMove(const QPointF &pos)
{
    if (!_pressed)
        return;
    if (!_dragging) {
        // Smaller movements still count as a tap. _lastPos remains at the press point until the
        // slop is passed, so the first step also includes the distance covered so far.
        if (std::abs(pos.x() - _pressPos.x()) < kDragSlop)
            return;
        _dragging = true;
        if (openSlot() && openSlot() != this)
            closeAll();
    }
    if (openSlot() && openSlot() != this)
        closeAll();
    setOffset(_offset + (pos.x() - _lastPos.x()));
    _lastPos = pos;
    // A snap still running would go on overwriting _fraction, so it is stopped before the value is
    // taken from the drag: an offset of -40 out of 160 gives 0.25.
    _controller.stop();
    _fraction = std::abs(_offset) / _actionWidth;
}

void SlidableItem::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        endDrag();
}

void SlidableItem::endDrag()
{
    if (!_pressed)
        return;
    _pressed = false;
    if (_dragging) {
        _dragging = false;
        // With an action width of 150, ending at 51 snaps open and ending at 50 snaps shut,
        // whichever way the drag went.
        if (std::abs(_offset) > _actionWidth / 3) {
            setOffset(-_actionWidth);
            runController(1.0);
            openSlot() = this;
            emit settled(true);
        } else {
            setOffset(0);
            runController(0.0);
            if (openSlot() == this)
                openSlot() = nullptr;
            emit settled(false);
        }
        return;
    }
    // A tap first closes this row, or else another open one, and is used up by that. _onTap runs
    // just when nothing was open.
    if (isOpen()) {
        close();
        return;
    }
    if (openSlot() && openSlot() != this) {
        closeAll();
        return;
    }
    if (_onTap)
        _onTap();
}
