#pragma once

#include "core/database/tables.h"
#include "shared/widgets/keyed_list_model.h"
#include "shared/widgets/list_row_painting.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QWidget>

#include <optional>

class QLineEdit;
class QListView;
class QPushButton;
class QToolButton;
class SearchField;

// One row of the mention picker: a member, or everyone ("-1").
struct AtCandidate {
    QString id;
    QString name;
    // An http(s) picture, else empty: the seeded placeholder is drawn.
    QString avatarUrl;
    QString seed;
    bool isEveryone = false;
    bool operator==(const AtCandidate &) const = default;
};

// The rows the picker lists, with the selection marks; no widgets.
class ChatAtCandidateModel final : public KeyedListModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, SelectedRole, EveryoneRole, AvatarRole, SeedRole };

    using KeyedListModel::KeyedListModel;

    void setRows(QList<AtCandidate> rows);
    void setSelected(QStringList selected);
    [[nodiscard]] const QList<AtCandidate> &rows() const { return _rows; }

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<AtCandidate> _rows;
    QStringList _selected;
};

// Paints the picker's rows: a round avatar, the name and the selection mark.
class ChatAtCandidateDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 60;
    static constexpr int kAvatar = 40;
    static constexpr int kMark = 20;

    explicit ChatAtCandidateDelegate(QAbstractItemView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QAbstractItemView *_view;
    mutable RowPictures _pictures;
};

// Picks whom a group message mentions. It never changes the caller's list; the result is
// the selection in the order it was made, or nothing when closed without confirming.
class ChatAtSelectorDialog final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kSheetHeightFactor = 0.85;
    static constexpr int kSheetRadius = 16;

    ChatAtSelectorDialog(QList<GroupMemberEntity> members, QStringList selectedIds, bool canAtAll,
                         QWidget *parent = nullptr);
    ~ChatAtSelectorDialog() override;

    // Shows the picker as a sheet over the context's window; completes when it closes.
    [[nodiscard]] static QCoro::Task<std::optional<QStringList>> pick(QWidget *context, QList<GroupMemberEntity> members,
                                                                      QStringList selectedIds, bool canAtAll);

    // ---- the rules, widget-free
    [[nodiscard]] static QString displayName(const GroupMemberEntity &member);
    [[nodiscard]] static QString keywordOf(const QString &searchText);
    [[nodiscard]] static bool showsEveryone(bool canAtAll, const QString &keyword);
    // Left out: members who quit, and names that do not contain the keyword.
    [[nodiscard]] static QList<AtCandidate> candidates(const QList<GroupMemberEntity> &members, bool canAtAll,
                                                       const QString &keyword);
    [[nodiscard]] static AtCandidate candidateOf(const GroupMemberEntity &member);
    [[nodiscard]] static QString confirmText(int count);

    [[nodiscard]] const QStringList &selected() const { return _selected; }
    [[nodiscard]] const QString &keyword() const { return _keyword; }
    [[nodiscard]] ChatAtCandidateModel *model() const { return _model; }
    [[nodiscard]] QListView *list() const { return _list; }
    [[nodiscard]] QLineEdit *searchField() const { return _search; }
    [[nodiscard]] QPushButton *confirmButton() const { return _confirm; }
    [[nodiscard]] QToolButton *closeButton() const { return _close; }
    [[nodiscard]] QToolButton *cleanButton() const { return _clean; }

    void _onToggleMember(const QString &id);
    void _onClean();

signals:
    // Confirmed: the selection; closed: nothing.
    void finished(const std::optional<QStringList> &result);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _refilter();
    void _applyTheme();

    QList<GroupMemberEntity> _members;
    bool _canAtAll;
    QStringList _selected;
    QString _keyword;
    ChatAtCandidateModel *_model = nullptr;
    QListView *_list = nullptr;
    QLineEdit *_search = nullptr;
    QPushButton *_confirm = nullptr;
    QToolButton *_close = nullptr;
    QToolButton *_clean = nullptr;
    QWidget *_title = nullptr;
    SearchField *_searchBox = nullptr;
};
