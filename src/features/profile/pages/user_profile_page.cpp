/*
 * Shows one user's profile, the signed-in user's own or somebody else's, over a header picture
 * that paintEvent draws. The constructor builds a fixed shell, and _redraw fills it from
 * shownProfile, the friend flag and the loaded pictures, so each change of state ends in a
 * _redraw. reload starts _loadProfile, which fetches and redraws, brings stored avatars up to date
 * and then starts _fetchMoments for the picture strip. Each load takes a new _generation, and an
 * answer that finds another number, or no page, is dropped. Clicks on the labels arrive through
 * eventFilter, while the buttons use their own signals.
 */
#include "features/profile/pages/user_profile_page.h"

#include "core/common/async.h"
#include "core/common/provider_container.h"
#include "core/common/session_id_util.h"
#include "core/common/toast_util.h"
#include "core/database/app_database.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/auth/services/auth_api_service.h"
#include "features/call/providers/call_pip_manager.h"
#include "features/call/providers/chat_private_video_page.h"
#include "features/call/providers/meeting_pip_manager.h"
#include "features/chat/providers/chat_cache_store.h"
#include "features/contacts/services/contacts_api_service.h"
#include "features/discover/services/moments_api_service.h"
#include "features/profile/models/own_profile_values.h"
#include "features/profile/models/user_profile_rules.h"
#include "features/profile/widgets/level_dialog.h"
#include "features/profile/widgets/me_profile_header.h"
#include "features/session/providers/signed_in_user.h"
#include "shared/navigation/desktop_nested_navigator.h"
#include "shared/navigation/desktop_pane_providers.h"
#include "shared/navigation/page_registry.h"
#include "shared/navigation/page_route.h"
#include "shared/navigation/responsive_util.h"
#include "shared/navigation/route_builder.h"
#include "shared/utils/user_avatar_frame_helper.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/network_image_loader.h"
#include "shared/widgets/overlay_layer.h"
#include "shared/widgets/spinner.h"
#include "shared/widgets/vip_name_text.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int kAvatar = 80;
// Larger than the avatar to leave room for its frame: (104 - 80) / 2 = 12 on each side.
constexpr int kAvatarBox = 104;
constexpr int kThumb = 68;

// Decides whether an avatar, a frame or a background is handed to the image widgets and the
// loader. The comparison is case-sensitive.
bool isWebAddress(const QString &s)
{
    return s.startsWith(QLatin1String("http://")) || s.startsWith(QLatin1String("https://"));
}

// Accepts true, "1" and 1, the forms a flag may take in the JSON. The text "true", the number 2,
// null and a missing key all count as false.
bool truthy(const QJsonValue &v)
{
    return (v.isBool() && v.toBool()) || (v.isString() && v.toString() == QLatin1String("1")) || (v.isDouble() && v.toDouble() == 1);
}

// The label is also the object name. The radius of 22 is half the height of 44, which makes the
// ends round.
QPushButton *actionButton(const QString &label, bool primary, QWidget *parent)
{
    auto *b = new QPushButton(label, parent);
    b->setObjectName(label);
    b->setFixedHeight(44);
    b->setCursor(Qt::PointingHandCursor);
    const QList<QColor> stops = AppThemes::accentGradient();
    // QList::value gives a default colour when the index is out of range, so an empty gradient
    // list does not fail here, not even with index -1.
    const QString fill = primary ? QStringLiteral("qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:1 %2)")
                                       .arg(stops.value(0).name(), stops.value(stops.size() - 1).name())
                                 : QStringLiteral("rgba(128, 128, 160, 0.18)");
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 22px; font-size: 15px; font-weight: bold;"
                                    " color: %1; background: %2; }")
                         .arg(primary ? QStringLiteral("white") : QStringLiteral("palette(text)"), fill));
    return b;
}

} // namespace

