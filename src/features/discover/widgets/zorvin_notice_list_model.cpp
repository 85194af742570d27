/*
 * Flattens the notices into keyed rows: a card for each in its given order, a spinner row while
 * more pages may come, and an end row. setNotices builds the full list each time and leaves it to
 * replaceRows to bring the stored rows in line by key; the other methods only read those rows.
 */
#include "features/discover/widgets/zorvin_notice_list_model.h"

void ZorvinNoticeListModel::setNotices(const QList<ZorvinNoticeItem> &notices, bool hasMore)
{
    QList<ZorvinNoticeRow> rows;
    // Two more than the cards, for the spinner and the end row.
    rows.reserve(notices.size() + 2);
    // Keyed by position: ids may be missing or repeated, and the list never reorders.
    for (int i = 0; i < notices.size(); ++i)
        rows.append(ZorvinNoticeRow{ZorvinNoticeRow::cardRow, QStringLiteral("notice:%1").arg(i), notices.at(i)});
    if (hasMore)
        rows.append(ZorvinNoticeRow{ZorvinNoticeRow::spinnerRow, QStringLiteral("spinner"), {}});
    // Added even without notices, so the list is not empty after a call: 3 notices with more to
    // come make 5 rows, none and no more make 1.
    rows.append(ZorvinNoticeRow{ZorvinNoticeRow::endRow, QStringLiteral("end"), {}});
    replaceRows(_rows, std::move(rows), [](const ZorvinNoticeRow &r) { return r.key; });
}

int ZorvinNoticeListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant ZorvinNoticeListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const ZorvinNoticeRow &row = _rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.kind == ZorvinNoticeRow::cardRow ? row.item.username + QLatin1Char(' ') + row.item.actionText
                                                    : QString();
    default:
        return {};
    }
}

int ZorvinNoticeListModel::spinnerRow() const
{
    // It is the last row but the padding.
    for (int i = int(_rows.size()) - 1; i >= 0; --i) {
        if (_rows.at(i).kind == ZorvinNoticeRow::spinnerRow)
            return i;
    }
    return -1;
}

int ZorvinNoticeListModel::cardCount() const
{
    int n = 0;
    for (const ZorvinNoticeRow &row : _rows)
        n += row.kind == ZorvinNoticeRow::cardRow ? 1 : 0;
    return n;
}
