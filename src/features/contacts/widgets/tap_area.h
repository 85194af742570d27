#pragma once

#include <QMouseEvent>
#include <QWidget>

#include <functional>

// A tap target painted by its owner: a left-button release inside it taps.
class TapArea : public QWidget {
public:
    TapArea(std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , _onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
};
