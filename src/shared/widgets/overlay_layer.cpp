/*
 * Shows dialogs, popovers, sheets and covers as child widgets stacked over a window's pages. Each
 * show function builds an entry, gives it a size or rectangle where its kind needs one, and passes
 * it to add(), which brings the layer up and starts the transition. relayout() works out where the
 * card rests, and applyProgress() derives the card's current geometry and mask from that and the
 * progress. Closing emits closed() and defers deletion; the layer drops the entry on a later event
 * loop turn and hides once none remain.
 */
#include "shared/widgets/overlay_layer.h"

#include "core/common/signal_wait.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// One flag for the whole process, read as an entry is added, so changing it leaves running
// transitions alone.
bool &animationsFlag()
{
    static bool enabled = true;
    return enabled;
}

constexpr int kSheetRadius = 16;
} // namespace

OverlayEntry::OverlayEntry(Kind kind, QWidget *content, const Options &options, OverlayLayer *layer)
    : QWidget(layer)
    , _kind(kind)
    , _content(content)
    , _card(new QWidget(this))
    , _options(options)
{
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(options.barrierLabel);
    _card->setObjectName(QStringLiteral("overlayCard"));
    _card->setAutoFillBackground(true);
    auto *box = new QVBoxLayout(_card);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    // The layout reparents the content into the card, so it is destroyed with the entry; null
    // content leaves an empty card.
    if (content)
        box->addWidget(content);

    _transition.setStartValue(0.0);
    _transition.setEndValue(1.0);
    _transition.setDuration(std::max(1, options.transitionMs));
    _transition.setEasingCurve(QEasingCurve::OutCubic);
    connect(&_transition, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _progress = v.toReal();
        applyProgress();
    });
}

OverlayEntry::~OverlayEntry()
{
    // Whoever awaits the result must not wait for ever.
    if (!_closed) {
        _closed = true;
        emit closed(QVariant());
    }
}

void OverlayEntry::close(const QVariant &result)
{
    if (_closed)
        return;
    // Set before the signal, so a slot that calls close() or pop() again returns at once, and the
    // destructor does not emit a second time.
    _closed = true;
    _result = result;
    _transition.stop();
    hide();
    emit closed(result);
    // Deferred because close() can run inside an event handler of this entry or of its content,
    // which must return before the objects go.
    deleteLater();
}

QCoro::Task<QVariant> OverlayEntry::result()
{
    // Asked after closing, the signal has already passed and waiting would never end, so the
    // stored result is given.
    if (_closed)
        co_return _result;
    co_return (co_await waitForSignal(this, &OverlayEntry::closed)).value_or(QVariant());
}

// Only dialogs and popovers use the rectangle; sheets and covers ignore it in relayout(). A dialog
// given one is no longer centred.
void OverlayEntry::setCardRect(const QRect &rect)
{
    _centred = false;
    _fixedRect = rect;
    relayout();
}

// Centres a popover too, replacing its fixed rectangle. A sheet takes just the height, and a cover
// ignores the size.
void OverlayEntry::setCardSize(const QSize &size)
{
    _centred = true;
    _size = size;
    relayout();
}

void OverlayEntry::relayout()
{
    const QRect area = rect();
    switch (_kind) {
    case Kind::cover:
        _target = area;
        break;
    case Kind::sheet: {
        const int h = std::min(_size.height(), area.height());
        _target = QRect(0, area.height() - h, area.width(), h);
        break;
    }
    case Kind::dialog:
    case Kind::popover:
        if (_centred) {
            // Shrunk to the window before centring: a 400x300 card in a 360x640 window becomes
            // 360x300 at (0, 170).
            const QSize s(std::min(_size.width(), area.width()), std::min(_size.height(), area.height()));
            _target = QRect(QPoint((area.width() - s.width()) / 2, (area.height() - s.height()) / 2), s);
        } else {
            _target = _fixedRect;
        }
        break;
    }
    applyProgress();
}

void OverlayEntry::applyProgress()
{
    // Interpolates from startScale to 1: with 0.9 and progress 0.5 the scale is 0.95, so a 400x200
    // target is drawn at about 380x190 around the same centre.
    const qreal scale = _options.startScale + (1.0 - _options.startScale) * _progress;
    QRect r = _target;
    if (scale < 1.0) {
        const QSizeF s = QSizeF(_target.size()) * scale;
        r = QRectF(QPointF(_target.center()) - QPointF(s.width() / 2, s.height() / 2), s).toRect();
    }
    _card->setGeometry(r);
    // The card clips its content to its rounded corners.
    const int radius = _kind == Kind::cover ? 0 : (_kind == Kind::sheet ? kSheetRadius : _options.cornerRadius);
    if (radius > 0 && !r.isEmpty()) {
        QPainterPath path;
        // Winding, so the sheet's square lower part adds to the rounded card instead of cancelling it.
        path.setFillRule(Qt::WindingFill);
        path.addRoundedRect(QRectF(0, 0, r.width(), r.height()), radius, radius);
        if (_kind == Kind::sheet)
            path.addRect(QRectF(0, radius, r.width(), r.height() - radius));
        // The mask is in the card's own coordinates and follows its current size, so it is rebuilt
        // at each transition step.
        _card->setMask(QRegion(path.simplified().toFillPolygon().toPolygon()));
    } else {
        _card->clearMask();
    }
    update();
}

