#pragma once

#include "features/group/widgets/group_member_paint.h"

#include <QAbstractListModel>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStyledItemDelegate>

class QAbstractItemView;

// The candidates of the member selection page and the ones the search shows.
// Ticks live in the candidate records, so they outlast a search.
class GroupMemberSelectModel final : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;

    void setCandidates(QList<QJsonObject> candidates);
    // Trimmed and lower-cased by the caller.
    void setSearch(const QString &search);
    // Flips the shown row's tick unless it is disabled; false when nothing changed.
    bool toggle(int row);

    [[nodiscard]] const QList<QJsonObject> &candidates() const { return _candidates; }
    [[nodiscard]] const QJsonObject &rowAt(int row) const { return _candidates.at(_shown.at(row)); }
    [[nodiscard]] QList<QJsonObject> chosen() const;

private:
    void refilter();

    QList<QJsonObject> _candidates;
    QList<int> _shown; // indices into _candidates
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
