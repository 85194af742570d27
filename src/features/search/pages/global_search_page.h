#pragma once

#include "core/database/tables.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class GlobalSearchDelegate;
class GlobalSearchModel;
class PageRegistry;
class ProviderContainer;
class QLineEdit;
class QListView;
class QStackedWidget;
class QToolButton;
class SearchField;
class Spinner;
class EmptyState;

struct GlobalSearchHits {
    QList<FriendEntity> friends;
    QList<GroupSummaryEntity> groups;
};

// The local search of the account's friends and groups ("/global_search"):
// every change of the trimmed field text searches the store at once, and only
// the latest search's answer is shown.
class GlobalSearchPage final : public QWidget {
    Q_OBJECT
public:
    enum class Body { loading, hint, results, empty };
    using Search = std::function<QCoro::Task<GlobalSearchHits>(QString userId, QString keyword)>;

    // Where searches go: empty for the store, else a test's own answers.
    [[nodiscard]] static Search &search();

    GlobalSearchPage(ProviderContainer &ref, QString keyword, QWidget *parent = nullptr);
    ~GlobalSearchPage() override;

    [[nodiscard]] Body body() const;
    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] QLineEdit *searchField() const;
    [[nodiscard]] SearchField *searchBox() const { return _field; }
    [[nodiscard]] GlobalSearchModel *model() const { return _model; }
    [[nodiscard]] QListView *resultView() const { return _list; }
    [[nodiscard]] EmptyState *stateView() const { return _state; }
    // Searches started so far, each a query of friends and of groups.
    [[nodiscard]] int searchCount() const { return _searchCount; }

    // The keyboard's search action: searches the trimmed text even when unchanged.
    void submit();
    // A tap on a result row.
    void activateRow(int row);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _onTextChanged();
    void _startSearch(QString keyword);
    QCoro::Task<> _doSearch(QString keyword, quint64 generation);
    void _setLoading(bool loading);
    void _updateBody();
    void _close();
    void _applyTheme();
    [[nodiscard]] QString _userId() const;

    ProviderContainer &_ref;
    QString _keyword;
    QString _lastQuery;
    bool _loading = false;
    bool _shownOnce = false;
    // Bumped by every search and by emptying the field: an answer carrying an
    // older number is dropped.
    quint64 _generation = 0;
    int _searchCount = 0;

    QToolButton *_back = nullptr;
    SearchField *_field = nullptr;
    QStackedWidget *_stack = nullptr;
    Spinner *_spinner = nullptr;
    EmptyState *_state = nullptr;
    QListView *_list = nullptr;
    GlobalSearchModel *_model = nullptr;
    GlobalSearchDelegate *_delegate = nullptr;
};

// Attaches the page to "/global_search".
void registerGlobalSearchRoute(PageRegistry &registry, ProviderContainer &ref);
