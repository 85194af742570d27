#pragma once

#include "features/group/widgets/group_member_paint.h"
#include "shared/widgets/keyed_list_model.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStyledItemDelegate>

class QAbstractItemView;

// The members page's rows: every member in rank order, and the ones the search shows.
class GroupMembersModel final : public KeyedListModel {
    Q_OBJECT
public:
    struct Row {
        GroupMemberListRow member;
        QString remark;   // "remarkNickName", searched
        QString nickName; // "showNickName", searched
        bool owner = false;
        bool manager = false; // never the owner
        bool operator==(const Row &) const = default;
    };

    using KeyedListModel::KeyedListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;

    // ownerId: the group map's owner, empty while the map is missing (no row is the owner then).
    void setMembers(const QList<QJsonObject> &members, const QString &ownerId, bool canEdit);
    // Trimmed and lower-cased by the caller; a member shows when its remark or its name contains it.
    void setSearch(const QString &search);

    [[nodiscard]] const Row &rowAt(int row) const { return _shown.at(row); }
    [[nodiscard]] bool isOwnerRow(int row) const { return _shown.at(row).owner; }
    [[nodiscard]] bool canEdit() const { return _canEdit; }

    // remarkNickName, else showNickName, else "成员".
    [[nodiscard]] static QString nameOf(const QJsonObject &member);

private:
    void refilter(bool editChanged);

    QList<Row> _all;
    QList<Row> _shown;
    QString _search;
    bool _canEdit = false;
};

// Paints a member: avatar with frame, name, the owner or manager badge and the edit pen.
class GroupMembersDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 64;
    static constexpr int kAvatarSize = 40;
    static constexpr int kInset = 16;

    GroupMembersDelegate(QString me, QObject *parent = nullptr);

    // The edit pen's tap target in a row's rectangle.
    [[nodiscard]] static QRect editRect(const QRect &row);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    mutable QPointer<QAbstractItemView> _view;
    mutable GroupMemberPainter _painter;
};