// Nothing is fetched until the shell stands. The source goes through the rules once here, so
// addFriend can use _source as it is.
UserProfilePage::UserProfilePage(ProviderContainer &ref, QString gender, bool isSelf, std::optional<QString> id, int source,
                                 PageNavigation navigation, QWidget *parent)
    : QWidget(parent)
    , _ref(&ref)
    , _gender(std::move(gender))
    , _isSelf(isSelf)
    , _id(std::move(id))
    , _source(UserProfileRules::addFriendSource(source))
    , _navigation(std::move(navigation))
{
    setObjectName(QStringLiteral("UserProfilePage"));
    setAttribute(Qt::WA_StyledBackground, true);
    _stack = new QStackedWidget(this);
    // The order of adding matters: the spinner becomes index 0 and the content index 1, the
    // numbers _redraw switches between.
    _stack->addWidget(new Spinner(Spinner::stepping(), _stack));

    _content = new QWidget(_stack);
    _content->setObjectName(QStringLiteral("userProfileContent"));
    auto *column = new QVBoxLayout(_content);
    // The avatar box is centred on the card's upper edge, so its lower half, 104 / 2 = 52, reaches
    // into the card; 6 more keep the name clear of it.
    column->setContentsMargins(20, kCardTop + kAvatarBox / 2 + 6, 20, 0);
    column->setSpacing(8);
    // Holds the name's place in the column, because _redraw replaces the name widget instead of
    // changing it.
    _nameHolder = new QVBoxLayout;
    _nameHolder->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_nameHolder);

    _levelLine = new QWidget(_content);
    _levelLine->setObjectName(QStringLiteral("userProfileLevel"));
    auto *level = new QHBoxLayout(_levelLine);
    level->setContentsMargins(0, 0, 0, 0);
    level->setSpacing(4);
    level->addStretch(1);
    _levelText = new QLabel(_levelLine);
    _levelText->setObjectName(QStringLiteral("userProfileLevelText"));
    level->addWidget(_levelText);
    _levelIcons = new LevelIconsRow(_levelLine);
    level->addWidget(_levelIcons);
    level->addStretch(1);
    // Installed for all profiles; eventFilter opens the dialog only for the user's own.
    _levelLine->installEventFilter(this);
    column->addWidget(_levelLine);

    _idLine = new QWidget(_content);
    _idLine->setObjectName(QStringLiteral("userProfileId"));
    auto *idRow = new QHBoxLayout(_idLine);
    idRow->setContentsMargins(0, 0, 0, 0);
    idRow->setSpacing(4);
    idRow->addStretch(1);
    _idText = new QLabel(_idLine);
    _idText->setObjectName(QStringLiteral("userProfileIdText"));
    // The text comes from a profile, so markup in it is shown as typed and not rendered. The
    // signature below is treated the same way.
    _idText->setTextFormat(Qt::PlainText);
    idRow->addWidget(_idText);
    auto *copy = new QLabel(_idLine);
    copy->setPixmap(AppIcon::pixmap(QStringLiteral("content_copy"), 14, QColor(0x9E, 0x9E, 0xA8)));
    idRow->addWidget(copy);
    idRow->addStretch(1);
    _idLine->setCursor(Qt::PointingHandCursor);
    _idLine->installEventFilter(this);
    column->addWidget(_idLine);

    auto *signatureRow = new QWidget(_content);
    auto *sig = new QHBoxLayout(signatureRow);
    sig->setContentsMargins(0, 12, 0, 12);
    auto *sigTitle = new QLabel(QStringLiteral("个性签名"), signatureRow);
    sig->addWidget(sigTitle);
    _signature = new QLabel(signatureRow);
    _signature->setObjectName(QStringLiteral("userProfileSignature"));
    _signature->setTextFormat(Qt::PlainText);
    _signature->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _signature->setWordWrap(true);
    sig->addWidget(_signature, 1);
    column->addWidget(signatureRow);
    auto *divider = new QWidget(_content);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(128, 128, 160, 0.25);"));
    column->addWidget(divider);

    _strip = new QWidget(_content);
    _strip->setObjectName(QStringLiteral("userProfileStrip"));
    _strip->setCursor(Qt::PointingHandCursor);
    auto *stripColumn = new QVBoxLayout(_strip);
    stripColumn->setContentsMargins(0, 8, 0, 8);
    auto *stripHead = new QHBoxLayout;
    _stripTitle = new QLabel(_strip);
    stripHead->addWidget(_stripTitle);
    stripHead->addStretch(1);
    auto *chevron = new QLabel(_strip);
    chevron->setPixmap(AppIcon::pixmap(QStringLiteral("chevron_right"), 18, QColor(0x9E, 0x9E, 0xA8)));
    stripHead->addWidget(chevron);
    stripColumn->addLayout(stripHead);
    _thumbs = new QHBoxLayout;
    _thumbs->setSpacing(8);
    stripColumn->addLayout(_thumbs);
    _strip->installEventFilter(this);
    // Stays hidden until _redraw finds that showsStrip holds.
    _strip->hide();
    column->addWidget(_strip);
    column->addStretch(1);

    _buttonsBar = new QWidget(_content);
    _buttonsRow = new QHBoxLayout(_buttonsBar);
    _buttonsRow->setContentsMargins(0, 8, 0, 16);
    _buttonsRow->setSpacing(12);
    column->addWidget(_buttonsBar);
    _stack->addWidget(_content);

    // A child of the page and not of the content, so it can lie across the card's edge above the
    // stack; _place positions it by hand.
    _avatarHolder = new QWidget(this);
    _avatarHolder->setFixedSize(kAvatarBox, kAvatarBox);
    _avatarHolder->hide();

    _bar = new QWidget(this);
    auto *barRow = new QHBoxLayout(_bar);
    barRow->setContentsMargins(12, 8, 12, 8);
    _back = new QLabel(_bar);
    _back->setObjectName(QStringLiteral("userProfileBack"));
    _back->setFixedSize(36, 36);
    _back->setAlignment(Qt::AlignCenter);
    _back->setPixmap(AppIcon::pixmap(QStringLiteral("arrow_back_ios_new"), 20, Qt::white));
    _back->setCursor(Qt::PointingHandCursor);
    _back->installEventFilter(this);
    barRow->addWidget(_back);
    auto *title = new QLabel(QStringLiteral("个人主页"), _bar);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("QLabel { color: white; font-size: 17px; font-weight: bold; background: transparent; }"));
    barRow->addWidget(title, 1);
    _action = new QLabel(_bar);
    _action->setObjectName(QStringLiteral("userProfileAction"));
    _action->setFixedSize(36, 36);
    _action->setAlignment(Qt::AlignCenter);
    _action->setCursor(Qt::PointingHandCursor);
    _action->setStyleSheet(QStringLiteral("QLabel { background: rgba(0, 0, 0, 0.25); border-radius: 18px; }"));
    _action->installEventFilter(this);
    barRow->addWidget(_action);

    // Only the own profile follows the providers. Another user's data sits in _profile and changes
    // with a load.
    connect(&sessionProviders(ref).rawUserProfileProvider, &ProviderBase::changed, this, [this] {
        if (isSelfView())
            _redraw();
    });
    connect(&signedInUserProvider(ref), &ProviderBase::changed, this, [this] {
        if (isSelfView())
            _redraw();
    });
    // Draws once from what is already known, so the shell is in a valid state before the first
    // answer.
    _redraw();
    reload();
}

