#include "features/contacts/widgets/friend_group_choice_delegate.h"

#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/contacts/widgets/friend_group_choice_model.h"

#include <QPainter>

QSize FriendGroupChoiceDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // No width of its own: a list row spans the view.
    return {0, kRowHeight};
}

void FriendGroupChoiceDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const FriendGroupChoiceModel *>(index.model());
    if (!model || index.row() >= model->rowCount())
        return;
    const FriendGroupChoice &row = model->rowAt(index.row());
    const bool divider = index.row() < model->rowCount() - 1;
    const QWidget *view = option.widget;
    const AppTheme &theme = themeOf(view);
    const int width = option.rect.width();
    const int height = option.rect.height();
    p->save();
    p->translate(option.rect.topLeft());
    p->setRenderHint(QPainter::Antialiasing);
    QFont f = view ? view->font() : option.font;
    f.setPixelSize(15);
    f.setBold(row.marked);
    p->setFont(f);
    p->setPen(row.marked ? theme.primaryColor : option.palette.color(QPalette::WindowText));
    const int right = width - 16 - (row.marked ? 28 : 0);
    p->drawText(QRect(16, 0, right - 16, height), Qt::AlignVCenter | Qt::AlignLeft,
                p->fontMetrics().elidedText(row.name, Qt::ElideRight, right - 16));
    if (row.marked)
        AppIcon::paint(*p, QStringLiteral("check"), QRectF(width - 16 - 20, (height - 20) / 2.0, 20, 20),
                       theme.primaryColor);
    if (divider)
        p->fillRect(QRect(16, height - 1, width - 16, 1), theme.dividerColor);
    p->restore();
}
