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
            l.setLineWidth(box.width() + 4);
            last.endLayout();
            last.draw(&p, QPointF(box.left(), box.top() + line.y()));
        } else {
            line.draw(&p, QPointF(box.left(), box.top()));
        }
        used += line.height();
    }
    p.restore();
    return int(std::ceil(used));
}

} // namespace HighlightedText

SearchField::SearchField(QString hint, QWidget *parent)
    : QWidget(parent)
    , _edit(new QLineEdit(this))
    , _clear(new QToolButton(this))
{
    setFixedHeight(36);
    _edit->setPlaceholderText(hint);
    _edit->setFrame(false);
    _edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    _edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    _clear->setAutoRaise(true);
    _clear->setCursor(Qt::PointingHandCursor);
    _clear->setFixedSize(24, 24);
    _clear->setAccessibleName(QStringLiteral("clear"));
    _clear->setIcon(AppIcon::icon(QStringLiteral("cancel"), 18, themeExt(this).subTextColor));
    _clear->setVisible(false);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(34, 0, 6, 0);
    row->setSpacing(4);
    row->addWidget(_edit, 1);
    row->addWidget(_clear);
    connect(_edit, &QLineEdit::textChanged, this, [this](const QString &text) { _clear->setVisible(!text.isEmpty()); });
    connect(_clear, &QToolButton::clicked, this, [this]() {
        _edit->clear();
        _edit->setFocus();
    });
}

void SearchField::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        _clear->setIcon(AppIcon::icon(QStringLiteral("cancel"), 18, themeExt(this).subTextColor));
}

void SearchField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppTheme &theme = themeOf(this);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.cardColor);
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    AppIcon::paint(p, QStringLiteral("search"), QRectF(10, (height() - 20) / 2.0, 20, 20), theme.ext.subTextColor);
}
