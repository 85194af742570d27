#include "features/chat/pages/photo_viewer_page.h"

#include "core/common/async.h"
#include "shared/navigation/page_registry.h"
#include "shared/widgets/network_image_loader.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>

PhotoViewerPage::PhotoViewerPage(QStringList urls, int index, bool canSave, QWidget *parent)
    : QWidget(parent)
    , _urls(std::move(urls))
    , _index(std::clamp(index, 0, std::max(0, int(_urls.size()) - 1)))
    , _canSave(canSave)
{
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(false);
    _previous = new QPushButton(QStringLiteral("‹"), this);
    _next = new QPushButton(QStringLiteral("›"), this);
    for (QPushButton *b : {_previous, _next}) {
        b->setFixedSize(44, 44);
        b->setFlat(true);
        b->setStyleSheet(QStringLiteral("QPushButton{color:white;font-size:28px;background:rgba(255,255,255,0.12);"
                                        "border-radius:22px;}"));
    }
    connect(_previous, &QPushButton::clicked, this, &PhotoViewerPage::showPrevious);
    connect(_next, &QPushButton::clicked, this, &PhotoViewerPage::showNext);
    connect(&NetworkImageLoader::instance(), &NetworkImageLoader::finished, this, [this](const QString &key) {
        if (key == _waiting)
            update();
    });
    _refresh();
}

QString PhotoViewerPage::currentUrl() const
{
    return _urls.isEmpty() ? QString() : _urls.at(_index);
}

void PhotoViewerPage::showNext()
{
    if (_index + 1 < count()) {
        ++_index;
        _refresh();
    }
}

void PhotoViewerPage::showPrevious()
{
    if (_index > 0) {
        --_index;
        _refresh();
    }
}

QSize PhotoViewerPage::_decodeSize() const
{
    return QSize(1920, 1920);
}

void PhotoViewerPage::_refresh()
{
    _previous->setVisible(_index > 0);
    _next->setVisible(_index + 1 < count());
    const QString url = currentUrl();
    _waiting.clear();
    if (NetworkImageLoader::isNetworkUrl(url)) {
        NetworkImageLoader &loader = NetworkImageLoader::instance();
        if (!loader.cached(url, _decodeSize())) {
            _waiting = NetworkImageLoader::cacheKey(url, _decodeSize());
            if (!loader.isLoading(url, _decodeSize()))
                runDetached(loader.load(url, _decodeSize()), QStringLiteral("photo viewer"));
        }
    }
    update();
}

void PhotoViewerPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int y = (height() - 44) / 2;
    _previous->move(16, y);
    _next->move(width() - 16 - 44, y);
}

void PhotoViewerPage::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Right)
        showNext();
    else if (event->key() == Qt::Key_Left)
        showPrevious();
    else
        QWidget::keyPressEvent(event);
}

void PhotoViewerPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(rect(), Qt::black);
    const QString url = currentUrl();
    const std::optional<QImage> picture =
        NetworkImageLoader::isNetworkUrl(url) ? NetworkImageLoader::instance().cached(url, _decodeSize()) : std::nullopt;
    if (picture && !picture->isNull()) {
        const QSize s = picture->size().scaled(size() - QSize(120, 80), Qt::KeepAspectRatio);
        p.drawImage(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s), *picture);
    }
    if (count() > 1) {
        p.setPen(Qt::white);
        p.drawText(rect().adjusted(0, 12, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                   QStringLiteral("%1/%2").arg(_index + 1).arg(count()));
    }
}

void registerPhotoViewerRoute(PageRegistry &registry)
{
    registry.setPageFactory(QStringLiteral("/photo_viewer"), [](const RouteArgs &args, const PageNavigation &) -> QWidget * {
        return new PhotoViewerPage(args.value(QStringLiteral("urls")).toStringList(),
                                   args.value(QStringLiteral("index")).toInt(),
                                   args.value(QStringLiteral("canSave")).toBool());
    });
}
