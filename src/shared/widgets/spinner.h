#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

#include <memory>

class ClockTimer;

// A turning arc while something loads; it turns only while shown.
class Spinner final : public QWidget {
    Q_OBJECT
public:
    // What the spinners in use differ in.
    struct Look {
        int frame = 28;        // the square the arc is drawn in, centred in the widget
        int room = 0;          // 0: the widget is exactly the frame; else it grows from room × room
        qreal inset = 0;       // from the frame's edge to the arc's box
        qreal lineWidth = 3;
        QColor color;          // invalid: the theme's primary colour
        int turnMs = 900;      // one full turn
        int stepDegrees = 0;   // 0: turns smoothly; else jumps this far at a time on the app's clock
        bool wholeDegrees = false;
        int restAngle = 0;     // where it stands before it first turns
    };

    // The arc fills a side × side widget, its line growing with it.
    [[nodiscard]] static Look fitted(int side);
    // A 28 px arc in at least 40 × 40, ticking 30° at a time.
    [[nodiscard]] static Look stepping();

    explicit Spinner(int side, QWidget *parent = nullptr);
    explicit Spinner(const Look &look, QWidget *parent = nullptr);
    ~Spinner() override;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    Look _look;
    qreal _angle;
    QVariantAnimation _turn;
    std::unique_ptr<ClockTimer> _tick;
};
