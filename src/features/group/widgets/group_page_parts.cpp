#include "features/group/widgets/group_page_parts.h"

#include "core/theme/app_icon.h"
#include "features/search/widgets/search_widgets.h"
#include "shared/dialogs/dialog_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace group_page_parts {

QWidget *header(const QString &title, std::function<void()> back, QWidget *trailing, int sideWidth,
                QLabel **titleLabel)
{
    auto *bar = new QWidget;
    bar->setFixedHeight(52);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 8, 0);
    auto *backButton = new QToolButton(bar);
    backButton->setObjectName(QStringLiteral("pageBack"));
    backButton->setAutoRaise(true);
    backButton->setFixedSize(40, 40);
    backButton->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    backButton->setIcon(
        AppIcon::icon(QStringLiteral("arrow_back_ios_new"), 20, bar->palette().color(QPalette::WindowText)));
    QObject::connect(backButton, &QToolButton::clicked, bar, std::move(back));
    row->addWidget(backButton);
    // The title stays centred: the side that is wider on the right is matched on the left.
    if (sideWidth > 40)
        row->addSpacing(sideWidth - 40);
    auto *label = dialog_style::plainLabel(title, 17, true, bar);
    label->setAlignment(Qt::AlignCenter);
    row->addWidget(label, 1);
    if (trailing) {
        trailing->setParent(bar);
        row->addWidget(trailing);
    } else {
        row->addSpacing(sideWidth);
    }
    if (titleLabel)
        *titleLabel = label;
    return bar;
}

QLineEdit *searchRow(QVBoxLayout *column, const QString &hint, QToolButton **clear)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 4, 16, 8);
    auto *field = new SearchField(hint, row);
    layout->addWidget(field);
    column->addWidget(row);
    if (clear)
        *clear = field->clearButton();
    return field->lineEdit();
}

void ListBody::show(bool loading, bool hasRows) const
{
    stack->setCurrentWidget(loading ? spinner : hasRows ? static_cast<QWidget *>(list) : empty);
}

ListBody listBody(QWidget *parent, const QString &emptyText, QAbstractItemModel *model,
                  QAbstractItemDelegate *delegate)
{
    ListBody b;
    b.stack = new QStackedWidget(parent);
    b.spinner = new SearchSpinner(b.stack);
    b.empty = dialog_style::plainLabel(emptyText, 14, false, b.stack);
    b.empty->setAlignment(Qt::AlignCenter);
    b.list = new QListView(b.stack);
    b.list->setModel(model);
    delegate->setParent(b.list);
    b.list->setItemDelegate(delegate);
    b.list->setFrameShape(QFrame::NoFrame);
    b.list->setUniformItemSizes(true);
    b.list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    b.list->setSelectionMode(QAbstractItemView::NoSelection);
    b.list->viewport()->setCursor(Qt::PointingHandCursor);
    b.stack->addWidget(b.spinner);
    b.stack->addWidget(b.empty);
    b.stack->addWidget(b.list);
    return b;
}

} // namespace group_page_parts
