#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class QMouseEvent;

// A row that a leftward drag slides open to reveal its actions. At most one
// row of the whole program is open at a time.
class SlidableItem final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDefaultActionWidth = 195;
    static constexpr int kDragSlop = 4;

    SlidableItem(QWidget *child, QList<QWidget *> actions, double actionWidth = kDefaultActionWidth,
                 std::function<void()> onTap = {}, std::function<void(QMouseEvent *)> onSecondaryTapDown = {},
                 QWidget *parent = nullptr);
    ~SlidableItem() override;

    // Closes the open row, if any.
    static void closeAll();
    // Closes the open row unless the window position lies inside it.
    static void checkDismissOnPointerDown(const QPoint &globalPosition);
    [[nodiscard]] static SlidableItem *openRow();

    [[nodiscard]] double offset() const { return _offset; }
    [[nodiscard]] bool isOpen() const { return _offset != 0; }
    // The open fraction the controller runs to.
    [[nodiscard]] double openFraction() const { return _fraction; }
    void close();

    // Takes over a drag whose press went to another widget (a painted list
    // row); positions are in this row's coordinates.
    void beginDrag(const QPointF &pressPos);
    void dragMove(const QPointF &pos);
    // Ends that drag like a release of the primary button.
    void endDrag();
    [[nodiscard]] bool isPressed() const { return _pressed; }

signals:
    // The row came to rest after a gesture or a close.
    void settled(bool open);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setOffset(double offset);
    void runController(double to);
    void layoutParts();

    QPointer<QWidget> _child;
    QWidget *_actionsArea;
    double _actionWidth;
    std::function<void()> _onTap;
    std::function<void(QMouseEvent *)> _onSecondaryTapDown;
    double _offset = 0;
    double _fraction = 0;
    QVariantAnimation _controller;
    bool _pressed = false;
    bool _dragging = false;
    QPointF _pressPos;
    QPointF _lastPos;
};
