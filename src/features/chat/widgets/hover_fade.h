#pragma once

#include <QVariantAnimation>
#include <QWidget>

// How far a control's hover highlight has faded in, from 0 to 1 over ms and back
// again from wherever it stands; the owner repaints as it moves.
class HoverFade final {
public:
    HoverFade(QWidget *owner, int ms)
    {
        _fade.setDuration(ms);
        _fade.setStartValue(0.0);
        _fade.setEndValue(1.0);
        QObject::connect(&_fade, &QVariantAnimation::valueChanged, owner, [owner] { owner->update(); });
    }

    // False when it was so already.
    bool setHovered(bool hovered)
    {
        if (_hovered == hovered)
            return false;
        _hovered = hovered;
        _fade.setDirection(hovered ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
        if (_fade.state() != QAbstractAnimation::Running)
            _fade.start();
        return true;
    }
    [[nodiscard]] bool isHovered() const { return _hovered; }
    [[nodiscard]] qreal level() const
    {
        return _fade.state() == QAbstractAnimation::Running ? _fade.currentValue().toReal() : (_hovered ? 1 : 0);
    }

private:
    bool _hovered = false;
    QVariantAnimation _fade;
};
