/*
 * Shows the signed-in user's profile card and keeps it in step with the profile and the theme. A
 * profile is turned into plain values, _apply pushes them into the child widgets, and _place then
 * positions those children by hand, since their sizes depend on the new content. Avatar and frame
 * pictures load asynchronously and are dropped on arrival if the widget is gone or a newer source
 * has replaced them. Taps on the level row, the ID row and the edit area are caught by an event
 * filter; other taps on the card or the avatar become the header's own signal.
 */
#include "features/profile/widgets/me_profile_header.h"

#include "core/common/async.h"
#include "core/common/toast_util.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/profile/widgets/level_dialog.h"
#include "shared/widgets/bundled_picture.h"
#include "shared/widgets/network_image_loader.h"
#include "shared/widgets/vip_name_text.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// The text column from the card's top is 16 + 26 + 6 + 20 + 6 + 18 = 92 px, which fits the card's
// 118. Raising one of these heights eats into the 26 left at the bottom.
constexpr int kRowGap = 6;
constexpr int kNameHeight = 26;
constexpr int kLevelHeight = 20;
constexpr int kIdHeight = 18;
constexpr QSize kEdit(64, 28);

bool isWebAddress(const QString &s)
{
    return s.startsWith(QLatin1String("http://")) || s.startsWith(QLatin1String("https://"));
}

// A bundled asset named as the service names it ("assets/..."), or nothing.
std::optional<QImage> bundledFrame(const QString &name)
{
    // Both ":/assets/a.png" and "assets/a.png" end up as the same resource path. Other prefixes
    // and names with ".." are refused, which keeps the lookup inside the bundled assets.
    QString path = name;
    if (path.startsWith(QLatin1String(":/")))
        path = path.mid(2);
    if (!path.startsWith(QLatin1String("assets/")) || path.contains(QLatin1String("..")))
        return std::nullopt;
    // 192 is twice the 96 px avatar box, so the frame stays sharp on high-density screens.
    return NetworkImageLoader::loadBundled(QStringLiteral(":/") + path, QSize(192, 192));
}

} // namespace

LevelIconsRow::LevelIconsRow(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("levelIcons"));
    // Lets taps pass through to the level row, whose event filter opens the dialog.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Starts from the rule's own answer for zero counts, so setCounts has a true list to compare
    // with and the size hint is right before a profile comes.
    _icons = OwnProfileRules::levelIcons(0, 0, 0, 0);
}

void LevelIconsRow::setCounts(int crowns, int suns, int moons, int stars)
{
    const QList<OwnProfileRules::LevelIcon> icons = OwnProfileRules::levelIcons(crowns, suns, moons, stars);
    if (icons == _icons)
        return;
    _icons = icons;
    // The size policy is fixed, so the layout takes the width from sizeHint; without this call a
    // longer list would be painted into the old width.
    updateGeometry();
    update();
}

// Gaps lie only between icons: three icons need 3 * 14 + 2 * 2 = 46 px. The max keeps an empty row
// at 0 instead of -2.
QSize LevelIconsRow::sizeHint() const
{
    const int n = int(_icons.size());
    return {n * kIcon + std::max(0, n - 1) * kGap, kIcon};
}

void LevelIconsRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const int top = (height() - kIcon) / 2;
    for (int i = 0; i < _icons.size(); ++i) {
        // A missing picture leaves its slot blank, and the icons after it keep their places.
        const QPixmap icon = bundledPicture(OwnProfileRules::levelIconAsset(_icons.at(i)), kIcon);
        if (!icon.isNull())
            p.drawPixmap(QRect(i * (kIcon + kGap), top, kIcon, kIcon), icon);
    }
}

MeHeaderAvatar::MeHeaderAvatar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("meHeaderAvatar"));
    setFixedSize(kBox, kBox);
    setCursor(Qt::PointingHandCursor);
    // setSources ignores a source equal to the stored one, so a first profile without an avatar
    // would start no load. This call settles the initial state instead.
    _loadAvatar();
}

