/*
 * Builds the form for a new group and carries it from the typed values to the opened chat. A tap
 * on the avatar uploads a picture and keeps its addresses in the page; create reads the fields and
 * hands copies to sendCreate, which creates the group, saves remark and nickname, writes the local
 * rows and starts a sync. _leave then closes the page or replaces it with the chat. _actions
 * tracks the running upload and create, so neither is started twice at once.
 */
#include "features/group/pages/create_group_page.h"

#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/common/json_read.h"
#include "core/common/provider_container.h"
#include "core/common/session_id_util.h"
#include "core/common/toast_util.h"
#include "core/database/app_database.h"
#include "core/network/api_exception.h"
#include "core/theme/app_themes.h"
#include "features/group/services/group_api_service.h"
#include "features/group/services/group_avatar_upload.h"
#include "features/group/widgets/group_page_parts.h"
#include "features/session/providers/signed_in_user.h"
#include "features/sync/services/sync_service.h"
#include "shared/navigation/desktop_pane_providers.h"
#include "shared/navigation/responsive_util.h"
#include "shared/navigation/route_builder.h"
#include "shared/widgets/app_scaffold.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/network_image_loader.h"
#include "shared/widgets/page_header.h"
#include "shared/widgets/spinner.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kAvatarSize = 80;
constexpr int kAvatarRadius = 16;

