#pragma once

#include "core/database/tables.h"
#include "shared/navigation/page_navigation.h"
#include "shared/widgets/page_actions.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QStringList>
#include <QWidget>

#include <optional>

class ProviderContainer;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class Spinner;

// A group seen from outside: avatar, name, number, member count and notice.
// A visitor applies with a short reason; a member opens the group's chat.
class GroupInfoPage final : public QWidget {
    Q_OBJECT
public:
    // groupId may carry "group_"; it is removed for the request, the membership test and the chat.
    GroupInfoPage(ProviderContainer &ref, QString groupId, PageNavigation navigation = {}, QWidget *parent = nullptr);
    ~GroupInfoPage() override;

    [[nodiscard]] bool isLoading() const { return _isLoading; }
    [[nodiscard]] bool hasApplied() const { return _hasApplied; }
    [[nodiscard]] bool isSubmitting() const { return _actions.isBusy(Action::apply); }
    [[nodiscard]] bool isMember() const;
    [[nodiscard]] QString shownName() const;
    [[nodiscard]] QString numberLine() const;
    [[nodiscard]] QString noticeText() const;
    [[nodiscard]] QPlainTextEdit *reasonField() const { return _reason; }
    [[nodiscard]] QPushButton *actionButton() const { return _button; }

    void submitApply();
    void openChat(bool replacing = false);

protected:
    void changeEvent(QEvent *event) override;

private:
    enum class Action { apply };

    QCoro::Task<> _loadGroupInfo();
    // The page is built once; a refresh puts the state into it, each part changing only when its value did.
    void _build(QWidget *body);
    void _refresh();
    void _applyTheme();

    ProviderContainer &_ref;
    QString _groupId; // bare
    PageNavigation _nav;
    bool _isLoading = true;
    bool _hasApplied = false;
    std::optional<QJsonObject> _groupInfo;

    QScrollArea *_scroll = nullptr;
    QVBoxLayout *_content = nullptr;
    Spinner *_spinner = nullptr;
    // The avatar has no setters: a new picture or name replaces it.
    QWidget *_avatar = nullptr;
    QStringList _avatarKey;
    QLabel *_name = nullptr;
    QLabel *_number = nullptr;
    QWidget *_noticeCard = nullptr;
    QLabel *_notice = nullptr;
    QLabel *_reasonTitle = nullptr;
    QPlainTextEdit *_reason = nullptr;
    QPushButton *_button = nullptr;
    PageActions<Action> _actions{this};
};
