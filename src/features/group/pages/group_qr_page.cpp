/*
 * Shows a group's QR card on screen and keeps a second card in an undisplayed frame, which is
 * rendered to PNG when a save is asked. The constructor fills both cards from the group id alone,
 * then a detached load fetches the details and _refresh() hands the same content to both, so
 * picture and screen agree. A save runs from saveQrCode() through a busy hold and a short sleep to
 * savePicture(), which writes a file on desktop and calls the process-wide gallery saver
 * elsewhere. Copy and share read the same _group and _groupId and do not wait for the load.
 */
#include "features/group/pages/group_qr_page.h"

#include "core/common/app_env.h"
#include "core/common/async.h"
#include "core/common/clock.h"
#include "core/common/debug_print.h"
#include "core/common/provider_container.h"
#include "core/common/toast_util.h"
#include "core/network/api_exception.h"
#include "core/theme/app_themes.h"
#include "features/group/models/group_qr_rules.h"
#include "features/group/models/group_settings_rules.h"
#include "features/group/services/group_api_service.h"
#include "features/group/widgets/group_qr_card.h"
#include "features/session/providers/signed_in_user.h"
#include "shared/dialogs/save_path_dialog.h"
#include "shared/navigation/responsive_util.h"
#include "shared/widgets/app_scaffold.h"
#include "shared/widgets/page_header.h"
#include "shared/widgets/spinner.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QSaveFile>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace {

// Shared by the on-screen column and the picture; in the picture the card starts at y = 56 + 36 =
// 92.
constexpr int kCardGap = 36;
// Fixed in the picture, but only the upper limit on screen, where resizeEvent() may shrink it.
constexpr int kSideMargin = 20;
// Where the card starts in the picture: the page's header height plus the gap.
constexpr int kPictureCardTop = 56 + kCardGap;

QCoro::Task<QJsonObject> noGallery(QByteArray, QString, int)
{
    throw std::runtime_error("当前设备不支持保存到相册");
    // Never reached, yet it makes this function a coroutine: the exception is kept in the task and
    // surfaces at the caller's co_await, like the failure of a real saver.
    co_return QJsonObject();
}

GroupQrPage::GallerySaver &gallerySaver()
{
    // One saver for the whole process, made on first use and returned by reference so that
    // setGallerySaver() can replace it.
    static GroupQrPage::GallerySaver saver = noGallery;
    return saver;
}

// The picture layout: the page's background and top picture behind the card.
class QrPictureFrame final : public QWidget {
public:
    explicit QrPictureFrame(GroupQrCard *card)
        : _card(card)
    {
        // The frame owns the card from here on. No layout manages it, so resizeEvent() places it
        // by hand.
        card->setParent(this);
    }

    void setWindowHeight(int height) { _windowHeight = height; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // A frame 400 wide, if under the desktop limit, gives a card 360 wide at x = 20. Beyond
        // the limit the card stops growing and is centred. A frame shorter than 92 gives height 0,
        // not a negative one.
        const int w = std::min(width(), AppScaffold::kDesktopBodyWidth) - 2 * kSideMargin;
        _card->setGeometry((width() - w) / 2, kPictureCardTop, w, std::max(0, height() - kPictureCardTop));
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), themeOf(this).pageBackground);
        // The band is a fifth of the window's height, not of the shorter frame's: for a window 800
        // high it is 160, where the 650 high frame would give 130.
        AppScaffold::paintTopBackground(p, QRect(0, 0, width(), int(_windowHeight * 0.2)));
    }

private:
    GroupQrCard *_card;
    int _windowHeight = 0;
};

// What to say once saved; nothing when the user chose no place.
QCoro::Task<QString> savePicture(QWidget *parent, bool desktop, QByteArray png, qint64 now,
                                 GroupQrPage::GallerySaver saver)
{
    if (desktop) {
        const QString path =
            co_await SavePathDialog::ask(parent, QStringLiteral("选择保存位置"), GroupQrRules::proposedFileName(now));
        if (path.isEmpty())
            co_return QString();
        QSaveFile file(path);
        // QSaveFile puts the bytes in place only at commit(), so a failed open, a short write or a
        // failed commit leaves a file already at that path as it was.
        if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit())
            throw std::runtime_error("无法写入文件");
        co_return QStringLiteral("二维码已成功保存");
    }
    const QJsonObject reply = co_await saver(png, GroupQrRules::galleryName(now), 100);
    // A reply without "isSuccess" counts as a failure too, since toBool() on a missing value is
    // false.
    if (!reply.value(QLatin1String("isSuccess")).toBool()) {
        const QString why = reply.value(QLatin1String("errorMessage")).toString();
        throw std::runtime_error((why.isEmpty() ? QStringLiteral("未知错误") : why).toStdString());
    }
    co_return QStringLiteral("二维码已保存至相册");
}

} // namespace

