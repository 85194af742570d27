/*
 * Shows a group call as a grid of tiles and keeps it in step with the ChatGroupVideoWidgetState it
 * creates as its child. The mute, camera, hang-up and accept clicks go straight to slots of that
 * state, and its changed signal comes back to refresh. That matches tile views to members, sets
 * the controls and then calls place for the geometry. A resize calls place alone, so the layout
 * rests on what refresh left behind: the _shown list and the hidden flags. The getters read
 * isHidden rather than isVisible, so their answers do not depend on the window being on screen.
 */
#include "features/call/widgets/chat_group_video_widget.h"

#include "core/theme/app_icon.h"
#include "core/webrtc/video_renderer.h"
#include "features/call/models/group_call_rules.h"
#include "features/call/providers/call_pip_manager.h"
#include "shared/dialogs/dialog_style.h"
#include "shared/utils/time_util.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/call_round_button.h"
#include "shared/widgets/video_view.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

const QColor kBackground(0x1C, 0x1C, 0x1E);
const QColor kCard(0x2C, 0x2C, 0x2E);
const QColor kHangup(0xFF, 0x3B, 0x30);
const QColor kAccept(0x34, 0xC7, 0x59);
const QColor kMicOn(0x34, 0xC7, 0x59);
const QColor kMicOff(0xFF, 0x3B, 0x30);
const QColor kTranslucentBlack(0, 0, 0, 0x80);

constexpr int kCardRadius = 16;
constexpr int kFootInset = 8;
constexpr int kMicSize = 14;
constexpr int kAvatarSize = 60;
constexpr int kCallButton = 68;
constexpr int kToggle = 54;
constexpr int kMinimise = 36;

// One glyph filling its box.
class Glyph final : public QWidget {
public:
    using QWidget::QWidget;

    // Refresh sets the glyph again on every state change, so an equal name and colour must not
    // cost a repaint.
    void set(const QString &name, const QColor &color)
    {
        if (name == _name && color == _color)
            return;
        _name = name;
        _color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        AppIcon::paint(p, _name, QRectF(rect()), _color);
    }

private:
    QString _name;
    QColor _color;
};

} // namespace

// White text on a translucent black pill; painted, so never read as markup, and elided when
// the pill is narrower than its text.
class ChatGroupVideoWidget::Pill final : public QWidget {
public:
    Pill(int pixelSize, int padding, QWidget *parent)
        : QWidget(parent)
        , _padding(padding)
    {
        QFont f = font();
        f.setPixelSize(pixelSize);
        setFont(f);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // An unchanged text returns before the resize, so a pill its tile has narrowed keeps that
    // width. A changed text takes its full width again, and the owner has to lay it out
    // afterwards.
    void setText(const QString &text)
    {
        if (text == _text)
            return;
        _text = text;
        resize(sizeHint());
        update();
    }
    [[nodiscard]] const QString &text() const { return _text; }

    [[nodiscard]] QSize sizeHint() const override
    {
        // Rounded up: a text cut to whole pixels would be elided by its own fraction.
        const QFontMetricsF m(font());
        // With padding 8, a text 40.3 wide gives 41 + 1 + 16 = 58. Painting takes the padding off
        // again and leaves 42, so the text fits without being elided.
        return {int(std::ceil(m.horizontalAdvance(_text))) + 1 + 2 * _padding, int(std::ceil(m.height())) + 6};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kTranslucentBlack);
        // Half the height as radius makes both ends full half circles, whatever the font size.
        const qreal r = height() / 2.0;
        p.drawRoundedRect(QRectF(rect()), r, r);
        p.setPen(Qt::white);
        const QRect inner = rect().adjusted(_padding, 0, -_padding, 0);
        p.drawText(inner, Qt::AlignCenter, fontMetrics().elidedText(_text, Qt::ElideRight, inner.width()));
    }

private:
    int _padding;
    QString _text;
};

// One tile: a rounded card holding a picture, or the label's placeholder avatar while the
// camera is off, with the label and the microphone along its foot.
class ChatGroupVideoWidget::TileView final : public QWidget {
public:
    explicit TileView(QWidget *parent)
        : QWidget(parent)
        , _video(new VideoView(this))
        , _label(new Pill(12, 8, this))
        , _mic(new Glyph(this))
    {
        _mic->resize(kMicSize, kMicSize);
    }

