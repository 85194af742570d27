/*
 * Turns favorite records into rows that carry everything the painting needs, then hands them to
 * replaceRows with a key for each row. setRows rebuilds the full list on each call, so the
 * selection, the marks and the playing state are always taken from its arguments and never patched
 * into old rows.
 */
#include "features/profile/widgets/favorites_list_model.h"

QList<FavoriteRow> FavoritesListModel::buildRows(const QList<FavoritesRules::Record> &shown,
                                                 const QSet<QString> &selection, bool showsMarks,
                                                 const std::optional<QString> &playingId)
{
    QList<FavoriteRow> rows;
    rows.reserve(shown.size());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const FavoritesRules::Record &r = shown.at(i);
        FavoriteRow row;
        // A record without an id keeps a key of its own that no id can take.
        row.key = r.id ? *r.id : QStringLiteral("\x01") + QString::number(i);
        row.record = r;
        row.card = FavoritesRules::buildItemContent(r);
        row.source = FavoritesRules::sourceLabel(r);
        row.time = FavoritesRules::timeLabel(r);
        row.showsMark = showsMarks;
        row.selected = FavoritesRules::isSelected(r, selection);
        // The id is tested first because two empty optionals compare equal: with nothing playing,
        // every record without an id would otherwise count as playing.
        row.playing = r.id && playingId == r.id;
        rows << row;
    }
    return rows;
}

void FavoritesListModel::setRows(const QList<FavoritesRules::Record> &shown, const QSet<QString> &selection,
                                 bool showsMarks, const std::optional<QString> &playingId)
{
    replaceRows(_rows, buildRows(shown, selection, showsMarks, playingId), [](const FavoriteRow &r) { return r.key; });
}

int FavoritesListModel::rowOf(const QString &id) const
{
    for (int i = 0; i < _rows.size(); ++i) {
        // An empty optional never equals a string, so a record without an id is not found, even
        // for an empty id.
        if (_rows.at(i).record.id == id)
            return i;
    }
    return -1;
}

int FavoritesListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has no children, so a valid parent gets 0.
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant FavoritesListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= _rows.size())
        return {};
    const FavoriteRow &row = _rows.at(index.row());
    switch (role) {
    case RowRole:
        return QVariant::fromValue(row);
    case Qt::DisplayRole:
        // Gives the full text, not the shortened one the card paints.
        return row.card.kind == FavoritesRules::Card::Kind::text ? row.card.text : row.card.title;
    default:
        return {};
    }
}
