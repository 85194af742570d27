/*
 * Holds the members that can be picked, filters them by the search and paints them with a tick.
 * The model keeps two lists: _candidates has everyone with their current selection, and _shown has
 * the matches, each with its index in _candidates. Row numbers refer to _shown, while chosen()
 * reads _candidates, so a choice survives being filtered out.
 */
#include "features/group/widgets/group_member_select_list.h"

#include "core/theme/app_themes.h"
#include "features/group/models/group_member_select_rules.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>

using list_row_painting::withAlpha;

namespace {

// Spreads the accent colours evenly from corner to corner: three colours stop at 0, 0.5 and 1. A
// single colour is placed at 0, which avoids a division by zero.
QLinearGradient accentOver(const QRectF &r)
{
    QLinearGradient g(r.topLeft(), r.bottomRight());
    const QList<QColor> colors = AppThemes::accentGradient();
    for (int i = 0; i < colors.size(); ++i)
        g.setColorAt(colors.size() == 1 ? 0 : qreal(i) / (colors.size() - 1), colors.at(i));
    return g;
}

// Disabled goes before selected: such a row gets a grey disc with a tick even when it is not
// selected.
void paintTick(QPainter *p, const QRectF &box, bool selected, bool disabled, const QColor &outline)
{
    p->save();
    if (disabled || selected) {
        p->setPen(Qt::NoPen);
        if (disabled)
            p->setBrush(QColor(0xC8, 0xC8, 0xCC));
        else
            p->setBrush(accentOver(box));
        p->drawEllipse(box);
        QPainterPath tick;
        tick.moveTo(box.left() + box.width() * 0.27, box.top() + box.height() * 0.52);
        tick.lineTo(box.left() + box.width() * 0.44, box.top() + box.height() * 0.68);
        tick.lineTo(box.left() + box.width() * 0.74, box.top() + box.height() * 0.36);
        p->setPen(QPen(disabled ? QColor(0x8E, 0x8E, 0x93) : Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap,
                       Qt::RoundJoin));
        p->setBrush(Qt::NoBrush);
        p->drawPath(tick);
    } else {
        p->setPen(QPen(outline, 1.5));
        p->setBrush(Qt::NoBrush);
        // Half of the 1.5 pixel pen falls outside the path, so the circle is drawn 0.75 further in
        // to stay within the box.
        p->drawEllipse(box.adjusted(0.75, 0.75, -0.75, -0.75));
    }
    p->restore();
}

} // namespace

// The starting selection comes from the map; a missing "selected" or "disabled" counts as false.
GroupSelectRow GroupMemberSelectModel::rowOf(const QJsonObject &candidate)
{
    return {GroupMemberPainter::rowOf(candidate, GroupMemberSelectRules::shownName(candidate)),
            GroupMemberSelectRules::inviteIdOf(candidate), candidate.value(QLatin1String("selected")).toBool(),
            candidate.value(QLatin1String("disabled")).toBool()};
}

int GroupMemberSelectModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_shown.size());
}

QVariant GroupMemberSelectModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _shown.size())
        return {};
    const GroupSelectRow &row = rowAt(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return row.member.name;
    if (role == Qt::CheckStateRole)
        return row.selected ? Qt::Checked : Qt::Unchecked;
    return {};
}

// Builds the selection anew from the maps, so earlier toggles last only if the maps passed in
// carry them. The current search stays in force.
void GroupMemberSelectModel::setCandidates(const QList<QJsonObject> &candidates)
{
    _candidates.clear();
    _candidates.reserve(candidates.size());
    for (const QJsonObject &c : candidates)
        _candidates << rowOf(c);
    refilter();
}

void GroupMemberSelectModel::setSearch(const QString &search)
{
    if (search == _search)
        return;
    _search = search;
    refilter();
}

// Takes a row of the filtered list and returns whether the selection changed; a row out of range
// or a disabled one is left as it is.
bool GroupMemberSelectModel::toggle(int row)
{
    if (row < 0 || row >= _shown.size())
        return false;
    Shown &s = _shown[row];
    if (s.row.disabled)
        return false;
    s.row.selected = !s.row.selected;
    // Both copies must change, or the next refilter() would bring back the old state and chosen()
    // would miss the toggle. If a search leaves only the third candidate, row 0 is shown but
    // _candidates[2] is written.
    _candidates[s.candidate].selected = s.row.selected;
    const QModelIndex at = index(row);
    emit dataChanged(at, at, {Qt::CheckStateRole});
    return true;
}

// Follows the order of the candidates, not of the taps, and includes those that the search hides
// at the moment.
QList<GroupSelectRow> GroupMemberSelectModel::chosen() const
{
    QList<GroupSelectRow> out;
    for (const GroupSelectRow &c : _candidates)
        if (c.selected)
            out << c;
    return out;
}

void GroupMemberSelectModel::refilter()
{
    QList<Shown> shown;
    for (int i = 0; i < _candidates.size(); ++i) {
        // Each match carries its position among all candidates, which toggle() needs to write
        // back.
        if (GroupMemberSelectRules::matches(_candidates.at(i), _search))
            shown.append({_candidates.at(i), i});
    }
    // A row that only moved in the candidates is the same row.
    replaceRows(_shown, std::move(shown), [](const Shown &s) { return s.row.member.id; },
                [](const Shown &a, const Shown &b) { return !(a.row == b.row); });
}

// A loaded picture repaints the whole viewport; before the first paint, or once the view is gone,
// _view is null and nothing happens.
GroupMemberSelectDelegate::GroupMemberSelectDelegate(QString me, QObject *parent)
    : QStyledItemDelegate(parent)
    , _painter(this, std::move(me), [this](const QString &) {
        if (_view)
            _view->viewport()->update();
    })
{
}

QSize GroupMemberSelectDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), kRowHeight};
}

void GroupMemberSelectDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const GroupMemberSelectModel *>(index.model());
    if (!model || index.row() >= model->rowCount())
        return;
    // Taken once and kept; the QPointer turns null when that view is destroyed, and the next paint
    // then takes the new one.
    if (!_view)
        _view = qobject_cast<QAbstractItemView *>(const_cast<QWidget *>(option.widget));
    const GroupSelectRow &row = model->rowAt(index.row());
    const AppTheme &theme = isDarkMode(option.widget) ? AppThemes::darkTheme() : AppThemes::lightTheme();
    const QRect rect = option.rect;

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF tick(rect.left() + kInset, rect.center().y() - kTickSize / 2.0, kTickSize, kTickSize);
    paintTick(p, tick, row.selected, row.disabled, withAlpha(theme.ext.subTextColor, 0.6));
    const QRect avatar(int(tick.right()) + 14, rect.top() + (rect.height() - kAvatarSize) / 2, kAvatarSize,
                       kAvatarSize);
    _painter.paintAvatar(p, avatar, row.member, option);
    // right() is the avatar's last pixel, so + 1 steps past it before the 12 pixel gap: an avatar
    // covering 50 to 89 puts the name at 102.
    const int left = avatar.right() + 1 + 12;
    GroupMemberPainter::paintName(p, QRect(left, rect.top(), qMax(0, rect.right() - kInset - left), rect.height()),
                                  row.member, option, false);
    // The divider starts under the name, not under the tick or the avatar, and fills the row's
    // last pixel line.
    p->fillRect(QRect(left, rect.bottom(), rect.right() - left, 1), theme.dividerColor);
    p->restore();
}
