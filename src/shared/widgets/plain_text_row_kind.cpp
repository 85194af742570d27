/*
 * Measures, creates and fills list rows of wrapped text. A row's height comes from running layOut
 * without a painter; painting later runs it again with one, inside the same padding. Both give the
 * same line breaks as long as the widget has the font used for measuring, which create passes on.
 * bind and unbind then just swap the widget's text.
 */
#include "shared/widgets/plain_text_row_kind.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {
// Lays the text out at the width; the painter is optional so measuring and painting share it.
qreal layOut(const QString &text, const QFont &font, int width, QPainter *painter, QPointF origin)
{
    QString shown = text;
    // QTextLayout doesn't break at a newline character, but it does at a line separator, so one
    // layout can hold several paragraphs.
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(shown, font);
    QTextOption option;
    // A long address or a run without spaces breaks anywhere instead of running off the row.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A row narrower than its two paddings gives a negative width, which is raised to 1 here.
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    if (painter)
        layout.draw(painter, origin);
    return y;
}
} // namespace

PlainTextRowKind::PlainTextRowKind(const QFont &font)
    : _font(font)
{
}

int PlainTextRowKind::textHeight(const QString &text, const QFont &font, int width)
{
    // Rounded up so that a fractional last line isn't cut: 34.4 becomes 35.
    const int lines = int(std::ceil(layOut(text, font, width, nullptr, {})));
    return std::max(lines, QFontMetrics(font).height());
}

int PlainTextRowKind::measure(const QModelIndex &index, int width) const
{
    // At width 200 the text wraps at 184, and 16 is added back to its height.
    return textHeight(index.data(Qt::DisplayRole).toString(), _font, width - 2 * kPadding) + 2 * kPadding;
}

QWidget *PlainTextRowKind::create(QWidget *parent)
{
    auto *row = new PlainTextRowWidget(parent);
    row->setFont(_font);
    return row;
}

void PlainTextRowKind::bind(QWidget *row, const QModelIndex &index)
{
    static_cast<PlainTextRowWidget *>(row)->setText(index.data(Qt::DisplayRole).toString());
}

void PlainTextRowKind::unbind(QWidget *row)
{
    static_cast<PlainTextRowWidget *>(row)->setText(QString());
}

PlainTextRowWidget::PlainTextRowWidget(QWidget *parent)
    : QWidget(parent)
{
}

void PlainTextRowWidget::setText(const QString &text)
{
    if (text == _text)
        return;
    _text = text;
    update();
}

void PlainTextRowWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    const int pad = PlainTextRowKind::kPadding;
    layOut(_text, font(), width() - 2 * pad, &p, QPointF(pad, pad));
}
