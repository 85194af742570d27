/*
 * Plays one video under fading controls and can save it. The constructor builds the widgets and
 * connects the player's signals before it opens the source. From then on the signals set position,
 * length and play state, and `_refresh` brings the controls in line with them, while `_onFrame`
 * renders into an image that `paintEvent` draws. Any playback failure goes through `_fail`, which
 * releases the player and leaves the controls without effect. Saving is a separate detached
 * coroutine that does not need the player.
 */
#include "features/chat/pages/video_player_page.h"

#include "core/common/async.h"
#include "core/common/clock.h"
#include "core/common/debug_print.h"
#include "core/common/toast_util.h"
#include "core/network/api_exception.h"
#include "core/theme/app_icon.h"
#include "features/chat/models/video_player_rules.h"
#include "shared/dialogs/save_path_dialog.h"
#include "shared/navigation/page_registry.h"
#include "shared/navigation/responsive_util.h"
#include "shared/services/media_file_cache.h"
#include "shared/services/media_permissions.h"
#include "shared/services/media_saver.h"
#include "shared/services/photo_gallery.h"
#include "shared/widgets/busy_icon_button.h"
#include "shared/widgets/spinner.h"

#include <QApplication>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The slider works in whole steps, so a fraction is multiplied by this on the way in and divided
// by it on the way out: 0.25 is step 250.
constexpr int kSliderSteps = 1000;
constexpr int kCentre = 72;
constexpr int kTopButton = 40;

// The bottom bar's shade: transparent at its top to 80 % black at its foot.
class ShadedBar final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient shade(0, 0, 0, height());
        shade.setColorAt(0, QColor(0, 0, 0, 0));
        shade.setColorAt(1, QColor(0, 0, 0, 204));
        p.fillRect(rect(), shade);
    }
};

QToolButton *iconButton(QWidget *parent, const QString &glyph, int side, int glyphSize, const QString &style)
{
    auto *b = new QToolButton(parent);
    b->setIcon(AppIcon::icon(glyph, glyphSize, Qt::white));
    b->setIconSize(QSize(glyphSize, glyphSize));
    b->setFixedSize(side, side);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(style);
    return b;
}

const QString kFlat = QStringLiteral("QToolButton{background:transparent;border:none;}");

} // namespace

