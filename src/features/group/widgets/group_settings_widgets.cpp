/*
 * Shows a group's members and the actions on them as a grid of tappable cells, with a shimmering
 * skeleton while there is nothing to show. setCells compares the new list with the cells on screen
 * by position, updates those it can keep through setCell, and adds or removes cells only at the
 * end. A cell reports a tap without saying what it shows; the grid looks that up by index in its
 * latest list, so kept cells act on their present content.
 */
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
    // A member has no action label and yields an empty string; setCell takes the display name
    // instead.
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
    , _onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(sizeHint().height());
    setCell(cell, frame);
}

void GroupMemberCell::setCell(const GroupGridCell &cell, const QString &frame)
{
    const bool member = cell.kind == GroupGridCell::Kind::member;
    const QString label = member ? GroupSettingsRules::memberDisplayName(cell.member) : actionLabel(cell.kind);
    // Empty for an action, so a cell that turns from member to action no longer matches its old
    // key and loses its avatar below.
    const QStringList avatarKey =
        member ? QStringList{GroupSettingsRules::memberAvatar(cell.member), frame, label} : QStringList();
    if (_avatar && avatarKey != _avatarKey) {
        // Hidden at once, since deleteLater leaves the old avatar alive until the event loop runs
        // and it would show together with its successor.
        _avatar->hide();
        _avatar->deleteLater();
        _avatar = nullptr;
    }
    if (member && !_avatar) {
        auto *avatar = new AvatarWidget(avatarKey.at(0), frame, label, kAvatarSize, this);
        // Presses on the avatar must reach the cell, which does the tap handling.
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        avatar->setFixedSize(kAvatarSize, kAvatarSize);
        avatar->setObjectName(QStringLiteral("memberAvatar"));
        avatar->move((width() - kAvatarSize) / 2, 0);
        // The cell may already be on screen, and a child added to a visible parent stays hidden
        // until it is shown.
        avatar->show();
        _avatar = avatar;
    }
    _avatarKey = avatarKey;
    setObjectName(member ? QStringLiteral("memberCell") : label);
    // A changed picture or frame alone ends here: the new avatar paints itself, and the cell draws
    // only the name or the action.
    if (cell.kind == _kind && label == _label)
        return;
    _kind = cell.kind;
    _label = label;
    setAccessibleName(_label);
    update();
}

void GroupMemberCell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int x = (width() - kAvatarSize) / 2;
    // The width at construction is not the final one, so the avatar is centred again here; the
    // check avoids needless moves.
    if (_avatar && _avatar->pos().x() != x)
        _avatar->move(x, 0);
    if (_kind != GroupGridCell::Kind::member) {
        // The half pixel puts the 1 pixel line on pixel centres, so it stays sharp and inside the
        // 48 square.
        const QRectF box(x + 0.5, 0.5, kAvatarSize - 1, kAvatarSize - 1);
        p.setPen(QPen(themeOf(this).dividerColor, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 12, 12);
        static const QHash<int, QString> icons{{int(GroupGridCell::Kind::invite), QStringLiteral("add")},
                                               {int(GroupGridCell::Kind::remove), QStringLiteral("remove")},
                                               {int(GroupGridCell::Kind::mute), QStringLiteral("volume_off")},
                                               {int(GroupGridCell::Kind::unmute), QStringLiteral("volume_up")}};
        // 13 + 22 + 13 makes 48, which centres the icon in the square.
        AppIcon::paint(p, icons.value(int(_kind)), QRectF(x + 13, 13, 22, 22), palette().color(QPalette::WindowText));
    }
    p.setFont(list_row_painting::pixelFont(font(), 11));
    p.setPen(palette().color(QPalette::WindowText));
    // The same rectangle as nameRect, which decides where a long press counts; change both
    // together, and sizeHint with them.
    const QRect line(0, kAvatarSize + 4, width(), 18);
    p.drawText(line, Qt::AlignCenter, p.fontMetrics().elidedText(_label, Qt::ElideRight, width()));
}

