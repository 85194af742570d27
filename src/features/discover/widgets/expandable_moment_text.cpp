/*
 * Breaks a text into lines, shows the first few and adds a toggle row when there are more.
 * Measuring and painting share layOut(): heightFor() builds a layout and throws it away, while
 * painting and hit testing use the one cached by _layout(). Lines stand on a fixed step instead of
 * their natural height, so the line count alone gives the widget's height. A click on the toggle
 * runs through setExpanded(), which asks for a new geometry and tells the host.
 */
#include "features/discover/widgets/expandable_moment_text.h"

#include "core/theme/app_themes.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

ExpandableMomentText::ExpandableMomentText(QString text, int maxLines, QWidget *parent)
    : QWidget(parent)
    , _text(std::move(text))
    , _maxLines(std::max(1, maxLines))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Defined here because the header only forward-declares QTextLayout, and destroying the unique_ptr
// needs the complete type.
ExpandableMomentText::~ExpandableMomentText() = default;

QFont ExpandableMomentText::textFontFor(const QFont &base)
{
    QFont f = base;
    f.setPixelSize(kFontPixels);
    return f;
}

QFont ExpandableMomentText::_textFont() const
{
    return textFontFor(font());
}

QFont ExpandableMomentText::_toggleFont() const
{
    QFont f = _textFont();
    f.setWeight(QFont::DemiBold);
    return f;
}

int ExpandableMomentText::_lineStep() const
{
    // 15 pixels times 1.4 gives a step of 21.
    return int(std::lround(kFontPixels * kLineHeight));
}

int ExpandableMomentText::_toggleHeight() const
{
    return _lineStep() + 4;
}

std::unique_ptr<QTextLayout> ExpandableMomentText::layOut(const QString &text, const QFont &base, int width)
{
    // A line break of the text is a break of its own, as the author typed it.
    QString broken = text;
    // QTextLayout breaks at the Unicode line separator, not at '\n'. One character replaces one,
    // so text positions stay the same.
    broken.replace(QLatin1Char('\n'), QChar::LineSeparator);
    auto laid = std::make_unique<QTextLayout>(broken, textFontFor(base));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    laid->setTextOption(option);
    laid->beginLayout();
    // Zero or negative widths are raised to 1, so a line can still be laid out before the widget
    // has a real size.
    for (QTextLine line = laid->createLine(); line.isValid(); line = laid->createLine())
        line.setLineWidth(std::max(1, width));
    laid->endLayout();
    return laid;
}

// With six lines and a limit of four, the folded height is 4 * 21 + 25 = 109 and the open height 6
// * 21 + 25 = 151; three lines give 63 and no toggle row. The step and the extra 4 repeat
// _lineStep() and _toggleHeight(), so change them together or the toggle is drawn outside the
// reserved height.
int ExpandableMomentText::heightFor(const QString &text, const QFont &base, int width, int maxLines, bool expanded)
{
    if (text.isEmpty())
        return 0;
    maxLines = std::max(1, maxLines);
    const int lines = layOut(text, base, width)->lineCount();
    const int step = int(std::lround(kFontPixels * kLineHeight));
    const int shown = expanded ? lines : std::min(lines, maxLines);
    return shown * step + (lines > maxLines ? step + 4 : 0);
}

// The cache is keyed by width alone. That is enough because the text is fixed at construction and
// changeEvent drops the layout when the font changes. The reference lasts until a call with
// another width.
const QTextLayout &ExpandableMomentText::_layout(int width) const
{
    if (_laid && _laidWidth == width)
        return *_laid;
    _laid = layOut(_text, font(), width);
    _laidWidth = width;
    return *_laid;
}

int ExpandableMomentText::lineCount(int width) const
{
    return _text.isEmpty() ? 0 : _layout(width).lineCount();
}

bool ExpandableMomentText::hasToggle() const
{
    return lineCount(width()) > _maxLines;
}

QString ExpandableMomentText::toggleText() const
{
    if (!hasToggle())
        return {};
    return _expanded ? QStringLiteral("收起") : QStringLiteral("全文");
}

int ExpandableMomentText::_shownLines(int width) const
{
    const int lines = lineCount(width);
    return _expanded ? lines : std::min(lines, _maxLines);
}

// The toggle sits directly under the shown lines, so its place moves when the text opens or folds.
QRect ExpandableMomentText::toggleRect() const
{
    if (!hasToggle())
        return {};
    const int top = _shownLines(width()) * _lineStep();
    const int w = QFontMetrics(_toggleFont()).horizontalAdvance(toggleText()) + 8;
    return QRect(0, top, w, _toggleHeight());
}

int ExpandableMomentText::heightForWidth(int width) const
{
    return heightFor(_text, font(), width, _maxLines, _expanded);
}

QSize ExpandableMomentText::sizeHint() const
{
    const int w = width() > 0 ? width() : 300;
    return {w, heightForWidth(w)};
}

void ExpandableMomentText::setExpanded(bool expanded)
{
    // An unchanged value emits nothing, so a host may write the state back from its own slot
    // without a loop.
    if (_expanded == expanded)
        return;
    _expanded = expanded;
    updateGeometry();
    update();
    // Emitted last, so a receiver that asks for the height already gets the new one.
    emit expandedChanged(_expanded);
}

void ExpandableMomentText::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && toggleRect().contains(event->position().toPoint()))
        setExpanded(!_expanded);
}

void ExpandableMomentText::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The layout was built with the old font, so its line breaks no longer hold.
        _laid.reset();
        _laidWidth = -1;
        updateGeometry();
    }
}

void ExpandableMomentText::paintEvent(QPaintEvent *)
{
    if (_text.isEmpty())
        return;
    QPainter p(this);
    const AppTheme &theme = themeOf(this);
    p.setPen(theme.largeBodyColor);
    p.setFont(_textFont());
    const QTextLayout &layout = _layout(width());
    const int lines = layout.lineCount();
    const int shown = _shownLines(width());
    const int step = _lineStep();
    for (int i = 0; i < shown; ++i) {
        const QTextLine line = layout.lineAt(i);
        const qreal top = i * step + (step - line.height()) / 2;
        if (i == shown - 1 && shown < lines) {
            // The last folded line ends in an ellipsis over what follows.
            QString rest = layout.text().mid(line.textStart());
            // The rest is drawn as a single line, so breaks in it become spaces.
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            const QString elided = QFontMetrics(_textFont()).elidedText(rest, Qt::ElideRight, width());
            p.drawText(QRectF(0, top, width(), line.height()), Qt::AlignLeft | Qt::AlignVCenter, elided);
        } else {
            // layOut() never positions its lines, so each one sits at y 0 and the whole offset is
            // given here.
            line.draw(&p, QPointF(0, top));
        }
    }
    if (lines > _maxLines) {
        p.setFont(_toggleFont());
        QColor muted = theme.primaryColor;
        muted.setAlphaF(0.8);
        p.setPen(muted);
        p.drawText(toggleRect(), Qt::AlignLeft | Qt::AlignVCenter, toggleText());
    }
}
