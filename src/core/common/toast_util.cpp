/*
 * Shows one message at a time as a pill at the top of the attached window. ToastUtil::show asks
 * navigatorKey for that window, removes the toast on display, then creates a ToastWidget as the
 * window's child and records it in current(). The widget lays out its text, drives its own entry
 * animation from Clock and follows window resizes; a tap or a lifetime timer leads to
 * ToastUtil::remove. NavigatorKey also relays navigation requests to handlers set from outside,
 * and refuses them until both a window and the matching handler are present.
 */
#include "core/common/toast_util.h"

#include "core/common/debug_print.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QTextOption>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <exception>

// ---- NavigatorKey ----------------------------------------------------------

void NavigatorKey::attach(QWidget *window)
{
    _context = window;
}

void NavigatorKey::detach()
{
    _context.clear();
}

QWidget *NavigatorKey::currentContext() const
{
    return _context.data();
}

void NavigatorKey::setGoHandler(GoHandler handler)
{
    _go = std::move(handler);
}

// True means that the handler was called, not that the location was reached.
bool NavigatorKey::go(const QString &location) const
{
    if (!_context || !_go)
        return false;
    _go(location);
    return true;
}

void NavigatorKey::setPushHandler(PushHandler handler)
{
    _push = std::move(handler);
}

bool NavigatorKey::push(const QString &location) const
{
    if (!_context || !_push)
        return false;
    _push(location);
    return true;
}

void NavigatorKey::setPopHandler(PopHandler handler)
{
    _pop = std::move(handler);
}

// Unlike go and push, this passes on the handler's own answer.
bool NavigatorKey::maybePop() const
{
    if (!_context || !_pop)
        return false;
    return _pop();
}

bool NavigatorKey::popIfOn(const QString &path) const
{
    // Query and fragment are ignored, so "/chat?id=5" counts as being on "/chat".
    return QUrl(currentLocation()).path() == path && maybePop();
}

void NavigatorKey::setLocationReader(LocationReader reader)
{
    _location = std::move(reader);
}

QString NavigatorKey::currentLocation() const
{
    if (!_context || !_location)
        return {};
    return _location();
}

// ---- ToastWidget -----------------------------------------------------------

namespace {

QEasingCurve cubicBezier(QPointF c1, QPointF c2)
{
    // The curve starts at (0, 0) by itself; the segment added here ends it at (1, 1).
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1.0, 1.0));
    return curve;
}

// QTextLayout only breaks on the Unicode line separator, not on '\n'.
QString withLineSeparators(QString text)
{
    // The pair goes first; replaced one by one, "\r\n" would give two line breaks.
    text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    text.replace(QLatin1Char('\r'), QChar::LineSeparator);
    return text;
}

} // namespace

ToastWidget::ToastWidget(const QString &message, bool isDark, DismissCallback onDismiss, QWidget *window)
    : QWidget(window)
    , _message(message)
    , _isDark(isDark)
    , _onDismiss(std::move(onDismiss))
    , _font(toastFont(window ? window->font() : QFont()))
    , _layout(withLineSeparators(message), _font)
    // The usual ease-out and ease-out-back cubic Béziers; the latter overshoots a little.
    , _fadeCurve(cubicBezier(QPointF(0.0, 0.0), QPointF(0.58, 1.0)))
    , _slideCurve(cubicBezier(QPointF(0.175, 0.885), QPointF(0.32, 1.275)))
    , _shownAt(Clock::current().elapsed())
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);

    // The only graphics effect; the fade is painter opacity, which the shadow follows.
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, qRound(0.26 * 255)));
    shadow->setOffset(0, 4);
    shadow->setBlurRadius(10);
    setGraphicsEffect(shadow);

    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    _layout.setTextOption(option);
    _layout.setCacheEnabled(true);

    // The window's events tell the toast when to lay itself out again and when to come back to the
    // top.
    if (window)
        window->installEventFilter(this);

    // The entry animation moves the toast relative to the resting rectangle, so that must be
    // computed first.
    relayout();
    advanceEntry();
}

QColor ToastWidget::pillColorFor(bool isDark)
{
    // The leading 0xEE is the alpha, about 93 percent; fromRgba keeps it, where the plain QRgb
    // constructor would make the colour opaque.
    return QColor::fromRgba(isDark ? 0xEE2C2C2Eu : 0xEE1C1C1Eu);
}

QFont ToastWidget::toastFont(const QFont &base)
{
    QFont font = base;
    font.setPixelSize(kFontPixelSize);
    font.setWeight(QFont::Medium);
    return font;
}

qreal ToastWidget::opacity() const
{
    return std::clamp(_fadeCurve.valueForProgress(_progress), 0.0, 1.0);
}

bool ToastWidget::isEntryFinished() const
{
    return _progress >= 1.0;
}

void ToastWidget::advanceEntry()
{
    using std::chrono::milliseconds;
    // Progress follows the time passed rather than a count of frames, so a late frame skips ahead
    // and does not lengthen the animation.
    const milliseconds shown = Clock::current().elapsed() - _shownAt;
    const milliseconds left = milliseconds(kEntryMs) - shown;
    _progress = std::clamp(double(shown.count()) / kEntryMs, 0.0, 1.0);
    applyEntryOffset();
    update();
    if (left <= milliseconds(0)) {
        _frame.reset();
        return;
    }
    // The last frame lands on the end exactly.
    _frame = Clock::current().singleShot(std::min(milliseconds(kFrameMs), left), [this]() { advanceEntry(); });
}

