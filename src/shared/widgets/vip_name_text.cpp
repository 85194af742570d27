/*
 * Draws a user's name in a colour picked from VIP level and premium number, followed by badges, in
 * two ways. As a widget, VipNameText paints the name and UserBadge children show the badges, so
 * that GIFs can play; for painted lists, paintName draws the same with still pictures. Both ways
 * share badgeTypesFor, badgeSizeFor and paintText, and both reserve the badges' width first and
 * give the name what is left. The static parsers turn loosely typed values into the level and the
 * flag that Options holds.
 */
#include "shared/widgets/vip_name_text.h"

#include "core/common/toast_util.h"
#include "core/theme/app_themes.h"

#include <QApplication>
#include <QClipboard>
#include <QHash>
#include <QImageReader>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace {
// Stands before each badge, the first one included, so the width reserved for badges already holds
// the space after the name.
constexpr int kBadgeGap = 6;

const QColor kGold(0xE8, 0xB0, 0x2E);
const QColor kPremiumRed(0xF0, 0x3E, 0x3E);
const QColor kHighlight(0x2F, 0x7B, 0xFF);
} // namespace

UserBadge::UserBadge(QString type, double size, QWidget *parent)
    : QWidget(parent)
    , _type(std::move(type))
    , _size(size)
{
    // Presses on a badge go to the name widget beneath, so a long press there copies too.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Must come before the size is fixed, since sizeHint reads the proportions of the loaded
    // picture.
    loadAsset();
    setFixedSize(sizeHint());
}

bool UserBadge::isAnimatedType(const QString &type)
{
    return type == QLatin1String("vip") || type == QLatin1String("svip") || type == QLatin1String("zhizunvip");
}

QString UserBadge::assetFor(const QString &type, bool dark)
{
    if (type == QLatin1String("official"))
        return dark ? QStringLiteral(":/assets/images/default/guanfang.png")
                    : QStringLiteral(":/assets/images/default/guanfang_Light.png");
    if (type == QLatin1String("lianghao"))
        return QStringLiteral(":/assets/images/default/lianghao.png");
    if (isAnimatedType(type))
        return QStringLiteral(":/assets/images/default/%1.gif").arg(type);
    return {};
}

void UserBadge::loadAsset()
{
    const QString asset = assetFor(_type, isDarkMode(this));
    // The QPointer turns null with the deletion, so after a switch to a still or empty asset
    // paintEvent finds no movie.
    delete _movie;
    _still = QPixmap();
    if (asset.isEmpty())
        return;
    if (isAnimatedType(_type)) {
        _movie = new QMovie(asset, QByteArray(), this);
        // Keep the last frame until the next one is ready; nothing if it fails.
        connect(_movie, &QMovie::frameChanged, this, [this]() { update(); });
        if (_movie->isValid())
            _movie->start();
    } else {
        _still.load(asset);
    }
}

QSize UserBadge::sizeHint() const
{
    return sizeFor(_type, _size, _still.size());
}

QSize UserBadge::sizeFor(const QString &type, double size, QSize picture)
{
    // Animated badges ignore both the requested size and the picture's own.
    if (isAnimatedType(type))
        return {30, 30};
    if (type == QLatin1String("official") || type == QLatin1String("lianghao")) {
        const int h = int(std::round(size));
        // The height is fixed and the width follows the picture: at size 14 a 60 × 20 picture gets
        // a 42 × 14 box. Without a picture the box is square, which also avoids dividing by zero.
        const int w = picture.isEmpty() ? h : int(std::round(h * double(picture.width()) / picture.height()));
        return {w, h};
    }
    return {0, 0};
}

QImage UserBadge::stillFor(const QString &type, bool dark)
{
    // A handful of small assets, read once.
    static QHash<QString, QImage> stills;
    const QString asset = assetFor(type, dark);
    if (asset.isEmpty())
        return {};
    const auto it = stills.constFind(asset);
    if (it != stills.constEnd())
        return it.value();
    QImageReader reader(asset);
    const QImage image = reader.read();
    // A picture that failed to load is stored as well, as a null image, so it isn't read again at
    // each paint.
    stills.insert(asset, image);
    return image;
}

void UserBadge::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Of the types, just "official" has separate dark and light pictures; the others needn't
    // reload.
    if (event->type() == QEvent::PaletteChange && _type == QLatin1String("official"))
        loadAsset();
}

void UserBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap frame = _movie && _movie->isValid() ? _movie->currentPixmap() : _still;
    if (frame.isNull())
        return;
    // Fits the frame into the badge without distortion and centres it, so a frame that isn't
    // square leaves empty strips.
    const QSize s = frame.size().scaled(size(), Qt::KeepAspectRatio);
    p.drawPixmap(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s), frame);
}

