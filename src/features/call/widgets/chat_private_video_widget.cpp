/*
 * Shows a one-to-one call, with or without video, from the view that a ChatPrivateVideoWidgetState
 * supplies. Refresh turns each change of that state into renderers, texts, button looks and
 * visibility, then calls place, which positions everything by hand. Clicks travel the other way,
 * into the state's methods, and come back as a changed signal. The three control buttons have no
 * fixed meaning: _controlKinds, rewritten by refresh, says what each one stands for at the moment.
 */
#include "features/call/widgets/chat_private_video_widget.h"

#include "core/theme/app_icon.h"
#include "core/webrtc/video_renderer.h"
#include "features/call/providers/call_pip_manager.h"
#include "shared/dialogs/dialog_style.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/call_round_button.h"
#include "shared/widgets/spinner.h"
#include "shared/widgets/video_view.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

const QColor kBackground(0x1C, 0x1C, 0x1E);
const QColor kHangup(0xFF, 0x3B, 0x30);
const QColor kAccept(0x34, 0xC7, 0x59);

// The preview's place while the camera is off.
class CameraOffTile final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Fills a plain rectangle; the round corners come from the mask that place puts on this
        // tile.
        p.fillRect(rect(), QColor(0x2C, 0x2C, 0x2E));
        const qreal glyph = 36;
        AppIcon::paint(p, QStringLiteral("videocam_off"),
                       QRectF((width() - glyph) / 2, (height() - glyph) / 2, glyph, glyph), QColor(255, 255, 255, 0xB3));
    }
};

// White on the call's dark ground, centred, never read as markup.
QLabel *whiteLabel(int pixelSize, bool bold, QWidget *parent)
{
    QLabel *l = dialog_style::plainLabel(QString(), pixelSize, bold, parent);
    l->setAlignment(Qt::AlignHCenter);
    dialog_style::setTextColor(l, Qt::white);
    return l;
}

} // namespace

