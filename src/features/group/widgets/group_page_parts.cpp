/*
 * Builds the parts that group pages share: a search row, a stack that switches between spinner,
 * empty text and list, a form label and a gradient button. The functions only create and wire
 * widgets; the caller fills the model and calls ListBody::show when its state changes.
 */
#include "features/group/widgets/group_page_parts.h"

#include "core/theme/app_themes.h"
#include "shared/dialogs/dialog_style.h"
#include "shared/widgets/search_widgets.h"
#include "shared/widgets/spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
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
    // The clear button is handed out only to callers that ask for it.
    if (clear)
        *clear = field->clearButton();
    return field->lineEdit();
}

void ListBody::show(bool loading, bool hasRows) const
{
    // Loading wins over rows that are already there. The cast gives both branches a common type,
    // which QListView and QLabel pointers lack.
    stack->setCurrentWidget(loading ? spinner : hasRows ? static_cast<QWidget *>(list) : empty);
}

ListBody listBody(QWidget *parent, const QString &emptyText, QAbstractItemModel *model,
                  QAbstractItemDelegate *delegate)
{
    ListBody b;
    b.stack = new QStackedWidget(parent);
    b.spinner = new Spinner(Spinner::stepping(), b.stack);
    b.empty = dialog_style::plainLabel(emptyText, 14, false, b.stack);
    b.empty->setAlignment(Qt::AlignCenter);
    b.list = new QListView(b.stack);
    b.list->setModel(model);
    // setItemDelegate does not take ownership, so the delegate is tied to the list's lifetime
    // here. The model is not reparented.
    delegate->setParent(b.list);
    b.list->setItemDelegate(delegate);
    b.list->setFrameShape(QFrame::NoFrame);
    // The view takes one row's size for all, so the delegate must give every row the same height.
    b.list->setUniformItemSizes(true);
    b.list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    b.list->setSelectionMode(QAbstractItemView::NoSelection);
    b.list->viewport()->setCursor(Qt::PointingHandCursor);
    // The first widget added becomes the current one, so the spinner shows until show() is called.
    b.stack->addWidget(b.spinner);
    b.stack->addWidget(b.empty);
    b.stack->addWidget(b.list);
    return b;
}

QLabel *formLabel(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPixelSize(14);
    f.setBold(true);
    l->setFont(f);
    return l;
}

QPushButton *gradientButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    // The object name follows the text, so looking the button up by name depends on its wording.
    button->setObjectName(text);
    button->setFixedHeight(48);
    button->setCursor(Qt::PointingHandCursor);
    const QList<QColor> stops = AppThemes::accentGradient();
    // Only the first and last colours are used; with a single one the button is plain.
    button->setStyleSheet(
        QStringLiteral("QPushButton { border: none; border-radius: 12px; color: white; font-size: 16px;"
                       " background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:1 %2); }"
                       " QPushButton:disabled { background: #9aa0a6; }")
            .arg(stops.value(0).name(), stops.value(stops.size() - 1).name()));
    return button;
}

} // namespace group_page_parts
