/*
 * Builds the widget tree once in the constructor and keeps it; later changes of provider, size or
 * theme only adjust what it shows. Profile, balance, tab and launch changes each reach an _update
 * method that reads the provider again instead of keeping a copy. Taps on entries go through
 * handleMenuTap, which pushes a page, switches to the chat tab or writes
 * selectedMeMenuRouteProvider, the provider the detail pane is built with; the share row copies a
 * link instead. _updateLayout has to set _desktop before the narrow rows and the back action are
 * refreshed, since both read it.
 */
#include "features/profile/pages/me_page.h"

#include "core/common/app_env.h"
#include "core/common/async.h"
#include "core/common/provider_container.h"
#include "core/common/toast_util.h"
#include "core/theme/app_themes.h"
#include "features/profile/models/own_profile_values.h"
#include "features/profile/providers/wallet_notifier.h"
#include "features/profile/widgets/me_menu_widgets.h"
#include "features/profile/widgets/me_profile_header.h"
#include "features/session/providers/signed_in_user.h"
#include "features/update/providers/update_providers.h"
#include "shared/navigation/desktop_detail_pane.h"
#include "shared/navigation/desktop_nested_navigator.h"
#include "shared/navigation/desktop_pane_providers.h"
#include "shared/navigation/page_route.h"
#include "shared/navigation/responsive_util.h"
#include "shared/navigation/route_table.h"
#include "shared/widgets/app_scaffold.h"
#include "shared/widgets/bundled_picture.h"
#include "shared/widgets/desktop_empty_panel.h"
#include "shared/widgets/network_image_loader.h"
#include "shared/widgets/settings_form.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace {

// Labels are UTF-16 and the other two texts Latin-1, and the group lambda in the constructor
// converts each the matching way. There a null route becomes an empty string, which sends the tap
// to _shareApp.
struct Entry {
    const char16_t *label;
    const char *asset;
    const char *route; // null: "分享APP"
};

// Array order is the order on screen. Labels double as lookup keys: the constructor finds three
// rows of the two tables again with row(), so a label changed here has to change there too, or the
// stored pointer is null when its visibility or pill is set.
constexpr Entry kFirstGroup[] = {
    {u"我的收藏", "assets/images/me/wode_shoucang", "/favorites"},
    {u"关于我们", "assets/images/me/guanyuwomen", "/about_us"},
    {u"我的投诉", "assets/images/me/fankui_yijian", "/complaint_history"},
    {u"官方客服", "assets/images/me/guanfang_kefu", "/chat?id=1"},
    {u"APP下载", "assets/images/me/xiazai_app", "/app_download"},
};
constexpr Entry kSecondGroup[] = {
    {u"分享APP", "assets/images/me/app_fenxiang", nullptr},
    {u"账号安全", "assets/images/me/zhanghao_anquan", "/account_security"},
    {u"设置", "assets/images/me/shezhi", "/settings"},
};

const QString kSelfProfile = QStringLiteral("/user_profile?isSelf=true");

bool isWebAddress(const QString &s)
{
    return s.startsWith(QLatin1String("http://")) || s.startsWith(QLatin1String("https://"));
}

// A widget rather than layout spacing, because a widget can be hidden: _updateReviewMode hides the
// gaps under the tiles and the wallet together with them, so no double space is left behind.
QWidget *gap(int height, QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setFixedHeight(height);
    return w;
}

} // namespace

