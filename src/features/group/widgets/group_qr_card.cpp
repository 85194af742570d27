/*
 * Builds and paints a group's QR card from child widgets that are thrown away and made again
 * whenever the content or the palette changes. setContent stores the content and calls rebuild at
 * once, while a palette change queues it. The card itself paints the panel, the accent line, the
 * avatar's frame and the box's shadow, taking the positions from the child widgets that lie above
 * them. The saving flag is kept outside those widgets, so a rebuild during a save brings the
 * progress mark back. Pointers taken from the accessors die with the next rebuild.
 */
#include "features/group/widgets/group_qr_card.h"

#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/group/widgets/qr_code_view.h"
#include "shared/dialogs/dialog_style.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/spinner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The same in light and dark themes, like the white box under it: a scanner needs dark modules on
// a light ground.
const QColor kCodeColor(0x22, 0x24, 0x38);
constexpr int kPanelRadius = 24;
constexpr int kAvatarFrame = 3;
constexpr int kActionSide = 56;

using dialog_style::plainLabel;

// The white box behind the code: rounded, so the code's corners stay clear of the shadow.
class QrBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(rect(), GroupQrCard::kBoxRadius, GroupQrCard::kBoxRadius);
    }
};

// Covers the code when members may not invite.
class QrCover final : public QWidget {
public:
    explicit QrCover(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("groupQrCover"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(10);
        column->addStretch(1);
        auto *icon = new QLabel(this);
        icon->setPixmap(AppIcon::pixmap(QStringLiteral("warning_amber"), 44, QColor(0xFF, 0xA0, 0x00)));
        icon->setAlignment(Qt::AlignCenter);
        column->addWidget(icon);
        QLabel *text = dialog_style::label(QStringLiteral("该群不允许成员邀请加群"), this, 15, true, kCodeColor);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        column->addWidget(text);
        column->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Alpha 240 of 255 is about 94 percent white, so the code stays only as a faint trace
        // behind the text.
        p.setBrush(QColor(255, 255, 255, 240));
        p.drawRoundedRect(rect(), GroupQrCard::kBoxRadius, GroupQrCard::kBoxRadius);
    }
};

QLabel *premiumBadge(QWidget *parent)
{
    auto *badge = new QLabel(QStringLiteral("靓"), parent);
    badge->setObjectName(QStringLiteral("groupQrPremium"));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(20, 20);
    badge->setStyleSheet(QStringLiteral("QLabel { background: #FF4D4F; color: white; border-radius: 5px; "
                                        "font-size: 12px; font-weight: bold; }"));
    return badge;
}

} // namespace

GroupQrCard::GroupQrCard(Form form, QWidget *parent)
    : QWidget(parent)
    , _form(form)
    , _shadow(QColor(0, 0, 0, 40), 18, QPointF(0, 4), kBoxRadius)
{
    // Runs with the default content, so the accessors for the code, the number line and the
    // caption are set before the first setContent.
    rebuild();
}

void GroupQrCard::setContent(const GroupQrCardContent &content)
{
    _content = content;
    rebuild();
}

// Keeps the flag even when there are no buttons, as in the picture form or under the cover;
// rebuild passes it in again once buttons exist. Button and mark are swapped as a pair, so just
// one of them takes the place above the label.
void GroupQrCard::setSaving(bool saving)
{
    _saving = saving;
    if (!_save || !_saveMark)
        return;
    _save->setVisible(!saving);
    _saveMark->setVisible(saving);
}

// Returns the whole cell for the row and hands the button out through button, which must not be
// null. The label is also the button's object name, so a new text changes what a lookup by name
// finds.
QWidget *GroupQrCard::actionButton(const QString &asset, const QString &fallbackIcon, const QString &label,
                                   QPushButton **button)
{
    const AppTheme &theme = themeOf(this);
    auto *cell = new QWidget(this);
    auto *column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *b = new QPushButton(cell);
    b->setObjectName(label);
    b->setFixedSize(kActionSide, kActionSide);
    b->setCursor(Qt::PointingHandCursor);
    b->setFlat(true);
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    // A light theme adds a suffix: assets/icons/chat/share is read as share_Light.png there and as
    // share.png in a dark theme. The choice is made once, here, so a theme change needs new
    // buttons.
    const QPixmap picture(QStringLiteral(":/") + asset + (theme.isDark ? QString() : QStringLiteral("_Light"))
                          + QStringLiteral(".png"));
    // A picture fills the whole 56 pixel button; the fallback icon is drawn at 28 inside the same
    // button, so the row keeps its size either way.
    b->setIcon(picture.isNull() ? AppIcon::icon(fallbackIcon, kActionSide / 2, theme.inkColor) : QIcon(picture));
    b->setIconSize(picture.isNull() ? QSize(kActionSide / 2, kActionSide / 2) : QSize(kActionSide, kActionSide));
    column->addWidget(b, 0, Qt::AlignHCenter);
    QLabel *text = plainLabel(label, 13, false, cell);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    *button = b;
    return cell;
}

