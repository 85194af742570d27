#pragma once

#include "shared/widgets/keyed_list_model.h"
#include "shared/widgets/list_row_painting.h"

#include <QJsonObject>
#include <QList>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>

// The notices of a group in screen order (pinned first), one typed row each.
class GroupNoticeModel final : public KeyedListModel {
    Q_OBJECT
public:
    struct Row {
        QString key; // the notice's id as text
        QString publisher;
        QString avatar;
        QString time; // empty when the notice has none
        QString content;
        bool pinned = false;
        bool atAll = false;
        bool manage = false; // the card has its menu
        bool operator==(const Row &) const = default;
    };

    using KeyedListModel::KeyedListModel;

    [[nodiscard]] static Row rowOf(const QJsonObject &notice, bool manage);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;

    void setNotices(const QList<QJsonObject> &notices, bool manage);
    [[nodiscard]] const Row &rowAt(int row) const { return _rows.at(row); }

private:
    QList<Row> _rows;
};

// Paints a notice as its card: the publisher's picture, name, badges and time, the menu button
// for a manager, and the text wrapped below. The gaps around the cards are part of the rows.
class GroupNoticeDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kAvatarSize = 36;
    static constexpr int kMenuSize = 32;

    // Where a row's parts go in its rectangle.
    struct Layout {
        QRect card;
        QRect avatar;
        QRect name;
        QList<QRect> badges; // pinned, then @all, as the row has them
        QRect time;
        QRect menu; // empty without the menu
        QRect content;
    };
    [[nodiscard]] static Layout layoutOf(const GroupNoticeModel::Row &row, const QRect &rect, const QFont &font,
                                         bool first, bool last);

    explicit GroupNoticeDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    mutable QPointer<QAbstractItemView> _view;
    mutable RowPictures _pictures;
};

// The list of notice cards: a tap on a card's menu button asks for its menu; the name shows
// itself in full as a tooltip.
class GroupNoticeView final : public QListView {
    Q_OBJECT
public:
    explicit GroupNoticeView(QWidget *parent = nullptr);

    // The row's layout in viewport coordinates.
    [[nodiscard]] GroupNoticeDelegate::Layout layoutAt(int row) const;

signals:
    // anchor: the menu button's bottom-left corner, in global coordinates.
    void menuRequested(int row, QPoint anchor);

protected:
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    bool viewportEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    [[nodiscard]] int _menuRowAt(const QPoint &at) const;
};
