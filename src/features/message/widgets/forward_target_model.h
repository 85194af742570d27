/*
 * Holds the picker's rows and, separately, the keys of the selected targets, which the delegate
 * reads directly while painting.
 */
#pragma once

#include "features/message/models/forward_target_rules.h"
#include <QAbstractListModel>

#include <QStringList>

// The forward picker's shown rows, with the selection and whether it is being made.
class ForwardTargetModel final : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;

    // The row must be in range, and the reference lasts only until the next setRows.
    [[nodiscard]] const forward_targets::Target &rowAt(int row) const { return _rows.at(row); }
    [[nodiscard]] bool isMultiSelect() const { return _multiSelect; }
    [[nodiscard]] bool isSelected(int row) const { return _selected.contains(_rows.at(row).key); }

    void setRows(QList<forward_targets::Target> rows);
    void setSelection(bool multiSelect, QStringList selected);

private:
    QList<forward_targets::Target> _rows;
    bool _multiSelect = false;
    // Target keys, not row numbers, so a selection survives a search that replaces or reorders the
    // rows.
    QStringList _selected;
};
