/*
 * Shows an active call either as a layer over the whole window or as a small draggable card,
 * depending on the controller's minimised flag. CallOverlayWrapper::rebuild() reads that flag and
 * the window size, shows one of the two and hides the other; it runs at construction and on window
 * resizes. The card's own rebuild() also reruns when a video stream changes. Gestures only call
 * the controller, so a new mode or card position shows up at a later rebuild().
 */
#include "shared/widgets/call_pip_overlay.h"

#include "core/theme/app_icon.h"
#include "core/webrtc/video_renderer.h"
#include "shared/navigation/responsive_util.h"
#include "shared/utils/time_util.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/video_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QColor kCardColor(0x1C, 0x1C, 0x1E);
const QColor kConnectedDot(0x34, 0xC7, 0x59);
const QColor kCallingDot(0xFF, 0x9F, 0x0A);
const QColor kHangupRed(0xFF, 0x3B, 0x30);

// A widget mask is made of whole pixels, so the curve is flattened to an integer polygon and its
// edge is not antialiased.
QRegion roundedRegion(QSize size, int radius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

// Stacks translucent boxes, each a pixel larger on every side than the last and all shifted 3
// pixels down. Close to the box they overlap and add up, further out fewer reach, which gives the
// fade. The painter is left without a pen and with this brush, so a caller that draws on must set
// its own.
void paintShadow(QPainter &p, const QRectF &box, qreal radius, int depth)
{
    p.setPen(Qt::NoPen);
    for (int i = 1; i <= depth; ++i) {
        p.setBrush(QColor(0, 0, 0, 10));
        p.drawRoundedRect(box.adjusted(-i, -i + 3, i, i + 3), radius + i, radius + i);
    }
}

// A red disc with the hang-up glyph.
class HangupButton final : public QAbstractButton {
public:
    HangupButton(int diameter, QWidget *parent)
        : QAbstractButton(parent)
        , _diameter(diameter)
    {
        // CallFloatingCard::rebuild() compares the button's width with the wanted diameter, so the
        // two must stay equal.
        setFixedSize(diameter, diameter);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("挂断"));
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? kHangupRed.darker(120) : kHangupRed);
        p.drawEllipse(rect());
        const qreal glyph = _diameter * 0.6;
        // In a 28 pixel disc the glyph is 16.8 wide with 5.6 on each side.
        AppIcon::paint(p, QStringLiteral("call_end"),
                       QRectF((_diameter - glyph) / 2, (_diameter - glyph) / 2, glyph, glyph), Qt::white);
    }

private:
    int _diameter;
};

// What the card draws over its video or avatar: the darkening, the status dot and the texts.
// It takes no input, so presses reach the card.
class CardFace final : public QWidget {
public:
    // The face is a child widget of its own because whatever the card paints itself lies beneath
    // its children, video and avatar included.
    explicit CardFace(CallFloatingCard *card)
        : QWidget(card)
        , _card(card)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QFont font = this->font();
        if (_card->layout() == CallFloatingCard::Layout::video) {
            QLinearGradient shade(0, 0, 0, height());
            shade.setColorAt(0, QColor(0, 0, 0, 0x1A));
            shade.setColorAt(1, QColor(0, 0, 0, 0xA0));
            QPainterPath clip;
            // The radius must match the one placeChildren() gives the video's mask, or the shade
            // would stick out at the corners.
            clip.addRoundedRect(QRectF(rect()), 16, 16);
            p.fillPath(clip, shade);
            font.setPixelSize(11);
            p.setFont(font);
            const QFontMetrics fm(font);
            const QString status = _card->statusText();
            const int statusWidth = fm.horizontalAdvance(status);
            const QRect line(8, height() - 8 - fm.height(), width() - 16, fm.height());
            p.setPen(QColor(255, 255, 255, 0xCC));
            p.drawText(line, Qt::AlignRight | Qt::AlignVCenter, status);
            p.setPen(Qt::white);
            // The status keeps its full width and the name takes the rest: on a 104 pixel line a
            // status of 30 leaves 104 - 30 - 6 = 68. The lower bound keeps the width from going
            // negative.
            const QString name = fm.elidedText(_card->nameText(), Qt::ElideRight,
                                               std::max(0, line.width() - statusWidth - 6));
            p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, name);
            return;
        }
        // Voice: the dot sits on the avatar's lower right, the texts between avatar and button.
        const QRect avatar(10, (height() - 38) / 2, 38, 38);
        p.setPen(QPen(kCardColor, 1.5));
        p.setBrush(_card->dotColor());
        // QRect::right() is the last pixel inside, 47 here, so the dot runs from 38.5 to 48.5 and
        // just passes the avatar's edge at 48. The outline in the card's colour sets it apart from
        // the picture.
        p.drawEllipse(QRectF(avatar.right() - 8.5, avatar.bottom() - 8.5, 10, 10));
        const int left = avatar.right() + 1 + 8;
        // On a 170 pixel card the texts start at 56 and get 170 - 56 - 6 - 32 - 12 = 64 pixels.
        // The 32 is the button and the 12 its right margin, both fixed again in rebuild() and
        // placeChildren().
        const QRect texts(left, 0, width() - left - 6 - 32 - 12, height());
        font.setPixelSize(12);
        font.setWeight(QFont::Medium);
        QFontMetrics fm(font);
        p.setFont(font);
        p.setPen(Qt::white);
        const int nameHeight = fm.height();
        QFont small = this->font();
        small.setPixelSize(10);
        const QFontMetrics sm(small);
        // Centres both lines, with their 2 pixel gap, as one block.
        const int top = (height() - nameHeight - 2 - sm.height()) / 2;
        p.drawText(QRect(texts.left(), top, texts.width(), nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(_card->nameText(), Qt::ElideRight, texts.width()));
        p.setFont(small);
        p.setPen(QColor(255, 255, 255, 0xB3));
        p.drawText(QRect(texts.left(), top + nameHeight + 2, texts.width(), sm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, sm.elidedText(_card->statusText(), Qt::ElideRight, texts.width()));
    }

private:
    CallFloatingCard *_card;
};

} // namespace