// Compares each source separately, so the header can call this on every refresh without reloading
// pictures or making them flicker.
void MeHeaderAvatar::setSources(const QString &avatar, const QString &frame)
{
    if (avatar != _avatar) {
        _avatar = avatar;
        _loadAvatar();
    }
    if (frame != _frameSource) {
        _frameSource = frame;
        _loadFrame();
    }
}

// Ends in one of three states: a picture, a failure with no picture, or a load under way. Only a
// failure sets _avatarFailed, which is how paintEvent tells the person placeholder from the plain
// waiting circle.
void MeHeaderAvatar::_loadAvatar()
{
    // Must come before the early returns: a cached or unusable new address also has to outdate a
    // load still running for the old one.
    const int generation = ++_generation;
    _avatarFailed = false;
    // Decodes at 152 px, twice the circle, for high-density screens.
    const QSize decode(kCircle * 2, kCircle * 2);
    if (!NetworkImageLoader::isNetworkUrl(_avatar)) {
        _picture = QImage();
        _avatarFailed = true;
        update();
        return;
    }
    NetworkImageLoader &loader = NetworkImageLoader::instance();
    if (auto hit = loader.cached(_avatar, decode)) {
        _picture = *hit;
        update();
        return;
    }
    // The old picture stays until the new one is in.
    QPointer<MeHeaderAvatar> self(this);
    // The values go in as parameters because a coroutine copies those into its frame. Captures
    // would live in the temporary lambda, which is destroyed while the load is still waiting.
    runDetached([](QPointer<MeHeaderAvatar> self, QString url, QSize decode, int generation) -> QCoro::Task<> {
        const std::optional<QImage> image = co_await NetworkImageLoader::instance().load(url, decode);
        // The widget may have been deleted during the wait, so the pointer is tested before the
        // generation is read through it.
        if (!self || self->_generation != generation)
            co_return;
        if (image)
            self->_picture = *image;
        else {
            self->_picture = QImage();
            self->_avatarFailed = true;
        }
        self->update();
    }(self, _avatar, decode, generation), QStringLiteral("MeHeaderAvatar.avatar"));
}

// Unlike the avatar, the old frame is cleared at once, so a frame that was taken off or replaced
// doesn't linger around the picture.
void MeHeaderAvatar::_loadFrame()
{
    _frame = QImage();
    update();
    if (_frameSource.isEmpty())
        return;
    if (!isWebAddress(_frameSource)) {
        // Loaded synchronously. The update() above only schedules a paint, so that paint already
        // sees this frame.
        _frame = bundledFrame(_frameSource).value_or(QImage());
        return;
    }
    QPointer<MeHeaderAvatar> self(this);
    runDetached([](QPointer<MeHeaderAvatar> self, QString url) -> QCoro::Task<> {
        const std::optional<QImage> image = co_await NetworkImageLoader::instance().load(url, QSize(192, 192));
        // The address itself serves as the check here: a result counts only while its source is
        // still the wanted one.
        if (!self || self->_frameSource != url)
            co_return;
        self->_frame = image.value_or(QImage());
        self->update();
    }(self, _frameSource), QStringLiteral("MeHeaderAvatar.frame"));
}

void MeHeaderAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    const QPointF centre = box.center();
    // The ring's radius is 38 + 2.5 = 40.5. The shadow reaches 44.5 and sits 2 lower, ending at 48
    // + 2 + 44.5 = 94.5, just inside the 96 px box.
    const double ring = kCircle / 2.0 + 2.5;
    // A soft shadow, then the ring's grey that fades out by the middle.
    QRadialGradient shadow(centre + QPointF(0, 2), ring + 4);
    shadow.setColorAt(0.86, QColor(0, 0, 0, 28));
    shadow.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    p.drawEllipse(centre + QPointF(0, 2), ring + 4, ring + 4);
    QLinearGradient grey(centre.x(), centre.y() - ring, centre.x(), centre.y() + ring);
    grey.setColorAt(0, QColor(0xD8, 0xDA, 0xE3));
    grey.setColorAt(0.5, QColor(0xD8, 0xDA, 0xE3, 0));
    p.setBrush(grey);
    p.drawEllipse(centre, ring, ring);
    const QRectF circle(centre - QPointF(kCircle / 2.0, kCircle / 2.0), QSizeF(kCircle, kCircle));
    // The round clip must be undone before the frame is drawn, because the frame extends past the
    // circle to the edges of the box.
    p.save();
    QPainterPath clip;
    clip.addEllipse(circle);
    p.setClipPath(clip);
    if (!_picture.isNull()) {
        // Fills the circle and crops the excess evenly: a 200 by 100 picture becomes 152 by 76 and
        // loses 38 px on each side.
        const QSizeF scaled = QSizeF(_picture.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(circle.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), _picture);
    } else {
        p.fillRect(circle, _avatarFailed ? QColor(0xBD, 0xBD, 0xBD) : QColor(0xE0, 0xE0, 0xE0, 0x80));
        if (_avatarFailed)
            AppIcon::paint(p, QStringLiteral("person"), circle.adjusted(14, 14, -14, -14), Qt::white);
    }
    p.restore();
    if (!_frame.isNull()) {
        // The frame is fitted whole, not cropped, so one that isn't square leaves space on two
        // sides.
        const QSizeF fitted = QSizeF(_frame.size()).scaled(box.size(), Qt::KeepAspectRatio);
        p.drawImage(QRectF(centre - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), _frame);
    }
}

void MeHeaderAvatar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}

MeProfileHeader::MeProfileHeader(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("meProfileHeader"));
    setFixedHeight(kOverhang + kCardHeight);
    // Child widgets without a cursor of their own inherit this one, so the rows and the edit area
    // show the hand too.
    setCursor(Qt::PointingHandCursor);

    _avatar = new MeHeaderAvatar(this);
    // The avatar handles its own releases, including those on the part above the card, and
    // forwards them as the same signal as a tap on the card.
    connect(_avatar, &MeHeaderAvatar::tapped, this, &MeProfileHeader::tapped);

    _premium = new QLabel(this);
    _premium->setObjectName(QStringLiteral("mePremiumMark"));
    _premium->setPixmap(bundledPicture(QStringLiteral(":/assets/images/default/lianghao.png"), 22));
    _premium->setAttribute(Qt::WA_TransparentForMouseEvents);
    _premium->hide();

    _levelRow = new QWidget(this);
    _levelRow->setObjectName(QStringLiteral("meLevelRow"));
    auto *level = new QHBoxLayout(_levelRow);
    level->setContentsMargins(0, 0, 0, 0);
    level->setSpacing(6);
    _levelPill = new QLabel(_levelRow);
    _levelPill->setObjectName(QStringLiteral("meLevelPill"));
    _levelPill->setAlignment(Qt::AlignCenter);
    _levelPill->setFixedHeight(16);
    _levelPill->setStyleSheet(QStringLiteral("QLabel { color: white; font-size: 10px; font-weight: bold; padding: 0 6px;"
                                             " border-radius: 8px; background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
                                             " stop:0 #F5A524, stop:1 #F56B24); }"));
    level->addWidget(_levelPill);
    _icons = new LevelIconsRow(_levelRow);
    level->addWidget(_icons);
    level->addStretch(1);
    // The row is a plain QWidget without a click signal, so the header watches its events;
    // eventFilter tells the watched widgets apart by pointer.
    _levelRow->installEventFilter(this);

    _idRow = new QWidget(this);
    _idRow->setObjectName(QStringLiteral("meIdRow"));
    auto *id = new QHBoxLayout(_idRow);
    id->setContentsMargins(0, 0, 0, 0);
    id->setSpacing(4);
    _idLabel = new QLabel(_idRow);
    _idLabel->setObjectName(QStringLiteral("meIdText"));
    id->addWidget(_idLabel, 0);
    auto *copy = new QLabel(_idRow);
    copy->setObjectName(QStringLiteral("meIdCopy"));
    copy->setPixmap(AppIcon::pixmap(QStringLiteral("content_copy"), 14, QColor(0x8A, 0x8D, 0xA3)));
    id->addWidget(copy);
    id->addStretch(1);
    _idRow->installEventFilter(this);

    // Only a hit area that draws nothing: paintEvent paints the button's picture and text at this
    // widget's geometry.
    _edit = new QWidget(this);
    _edit->setObjectName(QStringLiteral("meEditButton"));
    _edit->setFixedSize(kEdit);
    _edit->installEventFilter(this);

    // Must come last, because _apply and _place use all the children made above.
    _apply();
}

