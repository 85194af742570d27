/*
 * Declares a settings page widget whose visible state is worked out on demand rather than kept
 * ready-made. The page holds an optional value per switch and a `Sources` bundle, and the inline
 * getters pass these to `ChatSettingsRules`, so callers and the page's own painting can share one
 * set of rules. Slow work is declared as coroutines, while the public handlers are plain methods.
 */
#pragma once

#include "core/database/database_worker.h"
#include "features/chat/models/chat_settings_rules.h"
#include "shared/navigation/page_navigation.h"
#include "shared/widgets/page_actions.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QStringList>
#include <QWidget>

#include <optional>

class PageRegistry;
class ProviderContainer;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QSpacerItem;
class QToolButton;
class QVBoxLayout;
class SettingsNavigationTile;
class SettingsSwitchTile;

// The settings of one private chat, addressed by the peer's id: who he is,
// pin, do-not-disturb and special care, his friend group, the history search,
// clearing the history and a complaint. Drawn from his own friend and
// conversation rows in the store, then from the service's record of him.
class ChatSettingsPage final : public QWidget {
    Q_OBJECT
public:
    // `ref` is kept as a reference, not copied, so the container must outlive the page.
    ChatSettingsPage(ProviderContainer &ref, QString friendId, PageNavigation navigation = {},
                     QWidget *parent = nullptr);
    ~ChatSettingsPage() override;

    [[nodiscard]] QString friendId() const { return _friendId; }
    [[nodiscard]] const std::optional<QJsonObject> &friendRecord() const { return _friendRecord; }
    [[nodiscard]] const ChatSettingsRules::Sources &sources() const { return _sources; }
    // Each of the three switch getters combines the page's own optional value with `_sources`;
    // neither input alone is the answer. Code that needs the state of a switch should call these
    // getters instead of reading `_isTop`, `_isDnd` or `_isSpecialCare` directly.
    [[nodiscard]] bool isTopOn() const { return ChatSettingsRules::topSwitch(_isTop, _sources); }
    [[nodiscard]] bool isDndOn() const { return ChatSettingsRules::dndSwitch(_isDnd, _sources); }
    [[nodiscard]] bool isSpecialCareOn() const { return ChatSettingsRules::specialCareSwitch(_isSpecialCare, _sources); }
    [[nodiscard]] QString displayName() const { return ChatSettingsRules::displayName(_sources); }
    [[nodiscard]] QString shownNumber() const { return ChatSettingsRules::shownNumber(_sources, _friendId); }
    [[nodiscard]] QString friendGroupName() const { return ChatSettingsRules::friendGroupName(_sources); }
    // Clearing has no flag of its own: the busy state lives in `_actions` under the key
    // `Action::clear`.
    [[nodiscard]] bool isClearing() const { return _actions.isBusy(Action::clear); }
    [[nodiscard]] QString privateSessionId() const;
    // Loads that have run to their end.
    [[nodiscard]] int finishedLoads() const { return _finishedLoads; }

    void onTopChanged(bool value);
    void onDndChanged(bool value);
    void onSpecialCareChanged(bool value);
    void showClearConfirm();
    void openProfile();
    void openFriendGroup();
    void openHistorySearch();
    void openComplaint();
    void copyNumber();

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class Switch { top, dnd, specialCare };
    enum class Action { clear };

    [[nodiscard]] QString _me() const;
    // Returns a reference to the optional itself, so a caller can write through it and one code
    // path can serve all three switches.
    std::optional<bool> &_shown(Switch which);
    void _watch();
    QCoro::Task<> _loadData();
    void _toggle(Switch which, bool value);
    // Static, with its strings taken by value: the coroutine has no `this`, and its copies live in
    // the coroutine frame, so it can run on after the page has been destroyed.
    static QCoro::Task<> _sendSwitch(Switch which, bool value, QString me, QString peer, QString session);
    [[nodiscard]] static QString _switchedText(Switch which, bool value);
    QCoro::Task<> _clear();

    // The page is built once; a refresh puts the state into it, and each setter repaints only what changed.
    void _build();
    void _scheduleRefresh();
    void _refresh();
    void _showSwitch(Switch which);
    void _applyTheme();
    QWidget *_buildHeader();
    QWidget *_buildUserCard();
    void _refreshUserCard();

    ProviderContainer &_ref;
    QString _friendId;
    PageNavigation _nav;

    std::optional<QJsonObject> _friendRecord;
    // Three states each: empty, on and off. An empty optional is not the same as off, so don't
    // turn these into plain bools; the rules receive the optional as it is.
    std::optional<bool> _isTop;
    std::optional<bool> _isDnd;
    std::optional<bool> _isSpecialCare;
    int _finishedLoads = 0;
    PageActions<Action> _actions{this};

    ChatSettingsRules::Sources _sources;
    QString _watchedUser;
    WatchHandle _friendWatch;
    WatchHandle _sessionWatch;

    // The widget pointers from here on start as null, so anything that runs before the widgets are
    // built must not dereference them.
    QVBoxLayout *_frameLayout = nullptr;
    QScrollArea *_scroll = nullptr;
    bool _refreshPending = false;
    bool _lastDesktop = false;

    QHBoxLayout *_headerRow = nullptr;
    QSpacerItem *_backGap = nullptr;
    QToolButton *_back = nullptr;
    QWidget *_rows = nullptr;
    QWidget *_clearing = nullptr;
    QHBoxLayout *_cardRow = nullptr;
    QVBoxLayout *_cardTexts = nullptr;
    QWidget *_cardAvatar = nullptr;
    QStringList _cardAvatarKey;
    QWidget *_cardName = nullptr;
    QStringList _cardNameKey;
    QLabel *_number = nullptr;
    QLabel *_cardChevron = nullptr;
    SettingsSwitchTile *_topTile = nullptr;
    SettingsSwitchTile *_dndTile = nullptr;
    SettingsSwitchTile *_careTile = nullptr;
    SettingsNavigationTile *_groupTile = nullptr;
};

// Attaches the page to "/chat_settings".
void registerChatSettingsRoute(PageRegistry &registry, ProviderContainer &ref);
