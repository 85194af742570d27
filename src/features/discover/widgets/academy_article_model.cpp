/*
 * Serves the academy's rows to the view and the delegate. setRows passes the old and new lists to
 * replaceRows with the key as each row's identity, so keys should be unique.
 */
#include "features/discover/widgets/academy_article_model.h"

#include "shared/widgets/list_row_kind.h"

void AcademyArticleModel::setRows(QList<AcademyArticleRow> rows)
{
    replaceRows(_rows, std::move(rows), [](const AcademyArticleRow &r) { return r.key; });
}

int AcademyArticleModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a row has no children.
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant AcademyArticleModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const AcademyArticleRow &row = _rows.at(index.row());
    switch (role) {
    case ListRowRole::Key:
        return row.key;
    case ListRowRole::Kind:
        return row.kind;
    case Qt::DisplayRole:
        return row.kind == AcademyArticleRow::emptyRow ? QStringLiteral("暂无内容描述") : row.article.headline;
    default:
        return {};
    }
}

int AcademyArticleModel::rowOf(const QString &key) const
{
    // A linear search; the first match wins.
    for (int i = 0; i < _rows.size(); ++i) {
        if (_rows.at(i).key == key)
            return i;
    }
    return -1;
}
