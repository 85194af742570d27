/*
 * Draws wrapped text with highlighted ranges and provides a themed search box. In the text part,
 * height and paint run the same layOut with the same wrap mode, so a caller can reserve a height
 * first and paint into it later; paint additionally rebuilds the last line when text is left over.
 * SearchField puts a frameless line edit over a background it paints itself. Its Look supplies
 * sizes and colour callbacks, which are asked again on painting or on a palette change.
 */
#include "shared/widgets/search_widgets.h"

#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextLine>
#include <QToolButton>

#include <cmath>

namespace HighlightedText {

namespace {

struct Laid {
    QList<QTextLine> lines;
    int lastStart = -1; // where the elided last line starts, or -1
};

// The lines that fit maxLines; when text is left over the last line is redone elided.
Laid layOut(QTextLayout &layout, int width, int maxLines)
{
    // The lines in the result refer to the caller's QTextLayout, which must outlive them.
    Laid laid;
    layout.beginLayout();
    qreal y = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        laid.lines << line;
        // With maxLines 2 and a text of 50 characters, a second line that starts at 20 and holds
        // 18 ends at 38, so lastStart becomes 20. Had it ended at 50, lastStart would stay -1 and
        // nothing would be elided. A maxLines of 0 skips this and the loop runs until the text is
        // used up.
        if (maxLines > 0 && laid.lines.size() == maxLines) {
            if (line.textStart() + line.textLength() < layout.text().size())
                laid.lastStart = line.textStart();
            break;
        }
    }
    layout.endLayout();
    return laid;
}

} // namespace

int height(const QString &text, const QFont &font, int width, int maxLines)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // A zero or negative width is raised to 1 so that the lines still have a width to break at.
    const Laid laid = layOut(layout, qMax(1, width), maxLines);
    qreal h = 0;
    for (const QTextLine &l : laid.lines)
        h += l.height();
    return int(std::ceil(h));
}

int paint(QPainter &p, const QRect &box, const QString &text, const QFont &font, const QColor &color,
          const QList<QTextLayout::FormatRange> &formats, int maxLines)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFormats(formats);
    const Laid laid = layOut(layout, qMax(1, box.width()), maxLines);
    p.save();
    p.setPen(color);
    p.setFont(font);
    qreal used = 0;
    for (int i = 0; i < laid.lines.size(); ++i) {
        const QTextLine &line = laid.lines.at(i);
        if (i == laid.lines.size() - 1 && laid.lastStart >= 0) {
            // The rest elided on one line, keeping the ranges that still fall inside it.
            const QString rest = text.mid(laid.lastStart);
            const QString shown = QFontMetrics(font).elidedText(rest, Qt::ElideRight, box.width());
            QList<QTextLayout::FormatRange> shifted;
            for (QTextLayout::FormatRange r : formats) {
                // Ranges are moved from positions in the full text to positions in the elided
                // string. With lastStart 20, a range starting at 15 with length 10 becomes 0 to 5.
                // The end stops one character before the end of the shown string, which leaves the
                // ellipsis unformatted; a range lying wholly before the line or in the cut part
                // ends up empty and is dropped.
                const int start = qMax(r.start, laid.lastStart) - laid.lastStart;
                const int end = qMin(r.start + r.length - laid.lastStart, int(shown.size()) - 1);
                if (end <= start)
                    continue;
                r.start = start;
                r.length = end - start;
                shifted << r;
            }
            QTextLayout last(shown, font);
            last.setFormats(shifted);
            last.beginLayout();
            QTextLine l = last.createLine();
            // The layout makes a single line, so anything wrapping past it would not be drawn. The
            // 4 extra pixels allow for small differences between the measured and the laid-out
            // width.
            l.setLineWidth(box.width() + 4);
            last.endLayout();
            last.draw(&p, QPointF(box.left(), box.top() + line.y()));
        } else {
            // A line's own position already holds its y, so the box's top is enough here, while
            // the rebuilt line above has to add line.y() itself.
            line.draw(&p, QPointF(box.left(), box.top()));
        }
        used += line.height();
    }
    p.restore();
    return int(std::ceil(used));
}

} // namespace HighlightedText

SearchField::SearchField(QString hint, QWidget *parent)
    : SearchField(std::move(hint), Look(), parent)
{
}

SearchField::SearchField(QString hint, Look look, QWidget *parent)
    : QWidget(parent)
    , _look(std::move(look))
    , _edit(new QLineEdit(this))
{
    setFixedHeight(_look.height);
    _edit->setPlaceholderText(hint);
    _edit->setFrame(false);
    _edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(_look.textLeft, 0, _look.right, 0);
    row->setSpacing(4);
    row->addWidget(_edit, 1);
    if (_look.ownClearMark) {
        _clear = new QToolButton(this);
        _clear->setAutoRaise(true);
        _clear->setCursor(Qt::PointingHandCursor);
        _clear->setFixedSize(24, 24);
        _clear->setAccessibleName(QStringLiteral("clear"));
        _clear->setVisible(false);
        row->addWidget(_clear);
        // Following textChanged rather than key presses also covers text set or cleared from code.
        connect(_edit, &QLineEdit::textChanged, this,
                [this](const QString &text) { _clear->setVisible(!text.isEmpty()); });
        connect(_clear, &QToolButton::clicked, this, [this]() {
            _edit->clear();
            _edit->setFocus();
        });
    } else {
        _edit->setClearButtonEnabled(true);
    }
    _applyTheme();
}

void SearchField::_applyTheme()
{
    // Rebuilds the sheet from the look, whose colour callbacks may answer differently after a
    // theme change.
    QString style = QStringLiteral("QLineEdit { background: transparent; border: none;");
    if (_look.textColour)
        style += QStringLiteral(" color: %1;").arg(_look.textColour(*this).name());
    if (_look.textPx > 0)
        style += QStringLiteral(" font-size: %1px;").arg(_look.textPx);
    style += QStringLiteral(" }");
    // An unchanged sheet isn't set again, which spares the field a needless restyle.
    if (_edit->styleSheet() != style)
        _edit->setStyleSheet(style);
    // The icon is made with its colour in it, so a new palette needs a new icon. There is no mark
    // to update when the line edit does its own clearing.
    if (_clear)
        _clear->setIcon(AppIcon::icon(QStringLiteral("cancel"), 18, themeExt(this).subTextColor));
}

void SearchField::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        _applyTheme();
}

void SearchField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppTheme &theme = themeOf(this);
    p.setPen(Qt::NoPen);
    p.setBrush(_look.fill ? _look.fill(*this) : theme.cardColor);
    // A radius of half the height makes the ends full semicircles.
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    const qreal side = _look.iconSide;
    // With the default look the icon spans 10 to 30 horizontally and the typing starts at 34. At
    // height 36, its top is (36 - 20) / 2 = 8.
    AppIcon::paint(p, QStringLiteral("search"), QRectF(_look.iconLeft, (height() - side) / 2.0, side, side),
                   _look.iconColour ? _look.iconColour(*this) : theme.ext.subTextColor);
}
