#include "features/chat/pages/video_player_page.h"

#include "core/common/debug_print.h"
#include "core/theme/app_icon.h"
#include "shared/navigation/page_registry.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

VideoPlayerPage::VideoPlayerPage(QString url, bool canSave, QWidget *parent)
    : QWidget(parent)
    , _url(std::move(url))
    , _canSave(canSave)
{
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(160, 120);
    _open();
}

VideoPlayerPage::~VideoPlayerPage() = default;

void VideoPlayerPage::_fail()
{
    _player.release();
    _hasError = true;
    update();
}

void VideoPlayerPage::_open()
{
    const bool web = _url.startsWith(QLatin1String("http://")) || _url.startsWith(QLatin1String("https://"));
    // A file is opened by its absolute path, so no text becomes an option or a protocol.
    const QString target = web ? _url : (QFileInfo(_url).isFile() ? QFileInfo(_url).absoluteFilePath() : QString());
    if (target.isEmpty()) {
        _fail();
        return;
    }
    const auto failed = _player.open({{"audio-fallback-to-null", "yes"}, {"tls-verify", "yes"}}, target, this,
                                     [this] { _onEvents(); }, [this] { _onUpdate(); });
    if (failed)
        _fail();
}

void VideoPlayerPage::_onEvents()
{
    while (const auto event = _player.nextEvent()) {
        if (!event->loaded) {
            debugPrint(QStringLiteral("⚠️ video player: %1").arg(event->error));
            _fail();
            return;
        }
    }
}

void VideoPlayerPage::_onUpdate()
{
    if (!_player.hasNewFrame())
        return;
    const QSize video = _player.videoSize();
    const QSize area = (size() * devicePixelRatioF()).expandedTo(QSize(2, 2));
    const QSize frame = (video.isEmpty() ? area : video.scaled(area, Qt::KeepAspectRatio))
                            .boundedTo(QSize(4096, 4096))
                            .expandedTo(QSize(2, 2));
    if (_frame.size() != frame)
        _frame = QImage(frame, QImage::Format_RGBX8888);
    if (!_player.render(_frame))
        return;
    ++_frames;
    update();
}

void VideoPlayerPage::togglePause()
{
    if (!_player.isOpen())
        return;
    _paused = !_paused;
    _player.setPaused(_paused);
    update();
}

void VideoPlayerPage::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        togglePause();
}

void VideoPlayerPage::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space)
        togglePause();
    else
        QWidget::keyPressEvent(event);
}

void VideoPlayerPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(rect(), Qt::black);
    if (!_frame.isNull() && _frames > 0) {
        const QSize s = _frame.size().scaled(size(), Qt::KeepAspectRatio);
        p.drawImage(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s), _frame);
    }
    const QRectF mark(QPointF(width() / 2.0 - 24, height() / 2.0 - 24), QSizeF(48, 48));
    if (_hasError) {
        p.setPen(QColor(255, 255, 255, 180));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("视频加载失败"));
    } else if (_paused) {
        AppIcon::paint(p, QStringLiteral("play_circle"), mark, QColor(255, 255, 255, 200));
    }
}

void registerVideoPlayerRoute(PageRegistry &registry)
{
    registry.setPageFactory(QStringLiteral("/video_player"), [](const RouteArgs &args, const PageNavigation &) -> QWidget * {
        return new VideoPlayerPage(args.value(QStringLiteral("url")).toString(),
                                   args.value(QStringLiteral("canSave")).toBool());
    });
}
