#pragma once

#include <QObject>

#include <algorithm>

// The selected tab shared by the main page's stack and its bars.
class TabController final : public QObject {
    Q_OBJECT
public:
    explicit TabController(int length, int initialIndex = 0, QObject *parent = nullptr)
        : QObject(parent)
        , _length(length)
        , _index(std::clamp(initialIndex, 0, length - 1))
    {
    }

    [[nodiscard]] int length() const { return _length; }
    [[nodiscard]] int index() const { return _index; }
    // The stack switches at once; the bars animate their own indicators.
    void animateTo(int index)
    {
        index = std::clamp(index, 0, _length - 1);
        if (index == _index)
            return;
        _index = index;
        emit indexChanged(index);
    }

signals:
    void indexChanged(int index);

private:
    int _length;
    int _index;
};