// Deletes the child widgets immediately, so it must not run while one of them is still handling an
// event.
void GroupQrCard::rebuild()
{
    // The layout goes first, because a widget that still has one does not take a second. Deleting
    // it leaves its widgets alive, so the direct children follow, and the QPointer members set to
    // them turn null.
    delete layout();
    qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    const AppTheme &theme = themeOf(this);
    const bool screen = _form == Form::screen;
    // The picture form is never covered, whatever allowInvite says, so a picture keeps its code
    // readable and its caption.
    const bool covered = screen && !_content.allowInvite;

    _avatar = new OrvaneAvatar(_content.avatar, QString(), kAvatarSize, _content.name, true, this);
    _avatar->setObjectName(QStringLiteral("groupQrAvatar"));

    auto *column = new QVBoxLayout(this);
    // The avatar is not in the layout, so the top margin keeps its place free: 80 for the avatar
    // and 14 of air put the name at 94.
    column->setContentsMargins(24, kAvatarSize + 14, 24, 24);
    column->setSpacing(0);

    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    nameRow->addStretch(1);
    QLabel *name = plainLabel(_content.name, 19, true, this);
    name->setObjectName(QStringLiteral("groupQrName"));
    nameRow->addWidget(name);
    if (_content.premiumNumber)
        nameRow->addWidget(premiumBadge(this));
    nameRow->addStretch(1);
    column->addLayout(nameRow);
    column->addSpacing(6);

    const QString numberText = QStringLiteral("ID:  ") + _content.number;
    if (screen) {
        auto *number = new QPushButton(numberText, this);
        number->setObjectName(QStringLiteral("groupQrNumber"));
        number->setCursor(Qt::PointingHandCursor);
        number->setFlat(true);
        // The copy mark after the text.
        number->setLayoutDirection(Qt::RightToLeft);
        number->setIcon(AppIcon::icon(QStringLiteral("content_copy"), 14, theme.ext.subTextColor));
        number->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; "
                                             "font-size: 13px; }")
                                  .arg(theme.ext.subTextColor.name()));
        connect(number, &QPushButton::clicked, this, &GroupQrCard::copyRequested);
        _number = number;
    } else {
        QLabel *number = dialog_style::label(numberText, this, 13, false, theme.ext.subTextColor);
        number->setObjectName(QStringLiteral("groupQrNumber"));
        _number = number;
    }
    column->addWidget(_number, 0, Qt::AlignHCenter);
    column->addSpacing(20);

    _box = new QrBox(this);
    _box->setObjectName(QStringLiteral("groupQrBox"));
    _box->setFixedSize(kBoxSide, kBoxSide);
    // (230 - 198) / 2 leaves 16 pixels of white on each side of the code.
    const int margin = (kBoxSide - kCodeSide) / 2;
    _code = new QrCodeView(_content.payload, kCodeSide, kCodeColor, _box);
    _code->setObjectName(QStringLiteral("groupQrCode"));
    _code->move(margin, margin);
    _cover = nullptr;
    if (covered) {
        // Created after the code in the same parent, so it stacks above it.
        _cover = new QrCover(_box);
        _cover->setGeometry(_box->rect());
    }
    column->addWidget(_box, 0, Qt::AlignHCenter);

    // These stay null when their part is not built, so callers of the accessors must check: under
    // the cover all four are null, in the picture form only the caption is set.
    _caption = nullptr;
    _save = nullptr;
    _share = nullptr;
    _saveMark = nullptr;
    if (!covered) {
        column->addSpacing(18);
        _caption = dialog_style::label(QStringLiteral("打开OrvaneAPP，扫码加入群里"), this, 14, false,
                                       theme.ext.subTextColor);
        _caption->setAlignment(Qt::AlignCenter);
        column->addWidget(_caption);
    }
    if (screen && !covered) {
        column->addSpacing(24);
        auto *actions = new QHBoxLayout;
        actions->setSpacing(60);
        actions->addStretch(1);
        QPushButton *save = nullptr;
        QPushButton *share = nullptr;
        QWidget *saveCell = actionButton(QStringLiteral("assets/icons/chat/dowenload"),
                                         QStringLiteral("download"), QStringLiteral("保存"), &save);
        _save = save;
        // The progress mark stands where the picture was, so the label does not move.
        auto *mark = new Spinner(Spinner::stepping(), saveCell);
        mark->setFixedSize(kActionSide, kActionSide);
        // Index 1 is between the button at 0 and the label. The cast relies on actionButton giving
        // its cell a QVBoxLayout.
        static_cast<QVBoxLayout *>(saveCell->layout())->insertWidget(1, mark, 0, Qt::AlignHCenter);
        _saveMark = mark;
        actions->addWidget(saveCell);
        actions->addWidget(actionButton(QStringLiteral("assets/icons/chat/share"), QStringLiteral("share"),
                                        QStringLiteral("分享"), &share));
        _share = share;
        actions->addStretch(1);
        column->addLayout(actions);
        connect(_save, &QPushButton::clicked, this, &GroupQrCard::saveRequested);
        connect(_share, &QPushButton::clicked, this, &GroupQrCard::shareRequested);
        // Needed on each rebuild: without it neither widget would be hidden, and button and mark
        // would show together.
        setSaving(_saving);
    }
    column->addStretch(1);
    placeAvatar();
    update();
}

