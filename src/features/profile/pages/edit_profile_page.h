#pragma once

#include "features/profile/models/edit_profile_rules.h"
#include "shared/navigation/page_navigation.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

class OrvaneCachedImage;
class PageRegistry;
class ProviderContainer;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

// "/edit_profile": the signed-in user's avatar, homepage background, nickname, gender and
// signature, with the real-name and phone states, saved in one update of the profile.
class EditProfilePage final : public QWidget {
    Q_OBJECT
public:
    EditProfilePage(ProviderContainer &ref, PageNavigation navigation = {}, QWidget *parent = nullptr);
    ~EditProfilePage() override;

    [[nodiscard]] bool isLoading() const { return _loading; }
    // A load has succeeded: only then may the form be saved.
    [[nodiscard]] bool hasLoaded() const { return _loaded; }
    [[nodiscard]] bool isSaving() const { return _saving; }
    [[nodiscard]] bool isUploading() const { return _uploading; }
    [[nodiscard]] EditProfileRules::Form form() const;
    [[nodiscard]] QLineEdit *nicknameField() const { return _nickname; }
    [[nodiscard]] QLineEdit *signatureField() const { return _signature; }
    [[nodiscard]] QRadioButton *maleButton() const { return _male; }
    [[nodiscard]] QRadioButton *femaleButton() const { return _female; }
    [[nodiscard]] QPushButton *saveButton() const { return _saveButton; }
    [[nodiscard]] QWidget *avatarRow() const { return _avatarRow; }
    [[nodiscard]] QWidget *backgroundRow() const { return _backgroundRow; }
    [[nodiscard]] QWidget *realNameRow() const { return _realNameRow; }
    [[nodiscard]] QWidget *phoneRow() const { return _phoneRow; }
    [[nodiscard]] QString realNameText() const;
    [[nodiscard]] QString phoneText() const;

    void save();
    void pickAvatar();
    void pickBackground();
    void reload();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> _loadProfile();
    QCoro::Task<> _pickAndUpload(bool avatar);
    QCoro::Task<> _save(QJsonObject body);
    QCoro::Task<> _openAndReload(QString location);
    void _fill(const QJsonObject &profile);
    void _showPictures();
    void _updateSave();

    QPointer<ProviderContainer> _ref;
    PageNavigation _navigation;
    QJsonObject _profile;
    bool _loading = true;
    bool _loaded = false;
    bool _saving = false;
    bool _uploading = false;
    QString _gender = QStringLiteral("保密");
    bool _genderPicked = false;
    QString _headImage;
    QString _headImageThumb;
    QString _background;

    QStackedWidget *_stack = nullptr;
    QWidget *_avatarRow = nullptr;
    QWidget *_backgroundRow = nullptr;
    QWidget *_realNameRow = nullptr;
    QWidget *_phoneRow = nullptr;
    QLabel *_avatarPicture = nullptr;
    QLabel *_backgroundPicture = nullptr;
    QLabel *_realNameValue = nullptr;
    QLabel *_phoneValue = nullptr;
    QLineEdit *_nickname = nullptr;
    QLineEdit *_signature = nullptr;
    QRadioButton *_male = nullptr;
    QRadioButton *_female = nullptr;
    QPushButton *_saveButton = nullptr;
};

// Attaches the page to "/edit_profile".
void registerEditProfileRoute(PageRegistry &registry, ProviderContainer &ref);