UserProfilePage::~UserProfilePage() = default;

// Empty when the container is gone or nobody is signed in; callers treat that as no id.
QString UserProfilePage::_myId() const
{
    if (!_ref)
        return {};
    const std::optional<UserEntity> &user = signedInUserProvider(*_ref).value();
    return user ? user->userId : QString();
}

// The flag wins over the id. An empty id is never the own one, so with nobody signed in, "" does
// not match the equally empty _myId.
bool UserProfilePage::isSelfView() const
{
    if (_isSelf)
        return true;
    return _id && !_id->isEmpty() && *_id == _myId();
}

// Only an id that is present and not a positive number is refused. A missing or empty one is not,
// since _lookupId replaces it.
bool UserProfilePage::_idRefused() const
{
    // Only a decimal id reaches a request path or a route.
    return !isSelfView() && _id && !_id->isEmpty() && !SessionIdUtil::positiveId(*_id);
}

// The fall-back serves the requests only; _id itself keeps its missing or empty value for the
// routes built from it.
QString UserProfilePage::_lookupId() const
{
    return _id && !_id->isEmpty() ? *_id : QStringLiteral("2");
}

// The own profile is put together from the providers at each call, so edits show without a load;
// if they give nothing, the loaded reply is used. Before any reply the result is an empty object,
// so callers have no null to handle.
QJsonObject UserProfilePage::shownProfile() const
{
    if (isSelfView() && _ref) {
        const std::optional<QJsonObject> own =
            OwnProfileRules::profileMap(sessionProviders(*_ref).rawUserProfileProvider.value(), signedInUserProvider(*_ref).value());
        if (own) {
            QJsonObject map = *own;
            // The own map may lack an id, which targetId and shownId look for in the profile.
            if (!map.contains(QLatin1String("id")))
                map.insert(QStringLiteral("id"), _myId());
            return map;
        }
    }
    return _profile.value_or(QJsonObject());
}

QString UserProfilePage::targetId() const
{
    return UserProfileRules::targetId(shownProfile(), _id.value_or(QString()));
}

QString UserProfilePage::shownName() const
{
    return UserProfileRules::shownName(shownProfile(), _friend);
}

QString UserProfilePage::shownId() const
{
    return UserProfileRules::shownId(shownProfile(), targetId());
}

// Reads the label, so it gives the text of the last _redraw.
QString UserProfilePage::signature() const
{
    return _signature->text();
}

QWidget *UserProfilePage::avatarView() const
{
    return _avatar;
}

// Needs the rules' consent, a finished request and at least one picture. The consent is checked at
// each call, so a friendship that ends hides the strip even though the pictures are still there.
bool UserProfilePage::showsStrip() const
{
    return UserProfileRules::stripAllowed(isSelfView(), _friend, shownProfile()) && _momentsLoaded && !_pictures.isEmpty();
}

// Also tells _rebuildButtons what is on screen, so the labels have to stay exactly those it asks
// for.
QStringList UserProfilePage::buttons() const
{
    QStringList out;
    for (QPushButton *b : _buttons)
        out << b->text();
    return out;
}

QPushButton *UserProfilePage::button(const QString &label) const
{
    for (QPushButton *b : _buttons)
        if (b->text() == label)
            return b;
    return nullptr;
}

// May be called while another load is running; the newer one makes the older one's answer void.
void UserProfilePage::reload()
{
    runDetached(_loadProfile(), QStringLiteral("UserProfilePage.load"));
}