// Centres the avatar at the widget's top. It is 80 tall and the panel begins at 40, so the panel's
// edge runs through its middle. Called after each rebuild and on each resize, as no layout moves
// it.
void GroupQrCard::placeAvatar()
{
    if (_avatar)
        _avatar->setGeometry((width() - kAvatarSize) / 2, 0, kAvatarSize, kAvatarSize);
}

void GroupQrCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeAvatar();
}

void GroupQrCard::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = themeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The bottom corners are pushed below the widget: only the top ones curve.
    const QRectF panel(0, kPanelTop, width(), height() - kPanelTop + kPanelRadius);
    QPainterPath path;
    // At a height of 500 the panel runs from 40 to 524, which puts its lower curves in the 24
    // pixels outside the widget.
    path.addRoundedRect(panel, kPanelRadius, kPanelRadius);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.cardColor);
    p.drawPath(path);

    // The thin accent line along the curved top edge, fading out down the sides.
    const QList<QColor> stops = AppThemes::accentGradient();
    QLinearGradient along(0, 0, width(), 0);
    // Spreads the colours evenly: three land at 0, 0.5 and 1. A single colour goes to 0, which
    // avoids dividing by zero.
    for (int i = 0; i < stops.size(); ++i)
        along.setColorAt(stops.size() > 1 ? double(i) / (stops.size() - 1) : 0.0, stops.at(i));
    p.save();
    // Limits the stroke to the band from 38 to 72: the 24 pixel curve below the panel's top and 8
    // pixels of the straight sides. The save and restore around it keep the clip off the frame and
    // the shadow.
    p.setClipRect(QRectF(0, kPanelTop - 2, width(), kPanelRadius + 10));
    p.setPen(QPen(QBrush(along), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.restore();

    if (_avatar) {
        // A card-coloured border 3 pixels wide around the avatar, 86 by 86 in all. The radius
        // grows by the same 3, so both curves share a centre.
        const QRectF frame = QRectF(_avatar->geometry()).adjusted(-kAvatarFrame, -kAvatarFrame, kAvatarFrame,
                                                                   kAvatarFrame);
        p.setPen(Qt::NoPen);
        p.setBrush(theme.cardColor);
        p.drawRoundedRect(frame, OrvaneAvatar::kRadius + kAvatarFrame, OrvaneAvatar::kRadius + kAvatarFrame);
    }
    // Painted here because the box cannot draw outside its own rectangle.
    if (_box)
        _shadow.paint(p, _box->geometry(), p.device() ? p.device()->devicePixelRatioF() : 1.0);
}

void GroupQrCard::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Queued: a theme change polishes every child, and the rebuild deletes them.
    if (event->type() == QEvent::PaletteChange && !_rebuildQueued) {
        // Several palette changes before the queued call runs lead to one rebuild. The flag is
        // cleared first, so a change during the rebuild can queue another. With this as the
        // context, the call is dropped if the card is destroyed before.
        _rebuildQueued = true;
        QMetaObject::invokeMethod(this, [this] {
            _rebuildQueued = false;
            rebuild();
        }, Qt::QueuedConnection);
    }
}
