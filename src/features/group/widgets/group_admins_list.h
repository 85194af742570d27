#pragma once

#include "shared/widgets/keyed_list_model.h"
#include "shared/widgets/list_row_painting.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStyledItemDelegate>

#include <optional>

class QAbstractItemView;

// The admins page's rows: the owner's section, the managers' section and the
// entry that adds managers, all in one list.
class GroupAdminsModel final : public KeyedListModel {
    Q_OBJECT
public:
    enum class Kind { ownerTitle, owner, managersTitle, manager, noManagers, addManagers };
    static constexpr int KindRole = Qt::UserRole + 1;

    struct Row {
        Kind kind = Kind::ownerTitle;
        QString text;
        QString memberId; // the owner's and the managers' rows
        QString avatar;   // the owner's and the managers' rows
        bool operator==(const Row &) const = default;
    };

    struct Split {
        std::optional<QJsonObject> owner;
        QList<QJsonObject> managers;
    };
    // The member whose id is ownerId (when not empty) is the owner and never a manager; every other
    // flagged member is a manager, in list order.
    [[nodiscard]] static Split split(const QList<QJsonObject> &members, const QString &ownerId);
    // The first non-empty of the remark and the name keys, else the fallback.
    [[nodiscard]] static QString getMemberName(const std::optional<QJsonObject> &member, const QString &fallback);

    using KeyedListModel::KeyedListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;

    void setAdmins(std::optional<QJsonObject> owner, QList<QJsonObject> managers);

    [[nodiscard]] Kind kindAt(int row) const;
    [[nodiscard]] const Row &rowAt(int row) const { return _rows.at(row); }
    // The first row of that kind, -1 when there is none.
    [[nodiscard]] int rowOf(Kind kind) const;

private:
    QList<Row> _rows;
};

// Paints the section titles, the owner's and the managers' rows with their
// remove control, and the add entry.
class GroupAdminsDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kAvatarSize = 44;
    static constexpr int kInset = 16;

    explicit GroupAdminsDelegate(QObject *parent = nullptr);

    // The "移除" control's tap target in a manager row's rectangle.
    [[nodiscard]] static QRect removeRect(const QRect &row);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void paintAvatar(QPainter *p, const QRect &box, const QString &image, const QColor &tint) const;

    mutable QPointer<QAbstractItemView> _view;
    mutable RowPictures _pictures;
};
