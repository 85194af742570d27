#pragma once

#include "core/database/tables.h"
#include "shared/widgets/keyed_list_model.h"

#include <QList>
#include <QString>

#include <optional>

// One row of the friend-group picker: the default group (no id) or one of the user's groups,
// marked when the friend is in it.
struct FriendGroupChoice {
    std::optional<qint64> groupId;
    QString name;
    bool marked = false;

    bool operator==(const FriendGroupChoice &) const = default;
};

// The rows of the friend-group picker, the default group first. Widget-free.
class FriendGroupChoiceModel final : public KeyedListModel {
    Q_OBJECT
public:
    enum Role { markedRole = Qt::UserRole + 1, groupIdRole };

    explicit FriendGroupChoiceModel(QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;

    [[nodiscard]] const FriendGroupChoice &rowAt(int row) const { return _rows.at(row); }
    // The row showing name, or -1.
    [[nodiscard]] int rowNamed(const QString &name) const;

    void setRows(QList<FriendGroupChoice> rows);

    // The default row, then the groups in their order; `marked` names the friend's group, nothing the default.
    [[nodiscard]] static QList<FriendGroupChoice> choices(const QList<FriendGroupEntity> &groups,
                                                          std::optional<qint64> marked);

private:
    QList<FriendGroupChoice> _rows;
};
