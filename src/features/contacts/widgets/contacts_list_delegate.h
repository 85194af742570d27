#pragma once

#include "shared/widgets/list_row_painting.h"

#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>

#include <optional>

class QAbstractItemView;
class QListView;
class QPainter;
struct ContactRow;

// Paints the rows of the contacts tab's lists from the model's derived values:
// section headers, people, the load-more row and groups. No widget per row.
// Avatar frames are looked up once per user id and shared by every row that
// shows the user, so a friend listed twice wears the frame in both rows.
class ContactsListDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    // One height for every row kind: the view then places rows by arithmetic
    // instead of asking each of thousands of rows for its size.
    static constexpr int kRowHeight = 58;
    static constexpr int kAvatarSize = 40;
    static constexpr int kInset = 16;

    explicit ContactsListDelegate(QObject *parent = nullptr);

    // Rows show the selection only in the desktop layout.
    void setDesktop(bool desktop) { _desktop = desktop; }
    // The signed-in account, whose conversations hold the frames.
    void setAccountId(QString accountId) { _accountId = std::move(accountId); }

    // The frame address of a user, or nothing; a miss starts the one lookup for that id.
    [[nodiscard]] std::optional<QString> frameFor(const QString &userId) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The view settings every contacts list uses.
    static void setUpView(QListView *view, ContactsListDelegate *delegate);

private:
    void _repaintRows(const std::function<bool(const ContactRow &)> &shows);

    bool _desktop = false;
    QString _accountId;
    mutable RowPictures _pictures;
    mutable QSet<QString> _framePending;
    mutable QPointer<QAbstractItemView> _view;
};