    // Can be called again on the same view with new data for its member. The renderer is handed
    // over even while the camera is off; only the view is hidden then.
    void setTile(const GroupCallRules::Tile &tile, std::shared_ptr<webrtc::VideoRenderer> renderer)
    {
        _video->setRenderer(std::move(renderer));
        _video->setVisible(!tile.cameraOff);
        // The avatar is made on the first need and replaced only while it is to be seen. If the
        // label changes with the camera on, the old avatar stays hidden and is swapped when the
        // camera next goes off.
        if (tile.cameraOff && (!_avatar || _avatarName != tile.label)) {
            // The avatar takes its name once: a new label needs a new one.
            delete _avatar;
            _avatar = new AvatarWidget(QString(), QString(), tile.label, kAvatarSize, this);
            dialog_style::setTextColor(_avatar, Qt::white);
            _avatarName = tile.label;
        }
        if (_avatar)
            _avatar->setVisible(tile.cameraOff);
        _label->setText(tile.label);
        _micOff = tile.microphoneOff;
        _mic->set(_micOff ? QStringLiteral("mic_off") : QStringLiteral("mic"), _micOff ? kMicOff : kMicOn);
        // The label may just have changed its size and a new avatar has no position yet, so the
        // tile is laid out even though its own size is the same.
        place();
    }

    [[nodiscard]] QString label() const { return _label->text(); }
    // Asks the children's own hidden flags, so a tile in a window not yet shown still answers
    // correctly.
    [[nodiscard]] bool showsPlaceholder() const { return _avatar && !_avatar->isHidden() && _video->isHidden(); }
    [[nodiscard]] bool microphoneOff() const { return _micOff; }
    [[nodiscard]] const std::shared_ptr<webrtc::VideoRenderer> &renderer() const { return _video->renderer(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255, 0x1F), 1));
        p.setBrush(kCard);
        // A 1 px line is drawn centred on its path; the half pixel inset keeps all of it inside
        // the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // Inside the border, cut to the card's corners.
        const QRect inner = rect().adjusted(1, 1, -1, -1);
        _video->setGeometry(inner);
        QPainterPath rounded;
        // The mask is in the video's own coordinates, so it starts at 0,0. Its radius is one less
        // than the card's because the picture lies 1 px inside the border, which keeps the two
        // curves parallel.
        rounded.addRoundedRect(QRectF(0, 0, inner.width(), inner.height()), kCardRadius - 1, kCardRadius - 1);
        _video->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
        place();
    }

private:
    // Called after new content and after a resize, as either can move the foot. In a tile 200 by
    // 150 with a label 21 high, the label gets at most 200 - 16 - 14 - 6 = 164 px and sits at y
    // 121, with the microphone at x 178, y 124.
    void place()
    {
        if (_avatar)
            _avatar->move((width() - kAvatarSize) / 2, (height() - kAvatarSize) / 2);
        const int labelRoom = std::max(0, width() - 2 * kFootInset - kMicSize - 6);
        // The width starts from sizeHint, not from the present width, so a label that was cut in a
        // small tile grows back when the tile does.
        _label->resize(std::min(_label->sizeHint().width(), labelRoom), _label->sizeHint().height());
        const int footTop = height() - kFootInset - _label->height();
        _label->move(kFootInset, footTop);
        _mic->move(width() - kFootInset - kMicSize, footTop + (_label->height() - kMicSize) / 2);
        // An avatar made later than these two would otherwise lie above them.
        _label->raise();
        _mic->raise();
    }

    VideoView *_video;
    AvatarWidget *_avatar = nullptr;
    QString _avatarName;
    Pill *_label;
    Glyph *_mic;
    bool _micOff = false;
};

