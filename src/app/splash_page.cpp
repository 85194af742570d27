/*
 * Draws the start-up page in one of two looks, chosen by ResponsiveUtil's desktop test: a centred
 * column of child widgets, or a picture painted edge to edge. The look is not stored; painting,
 * layout and theming each ask showsStartImage() again. Resizing, showing and a change of the
 * waiting state run applyLayout(), which sets the visible children and then recolours the caption,
 * while a palette change only recolours.
 */
#include "app/splash_page.h"

#include "core/theme/app_themes.h"
#include "features/auth/widgets/sign_in_kit.h"
#include "shared/navigation/responsive_util.h"
#include "shared/widgets/spinner.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int kLogoSize = 72;
constexpr int kSpinnerSize = 22;

} // namespace

SplashPage::SplashPage(QWidget *parent)
    : QWidget(parent)
    , _logo(new signin::LogoMark(kLogoSize, 16, this))
    , _spinner(new Spinner({.frame = kSpinnerSize,
                             .inset = 2,
                             .lineWidth = 2.5,
                             .color = AppThemes::darkTheme().primaryColor,
                             .turnMs = 1000,
                             .wholeDegrees = true,
                             .restAngle = 90},
                            this))
    , _caption(new QLabel(QString::fromUtf8(kCaption), this))
{
    auto *glow = new QGraphicsDropShadowEffect(_logo);
    QColor glowColor = themeExt(this).primaryColor;
    glowColor.setAlpha(110);
    glow->setColor(glowColor);
    glow->setOffset(0, 4);
    glow->setBlurRadius(24);
    // The logo takes ownership of the effect here, so nothing else has to delete it.
    _logo->setGraphicsEffect(glow);

    _caption->setTextFormat(Qt::PlainText);
    _caption->setAlignment(Qt::AlignCenter);

    auto *layout = new QVBoxLayout(this);
    // Equal stretches above and below keep the column vertically centred at any height.
    layout->addStretch(1);
    layout->addWidget(_logo, 0, Qt::AlignHCenter);
    layout->addSpacing(28);
    layout->addWidget(_spinner, 0, Qt::AlignHCenter);
    layout->addSpacing(14);
    layout->addWidget(_caption, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    // A failed load leaves the pixmap null, which paintEvent() tests before it chooses between
    // picture and gradient.
    _startImage.load(QStringLiteral(":/assets/images/default/start_bg.png"));
    applyTheme();
    applyLayout();
}

QString SplashPage::caption() const
{
    return _caption->text();
}

void SplashPage::setWaitingOnStore(bool waiting)
{
    if (waiting == _waitingOnStore)
        return;
    _waitingOnStore = waiting;
    _caption->setText(QString::fromUtf8(waiting ? kWaitingCaption : kCaption));
    applyTheme();
    applyLayout();
}

bool SplashPage::showsStartImage() const
{
    return !ResponsiveUtil::isDesktop(this);
}

void SplashPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!showsStartImage()) {
        p.fillRect(rect(), palette().color(QPalette::Window));
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!_startImage.isNull()) {
        // Cover: scaled to fill, the overflow cut evenly on both sides.
        const QSize scaled = _startImage.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        // A 1000x2000 picture in a 400x600 window scales to 400x800, so the target starts at y =
        // -100 and 100 pixels fall away at the top and at the bottom.
        const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
        p.drawPixmap(target, _startImage);
        return;
    }
    // Without the picture: the brand gradient and the mark, so the start never shows a blank screen.
    QLinearGradient fill(0, 0, 0, height());
    // value() returns an invalid colour for an index past the end, so a shorter gradient list does
    // not stop the painting.
    const QList<QColor> accent = AppThemes::accentGradient();
    fill.setColorAt(0.0, accent.value(2));
    fill.setColorAt(1.0, accent.value(1));
    p.fillRect(rect(), fill);
    QFont f = font();
    f.setPixelSize(36);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    // Leaving out the bottom fifth lifts the text above the middle: in a window 600 high the box
    // is 480 high and its centre lies at 240, not 300.
    p.drawText(rect().adjusted(0, 0, 0, -height() / 5), Qt::AlignCenter, QStringLiteral("Orvane"));
}

void SplashPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyLayout();
}

void SplashPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    applyLayout();
}

void SplashPage::applyLayout()
{
    const bool cover = showsStartImage();
    _logo->setVisible(!cover);
    _spinner->setVisible(!cover);
    // Over the picture only the waiting notice appears; the ordinary caption stays hidden.
    _caption->setVisible(!cover || _waitingOnStore);
    // A resize can switch the look, and the caption's colours and margins depend on it.
    applyTheme();
    update();
}

void SplashPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // applyTheme() sets the palette of the caption, not of this page, so it does not set off this
    // event again.
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
}

void SplashPage::applyTheme()
{
    QPalette p = _caption->palette();
    // Over the start picture the notice sits on a dark band of its own to stay readable.
    const bool overPicture = showsStartImage();
    QColor muted = themeExt(this).subTextColor;
    muted.setAlphaF(0.8);
    p.setColor(QPalette::WindowText, overPicture ? QColor(Qt::white) : muted);
    // The dark band is set in both looks but shows only while auto-fill is on, which is over the
    // picture.
    p.setColor(QPalette::Window, QColor(0, 0, 0, 150));
    _caption->setPalette(p);
    _caption->setAutoFillBackground(overPicture);
    _caption->setContentsMargins(overPicture ? QMargins(12, 6, 12, 6) : QMargins());
    QFont f = _caption->font();
    f.setPixelSize(13);
    _caption->setFont(f);
}
