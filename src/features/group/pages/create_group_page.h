#pragma once

#include "shared/navigation/page_navigation.h"
#include "shared/widgets/page_actions.h"

#include <QCoroTask>
#include <QWidget>

class ProviderContainer;
class QLineEdit;
class QPushButton;

// "创建Kesto群": a name, an optional avatar, the user's remark and nickname for
// the group; creates the group with the user alone in it and opens its chat.
class CreateGroupPage final : public QWidget {
    Q_OBJECT
public:
    explicit CreateGroupPage(ProviderContainer &ref, PageNavigation navigation = {}, QWidget *parent = nullptr);
    ~CreateGroupPage() override;

    [[nodiscard]] QLineEdit *nameField() const { return _name; }
    [[nodiscard]] QLineEdit *remarkField() const { return _remark; }
    [[nodiscard]] QLineEdit *nicknameField() const { return _nickname; }
    [[nodiscard]] QPushButton *createButton() const { return _create; }
    [[nodiscard]] QWidget *avatarSquare() const { return _avatar; }
    [[nodiscard]] QString headImage() const { return _headImage; }
    [[nodiscard]] QString headImageThumb() const { return _headImageThumb; }
    [[nodiscard]] bool isCreating() const { return _actions.isBusy(Action::create); }

    QCoro::Task<> pickAndUploadAvatar();
    // The button's action; a tap while a request runs is ignored.
    void create();

private:
    enum class Action { upload, create };
    using Hold = PageActions<Action>::Hold;

    void _leave(const QString &newId);

    ProviderContainer &_ref;
    PageNavigation _nav;
    QString _headImage;
    QString _headImageThumb;
    PageActions<Action> _actions{this};

    QWidget *_avatar = nullptr;
    QLineEdit *_name = nullptr;
    QLineEdit *_remark = nullptr;
    QLineEdit *_nickname = nullptr;
    QPushButton *_create = nullptr;
};