// Tries the status first as a type name, then as a number, and falls back on words in the level
// name. The result is 0 when none of them tells a level.
int VipNameText::parseVipStatus(const QVariant &status, const QVariant &levelName)
{
    const bool statusAbsent = !status.isValid() || status.isNull();
    const bool nameAbsent = !levelName.isValid() || levelName.isNull();
    if (statusAbsent && nameAbsent)
        return 0;
    // An absent status becomes a text that matches no name and is no number, so the level name
    // decides.
    QString s = statusAbsent ? QStringLiteral("null") : status.toString();
    // Whole doubles are written as plain integers, so 3.0 becomes "3". A value like 2.5 keeps its
    // fraction, fails toInt below and leaves the choice to the level name.
    if (status.typeId() == QMetaType::Double && std::floor(status.toDouble()) == status.toDouble())
        s = QString::number(qint64(status.toDouble()));
    s = s.toLower();
    if (s == QLatin1String("zhizunvip"))
        return 3;
    if (s == QLatin1String("svip"))
        return 2;
    if (s == QLatin1String("vip"))
        return 1;
    bool ok = false;
    const int n = s.trimmed().toInt(&ok);
    // A nonzero number is returned as it is, not limited to 1 to 3. Zero doesn't settle the
    // matter: the level name may still raise it.
    if (ok && n != 0)
        return n;
    if (nameAbsent)
        return 0;
    const QString t = levelName.toString();
    if (t.contains(QStringLiteral("至尊")))
        return 3;
    // Has to be tested before "VIP", which "SVIP" contains. Unlike the status, the level name is
    // compared with its case.
    if (t.contains(QLatin1String("SVIP")))
        return 2;
    if (t.contains(QLatin1String("VIP")))
        return 1;
    return 0;
}

bool VipNameText::checkIsLiang(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return false;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // Among numbers just 1 counts as true, so 2 gives false; texts are held to "1" or "true" in
    // the same way.
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Int
        || value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::UInt
        || value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::Float)
        return value.toDouble() == 1.0;
    const QString t = value.toString().trimmed().toLower();
    return t == QLatin1String("1") || t == QLatin1String("true");
}

VipNameText::NameColour VipNameText::colourFor(int vipLevel, bool isLiang)
{
    // A VIP level from 1 to 3 outranks the premium number, whose red shows when no such level
    // applies.
    if (vipLevel == 3)
        return NameColour::supremeGradient;
    if (vipLevel == 2)
        return NameColour::svipGradient;
    if (vipLevel == 1)
        return NameColour::gold;
    if (isLiang)
        return NameColour::premiumRed;
    return NameColour::base;
}

QStringList VipNameText::badgeTypesFor(int vipLevel, bool isLiang, bool isOfficial, bool showBadges)
{
    QStringList types;
    if (!showBadges)
        return types;
    if (isOfficial)
        types << QStringLiteral("official");
    if (isLiang)
        types << QStringLiteral("lianghao");
    // Positive levels other than 2 and 3 get the plain "vip" badge.
    if (vipLevel > 0)
        types << (vipLevel == 3 ? QStringLiteral("zhizunvip") : vipLevel == 2 ? QStringLiteral("svip") : QStringLiteral("vip"));
    return types;
}

QList<QPair<int, int>> VipNameText::highlightRanges(const QString &name, const QString &keyword)
{
    QList<QPair<int, int>> ranges;
    // An empty keyword is found at every position and has no length, so the loop below would never
    // move on.
    if (keyword.isEmpty())
        return ranges;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = name.indexOf(keyword, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        ranges.append({int(at), int(keyword.size())});
        // Going on behind the match keeps the ranges apart: "aa" in "aaaa" gives (0, 2) and (2,
        // 2), not (1, 2).
        from = at + keyword.size();
    }
    return ranges;
}

VipNameText::VipNameText(QString name, Options options, QWidget *parent)
    : QWidget(parent)
    , _name(std::move(name))
    , _options(std::move(options))
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // A default font in the options stands for the widget's own. It is settled once here because
    // measuring and painting both read it from the options.
    if (_options.font == QFont())
        _options.font = font();
    for (const QString &type : badgeTypes())
        _badges << new UserBadge(type, badgeSizeFor(type, _options), this);
    // The size hint is the greatest width: a layout may squeeze the name but won't stretch it,
    // which keeps free space behind the badges.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QStringList VipNameText::badgeTypes() const
{
    return badgeTypesFor(_options.vipLevel, _options.isLiang, _options.isOfficial, _options.showBadges);
}

