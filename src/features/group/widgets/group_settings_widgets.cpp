#include "features/group/widgets/group_settings_widgets.h"

#include "core/common/clock.h"
#include "core/common/toast_util.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/list_controls.h"
#include "shared/widgets/list_row_painting.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

// ---------------------------------------------------------------- member cell

QString GroupMemberCell::actionLabel(GroupGridCell::Kind kind)
{
    switch (kind) {
    case GroupGridCell::Kind::invite:
        return QStringLiteral("邀请");
    case GroupGridCell::Kind::remove:
        return QStringLiteral("移除");
    case GroupGridCell::Kind::mute:
        return QStringLiteral("禁言");
    case GroupGridCell::Kind::unmute:
        return QStringLiteral("取消禁言");
    case GroupGridCell::Kind::member:
        break;
    }
    return {};
}

GroupMemberCell::GroupMemberCell(const GroupGridCell &cell, QString frame, std::function<void()> onTap,
                                 QWidget *parent)
    : QWidget(parent)
    , _kind(cell.kind)
    , _onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(sizeHint().height());
    if (_kind == GroupGridCell::Kind::member) {
        _label = GroupSettingsRules::memberDisplayName(cell.member);
        auto *avatar = new AvatarWidget(GroupSettingsRules::memberAvatar(cell.member), std::move(frame), _label,
                                        kAvatarSize, this);
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        avatar->setFixedSize(kAvatarSize, kAvatarSize);
        avatar->setObjectName(QStringLiteral("memberAvatar"));
    } else {
        _label = actionLabel(_kind);
    }
    setAccessibleName(_label);
}

void GroupMemberCell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int x = (width() - kAvatarSize) / 2;
    if (auto *avatar = findChild<QWidget *>(QStringLiteral("memberAvatar")); avatar && avatar->pos().x() != x)
        avatar->move(x, 0);
    if (_kind != GroupGridCell::Kind::member) {
        const QRectF box(x + 0.5, 0.5, kAvatarSize - 1, kAvatarSize - 1);
        p.setPen(QPen(themeOf(this).dividerColor, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 12, 12);
        static const QHash<int, QString> icons{{int(GroupGridCell::Kind::invite), QStringLiteral("add")},
                                               {int(GroupGridCell::Kind::remove), QStringLiteral("remove")},
                                               {int(GroupGridCell::Kind::mute), QStringLiteral("volume_off")},
                                               {int(GroupGridCell::Kind::unmute), QStringLiteral("volume_up")}};
        AppIcon::paint(p, icons.value(int(_kind)), QRectF(x + 13, 13, 22, 22), palette().color(QPalette::WindowText));
    }
    p.setFont(list_row_painting::pixelFont(font(), 11));
    p.setPen(palette().color(QPalette::WindowText));
    const QRect line(0, kAvatarSize + 4, width(), 18);
    p.drawText(line, Qt::AlignCenter, p.fontMetrics().elidedText(_label, Qt::ElideRight, width()));
}

void GroupMemberCell::mousePressEvent(QMouseEvent *event)
{
    _longPressed = false;
    _longPress.reset();
    if (_kind != GroupGridCell::Kind::member || event->button() != Qt::LeftButton
        || !nameRect().contains(event->position().toPoint()) || _label.isEmpty())
        return;
    _longPress = Clock::current().singleShot(std::chrono::milliseconds(kLongPressMs), [this] {
        _longPress.reset();
        _longPressed = true;
        QApplication::clipboard()->setText(_label);
        ToastUtil::show(QStringLiteral("已复制"));
    });
}

void GroupMemberCell::mouseReleaseEvent(QMouseEvent *event)
{
    _longPress.reset();
    if (event->button() == Qt::LeftButton && !_longPressed && rect().contains(event->position().toPoint()) && _onTap)
        _onTap();
    _longPressed = false;
}

// ---------------------------------------------------------------- grid

GroupMemberGrid::GroupMemberGrid(const QList<QWidget *> &cells, QWidget *parent)
    : QWidget(parent)
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    for (int c = 0; c < kColumns; ++c)
        grid->setColumnStretch(c, 1);
    _skeleton = cells.isEmpty();
    if (_skeleton) {
        for (int i = 0; i < GroupSettingsRules::kGridCells; ++i) {
            auto *cell = new QWidget(this);
            cell->setObjectName(QStringLiteral("skeletonCell"));
            auto *column = new QVBoxLayout(cell);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(8);
            column->addWidget(new ShimmerWidget(48, 48, ShimmerWidget::Shape::rounded, cell), 0, Qt::AlignHCenter);
            column->addWidget(new ShimmerWidget(36, 10, ShimmerWidget::Shape::rounded, cell), 0, Qt::AlignHCenter);
            column->addStretch();
            grid->addWidget(cell, i / kColumns, i % kColumns);
        }
        return;
    }
    _count = int(cells.size());
    for (int i = 0; i < cells.size(); ++i)
        grid->addWidget(cells[i], i / kColumns, i % kColumns);
}
