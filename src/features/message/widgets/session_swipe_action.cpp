/*
 * Paints a swipe button as a coloured block with an icon above its label, and runs a stored
 * callback when clicked. The label lives in the base button's text, which painting reads back.
 * Width comes from one helper used by both the constructor and the size hint, so the two agree.
 */
#include "features/message/widgets/session_swipe_action.h"

#include "core/theme/app_icon.h"
#include "shared/widgets/slidable_item.h"

#include <QPainter>

#include <cmath>

SessionSwipeAction::SessionSwipeAction(const QString &label, Icon icon, QColor color, std::function<void()> onTap,
                                       QWidget *parent)
    : QAbstractButton(parent)
    , _icon(icon)
    , _color(color)
    , _onTap(std::move(onTap))
{
    setText(label);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedWidth(widthFor(SlidableItem::kDefaultActionWidth));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // An empty std::function throws when called, so a button made without a callback does nothing
    // on a click.
    connect(this, &QAbstractButton::clicked, this, [this]() {
        if (_onTap)
            _onTap();
    });
}

QString SessionSwipeAction::iconName(Icon icon)
{
    switch (icon) {
    case Icon::pin:
    case Icon::pinOutlined:
        return QStringLiteral("push_pin");
    case Icon::bellOff:
        return QStringLiteral("notifications_off");
    case Icon::bellRinging:
        return QStringLiteral("notifications_active");
    case Icon::bin:
        return QStringLiteral("delete_outline");
    }
    return {};
}

// Rounded to the nearest pixel, so three buttons may miss the area by one: 200 gives 67 each, 201
// together.
int SessionSwipeAction::widthFor(double actionAreaWidth)
{
    return int(std::lround(actionAreaWidth / 3));
}

QSize SessionSwipeAction::sizeHint() const
{
    return {widthFor(SlidableItem::kDefaultActionWidth), 72};
}

void SessionSwipeAction::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), _color);

    QFont font = this->font();
    font.setPixelSize(kLabelPixelSize);
    font.setWeight(QFont::Medium);
    const QFontMetrics metrics(font);
    const int gap = 4;
    const int block = kIconSize + gap + metrics.height();
    // Icon, gap and label are centred as one block: at height 72 with a label 14 high, the block
    // is 38 and starts at 17.
    const int top = (height() - block) / 2;
    const QRectF icon((width() - kIconSize) / 2.0, top, kIconSize, kIconSize);
    AppIcon::paint(p, iconName(_icon), icon, Qt::white, _icon == Icon::pinOutlined);
    p.setFont(font);
    p.setPen(Qt::white);
    const QRect labelBox(2, top + kIconSize + gap, width() - 4, metrics.height());
    p.drawText(labelBox, Qt::AlignCenter | Qt::TextSingleLine,
               metrics.elidedText(text(), Qt::ElideRight, labelBox.width()));
}