QWidget *MeProfileHeader::premiumMark() const
{
    return _premium;
}

QRect MeProfileHeader::cardRect() const
{
    return {0, kOverhang, width(), kCardHeight};
}

QString MeProfileHeader::levelText() const
{
    return QStringLiteral("LV.%1").arg(_values.userLevel);
}

QString MeProfileHeader::idText() const
{
    return QStringLiteral("ID:") + _values.shownId;
}

// The name widget receives its text, level and premium style only when it is made, so a change in
// one of them means building a new one. Pointers from nameText() and tierBadge() can therefore
// become invalid after a call and shouldn't be kept.
void MeProfileHeader::setProfile(const std::optional<QJsonObject> &profile)
{
    const OwnProfileValues values = OwnProfileValues::of(profile);
    const bool nameChanged = values.nickname != _values.nickname || values.memberLevel != _values.memberLevel
        || values.premiumNumber != _values.premiumNumber;
    // Stored before _apply, which reads only _values.
    _values = values;
    if (nameChanged && _name) {
        delete _name;
        _name = nullptr;
    }
    _apply();
}

// Safe to repeat: the avatar, name and tier badge are replaced only when needed, while texts and
// colours are simply set again. It finishes with _place, since new content changes the size hints.
void MeProfileHeader::_apply()
{
    const bool dark = isDarkMode(this);
    const AppTheme &theme = dark ? AppThemes::darkTheme() : AppThemes::lightTheme();
    _avatar->setSources(_values.avatar, _values.avatarFrame);
    if (!_name) {
        VipNameText::Options options;
        options.vipLevel = _values.memberLevel;
        options.isLiang = _values.premiumNumber;
        options.showBadges = false;
        QFont font = this->font();
        font.setPixelSize(18);
        font.setBold(true);
        options.font = font;
        options.baseColor = theme.largeBodyColor;
        _name = new VipNameText(_values.nickname, options, this);
        _name->setObjectName(QStringLiteral("meNickname"));
        _name->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Qt keeps a child hidden when it is added to a parent that is already visible, so widgets
        // made here need an explicit show().
        _name->show();
    }
    _premium->setVisible(_values.premiumNumber);
    const QString tier = OwnProfileRules::tierBadge(_values.memberLevel);
    // The badge's type is fixed when it is made, so a different tier replaces it. An empty tier
    // leaves _tier null, which _place takes to mean no badge.
    if (!_tier || _tier->type() != tier) {
        delete _tier;
        _tier = nullptr;
        if (!tier.isEmpty()) {
            _tier = new UserBadge(tier, 20, this);
            _tier->setAttribute(Qt::WA_TransparentForMouseEvents);
            _tier->show();
        }
    }
    _levelPill->setText(levelText());
    _icons->setCounts(_values.crowns, _values.suns, _values.moons, _values.stars);
    _idLabel->setText(idText());
    // Set again on each pass because the colour is written into the style sheet and wouldn't
    // follow a theme change.
    _idLabel->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 12px; }").arg(theme.mediumBodyColor.name()));
    _place();
    update();
}

