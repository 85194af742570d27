/*
 * Paints the Me tab's menu rows, wallet row and picture tiles by hand and reports taps as signals,
 * leaving their effect to whoever connects. Setters store state and ask for a repaint; the paint
 * events read that state together with the current theme and draw at fixed offsets. A tap is a
 * left-button release inside the widget, so dragging off before letting go cancels it. The wallet
 * row uses one rectangle for both drawing and hit testing its eye, so the two can't drift apart.
 */
#include "features/profile/widgets/me_menu_widgets.h"

#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "shared/widgets/bundled_picture.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// The pill and the balance both end 38 px from the right edge: kEdge, kChevron and a gap of 6.
constexpr int kEdge = 16;
constexpr int kChevron = 16;

// QRect::right() is the width minus one, so in a 280 px row the glyph starts at 279 - 16 - 16 + 4
// = 251.
void paintChevron(QPainter &p, const QRect &row, const QColor &colour)
{
    AppIcon::paint(p, QStringLiteral("chevron_right"),
                   QRectF(row.right() - kEdge - kChevron + 4, row.center().y() - kChevron / 2.0, kChevron, kChevron), colour);
}

} // namespace

MeMenuRow::MeMenuRow(QString label, QString asset, QWidget *parent)
    : QWidget(parent)
    , _label(std::move(label))
    , _asset(std::move(asset))
{
    setObjectName(_label);
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
}

void MeMenuRow::setPillShown(bool shown)
{
    if (shown == _pill)
        return;
    _pill = shown;
    update();
}

void MeMenuRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const AppTheme &theme = themeOf(this);
    // The dark picture has the plain name and the light one the suffix: "assets/images/me/shezhi"
    // becomes ":/assets/images/me/shezhi_Light.png" in the light theme.
    const QString path = QStringLiteral(":/") + _asset + (theme.isDark ? QString() : QStringLiteral("_Light")) + QStringLiteral(".png");
    const QPixmap icon = bundledPicture(path, kIcon);
    if (!icon.isNull())
        p.drawPixmap(QRect(kEdge, (height() - kIcon) / 2, kIcon, kIcon), icon);
    QFont font = p.font();
    font.setPixelSize(15);
    p.setFont(font);
    p.setPen(theme.largeBodyColor);
    // The label starts at 16 + 24 + 12 = 52 even when the picture is missing, so labels stay
    // aligned between rows. The 90 taken off its width below keeps it clear of the pill and the
    // chevron.
    const int textLeft = kEdge + kIcon + 12;
    p.drawText(QRect(textLeft, 0, width() - textLeft - 90, height()), Qt::AlignVCenter | Qt::AlignLeft, _label);
    if (_pill) {
        QFont small = font;
        small.setPixelSize(10);
        p.setFont(small);
        const QString text = QStringLiteral("新版本");
        // Adds 6 px of padding on each side of the text. The corner radius of 8 is half the pill's
        // height of 16, which makes the ends fully round.
        const int w = QFontMetrics(small).horizontalAdvance(text) + 12;
        const QRectF pill(width() - kEdge - kChevron - 6 - w, height() / 2.0 - 8, w, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF, 0x3B, 0x30));
        p.drawRoundedRect(pill, 8, 8);
        p.setPen(Qt::white);
        p.drawText(pill, Qt::AlignCenter, text);
    }
    paintChevron(p, rect(), theme.hintColor);
}

void MeMenuRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}

MeWalletRow::MeWalletRow(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("meWalletRow"));
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
}

QString MeWalletRow::balanceTextFor(double balance, bool shown)
{
    // QString::number ignores the system locale, so 1234.5 gives "¥1234.50", with a point and no
    // thousands separators.
    return shown ? QStringLiteral("¥") + QString::number(balance, 'f', 2) : QStringLiteral("****");
}

void MeWalletRow::setBalance(double balance, bool shown)
{
    const QString text = balanceTextFor(balance, shown);
    // While masked the text stays "****", so a changed balance causes no repaint and can't be
    // noticed on screen.
    if (text == _text && shown == _shown)
        return;
    _text = text;
    _shown = shown;
    update();
}