// ------------------------------------------------------------------ floating card

CallFloatingCard::CallFloatingCard(CallPipController &controller, QWidget *window)
    : QWidget(window)
    , _controller(controller)
    , _video(new VideoView(this))
    , _face(new CardFace(this))
    , _hangup(nullptr)
{
    setObjectName(QStringLiteral("callFloatingCard"));
    setAccessibleName(QStringLiteral("通话"));
    // Lets presses on the video reach the card, which needs them for dragging and maximising.
    _video->setAttribute(Qt::WA_TransparentForMouseEvents);
    _video->hide();
    // Stays hidden until the layer shows it. The avatar and the button do not exist before the
    // first rebuild(), and placeChildren() needs both.
    hide();
}

QColor CallFloatingCard::dotColor() const
{
    return _connected ? kConnectedDot : kCallingDot;
}

QRect CallFloatingCard::cardRect() const
{
    // Undoes the outward adjustment that rebuild() applies when it sets the geometry.
    return geometry().adjusted(kShadow, kShadow, -kShadow, -kShadow);
}

QPoint CallFloatingCard::drawnPosition(QPointF stored, QSize card, QSize window, int topInset)
{
    // In a window 400 wide a 120 wide card may go up to x = 280, so a stored 350 is drawn at 280.
    // The outer max() keeps the upper bound from dropping below the lower one, which std::clamp
    // does not allow; a window smaller than the card pins it to the left or to the top inset.
    const int maxX = std::max(0, window.width() - card.width());
    const int maxY = std::max(topInset, window.height() - card.height());
    return {std::clamp(qRound(stored.x()), 0, maxX), std::clamp(qRound(stored.y()), topInset, maxY)};
}