// Needs _name to exist. In a 320 px header the text starts at 112 and room is 319 - 16 - 112 =
// 191.
void MeProfileHeader::_place()
{
    const QRect card = cardRect();
    _avatar->move(10, card.top() - kOverhang);
    const int left = kTextInset;
    const int room = std::max(40, card.right() - 16 - left);
    int top = card.top() + 16;
    // The name yields its width to the badges after it.
    const int premiumWidth = _values.premiumNumber ? _premium->sizeHint().width() + 4 : 0;
    const int tierWidth = _tier ? _tier->sizeHint().width() + 4 : 0;
    // A short name keeps its natural width, so the badges follow it closely. A long one is cut to
    // what they leave, but not below 20 px: with 191 of room and a 22 px premium mark alone, it
    // gets 165.
    const int nameWidth = std::min(_name->sizeHint().width(), std::max(20, room - premiumWidth - tierWidth));
    _name->setGeometry(left, top, nameWidth, kNameHeight);
    int x = left + nameWidth + 4;
    if (_values.premiumNumber) {
        const QSize s = _premium->sizeHint();
        _premium->setGeometry(x, top + (kNameHeight - s.height()) / 2, s.width(), s.height());
        x += s.width() + 4;
    }
    if (_tier) {
        const QSize s = _tier->sizeHint();
        _tier->setGeometry(x, top + (kNameHeight - s.height()) / 2, s.width(), s.height());
    }
    top += kNameHeight + kRowGap;
    // The row is no wider than its content, so a tap on the empty space beside it still counts as
    // a tap on the card.
    _levelRow->setGeometry(left, top, std::min(room, _levelRow->sizeHint().width()), kLevelHeight);
    top += kLevelHeight + kRowGap;
    // This row reaches down beside the edit area, so that width and a gap of 8 are kept free.
    _idRow->setGeometry(left, top, std::min(room - kEdit.width() - 8, _idRow->sizeHint().width()), kIdHeight);
    // right() and bottom() are one short of the true edge, hence the + 1: at a width of 320 the
    // area starts at x 240 and y 94.
    _edit->move(card.right() + 1 - 16 - kEdit.width(), card.bottom() + 1 - 22 - kEdit.height());
}

void MeProfileHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _place();
}

void MeProfileHeader::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        // The name's colour is fixed when it is made.
        delete _name;
        _name = nullptr;
        // Rebuilds the name at once in the new colours, so _name is null only inside this handler.
        _apply();
    }
}

void MeProfileHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const bool dark = isDarkMode(this);
    const QRect card = cardRect();
    const QPixmap ground(dark ? QStringLiteral(":/assets/images/me/card_bg.png")
                              : QStringLiteral(":/assets/images/me/card_bg_Light.png"));
    // The plain rounded card is the fallback when the background picture can't be loaded.
    if (!ground.isNull()) {
        p.drawPixmap(card, ground);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(dark ? QColor(0x2A, 0x2D, 0x40) : QColor(0xF7, 0xF9, 0xFD));
        p.drawRoundedRect(card, 16, 16);
    }
    const QRect edit = _edit->geometry();
    const QPixmap button(dark ? QStringLiteral(":/assets/images/me/bianji_button.png")
                              : QStringLiteral(":/assets/images/me/bianji_button_Light.png"));
    if (!button.isNull())
        p.drawPixmap(edit, button);
    QFont font = p.font();
    font.setPixelSize(13);
    p.setFont(font);
    p.setPen(dark ? QColor(0xE4, 0xE6, 0xEF) : QColor(0x35, 0x38, 0x4A));
    p.drawText(edit, Qt::AlignCenter, QStringLiteral("编辑"));
}

void MeProfileHeader::mouseReleaseEvent(QMouseEvent *event)
{
    // The strip above the card belongs to the widget but not to the card, so a release there does
    // nothing.
    if (event->button() == Qt::LeftButton && cardRect().contains(event->position().toPoint()))
        emit tapped();
}

bool MeProfileHeader::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // These rows answer for themselves and keep the card's tap from firing.
        if (watched == _levelRow) {
            _openLevelDialog();
            return true;
        }
        if (watched == _idRow) {
            _copyId();
            return true;
        }
        if (watched == _edit) {
            emit editTapped();
            return true;
        }
    }
    // Presses, other buttons and other events go on as usual; only left releases on the three
    // watched widgets are consumed.
    return QWidget::eventFilter(watched, event);
}

void MeProfileHeader::_openLevelDialog()
{
    LevelDialog::show(this, _values);
}

void MeProfileHeader::_copyId()
{
    // Copies the bare ID, without the "ID:" that the label shows in front.
    QApplication::clipboard()->setText(_values.shownId);
    ToastUtil::show(QStringLiteral("ID已复制"));
}
