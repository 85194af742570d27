/*
 * Builds the level dialog once from a set of profile values and shows it on the overlay layer. The
 * constructor stacks the title, the user card, the level line, the days left and the closing
 * button in one column. Nothing listens for later changes, so the dialog keeps the values it was
 * opened with.
 */
#include "features/profile/widgets/level_dialog.h"

#include "features/profile/widgets/me_profile_header.h"
#include "shared/dialogs/dialog_style.h"
#include "shared/navigation/responsive_util.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/overlay_layer.h"
#include "shared/widgets/vip_name_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The dialog's ink on its cream ground, whatever the theme.
const QColor kInk(0x3A, 0x2E, 0x1A);
const QColor kSubtle(0x8A, 0x7A, 0x5C);

QLabel *text(const QString &value, int size, bool bold, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(value, parent);
    // Plain text keeps markup characters in a value visible as typed; by default a label would
    // guess and might render them as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: %2px; font-weight: %3; background: transparent; }")
                             .arg(colour.name())
                             .arg(size)
                             .arg(bold ? QStringLiteral("bold") : QStringLiteral("normal")));
    return label;
}

} // namespace

LevelDialog::LevelDialog(const OwnProfileValues &values, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("levelDialog"));
    // A QWidget subclass does not paint a style sheet background by itself, so without this
    // attribute the cream ground would be missing.
    setAttribute(Qt::WA_StyledBackground, true);
    // The selector matches the object name set above, which keeps the background and radius from
    // spreading to the child widgets.
    setStyleSheet(QStringLiteral("#levelDialog { background: #FFF8EA; border-radius: 16px; }"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(28, 22, 28, 22);
    column->setSpacing(14);

    QLabel *title = text(QStringLiteral("我的等级"), 17, true, kInk, this);
    title->setObjectName(QStringLiteral("levelTitle"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);

    auto *card = new QHBoxLayout;
    card->setSpacing(12);
    auto *avatar = new OrvaneAvatar(values.avatar, QString(), 56, QString(), false, this);
    avatar->setFixedSize(56, 56);
    card->addWidget(avatar);
    auto *who = new QVBoxLayout;
    who->setSpacing(4);
    VipNameText::Options options;
    options.vipLevel = values.memberLevel;
    options.isLiang = values.premiumNumber;
    options.showBadges = true;
    options.badgeSize = 18;
    QFont font = this->font();
    font.setPixelSize(16);
    font.setBold(true);
    options.font = font;
    // The name takes the dialog's fixed ink rather than a theme colour, since the ground stays
    // light in dark mode too.
    options.baseColor = kInk;
    auto *name = new VipNameText(values.nickname, options, this);
    name->setObjectName(QStringLiteral("levelName"));
    who->addWidget(name);
    QLabel *id = text(QStringLiteral("ID:  ") + values.shownId, 12, false, kSubtle, this);
    id->setObjectName(QStringLiteral("levelId"));
    who->addWidget(id);
    // The stretch gives the name and ID all the width the 56 px avatar leaves.
    card->addLayout(who, 1);
    column->addLayout(card);

    auto *divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(58, 46, 26, 0.12);"));
    column->addWidget(divider);

    auto *level = new QHBoxLayout;
    level->setSpacing(6);
    QLabel *current = text(QStringLiteral("当前等级：Lv.%1").arg(values.userLevel), 14, true, kInk, this);
    current->setObjectName(QStringLiteral("levelCurrent"));
    level->addWidget(current);
    auto *icons = new LevelIconsRow(this);
    icons->setCounts(values.crowns, values.suns, values.moons, values.stars);
    level->addWidget(icons);
    // Takes up the free width, which pushes the acceleration text to the right edge.
    level->addStretch(1);
    // Follows the member level, while the current level and the days left both follow the user
    // level; the two are separate numbers.
    QLabel *speed = text(OwnProfileRules::accelerationText(values.memberLevel), 12, false, QColor(0xE0, 0x8A, 0x10), this);
    speed->setObjectName(QStringLiteral("levelAcceleration"));
    level->addWidget(speed);
    column->addLayout(level);

    QLabel *days = text(QStringLiteral("距离下次升级还有%1天").arg(OwnProfileRules::daysToNextLevel(values.userLevel)), 13,
                        false, kSubtle, this);
    days->setObjectName(QStringLiteral("levelDays"));
    column->addWidget(days);

    _done = new QPushButton(QStringLiteral("我已知晓"), this);
    _done->setObjectName(QStringLiteral("levelDone"));
    _done->setFixedHeight(46);
    _done->setCursor(Qt::PointingHandCursor);
    // The 23 px radius is half the fixed height of 46, which makes the ends full half circles;
    // change both together.
    _done->setStyleSheet(QStringLiteral("QPushButton { color: #5A3A08; border: none; border-radius: 23px; font-size: 15px;"
                                        " font-weight: bold; background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
                                        " stop:0 #FBE3A8, stop:1 #F2C46B); }"));
    connect(_done, &QPushButton::clicked, this, [this] { ResponsiveUtil::pop(this); });
    column->addWidget(_done);
}

// Returns null when the context has no overlay layer. That is checked before the dialog is
// created, so the early return leaves no widget without an owner.
OverlayEntry *LevelDialog::show(QWidget *context, const OwnProfileValues &values)
{
    OverlayLayer *layer = OverlayLayer::of(context);
    if (!layer)
        return nullptr;
    auto *dialog = new LevelDialog(values);
    OverlayEntry::Options options;
    // Same 16 px as the radius in the dialog's own style sheet, so the layer's corners and the
    // painted ones agree.
    options.cornerRadius = 16;
    // The width is fixed, and the height is whatever the finished column asks for, so the size
    // hint is read after the constructor has added all its parts.
    return layer->showDialog(dialog, QSize(kWidth, dialog->sizeHint().height()), options);
}
