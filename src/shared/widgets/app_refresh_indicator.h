#pragma once

#include <QVariantAnimation>
#include <QWidget>

// The header or footer of a pull-to-refresh list: three bouncing dots in the
// accent gradient, shown while pulling, armed or loading.
class BallPulseIndicator final : public QWidget {
    Q_OBJECT
public:
    enum class State { inactive, pulling, armed, loading, done };
    static constexpr int kTriggerDistance = 60;
    static constexpr int kDotBox = 24;
    static constexpr int kCycleMs = 1400;

    explicit BallPulseIndicator(bool footer, QWidget *parent = nullptr);

    [[nodiscard]] bool isFooter() const { return _footer; }
    [[nodiscard]] State state() const { return _state; }
    // The list reports how far it is pulled; past the trigger distance the indicator arms.
    void setPullDistance(int distance);
    void setState(State state);
    // The footer loads the next page as soon as the end is reached (offset 0).
    [[nodiscard]] int infiniteScrollOffset() const { return _footer ? 0 : -1; }
    [[nodiscard]] bool showsDots() const { return _state != State::inactive && _state != State::done; }
    [[nodiscard]] QSize sizeHint() const override { return {200, _distance}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _footer;
    State _state = State::inactive;
    int _distance = 0;
    QVariantAnimation _pulse;
    double _phase = 0;
};

class AppRefreshIndicator final {
public:
    [[nodiscard]] static BallPulseIndicator *ballPulseHeader(QWidget *parent = nullptr);
    [[nodiscard]] static BallPulseIndicator *ballPulseFooter(QWidget *parent = nullptr);
};
