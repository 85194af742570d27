#pragma once

#include "features/profile/models/favorites_rules.h"
#include "shared/widgets/keyed_list_model.h"

#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>

#include <optional>

// One card of the favorites list with what it draws.
struct FavoriteRow {
    QString key; // the record's id, else its place in the list
    FavoritesRules::Record record;
    FavoritesRules::Card card;
    QString source; // the footer's left text
    QString time;   // the footer's right text
    bool showsMark = false; // managing or sending: the round check mark on the left
    bool selected = false;
    bool playing = false;   // the shared playing id is this record's

    bool operator==(const FavoriteRow &) const = default;
};

// The shown favorites as cards, changed in place as the search, the selection and the playing
// voice move. No widgets, so it runs headless.
class FavoritesListModel final : public KeyedListModel {
    Q_OBJECT
public:
    enum Role { RowRole = Qt::UserRole + 1 };

    using KeyedListModel::KeyedListModel;

    void setRows(const QList<FavoritesRules::Record> &shown, const QSet<QString> &selection, bool showsMarks,
                 const std::optional<QString> &playingId);
    [[nodiscard]] const QList<FavoriteRow> &rows() const { return _rows; }
    [[nodiscard]] const FavoriteRow &rowAt(int row) const { return _rows.at(row); }
    // The row of a record id; -1 when it is not shown.
    [[nodiscard]] int rowOf(const QString &id) const;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    [[nodiscard]] static QList<FavoriteRow> buildRows(const QList<FavoritesRules::Record> &shown,
                                                      const QSet<QString> &selection, bool showsMarks,
                                                      const std::optional<QString> &playingId);

private:
    QList<FavoriteRow> _rows;
};

Q_DECLARE_METATYPE(FavoriteRow)