VideoPlayerPage::VideoPlayerPage(QString url, bool canSave, QStringList ownFiles, PageNavigation navigation,
                                 QWidget *parent)
    : QWidget(parent)
    , _url(std::move(url))
    , _canSave(canSave)
    , _navigation(std::move(navigation))
{
    _ownFile = !_url.isEmpty() && ownFiles.contains(_url);
    if (_ownFile && _url.startsWith(QLatin1String("file://")))
        _url.remove(0, 7);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(160, 120);
    setAttribute(Qt::WA_OpaquePaintEvent);

    Spinner::Look look = Spinner::fitted(40);
    look.color = Qt::white;
    _loading = new Spinner(look, this);

    _centre = iconButton(this, QStringLiteral("play_arrow"), kCentre, 44,
                         QStringLiteral("QToolButton{background:rgba(0,0,0,0.55);border:none;border-radius:36px;}"));
    connect(_centre, &QToolButton::clicked, this, &VideoPlayerPage::togglePlayPause);

    // The leave and save buttons are children of this strip, so one opacity effect fades them
    // together and one attribute cuts off their mouse input.
    _top = new QWidget(this);
    _top->setAttribute(Qt::WA_TranslucentBackground);
    _leave = iconButton(_top, QStringLiteral("close"), kTopButton, 26, kFlat);
    connect(_leave, &QToolButton::clicked, this, &VideoPlayerPage::_leaveViewer);
    if (_canSave) {
        _save = new BusyIconButton(QStringLiteral("download"), kTopButton, 22,
                                   QStringLiteral("QToolButton{background:rgba(255,255,255,0.18);border:none;border-radius:20px;}"),
                                   _top);
        connect(_save, &QToolButton::clicked, this, &VideoPlayerPage::_onSave);
    }

    _bottom = new ShadedBar(this);
    auto *column = new QVBoxLayout(_bottom);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(4);
    _slider = new QSlider(Qt::Horizontal, _bottom);
    _slider->setRange(0, kSliderSteps);
    _slider->setFocusPolicy(Qt::NoFocus);
    _slider->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal{height:3px;background:rgba(255,255,255,0.3);border-radius:1px;}"
        "QSlider::sub-page:horizontal{background:white;border-radius:1px;}"
        "QSlider::handle:horizontal{background:white;width:12px;height:12px;margin:-5px 0;border-radius:6px;}"));
    connect(_slider, &QSlider::valueChanged, this, [this](int value) {
        // `valueChanged` also fires when `_refresh` moves the slider to follow playback. Without
        // this flag each such move would be taken for the user's and cause a seek.
        if (!_settingSlider)
            seekToFraction(double(value) / kSliderSteps);
    });
    column->addWidget(_slider);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    _smallToggle = iconButton(_bottom, QStringLiteral("play_arrow"), 32, 24, kFlat);
    connect(_smallToggle, &QToolButton::clicked, this, &VideoPlayerPage::togglePlayPause);
    _time = new QLabel(_bottom);
    _time->setTextFormat(Qt::PlainText);
    _time->setStyleSheet(QStringLiteral("QLabel{color:white;font-size:13px;background:transparent;}"));
    row->addWidget(_smallToggle);
    row->addWidget(_time);
    row->addStretch(1);
    column->addLayout(row);

    // The effect starts at 0.7 of its own; the controls start fully shown.
    _topFade = new QGraphicsOpacityEffect(_top);
    _topFade->setOpacity(1.0);
    _top->setGraphicsEffect(_topFade);
    _bottomFade = new QGraphicsOpacityEffect(_bottom);
    _bottomFade->setOpacity(1.0);
    _bottom->setGraphicsEffect(_bottomFade);
    _topAnimation = new QPropertyAnimation(_topFade, "opacity", this);
    _bottomAnimation = new QPropertyAnimation(_bottomFade, "opacity", this);
    for (QPropertyAnimation *a : {_topAnimation, _bottomAnimation})
        a->setDuration(kFadeMs);

    // A single tap is acted on only after the double-click interval has passed, which gives a
    // second click time to cancel it.
    _tapTimer = new QTimer(this);
    _tapTimer->setSingleShot(true);
    _tapTimer->setInterval(QApplication::doubleClickInterval());
    connect(_tapTimer, &QTimer::timeout, this, &VideoPlayerPage::tapVideo);

    connect(&_player, &MpvPlayer::failed, this, &VideoPlayerPage::_fail);
    connect(&_player, &MpvPlayer::frameReady, this, &VideoPlayerPage::_onFrame);
    connect(&_player, &MpvPlayer::positionChanged, this, &VideoPlayerPage::_onPosition);
    connect(&_player, &MpvPlayer::durationChanged, this, [this](qint64 ms) {
        _length = ms;
        _refresh();
    });
    const auto playingChanged = [this] {
        // Play state is always derived from the player, never from which button was pressed. A
        // player standing at the end counts as not playing even if it is not paused, so the button
        // offers play again.
        _playing = _player.isLoaded() && !_player.isPaused() && !_player.isEofReached();
        // The end shows the controls, though the last frame may stand before the length.
        if (_player.isEofReached() && !_controlsVisible)
            _setControlsVisible(true);
        _refresh();
    };
    connect(&_player, &MpvPlayer::pausedChanged, this, playingChanged);
    connect(&_player, &MpvPlayer::eofReachedChanged, this, playingChanged);
    connect(&_player, &MpvPlayer::loaded, this, playingChanged);
    connect(&_player, &MpvPlayer::videoSizeChanged, this, [this] { update(); });
    connect(&_player, &MpvPlayer::seekCompleted, this, [this] {
        // Ordinary seeks end here too and must not start playback; only the replay requested in
        // `togglePlayPause` may do so.
        if (!_replayAfterSeek)
            return;
        _replayAfterSeek = false;
        _player.setPaused(false);
    });

    // This must come after all widgets and connections: a refused source calls `_fail` at once,
    // and that refreshes every control. On success nothing is refreshed inside, hence the call
    // that follows.
    _initializePlayer();
    _refresh();
}

VideoPlayerPage::~VideoPlayerPage()
{
    // The handle goes first, so none of its calls reaches a half-destroyed page.
    disconnect(&_player, nullptr, this, nullptr);
    _player.release();
}

