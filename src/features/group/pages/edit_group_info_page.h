#pragma once

#include "shared/navigation/page_navigation.h"
#include "shared/widgets/page_actions.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QWidget>

#include <optional>

class ProviderContainer;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// "修改群聊资料": the group's name, remark, the user's nickname in it and its
// avatar, sent in one modify request; closes with true once saved.
class EditGroupInfoPage final : public QWidget {
    Q_OBJECT
public:
    // groupId may carry "group_"; the bare route gives none, and then nothing is sent.
    EditGroupInfoPage(ProviderContainer &ref, QString groupId, PageNavigation navigation = {},
                      QWidget *parent = nullptr);
    ~EditGroupInfoPage() override;

    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] int finishedLoads() const { return _finishedLoads; }
    [[nodiscard]] QLineEdit *nameField() const { return _name; }
    [[nodiscard]] QLineEdit *remarkField() const { return _remark; }
    [[nodiscard]] QLineEdit *nicknameField() const { return _nickname; }
    [[nodiscard]] QPushButton *confirmButton() const { return _confirm; }
    [[nodiscard]] QString headImage() const { return _headImage; }
    [[nodiscard]] QString headImageThumb() const { return _headImageThumb; }

    QCoro::Task<> loadGroupData();
    QCoro::Task<> pickAndUploadAvatar();
    void confirm();

private:
    enum class Action { upload, save };
    using Hold = PageActions<Action>::Hold;

    void _showAvatar();

    ProviderContainer &_ref;
    QString _groupId; // without "group_"
    PageNavigation _nav;
    bool _loading = true;
    int _finishedLoads = 0;
    PageActions<Action> _actions{this};
    std::optional<QJsonObject> _groupInfo;
    QString _headImage;
    QString _headImageThumb;

    QStackedWidget *_stack = nullptr;
    QWidget *_spinner = nullptr;
    QWidget *_avatarBox = nullptr;
    QLineEdit *_name = nullptr;
    QLineEdit *_remark = nullptr;
    QLineEdit *_nickname = nullptr;
    QPushButton *_confirm = nullptr;
};
