#pragma once

#include "features/contacts/widgets/add_friend_rows.h"
#include "shared/widgets/page_actions.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

class AddFriendResultsDelegate;
class AddFriendResultsModel;
class FrostedCard;
class ProviderContainer;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QScrollArea;
class QStackedWidget;

// Finding users and groups by id or premium number, and the request to
// become friends with one of them. The search view and the details view of
// one target replace each other; a page opened for one user starts on that
// user's details.
class AddFriendPage final : public QWidget {
    Q_OBJECT
public:
    enum class View { search, details, loadingTarget };
    enum class Content { idle, searching, results, noResult, failed };

    AddFriendPage(ProviderContainer &ref, std::optional<QString> userId, int source, QWidget *parent = nullptr);
    ~AddFriendPage() override;

    [[nodiscard]] View view() const;
    [[nodiscard]] Content content() const;
    [[nodiscard]] QString tipText() const;
    // Shown beside the tip only while the latest search failed.
    [[nodiscard]] QWidget *retryButton() const { return _retry; }
    [[nodiscard]] QLineEdit *searchField() const { return _field; }
    [[nodiscard]] QWidget *searchButton() const;
    [[nodiscard]] AddFriendResultsModel *resultsModel() const { return _model; }
    [[nodiscard]] QListView *resultsView() const { return _list; }
    [[nodiscard]] const std::optional<QJsonObject> &targetUser() const { return _targetUser; }
    [[nodiscard]] add_friend_rows::TargetCard card() const;
    [[nodiscard]] QPlainTextEdit *verificationField() const { return _message; }
    [[nodiscard]] QWidget *sendButton() const { return _send; }
    [[nodiscard]] QWidget *detailsBackButton() const { return _detailsBack; }
    [[nodiscard]] bool isSending() const { return _actions.isBusy(Action::send); }
    [[nodiscard]] const QSet<QString> &requestedUserIds() const { return _requestedUserIds; }

    void _onSearchTextChange(const QString &text);
    void _onSearch();
    void _onShowUserInfo(int row);
    void _onAddFriend(int row);
    // The send button: one request per press, never two at once.
    void sendRequest();
    // The details view's back control.
    void leaveDetails();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    enum class Action { loadTarget, send };

    [[nodiscard]] QString _myId() const;
    QCoro::Task<> _doSearch(QString keyword, QString myId, int generation);
    void _loadTargetUser(const QString &userId);
    // The relation marks read the store, never a list page already on screen.
    QCoro::Task<> _refreshRelations(int generation);
    void _resetSearch();
    void _setTarget(std::optional<QJsonObject> user);
    void _showView();
    void _rebuildDetails();
    void _updateBackdrop();
    void _closePage();

    ProviderContainer &_ref;
    const std::optional<QString> _userId;
    const int _source;

    QString _searchText;
    QString _lastKeyword;
    bool _hasSearched = false;
    bool _noResult = false;
    // The latest search's failure; the tip shows it instead of "nothing found".
    std::optional<QString> _searchError;
    bool _isSearching = false;
    // Only the latest search's answer is shown.
    int _generation = 0;
    std::optional<QJsonObject> _targetUser;
    QSet<QString> _requestedUserIds;
    PageActions<Action> _actions{this};

    QStackedWidget *_views = nullptr;
    QStackedWidget *_contentStack = nullptr;
    QLineEdit *_field = nullptr;
    QWidget *_searchBar = nullptr;
    QLabel *_tip = nullptr;
    QWidget *_retry = nullptr;
    QListView *_list = nullptr;
    AddFriendResultsModel *_model = nullptr;
    QList<QJsonObject> _entries; // the search's entries, row for row with _model
    AddFriendResultsDelegate *_delegate = nullptr;
    QWidget *_details = nullptr;
    QWidget *_detailsBack = nullptr;
    FrostedCard *_card = nullptr;
    QScrollArea *_cardScroll = nullptr;
    QWidget *_cardContent = nullptr;
    QWidget *_avatarHolder = nullptr;
    QPlainTextEdit *_message = nullptr;
    QWidget *_send = nullptr;
};
