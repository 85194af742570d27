/*
 * Flattens the found friends and groups into a single list of typed rows that the view shows and
 * the delegate paints. setResults builds the complete new list through buildRows, stops if nothing
 * changed, and otherwise hands it to replaceRows with a key that identifies each row. The key must
 * be unique within the list, and the header, id and footer rules in this code keep the kinds of
 * row apart.
 */
#include "features/search/widgets/global_search_model.h"

#include "features/search/models/search_rules.h"
#include "shared/widgets/vip_name_text.h"

namespace {

// Leaves the id unset, so a header is recognised by its title alone.
GlobalSearchRow header(const QString &title)
{
    GlobalSearchRow r;
    r.kind = GlobalSearchRow::Kind::header;
    r.title = title;
    return r;
}

} // namespace

// Friends come first, then groups, and a section without hits gets no header. Two friends and one
// group give header, two people, header, one group and footer, six rows in all; no hits at all
// give an empty list without even the footer.
QList<GlobalSearchRow> GlobalSearchModel::buildRows(const QList<FriendEntity> &friends,
                                                    const QList<GroupSummaryEntity> &groups)
{
    QList<GlobalSearchRow> rows;
    if (!friends.isEmpty()) {
        rows << header(QStringLiteral("联系人"));
        for (const FriendEntity &f : friends) {
            GlobalSearchRow r;
            r.kind = GlobalSearchRow::Kind::person;
            r.title = SearchRules::friendDisplayName(f);
            r.id = f.friendId;
            r.subtitle = SearchRules::idLine(f.beautifulMark, f.friendId);
            // Anything but a web address is dropped, and the delegate then draws the fallback text
            // made from the name.
            r.avatar = f.headImage.startsWith(QLatin1String("http")) ? f.headImage : QString();
            r.vipLevel = f.vipStatus;
            r.isLiang = VipNameText::checkIsLiang(f.isBfType);
            r.isOfficial = SearchRules::isOfficialId(f.friendId);
            rows << r;
        }
    }
    if (!groups.isEmpty()) {
        rows << header(QStringLiteral("群聊"));
        for (const GroupSummaryEntity &g : groups) {
            GlobalSearchRow r;
            r.kind = GlobalSearchRow::Kind::group;
            r.title = SearchRules::groupDisplayName(g);
            r.id = g.groupId;
            r.subtitle = SearchRules::idLine(g.beautifulMark, g.groupId);
            // The thumbnail stands in only when the full picture's address is empty.
            r.avatar = g.headImage.isEmpty() ? g.headImageThumb : g.headImage;
            rows << r;
        }
    }
    if (!rows.isEmpty()) {
        GlobalSearchRow footer;
        footer.kind = GlobalSearchRow::Kind::footer;
        rows << footer;
    }
    return rows;
}

void GlobalSearchModel::setResults(const QList<FriendEntity> &friends, const QList<GroupSummaryEntity> &groups)
{
    QList<GlobalSearchRow> rows = buildRows(friends, groups);
    // Repeating a search with the same outcome ends here, leaving the rows and the view untouched.
    if (rows == _rows)
        return;
    // A friend and a group may share an id; a section's header and the footer are one each.
    replaceRows(_rows, std::move(rows), [](const GlobalSearchRow &r) {
        // The kind in front separates a person and a group that both have the id 77. Headers have
        // no id, so without their titles both sections would share one key.
        return QString::number(int(r.kind)) + QLatin1Char(':') + (r.kind == GlobalSearchRow::Kind::header ? r.title : r.id);
    });
}

int GlobalSearchModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant GlobalSearchModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= _rows.size())
        return {};
    const GlobalSearchRow &r = _rows.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return r.title;
    // Hands over the whole row as one value, which the delegate unpacks again in both sizeHint and
    // paint.
    if (role == RowRole)
        return QVariant::fromValue(r);
    return {};
}