void VideoPlayerPage::_initializePlayer()
{
    QString source;
    // A remote video plays from its cached copy if there is one. Otherwise it plays straight from
    // its address while a background download fills the cache, which `videoFile` also draws on
    // when saving. A local path is used only if the opener listed it as own.
    if (MpvPlayer::sourceOf(_url) == MpvPlayer::Source::remote) {
        MediaFileCache &cache = MediaFileCache::instance();
        if (const std::optional<QString> cached = cache.cachedFile(_url)) {
            source = *cached;
        } else {
            source = _url;
            cache.downloadInBackground(_url);
        }
    } else if (_ownFile) {
        source = _url;
    }
    // Anything else, a local path from a route above all, never reaches the player.
    if (source.isEmpty()) {
        _fail(QStringLiteral("source refused"));
        return;
    }
    _source = source;
    // The optional carries the reason for a failure; an empty one means the player accepted the
    // source.
    const std::optional<QString> failed = _player.open(source);
    if (failed) {
        _fail(*failed);
        return;
    }
    _initialized = true;
}

// May run more than once for the same video. The toast appears only the first time, because
// `_hasError` is set after the test and no method here clears it. Clearing `_initialized` turns
// play, tap and seek into no-ops.
void VideoPlayerPage::_fail(const QString &why)
{
    // This line is read by the support tools as it stands.
    debugPrint(QStringLiteral("Windows Video play error: ") + why);
    _player.release();
    if (!_hasError)
        ToastUtil::show(QStringLiteral("视频加载失败"));
    _hasError = true;
    _initialized = false;
    _playing = false;
    _refresh();
}

void VideoPlayerPage::_onFrame()
{
    // The picture is rendered in device pixels: an 800 by 450 page at a ratio of 1.5 gives an area
    // of 1200 by 675. Each side is kept between 2 and 4096, so a tiny page never asks for an empty
    // image and a huge one has a bounded buffer.
    const QSize area = (size() * devicePixelRatioF()).expandedTo(QSize(2, 2));
    const QSize frame = VideoPlayerRules::videoRect(area, _player.videoSize()).size().boundedTo(QSize(4096, 4096)).expandedTo(QSize(2, 2));
    // The buffer is replaced only when the size changes, not for every frame.
    if (_frame.size() != frame)
        _frame = QImage(frame, QImage::Format_RGBX8888);
    // A failed render is not counted, so the spinner stays until a frame has really been drawn.
    if (!_player.render(_frame))
        return;
    // The first frame changes the controls, as it ends the loading state; later ones only need a
    // repaint.
    if (++_frames == 1)
        _refresh();
    update();
}

void VideoPlayerPage::_onPosition(qint64 ms)
{
    _position = ms;
    // Checks the position against the length only, with false for the end-of-file flag; that flag
    // has its own signal, handled in the constructor.
    if (VideoPlayerRules::hasEnded(_position, _length, false) && !_controlsVisible)
        _setControlsVisible(true);
    _refresh();
}

QString VideoPlayerPage::timeText() const
{
    return VideoPlayerRules::formatDuration(_position) + QStringLiteral(" / ") + VideoPlayerRules::formatDuration(_length);
}

// Pausing shows the controls and starting hides them. `_playing` is not touched here, as it
// follows from the player's signals. Nothing happens before the source is open or after a failure.
void VideoPlayerPage::togglePlayPause()
{
    if (!_initialized || !_player.isOpen())
        return;
    if (_playing) {
        _player.setPaused(true);
        _setControlsVisible(true);
        return;
    }
    if (VideoPlayerRules::hasEnded(_position, _length, _player.isEofReached())) {
        // Played again from the start once the player stands there.
        _replayAfterSeek = true;
        _player.seek(0);
    } else {
        _player.setPaused(false);
    }
    _setControlsVisible(false);
}

void VideoPlayerPage::tapVideo()
{
    if (!_initialized)
        return;
    // While the video plays, a tap only shows or hides the controls; while it stands still, a tap
    // starts it.
    if (_playing)
        _setControlsVisible(!_controlsVisible);
    else
        togglePlayPause();
}

void VideoPlayerPage::seekToFraction(double value)
{
    if (!_initialized)
        return;
    _player.seek(VideoPlayerRules::seekTarget(value, _length));
    // With no known length the slider has been dragged to a place that means nothing, so the
    // refresh puts it back to where `_position` belongs.
    if (_length < 1)
        _refresh();
}