// Works leftwards from the balance, so the eye moves when the text changes width. With a row of
// 280 and a text of 40, right is 280 - 16 - 16 - 6 - 40 - 8 = 194 and the box starts at 166. The
// font must stay the 15 px bold one that paintEvent draws the balance with, or the gap of 8 would
// be wrong.
QRect MeWalletRow::eyeRect() const
{
    QFont font = this->font();
    font.setPixelSize(15);
    font.setBold(true);
    const int textWidth = QFontMetrics(font).horizontalAdvance(_text);
    const int right = width() - kEdge - kChevron - 6 - textWidth - 8;
    return {right - 28, (height() - 28) / 2, 28, 28};
}

void MeWalletRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const AppTheme &theme = themeOf(this);
    // A card with a light gradient rim.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The rim runs from white at the top left to blue at the bottom right, with lower alpha in the
    // dark theme so that it doesn't glare.
    QLinearGradient rim(card.topLeft(), card.bottomRight());
    rim.setColorAt(0, QColor(255, 255, 255, theme.isDark ? 60 : 255));
    rim.setColorAt(1, QColor(0x8E, 0xB4, 0xFF, theme.isDark ? 80 : 160));
    p.setPen(QPen(QBrush(rim), 1));
    p.setBrush(theme.cardColor);
    p.drawRoundedRect(card, 12, 12);
    const QPixmap wallet = bundledPicture(QStringLiteral(":/assets/images/me/qinbao_icon.png"), 34);
    if (!wallet.isNull())
        p.drawPixmap(QRect(kEdge, (height() - 34) / 2, 34, 34), wallet);
    QFont font = p.font();
    font.setPixelSize(15);
    p.setFont(font);
    p.setPen(theme.largeBodyColor);
    p.drawText(QRect(kEdge + 34 + 12, 0, 120, height()), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("我的钱包"));
    font.setBold(true);
    p.setFont(font);
    const int textWidth = QFontMetrics(font).horizontalAdvance(_text);
    const QRect text(width() - kEdge - kChevron - 6 - textWidth, 0, textWidth, height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignRight, _text);
    // The glyph is inset by 5 on each side, so an 18 px eye sits in a 28 px tap target.
    AppIcon::paint(p, _shown ? QStringLiteral("visibility") : QStringLiteral("visibility_off"),
                   QRectF(eyeRect()).adjusted(5, 5, -5, -5), theme.hintColor);
    paintChevron(p, rect(), theme.hintColor);
}

void MeWalletRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    // The eye lies inside the row, so it must be tested first; one release emits one signal, never
    // both.
    if (eyeRect().contains(event->position().toPoint()))
        emit eyeTapped();
    else
        emit tapped();
}

MePictureTile::MePictureTile(QString asset, QWidget *parent)
    : QWidget(parent)
    , _asset(std::move(asset))
{
    setObjectName(_asset.section(QLatin1Char('/'), -1));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A starting height until the first resize gives the real width.
    setFixedHeight(heightForWidth(150));
}

// Multiplying first keeps the ratio in integer maths: 150 gives 21600 / 336 = 64, while 144 / 336
// on its own would be 0.
int MePictureTile::heightForWidth(int width) const
{
    // The pictures are 336 by 144.
    return width * 144 / 336;
}

void MePictureTile::resizeEvent(QResizeEvent *event)
{
    // Setting the height brings another resize event. The width is unchanged by then, so the
    // comparison below holds and the recursion ends.
    QWidget::resizeEvent(event);
    // The height follows the width; fixed, so the column's layouts need no height-for-width.
    if (height() != heightForWidth(width()))
        setFixedHeight(heightForWidth(width()));
}

void MePictureTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QString path = QStringLiteral(":/") + _asset + (themeOf(this).isDark ? QString() : QStringLiteral("_Light"))
        + QStringLiteral(".png");
    // The picture is stretched to the whole rectangle, so it keeps its proportions only because
    // resizeEvent ties the height to the width.
    const QPixmap picture(path);
    if (!picture.isNull())
        p.drawPixmap(rect(), picture);
}

void MePictureTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}