// The view kind, the own id and the looked-up id are read before the first wait, so one load keeps
// to the same user even if the account changes meanwhile.
QCoro::Task<> UserProfilePage::_loadProfile()
{
    QPointer<UserProfilePage> self(this);
    const int generation = ++_generation;
    const bool selfView = isSelfView();
    const QString me = _myId();
    if (_idRefused()) {
        // Nothing is asked for an id that is no number; the fall-backs show.
        _loading = false;
        // Counts as a finished load, and the moments are marked as loaded because no request for
        // them will follow.
        ++_finishedLoads;
        _momentsLoaded = true;
        _redraw();
        co_return;
    }
    const QString id = _lookupId();
    try {
        std::optional<QJsonObject> reply;
        bool isFriend = false;
        std::optional<FriendEntity> row;
        if (selfView) {
            reply = co_await AuthApiService::getSelfInfo();
        } else {
            // The stored friend row decides which request is made: with a row the friend is looked
            // up, without one the user is.
            row = co_await AppDatabase::instance().getFriend(me, id);
            if (row) {
                isFriend = true;
                const std::optional<QJsonObject> found = co_await ContactsApiService::findFriend(id);
                // Only a reply that carries the mark ends the friendship. With no reply at all the
                // row and the flag stay, so a missing answer deletes nothing.
                if (found && found->value(QLatin1String("deleted")).toBool()) {
                    // The other side ended the friendship: the row goes, the conversation stays.
                    isFriend = false;
                    // Without the row, the values of the former friend are not laid over the fresh
                    // profile further down.
                    row.reset();
                    co_await AppDatabase::instance().localDeleteFriend(me, id);
                    reply = co_await AuthApiService::findUserById(id);
                } else {
                    reply = found;
                }
            } else {
                reply = co_await AuthApiService::findUserById(id);
            }
        }
        // Up to here the waits were followed by local values and shared services only; from here
        // on members are used, so the page has to exist and the load has to be the latest.
        if (!self || self->_generation != generation)
            co_return;
        std::optional<QJsonObject> profile;
        if (reply) {
            QJsonObject merged = UserProfileRules::mergedProfile(*reply);
            // The friend row goes on after the merge, so it works on the finished map.
            if (row)
                UserProfileRules::applyFriendRow(merged, *row);
            // Stores the frame under the user's id, where _redraw looks when a profile names no
            // frame.
            const QString frameUser = selfView ? me : UserProfileRules::targetId(merged, id);
            const QString frame = UserProfileRules::frameOf(merged);
            if (!frame.isEmpty() && !frameUser.isEmpty())
                UserAvatarFrameHelper::setAccessory(frameUser, frame);
            profile = merged;
        }
        // Also set when there was no reply: an old profile is then cleared and the fall-backs
        // show.
        self->_profile = profile;
        self->_friend = isFriend;
        self->_loading = false;
        ++self->_finishedLoads;
        // Comes before the avatar is stored, so the page does not wait for the database.
        self->_redraw();
        // Only other users' avatars are written to the stored rows from here.
        if (!selfView && profile) {
            const QString target = UserProfileRules::targetId(*profile, id);
            const QString avatar = UserProfileRules::avatarOf(*profile);
            // Only a web address goes into the store: what the rows show is fetched, never read as a file.
            if (!target.isEmpty() && isWebAddress(avatar))
                co_await self->_syncAvatar(target, avatar);
        }
    } catch (const std::exception &) {
        // A request that fails leaves _profile and _friend as they were, so a failed reload keeps
        // the earlier data on screen. The spinner ends in any case.
        if (self && self->_generation == generation) {
            self->_loading = false;
            ++self->_finishedLoads;
            self->_redraw();
        }
    }
    if (self && self->_generation == generation)
        runDetached(self->_fetchMoments(generation), QStringLiteral("UserProfilePage.moments"));
}

// Takes its texts by value, since a reference could dangle across the waits. The own id is read
// before the first wait and no member is used after it, so the writes can finish without the page.
QCoro::Task<> UserProfilePage::_syncAvatar(QString target, QString avatar)
{
    const QString me = _myId();
    if (me.isEmpty())
        co_return;
    AppDatabase &db = AppDatabase::instance();
    std::optional<SessionEntity> session = co_await db.getSessionByTargetId(me, target);
    // The session is saved only if the picture differs; the friend and group member rows are
    // updated each time.
    if (session && session->avatar != avatar) {
        session->avatar = avatar;
        co_await db.saveSession(*session);
    }
    co_await db.updateFriendAvatar(me, target, avatar);
    co_await db.updateGroupMemberGlobalAvatar(me, target, avatar);
}

// Runs after a failed profile load too. It carries that load's number, so a reload cancels both
// together.
QCoro::Task<> UserProfilePage::_fetchMoments(int generation)
{
    QPointer<UserProfilePage> self(this);
    const QString user = isSelfView() ? _myId() : _lookupId();
    try {
        const std::optional<QJsonObject> page = co_await MomentsApiService::fetchFriendMoments(user, 1, 10);
        if (!self || self->_generation != generation)
            co_return;
        // A reply without a list leaves the earlier pictures in place, yet still counts as loaded.
        if (page && page->value(QLatin1String("records")).isArray())
            self->_pictures = UserProfileRules::stripPictures(page->value(QLatin1String("records")).toArray());
        self->_momentsLoaded = true;
        self->_redraw();
    } catch (const std::exception &) {
        if (self && self->_generation == generation) {
            // A failure also ends the waiting; the strip then depends on the pictures from before.
            self->_momentsLoaded = true;
            self->_redraw();
        }
    }
}

