#pragma once

#include "features/group/models/group_application_rows.h"
#include "shared/widgets/keyed_list_model.h"
#include "shared/widgets/list_row_painting.h"

#include <QJsonObject>
#include <QList>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <optional>

class QAbstractItemView;

// One list of the applications page: its records and, while more are to come, a spinner row at the end.
class GroupApplicationModel final : public KeyedListModel {
    Q_OBJECT
public:
    struct Row {
        QString key; // GroupApplicationRows::recordKey; the page finds the record by it
        GroupApplicationRows::RowTexts texts;
        int status = 1;
        bool more = false; // the spinner row
        bool operator==(const Row &) const = default;
    };

    explicit GroupApplicationModel(GroupApplicationRows::Kind kind, QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;

    void setRecords(QList<QJsonObject> records, bool more);

    [[nodiscard]] GroupApplicationRows::Kind kind() const { return _kind; }
    [[nodiscard]] int recordCount() const;
    [[nodiscard]] bool isMoreRow(int row) const { return row >= recordCount(); }
    [[nodiscard]] const Row &rowAt(int row) const { return _rows.at(row); }

private:
    GroupApplicationRows::Kind _kind;
    QList<Row> _rows;
};

// Paints a record as a card: the group's picture, the texts and the status or the buttons.
class GroupApplicationDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 88;
    static constexpr int kMoreHeight = 44;
    static constexpr int kAvatarSize = 46;

    explicit GroupApplicationDelegate(QObject *parent = nullptr);

    // The button under a point of a waiting row's rectangle.
    [[nodiscard]] static std::optional<GroupApplicationRows::Action> actionAt(GroupApplicationRows::Kind kind,
                                                                             const QRect &row, const QPoint &at);
    [[nodiscard]] static QRect buttonRect(GroupApplicationRows::Kind kind, const QRect &row,
                                          GroupApplicationRows::Action action);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    mutable QPointer<QAbstractItemView> _view;
    mutable RowPictures _pictures;
};

// The empty state of a list: the empty-inbox picture near the top with the list's own text below. A list
// without rows, so that it pulls to refresh like the lists it stands in for.
class GroupApplicationEmptyView final : public QListView {
    Q_OBJECT
public:
    static constexpr int kTop = 80;
    static constexpr int kPictureSize = 120;

    explicit GroupApplicationEmptyView(QWidget *parent = nullptr);

    void setText(const QString &text);
    [[nodiscard]] QString text() const { return _text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
};
