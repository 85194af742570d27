/*
 * Loads a group's record into three text fields and an avatar square, then saves the edited form
 * to the server and to the local database. The constructor builds the widgets and starts
 * loadGroupData, which fills the fields and swaps the spinner for the form. pickAndUploadAvatar
 * stores new image addresses on the page, and confirm gathers them with the field texts into one
 * form for sendEdit. The loads and uploads are coroutines that the page may not outlive, so each
 * checks that the page still exists before touching a member after a wait.
 */
#include "features/group/pages/edit_group_info_page.h"

#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/common/json_read.h"
#include "core/common/provider_container.h"
#include "core/common/toast_util.h"
#include "core/database/app_database.h"
#include "core/network/api_exception.h"
#include "core/theme/app_icon.h"
#include "features/group/models/group_edit_rules.h"
#include "features/group/models/group_settings_rules.h"
#include "features/group/services/group_api_service.h"
#include "features/group/services/group_avatar_upload.h"
#include "features/group/widgets/group_page_parts.h"
#include "features/session/providers/signed_in_user.h"
#include "shared/navigation/responsive_util.h"
#include "shared/widgets/app_scaffold.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/page_header.h"
#include "shared/widgets/spinner.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int kAvatarSize = 80;

// The avatar square's tap target, with the camera badge at its lower right.
class AvatarButton final : public QWidget {
public:
    // The badge sits flush in the lower right corner: with a side of 80 and a badge of 24 it
    // starts at 56 on both axes.
    AvatarButton(std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , _onTap(std::move(onTap))
    {
        setFixedSize(kAvatarSize, kAvatarSize);
        setCursor(Qt::PointingHandCursor);
        _badge = new QLabel(this);
        _badge->setFixedSize(24, 24);
        _badge->setAlignment(Qt::AlignCenter);
        _badge->setStyleSheet(QStringLiteral("QLabel { background: rgba(0,0,0,0.65); border-radius: 12px; }"));
        _badge->setPixmap(AppIcon::icon(QStringLiteral("photo_camera"), 14, Qt::white).pixmap(14, 14));
        _badge->move(kAvatarSize - 24, kAvatarSize - 24);
    }
    // Takes over the picture and deletes the one before it; on the first call there is none, and
    // deleting null does nothing. The picture lets mouse events through so that clicks reach this
    // widget. It needs show() because a child added to a visible parent stays hidden, and the
    // badge is raised again because a newly added child is stacked on top.
    void setPicture(QWidget *picture)
    {
        delete _picture;
        _picture = picture;
        picture->setParent(this);
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        picture->move(0, 0);
        picture->show();
        _badge->raise();
    }

protected:
    // Qt sends the release to the widget that got the press even if the pointer has left it, so
    // the rect() test lets the user cancel a tap by dragging away.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
    QWidget *_picture = nullptr;
    QLabel *_badge = nullptr;
};

// A field that takes at most 20 characters as the user counts them; longer
// UTF-16 texts are left to the check on saving.
QLineEdit *field(const QString &name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setFixedHeight(44);
    // setText emits textChanged again, so this slot re-enters itself; the comparison ends that as
    // soon as capping changes nothing. It also runs for texts set by code, such as those from
    // loadGroupData.
    QObject::connect(e, &QLineEdit::textChanged, e, [e](const QString &text) {
        const QString capped = GroupEditRules::capPerceived(text);
        if (capped != text)
            e->setText(capped);
    });
    return e;
}

// The server goes first: if updateGroup throws, neither local row is touched and the exception
// reaches the caller. Each local row is updated when it exists, and none is created here. The
// parameters are taken by value because the coroutine goes on after the calling lambda has
// returned, and references into that lambda's captures could dangle.
QCoro::Task<> sendEdit(QString me, QString g, std::optional<QJsonObject> current, GroupEditRules::Form form)
{
    co_await GroupApiService::updateGroup(current, g, GroupEditRules::changes(form));
    AppDatabase &db = AppDatabase::instance();
    const std::optional<SessionEntity> session = co_await db.getSessionByTargetId(me, g);
    if (session)
        co_await db.saveSessionLook(*session, GroupEditRules::updatedSession(*session, form));
    const std::optional<GroupSummaryEntity> summary = co_await db.getGroupSummary(me, g);
    if (summary)
        co_await db.saveGroupSummary(GroupEditRules::updatedSummary(*summary, form));
}

} // namespace

