#include "features/profile/pages/edit_profile_page.h"

#include "core/common/async.h"
#include "core/common/provider_container.h"
#include "core/common/toast_util.h"
#include "core/network/api_exception.h"
#include "core/network/upload_api_service.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/auth/providers/current_user_notifier.h"
#include "features/auth/services/auth_api_service.h"
#include "shared/dialogs/dialog_style.h"
#include "shared/navigation/page_registry.h"
#include "shared/navigation/responsive_util.h"
#include "shared/services/image_picker_util.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/page_header.h"
#include "shared/widgets/spinner.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int kRowHeight = 56;

QLabel *chevron(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(AppIcon::pixmap(QStringLiteral("chevron_right"), 18, QColor(0x9E, 0x9E, 0xA8)));
    return label;
}

// A row of the form: the title at the left, what it holds at the right.
QWidget *formRow(const QString &title, QWidget *parent, QHBoxLayout **trailing)
{
    auto *row = new QWidget(parent);
    row->setObjectName(title);
    row->setFixedHeight(kRowHeight);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(16, 0, 12, 0);
    line->setSpacing(8);
    QLabel *label = dialog_style::plainLabel(title, 15, false, row);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(label);
    line->addStretch(1);
    *trailing = line;
    return row;
}

QLineEdit *rowField(const QString &hint, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(hint);
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field->setFrame(false);
    field->setMinimumWidth(180);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; font-size: 15px; }"));
    return field;
}

} // namespace

