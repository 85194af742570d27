#include "features/group/widgets/group_page_parts.h"

#include "features/search/widgets/search_widgets.h"
#include "shared/dialogs/dialog_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace group_page_parts {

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