// Runs in three stages whose order matters: first the widgets, then the provider connections whose
// handlers use those widgets, and last one call of the update methods to fill in the starting
// state.
MePage::MePage(ProviderContainer &ref, QWidget *parent)
    : QWidget(parent)
    , _ref(ref)
{
    setObjectName(QStringLiteral("MePage"));
    // Lets Qt fill the page with the palette's Window colour, which _applyTheme sets.
    setAutoFillBackground(true);
    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // The column paints the background picture itself, under the scrolling content.
    _column = new QWidget;
    _column->setObjectName(QStringLiteral("meColumn"));
    // The filter sees the column's Paint events, so a plain QWidget can carry the picture without
    // a subclass.
    _column->installEventFilter(this);
    auto *columnLayout = new QVBoxLayout(_column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(_column);
    _scroll->setObjectName(QStringLiteral("meScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width; without this it would keep its own size and not
    // stretch with the column.
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Viewport and content have to be transparent, or they would cover the picture painted on the
    // column below them.
    _scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    columnLayout->addWidget(_scroll);
    // The picture's position is taken from the scroll bar while painting, so each scroll step has
    // to repaint the column too. qOverload<> picks the update() without arguments.
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, _column, qOverload<>(&QWidget::update));

    auto *content = new QWidget;
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(16, 8, 16, 0);
    list->setSpacing(0);

    auto *bar = new QWidget(content);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->setSpacing(6);
    auto *title = new QLabel(bar);
    title->setObjectName(QStringLiteral("meTitle"));
    barRow->addWidget(title, 0, Qt::AlignVCenter);
    auto *signal = new QLabel(bar);
    signal->setPixmap(bundledPicture(QStringLiteral(":/assets/images/default/signal_icon.png"), 13));
    barRow->addWidget(signal, 0, Qt::AlignVCenter);
    barRow->addStretch(1);
    // Fills both members through their addresses. The labels stay without a picture until
    // _applyTheme, which picks it by theme, and their clicks arrive through eventFilter because
    // QLabel has no clicked signal.
    for (QWidget **button : {&_home, &_qr}) {
        auto *icon = new QLabel(bar);
        icon->setFixedSize(36, 36);
        icon->setAlignment(Qt::AlignCenter);
        icon->setCursor(Qt::PointingHandCursor);
        icon->installEventFilter(this);
        *button = icon;
        barRow->addWidget(icon);
        // The row's own spacing of 6 plus these 6 makes 12 between the two icons.
        if (button == &_home)
            barRow->addSpacing(12 - 6);
    }
    _home->setObjectName(QStringLiteral("meHome"));
    _qr->setObjectName(QStringLiteral("meQr"));
    list->addWidget(bar);
    list->addWidget(gap(50, content));

    _header = new MeProfileHeader(content);
    connect(_header, &MeProfileHeader::tapped, this, [this] { handleMenuTap(kSelfProfile); });
    connect(_header, &MeProfileHeader::editTapped, this, [this] { handleMenuTap(QStringLiteral("/edit_profile")); });
    list->addWidget(_header);
    list->addWidget(gap(20, content));

    _tiles = new QWidget(content);
    _tiles->setObjectName(QStringLiteral("meTiles"));
    auto *tiles = new QHBoxLayout(_tiles);
    tiles->setContentsMargins(0, 0, 0, 0);
    tiles->setSpacing(12);
    _mall = new MePictureTile(QStringLiteral("assets/images/me/orvane_shangcheng"), _tiles);
    _vip = new MePictureTile(QStringLiteral("assets/images/me/huiyuan_zhongxin"), _tiles);
    connect(_mall, &MePictureTile::tapped, this, [this] { handleMenuTap(QStringLiteral("/mall")); });
    connect(_vip, &MePictureTile::tapped, this, [this] { handleMenuTap(QStringLiteral("/vip_center")); });
    tiles->addWidget(_mall, 1);
    tiles->addWidget(_vip, 1);
    list->addWidget(_tiles);
    _tilesGap = gap(16, content);
    list->addWidget(_tilesGap);
    _wallet = new MeWalletRow(content);
    connect(_wallet, &MeWalletRow::eyeTapped, this, &MePage::toggleBalance);
    connect(_wallet, &MeWalletRow::tapped, this, [this] { handleMenuTap(QStringLiteral("/recharge")); });
    list->addWidget(_wallet);
    _walletGap = gap(16, content);
    list->addWidget(_walletGap);

    // Taking the table by generic reference keeps its array type, so one lambda loops over five
    // entries and over three.
    const auto group = [this, content](const auto &entries) {
        QList<QWidget *> rows;
        for (const Entry &e : entries) {
            auto *row = new MeMenuRow(QString::fromUtf16(e.label), QString::fromLatin1(e.asset), content);
            const QString route = e.route ? QString::fromLatin1(e.route) : QString();
            connect(row, &MeMenuRow::tapped, this, [this, route] {
                if (route.isEmpty())
                    _shareApp();
                else
                    handleMenuTap(route);
            });
            // Collects the rows of both groups in screen order, which is the order rowsOf reports.
            _rows << row;
            rows << row;
        }
        return new SettingsSection(rows, content);
    };
    _firstGroup = group(kFirstGroup);
    _firstGroup->setObjectName(QStringLiteral("meFirstGroup"));
    list->addWidget(_firstGroup);
    list->addWidget(gap(16, content));
    _secondGroup = group(kSecondGroup);
    _secondGroup->setObjectName(QStringLiteral("meSecondGroup"));
    list->addWidget(_secondGroup);
    list->addWidget(gap(40, content));
    list->addStretch(1);
    // The scroll area takes ownership here. The content already has its layout, which QScrollArea
    // expects before setWidget.
    _scroll->setWidget(content);
    // These lookups work only after both groups have filled _rows.
    _download = row(QStringLiteral("APP下载"));
    _share = row(QStringLiteral("分享APP"));
    _about = row(QStringLiteral("关于我们"));

    AppScaffold::Options options;
    options.showTopBackground = true;
    options.topBackgroundHeightFactor = 0.22;
    options.constrainOnDesktop = false;
    _scaffold = new AppScaffold(_column, nullptr, options, this);
    root->addWidget(_scaffold);
    _divider = new QWidget(this);
    _divider->setFixedWidth(1);
    _divider->setAutoFillBackground(true);
    root->addWidget(_divider);
    // Given the same provider that handleMenuTap writes, which links a tap on the left to the pane
    // on the right.
    _detail = new DesktopDetailPane(selectedMeMenuRouteProvider(ref), QString(), QString(), {}, this);
    _detail->setEmptyPicture(QString());
    root->addWidget(_detail, 1);

    // Set before the observers below, because _updateBackAction reads it; _updateLayout sets it
    // again at the end.
    _desktop = ResponsiveUtil::isDesktop(this);
    SessionProviders &session = sessionProviders(ref);
    connect(&session.rawUserProfileProvider, &ProviderBase::changed, this, &MePage::_updateProfile);
    // The id to compare later changes with, so that the first change signal is not mistaken for a
    // new account.
    _balanceUserId = _signedInId();
    connect(&signedInUserProvider(ref), &ProviderBase::changed, this, [this] {
        _updateProfile();
        // Another account: its own balance, asked for once more. The same user's row changing
        // (a saved profile) changes nothing here.
        const std::optional<QString> now = _signedInId();
        // Two empty optionals are equal as well, so a change while nobody is signed in stops here.
        // Signing out differs from the stored id and goes on.
        if (now == _balanceUserId)
            return;
        _balanceUserId = now;
        // The flag has to be cleared before _requestBalanceOnce, which returns at once while it is
        // set. Hiding the amount keeps the next account's balance covered until the eye is tapped.
        _balanceRequested = false;
        _showBalance = false;
        _requestBalanceOnce();
        _updateBalance();
    });
    connect(&walletProvider(ref), &ProviderBase::changed, this, &MePage::_updateBalance);
    ref.isLaunchProvider.observe(this, [this](int) { _updateReviewMode(); });
    ref.get<UpdateProviders>().patchReadyProvider.observe(this, [this](bool ready) { _about->setPillShown(ready); });
    // Showing the tab is what allows the first balance request, and a route chosen earlier may
    // need its back action again.
    currentTabProvider(ref).observe(this, [this](int) {
        _requestBalanceOnce();
        _updateBackAction();
    });
    selectedMeMenuRouteProvider(ref).observe(this, [this](const OptionalText &) { _updateBackAction(); });
    _updateProfile();
    _updateBalance();
    // Reaches _updateBackground a second time after _updateProfile; when the source is the same,
    // that call ends early without loading again.
    _applyTheme();
    _updateLayout();
}

MePage::~MePage() = default;

std::optional<QString> MePage::_signedInId() const
{
    const std::optional<UserEntity> &user = signedInUserProvider(_ref).value();
    return user ? std::optional<QString>(user->userId) : std::nullopt;
}

// Compares the exact label over both groups and also finds rows that are hidden at the moment.
MeMenuRow *MePage::row(const QString &label) const
{
    for (MeMenuRow *r : _rows)
        if (r->label() == label)
            return r;
    return nullptr;
}

// Accepts a row at any depth below the group, since the section may put its own widgets in
// between. isHidden is true only for rows hidden explicitly, so the answer also holds while the
// page itself is not on screen.
QStringList MePage::rowsOf(const QWidget *group) const
{
    QStringList out;
    for (MeMenuRow *r : _rows)
        if (r->parentWidget() && (r->parentWidget() == group || group->isAncestorOf(r)) && !r->isHidden())
            out << r->label();
    return out;
}

// The background is part of the profile map, so it is checked along with the header.
void MePage::_updateProfile()
{
    const std::optional<QJsonObject> map =
        OwnProfileRules::profileMap(sessionProviders(_ref).rawUserProfileProvider.value(), signedInUserProvider(_ref).value());
    _header->setProfile(map);
    _updateBackground();
}

// Works out one source text, stops if it is the one already in use, and otherwise loads it from
// the bundle at once or from the web in a detached task.
void MePage::_updateBackground()
{
    const std::optional<QJsonObject> map =
        OwnProfileRules::profileMap(sessionProviders(_ref).rawUserProfileProvider.value(), signedInUserProvider(_ref).value());
    // A missing profile, a missing key or a value that is no string all give an empty source and
    // so the theme's picture.
    const QJsonValue value = map ? map->value(QLatin1String("background")) : QJsonValue();
    QString source = value.isString() ? value.toString() : QString();
    // Only a web address or a bundled picture: a profile never makes the client read a file of
    // the machine; anything else is the theme's own picture.
    const QString bundled = source.startsWith(QLatin1String(":/")) ? source.mid(2) : source;
    // ":/assets/a.png" is cut to "assets/a.png" and accepted, as is "assets/a.png" itself;
    // "assets/../a.png" and "/home/a.png" are not.
    const bool usable = isWebAddress(source) || (bundled.startsWith(QLatin1String("assets/")) && !bundled.contains(QLatin1String("..")));
    if (!usable)
        source = isDarkMode(nullptr) ? QStringLiteral("assets/images/me/me_bg.png") : QStringLiteral("assets/images/me/me_bg_Light.png");
    if (source == _backgroundSource)
        return;
    _backgroundSource = source;
    // Raised for bundled pictures as well, so a web picture still on its way cannot replace a
    // source chosen after it.
    const int generation = ++_backgroundGeneration;
    const QSize decode(1500, 360);
    if (!isWebAddress(source)) {
        // Dropping ":/" and adding it again below brings both accepted spellings to the same
        // resource path.
        const QString path = source.startsWith(QLatin1String(":/")) ? source.mid(2) : source;
        // A picture that cannot be loaded becomes a null image, for which eventFilter paints
        // nothing.
        _background = NetworkImageLoader::loadBundled(QStringLiteral(":/") + path).value_or(QImage());
        _column->update();
        return;
    }
    // The old picture stays until the new one is in.
    QPointer<MePage> self(this);
    // The lambda captures nothing and takes its values as parameters: those are copied into the
    // coroutine, while captures would vanish with the temporary lambda at the first suspension.
    runDetached([](QPointer<MePage> self, QString url, QSize decode, int generation) -> QCoro::Task<> {
        const std::optional<QImage> image = co_await NetworkImageLoader::instance().load(url, decode);
        // After the wait the page may be gone or another source may have been chosen; either way
        // this answer is dropped.
        if (!self || self->_backgroundGeneration != generation)
            co_return;
        self->_background = image.value_or(QImage());
        self->_column->update();
    }(self, source, decode, generation), QStringLiteral("MePage.background"));
}

// Any launch value other than 0 hides the tiles, the wallet and their gaps. The cast gives the
// braced list a single element type, which the loop needs.
void MePage::_updateReviewMode()
{
    const bool review = _ref.isLaunchProvider.value() != 0;
    for (QWidget *w : {_tiles, _tilesGap, static_cast<QWidget *>(_wallet), _walletGap})
        w->setVisible(!review);
}

void MePage::_updateNarrowRows()
{
    _download->setVisible(!_desktop);
    _share->setVisible(!_desktop);
}

void MePage::_updateBalance()
{
    _wallet->setBalance(walletProvider(_ref).value().balance, _showBalance);
}

// Only covers or uncovers the amount; no new balance is fetched.
void MePage::toggleBalance()
{
    _showBalance = !_showBalance;
    _updateBalance();
}

// Needs a signed-in user and this tab in front. The flag is set before the request and cleared
// only when the account changes, so a failed request is not repeated on the next visit to the tab.
void MePage::_requestBalanceOnce()
{
    if (_balanceRequested || currentTabProvider(_ref).value() != kTabIndex || !signedInUserProvider(_ref).value())
        return;
    _balanceRequested = true;
    // Right after the change that showed the tab, and only while the tab still stands.
    QPointer<MePage> self(this);
    // A zero timer runs from the event loop, after the provider has finished telling its
    // listeners.
    QTimer::singleShot(0, this, [self] {
        if (self)
            runDetached(walletProvider(self->_ref).fetchAccountBalance(), QStringLiteral("MePage.balance"));
    });
}

// The handler is one shared slot, so the page claims it only on the desktop, with its tab in front
// and a route open in the pane.
void MePage::_updateBackAction()
{
    if (!_desktop || currentTabProvider(_ref).value() != kTabIndex || !selectedMeMenuRouteProvider(_ref).value())
        return;
    // The handler holds the container and not the page, so calling it touches no page member.
    ProviderContainer *ref = &_ref;
    ResponsiveUtil::desktopBackHandler() = [ref]() { selectedMeMenuRouteProvider(*ref).setValue(std::nullopt); };
}

// On a narrow window each route is pushed. On the desktop a chat route selects a session, the
// download page is pushed, and the rest goes to the pane.
void MePage::handleMenuTap(const QString &route)
{
    if (!ResponsiveUtil::isDesktop(this)) {
        PageRoute::pushOnRouter(route);
        return;
    }
    if (route.startsWith(QLatin1String("/chat?"))) {
        // For "/chat?id=1" the query is "id=1" and the target "1". With neither "id" nor
        // "sessionId" present, the route falls through to the pane.
        const QUrlQuery query(QUrl(route).query());
        QString target = query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
        if (target.isEmpty())
            target = query.queryItemValue(QStringLiteral("sessionId"), QUrl::FullyDecoded);
        if (!target.isEmpty()) {
            const std::optional<UserEntity> &user = signedInUserProvider(_ref).value();
            const std::optional<QString> me = user ? std::optional<QString>(user->userId) : std::nullopt;
            const QString sessionId = resolveSessionId(target, me);
            currentTabProvider(_ref).setValue(0);
            selectedSessionIdProvider(_ref).setValue(sessionId);
            return;
        }
    }
    if (route.startsWith(QLatin1String("/app_download"))) {
        PageRoute::pushOnRouter(route);
        return;
    }
    selectedMeMenuRouteProvider(_ref).setValue(route);
}

void MePage::_shareApp()
{
    QApplication::clipboard()->setText(QStringLiteral("OrvaneAPP下载链接：") + AppEnv::downloadPageUrl());
    ToastUtil::show(QStringLiteral("已复制分享链接，请发送给分享对象"));
}

// Runs on each resize, so crossing the desktop width in either direction switches the layout.
void MePage::_updateLayout()
{
    const bool desktop = ResponsiveUtil::isDesktop(this);
    _desktop = desktop;
    _divider->setVisible(desktop);
    _detail->setVisible(desktop);
    if (desktop) {
        _scaffold->setFixedWidth(kListColumnWidth);
    } else {
        // setFixedWidth sets both the minimum and the maximum, so both have to be released for the
        // column to fill a narrow window.
        _scaffold->setMinimumWidth(0);
        _scaffold->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    _updateNarrowRows();
    _updateBackAction();
}

void MePage::_applyTheme()
{
    // The application's theme: the page's own ground colour below must not decide it.
    const bool dark = isDarkMode(nullptr);
    QPalette line = _divider->palette();
    // Alpha 31 of 255 gives a line of about 12 percent, white on dark and black on light.
    line.setColor(QPalette::Window, dark ? QColor(255, 255, 255, 31) : QColor(0, 0, 0, 31));
    _divider->setPalette(line);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, (dark ? AppThemes::darkTheme() : AppThemes::lightTheme()).pageBackground);
    // Raises PaletteChange on the page, and changeEvent then calls this method again; that pass
    // sets an equal palette, so it ends there.
    setPalette(pal);
    // Dark pictures carry the bare name and light ones the suffix, as in "home.png" and
    // "home_Light.png".
    const QString suffix = dark ? QString() : QStringLiteral("_Light");
    auto *title = findChild<QLabel *>(QStringLiteral("meTitle"));
    title->setPixmap(bundledPicture(QStringLiteral(":/assets/images/me/wode_text") + suffix + QStringLiteral(".png"), 20));
    // The cast holds because the constructor makes both buttons as QLabel.
    static_cast<QLabel *>(_home)->setPixmap(
        bundledPicture(QStringLiteral(":/assets/images/me/home") + suffix + QStringLiteral(".png"), 26));
    static_cast<QLabel *>(_qr)->setPixmap(
        bundledPicture(QStringLiteral(":/assets/images/me/code") + suffix + QStringLiteral(".png"), 24));
    // The default background follows the theme.
    _updateBackground();
}

void MePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _updateLayout();
}

void MePage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    const QEvent::Type type = event->type();
    // Such events can arrive while the constructor still runs. _divider is created after the
    // widgets _applyTheme touches, so a non-null _divider means they exist.
    if ((type == QEvent::PaletteChange || type == QEvent::ApplicationPaletteChange || type == QEvent::StyleChange) && _divider)
        _applyTheme();
}