// Members are initialised in the order the class declares them, so _peerBlock has to stay declared
// before _name and _status, which take it as their parent.
ChatPrivateVideoWidget::ChatPrivateVideoWidget(ChatPrivateVideoWidgetState::Arguments arguments, QWidget *parent)
    : QWidget(parent)
    , _state(new ChatPrivateVideoWidgetState(std::move(arguments), this))
    , _remote(new VideoView(this))
    , _spinner(new Spinner(36, this))
    , _preview(new VideoView(this))
    , _cameraOffTile(new CameraOffTile(this))
    , _minimise(new CallRoundButton(36, QColor(255, 255, 255, 0x33), QStringLiteral("fullscreen_exit"), this))
    , _peerBlock(new QWidget(this))
    , _name(whiteLabel(20, true, _peerBlock))
    , _status(whiteLabel(14, false, _peerBlock))
    , _hangup(new CallRoundButton(72, kHangup, QStringLiteral("call_end"), this))
    , _accept(new CallRoundButton(72, kAccept, QStringLiteral("call"), this))
{
    setObjectName(QStringLiteral("chatPrivateVideo"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    _minimise->setAccessibleName(QStringLiteral("最小化"));
    _hangup->setAccessibleName(QStringLiteral("挂断"));
    _accept->setAccessibleName(QStringLiteral("接听"));
    _cameraOffTile->setObjectName(QStringLiteral("cameraOffTile"));
    // Three control places; which are shown, and how, follows the state.
    for (int i = 0; i < 3; ++i) {
        auto *b = new CallRoundButton(58, QColor(), QString(), this);
        // Only the place number is captured. The kind is looked up at the click, because the same
        // button can be the camera after one refresh and the speaker after another.
        connect(b, &QAbstractButton::clicked, this, [this, i]() {
            if (i >= _controlKinds.size())
                return;
            switch (_controlKinds.at(i)) {
            case PrivateCallRules::Control::microphone:
                _state->toggleMute();
                break;
            case PrivateCallRules::Control::camera:
                _state->toggleCamera();
                break;
            case PrivateCallRules::Control::switchCamera:
                _state->_onSwitchCamera();
                break;
            case PrivateCallRules::Control::speaker:
                _state->toggleSpeaker();
                break;
            }
        });
        _controls << b;
    }
    auto *peer = new QVBoxLayout(_peerBlock);
    peer->setContentsMargins(0, 0, 0, 0);
    peer->setSpacing(10);
    // Keeps room for the avatar, which is not in this layout: refresh may replace it, and place
    // positions it by hand at the top of the block.
    peer->addSpacing(110);
    peer->addWidget(_name);
    peer->addWidget(_status);

    connect(_minimise, &QAbstractButton::clicked, this, [this]() { CallPipManager::instance().minimize(this); });
    connect(_hangup, &QAbstractButton::clicked, _state, &ChatPrivateVideoWidgetState::_onHangup);
    connect(_accept, &QAbstractButton::clicked, _state, &ChatPrivateVideoWidgetState::_onAccept);
    connect(_state, &ChatPrivateVideoWidgetState::changed, this, &ChatPrivateVideoWidget::refresh);
    refresh();
}

// The refresh afterwards shows at once whatever starting has changed in the state.
void ChatPrivateVideoWidget::start()
{
    _state->start(this);
    refresh();
}

// Goes by the buttons' own hidden flags, so place gets the right list straight after refresh, even
// before the window is visible.
QList<QAbstractButton *> ChatPrivateVideoWidget::shownControls() const
{
    QList<QAbstractButton *> out;
    for (QAbstractButton *b : _controls) {
        if (!b->isHidden())
            out << b;
    }
    return out;
}

QString ChatPrivateVideoWidget::shownName() const
{
    return _name->text();
}

QString ChatPrivateVideoWidget::shownStatus() const
{
    return _status->text();
}

bool ChatPrivateVideoWidget::showsPeerBlock() const
{
    return !_peerBlock->isHidden();
}

bool ChatPrivateVideoWidget::showsRemoteVideo() const
{
    return !_remote->isHidden();
}

bool ChatPrivateVideoWidget::showsPreview() const
{
    return !_preview->isHidden();
}

bool ChatPrivateVideoWidget::showsCameraOffTile() const
{
    return !_cameraOffTile->isHidden();
}

// Takes one view from the state and derives the visibility and controls from it, so they agree
// with each other. Place comes last because it depends on which buttons are hidden.
void ChatPrivateVideoWidget::refresh()
{
    const ChatPrivateVideoWidgetState &s = *_state;
    const PrivateCallRules::View v = s.view();
    const bool video = v.isVideo;

    _remote->setRenderer(s.remoteRenderer());
    // In a video call either the remote picture or the spinner shows, depending on the connection,
    // and either the preview or its camera-off tile. In a voice call all four are hidden.
    _remote->setVisible(video && v.connected);
    _spinner->setVisible(video && !v.connected);
    _preview->setRenderer(s.localRenderer());
    _preview->setVisible(video && !v.cameraOff);
    _cameraOffTile->setVisible(video && v.cameraOff);

    _peerBlock->setVisible(PrivateCallRules::showsPeerBlock(v));
    // Rebuilt only when the picture or the name differs from what the avatar was made with, so the
    // frequent refreshes of a running call leave it alone.
    if (!_avatar || _avatarUrl != s.peerAvatar() || _avatarName != s.peerName()) {
        delete _avatar;
        _avatar = new AvatarWidget(s.peerAvatar(), QString(), s.peerName(), 110, _peerBlock);
        _avatarUrl = s.peerAvatar();
        _avatarName = s.peerName();
        _avatar->show();
    }
    _name->setText(PrivateCallRules::peerName(s.peerName(), s.arguments().targetId));
    _status->setText(PrivateCallRules::statusLine(v, s.statusText(), s.callSeconds()));

    // Stored before the buttons are dressed, since the click handlers read the same list.
    _controlKinds = PrivateCallRules::controls(v);
    for (int i = 0; i < _controls.size(); ++i) {
        // The cast holds because the constructor puts nothing but CallRoundButton objects into
        // _controls.
        auto *b = static_cast<CallRoundButton *>(_controls.at(i));
        // With two kinds the third button is hidden. A fourth kind would get no button, as the
        // loop ends with the buttons.
        if (i >= _controlKinds.size()) {
            b->hide();
            continue;
        }
        const PrivateCallRules::Control c = _controlKinds.at(i);
        b->setLook(PrivateCallRules::controlIcon(c, v), PrivateCallRules::controlLabel(c, v),
                   PrivateCallRules::controlActive(c, v));
        b->show();
    }
    _accept->setVisible(PrivateCallRules::showsAccept(v));
    place();
    update();
}

void ChatPrivateVideoWidget::place()
{
    const int w = width();
    const int h = height();
    _remote->setGeometry(rect());
    _spinner->move((w - _spinner->width()) / 2, (h - _spinner->height()) / 2);
    // At width 400 the preview starts at 400 - 16 - 110 = 274, which leaves 16 px to the right
    // edge. The camera-off tile takes the same rect and mask, so switching the camera moves
    // nothing.
    const QRect preview(w - 16 - kPreview.width(), 50, kPreview.width(), kPreview.height());
    _preview->setGeometry(preview);
    _cameraOffTile->setGeometry(preview);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, preview.width(), preview.height()), 12, 12);
    const QRegion mask(rounded.toFillPolygon().toPolygon());
    _preview->setMask(mask);
    _cameraOffTile->setMask(mask);
    _minimise->move(16, 10);

    // An eighth of the height but at least 70: a window 800 high gives 100, one 400 high gives 70
    // instead of 50.
    const int blockTop = std::max(70, h / 8);
    // The sum is the avatar, a gap, the name, a gap and the status line, 182 in all; it has to
    // follow the spacings set in the constructor.
    _peerBlock->setGeometry(0, blockTop, w, 110 + 10 + 30 + 10 + 22);
    if (_avatar)
        _avatar->setGeometry((w - 110) / 2, 0, 110, 110);

    // Bottom up: hang-up (and accept) 40 above the edge, the controls above them.
    const int callRowTop = h - 40 - 72;
    const bool accepting = !_accept->isHidden();
    if (accepting) {
        // The pair is centred around the middle. At width 400 hang-up covers 92 to 164 and accept
        // starts at 236, so 72 px lie between them.
        const int gap = 72;
        _hangup->move(w / 2 - gap / 2 - 72, callRowTop);
        _accept->move(w / 2 + gap / 2, callRowTop);
    } else {
        _hangup->move((w - 72) / 2, callRowTop);
    }
    const QList<QAbstractButton *> shown = shownControls();
    if (!shown.isEmpty()) {
        // Each shown button is centred in an equal share of the width. Three buttons 58 wide at
        // width 400 get shares of 133 and start at 37, 170 and 303. The check for an empty list
        // also prevents a division by zero.
        const int slot = w / int(shown.size());
        const int top = callRowTop - 28 - shown.first()->height();
        for (int i = 0; i < shown.size(); ++i)
            shown.at(i)->move(slot * i + (slot - shown.at(i)->width()) / 2, top);
    }
    _spinner->raise();
    _preview->raise();
    _cameraOffTile->raise();
    _minimise->raise();
}

void ChatPrivateVideoWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Has to cover the full rect, because the constructor declared the widget opaque.
    p.fillRect(rect(), kBackground);
}

void ChatPrivateVideoWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}