EditProfilePage::EditProfilePage(ProviderContainer &ref, PageNavigation navigation, QWidget *parent)
    : QWidget(parent)
    , _ref(&ref)
    , _navigation(std::move(navigation))
{
    setObjectName(QStringLiteral("EditProfilePage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(pageHeader(this, QStringLiteral("编辑个人资料"), _navigation));

    _stack = new QStackedWidget(this);
    auto *spinner = new Spinner(Spinner::stepping(), _stack);
    _stack->addWidget(spinner);

    auto *form = new QWidget(_stack);
    auto *formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(0);
    auto *scroll = new QScrollArea(form);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(16, 12, 16, 12);
    auto *card = new QWidget(content);
    card->setObjectName(QStringLiteral("editProfileCard"));
    card->setAttribute(Qt::WA_StyledBackground, true);
    auto *rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 4, 0, 4);
    rows->setSpacing(0);

    QHBoxLayout *trailing = nullptr;
    _avatarRow = formRow(QStringLiteral("头像"), card, &trailing);
    _avatarPicture = new QLabel(_avatarRow);
    _avatarPicture->setFixedSize(40, 40);
    trailing->addWidget(_avatarPicture);
    trailing->addWidget(chevron(_avatarRow));
    rows->addWidget(_avatarRow);

    _backgroundRow = formRow(QStringLiteral("个人主页背景"), card, &trailing);
    _backgroundPicture = new QLabel(_backgroundRow);
    _backgroundPicture->setFixedSize(50, 30);
    trailing->addWidget(_backgroundPicture);
    trailing->addWidget(chevron(_backgroundRow));
    rows->addWidget(_backgroundRow);

    QWidget *nicknameRow = formRow(QStringLiteral("昵称"), card, &trailing);
    _nickname = rowField(QStringLiteral("请输入昵称"), nicknameRow);
    _nickname->setObjectName(QStringLiteral("editProfileNickname"));
    _nickname->setMaxLength(EditProfileRules::kMaxNickname);
    trailing->addWidget(_nickname);
    rows->addWidget(nicknameRow);

    _realNameRow = formRow(QStringLiteral("实名认证"), card, &trailing);
    _realNameValue = dialog_style::plainLabel(QStringLiteral("未认证"), 14, false, _realNameRow);
    _realNameValue->setAttribute(Qt::WA_TransparentForMouseEvents);
    trailing->addWidget(_realNameValue);
    trailing->addWidget(chevron(_realNameRow));
    rows->addWidget(_realNameRow);

    _phoneRow = formRow(QStringLiteral("绑定手机"), card, &trailing);
    _phoneValue = dialog_style::plainLabel(QStringLiteral("未绑定"), 14, false, _phoneRow);
    _phoneValue->setAttribute(Qt::WA_TransparentForMouseEvents);
    trailing->addWidget(_phoneValue);
    trailing->addWidget(chevron(_phoneRow));
    rows->addWidget(_phoneRow);

    QWidget *genderRow = formRow(QStringLiteral("性别"), card, &trailing);
    _male = new QRadioButton(QStringLiteral("男"), genderRow);
    _female = new QRadioButton(QStringLiteral("女"), genderRow);
    auto *genders = new QButtonGroup(genderRow);
    genders->addButton(_male);
    genders->addButton(_female);
    trailing->addWidget(_male);
    trailing->addWidget(_female);
    for (QRadioButton *b : {_male, _female})
        connect(b, &QRadioButton::clicked, this, [this, b] {
            _gender = b->text();
            _genderPicked = true;
        });
    rows->addWidget(genderRow);

    QWidget *signatureRow = formRow(QStringLiteral("个性签名"), card, &trailing);
    _signature = rowField(QStringLiteral("请输入个性签名"), signatureRow);
    _signature->setObjectName(QStringLiteral("editProfileSignature"));
    trailing->addWidget(_signature);
    rows->addWidget(signatureRow);

    for (QWidget *row : {_avatarRow, _backgroundRow, _realNameRow, _phoneRow}) {
        row->setCursor(Qt::PointingHandCursor);
        row->installEventFilter(this);
    }
    contentColumn->addWidget(card);
    contentColumn->addStretch(1);
    scroll->setWidget(content);
    formColumn->addWidget(scroll, 1);

    _saveButton = dialog_style::gradientButton(QStringLiteral("保存修改"), form);
    _saveButton->setObjectName(QStringLiteral("editProfileSave"));
    _saveButton->setFixedHeight(48);
    connect(_saveButton, &QPushButton::clicked, this, &EditProfilePage::save);
    auto *saveArea = new QWidget(form);
    auto *saveLine = new QVBoxLayout(saveArea);
    saveLine->setContentsMargins(16, 8, 16, 16);
    saveLine->addWidget(_saveButton);
    formColumn->addWidget(saveArea);
    _stack->addWidget(form);
    outer->addWidget(_stack, 1);

    const AppTheme &theme = themeOf(this);
    card->setStyleSheet(QStringLiteral("#editProfileCard { background: %1; border-radius: 12px; }").arg(theme.cardColor.name()));
    _showPictures();
    _updateSave();
    runDetached(_loadProfile(), QStringLiteral("EditProfilePage.load"));
}

EditProfilePage::~EditProfilePage() = default;

EditProfileRules::Form EditProfilePage::form() const
{
    return {_nickname->text().trimmed(), _signature->text().trimmed(), _gender, _genderPicked,
            _headImage, _headImageThumb, _background};
}

QString EditProfilePage::realNameText() const
{
    return _realNameValue->text();
}

QString EditProfilePage::phoneText() const
{
    return _phoneValue->text();
}

void EditProfilePage::reload()
{
    runDetached(_loadProfile(), QStringLiteral("EditProfilePage.load"));
}

QCoro::Task<> EditProfilePage::_loadProfile()
{
    QPointer<EditProfilePage> self(this);
    std::optional<QJsonObject> profile;
    try {
        profile = co_await AuthApiService::getSelfInfo();
    } catch (const std::exception &) {
        // Shown as it is: the HTTP layer has told the user.
    }
    if (!self)
        co_return;
    // A reply without a profile is a failed load too: the form keeps what it holds.
    if (profile)
        self->_fill(*profile);
    self->_loading = false;
    self->_stack->setCurrentIndex(1);
    self->_updateSave();
}

void EditProfilePage::_fill(const QJsonObject &profile)
{
    _profile = profile;
    _loaded = true;
    const EditProfileRules::Form f = EditProfileRules::formOf(profile);
    _nickname->setText(f.nickname);
    _signature->setText(f.signature);
    _gender = f.gender;
    _genderPicked = false;
    _male->setChecked(_gender == QStringLiteral("男"));
    _female->setChecked(_gender == QStringLiteral("女"));
    _headImage = f.headImage;
    _headImageThumb = f.headImageThumb;
    _background = f.background;
    _realNameValue->setText(EditProfileRules::authStatusText(profile));
    _phoneValue->setText(EditProfileRules::phoneText(profile));
    _showPictures();
}

void EditProfilePage::_showPictures()
{
    const auto show = [](QLabel *box, const QString &url, const QString &fallback, int radius) {
        for (QWidget *old : box->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            delete old;
        auto *error = new QLabel;
        error->setAlignment(Qt::AlignCenter);
        error->setPixmap(AppIcon::pixmap(fallback, 24, QColor(0x9E, 0x9E, 0xA8)));
        auto *picture = new OrvaneCachedImage(url, box->width(), box->height(), OrvaneCachedImage::Fit::cover, radius,
                                              error, box);
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        picture->show();
    };
    show(_avatarPicture, _headImage, QStringLiteral("account_circle"), 8);
    show(_backgroundPicture, _background, QStringLiteral("image"), 4);
}

void EditProfilePage::_updateSave()
{
    _saveButton->setEnabled(_loaded && !_saving);
}

void EditProfilePage::pickAvatar()
{
    if (_uploading)
        return;
    runDetached(_pickAndUpload(true), QStringLiteral("EditProfilePage.avatar"));
}

void EditProfilePage::pickBackground()
{
    if (_uploading)
        return;
    runDetached(_pickAndUpload(false), QStringLiteral("EditProfilePage.background"));
}

QCoro::Task<> EditProfilePage::_pickAndUpload(bool avatar)
{
    QPointer<EditProfilePage> self(this);
    _uploading = true;
    try {
        const std::optional<QString> path = co_await ImagePickerUtil::pickOriginalImageFromGallery();
        if (!path) {
            if (self)
                self->_uploading = false;
            co_return;
        }
        ToastUtil::show(QStringLiteral("正在上传图片..."));
        const std::optional<QJsonObject> reply = co_await UploadApiService::uploadImage(*path, true);
        if (!self)
            co_return;
        self->_uploading = false;
        if (!reply) {
            ToastUtil::show(QStringLiteral("上传失败: 接口无返回"));
            co_return;
        }
        const std::optional<EditProfileRules::Uploaded> uploaded = EditProfileRules::uploadedOf(*reply);
        if (!uploaded) {
            ToastUtil::show(QStringLiteral("上传失败: 无法解析返回的图片地址"));
            co_return;
        }
        if (avatar) {
            self->_headImage = uploaded->full;
            self->_headImageThumb = uploaded->thumb;
        } else {
            self->_background = uploaded->full;
        }
        self->_showPictures();
        ToastUtil::show(QStringLiteral("上传成功"));
    } catch (const ApiException &e) {
        if (self)
            self->_uploading = false;
        ToastUtil::show(QStringLiteral("上传异常: ") + e.message());
    } catch (const std::exception &e) {
        if (self)
            self->_uploading = false;
        ToastUtil::show(QStringLiteral("上传异常: ") + QString::fromUtf8(e.what()));
    }
}

void EditProfilePage::save()
{
    if (_saving || !_loaded)
        return;
    const EditProfileRules::Form f = form();
    if (auto refused = EditProfileRules::nicknameRefusal(f.nickname)) {
        ToastUtil::show(*refused);
        return;
    }
    _saving = true;
    _updateSave();
    runDetached(_save(EditProfileRules::saveBody(_profile, f)), QStringLiteral("EditProfilePage.save"));
}

QCoro::Task<> EditProfilePage::_save(QJsonObject body)
{
    QPointer<EditProfilePage> self(this);
    QPointer<ProviderContainer> ref = _ref;
    QString failure;
    try {
        co_await AuthApiService::updateProfile(std::move(body));
        ToastUtil::show(QStringLiteral("保存成功"));
        if (ref) {
            auto reloading = currentUserProvider(*ref).reloadProfile();
            co_await std::move(reloading);
        }
    } catch (const ApiException &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    self->_saving = false;
    self->_updateSave();
    if (!failure.isEmpty()) {
        ToastUtil::show(QStringLiteral("保存失败: ") + failure);
        co_return;
    }
    ResponsiveUtil::pop(self, self->_navigation);
}

QCoro::Task<> EditProfilePage::_openAndReload(QString location)
{
    QPointer<EditProfilePage> self(this);
    auto opened = ResponsiveUtil::push(this, location);
    co_await std::move(opened);
    if (self)
        co_await self->_loadProfile();
}

bool EditProfilePage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == _avatarRow)
            pickAvatar();
        else if (watched == _backgroundRow)
            pickBackground();
        else if (watched == _realNameRow)
            runDetached(_openAndReload(QStringLiteral("/real_name_auth")), QStringLiteral("EditProfilePage.realName"));
        else if (watched == _phoneRow)
            runDetached(_openAndReload(QStringLiteral("/bind_phone")), QStringLiteral("EditProfilePage.phone"));
        else
            return QWidget::eventFilter(watched, event);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void registerEditProfileRoute(PageRegistry &registry, ProviderContainer &ref)
{
    registry.setPageFactory(QStringLiteral("/edit_profile"), [&ref](const RouteArgs &, const PageNavigation &navigation) -> QWidget * {
        return new EditProfilePage(ref, navigation);
    });
}
