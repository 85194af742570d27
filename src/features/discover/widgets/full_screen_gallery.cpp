#include "features/discover/widgets/full_screen_gallery.h"

#include "core/common/web_address.h"
#include "core/theme/app_icon.h"
#include "shared/navigation/responsive_util.h"
#include "shared/widgets/overlay_layer.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

FullScreenGallery::FullScreenGallery(QStringList urls, int initialIndex, QWidget *parent)
    : QWidget(parent)
{
    // An empty list still shows one (failed) page, so the counter never reads "1/0".
    if (urls.isEmpty())
        urls << QString();
    QList<ZoomPager::Source> sources;
    sources.reserve(urls.size());
    for (const QString &url : std::as_const(urls))
        sources << sourceOf(url);
    _currentIndex = std::clamp(initialIndex, 0, int(sources.size()) - 1);

    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    _pager = new ZoomPager(this);
    _pager->setScaleLimits(kMinScale, kMaxScale);
    _pager->setSources(std::move(sources), _currentIndex);
    connect(_pager, &ZoomPager::currentIndexChanged, this, &FullScreenGallery::_onPageChanged);
    connect(_pager, &ZoomPager::tapped, this, &FullScreenGallery::_onPagerTapped);

    _closeButton = new QToolButton(this);
    _closeButton->setIcon(AppIcon::icon(QStringLiteral("close"), 24, Qt::white));
    _closeButton->setIconSize(QSize(24, 24));
    _closeButton->setFixedSize(kCloseSide, kCloseSide);
    // The page keeps the keyboard.
    _closeButton->setFocusPolicy(Qt::NoFocus);
    _closeButton->setCursor(Qt::PointingHandCursor);
    _closeButton->setStyleSheet(QStringLiteral("QToolButton{background:rgba(0,0,0,0.45);border:none;border-radius:%1px;}")
                                    .arg(kCloseSide / 2));
    connect(_closeButton, &QToolButton::clicked, this, &FullScreenGallery::_closeGallery);

    _counter = new QLabel(this);
    _counter->setTextFormat(Qt::PlainText);
    _counter->setAlignment(Qt::AlignCenter);
    _counter->setStyleSheet(QStringLiteral("QLabel{color:white;font-size:14px;font-weight:bold;"
                                           "background:rgba(0,0,0,0.45);border-radius:12px;padding:4px 12px;}"));

    auto *row = new QHBoxLayout;
    row->setContentsMargins(16, kTopInset, 16, 0);
    row->setSpacing(0);
    row->addWidget(_closeButton);
    row->addStretch(1);
    row->addWidget(_counter);
    row->addStretch(1);
    // As wide as the close button, so the counter stands in the middle.
    row->addSpacing(kCloseSide);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(row);
    column->addStretch(1);

    _counter->setText(counterText());
}

FullScreenGallery *FullScreenGallery::open(QWidget *context, QStringList urls, int index)
{
    OverlayLayer *layer = OverlayLayer::of(context);
    if (!layer)
        return nullptr;
    auto *gallery = new FullScreenGallery(std::move(urls), index);
    OverlayLayer::Options options;
    options.barrierLabel = QStringLiteral("FullScreenGallery");
    options.barrierColor = Qt::transparent;
    options.shadow = false;
    layer->showCover(gallery, options);
    // The entry takes the focus as it opens; the keys are the gallery's.
    gallery->setFocus(Qt::OtherFocusReason);
    return gallery;
}

ZoomPager::Source FullScreenGallery::sourceOf(const QString &url)
{
    using Kind = ZoomPager::Source::Kind;
    // Another user's address never names a file or a bundled picture here.
    if (isWebUrl(QUrl(url)))
        return {Kind::network, url};
    return {Kind::invalid, QString()};
}

QString FullScreenGallery::counterText() const
{
    return QStringLiteral("%1/%2").arg(_currentIndex + 1).arg(count());
}

void FullScreenGallery::_onPageChanged(int index)
{
    _currentIndex = index;
    _counter->setText(counterText());
}

void FullScreenGallery::_onPagerTapped(QPointF pos)
{
    // The ground around a picture that does not fill the screen is no part of it.
    if (_pager->pictureRect().contains(pos))
        _closeGallery();
}

void FullScreenGallery::_closeGallery()
{
    if (_closing)
        return;
    _closing = true;
    QPointer<FullScreenGallery> self(this);
    emit closed();
    if (!self)
        return;
    // Only the navigator the gallery stands on: ResponsiveUtil::pop would otherwise fall back
    // to closing whatever page the window shows.
    if (PageNavigator *navigator = ResponsiveUtil::nearestNavigator(this); navigator && navigator->canPop())
        navigator->pop(QVariant());
}

void FullScreenGallery::keyPressEvent(QKeyEvent *event)
{
    // Shown as a cover, the window's own back gesture passes it by.
    const bool back = (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
                      || event->key() == Qt::Key_Back;
    if (back) {
        event->accept();
        _closeGallery();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FullScreenGallery::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Qt::black);
}

void FullScreenGallery::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _pager->setGeometry(rect());
}

void FullScreenGallery::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
}
