/*
 * Covers a window with a blurred, dimmed picture of itself and a card holding two turning rings
 * and a message. LoadingOverlay::show() removes any earlier cover, grabs the window, hands the new
 * widget to the window's OverlayLayer and keeps the returned entry in one shared slot, which
 * hide() and the state queries read. While visible, the widget filters the application's events
 * and swallows input meant for the rest of its window.
 */
#include "shared/dialogs/loading_overlay.h"

#include "core/common/toast_util.h"
#include "core/theme/app_themes.h"
#include "shared/widgets/overlay_layer.h"

#include <QApplication>
#include <QConicalGradient>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <exception>

namespace {
// QPointer clears itself when the entry is deleted, so a cover destroyed along with its window
// reads as not shown instead of leaving a dangling pointer.
QPointer<OverlayEntry> &slot()
{
    static QPointer<OverlayEntry> entry;
    return entry;
}

// The kinds of event the cover may hold back. Others, such as paint, resize and timer events, must
// pass or the window beneath would stop updating.
bool isInputEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::DragEnter:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

// A cheap, even blur: down to a tenth and back up, smoothed both ways.
QPixmap blurred(const QPixmap &source)
{
    if (source.isNull())
        return {};
    // The lower bound keeps a tiny source from shrinking to nothing: a side of 4 pixels divided by
    // 10 rounds to 0.
    const QSize small = (source.size() / 10).expandedTo(QSize(1, 1));
    return source.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .scaled(source.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
} // namespace

LoadingOverlayWidget::LoadingOverlayWidget(QString message, QPixmap backdrop, QWidget *parent)
    : QWidget(parent)
    , _message(std::move(message))
    , _backdrop(std::move(backdrop))
{
    setObjectName(QStringLiteral("loadingOverlay"));
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(_message);
    // Both rings loop endlessly over a full turn; the different durations below keep them from
    // moving in step.
    for (auto *ring : {&_outer, &_inner}) {
        ring->setStartValue(0.0);
        ring->setEndValue(360.0);
        ring->setLoopCount(-1);
        connect(ring, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    _outer.setDuration(2200);
    _inner.setDuration(1500);
    _entry.setStartValue(0.0);
    _entry.setEndValue(1.0);
    _entry.setDuration(350);
    _entry.setEasingCurve(QEasingCurve::OutBack);
    connect(&_entry, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // With animations off nothing is started: the rings rest at angle 0, and paintEvent() takes an
    // entry animation that is not running as finished, so the card appears at full size.
    if (OverlayLayer::animationsEnabled()) {
        _outer.start();
        _inner.start();
        _entry.start();
    }
    // Whatever is beneath gets nothing: not the pointer, not the keyboard, not a shortcut.
    qApp->installEventFilter(this);
}

QRect LoadingOverlayWidget::cardRect() const
{
    return QRect((width() - kCardSize) / 2, (height() - kCardSize) / 2, kCardSize, kCardSize);
}

// Installed on the application, so it sees events for all objects in the main thread before they
// do; returning true drops the event.
bool LoadingOverlayWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (!isVisible() || !isInputEvent(event->type()))
        return false;
    QWidget *covered = window();
    // A shortcut event is sent to the shortcut's or action's object, which need not be a widget,
    // so the active window decides instead of the target.
    if (event->type() == QEvent::Shortcut)
        return QApplication::activeWindow() == covered;
    auto *target = qobject_cast<QWidget *>(watched);
    // Other windows stay usable. A QWindow receiving the raw event is no widget and passes too;
    // the event is checked again when it is delivered to a widget.
    if (!target || target->window() != covered)
        return false;
    // The cover itself (and its entry, which it fills) may see the event; it does nothing with it.
    const QWidget *entry = parentWidget() ? parentWidget()->parentWidget() : nullptr;
    if (target == this || isAncestorOf(target) || target == entry || target == parentWidget())
        return false;
    // The cover's ancestors, up to the window itself, also pass. What remains is siblings and
    // their children, such as a button under the cover.
    if (target->isAncestorOf(this))
        return false;
    return true;
}

void LoadingOverlayWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkMode(this);
    if (!_backdrop.isNull())
        p.drawPixmap(rect(), _backdrop);
    // Backdrop and dimming are painted before the opacity and scale are set, so they stand at full
    // strength at once while only the card fades and grows in.
    p.fillRect(rect(), dark ? QColor(0, 0, 0, 0x99) : QColor(0, 0, 0, 0x59));

    // The OutBack curve runs past 1 before settling, so the card briefly overshoots: t = 0 gives
    // scale 0.75, t = 1.1 gives 1.025. Opacity has no such headroom and is clamped.
    const qreal t = _entry.state() == QAbstractAnimation::Running ? _entry.currentValue().toReal() : 1.0;
    const qreal scale = 0.75 + 0.25 * t;
    p.save();
    p.setOpacity(std::clamp(t, 0.0, 1.0));
    const QRectF card = cardRect();
    // Moving the centre to the origin and back makes the card scale about its middle rather than
    // the widget's corner.
    p.translate(card.center());
    p.scale(scale, scale);
    p.translate(-card.center());
    QPainterPath box;
    box.addRoundedRect(card, 20, 20);
    QColor cardFill = themeOf(this).dialog.card;
    cardFill.setAlpha(dark ? 0xF0 : 0xF2);
    p.fillPath(box, cardFill);

    const QList<QColor> accent = AppThemes::accentGradient();
    const QPointF centre(card.center().x(), card.top() + 18 + kSpinnerSize / 2.0);
    const QRectF outer(centre - QPointF(kSpinnerSize / 2.0, kSpinnerSize / 2.0), QSizeF(kSpinnerSize, kSpinnerSize));
    const QRectF inner(centre - QPointF(kInnerRingSize / 2.0, kInnerRingSize / 2.0),
                       QSizeF(kInnerRingSize, kInnerRingSize));
    // A pen is centred on its path, so a 5 wide stroke reaches 2.5 outwards; the inset of 3 keeps
    // it within the box. The inner angle is negated to turn that ring the opposite way.
    paintRing(p, outer.adjusted(3, 3, -3, -3), _outer.currentValue().toReal(), 243, accent.value(0), accent.value(2), 5);
    paintRing(p, inner.adjusted(3, 3, -3, -3), -_inner.currentValue().toReal(), 162, accent.value(2), accent.value(1),
              4);
    p.setPen(Qt::NoPen);
    p.setBrush(accent.value(1));
    p.drawEllipse(centre, 4, 4);

    QFont f = font();
    f.setPixelSize(13);
    p.setFont(f);
    p.setPen(dark ? QColor(0xE6, 0xE8, 0xF0) : QColor(0x33, 0x37, 0x44));
    const QRectF text(card.left() + 8, outer.bottom() + 8, card.width() - 16, card.bottom() - outer.bottom() - 14);
    p.drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
               p.fontMetrics().elidedText(_message, Qt::ElideRight, int(text.width())));
    p.restore();
}

void LoadingOverlayWidget::paintRing(QPainter &p, const QRectF &box, qreal angle, qreal span, const QColor &from,
                                     const QColor &to, qreal width)
{
    QColor track = from;
    track.setAlpha(0x26);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(track, width));
    p.drawEllipse(box);
    // Qt counts angles counter-clockwise; the rings turn clockwise for a positive angle.
    QConicalGradient g(box.center(), -angle);
    // Arc and gradient share the start angle, so the colour runs from "to" at the start to "from"
    // at the arc's end, 243 / 360 = 0.675 for the outer ring. The last stop repeats "to" because
    // the round cap at the start reaches back behind angle 0, where the gradient reads its end.
    g.setColorAt(0.0, to);
    g.setColorAt(span / 360.0, from);
    g.setColorAt(1.0, to);
    p.setPen(QPen(QBrush(g), width, Qt::SolidLine, Qt::RoundCap));
    // drawArc() takes sixteenths of a degree, so a span of 243 becomes 3888.
    p.drawArc(box, int(-angle * 16), int(span * 16));
}

void LoadingOverlay::show(const QString &message, QWidget *context) noexcept
{
    try {
        // Done before the host is looked up, so the earlier cover goes even when no new one can be
        // shown.
        hide();
        QWidget *host = context ? context : ToastUtil::navigatorKey().currentContext();
        if (!host)
            return;
        OverlayLayer *layer = OverlayLayer::of(host);
        if (!layer)
            return;
        QWidget *window = host->window();
        // The window is grabbed before the new cover is added, so the picture does not contain it.
        auto *content = new LoadingOverlayWidget(message, blurred(window->grab()));
        OverlayLayer::Options options;
        // The widget paints its own dimming and runs its own entry animation, so the layer's
        // barrier colour and transition are switched off.
        options.barrierColor = Qt::transparent;
        options.barrierLabel = message;
        options.transitionMs = 0;
        options.shadow = false;
        slot() = layer->showCover(content, options);
        // Takes the keyboard focus away from the field or button beneath.
        content->setFocus(Qt::OtherFocusReason);
    } catch (...) {
        slot() = nullptr;
    }
}

void LoadingOverlay::hide() noexcept
{
    QPointer<OverlayEntry> entry = slot();
    // Emptied before close(), so code that runs during closing sees no cover and a nested hide()
    // returns at once.
    slot() = nullptr;
    if (!entry)
        return;
    try {
        entry->close();
    } catch (...) {
        // The slot is empty already; a cover that failed to go is gone with its window.
    }
}

bool LoadingOverlay::isShown()
{
    // A closed entry may still exist for a while, so a non-null slot alone is not enough.
    return !slot().isNull() && !slot()->isClosed();
}

OverlayEntry *LoadingOverlay::current()
{
    return isShown() ? slot().data() : nullptr;
}

QString LoadingOverlay::currentMessage()
{
    const OverlayEntry *entry = current();
    const auto *content = entry ? qobject_cast<const LoadingOverlayWidget *>(entry->content()) : nullptr;
    return content ? content->message() : QString();
}