// Can be called at any time after construction. Plain texts are set anew, while avatar, name and
// buttons are compared with what is shown first, to spare needless rebuilding.
void UserProfilePage::_redraw()
{
    _stack->setCurrentIndex(_loading ? 0 : 1);
    _avatarHolder->setVisible(!_loading);
    const QJsonObject profile = shownProfile();
    const AppTheme &theme = themeOf(this);
    const bool selfView = isSelfView();
    // The signed-in id is used for the own view, whatever id the profile carries.
    const QString target = selfView ? _myId() : targetId();

    // The avatar and its frame, the frame cached for the user when the profile names none.
    const QString avatar = UserProfileRules::avatarOf(profile);
    QString frame = UserProfileRules::frameOf(profile);
    if (frame.isEmpty() && !target.isEmpty())
        frame = UserAvatarFrameHelper::getAccessory(target).value_or(QString());
    // A frame from the profile or from the cache is used only if it is a web address; otherwise
    // the avatar is drawn without one.
    if (!isWebAddress(frame))
        frame.clear();
    // The cast gives null on the first pass, which forces a build. The frame is kept as a property
    // of the widget to compare with next time.
    auto *shown = qobject_cast<OrvaneAvatar *>(_avatar);
    if (!shown || shown->url() != avatar || _avatar->property("frame").toString() != frame) {
        delete _avatar;
        auto *a = new OrvaneAvatar(isWebAddress(avatar) ? avatar : QString(), frame, kAvatar, shownName(), false, _avatarHolder);
        a->setProperty("frame", frame);
        a->move((kAvatarBox - kAvatar) / 2, (kAvatarBox - kAvatar) / 2);
        a->setCursor(isWebAddress(avatar) ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // Each new avatar needs the filter again, since the old one's went with it; eventFilter
        // compares with _avatar as it is at that moment.
        a->installEventFilter(this);
        // A child made after its parent is already visible stays hidden until it is shown.
        a->show();
        _avatar = a;
    }

    VipNameText::Options options;
    options.vipLevel = UserProfileRules::vipLevel(profile);
    options.isLiang = VipNameText::checkIsLiang(profile.value(QLatin1String("isBfType")).toVariant());
    options.isOfficial = UserProfileRules::isOfficial(target);
    options.showBadges = true;
    QFont font = this->font();
    font.setPixelSize(20);
    font.setBold(true);
    options.font = font;
    options.baseColor = theme.largeBodyColor;
    const QString name = shownName();
    // The name widget gets these values when it is made, so a change in one of them means a new
    // widget. Level and mark are remembered as properties for this comparison.
    if (!_name || _name->name() != name || _name->property("vip").toInt() != options.vipLevel
        || _name->property("liang").toBool() != options.isLiang) {
        delete _name;
        _name = new VipNameText(name, options, _content);
        _name->setObjectName(QStringLiteral("userProfileName"));
        _name->setProperty("vip", options.vipLevel);
        _name->setProperty("liang", options.isLiang);
        _nameHolder->addWidget(_name, 0, Qt::AlignHCenter);
    }

    const OwnProfileValues levels = OwnProfileValues::of(profile);
    _levelText->setText(QStringLiteral("等级:%1").arg(levels.userLevel));
    _levelIcons->setCounts(levels.crowns, levels.suns, levels.moons, levels.stars);
    _levelLine->setCursor(selfView ? Qt::PointingHandCursor : Qt::ArrowCursor);
    _idText->setText(QStringLiteral("ID:  ") + shownId());
    _signature->setText(UserProfileRules::signatureText(profile));

    _stripTitle->setText(selfView ? QStringLiteral("我的Zorvin") : QStringLiteral("Kesto友动态"));
    const bool strip = showsStrip();
    if (strip && _thumbs->count() != _pictures.size()) {
        // takeAt hands over the layout item but does not delete its widget, so both are deleted.
        // The stretch at the end has no widget, and deleting null does nothing.
        while (QLayoutItem *item = _thumbs->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const QString &url : std::as_const(_pictures)) {
            auto *error = new QLabel;
            error->setAlignment(Qt::AlignCenter);
            error->setPixmap(AppIcon::pixmap(QStringLiteral("image"), 24, QColor(0x9E, 0x9E, 0xA8)));
            auto *thumb = new OrvaneCachedImage(url, kThumb, kThumb, OrvaneCachedImage::Fit::cover, 8, error, _strip);
            thumb->setFixedSize(kThumb, kThumb);
            // Clicks pass through the thumbnails to _strip, whose filter opens the moments.
            thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
            _thumbs->addWidget(thumb);
        }
        // Takes up the free width, so a few pictures stay together on the left.
        _thumbs->addStretch(1);
    }
    _strip->setVisible(strip);

    _action->setPixmap(AppIcon::pixmap(selfView ? QStringLiteral("edit") : QStringLiteral("more_horiz"), 20, Qt::white));
    // The function is tested before it is called because it may be unset. A pop function or a
    // surrounding navigator is enough to show the arrow.
    const bool canPop = (_navigation.canPop && _navigation.canPop()) || _navigation.pop
        || ResponsiveUtil::nearestNavigator(this) != nullptr;
    _back->setVisible(canPop);
    _rebuildButtons();
    // Puts the bar and the avatar back on top after widgets were replaced.
    _place();
    // The header picture comes from the profile and is drawn in paintEvent, so changed data needs
    // a repaint.
    update();
}

// The own profile has no buttons, id "1" only the message one, a friend call and message, anyone
// else the friend request. Id "1" is tested before the friend flag, so it never gets the call
// button.
void UserProfilePage::_rebuildButtons()
{
    QStringList wanted;
    if (!isSelfView()) {
        if (targetId() == QLatin1String("1"))
            wanted = {QStringLiteral("发消息")};
        else if (_friend)
            wanted = {QStringLiteral("音视频通话"), QStringLiteral("发消息")};
        else
            wanted = {QStringLiteral("加为好友")};
    }
    // Leaves equal sets alone. When a friendship has ended, the two friend labels differ from the
    // single request label and the row is rebuilt.
    if (wanted == buttons())
        return;
    // Empties the list before the deletion, so _buttons holds no deleted pointers in between.
    qDeleteAll(std::exchange(_buttons, {}));
    for (const QString &label : std::as_const(wanted)) {
        // The call button alone gets the plain fill; the others get the gradient.
        QPushButton *b = actionButton(label, label != QStringLiteral("音视频通话"), _buttonsBar);
        if (label == QStringLiteral("发消息"))
            connect(b, &QPushButton::clicked, this, &UserProfilePage::sendMessage);
        else if (label == QStringLiteral("加为好友"))
            connect(b, &QPushButton::clicked, this, &UserProfilePage::addFriend);
        else
            connect(b, &QPushButton::clicked, this, &UserProfilePage::startCallChoice);
        _buttonsRow->addWidget(b, 1);
        b->show();
        _buttons << b;
    }
    _buttonsBar->setVisible(!wanted.isEmpty());
}

// Works out the session first, fills the chat's header cache, then navigates: on a narrow window
// the chat takes the profile's place, on the desktop the chat tab is selected and the profile
// steps back.
void UserProfilePage::sendMessage()
{
    const QString me = _myId();
    const QString target = targetId();
    const bool service = target == QLatin1String("1");
    const std::optional<QString> session = UserProfileRules::privateSessionId(me, service ? QStringLiteral("1") : target);
    if (!session) {
        // For id "1" the method returns without a message.
        if (!service)
            ToastUtil::show(QStringLiteral("进入会话失败：用户信息不完整"));
        return;
    }
    const QJsonObject profile = shownProfile();
    if (_ref) {
        const QString peer = QString::number(*SessionIdUtil::positiveId(service ? QStringLiteral("1") : target));
        // Done before the navigation, so name, avatar and state are already in the cache when the
        // chat opens.
        ChatCacheStore::of(*_ref).seedPrivateChatHeader(peer, shownName(), UserProfileRules::avatarOf(profile),
                                                        truthy(profile.value(QLatin1String("isBusy"))),
                                                        truthy(profile.value(QLatin1String("online"))));
    }
    const QString location = RouteBuilder::build(QStringLiteral("/chat"), {{QStringLiteral("id"), *session}});
    if (!ResponsiveUtil::isDesktop(this)) {
        // The profile does not stay under the chat.
        if (_navigation.replace)
            _navigation.replace(location, QVariant());
        else
            PageRoute::pushOnRouter(location);
        return;
    }
    if (_ref) {
        currentTabProvider(*_ref).setValue(0);
        selectedSessionIdProvider(*_ref).setValue(*session);
        // The contact selection is cleared along with the switch, so that no contact page stays
        // chosen next to the opened chat.
        selectedContactRouteProvider(*_ref).setValue(std::nullopt);
        selectedContactIdProvider(*_ref).setValue(std::nullopt);
    }
    // Back to the first page of whatever holds the profile: the popover closes, a pane keeps its root.
    PageNavigator *nearest = ResponsiveUtil::nearestNavigator(this);
    // A pane is popped down to its root, so depth 3 means two pops; any other navigator is popped
    // once. This comes last because it may remove the page, and no member is used afterwards.
    if (auto *pane = dynamic_cast<DesktopNestedNavigator *>(nearest)) {
        while (pane->depth() > 1)
            pane->pop(QVariant());
    } else if (nearest && nearest->canPop()) {
        nearest->pop(QVariant());
    }
}

// Checks for a running call, then for a valid session, then for a layer to show on, and builds the
// sheet only when all three allow it.
void UserProfilePage::startCallChoice()
{
    // A call or a meeting already on screen comes before anything else.
    if (CallPipManager::instance().hasOverlay() || MeetingPipManager::instance().hasOverlay()) {
        ToastUtil::show(QStringLiteral("正在语音/视频通话，无法再次发起"));
        return;
    }
    const QString target = targetId();
    const std::optional<QString> session = UserProfileRules::privateSessionId(_myId(), target);
    if (!session) {
        ToastUtil::show(QStringLiteral("发起音视频通话失败：用户信息不完整"));
        return;
    }
    OverlayLayer *layer = OverlayLayer::of(this);
    if (!layer)
        return;
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("userProfileCallSheet"));
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    QPointer<UserProfilePage> self(this);
    // The buttons are connected before showSheet returns the entry they have to close. The shared
    // slot is copied into the handlers empty and filled at the end; its QPointer turns null when
    // the entry is deleted.
    auto guard = std::make_shared<QPointer<OverlayEntry>>();
    // A row without a mode only closes the sheet, which is how the cancel row works.
    const struct {
        const char16_t *label;
        const char *icon;
        const char *mode;
    } rows[] = {{u"语音通话", "call", "voice"}, {u"视频通话", "videocam", "video"}, {u"取消", nullptr, nullptr}};
    const QString peer = QString::number(*SessionIdUtil::positiveId(target));
    for (const auto &row : rows) {
        const QString label = QString::fromUtf16(row.label);
        auto *b = new QPushButton(label, sheet);
        b->setObjectName(label);
        b->setFlat(true);
        b->setFixedHeight(52);
        if (row.icon)
            b->setIcon(AppIcon::icon(QString::fromLatin1(row.icon), 20, themeOf(this).largeBodyColor));
        const QString mode = row.mode ? QString::fromLatin1(row.mode) : QString();
        const QString sessionId = *session;
        // Values are captured as copies because a click comes long after this method has returned.
        // With the sheet as context, the handler ends together with it.
        connect(b, &QPushButton::clicked, sheet, [self, guard, mode, sessionId, peer] {
            if (*guard)
                (*guard)->close();
            // The page may have gone while the sheet was open, and then no call is started.
            if (self && !mode.isEmpty())
                ChatPrivateVideoPage::startCall(self, true, mode, sessionId, peer);
        });
        column->addWidget(b);
    }
    // The height passed below is 8 + 3 * 52 + 8 = 172, the margins and three rows of 52, so
    // another row has to be added to that sum.
    OverlayEntry::Options options;
    options.cornerRadius = 20;
    *guard = layer->showSheet(sheet, 8 + 3 * 52 + 8, options);
}

