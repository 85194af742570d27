#pragma once

#include <QList>
#include <QWidget>

// Still grey rows in place of a list whose data is on its way: a round avatar,
// a title bar and a line below it, with the row's divider under the text.
class ListSkeleton final : public QWidget {
    Q_OBJECT
public:
    // What the lists' placeholder rows differ in.
    struct Look {
        int rows = 8;
        int rowHeight = 58;
        int avatar = 40;             // centred in the row, 16 px in
        int titleTop = 10;
        int subtitleTop = 34;
        int subtitleHeight = 12;
        QList<int> subtitleWidths{80}; // row by row, repeating
        bool trailing = false;       // a 40 × 12 block at the right, level with the title
    };

    explicit ListSkeleton(Look look, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look _look;
};