void ToastWidget::relayout()
{
    QWidget *window = parentWidget();
    if (!window)
        return;

    // The band is the window's width less both side margins, held at zero for a window narrower
    // than those.
    const int band = std::max(0, window->width() - 2 * kSideMargin);
    const qreal maxTextWidth = std::max(0, band - 2 * kPaddingH);

    _layout.beginLayout();
    qreal y = 0;
    qreal widest = 0;
    // createLine gives an invalid line once the text is used up, which ends the loop. Each line
    // needs its width set before its height can be read.
    for (QTextLine line = _layout.createLine(); line.isValid(); line = _layout.createLine()) {
        line.setLineWidth(maxTextWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    _layout.endLayout();

    // Rounded up so that a fractional width does not cut the last glyph, yet kept within the width
    // the lines were broken at.
    const int textWidth = std::min(static_cast<int>(std::ceil(widest)), static_cast<int>(maxTextWidth));
    const int pillWidth = std::min(textWidth + 2 * kPaddingH, band);
    const int pillHeight = static_cast<int>(std::ceil(y)) + 2 * kPaddingV;

    // Centre each line inside the text area.
    for (int i = 0; i < _layout.lineCount(); ++i) {
        QTextLine line = _layout.lineAt(i);
        line.setPosition(QPointF((textWidth - line.naturalTextWidth()) / 2.0, line.y()));
    }

    // With a band of 300 and a pill of 200, the pill starts 50 to the right of the side margin.
    _resting = QRect(kSideMargin + (band - pillWidth) / 2, kTopMargin, pillWidth, pillHeight);
    // Applied again from the current progress, so a resize in mid-entry carries on from where the
    // slide was.
    applyEntryOffset();
    update();
}

void ToastWidget::applyEntryOffset()
{
    // Slides in from half its own height above its place.
    const qreal slide = _slideCurve.valueForProgress(_progress);
    // For a height of 40, a slide of 0 gives -20 and a slide of 1 gives 0. The overshoot, say 1.1,
    // gives +2, a moment just below the resting place.
    const int dy = qRound(-(1.0 - slide) * _resting.height() / 2.0);
    setGeometry(_resting.translated(0, dy));
}

bool ToastWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize) {
            relayout();
        } else if (event->type() == QEvent::ChildAdded) {
            // Stay above pages added while the toast is up; raise once the child is in place.
            QMetaObject::invokeMethod(this, [this] { raise(); }, Qt::QueuedConnection);
        }
    }
    // The event is observed, not consumed, so the window still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void ToastWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity());

    painter.setPen(Qt::NoPen);
    painter.setBrush(pillColor());
    painter.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);

    painter.setPen(Qt::white);
    painter.setFont(_font);
    // Line positions are relative to the text area, so the padding is added here.
    _layout.draw(&painter, QPointF(kPaddingH, kPaddingV));
}

void ToastWidget::mousePressEvent(QMouseEvent *event)
{
    _pressed = event->button() == Qt::LeftButton;
    // An ignored mouse event would go on to the window underneath; accepting it keeps the press
    // with the toast.
    event->accept();
}

void ToastWidget::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // A tap is a left press and a left release inside the toast; dragging off it before letting go
    // cancels the tap.
    const bool tapped = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    if (tapped && _onDismiss)
        _onDismiss(this);
}

// ---- ToastUtil -------------------------------------------------------------

namespace {

// A QPointer, because the window owns the toast as its child and may destroy it first; the slot
// then reads null.
QPointer<ToastWidget> &current()
{
    static QPointer<ToastWidget> toast;
    return toast;
}

} // namespace

NavigatorKey &ToastUtil::navigatorKey()
{
    static NavigatorKey key;
    return key;
}

ToastWidget *ToastUtil::currentToast()
{
    return current().data();
}

// Exceptions from showImpl are logged and end here, since one leaving a noexcept function would
// terminate the program.
void ToastUtil::show(const QString &message) noexcept
{
    try {
        showImpl(message);
    } catch (const std::exception &e) {
        debugLog(QStringLiteral("Toast"), QStringLiteral("show failed: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        debugLog(QStringLiteral("Toast"), QStringLiteral("show failed"));
    }
}

void ToastUtil::remove(ToastWidget *toast)
{
    if (!toast)
        return;
    // Hidden now; deleted once control is back in the event loop, since a tap
    // removes the toast from inside its own event handler.
    toast->hide();
    toast->deleteLater();
}

void ToastUtil::showImpl(const QString &message)
{
    QWidget *window = navigatorKey().currentContext();
    // With no window attached the message is dropped, not kept for later.
    if (!window)
        return;

    if (ToastWidget *previous = current().data()) {
        // The slot is emptied before the old toast goes, so it does not name a toast already on
        // its way out while the new one is built.
        current().clear();
        remove(previous);
    }

    // Lightness runs from 0 to 255: a white window at 255 is light, one at 40 is dark.
    const bool isDark = window->palette().color(QPalette::Window).lightness() < 128;
    auto *toast = new ToastWidget(message, isDark,
                                  [](ToastWidget *tapped) {
                                      // Cleared only if the tapped toast is still the current one,
                                      // so a newer toast keeps its place in the slot.
                                      if (current() == tapped)
                                          current().clear();
                                      remove(tapped);
                                  },
                                  window);
    current() = toast;
    toast->show();
    // A new child may lie under siblings raised earlier, so it is lifted explicitly.
    toast->raise();

    // Timers belong to the toast, so a replaced or tapped toast takes them along.
    const auto expire = [toast] {
        // Whichever timer fires first empties the slot; the other then finds no match and does
        // nothing, as does a timer of a replaced toast still awaiting deletion.
        if (current() == toast) {
            current().clear();
            remove(toast);
        }
    };
    Clock::current().singleShot(std::chrono::milliseconds(kLifetimeMs), toast, expire);
    Clock::current().singleShot(std::chrono::milliseconds(kFallbackMs), toast, expire);
}