// The id has to be a positive number before it goes into the route; anything else ends with a
// message.
void UserProfilePage::addFriend()
{
    const QString target = targetId();
    if (target.isEmpty() || !SessionIdUtil::positiveId(target)) {
        ToastUtil::show(QStringLiteral("无法获取用户信息"));
        return;
    }
    const QString location = RouteBuilder::build(
        QStringLiteral("/add_friend"), {{QStringLiteral("userId"), target}, {QStringLiteral("source"), QString::number(_source)}});
    runDetached(ResponsiveUtil::push(this, location), QStringLiteral("UserProfilePage.addFriend"));
}

// Passes on the id the page was opened with, which is empty for an own page opened without one;
// the isSelf value then tells whose moments are meant.
void UserProfilePage::openMoments()
{
    const QString user = _id.value_or(QString());
    const QString location = RouteBuilder::build(
        QStringLiteral("/zorvin"),
        {{QStringLiteral("isSelf"), isSelfView() ? QStringLiteral("true") : QStringLiteral("false")}, {QStringLiteral("userId"), user}});
    if (ResponsiveUtil::isDesktop(this))
        runDetached(ResponsiveUtil::pushInDialog(this, location, QVariant(), QSize(580, 680)), QStringLiteral("UserProfilePage.moments"));
    else
        runDetached(ResponsiveUtil::push(this, location), QStringLiteral("UserProfilePage.moments"));
}

