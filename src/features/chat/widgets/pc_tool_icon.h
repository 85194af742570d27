#pragma once

#include "core/common/clock.h"
#include "features/chat/widgets/hover_fade.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>

#include <memory>

// One 32 x 32 tool of the desktop composer's toolbar: a ready-made icon, a hover
// highlight and its own tooltip after the pointer has rested 400 ms.
class PcToolIcon final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSize = 32;
    static constexpr int kGlyph = 20;
    static constexpr int kHoverMs = 120;
    static constexpr int kTooltipDelayMs = 400;

    PcToolIcon(QString icon, const QString &tooltip, QWidget *parent = nullptr);

    void setColor(const QColor &color);
    [[nodiscard]] QColor color() const { return _color; }
    [[nodiscard]] QString iconName() const { return _icon; }
    [[nodiscard]] QString tooltip() const { return _tooltip; }
    [[nodiscard]] bool isHovered() const { return _hover.isHovered(); }
    // The highlight it is heading for in this theme.
    [[nodiscard]] static QColor highlightFor(bool hovered, bool isDark);

    [[nodiscard]] QSize sizeHint() const override { return {kSize, kSize}; }

signals:
    // Tests and the screenshot tool read when the tooltip shows.
    void tooltipShown(const QString &text);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void setHovered(bool hovered);
    void restartTooltipDelay();
    void showTooltip();

    QString _icon;
    QString _tooltip;
    QColor _color;
    bool _tooltipShown = false;
    HoverFade _hover;
    std::unique_ptr<ClockTimer> _tooltipTimer;
};