EditGroupInfoPage::EditGroupInfoPage(ProviderContainer &ref, QString groupId, PageNavigation navigation,
                                     QWidget *parent)
    : QWidget(parent)
    , _ref(ref)
    , _groupId(GroupSettingsRules::bareGroupId(groupId))
    , _nav(std::move(navigation))
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(pageHeader(this, QStringLiteral("修改群聊资料"), _nav));
    _stack = new QStackedWidget(body);
    _spinner = new Spinner(Spinner::stepping(), _stack);
    auto *scroll = new QScrollArea(_stack);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *form = new QWidget;
    auto *rows = new QVBoxLayout(form);
    rows->setContentsMargins(24, 16, 24, 24);
    rows->setSpacing(8);
    // The tap callback is a plain std::function, not a connection that Qt cuts when the page dies,
    // hence the guarded pointer.
    QPointer<EditGroupInfoPage> self(this);
    auto *avatar = new AvatarButton([self] {
        if (self)
            runDetached(self->pickAndUploadAvatar(), QStringLiteral("EditGroupInfoPage.avatar"));
    }, form);
    avatar->setObjectName(QStringLiteral("editGroupAvatar"));
    _avatarBox = avatar;
    rows->addWidget(avatar, 0, Qt::AlignHCenter);
    rows->addSpacing(16);
    _name = field(QStringLiteral("editGroupName"), form);
    _remark = field(QStringLiteral("editGroupRemark"), form);
    _nickname = field(QStringLiteral("editGroupNickname"), form);
    const std::pair<const char16_t *, QLineEdit *> fields[] = {
        {u"群聊名称", _name}, {u"群聊备注", _remark}, {u"我在本群的昵称", _nickname}};
    for (const auto &[label, edit] : fields) {
        rows->addWidget(group_page_parts::formLabel(QString::fromUtf16(label), form));
        rows->addWidget(edit);
        rows->addSpacing(8);
    }
    rows->addSpacing(16);
    _confirm = group_page_parts::gradientButton(QStringLiteral("确认"), form);
    // Without a group nothing could be saved.
    _confirm->setEnabled(!_groupId.isEmpty());
    connect(_confirm, &QPushButton::clicked, this, &EditGroupInfoPage::confirm);
    rows->addWidget(_confirm);
    rows->addStretch(1);
    scroll->setWidget(form);
    // The order matters: the spinner gets index 0 and the form index 1, and loadGroupData switches
    // to the form by that index.
    _stack->addWidget(_spinner);
    _stack->addWidget(scroll);
    _stack->setCurrentWidget(_spinner);
    column->addWidget(_stack, 1);

    auto *scaffold = new AppScaffold(body, nullptr, {}, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scaffold);

    // Needs _name and _avatarBox to be set already. The load comes last because a QCoro task
    // starts running at once: with an empty group id it never waits, and it reaches the stack
    // before the constructor returns.
    _showAvatar();
    runDetached(loadGroupData(), QStringLiteral("EditGroupInfoPage.load"));
}

EditGroupInfoPage::~EditGroupInfoPage() = default;

// Builds a new avatar widget on each call, from the thumbnail address and the name in the field at
// that moment. A thumbnail that doesn't start with "http" is replaced by an empty address. The
// cast relies on the constructor having put an AvatarButton in _avatarBox.
void EditGroupInfoPage::_showAvatar()
{
    const QString url = _headImageThumb.startsWith(QLatin1String("http")) ? _headImageThumb : QString();
    static_cast<AvatarButton *>(_avatarBox)
        ->setPicture(new OrvaneAvatar(url, QString(), kAvatarSize, _name->text(), true));
}

// A failed request is logged and an empty group id skips it, yet both still end the loading state
// and show the form, with the fields as they were.
QCoro::Task<> EditGroupInfoPage::loadGroupData()
{
    QPointer<EditGroupInfoPage> self(this);
    if (!_groupId.isEmpty()) {
        try {
            const std::optional<QJsonObject> group = co_await GroupApiService::getGroupInfo(_groupId);
            if (self && group) {
                const auto text = [&](std::initializer_list<const char *> keys) {
                    return json::text(json::firstPresent(*group, keys));
                };
                // Kept as the record from before the edits; confirm hands it to updateGroup along
                // with the form. It stays empty if the load failed.
                _groupInfo = group;
                _name->setText(text({"name", "groupName"}));
                _remark->setText(text({"remarkGroupName"}));
                _nickname->setText(text({"showNickName"}));
                _headImage = text({"headImage", "avatar"});
                const QString thumb = text({"headImageThumb"});
                // Falls back to the full image when the record has no thumbnail: image A without a
                // thumbnail gives A for both, while image A with thumbnail B keeps B.
                _headImageThumb = json::isPresent(group->value(QLatin1String("headImageThumb"))) ? thumb : _headImage;
                _showAvatar();
            }
        } catch (const std::exception &e) {
            debugPrint(QStringLiteral("====== [_loadGroupData ERROR] %1 ======").arg(errorMessage(e)));
        }
    }
    if (!self)
        co_return;
    _loading = false;
    // Counts loads that failed or had no group as well as those that filled the form.
    ++_finishedLoads;
    _stack->setCurrentIndex(1);
}

QCoro::Task<> EditGroupInfoPage::pickAndUploadAvatar()
{
    // Held in the coroutine's frame across the wait, so a second tap during an upload finds the
    // action taken and returns.
    Hold held = _actions.hold(Action::upload);
    if (!held)
        co_return;
    const std::optional<GroupAvatarUpload::Avatar> avatar = co_await GroupAvatarUpload::pickAndUpload();
    // pageAlive() comes first, since the lines below write to the page. Without an avatar the old
    // addresses stay; otherwise both are replaced together, and they go to the group when confirm
    // runs.
    if (!held.pageAlive() || !avatar)
        co_return;
    _headImage = avatar->headImage;
    _headImageThumb = avatar->headImageThumb;
    _showAvatar();
}

void EditGroupInfoPage::confirm()
{
    // No group: nothing to send and nothing to report as saved.
    if (_groupId.isEmpty() || _actions.isBusy(Action::save))
        return;
    // A snapshot, trimmed at both ends: typing or a new avatar while the request runs doesn't
    // alter what is being saved.
    const GroupEditRules::Form form{_name->text().trimmed(), _remark->text().trimmed(), _nickname->text().trimmed(),
                                    _headImage, _headImageThumb};
    if (const std::optional<QString> refused = GroupEditRules::refusal(form)) {
        ToastUtil::show(*refused);
        return;
    }
    const auto &user = signedInUserProvider(_ref).value();
    // The work captures copies, not the page. The user id serves to find the local rows; the group
    // request doesn't receive it.
    _actions.run(
        Action::save,
        [me = user ? user->userId : QString(), g = _groupId, current = _groupInfo, form] {
            return sendEdit(me, g, current, form);
        },
        {QStringLiteral("修改群聊信息成功"), QStringLiteral("修改失败: ")},
        [this] { ResponsiveUtil::pop(this, _nav, QVariant(true)); });
}