// Repeats the test that chose the pointing cursor, so an avatar without a web address does not
// react to a click.
void UserProfilePage::openAvatar()
{
    const QString avatar = UserProfileRules::avatarOf(shownProfile());
    if (!isWebAddress(avatar))
        return;
    const QString location = RouteBuilder::build(QStringLiteral("/photo_viewer"), {{QStringLiteral("url"), avatar}});
    runDetached(ResponsiveUtil::push(this, location), QStringLiteral("UserProfilePage.avatar"));
}

// Reloads once the pushed page's task has ended, so changes made there show up. The location is a
// value parameter because the coroutine outlives the caller's text, and the page is checked again
// after the wait.
QCoro::Task<> UserProfilePage::_openAndReload(QString location)
{
    QPointer<UserProfilePage> self(this);
    auto opened = ResponsiveUtil::push(this, location);
    co_await std::move(opened);
    if (self)
        self->reload();
}

// One filter serves the back arrow, the action icon, the avatar, the level line, the id line and
// the strip. Everything except a left release passes through, so painting and hovering work as
// usual.
bool UserProfilePage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonRelease || static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
        return QWidget::eventFilter(watched, event);
    if (watched == _back) {
        ResponsiveUtil::pop(this, _navigation);
    } else if (watched == _action) {
        // The own profile opens the editor, another one the settings for that friend. With a
        // refused id the click is used up without an effect, since no route may carry it.
        if (isSelfView())
            runDetached(_openAndReload(QStringLiteral("/edit_profile")), QStringLiteral("UserProfilePage.edit"));
        else if (!_idRefused())
            runDetached(_openAndReload(RouteBuilder::build(QStringLiteral("/user_settings"),
                                                           {{QStringLiteral("friendId"), _id.value_or(QString())}})),
                        QStringLiteral("UserProfilePage.settings"));
    } else if (watched == _avatar) {
        openAvatar();
    } else if (watched == _levelLine) {
        if (isSelfView()) {
            // The level values are computed from the profile, then name, id and member level are
            // replaced by what the page itself shows, so dialog and page agree.
            OwnProfileValues values = OwnProfileValues::of(shownProfile());
            values.nickname = shownName();
            values.shownId = shownId();
            values.memberLevel = UserProfileRules::vipLevel(shownProfile());
            LevelDialog::show(this, values);
        }
    } else if (watched == _idLine) {
        // Copies the bare id, without the "ID:" that the label puts in front.
        const QString id = shownId();
        if (!id.isEmpty()) {
            QApplication::clipboard()->setText(id);
            ToastUtil::show(QStringLiteral("ID已复制"));
        }
    } else if (watched == _strip) {
        openMoments();
    } else {
        return QWidget::eventFilter(watched, event);
    }
    return true;
}

// These children lie in no layout. The stack fills the page, the bar is raised above it and the
// avatar last, so it ends on top. At a width of 400 the avatar box starts at (400 - 104) / 2 =
// 148.
void UserProfilePage::_place()
{
    _stack->setGeometry(rect());
    _bar->setGeometry(0, 0, width(), 52);
    _bar->raise();
    _avatarHolder->move((width() - kAvatarBox) / 2, kCardTop - kAvatarBox / 2);
    _avatarHolder->raise();
}

void UserProfilePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _place();
}

void UserProfilePage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // paintEvent looks up the theme anew, so a repaint is enough for what it draws. The stack is
    // tested because such an event can arrive before the constructor has made it.
    if (event->type() == QEvent::PaletteChange && _stack)
        update();
}

