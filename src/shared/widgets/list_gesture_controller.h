#pragma once

#include "core/common/clock.h"

#include <QObject>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QAbstractItemView;
class SlidableItem;

// The pointer rules of a painted list whose rows slide open: press, long
// press, a leftward swipe handed to the row's SlidableItem, pull-to-refresh at
// the top, and a press elsewhere closing the open row. It filters only the
// widgets it is given, so a page costs nothing to the rest of the program.
// A tap is left to the view (its clicked signal) unless a rule used it up.
class ListGestureController final : public QObject {
    Q_OBJECT
public:
    static constexpr int kPullTapSlop = 4; // a pull further than this is not a tap

    ListGestureController(QAbstractItemView *view, int pullThreshold, QObject *parent = nullptr);

    // A press on the area or anything inside it, now or later, closes the open
    // row unless it lands on that row.
    void watchPresses(QWidget *area);
    // Where on a row a long press counts, in viewport coordinates; anywhere when unset.
    void setLongPressArea(std::function<bool(const QModelIndex &, const QPoint &)> accepts);
    // The widget that takes over a swipe of the row; null leaves the swipe unhandled.
    void setSwipeRowFactory(std::function<SlidableItem *(const QModelIndex &)> factory);
    // While a refresh runs a pull neither shows nor starts another.
    void setRefreshing(bool refreshing) { _refreshing = refreshing; }

    [[nodiscard]] bool isSwiping() const { return _press && _press->swiping; }

signals:
    void longPressed(const QModelIndex &index);
    void contextMenuRequested(const QModelIndex &index, const QPoint &globalPos);
    // How far the pull has come, capped at the threshold; 0 when it ends.
    void pullChanged(int distance);
    // Released past the threshold.
    void pullReleased();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // One primary press on the list, until its release.
    struct Press {
        QPoint pos;
        QPersistentModelIndex index;
        bool closedSwipe = false; // it closed an open row: it does nothing else
        bool decided = false;     // moved past the slop
        bool sideways = false;    // ... mostly horizontally
        bool swiping = false;     // handed over to the swipe row
        bool longPressed = false;
    };

    void _watch(QWidget *widget);
    bool _viewportEvent(QEvent *event);
    void _endPull();
    void _onLongPress();

    QPointer<QAbstractItemView> _view;
    QPointer<QWidget> _viewport;
    int _pullThreshold;
    std::function<bool(const QModelIndex &, const QPoint &)> _longPressArea;
    std::function<SlidableItem *(const QModelIndex &)> _swipeRowFactory;
    std::optional<Press> _press;
    QPointer<SlidableItem> _swipeRow;
    std::unique_ptr<ClockTimer> _longPress;
    std::optional<int> _pullStartY;
    int _pullDistance = 0;
    bool _refreshing = false;
};
