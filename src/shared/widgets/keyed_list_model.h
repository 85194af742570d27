#pragma once

#include "core/common/keyed_diff.h"

#include <QAbstractListModel>

#include <type_traits>

// A list model whose rows follow keyedDiff's steps. The structural steps are
// applied here, with the begin/end calls a view relies on, to every list the
// model keeps per row; change steps stay with the model, which knows what a
// changed row must drop before dataChanged.
class KeyedListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

protected:
    // Turns rows into next by keyed steps (keyOf names a row); a row kept under its key whose
    // content changed (changed(old, new)) gets dataChanged. A key repeated in a list starts
    // over with a reset, as keyedDiff cannot tell its copies apart.
    template <typename Row, typename KeyOf, typename Changed>
    void replaceRows(QList<Row> &rows, QList<Row> next, KeyOf &&keyOf, Changed &&changed)
    {
        using Key = std::decay_t<decltype(keyOf(std::declval<const Row &>()))>;
        QList<Key> oldKeys;
        oldKeys.reserve(rows.size());
        for (const Row &r : std::as_const(rows))
            oldKeys.append(keyOf(r));
        QList<Key> newKeys;
        newKeys.reserve(next.size());
        for (const Row &r : std::as_const(next))
            newKeys.append(keyOf(r));
        const std::optional<QList<KeyedStep>> steps =
            keyedDiff(oldKeys, newKeys, [&](int from, int to) { return changed(rows.at(from), next.at(to)); });
        if (!steps) {
            beginResetModel();
            rows = std::move(next);
            endResetModel();
            return;
        }
        applyKeyedSteps(*steps, [&](int row, int to) { rows.insert(row, next.at(to)); }, rows);
        rows = std::move(next);
        for (const KeyedStep &step : *steps) {
            if (step.kind == KeyedStep::Kind::change)
                emit dataChanged(index(step.row), index(step.row + step.count - 1));
        }
    }
    template <typename Row, typename KeyOf>
    void replaceRows(QList<Row> &rows, QList<Row> next, KeyOf &&keyOf)
    {
        replaceRows(rows, std::move(next), std::forward<KeyOf>(keyOf),
                    [](const Row &a, const Row &b) { return !(a == b); });
    }

    // insertRow(row, to) puts the row of the new list's index `to` at `row` into
    // each of `lists`; removes and moves touch each of them alike.
    template <typename InsertRow, typename... Lists>
    void applyKeyedSteps(const QList<KeyedStep> &steps, InsertRow &&insertRow, Lists &...lists)
    {
        for (const KeyedStep &step : steps) {
            switch (step.kind) {
            case KeyedStep::Kind::remove:
                beginRemoveRows({}, step.row, step.row + step.count - 1);
                (lists.remove(step.row, step.count), ...);
                endRemoveRows();
                break;
            case KeyedStep::Kind::insert:
                beginInsertRows({}, step.row, step.row + step.count - 1);
                for (int i = 0; i < step.count; ++i)
                    insertRow(step.row + i, step.to + i);
                endInsertRows();
                break;
            case KeyedStep::Kind::move: {
                beginMoveRows({}, step.row, step.row, {}, step.to);
                // beginMoveRows names the row it goes before; QList::move the index it ends at.
                const int at = step.to > step.row ? step.to - 1 : step.to;
                (lists.move(step.row, at), ...);
                endMoveRows();
                break;
            }
            case KeyedStep::Kind::change:
                break;
            }
        }
    }
};
