#pragma once

#include "core/database/tables.h"

#include <QCoroTask>
#include <QWidget>

class FriendPickDelegate;
class FriendPickModel;
class ProviderContainer;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;

// "选择联系人名片": picks one friend of the live friend list, by name or id;
// closes with the chosen FriendEntity, or without a result.
class FriendSelectorPage final : public QWidget {
    Q_OBJECT
public:
    explicit FriendSelectorPage(ProviderContainer &ref, QWidget *parent = nullptr);

    [[nodiscard]] QLineEdit *searchField() const { return _search; }
    [[nodiscard]] FriendPickModel *model() const { return _model; }
    [[nodiscard]] QListView *listView() const { return _list; }
    // The centred text in place of the list, empty while the list shows.
    [[nodiscard]] QString statusText() const;

    void pick(int row);

private:
    void _rebuild();
    void _close(const QVariant &result);
    // Frames come from the conversations in the store; a row repaints when its frame is found.
    QCoro::Task<> _fetchFrame(QString accountId, QString friendId);

    ProviderContainer &_ref;
    QString _searchText;
    QLineEdit *_search = nullptr;
    QStackedWidget *_body = nullptr;
    QLabel *_status = nullptr;
    QListView *_list = nullptr;
    FriendPickModel *_model = nullptr;
    FriendPickDelegate *_delegate = nullptr;
};
