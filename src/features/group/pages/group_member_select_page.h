#pragma once

#include "features/group/models/group_member_select_rules.h"
#include "features/group/widgets/group_page_parts.h"
#include "shared/navigation/page_navigation.h"
#include "shared/widgets/page_actions.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <optional>

class GroupMemberSelectModel;
class ProviderContainer;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QToolButton;

// One multi-select page for the group's member actions: adding managers,
// inviting friends, removing, muting and unmuting members. It lists only the
// members the action may touch, sends one request for the ticked rows and
// closes with true once the service accepted it.
class GroupMemberSelectPage final : public QWidget {
    Q_OBJECT
public:
    // What the opener hands over; a route without them lists nothing and sends nothing.
    struct Inputs {
        GroupSelectType type = GroupSelectType::addAdmin;
        QString groupId; // may carry "group_"
        std::optional<QJsonObject> group;
        QList<QJsonObject> members;
    };

    GroupMemberSelectPage(ProviderContainer &ref, Inputs inputs, PageNavigation navigation = {},
                          QWidget *parent = nullptr);
    ~GroupMemberSelectPage() override;

    // The extra a location of this page carries the opener's inputs in.
    [[nodiscard]] static QVariantMap extraFor(const QString &groupId, const std::optional<QJsonObject> &group,
                                              const QList<QJsonObject> &members);
    [[nodiscard]] static Inputs inputsFrom(const QVariantMap &routeArgs);

    [[nodiscard]] GroupSelectType type() const { return _in.type; }
    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] const GroupMemberSelectModel *model() const { return _model; }
    [[nodiscard]] QLineEdit *searchField() const { return _search; }
    [[nodiscard]] QListView *listView() const { return _list; }
    // Built once when the page opens; later changes of the store or the group do not reach it.
    [[nodiscard]] bool candidatesReady() const { return _ready; }

    // Flips the shown row's tick, as a tap does.
    void toggleRow(int row);
    // The confirm button's action; a second tap while its request runs is ignored.
    void confirm();
    // On the mute page: the unmute page for the same group, whose result comes back here.
    void openUnmute();

private:
    enum class Action { confirm };

    [[nodiscard]] QString _me() const;
    QCoro::Task<> _initCandidates();
    QCoro::Task<> _unmuteThenClose();
    void _close(const QVariant &result);
    void _updateBody();

    ProviderContainer &_ref;
    Inputs _in;
    QString _groupId; // without "group_"
    PageNavigation _nav;
    bool _loading = false;
    bool _ready = false;
    PageActions<Action> _actions{this};

    GroupMemberSelectModel *_model;
    QLineEdit *_search = nullptr;
    QListView *_list = nullptr;
    group_page_parts::ListBody _body;
};