void VideoPlayerPage::_setControlsVisible(bool visible)
{
    if (_controlsVisible == visible)
        return;
    _controlsVisible = visible;
    for (QPropertyAnimation *a : {_topAnimation, _bottomAnimation}) {
        // A fade starts from the opacity reached so far, so reversing it halfway, at 0.4 for
        // instance, goes on from 0.4 without a jump. The cast relies on both animations targeting
        // opacity effects, as the constructor sets them up.
        a->stop();
        a->setStartValue(static_cast<QGraphicsOpacityEffect *>(a->targetObject())->opacity());
        a->setEndValue(visible ? 1.0 : 0.0);
        a->start();
    }
    // Hidden controls take no pointer input: a tap there reaches the video.
    _top->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
    _bottom->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
    _refresh();
}

// Recomputes all controls from the current fields, so it can be called from anywhere and any
// number of times, once the constructor has created the widgets.
void VideoPlayerPage::_refresh()
{
    // Until the first frame shows, not only until the file is opened; the button waits for it too.
    const bool loading = !_hasError && (!_initialized || _frames == 0);
    _loading->setVisible(loading);
    _centre->setVisible(_initialized && _controlsVisible && !loading);
    const QString glyph = _playing ? QStringLiteral("pause") : QStringLiteral("play_arrow");
    _centre->setIcon(AppIcon::icon(glyph, 44, Qt::white));
    _smallToggle->setIcon(AppIcon::icon(glyph, 24, Qt::white));
    _time->setText(timeText());
    // `setValue` emits `valueChanged` before it returns, so raising the flag around this one call
    // is enough to keep the slider's handler from seeking.
    _settingSlider = true;
    _slider->setValue(int(std::lround(VideoPlayerRules::sliderValue(_position, _length) * kSliderSteps)));
    _settingSlider = false;
    const bool desktop = ResponsiveUtil::isDesktop(this);
    _leave->setIcon(AppIcon::icon(desktop ? QStringLiteral("close") : QStringLiteral("arrow_back_ios_new"), 26, Qt::white));
    update();
}

void VideoPlayerPage::_leaveViewer()
{
    ResponsiveUtil::pop(this, _navigation);
}

QToolButton *VideoPlayerPage::saveButton() const
{
    return _save;
}

Spinner *VideoPlayerPage::savingSpinner() const
{
    return _save ? _save->spinner() : nullptr;
}

bool VideoPlayerPage::isSaving() const
{
    return _save && _save->isBusy();
}

void VideoPlayerPage::_setSaving(bool saving)
{
    if (_save)
        _save->setBusy(saving);
}

void VideoPlayerPage::_onSave()
{
    // The flag covers the whole save, including the file dialog or the permission question, during
    // which the button does not look busy yet.
    if (_saveRunning || !_canSave)
        return;
    _saveRunning = true;
    runDetached(_saveVideo(ResponsiveUtil::isDesktop(this)), QStringLiteral("save video"));
}

namespace {

// The file to save: the user's own, or the web video from the cache, downloaded now when
// it is not there. An empty path with the toast to show when there is none.
QCoro::Task<std::pair<QString, QString>> videoFile(QString url, bool own)
{
    if (own) {
        // `isFile()` is also false for a folder, which is therefore reported as a missing file.
        if (!QFileInfo(url).isFile())
            co_return std::pair<QString, QString>{QString(), QStringLiteral("本地文件不存在")};
        co_return std::pair<QString, QString>{url, QString()};
    }
    std::pair<QString, QString> answer;
    // A failed download becomes a text instead of an exception, so `_saveVideo` carries on to its
    // end, where it shows the message and frees the save button.
    try {
        answer.first = co_await MediaFileCache::instance().getOrDownload(url);
    } catch (const std::exception &e) {
        answer.second = QStringLiteral("保存失败: ") + errorMessage(e);
    }
    co_return answer;
}

} // namespace