// Derives layout, texts, picture source and children from the controller's state before placing
// anything: placeChildren() reads _layout, _size and _shows and uses the avatar and the button
// without a null check.
void CallFloatingCard::rebuild(QSize window)
{
    const CallPipState &s = _controller.pipState();
    _layout = s.mode == QLatin1String("video") || s.isGroupCall ? Layout::video : Layout::voice;
    _size = _layout == Layout::video ? kVideoSize : kVoiceSize;
    _connected = s.isConnected;
    const QString duration = CallOverlayWrapper::_formatDuration(s.callSeconds);
    if (_layout == Layout::video) {
        _name = s.targetName.isEmpty() ? QStringLiteral("通话中") : s.targetName;
        _status = _connected ? duration : QStringLiteral("呼叫");
    } else {
        _name = s.targetName.isEmpty() ? QStringLiteral("语音通话") : s.targetName;
        _status = _connected ? duration : QStringLiteral("呼叫中...");
    }

    // A stream that starts or ends changes what the video card shows.
    disconnect(_remoteStream);
    // Dropping the previous pass's connections keeps a renderer from being connected twice and
    // stops a replaced one from triggering rebuilds.
    disconnect(_localStream);
    // Asks for the window's size when the signal arrives instead of capturing it, since the window
    // may have been resized by then.
    const auto again = [this]() {
        if (parentWidget())
            rebuild(parentWidget()->size());
    };
    if (s.remoteRenderer)
        _remoteStream = connect(s.remoteRenderer.get(), &webrtc::VideoRenderer::streamChanged, this, again);
    if (s.localRenderer)
        _localStream = connect(s.localRenderer.get(), &webrtc::VideoRenderer::streamChanged, this, again);

    // The avatar is the fallback: the voice layout keeps it even if a renderer has a stream, and
    // the video layout does when there is no remote stream and the own camera is off or has none.
    _shows = Shows::avatar;
    if (_layout == Layout::video) {
        if (s.remoteRenderer && s.remoteRenderer->hasStream())
            _shows = Shows::remoteVideo;
        else if (s.localRenderer && s.localRenderer->hasStream() && !s.isCameraOff)
            _shows = Shows::localVideo;
    }
    _video->setRenderer(_shows == Shows::remoteVideo  ? s.remoteRenderer
                        : _shows == Shows::localVideo ? s.localRenderer
                                                      : nullptr);

    const int avatarSize = _layout == Layout::video ? 48 : 38;
    // The widget is replaced only when something it was built from changes, so a rebuild that just
    // advances the call's seconds keeps it. Switching layout always replaces it, as 48 and 38
    // differ.
    if (!_avatar || _avatarUrl != s.targetAvatar || _avatarName != _name || _avatarSize != avatarSize) {
        delete _avatar;
        _avatar = new AvatarWidget(s.targetAvatar, QString(), s.targetName, avatarSize, this);
        _avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        _avatarUrl = s.targetAvatar;
        _avatarName = _name;
        _avatarSize = avatarSize;
    }
    const int hangupSize = _layout == Layout::video ? 28 : 32;
    // The deleted button takes its clicked connection along, so one click leads to one
    // hangupFromCard() call.
    if (!_hangup || _hangup->width() != hangupSize) {
        delete _hangup;
        _hangup = new HangupButton(hangupSize, this);
        connect(_hangup, &QAbstractButton::clicked, this, [this]() { _controller.hangupFromCard(); });
    }

    const QPoint at = drawnPosition(s.position, _size, window);
    // The widget is larger than the card by the shadow's room: a voice card drawn at (20, 100)
    // gives a widget at (12, 92) of 186 by 76.
    setGeometry(QRect(at, _size).adjusted(-kShadow, -kShadow, kShadow, kShadow));
    placeChildren();
    update();
}

void CallFloatingCard::placeChildren()
{
    // From here on coordinates are the widget's own, where the card starts at (8, 8).
    const QRect card(kShadow, kShadow, _size.width(), _size.height());
    const int radius = _layout == Layout::video ? 16 : 30;
    _video->setVisible(_shows != Shows::avatar);
    _video->setGeometry(card);
    // The rounded frame painted by the card does not clip a child widget, so the video needs its
    // own mask.
    _video->setMask(roundedRegion(card.size(), radius));
    _avatar->setVisible(_shows == Shows::avatar);
    if (_layout == Layout::video) {
        // QRect::center() rounds down, to x = 67 for a card spanning pixels 8 to 127. Subtracting
        // 23 puts the 48 pixel avatar at 44, with 36 pixels free on either side.
        _avatar->setGeometry(QRect(card.center() - QPoint(23, 23), QSize(48, 48)));
        // The + 1 makes up for right() being the last pixel inside: 127 - 6 - 28 + 1 = 94, so the
        // button ends at 122, 6 short of the edge at 128.
        _hangup->move(card.right() - 6 - _hangup->width() + 1, card.top() + 6);
    } else {
        _avatar->setGeometry(QRect(card.left() + 10, card.top() + (card.height() - 38) / 2, 38, 38));
        _hangup->move(card.right() - 12 - _hangup->width() + 1, card.top() + (card.height() - _hangup->height()) / 2);
    }
    _face->setGeometry(card);
    // The order counts: the face must cover the video and an avatar created after it, and the
    // button must come last so that the face does not darken it.
    _face->raise();
    _hangup->raise();
}

void CallFloatingCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal radius = _layout == Layout::video ? 16 : 30;
    const QRectF card(kShadow, kShadow, _size.width(), _size.height());
    paintShadow(p, card, radius, kShadow - 2);
    p.setBrush(kCardColor);
    p.setPen(QPen(QColor(255, 255, 255, 0x40), 1));
    // The half pixel inset centres the 1 pixel outline on the pixel grid, so it stays sharp and
    // within the card.
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void CallFloatingCard::mousePressEvent(QMouseEvent *event)
{
    // The event is in widget coordinates and cardRect() in the window's, hence mapToParent(). A
    // press on the shadow's strip is ignored and so passes on to the parent.
    if (event->button() != Qt::LeftButton || !cardRect().contains(mapToParent(event->position().toPoint()))) {
        event->ignore();
        return;
    }
    _pressed = true;
    _dragging = false;
    // Global positions, because the card moves during a drag and local ones would shift with it.
    _pressAt = event->globalPosition();
    _lastDrag = _pressAt;
    event->accept();
}

