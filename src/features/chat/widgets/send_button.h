#pragma once

#include "features/chat/widgets/hover_fade.h"

#include <QAbstractButton>
#include <QColor>

// The desktop composer's "发送" button. Never disabled: what a click with nothing to
// send does is the composer's business.
class SendButton final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 30;
    static constexpr int kWidth = 64;
    static constexpr int kHoverMs = 120;

    explicit SendButton(QWidget *parent = nullptr);

    [[nodiscard]] bool isHovered() const { return _hover.isHovered(); }
    // The colour it is heading for in this theme.
    [[nodiscard]] static QColor colorFor(bool hovered, bool isDark);

    [[nodiscard]] QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    HoverFade _hover;
};