// The tappable avatar square: the uploaded picture, or the theme's upload tile.
class AvatarSquare final : public QWidget {
public:
    AvatarSquare(std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , _onTap(std::move(onTap))
    {
        setFixedSize(kAvatarSize, kAvatarSize);
        setCursor(Qt::PointingHandCursor);
    }

    // May be called again for each new picture: the old image and spinner go first. An empty
    // address leaves both null, and paintEvent draws the upload tile again.
    void setUrl(const QString &url)
    {
        delete _image;
        delete _spinner;
        _image = nullptr;
        _spinner = nullptr;
        if (!url.isEmpty()) {
            // The spinner sits on the tinted square until the picture covers it.
            _spinner = new Spinner(Spinner::stepping(), this);
            _spinner->setGeometry(rect().adjusted(20, 20, -20, -20));
            // Both children let the mouse through, so a tap on them still reaches
            // mouseReleaseEvent of the square.
            _spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
            _image = new OrvaneCachedImage(url, kAvatarSize, kAvatarSize, OrvaneCachedImage::Fit::cover,
                                           kAvatarRadius, nullptr, this);
            _image->setAttribute(Qt::WA_TransparentForMouseEvents);
            connect(_image, &NetworkPictureWidget::pictureChanged, this, &AvatarSquare::syncSpinner);
            // A child added to a parent that is already visible stays hidden until it is shown.
            _image->show();
            // Reads the state once directly, since a change before the connection above would go
            // unnoticed. It also makes the spinner visible in the first place.
            syncSpinner();
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), kAvatarRadius, kAvatarRadius);
        p.setClipPath(clip);
        // Only the tint is painted here; the picture is drawn by the child widget on top.
        if (_image) {
            QColor tint = themeExt(this).subTextColor;
            tint.setAlphaF(0.15);
            p.fillRect(rect(), tint);
            return;
        }
        // The light tile is tried in light mode only; in dark mode, or when it does not load, the
        // other tile is used. If that fails too, nothing is drawn.
        std::optional<QImage> tile;
        if (!isDarkMode(this))
            tile = NetworkImageLoader::loadBundled(
                QStringLiteral(":/assets/images/default/upload_grop_avartar_Light.png"));
        if (!tile || tile->isNull())
            tile = NetworkImageLoader::loadBundled(QStringLiteral(":/assets/images/default/upload_grop_avartar.png"));
        if (tile && !tile->isNull())
            p.drawImage(QRectF(rect()), *tile);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release must fall inside the square, so dragging off it before letting go cancels
        // the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    void syncSpinner()
    {
        // An error ends the waiting just as a picture does, so the spinner does not run on over a
        // failed load.
        if (_spinner && _image)
            _spinner->setVisible(!_image->hasPicture() && !_image->showsError());
    }

    std::function<void()> _onTap;
    QPointer<OrvaneCachedImage> _image;
    QPointer<QWidget> _spinner;
};

QLineEdit *field(const QString &name, const QString &hint, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setPlaceholderText(hint);
    e->setFixedHeight(44);
    return e;
}

// Empty when nobody is signed in; sendCreate then sends no member ids and skips the local rows and
// the sync.
QString signedInId(ProviderContainer &ref)
{
    const auto &user = signedInUserProvider(ref).value();
    return user ? user->userId : QString();
}

struct Created {
    // Empty when the reply held no id. The group still counts as created, but the follow-up steps
    // are skipped and _leave opens no chat.
    QString newId;
    std::optional<QString> extrasFailure; // why the remark and nickname were not saved
};

// Fails only while the group does not exist yet: past that point a failure that invited a second tap
// would create it twice.
QCoro::Task<Created> sendCreate(QString me, QString name, QString headImage, QString headImageThumb,
                                GroupUpdate extras)
{
    // The parameters are taken by value, so they live in the coroutine itself and stay valid
    // across each co_await, whatever becomes of the caller.
    QJsonArray memberIds;
    if (!me.isEmpty())
        memberIds.append(me);
    const std::optional<QJsonObject> reply =
        co_await GroupApiService::createGroup(headImage, headImageThumb, memberIds, name);
    Created created;
    created.newId = reply ? json::text(json::firstPresent(*reply, {"id", "groupId"})) : QString();
    const QString &newId = created.newId;

    // The create request carries neither; they follow as the group's first change.
    const bool hasExtras = extras.remarkGroupName || extras.remarkNickName;
    if (hasExtras && !newId.isEmpty()) {
        // createGroup stands outside this try, so its failure reaches the caller. From here on an
        // error is only recorded, because the group already exists.
        try {
            co_await GroupApiService::updateGroup(reply, newId, extras);
        } catch (const std::exception &e) {
            created.extrasFailure = errorMessage(e);
            debugPrint(QStringLiteral("====== [createGroup remark ERROR] %1 ======").arg(*created.extrasFailure));
        }
    }

    if (!me.isEmpty() && !newId.isEmpty()) {
        AppDatabase &db = AppDatabase::instance();
        // Starts from the service's reply, and the inserts below overwrite it, so the id, name,
        // owner and pictures are the ones used for this request.
        QJsonObject summary = reply.value_or(QJsonObject());
        summary.insert(QStringLiteral("id"), newId);
        summary.insert(QStringLiteral("name"), name);
        summary.insert(QStringLiteral("ownerId"), me);
        summary.insert(QStringLiteral("headImage"), headImage);
        summary.insert(QStringLiteral("headImageThumb"), headImageThumb);
        const QString avatar = headImage.isEmpty() ? headImageThumb : headImage;
        try {
            co_await db.upsertGroupSession(me, newId, name, avatar);
            co_await db.updateGroupSummaryFromMap(me, newId, summary);
            // The remark and nickname are stored locally only after the service took them;
            // otherwise the local row would show values that were not saved.
            if (hasExtras && !created.extrasFailure) {
                // The row is read back after the summary write and saved whole, so the values just
                // written survive and only the remark fields change.
                std::optional<GroupSummaryEntity> row = co_await db.getGroupSummary(me, newId);
                if (row) {
                    if (extras.remarkGroupName)
                        row->remarkGroupName = extras.remarkGroupName;
                    if (extras.remarkNickName)
                        row->remarkNickName = extras.remarkNickName;
                    co_await db.saveGroupSummary(*row);
                }
            }
        } catch (const std::exception &e) {
            // The group stands on the service; the sync below brings its rows.
            debugPrint(QStringLiteral("====== [createGroup local write ERROR] %1 ======").arg(errorMessage(e)));
        }
        // Outside the try, so it also runs after a failed local write. It is detached, so the page
        // does not wait for the sync to finish.
        runDetached(SyncService::instance().triggerSync(me), QStringLiteral("SyncService.triggerSync"));
    }
    co_return created;
}

} // namespace

