#pragma once

#include "features/discover/models/academy_articles.h"
#include "shared/widgets/keyed_list_model.h"

#include <QList>
#include <QString>

// One row of the security academy's list: an article card, or the empty state.
struct AcademyArticleRow {
    enum Kind : int { articleRow = 1, emptyRow };
    int kind = articleRow;
    QString key;
    int number = 0; // the position shown in the heading, from 1
    bool expanded = false;
    AcademyArticle article;

    bool operator==(const AcademyArticleRow &) const = default;
};

// The rows of the security academy, kept by key so a page appended or a card unfolded
// touches only its rows.
class AcademyArticleModel final : public KeyedListModel {
    Q_OBJECT
public:
    using KeyedListModel::KeyedListModel;

    void setRows(QList<AcademyArticleRow> rows);
    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] const AcademyArticleRow &rowAt(int row) const { return _rows.at(row); }
    // -1 when no row has the key.
    [[nodiscard]] int rowOf(const QString &key) const;

private:
    QList<AcademyArticleRow> _rows;
};
