#pragma once

#include "core/database/tables.h"
#include "features/search/models/search_rules.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

class ChatHistoryDelegate;
class ChatHistoryModel;
class ClockTimer;
class PageRegistry;
class ProviderContainer;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class SearchField;
class Spinner;
class EmptyState;

// Searches the stored messages of one conversation ("/search_chat_history"):
// text hits of the keyword, every picture and video as a grid, every file.
// Group conversations name senders from the group's member list.
class SearchChatHistoryPage final : public QWidget {
    Q_OBJECT
public:
    enum class Body { hint, loading, empty, list, grid };
    enum Tab { allTab = 0, mediaTab = 1, filesTab = 2 };
    // How long typing must pause before a keyword search runs.
    static constexpr std::chrono::milliseconds kTypingPause{200};

    SearchChatHistoryPage(ProviderContainer &ref, QString sessionId, QWidget *parent = nullptr);
    ~SearchChatHistoryPage() override;

    [[nodiscard]] QString sessionId() const { return _sessionId; }
    [[nodiscard]] bool isGroup() const { return _isGroup; }
    [[nodiscard]] Body body() const;
    [[nodiscard]] int currentTab() const { return _tab; }
    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] bool isMetaLoaded() const { return _metaLoaded; }
    [[nodiscard]] QLineEdit *searchField() const;
    [[nodiscard]] QPushButton *tabChip(int tab) const { return _chips.value(tab); }
    [[nodiscard]] ChatHistoryModel *model() const { return _model; }
    [[nodiscard]] const QList<MessageEntity> &results() const { return _results; }
    [[nodiscard]] EmptyState *stateView() const { return _state; }
    [[nodiscard]] int searchCount() const { return _searchCount; }
    // Whether the viewer a media hit opens may save.
    [[nodiscard]] bool canSave() const;

    void selectTab(int tab);
    // A tap on a hit: the viewer for a picture or video, else the chat at the message.
    void activateRow(int row);

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> _loadMeta();
    void _onTextChanged(const QString &text);
    void _performSearch();
    QCoro::Task<> _doSearch(QString keyword, int tab, quint64 generation);
    [[nodiscard]] SearchRules::SenderInfo _getSenderInfo(const QString &senderId) const;
    void _rebuildRows();
    void _setLoading(bool loading);
    void _updateBody();
    void _applyTheme();
    void _openChat(const MessageEntity &message);
    [[nodiscard]] QString _myId() const;

    ProviderContainer &_ref;
    QString _sessionId;
    bool _isGroup = false;
    int _tab = allTab;
    bool _loading = false;
    bool _metaLoaded = false;
    bool _focusedOnce = false;
    QList<MessageEntity> _results;
    std::optional<QJsonObject> _groupInfo;
    QJsonArray _groupMembers;
    std::optional<SessionEntity> _session;
    SearchRules::SenderCache _senderCache;
    // The trimmed text and tab of the last search; the same pair starts none. What the page shows
    // follows its keyword, not the field's, while a keystroke waits for the pause.
    std::pair<QString, int> _lastSearch{QString(), allTab};
    // The keystroke waiting for the typing to pause.
    std::unique_ptr<ClockTimer> _typingPause;
    // Bumped by every search: an answer carrying an older number is dropped.
    quint64 _generation = 0;
    int _searchCount = 0;

    SearchField *_field = nullptr;
    QList<QPushButton *> _chips;
    QStackedWidget *_stack = nullptr;
    Spinner *_spinner = nullptr;
    EmptyState *_state = nullptr;
    QListView *_list = nullptr;
    QListView *_grid = nullptr;
    ChatHistoryModel *_model = nullptr;
    ChatHistoryDelegate *_listDelegate = nullptr;
    ChatHistoryDelegate *_gridDelegate = nullptr;
};

// Attaches the page to "/search_chat_history".
void registerSearchChatHistoryRoute(PageRegistry &registry, ProviderContainer &ref);
