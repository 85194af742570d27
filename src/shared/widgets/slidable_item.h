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
