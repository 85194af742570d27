#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>

// One button of a conversation row's swipe area: a white icon over a white
// label on the button's colour. A button so the row can tell while it is held.
class SessionSwipeAction final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Icon { pin, pinOutlined, bellOff, bellRinging, bin };
    // The ready-made icon of each; the outlined pin is the pin's glyph drawn as an outline.
    [[nodiscard]] static QString iconName(Icon icon);

    static constexpr int kIconSize = 20;
    static constexpr int kLabelPixelSize = 11;

    SessionSwipeAction(const QString &label, Icon icon, QColor color, std::function<void()> onTap,
                       QWidget *parent = nullptr);

    [[nodiscard]] QString label() const { return text(); }
    [[nodiscard]] Icon iconKind() const { return _icon; }
    [[nodiscard]] QColor color() const { return _color; }
    // A third of the swipe area.
    [[nodiscard]] static int widthFor(double actionAreaWidth);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Icon _icon;
    QColor _color;
    std::function<void()> _onTap;
};