CreateGroupPage::CreateGroupPage(ProviderContainer &ref, PageNavigation navigation, QWidget *parent)
    : QWidget(parent)
    , _ref(ref)
    , _nav(std::move(navigation))
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(pageHeader(this, QStringLiteral("创建Kesto群"), _nav));
    auto *scroll = new QScrollArea(body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *form = new QWidget;
    auto *rows = new QVBoxLayout(form);
    rows->setContentsMargins(24, 16, 24, 24);
    rows->setSpacing(8);
    // The tap handler checks this pointer before it uses the page, which may be gone by then.
    QPointer<CreateGroupPage> self(this);
    _avatar = new AvatarSquare([self] {
        if (self)
            runDetached(self->pickAndUploadAvatar(), QStringLiteral("CreateGroupPage.avatar"));
    }, form);
    _avatar->setObjectName(QStringLiteral("createGroupAvatar"));
    rows->addWidget(_avatar, 0, Qt::AlignHCenter);
    rows->addSpacing(16);
    _name = field(QStringLiteral("createGroupName"), QStringLiteral("创建群聊名称（必填）"), form);
    _remark = field(QStringLiteral("createGroupRemark"), QStringLiteral("输入群聊备注（选填）"), form);
    _nickname = field(QStringLiteral("createGroupNickname"), QStringLiteral("输入我在本群的昵称（选填）"), form);
    const std::pair<const char16_t *, QLineEdit *> fields[] = {
        {u"群聊名称", _name}, {u"群聊备注", _remark}, {u"我在本群的昵称", _nickname}};
    for (const auto &[label, edit] : fields) {
        rows->addWidget(group_page_parts::formLabel(QString::fromUtf16(label), form));
        rows->addWidget(edit);
        rows->addSpacing(8);
    }
    rows->addSpacing(16);
    _create = group_page_parts::gradientButton(QStringLiteral("创建"), form);
    connect(_create, &QPushButton::clicked, this, &CreateGroupPage::create);
    // The button follows the create action only; a running upload does not disable it.
    _actions.onBusyChanged([this](Action action, bool busy) {
        if (action == Action::create)
            _create->setEnabled(!busy);
    });
    rows->addWidget(_create);
    rows->addStretch(1);
    scroll->setWidget(form);
    column->addWidget(scroll, 1);

    auto *scaffold = new AppScaffold(body, nullptr, {}, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scaffold);
}

CreateGroupPage::~CreateGroupPage() = default;

// The hold covers the whole upload, picker included, so a second tap meanwhile ends at the check
// below. The page's fields change only when an avatar came back.
QCoro::Task<> CreateGroupPage::pickAndUploadAvatar()
{
    Hold held = _actions.hold(Action::upload);
    if (!held)
        co_return;
    const std::optional<GroupAvatarUpload::Avatar> avatar = co_await GroupAvatarUpload::pickAndUpload();
    // The page can be destroyed during the wait, so this test must come before any member is
    // touched. No avatar leaves the earlier picture in place.
    if (!held.pageAlive() || !avatar)
        co_return;
    _headImage = avatar->headImage;
    _headImageThumb = avatar->headImageThumb;
    // The cast holds because the constructor sets _avatar to an AvatarSquare. The full picture is
    // preferred and the thumbnail stands in for it.
    static_cast<AvatarSquare *>(_avatar)->setUrl(_headImage.isEmpty() ? _headImageThumb : _headImage);
}

// A name of spaces alone is empty after trimming and is refused with a toast before any request is
// sent.
void CreateGroupPage::create()
{
    if (isCreating())
        return;
    const QString name = _name->text().trimmed();
    if (name.isEmpty()) {
        ToastUtil::show(QStringLiteral("请输入群聊名称"));
        return;
    }
    // Blank fields stay unset rather than empty. With both unset, sendCreate makes no update
    // request at all.
    GroupUpdate extras;
    if (const QString remark = _remark->text().trimmed(); !remark.isEmpty())
        extras.remarkGroupName = remark;
    if (const QString nickname = _nickname->text().trimmed(); !nickname.isEmpty())
        extras.remarkNickName = nickname;
    // The request works on copies taken now, so later edits in the form do not affect it. Only the
    // success callback uses the page.
    _actions.run(
        Action::create,
        [me = signedInId(_ref), name, headImage = _headImage, headImageThumb = _headImageThumb, extras] {
            return sendCreate(me, name, headImage, headImageThumb, extras);
        },
        {QString(), QStringLiteral("创建失败: ")}, [this](const Created &created) {
            // A lost remark or nickname is still reported as a created group, with the reason
            // added, and the page is left either way. Staying would invite a second tap and with
            // it a second group.
            ToastUtil::show(created.extrasFailure ? QStringLiteral("群聊创建成功，备注和昵称未保存: ") + *created.extrasFailure
                                                  : QStringLiteral("群聊创建成功！"));
            _leave(created.newId);
        });
}

void CreateGroupPage::_leave(const QString &newId)
{
    const QString session = SessionIdUtil::groupSessionId(newId);
    if (ResponsiveUtil::isDesktop(this)) {
        // Taken before the pop, which may destroy the page and its _ref with it; the lines after
        // it use only locals.
        ProviderContainer &ref = _ref;
        ResponsiveUtil::pop(this, _nav);
        if (!newId.isEmpty()) {
            currentTabProvider(ref).setValue(0);
            selectedSessionIdProvider(ref).setValue(session);
        }
        return;
    }
    // Replacing the route means that going back from the chat does not return to the filled form.
    // Without an id, or without a replace function, the page is simply popped.
    if (!newId.isEmpty() && _nav.replace) {
        _nav.replace(RouteBuilder::build(QStringLiteral("/chat"), {{QStringLiteral("id"), session}}), QVariant());
        return;
    }
    ResponsiveUtil::pop(this, _nav);
}
