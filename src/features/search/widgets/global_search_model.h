#pragma once

#include "core/database/tables.h"
#include "shared/widgets/keyed_list_model.h"

#include <QList>
#include <QString>

// One row of the global search's result list, with what it draws.
struct GlobalSearchRow {
    enum class Kind { header, person, group, footer };
    Kind kind = Kind::header;
    QString title;    // the header text, or the display name
    QString id;       // friend id or group id
    QString subtitle; // "ID: " and the premium number or the id
    QString avatar;   // a picture address, empty for the fallback
    qint64 vipLevel = 0;
    bool isLiang = false;
    bool isOfficial = false;
    bool operator==(const GlobalSearchRow &) const = default;
};

// The sections of the global search: "联系人" with the friend hits, "群聊"
// with the group hits, each only when it has hits, then the closing space.
// No widgets, so it runs headless.
class GlobalSearchModel final : public KeyedListModel {
    Q_OBJECT
public:
    enum Role { RowRole = Qt::UserRole + 1 };

    using KeyedListModel::KeyedListModel;

    void setResults(const QList<FriendEntity> &friends, const QList<GroupSummaryEntity> &groups);
    [[nodiscard]] bool isEmpty() const { return _rows.isEmpty(); }
    [[nodiscard]] const QList<GlobalSearchRow> &rows() const { return _rows; }
    [[nodiscard]] const GlobalSearchRow &rowAt(int row) const { return _rows.at(row); }

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    [[nodiscard]] static QList<GlobalSearchRow> buildRows(const QList<FriendEntity> &friends,
                                                          const QList<GroupSummaryEntity> &groups);

private:
    QList<GlobalSearchRow> _rows;
};

Q_DECLARE_METATYPE(GlobalSearchRow)
