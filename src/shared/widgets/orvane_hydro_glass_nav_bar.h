#pragma once

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class TabController;

// Where a release lands and how an overshoot is damped; four tabs.
class HydroGlassNavBarPhysics final {
public:
    [[nodiscard]] static int computeTargetIndex(double position, double velocity);
    [[nodiscard]] static double applyRubberBandResistance(double position);
    // The indicator's alignment over tab i: -1, -1/3, 1/3, 1.
    [[nodiscard]] static double alignmentOf(int index);
};

// A damped spring given by its settling time and bounce, integrated step by step.
class GlassSpring final {
public:
    void configure(double durationSeconds, double bounce);
    // Moves towards the target over dt seconds; true while still moving.
    bool step(double target, double dt);
    void jumpTo(double value);
    [[nodiscard]] double value() const { return _value; }
    [[nodiscard]] double velocity() const { return _velocity; }

private:
    double _stiffness = 0;
    double _damping = 0;
    double _value = 0;
    double _velocity = 0;
};

// The narrow layout's bottom tab bar: the given items over a glass indicator
// that follows taps, drags and flings between the four tabs.
class OrvaneHydroGlassNavBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTabCount = 4;
    static constexpr int kRowHeight = 64;
    static constexpr int kIndicatorWidth = 74;
    static constexpr int kIndicatorHeight = 46;

    // Frame steps and fling speeds are measured on Clock's monotonic time.
    OrvaneHydroGlassNavBar(TabController *controller, int count, QList<QWidget *> items, QWidget *parent = nullptr);

    [[nodiscard]] double alignment() const { return _alignment; }
    [[nodiscard]] double drawnAlignment() const { return _position.value(); }
    [[nodiscard]] bool isDragging() const { return _dragging; }
    // Horizontal and vertical scale of the indicator from its speed.
    [[nodiscard]] QSizeF indicatorScale() const;
    // Advances the springs by dt seconds (the frame timer calls it; tests too).
    void advance(double dt);
    // Where the indicator's centre is drawn, in the bar's coordinates.
    [[nodiscard]] QRectF indicatorRect() const;

    [[nodiscard]] QSize sizeHint() const override { return {360, kRowHeight}; }

signals:
    // A tap or a drag ended on this tab, the selected one included.
    void tabChosen(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    [[nodiscard]] double fractionAt(double x) const;
    [[nodiscard]] double pointerAlignment(double x) const;
    void onIndexChanged(int index);
    void dragCancelled();
    void kick();
    void tick();
    void layoutItems();

    QPointer<TabController> _controller;
    QList<QPointer<QWidget>> _items;
    double _alignment = -1.0;
    bool _dragging = false;
    bool _pressed = false;
    double _pressX = 0;
    struct Sample {
        qint64 ms;
        double x;
    };
    QList<Sample> _samples;
    GlassSpring _position;
    GlassSpring _speed;
    QTimer _frame;
    qint64 _lastTick = -1;
};