void OverlayEntry::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor barrier = _options.barrierColor;
    // Scaled on a copy, so the configured colour stays intact: alpha 138 at progress 0.5 paints as
    // 69.
    barrier.setAlphaF(barrier.alphaF() * _progress);
    if (barrier.alpha() > 0)
        p.fillRect(rect(), barrier);
    if (_options.shadow && _kind != Kind::cover) {
        const QRect card = _card->geometry();
        // Eight translucent outlines, each a pixel larger, overlap most near the card, so the
        // shadow fades outwards. The vertical offset of 3 pushes it downwards.
        for (int i = 1; i <= 8; ++i) {
            QColor c(0, 0, 0, int(6 * _progress));
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawRoundedRect(QRectF(card).adjusted(-i, -i + 3, i, i + 3), _options.cornerRadius + i,
                              _options.cornerRadius + i);
        }
    }
}

void OverlayEntry::mousePressEvent(QMouseEvent *event)
{
    // Accepted even when nothing closes, so the press does not propagate to the widgets below.
    // Presses the card's content ignores also arrive here, hence the geometry test.
    event->accept();
    if (_options.barrierDismissible && _kind != Kind::cover && !_card->geometry().contains(event->position().toPoint()))
        close();
}

void OverlayEntry::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && _options.barrierDismissible && _kind != Kind::cover) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OverlayEntry::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

OverlayLayer::OverlayLayer(QWidget *window)
    : QWidget(window)
{
    // find() looks the layer up by this name among the window's direct children; the two strings
    // must match, or of() would create a new layer on each call.
    setObjectName(QStringLiteral("overlayLayer"));
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(window->rect());
    window->installEventFilter(this);
    hide();
}

OverlayLayer::~OverlayLayer()
{
    // The entries go with the layer's children, after its members.
    for (const auto &e : _entries) {
        if (e)
            disconnect(e, nullptr, this, nullptr);
    }
}

OverlayLayer *OverlayLayer::find(const QWidget *context)
{
    if (!context)
        return nullptr;
    const QWidget *window = context->window();
    return window ? window->findChild<OverlayLayer *>(QStringLiteral("overlayLayer"), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

OverlayLayer *OverlayLayer::of(QWidget *context)
{
    if (!context)
        return nullptr;
    if (OverlayLayer *existing = find(context))
        return existing;
    return new OverlayLayer(context->window());
}

OverlayEntry *OverlayLayer::add(OverlayEntry *entry)
{
    _entries.append(entry);
    // Queued: while destroyed() is emitted the entry is only a QWidget any more, and looking
    // at it as an OverlayEntry is undefined; on the next turn its pointer reads null.
    connect(entry, &QObject::destroyed, this, &OverlayLayer::onEntryGone, Qt::QueuedConnection);
    connect(entry, &OverlayEntry::closed, this, &OverlayLayer::onEntryGone, Qt::QueuedConnection);
    setGeometry(parentWidget()->rect());
    // Sized before it is shown; the resize event runs relayout(), which is why the show functions
    // set _size or _fixedRect before calling add().
    entry->setGeometry(rect());
    show();
    raise();
    entry->show();
    entry->raise();
    // Focus lets the entry receive Escape; keys that a focused child ignores propagate up to it as
    // well.
    entry->setFocus();
    if (animationsFlag() && entry->options().transitionMs > 0) {
        entry->_transition.start();
    } else {
        // Without a transition no valueChanged arrives, so the final state is applied by hand.
        entry->_progress = 1.0;
        entry->applyProgress();
    }
    return entry;
}

OverlayEntry *OverlayLayer::showDialog(QWidget *content, QSize size, const Options &options)
{
    auto *entry = new OverlayEntry(OverlayEntry::Kind::dialog, content, options, this);
    entry->_size = size;
    return add(entry);
}

OverlayEntry *OverlayLayer::showPopover(QWidget *content, QRect geometry, const Options &options)
{
    auto *entry = new OverlayEntry(OverlayEntry::Kind::popover, content, options, this);
    entry->_centred = false;
    entry->_fixedRect = geometry;
    return add(entry);
}

OverlayEntry *OverlayLayer::showSheet(QWidget *content, int height, const Options &options)
{
    auto *entry = new OverlayEntry(OverlayEntry::Kind::sheet, content, options, this);
    entry->_size = QSize(0, height);
    return add(entry);
}

OverlayEntry *OverlayLayer::showCover(QWidget *content, const Options &options)
{
    Options o = options;
    o.barrierDismissible = false;
    auto *entry = new OverlayEntry(OverlayEntry::Kind::cover, content, o, this);
    return add(entry);
}

QList<OverlayEntry *> OverlayLayer::entries() const
{
    QList<OverlayEntry *> out;
    for (const auto &e : _entries) {
        // A closed entry stays in the list until the queued onEntryGone() runs, so it is filtered
        // out here.
        if (e && !e->isClosed())
            out.append(e);
    }
    return out;
}

OverlayEntry *OverlayLayer::topEntry() const
{
    const auto all = entries();
    return all.isEmpty() ? nullptr : all.last();
}

void OverlayLayer::dismissAll()
{
    // Works on a copy, topmost first, so entries added by a closed() handler are not dismissed.
    const auto all = entries();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        (*it)->close();
}

void OverlayLayer::setAnimationsEnabled(bool enabled)
{
    animationsFlag() = enabled;
}

bool OverlayLayer::animationsEnabled()
{
    return animationsFlag();
}

bool OverlayLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        for (const auto &e : _entries) {
            if (e)
                e->setGeometry(rect());
        }
    }
    return QWidget::eventFilter(watched, event);
}

void OverlayLayer::onEntryGone()
{
    // Runs for both closed() and destroyed(); the second call finds nothing left to remove and is
    // harmless.
    _entries.removeIf([](const QPointer<OverlayEntry> &e) { return !e || e->isClosed(); });
    if (_entries.isEmpty())
        hide();
}
