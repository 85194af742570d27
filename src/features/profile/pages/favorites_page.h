#pragma once

#include "features/profile/models/favorites_rules.h"
#include "shared/navigation/page_navigation.h"
#include "shared/widgets/page_actions.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

class FavoritesDelegate;
class FavoritesListModel;
class PageRegistry;
class ProviderContainer;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;
class SearchField;

// The messages the signed-in user collected on the service ("收藏"): searched, opened or
// played, removed while managing. Opened for a chat (a target session id, even an empty
// one) it sends copies of the chosen ones there instead ("选择收藏发送").
class FavoritesPage final : public QWidget {
    Q_OBJECT
public:
    enum class Body { loading, empty, list };

    FavoritesPage(ProviderContainer &ref, std::optional<QString> targetSessionId, PageNavigation navigation = {},
                  QWidget *parent = nullptr);
    ~FavoritesPage() override;

    [[nodiscard]] bool isSendMode() const { return _targetSessionId.has_value(); }
    [[nodiscard]] const std::optional<QString> &targetSessionId() const { return _targetSessionId; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] bool isManaging() const { return _managing; }
    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] Body body() const;
    [[nodiscard]] const QList<FavoritesRules::Record> &allItems() const { return _allItems; }
    [[nodiscard]] const QList<FavoritesRules::Record> &shownItems() const { return _shownItems; }
    [[nodiscard]] const QSet<QString> &selection() const { return _selection; }
    // Loads that have ended, either way.
    [[nodiscard]] int finishedLoads() const { return _finishedLoads; }
    // The "全选" mark is ticked.
    [[nodiscard]] bool isSelectAllTicked() const;

    [[nodiscard]] QLineEdit *searchField() const;
    [[nodiscard]] QListView *listView() const { return _list; }
    [[nodiscard]] FavoritesListModel *model() const { return _model; }
    [[nodiscard]] QToolButton *leadingButton() const { return _leading; }
    // Null in send mode.
    [[nodiscard]] QPushButton *manageButton() const { return _manage; }
    [[nodiscard]] QWidget *bottomBar() const { return _bottomBar; }
    [[nodiscard]] QPushButton *selectAllButton() const { return _selectAll; }
    // The one of the mode: "删除" while managing, "发送 (N)" in send mode.
    [[nodiscard]] QPushButton *deleteButton() const { return _delete; }
    [[nodiscard]] QPushButton *sendButton() const { return _send; }
    [[nodiscard]] QString emptyText() const;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    enum class Action { remove, send };

    QCoro::Task<> _loadCollections(bool clearSelection = true);
    void _applyFilter();
    [[nodiscard]] bool _isAllSelected() const;
    void _toggleSelectAll();
    void _deleteSelected();
    void _sendSelectedItems();
    void _togglePlayAudio(const QString &id, const QString &url);

    void _setManaging(bool managing);
    void _setLoading(bool loading);
    void _onTap(int row);
    void _open(const FavoritesRules::Record &record);
    void _close();
    void _refreshRows();
    void _updateChrome();
    void _updateLeading();
    void _applyTheme();

    QPointer<ProviderContainer> _ref;
    std::optional<QString> _targetSessionId;
    PageNavigation _navigation;
    QList<FavoritesRules::Record> _allItems;
    QList<FavoritesRules::Record> _shownItems;
    QString _searchText;
    QSet<QString> _selection;
    bool _managing = false;
    bool _loading = true;
    int _finishedLoads = 0;
    // Bumped by every load: an answer carrying an older number is dropped.
    quint64 _loadGeneration = 0;
    PageActions<Action> _actions{this};

    QToolButton *_leading = nullptr;
    QLabel *_titleLabel = nullptr;
    QPushButton *_manage = nullptr;
    SearchField *_field = nullptr;
    QStackedWidget *_stack = nullptr;
    QWidget *_spinnerBox = nullptr;
    QLabel *_empty = nullptr;
    QListView *_list = nullptr;
    FavoritesListModel *_model = nullptr;
    FavoritesDelegate *_delegate = nullptr;
    QWidget *_bottomBar = nullptr;
    QPushButton *_selectAll = nullptr;
    QPushButton *_delete = nullptr;
    QPushButton *_send = nullptr;
};

// Attaches the page to "/favorites": a "targetSessionId" in the location opens send mode.
void registerFavoritesRoute(PageRegistry &registry, ProviderContainer &ref);