ChatGroupVideoWidget::ChatGroupVideoWidget(ChatGroupVideoWidgetState::Arguments arguments, QWidget *parent)
    : QWidget(parent)
    , _state(new ChatGroupVideoWidgetState(std::move(arguments), this))
    , _minimise(new CallRoundButton(kMinimise, QColor(0, 0, 0, 0x66), QStringLiteral("fullscreen_exit"), this))
    , _title(dialog_style::plainLabel(QString(), 16, false, this))
    , _duration(new Pill(14, 12, this))
    , _mute(new CallRoundButton(kToggle, QColor(), QString(), this))
    , _hangup(new CallRoundButton(kCallButton, kHangup, QStringLiteral("call_end"), this))
    , _accept(new CallRoundButton(kCallButton, kAccept, QStringLiteral("call"), this))
    , _camera(new CallRoundButton(kToggle, QColor(), QString(), this))
{
    setObjectName(QStringLiteral("chatGroupVideo"));
    // Promises Qt that paintEvent covers the whole widget, so nothing is erased beforehand. The
    // fill there must go on covering the full rect.
    setAttribute(Qt::WA_OpaquePaintEvent);
    _minimise->setAccessibleName(QStringLiteral("最小化"));
    _hangup->setAccessibleName(QStringLiteral("挂断"));
    _accept->setAccessibleName(QStringLiteral("接听"));
    _hangup->setGlyphSize(32);
    _accept->setGlyphSize(32);
    for (CallRoundButton *toggle : {_mute, _camera}) {
        toggle->setIdleAlpha(0x26);
        toggle->setGlyphSize(24);
    }
    QFont titleFont = _title->font();
    titleFont.setWeight(QFont::DemiBold);
    _title->setFont(titleFont);
    dialog_style::setTextColor(_title, Qt::white);
    // Read back through the state because the constructor's own arguments were moved into it.
    _title->setText(QStringLiteral("多人会议 - ") + _state->arguments().groupId);

    connect(_minimise, &QAbstractButton::clicked, this, [this]() { CallPipManager::instance().minimize(this); });
    connect(_mute, &QAbstractButton::clicked, _state, &ChatGroupVideoWidgetState::_onSwitchMute);
    connect(_camera, &QAbstractButton::clicked, _state, &ChatGroupVideoWidgetState::_onSwitchCamera);
    connect(_hangup, &QAbstractButton::clicked, _state, &ChatGroupVideoWidgetState::_onQuit);
    connect(_accept, &QAbstractButton::clicked, _state, &ChatGroupVideoWidgetState::_onAccept);
    connect(_state, &ChatGroupVideoWidgetState::changed, this, &ChatGroupVideoWidget::refresh);
    // The mute and camera buttons were made without glyph or colour; this first pass gives them
    // their look and sets what is hidden before anything is shown.
    refresh();
}

// Refreshes straight after the state has started, so what start changed is on screen without
// waiting for a changed signal.
void ChatGroupVideoWidget::start()
{
    _state->start(this);
    refresh();
}

// The one range check for all tile getters: an index out of range gives null, which they turn into
// an empty rect, an empty string, false or a null renderer.
const ChatGroupVideoWidget::TileView *ChatGroupVideoWidget::tileAt(int index) const
{
    return index >= 0 && index < _shown.size() ? _shown.at(index) : nullptr;
}

// Counts distinct x positions, so tiles at x 0, 100, 0 and 100 make two columns. It reads real
// geometry and is right only after place has run.
int ChatGroupVideoWidget::columnCount() const
{
    QSet<int> lefts;
    for (const TileView *t : _shown)
        lefts.insert(t->x());
    return int(lefts.size());
}

QRect ChatGroupVideoWidget::tileGeometry(int index) const
{
    const TileView *t = tileAt(index);
    return t ? t->geometry() : QRect();
}

QString ChatGroupVideoWidget::tileLabel(int index) const
{
    const TileView *t = tileAt(index);
    return t ? t->label() : QString();
}

bool ChatGroupVideoWidget::tileShowsPlaceholder(int index) const
{
    const TileView *t = tileAt(index);
    return t && t->showsPlaceholder();
}

bool ChatGroupVideoWidget::tileMicrophoneOff(int index) const
{
    const TileView *t = tileAt(index);
    return t && t->microphoneOff();
}

bool ChatGroupVideoWidget::tileMirrored(int index) const
{
    const TileView *t = tileAt(index);
    return t && t->renderer() && t->renderer()->mirror();
}

std::shared_ptr<webrtc::VideoRenderer> ChatGroupVideoWidget::tileRenderer(int index) const
{
    const TileView *t = tileAt(index);
    return t ? t->renderer() : nullptr;
}

QString ChatGroupVideoWidget::title() const
{
    return _title->text();
}

bool ChatGroupVideoWidget::showsDurationChip() const
{
    return !_duration->isHidden();
}

QString ChatGroupVideoWidget::durationText() const
{
    return _duration->text();
}

QAbstractButton *ChatGroupVideoWidget::minimiseButton() const
{
    return _minimise;
}

QAbstractButton *ChatGroupVideoWidget::hangupButton() const
{
    return _hangup;
}

QAbstractButton *ChatGroupVideoWidget::acceptButton() const
{
    return _accept;
}