GroupQrPage::GroupQrPage(ProviderContainer &ref, QString groupId, bool isAllowInvite, PageNavigation navigation,
                         QWidget *parent)
    : QWidget(parent)
    , _ref(ref)
    , _groupId(GroupSettingsRules::bareGroupId(groupId))
    , _isAllowInvite(isAllowInvite)
    , _nav(std::move(navigation))
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(pageHeader(this, QStringLiteral("群二维码"), _nav));
    column->addSpacing(kCardGap);

    _spinner = new Spinner(Spinner::stepping(), body);
    _spinner->setMinimumHeight(120);
    // Spinner and scroll area both have stretch 1 and are shown in turn, so the visible one takes
    // all the height below the header.
    column->addWidget(_spinner, 1);

    auto *scroll = new QScrollArea(body);
    _scroll = scroll;
    scroll->setObjectName(QStringLiteral("groupQrScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Clears the viewport and the holder as well; otherwise they would paint over the scaffold's
    // top background.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *holder = new QWidget;
    _holder = holder;
    auto *holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
    _card = new GroupQrCard(GroupQrCard::Form::screen, holder);
    holderColumn->addWidget(_card, 1);
    scroll->setWidget(holder);
    column->addWidget(scroll, 1);
    scroll->hide();
    connect(_card, &GroupQrCard::copyRequested, this, &GroupQrPage::copyGroupId);
    connect(_card, &GroupQrCard::saveRequested, this, &GroupQrPage::saveQrCode);
    connect(_card, &GroupQrCard::shareRequested, this, &GroupQrPage::shareGroupCard);
    // The card's saving mark follows the busy key itself, so the save code does not have to switch
    // it on every way out.
    _actions.onBusyChanged([this](Action, bool busy) {
        if (_card)
            _card->setSaving(busy);
    });

    AppScaffold::Options options;
    options.showTopBackground = true;
    auto *scaffold = new AppScaffold(body, nullptr, options, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scaffold);

    _pictureCard = new GroupQrCard(GroupQrCard::Form::picture);
    // The frame has no QWidget parent: the unique_ptr deletes it, and it deletes the card it
    // adopted.
    _picture = std::make_unique<QrPictureFrame>(_pictureCard);
    _picture->setObjectName(QStringLiteral("groupQrPicture"));

    // Comes after all widgets exist. The load may finish without suspending, as it does for an
    // empty id, and then calls _refresh() before the constructor returns.
    _refresh();
    runDetached(_loadGroupDetails(), QStringLiteral("GroupQrPage.load"));
}

GroupQrPage::~GroupQrPage() = default;

QString GroupQrPage::joinLink() const
{
    return GroupQrRules::joinLink(AppEnv::joinLinkBaseUrl(), _groupId);
}

QString GroupQrPage::_me() const
{
    const auto &user = signedInUserProvider(_ref).value();
    return user ? user->userId : QString();
}

QSize GroupQrPage::pictureSize() const
{
    const QWidget *w = window();
    // A window 800 high gives 650. At 150 or less the height is 0, so renderPicture() returns a
    // null image and a save fails with an error.
    return {w->width(), std::max(0, w->height() - kPictureHeightCut)};
}

void GroupQrPage::_refresh()
{
    // _group is empty until a load succeeds; the rules then get only the bare id to work from, and
    // the join link needs nothing more.
    GroupQrCardContent content;
    content.name = GroupQrRules::name(_group);
    content.number = GroupQrRules::shownNumber(_group, _groupId);
    content.premiumNumber = GroupQrRules::isPremiumNumber(_group);
    content.avatar = GroupQrRules::avatar(_group);
    content.payload = joinLink();
    content.allowInvite = _isAllowInvite;
    _card->setContent(content);
    _card->setSaving(isSaving());
    _pictureCard->setContent(content);
    _spinner->setVisible(_isLoading);
    _scroll->setVisible(!_isLoading);
}

QCoro::Task<> GroupQrPage::_loadGroupDetails()
{
    // The page can be closed while the request runs, so this guard is tested after the co_await
    // before any member is touched.
    QPointer<GroupQrPage> self(this);
    if (_groupId.isEmpty()) {
        _isLoading = false;
        _refresh();
        co_return;
    }
    std::optional<QJsonObject> group;
    try {
        group = co_await GroupApiService::getGroupInfo(_groupId);
    } catch (const std::exception &e) {
        // A failed load is only logged. The page still leaves the loading state and shows the card
        // with what it has.
        debugPrint(QStringLiteral("====== [_loadGroupDetails ERROR] ") + errorMessage(e) + QStringLiteral(" ======"));
    }
    if (!self)
        co_return;
    if (group)
        _group = std::move(group);
    _isLoading = false;
    _refresh();
}

QImage GroupQrPage::renderPicture()
{
    if (!_picture)
        return {};
    const QSize size = pictureSize();
    if (size.isEmpty())
        return {};
    auto *frame = static_cast<QrPictureFrame *>(_picture.get());
    frame->setWindowHeight(window()->height());
    frame->resize(size);
    // Never shown, so its layouts run only when asked.
    frame->ensurePolished();
    _pictureCard->ensurePolished();
    if (QLayout *l = _pictureCard->layout())
        l->activate();
    // A 400 x 650 layout becomes 1200 x 1950 pixels. The device pixel ratio keeps painting in
    // layout units; without it the drawing would fill only the top left ninth.
    QImage image(size * kPictureRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kPictureRatio);
    // A new QImage holds uninitialised memory, so it is cleared before the frame is drawn on it.
    image.fill(Qt::transparent);
    frame->render(&image);
    return image;
}

void GroupQrPage::saveQrCode()
{
    // Without a hold nothing starts. The hold moves into the coroutine and on into run(), so the
    // key stays taken during the sleep as well.
    if (Hold held = _actions.hold(Action::save))
        runDetached(_saveQrCodeCard(std::move(held)), QStringLiteral("GroupQrPage.save"));
}

QByteArray GroupQrPage::_picturePng()
{
    if (!_picture)
        throw std::runtime_error("获取不到渲染对象");
    // The inner block ends the buffer, which writes through a pointer to png, before png is read.
    // A failed encoding is cleared so that no partial picture is passed on.
    QByteArray png;
    {
        const QImage image = renderPicture();
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (image.isNull() || !image.save(&buffer, "PNG"))
            png.clear();
    }
    if (png.isEmpty())
        throw std::runtime_error("图片格式转换失败");
    return png;
}

QCoro::Task<> GroupQrPage::_saveQrCodeCard(Hold held)
{
    const bool desktop = ResponsiveUtil::isDesktop(this);
    // The progress mark is drawn before the picture is made.
    co_await Clock::current().sleep(std::chrono::milliseconds(100));
    // The page may have gone during the sleep, and the action below captures this.
    if (!held.pageAlive())
        co_return;
    // Made at once, while the page is here: the picture is drawn before anything is asked.
    _actions.run(
        std::move(held),
        [this, desktop] { return savePicture(this, desktop, _picturePng(), Clock::current().nowMs(), gallerySaver()); },
        {QString(), QStringLiteral("保存失败: ")}, [](const QString &saved) {
            if (!saved.isEmpty())
                ToastUtil::show(saved);
        });
}

void GroupQrPage::shareGroupCard()
{
    _onShareGroupCard();
}

void GroupQrPage::_onShareGroupCard()
{
    // Takes _group as it is at the tap, so a share before the load ends builds its message without
    // the details.
    const QVariantMap message = GroupQrRules::cardMessage(_me(), _groupId, _group, Clock::current().nowMs());
    runDetached(ResponsiveUtil::pushInDialog(this, QStringLiteral("/forward_selector"),
                                     GroupQrRules::shareExtra(message, _groupId), GroupQrRules::kShareDialogSize),
                QStringLiteral("GroupQrPage.share"));
}

void GroupQrPage::copyGroupId()
{
    _copyGroupId();
}

void GroupQrPage::_copyGroupId()
{
    // The same rule fills the card, so the copied number is the one handed to it. With no number
    // the clipboard is left alone and no toast appears.
    const QString number = GroupQrRules::shownNumber(_group, _groupId);
    if (number.isEmpty())
        return;
    QApplication::clipboard()->setText(number);
    ToastUtil::show(QStringLiteral("群号已复制"));
}

void GroupQrPage::setGallerySaver(GallerySaver saver)
{
    // An empty function restores the throwing default, so the stored saver can always be called. A
    // save under way keeps the copy it was given.
    gallerySaver() = saver ? std::move(saver) : GallerySaver(noGallery);
}

// In the desktop drawer the card and its side margins would not fit: the margins give way first.
void GroupQrPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!_holder || !_holder->layout() || !_card)
        return;
    // With a page 400 wide, a card needing 380 gets margins of 10, one needing 300 is capped at
    // 20, and one needing 420 gets 0.
    const int margin = std::clamp((width() - _card->minimumSizeHint().width()) / 2, 0, kSideMargin);
    _holder->layout()->setContentsMargins(margin, 0, margin, 0);
}

void GroupQrPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The picture is no child of the page: it takes the theme from here.
    if (event->type() == QEvent::PaletteChange && _picture)
        _picture->setPalette(palette());
}
