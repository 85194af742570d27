#pragma once

#include "core/common/keyed_diff.h"

#include <QAbstractListModel>

// A list model whose rows follow keyedDiff's steps. The structural steps are
// applied here, with the begin/end calls a view relies on, to every list the
// model keeps per row; change steps stay with the model, which knows what a
// changed row must drop before dataChanged.
class KeyedListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

protected:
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