bool MePage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _column && event->type() == QEvent::Paint) {
        if (!_background.isNull()) {
            QPainter p(_column);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.setOpacity(0.85);
            const int offset = _scroll->verticalScrollBar()->value();
            // Scrolled down by 50, the box starts at -50, so the picture moves up with the
            // content.
            const QRect box(0, -offset, _column->width(), kBackgroundHeight);
            // Covers the box without distortion, cropping equally left and right but only at the
            // bottom. A 1500 x 360 picture over 320 x 180 scales to 750 x 180, so the source is
            // 320 * 1500 / 750 = 640 wide, starts at (1500 - 640) / 2 = 430 and uses the full
            // height.
            const QSizeF scaled = QSizeF(_background.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
            const QRectF source((_background.width() - box.width() * _background.width() / scaled.width()) / 2, 0,
                                box.width() * _background.width() / scaled.width(),
                                box.height() * _background.height() / scaled.height());
            p.drawImage(QRectF(box), _background, source);
        }
        // Returning false lets the column handle its own Paint event afterwards.
        return false;
    }
    // The type is tested first, since the cast to QMouseEvent is valid only for mouse events.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == _home) {
            handleMenuTap(kSelfProfile);
            return true;
        }
        if (watched == _qr) {
            handleMenuTap(QStringLiteral("/my_qr_code"));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