int VipNameText::badgesWidth() const
{
    int w = 0;
    for (const UserBadge *b : _badges)
        w += kBadgeGap + b->sizeHint().width();
    return w;
}

QSize VipNameText::sizeHint() const
{
    const QFontMetrics fm(_options.font);
    int h = fm.height();
    for (const UserBadge *b : _badges)
        h = std::max(h, b->sizeHint().height());
    return {fm.horizontalAdvance(_name) + badgesWidth() + 1, h};
}

QSize VipNameText::minimumSizeHint() const
{
    // The least width still holds all the badges and an ellipsis for the name.
    return {badgesWidth() + QFontMetrics(_options.font).horizontalAdvance(QStringLiteral("…")), sizeHint().height()};
}

void VipNameText::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutBadges();
}

double VipNameText::badgeSizeFor(const QString &type, const Options &options)
{
    const double size = options.badgeSize.value_or(14);
    // The premium number's badge is 2 px taller than the rest, so 16 with the default size of 14.
    return type == QLatin1String("lianghao") ? size + 2 : size;
}

// Must agree with the width paintText reserves, or badges would cover the name. With one 30 px
// badge in 200 px, 164 are left for the name: a 120 px name puts the badge at 126, a 180 px name
// is cut and puts it at 170.
void VipNameText::layoutBadges()
{
    const QFontMetrics fm(_options.font);
    // The name yields space first.
    const int nameW = std::min(fm.horizontalAdvance(_name), std::max(0, width() - badgesWidth()));
    int x = nameW;
    for (UserBadge *b : _badges) {
        x += kBadgeGap;
        const QSize s = b->sizeHint();
        b->setGeometry(x, (height() - s.height()) / 2, s.width(), s.height());
        x += s.width();
    }
}

void VipNameText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    Options options = _options;
    // Looked up at each paint and set in a copy, so an unset base colour keeps following the
    // palette.
    if (!options.baseColor.isValid())
        options.baseColor = palette().color(QPalette::WindowText);
    // The badges are child widgets here, so that animated ones play.
    paintText(&p, rect(), _name, options, badgesWidth());
}

// Works in two passes: all badges are measured first, because the name's room depends on their
// total width, and drawn after the name, whose returned width tells where they begin.
int VipNameText::paintName(QPainter *p, const QRect &box, const QString &name, const Options &options, bool dark)
{
    struct Badge {
        QImage picture;
        QSize size;
    };
    QList<Badge> badges;
    int reserved = 0;
    for (const QString &type : badgeTypesFor(options.vipLevel, options.isLiang, options.isOfficial, options.showBadges)) {
        const QImage picture = UserBadge::stillFor(type, dark);
        const QSize size = UserBadge::sizeFor(type, badgeSizeFor(type, options), picture.size());
        badges.append({picture, size});
        reserved += kBadgeGap + size.width();
    }
    int x = box.left() + paintText(p, box, name, options, reserved);
    p->save();
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    for (const Badge &b : badges) {
        x += kBadgeGap;
        // A badge without a picture still takes its box, so the ones after it stay where the
        // reserved width puts them.
        if (!b.picture.isNull()) {
            const QSize s = b.picture.size().scaled(b.size, Qt::KeepAspectRatio);
            const QPoint at(x + (b.size.width() - s.width()) / 2, box.top() + (box.height() - s.height()) / 2);
            p->drawImage(QRect(at, s), b.picture);
        }
        x += b.size.width();
    }
    p->restore();
    return x - box.left();
}