void CallFloatingCard::mouseMoveEvent(QMouseEvent *event)
{
    if (!_pressed)
        return;
    const QPointF now = event->globalPosition();
    // Below the system's drag distance the gesture still counts as a click. _lastDrag keeps the
    // press point meanwhile, so the first step covers the whole way: with a distance of 10, a
    // first move of 12 to the right shifts the card by 12.
    if (!_dragging && (now - _pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    _dragging = true;
    const QPointF delta = now - _lastDrag;
    _lastDrag = now;
    // The step is added to the stored position, not the drawn one; drawnPosition() limits it at
    // the next rebuild().
    const QPointF stored = _controller.pipState().position + delta;
    _controller.updatePosition(stored.x(), stored.y());
}

void CallFloatingCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (!_pressed)
        return;
    _pressed = false;
    // A release that ends a drag stops here, so only a press without a drag maximises the call.
    if (_dragging) {
        _dragging = false;
        return;
    }
    if (event->button() == Qt::LeftButton)
        _controller.maximize(this);
}

// ------------------------------------------------------------------ layer

CallOverlayWrapper::CallOverlayWrapper(QWidget *callScreen, CallPipController &controller, QWidget *window)
    : QWidget(window)
    , _controller(controller)
    , _screen(callScreen)
    , _card(new QWidget(this))
    , _floating(new CallFloatingCard(controller, window))
{
    setObjectName(QStringLiteral("callOverlay"));
    _card->setObjectName(QStringLiteral("callScreenCard"));
    _card->setAutoFillBackground(true);
    QPalette dark = _card->palette();
    dark.setColor(QPalette::Window, kCardColor);
    _card->setPalette(dark);
    auto *box = new QVBoxLayout(_card);
    box->setContentsMargins(0, 0, 0, 0);
    // addWidget() makes the call screen a child of _card, so it is destroyed with the layer.
    // _screen turns null if it is deleted earlier.
    if (callScreen)
        box->addWidget(callScreen);
    // The layer is not in a layout of the window, so it watches the window's resize events to
    // follow its size. The window must not be null here.
    window->installEventFilter(this);
    rebuild();
}

// If the window has already deleted the card, the QPointer is null and the delete does nothing.
CallOverlayWrapper::~CallOverlayWrapper()
{
    // The card is the window's child, so that it can float where the layer is hidden.
    delete _floating;
}

QString CallOverlayWrapper::_formatDuration(int seconds)
{
    return TimeUtil::callDuration(seconds);
}

void CallOverlayWrapper::rebuild()
{
    QWidget *window = parentWidget();
    if (!window)
        return;
    // Comes first, as the centring below uses the layer's new width and height: in a 1000 by 800
    // window the card goes to (310, 80).
    setGeometry(window->rect());
    _desktop = ResponsiveUtil::isDesktop(window);
    if (_desktop) {
        const QRect card(QPoint((width() - kDesktopCard.width()) / 2, (height() - kDesktopCard.height()) / 2),
                         kDesktopCard);
        _card->setGeometry(card);
        _card->setMask(roundedRegion(card.size(), kCardRadius));
    } else {
        _card->setGeometry(rect());
        _card->clearMask();
    }
    const bool minimised = _controller.pipState().minimised;
    if (minimised) {
        hide();
        if (_floating) {
            // Placed before it is shown, so the card does not appear at an outdated spot.
            _floating->rebuild(window->size());
            _floating->show();
            _floating->raise();
        }
    } else {
        if (_floating)
            _floating->hide();
        show();
        raise();
    }
    update();
}

bool CallOverlayWrapper::eventFilter(QObject *watched, QEvent *event)
{
    // The window already has its new size when this event arrives. The event is passed on, not
    // consumed, so the window still handles it.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        rebuild();
    return QWidget::eventFilter(watched, event);
}

void CallOverlayWrapper::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!_desktop) {
        p.fillRect(rect(), kCardColor);
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0, 0, 0, 140));
    // Drawn by the layer because the mask on _card would cut off anything outside its rounded
    // shape.
    paintShadow(p, QRectF(_card->geometry()), kCardRadius, 10);
}

void CallOverlayWrapper::mousePressEvent(QMouseEvent *event)
{
    // The pages below take nothing while the call is full screen.
    event->accept();
    // Presses that the call screen leaves unhandled climb up to this handler too, so the position
    // decides whether the backdrop was hit.
    if (_desktop && event->button() == Qt::LeftButton && !_card->geometry().contains(event->position().toPoint()))
        _controller.minimize(this);
}
