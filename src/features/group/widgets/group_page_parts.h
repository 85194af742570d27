#pragma once

#include <QString>

#include <functional>

class QAbstractItemDelegate;
class QAbstractItemModel;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QWidget;

// The pieces the group's list pages are built from, so they look and behave alike.
namespace group_page_parts {

// A search field in its row, added to column; the field's clear mark comes back through clear.
[[nodiscard]] QLineEdit *searchRow(QVBoxLayout *column, const QString &hint, QToolButton **clear = nullptr);

// The body that shows a spinner, the list, or a text when the list is empty.
struct ListBody {
    QStackedWidget *stack = nullptr;
    QWidget *spinner = nullptr;
    QLabel *empty = nullptr;
    QListView *list = nullptr;

    void show(bool loading, bool hasRows) const;
};
[[nodiscard]] ListBody listBody(QWidget *parent, const QString &emptyText, QAbstractItemModel *model,
                                QAbstractItemDelegate *delegate);

// The bold label above a field of the group's forms.
[[nodiscard]] QLabel *formLabel(const QString &text, QWidget *parent);
// The forms' gradient action button, grey while disabled; its object name is its text.
[[nodiscard]] QPushButton *gradientButton(const QString &text, QWidget *parent);

} // namespace group_page_parts
