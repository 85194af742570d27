#pragma once

#include "features/group/models/group_member_select_rules.h"
#include "features/group/widgets/group_member_paint.h"
#include "shared/widgets/keyed_list_model.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStyledItemDelegate>

class QAbstractItemView;

// The candidates of the member selection page and the ones the search shows.
class GroupMemberSelectModel final : public KeyedListModel {
    Q_OBJECT
public:
    using KeyedListModel::KeyedListModel;

    // A candidate map ("selected" and "disabled" beside the member's keys) as its row.
    [[nodiscard]] static GroupSelectRow rowOf(const QJsonObject &candidate);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;

    void setCandidates(const QList<QJsonObject> &candidates);
    // Trimmed and lower-cased by the caller.
    void setSearch(const QString &search);
    // Flips the shown row's tick unless it is disabled; false when nothing changed.
    bool toggle(int row);

    [[nodiscard]] const QList<GroupSelectRow> &candidates() const { return _candidates; }
    [[nodiscard]] const GroupSelectRow &rowAt(int row) const { return _shown.at(row).row; }
    [[nodiscard]] QList<GroupSelectRow> chosen() const;

private:
    struct Shown {
        GroupSelectRow row;
        int candidate = 0; // its index in _candidates
    };
    void refilter();

    QList<GroupSelectRow> _candidates;
    QList<Shown> _shown;
    QString _search;
};

// Paints a candidate: the tick mark, the avatar with its frame and the name in its VIP colour.
class GroupMemberSelectDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 64;
    static constexpr int kAvatarSize = 40;
    static constexpr int kTickSize = 22;
    static constexpr int kInset = 16;

    GroupMemberSelectDelegate(QString me, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    mutable QPointer<QAbstractItemView> _view;
    mutable GroupMemberPainter _painter;
};