// Finds or makes a view for each tile, deletes the views whose member has gone, then replaces
// _shown. Going from the ids "", "a", "b" to "", "b" keeps two views, deletes the one of "a" and
// leaves _shown with two entries.
void ChatGroupVideoWidget::refresh()
{
    const ChatGroupVideoWidgetState &s = *_state;
    QList<TileView *> shown;
    QSet<QString> kept;
    for (const GroupCallRules::Tile &tile : s.tiles()) {
        // A missing key yields a null pointer, which is the sign to make a new view.
        TileView *view = _tiles.value(tile.memberId);
        if (!view) {
            view = new TileView(this);
            // Behind the bars and the controls.
            view->lower();
            // A child added to a parent that is already visible stays hidden until it is shown
            // itself.
            view->show();
            _tiles.insert(tile.memberId, view);
        }
        view->setTile(tile, tile.memberId.isEmpty() ? s.localRenderer() : s.rendererOf(tile.memberId));
        shown << view;
        kept.insert(tile.memberId);
    }
    for (auto it = _tiles.begin(); it != _tiles.end();) {
        if (kept.contains(it.key())) {
            ++it;
            continue;
        }
        delete it.value();
        // Erase returns the next entry, so the iterator is advanced by hand only for views that
        // stay.
        it = _tiles.erase(it);
    }
    // Until this line the old list may still hold views deleted above, so nothing before it may
    // use _shown.
    _shown = shown;

    const bool muted = s.muted();
    const bool cameraOff = s.cameraOff();
    _mute->setLook(muted ? QStringLiteral("mic_off") : QStringLiteral("mic"), QStringLiteral("麦克风"), muted);
    _camera->setLook(cameraOff ? QStringLiteral("videocam_off") : QStringLiteral("videocam"), QStringLiteral("摄像头"),
                     cameraOff);
    // Both visibilities must be settled before place, which reads them to divide the top bar and
    // the control row.
    _accept->setVisible(s.waiting());
    _duration->setVisible(s.joined());
    if (s.joined())
        _duration->setText(TimeUtil::callDuration(s.callSeconds()));
    place();
    update();
}

// Computes all positions from the present size, the _shown list and the hidden flags; it changes
// no content and can be run at any time.
void ChatGroupVideoWidget::place()
{
    const int w = width();
    const int h = height();
    const QList<QRectF> rects = GroupCallRules::tileRects(QSizeF(size()), int(_shown.size()));
    // Bounded by both lists, so a differing number of rects cannot lead to a read past the end.
    for (qsizetype i = 0; i < _shown.size() && i < rects.size(); ++i)
        _shown.at(i)->setGeometry(rects.at(i).toRect());

    // The top bar: minimise and the title at the left, the duration at the right.
    _minimise->move(16, 10);
    const int barMiddle = 10 + kMinimise / 2;
    int titleRight = w - 20;
    // At width 400 a duration 70 wide starts at 310 and the title ends at 302, which leaves it 240
    // px from its left edge at 62. With the duration hidden the title runs to 380.
    if (!_duration->isHidden()) {
        _duration->move(w - 20 - _duration->width(), barMiddle - _duration->height() / 2);
        titleRight = _duration->x() - 8;
    }
    const int titleLeft = 16 + kMinimise + 10;
    const int titleHeight = _title->sizeHint().height();
    _title->setGeometry(titleLeft, barMiddle - titleHeight / 2, std::max(0, titleRight - titleLeft), titleHeight);

    // The controls, spread evenly; accept stands right beside hang-up while it shows.
    const bool accepting = !_accept->isHidden();
    const int beside = 20;
    const int middleWidth = _hangup->width() + (accepting ? beside + _accept->width() : 0);
    const int rowHeight = std::max({_mute->height(), _hangup->height(), _camera->height()});
    const int rowTop = h - 30 - rowHeight;
    // The free width is split into four equal gaps. At width 400 with buttons of 54, 68 and 54
    // each gap is 56. With an accept button of 68 the middle group grows to 156 and the gaps
    // shrink to 34.
    const int gap = std::max(0, (w - _mute->width() - middleWidth - _camera->width()) / 4);
    const auto centred = [rowTop, rowHeight](QWidget *item, int x) {
        item->move(x, rowTop + (rowHeight - item->height()) / 2);
    };
    int x = gap;
    centred(_mute, x);
    x += _mute->width() + gap;
    centred(_hangup, x);
    if (accepting)
        centred(_accept, x + _hangup->width() + beside);
    // Steps over the whole middle group, so the camera button moves aside when accept is there.
    x += middleWidth + gap;
    centred(_camera, x);
}

void ChatGroupVideoWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), kBackground);
}

void ChatGroupVideoWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}
