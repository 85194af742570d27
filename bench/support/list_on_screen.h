#pragma once

#include <QImage>
#include <QListView>
#include <QPainter>
#include <QSize>

#include <benchmark/benchmark.h>

// A list page's model, delegate and view, shown on the offscreen platform, and
// the paint of the rows that fit. The page's own set-up of the view comes first,
// then show().
template<typename Model, typename Delegate>
struct ListOnScreen {
    Model model;
    Delegate delegate;
    QListView view;
    QImage frame;

    void show(QSize size)
    {
        view.resize(size);
        view.show();
        frame = QImage(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    }

    // What the view's delayed layout would do before its next paint, and the paint.
    void paint()
    {
        view.doItemsLayout();
        QPainter p(&frame);
        view.viewport()->render(&p);
        p.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
};