QCoro::Task<> VideoPlayerPage::_saveVideo(bool desktop)
{
    QPointer<VideoPlayerPage> self(this);
    // Copied before the first suspension: after it the page may be destroyed, and `_url` and
    // `_ownFile` with it.
    const QString url = _url;
    const bool own = _ownFile;
    const auto started = [self] {
        if (self)
            self->_setSaving(true);
    };
    QString toast;
    if (desktop) {
        const MediaSaveSource named{own ? MediaSaveSource::Kind::ownFile : MediaSaveSource::Kind::web, url};
        const QString name =
            MediaSaver::proposedName(named, QStringLiteral("video_"), QStringLiteral(".mp4"), Clock::current().nowMs());
        const QString title = QStringLiteral("选择保存位置");
        const QString chosen = co_await SavePathDialog::ask(this, title, name);
        // An empty path means no place was chosen. The toast then stays empty, and the save ends
        // without a message and without downloading anything.
        if (!chosen.isEmpty()) {
            started();
            const std::pair<QString, QString> file = co_await videoFile(url, own);
            if (file.first.isEmpty()) {
                toast = file.second;
            } else {
                const QString error = co_await MediaSaver::copyFile(file.first, chosen);
                toast = error.isEmpty() ? QStringLiteral("保存成功") : QStringLiteral("保存失败: ") + error;
            }
        }
    } else {
        // Permission comes before the download, so a refusal costs no traffic.
        const bool allowed = co_await MediaPermissions::ensureGalleryAccess();
        if (!allowed) {
            toast = QStringLiteral("没有保存视频的权限");
        } else {
            started();
            const std::pair<QString, QString> file = co_await videoFile(url, own);
            if (file.first.isEmpty()) {
                toast = file.second;
            } else {
                const PhotoGallery::Result saved = co_await PhotoGallery::saveVideo(file.first);
                toast = saved.isSuccess ? QStringLiteral("保存成功") : QStringLiteral("保存失败");
            }
        }
    }
    if (!toast.isEmpty())
        ToastUtil::show(toast);
    // The toast above is shown whether or not the page still exists; only the marks below need it
    // alive.
    if (!self)
        co_return;
    self->_setSaving(false);
    self->_saveRunning = false;
}

void VideoPlayerPage::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return QWidget::mouseReleaseEvent(event);
    // Qt reports a double click as press, release, double click, release. The first release starts
    // the timer, the double click stops it and sets this flag, and the last release is used up
    // here. Otherwise that release would count as a new tap and undo the toggle.
    if (_afterDoubleTap) {
        _afterDoubleTap = false;
        return;
    }
    _tapTimer->start();
}

void VideoPlayerPage::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    _tapTimer->stop();
    _afterDoubleTap = true;
    togglePlayPause();
}

void VideoPlayerPage::keyPressEvent(QKeyEvent *event)
{
    // Holding Space toggles once instead of flickering between play and pause.
    if (event->isAutoRepeat()) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Space)
        togglePlayPause();
    else if (event->key() == Qt::Key_Escape)
        _leaveViewer();
    else
        return QWidget::keyPressEvent(event);
    event->accept();
}

void VideoPlayerPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QSize s = _loading->sizeHint();
    _loading->setGeometry(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
    _centre->move((width() - kCentre) / 2, (height() - kCentre) / 2);
    // The strip spans the full width, and its buttons are placed in its own coordinates, hence y =
    // 0 for both. At a width of 640 the save button starts at 584.
    _top->setGeometry(0, 10, width(), kTopButton);
    _leave->move(16, 0);
    if (_save)
        _save->move(width() - 16 - kTopButton, 0);
    // The bar's height comes from its layout, so adding a row to it needs no change here.
    const int barHeight = _bottom->sizeHint().height();
    _bottom->setGeometry(0, height() - barHeight, width(), barHeight);
    _refresh();
}

void VideoPlayerPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Space and Escape reach the page only while it has the focus, and its buttons and slider
    // refuse it.
    setFocus(Qt::OtherFocusReason);
    _refresh();
}

void VideoPlayerPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The whole area is painted black first because the page is marked opaque and Qt does not
    // clear it; this also gives the bars beside the picture.
    p.fillRect(rect(), Qt::black);
    if (_hasError) {
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("视频加载失败"));
        return;
    }
    if (_initialized && !_frame.isNull() && _frames > 0)
        p.drawImage(VideoPlayerRules::videoRect(size(), _player.videoSize()), _frame);
}

void registerVideoPlayerRoute(PageRegistry &registry)
{
    registry.setPageFactory(QStringLiteral("/video_player"),
                            [](const RouteArgs &args, const PageNavigation &navigation) -> QWidget * {
                                // `ownFiles` must contain the very string passed as `url`, or a
                                // local video is refused and the page shows its error text.
                                return new VideoPlayerPage(args.value(QStringLiteral("url")).toString(),
                                                           args.value(QStringLiteral("canSave")).toBool(),
                                                           args.value(QStringLiteral("ownFiles")).toStringList(),
                                                           navigation);
                            });
}