// Layers go from back to front: ground colour, header band, card, tint, fade and bright edge. The
// shapes are measured from the current width and height, so a resize needs no stored geometry.
void UserProfilePage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const AppTheme &theme = themeOf(this);
    p.fillRect(rect(), theme.pageBackground);
    // The header band: the profile's own web picture, else the theme's default.
    const QString background = shownProfile().value(QLatin1String("background")).toString();
    QImage header;
    if (isWebAddress(background)) {
        // Painting cannot wait for a picture, so it takes one from the cache or starts a load and
        // uses the default for now.
        if (auto hit = NetworkImageLoader::instance().cached(background, QSize(1080, 540)))
            header = *hit;
        else if (_backgroundSource != background) {
            // Remembers the address already asked for. Without this each repaint during the load
            // would start another one; an address that failed is not asked for again while it
            // stays the same.
            _backgroundSource = background;
            QPointer<UserProfilePage> self(this);
            runDetached([](QPointer<UserProfilePage> self, QString url) -> QCoro::Task<> {
                // Uses the same address and size as the lookup above, so that the repaint can find
                // the picture in the cache.
                const std::optional<QImage> image = co_await NetworkImageLoader::instance().load(url, QSize(1080, 540));
                if (self && image)
                    self->update();
            }(self, background), QStringLiteral("UserProfilePage.background"));
        }
    }
    if (header.isNull())
        header = QImage(QStringLiteral(":/assets/images/default/top_bg.png"));
    const QRectF band(0, 0, width(), kHeaderHeight);
    if (!header.isNull()) {
        // Scales to cover the band and cuts the excess evenly. In a band of 400 x 240, a 1080 x
        // 540 picture becomes 480 x 240 and loses 40 on each side.
        const QSizeF scaled = QSizeF(header.size()).scaled(band.size(), Qt::KeepAspectRatioByExpanding);
        p.save();
        p.setClipRect(band);
        p.drawImage(QRectF(band.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), header);
        p.restore();
    }
    // During a load only ground and band are drawn, which leaves the spinner without a card behind
    // it.
    if (_loading)
        return;
    // The card from 200 down, its top corners rounded, the tinted top picture and the bright edge.
    const QRectF card(0, kCardTop, width(), height() - kCardTop);
    // Only the upper corners are rounded, each by a curve over 24 pixels whose control point is
    // the corner itself; the lower ones are square at the page's end.
    QPainterPath shape;
    shape.moveTo(0, kCardTop + 24);
    shape.quadTo(0, kCardTop, 24, kCardTop);
    shape.lineTo(width() - 24, kCardTop);
    shape.quadTo(width(), kCardTop, width(), kCardTop + 24);
    shape.lineTo(width(), height());
    shape.lineTo(0, height());
    shape.closeSubpath();
    p.fillPath(shape, theme.pageBackground);
    const QImage tint(QStringLiteral(":/assets/images/default/top_bg_color.png"));
    if (!tint.isNull()) {
        p.save();
        // The clip keeps the tint inside the rounded corners; save and restore confine clip and
        // opacity to this one picture.
        p.setClipPath(shape);
        p.setOpacity(theme.isDark ? 0.82 : 0.92);
        p.drawImage(QRectF(0, kCardTop, width(), 160), tint);
        p.restore();
        // Covers the last 60 of the tint's 160 pixels, from clear to the ground colour, so the
        // picture ends without a visible line. It starts 100 below the card's edge, far under the
        // rounding, and needs no clip.
        QLinearGradient fade(0, kCardTop + 100, 0, kCardTop + 160);
        fade.setColorAt(0, QColor(theme.pageBackground.red(), theme.pageBackground.green(), theme.pageBackground.blue(), 0));
        fade.setColorAt(1, theme.pageBackground);
        p.fillRect(QRectF(0, kCardTop + 100, width(), 60), fade);
    }
    // Follows the card's upper outline but stays open, so no line runs down the sides or along the
    // bottom.
    QPainterPath edge;
    edge.moveTo(0, kCardTop + 24);
    edge.quadTo(0, kCardTop, 24, kCardTop);
    edge.lineTo(width() - 24, kCardTop);
    edge.quadTo(width(), kCardTop, width(), kCardTop + 24);
    QLinearGradient stroke(0, 0, width(), 0);
    // Bright at both corners, gone at 35 and 65 percent of the width, with a faint glow in the
    // middle.
    stroke.setColorAt(0, QColor(255, 255, 255, 178));
    stroke.setColorAt(0.35, QColor(255, 255, 255, 0));
    stroke.setColorAt(0.5, QColor(255, 255, 255, 26));
    stroke.setColorAt(0.65, QColor(255, 255, 255, 0));
    stroke.setColorAt(1, QColor(255, 255, 255, 128));
    p.setPen(QPen(QBrush(stroke), 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(edge);
}

// The factory keeps a reference to the container, so the container has to live as long as the
// registry can create pages.
void registerUserProfileRoute(PageRegistry &registry, ProviderContainer &ref)
{
    registry.setPageFactory(QStringLiteral("/user_profile"), [&ref](const RouteArgs &args, const PageNavigation &navigation) -> QWidget * {
        // A missing id stays an empty optional, while "id=" gives an empty text. Absent values for
        // the other arguments fall back to an empty text, false and 0 through QVariant.
        std::optional<QString> id;
        if (args.contains(QStringLiteral("id")))
            id = args.value(QStringLiteral("id")).toString();
        return new UserProfilePage(ref, args.value(QStringLiteral("gender")).toString(), args.value(QStringLiteral("isSelf")).toBool(),
                                   std::move(id), args.value(QStringLiteral("source")).toInt(), navigation);
    });
}
