#pragma once

#include "core/database/tables.h"
#include "shared/widgets/keyed_list_model.h"

#include <QList>
#include <QString>
#include <QStringList>

// The friend rows of the friend picker and of the two tabs of friend-group
// management, with what each row shows. Widget-free.
class FriendPickModel final : public KeyedListModel {
    Q_OBJECT
public:
    // A members row ends in "移除" (or a spinner while one runs), a candidate row starts with a check box,
    // a picker row shows the name with its badges and the premium number.
    enum class Kind { member, candidate, picker };

    explicit FriendPickModel(Kind kind, QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;

    [[nodiscard]] Kind kind() const { return _kind; }
    [[nodiscard]] const FriendEntity &rowAt(int row) const { return _rows.at(row); }
    [[nodiscard]] bool isChecked(int row) const { return _checked.contains(_rows.at(row).friendId); }
    [[nodiscard]] bool isBusy() const { return _busy; }

    void setRows(QList<FriendEntity> rows);
    void setChecked(QStringList ids);
    void setBusy(bool busy);

    // The name a row shows: the remark when it is not empty, else the show nickname,
    // else (the picker) the nickname.
    [[nodiscard]] static QString displayName(const FriendEntity &f);
    // "ID: " and the premium number when there is one, else the id.
    [[nodiscard]] static QString idLine(const FriendEntity &f, bool premiumFirst);
    // The picker's search: the display name or the id contains the text, letters' case ignored.
    [[nodiscard]] static bool matches(const FriendEntity &f, const QString &search);

private:
    Kind _kind;
    QList<FriendEntity> _rows;
    QStringList _checked;
    bool _busy = false;
};