void GroupMemberCell::mousePressEvent(QMouseEvent *event)
{
    _longPressed = false;
    _longPress.reset();
    // Only a left press on a member's non-empty name starts the timer. A press elsewhere in the
    // cell can only become a tap.
    if (_kind != GroupGridCell::Kind::member || event->button() != Qt::LeftButton
        || !nameRect().contains(event->position().toPoint()) || _label.isEmpty())
        return;
    _longPress = Clock::current().singleShot(std::chrono::milliseconds(kLongPressMs), [this] {
        _longPress.reset();
        // Tells the release that follows that the press is used up, so the copy does not also
        // count as a tap.
        _longPressed = true;
        QApplication::clipboard()->setText(_label);
        ToastUtil::show(QStringLiteral("已复制"));
    });
}

void GroupMemberCell::mouseReleaseEvent(QMouseEvent *event)
{
    _longPress.reset();
    // A release outside the cell cancels the tap, so a press can be taken back by dragging away.
    if (event->button() == Qt::LeftButton && !_longPressed && rect().contains(event->position().toPoint()) && _onTap)
        _onTap();
    _longPressed = false;
}

// ---------------------------------------------------------------- grid

GroupMemberGrid::GroupMemberGrid(std::function<void(const GroupGridCell &)> onTap, QWidget *parent)
    : QWidget(parent)
    , _onTap(std::move(onTap))
{
    _grid = new QGridLayout(this);
    _grid->setContentsMargins(0, 0, 0, 0);
    _grid->setHorizontalSpacing(8);
    _grid->setVerticalSpacing(6);
    for (int c = 0; c < kColumns; ++c)
        _grid->setColumnStretch(c, 1);
    showSkeleton();
}

void GroupMemberGrid::showSkeleton()
{
    // Filled row by row: with five columns, index 7 lands in row 1, column 2.
    for (int i = 0; i < GroupSettingsRules::kGridCells; ++i) {
        auto *cell = new QWidget(this);
        cell->setObjectName(QStringLiteral("skeletonCell"));
        auto *column = new QVBoxLayout(cell);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        column->addWidget(new ShimmerWidget(48, 48, ShimmerWidget::Shape::rounded, cell), 0, Qt::AlignHCenter);
        column->addWidget(new ShimmerWidget(36, 10, ShimmerWidget::Shape::rounded, cell), 0, Qt::AlignHCenter);
        column->addStretch();
        _grid->addWidget(cell, i / kColumns, i % kColumns);
        _skeleton.append(cell);
    }
}

void GroupMemberGrid::setCells(const QList<GroupGridCell> &cells, const QStringList &frames)
{
    // Stored before the cells change, because the tap handlers read from this list.
    _shown = cells;
    // The skeleton only stands in while nothing is known; its sweep would otherwise run on hidden.
    if (!cells.isEmpty()) {
        for (QWidget *w : std::as_const(_skeleton)) {
            _grid->removeWidget(w);
            w->hide();
            w->deleteLater();
        }
        _skeleton.clear();
    }
    // Surplus cells leave from the end, so a cell's index, its place in the grid and its entry in
    // _shown stay the same number. deleteLater matters when a tap leads here: the tapped cell is
    // still inside its release handler.
    while (_cells.size() > cells.size()) {
        GroupMemberCell *gone = _cells.takeLast();
        _grid->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    for (int i = 0; i < cells.size(); ++i) {
        // Gives an empty string past the end, so frames may be shorter than cells.
        const QString frame = frames.value(i);
        if (i < _cells.size()) {
            _cells[i]->setCell(cells[i], frame);
            continue;
        }
        // Captures the index and not the content: if position 3 held one member and a later call
        // puts another there, a tap reports the second. The range check covers a cell that is
        // already dropped but not yet deleted.
        auto *cell = new GroupMemberCell(cells[i], frame, [this, i] {
            if (i < _shown.size() && _onTap)
                _onTap(_shown[i]);
        }, this);
        _grid->addWidget(cell, i / kColumns, i % kColumns);
        _cells.append(cell);
    }
    if (cells.isEmpty() && _skeleton.isEmpty())
        showSkeleton();
}