// Elides the name to the room left of the badges, picks one brush for its colour, and lays out the
// text with the matches in bold. Gradients go through a tinted mask, plain colours straight to the
// painter.
int VipNameText::paintText(QPainter *p, const QRect &area, const QString &name, const Options &options, int reserved)
{
    const QFontMetrics fm(options.font);
    const int avail = std::max(0, area.width() - reserved);
    const QString shown = fm.elidedText(name, Qt::ElideRight, avail);
    const QRect box(area.left(), area.top() + (area.height() - fm.height()) / 2,
                    std::min(avail, fm.horizontalAdvance(shown)), fm.height());
    const NameColour colour = colourFor(options.vipLevel, options.isLiang);

    QBrush brush;
    switch (colour) {
    case NameColour::supremeGradient: {
        QLinearGradient g(box.topLeft(), box.bottomLeft());
        const QColor stops[] = {QColor(0xFF4D4D), QColor(0xFF7AB6), QColor(0xC86BFF), QColor(0x8A6BFF), QColor(0x4D8BFF)};
        // Five stops at 0, 0.25, 0.5, 0.75 and 1, running from top to bottom; the gradient below
        // has four and runs from left to right.
        for (int i = 0; i < 5; ++i)
            g.setColorAt(i / 4.0, stops[i]);
        brush = QBrush(g);
        break;
    }
    case NameColour::svipGradient: {
        QLinearGradient g(box.topLeft(), box.topRight());
        const QColor stops[] = {QColor(0x9B5CFF), QColor(0xB57BFF), QColor(0x7B4DFF), QColor(0xD08CFF)};
        for (int i = 0; i < 4; ++i)
            g.setColorAt(i / 3.0, stops[i]);
        brush = QBrush(g);
        break;
    }
    case NameColour::gold:
        brush = kGold;
        break;
    case NameColour::premiumRed:
        brush = kPremiumRed;
        break;
    case NameColour::base:
        brush = options.baseColor.isValid() ? options.baseColor : QColor(Qt::black);
        break;
    }

    QTextLayout layout(shown, options.font);
    QList<QTextLayout::FormatRange> formats;
    // Searches the elided text, since the ranges must fit the characters in the layout. A match
    // cut by the ellipsis is not marked.
    for (const auto &[start, length] : highlightRanges(shown, options.highlight)) {
        QTextLayout::FormatRange r;
        r.start = start;
        r.length = length;
        r.format.setFontWeight(QFont::Bold);
        // The gradient lies over the whole text; plain colours give way to blue.
        if (colour != NameColour::supremeGradient && colour != NameColour::svipGradient)
            r.format.setForeground(options.highlightColor.isValid() ? options.highlightColor : kHighlight);
        formats << r;
    }
    layout.setFormats(formats);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Wide enough that the line never wraps; the elision above has already limited the text.
    line.setLineWidth(1e6);
    layout.endLayout();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::TextAntialiasing);
    // gradient() is null for a plain colour brush.
    if (brush.gradient()) {
        // Glyphs drawn with a gradient pen are blended pixel by pixel and handed to the pool's
        // threads in slices: a horizontal gradient costs hundreds of microseconds a name. The
        // glyphs drawn solid into a small mask and tinted once look the same at a tenth of that.
        constexpr int kMargin = 2;
        // The margin leaves room for glyph edges and smoothing that reach a little outside the
        // text's box.
        const QPointF at(area.left() - kMargin, box.top() - kMargin);
        const QRectF bounds(at, QSizeF(line.naturalTextWidth() + 2 * kMargin, line.height() + 2 * kMargin));
        // The mask has as many pixels as the target device, so names stay sharp on high-density
        // screens; at a ratio of 2 a 60 × 20 area becomes 120 × 40.
        const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
        QImage mask((bounds.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        mask.setDevicePixelRatio(dpr);
        mask.fill(Qt::transparent);
        QPainter m(&mask);
        m.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        // Lets text and gradient use the same coordinates as the target painter. Without it the
        // gradient, set up from box, would miss the mask.
        m.translate(-at);
        m.setPen(Qt::black);
        layout.draw(&m, QPointF(area.left(), box.top()));
        // Replaces the colour and keeps the coverage of the glyphs, so the black they were drawn
        // in doesn't show.
        m.setCompositionMode(QPainter::CompositionMode_SourceIn);
        m.fillRect(bounds, brush);
        // The painter has to finish with the image before it is drawn elsewhere.
        m.end();
        p->drawImage(at, mask);
    } else {
        p->setPen(QPen(brush, 1));
        layout.draw(p, QPointF(area.left(), box.top()));
    }
    p->restore();
    // A cut name reports the whole room, not its elided width: with 100 px left, a 150 px name
    // returns 100 even if the shown text takes 94. Badges painted after it thus line up with those
    // placed by layoutBadges.
    return std::min(fm.horizontalAdvance(name), avail);
}

void VipNameText::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        _longPress = Clock::current().singleShot(std::chrono::milliseconds(kLongPressMs), [this]() {
            _longPress.reset();
            copyName();
        });
}

void VipNameText::mouseReleaseEvent(QMouseEvent *)
{
    // Letting go early drops the pending timer, so a short press copies nothing.
    _longPress.reset();
}

void VipNameText::copyName()
{
    // An empty name leaves the clipboard as it was and shows no toast.
    if (_name.isEmpty())
        return;
    QApplication::clipboard()->setText(_name);
    ToastUtil::show(QStringLiteral("已复制"));
}
