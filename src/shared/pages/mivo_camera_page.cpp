/*
 * Runs a full-screen camera page: a tap on the shutter takes a picture, a hold records video, and
 * the result is shown for the user to keep or discard. The shutter only reports gestures through
 * callbacks; the page turns them into coroutines that await the camera backend. The page can be
 * destroyed during a wait, so coroutines that use members afterwards hold a QPointer and check it
 * first. Start and stop share _recordingRequested, which lets a start still under way notice that
 * the finger has already been lifted.
 */
#include "shared/pages/mivo_camera_page.h"

#include "core/common/async.h"
#include "core/common/clock.h"
#include "core/common/debug_print.h"
#include "core/common/toast_util.h"
#include "core/network/api_exception.h"
#include "core/theme/app_themes.h"
#include "shared/pages/camera_round_button.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <functional>

using namespace std::chrono_literals;

// The shutter: a tap, or a hold with its vertical finger positions.
class CameraShutter final : public QWidget {
public:
    // The callbacks may stay empty. The doubles are vertical positions in global coordinates,
    // which grow downwards and stay comparable when the finger leaves the widget.
    std::function<void()> onTap;
    std::function<void(double)> onHoldStart;
    std::function<void(double)> onHoldMove;
    std::function<void()> onHoldEnd;
    // Share of the ring drawn while recording, from 0 to 1. The page writes this and recording
    // directly, so it must call update() itself.
    double progress = 0.0;
    bool recording = false;

    explicit CameraShutter(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("cameraShutter"));
        setFixedSize(96, 96);
    }

protected:
    // A press starts as a possible tap. Once the 400 ms timer fires, _longPress is empty and
    // _holding is set, and the move and release handlers go by those two.
    void mousePressEvent(QMouseEvent *event) override
    {
        _pressY = event->globalPosition().y();
        _holding = false;
        _longPress = Clock::current().singleShot(std::chrono::milliseconds(kHoldMs), [this]() {
            _longPress.reset();
            _holding = true;
            // Passes the position of the press, not the current one, so movement during the 400 ms
            // still counts towards the zoom.
            if (onHoldStart)
                onHoldStart(_pressY);
        });
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (_holding && onHoldMove)
            onHoldMove(event->globalPosition().y());
    }
    void mouseReleaseEvent(QMouseEvent *) override
    {
        // A timer still pending means the hold never began: a release after 250 ms is a tap, one
        // after 600 ms ends a hold.
        if (_longPress) {
            _longPress.reset();
            if (onTap)
                onTap();
        } else if (_holding) {
            _holding = false;
            if (onHoldEnd)
                onHoldEnd();
        }
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The margin turns the 96 px widget into an 88 px square and leaves room for the 6 px pen,
        // which reaches 3 px beyond the outline. The ring is 88 px wide while recording and 70.4
        // px otherwise.
        const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
        const double ring = recording ? 1.0 : 0.8;
        const QRectF outer(r.center() - QPointF(r.width() * ring / 2, r.height() * ring / 2),
                           QSizeF(r.width() * ring, r.height() * ring));
        p.setPen(QPen(QColor(255, 255, 255, 200), 6));
        p.drawEllipse(outer);
        if (recording) {
            p.setPen(QPen(themeOf(this).captureColor, 6, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. 90 * 16
            // starts at the top and the minus sign runs clockwise: a progress of 0.25 gives -1440,
            // a quarter turn ending at three o'clock.
            p.drawArc(outer, 90 * 16, -int(progress * 360 * 16));
        }
        const double dot = recording ? 0.3 : 0.6;
        p.setPen(Qt::NoPen);
        p.setBrush(recording ? themeOf(this).dangerColor : QColor(Qt::white));
        p.drawEllipse(QRectF(r.center() - QPointF(r.width() * dot / 2, r.height() * dot / 2),
                             QSizeF(r.width() * dot, r.height() * dot)));
    }

private:
    static constexpr int kHoldMs = 400;
    std::unique_ptr<ClockTimer> _longPress;
    double _pressY = 0.0;
    bool _holding = false;
};

namespace {

// Awaits one camera call; a failure is only logged, so the caller just stops.
template<typename Call>
QCoro::Task<bool> loggedCall(Call call, QString what)
{
    try {
        // The callable was taken by value, so its captures live in this coroutine's frame across
        // the wait. Calling it inside the try also catches what it throws before it returns a
        // task.
        auto task = call();
        co_await std::move(task);
    } catch (const std::exception &e) {
        debugLog(QStringLiteral("MivoCameraPage"), what + errorMessage(e));
        co_return false;
    }
    co_return true;
}

} // namespace

// A null backend is replaced by a MultimediaCameraBackend. Either one becomes a child of the page,
// so a backend passed in is owned, and deleted, by the page.
MivoCameraPage::MivoCameraPage(PageNavigation navigation, CameraBackend *backend, QWidget *parent)
    : QWidget(parent)
    , _nav(std::move(navigation))
    , _backend(backend ? backend : new MultimediaCameraBackend)
{
    _backend->setParent(this);
    connect(_backend, &CameraBackend::liveFrame, this, [this](const QImage &frame) {
        _live = frame;
        update();
    });
    connect(_backend, &CameraBackend::previewFrame, this, [this](const QImage &frame) {
        _preview = frame;
        update();
    });

    // The animation only moves the shutter's ring; the recording limit is enforced separately by
    // onTick().
    _progress.setStartValue(0.0);
    _progress.setEndValue(1.0);
    _progress.setDuration(kMaxSeconds * 1000);
    connect(&_progress, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _shutter->progress = v.toDouble();
        _shutter->update();
    });

    auto *layout = new QVBoxLayout(this);
    _topRow = new QWidget(this);
    auto *top = new QHBoxLayout(_topRow);
    auto *close = cameraRoundButton(QStringLiteral("cameraClose"), QStringLiteral("close"),
                                    QStringLiteral("关闭"), _topRow);
    connect(close, &QToolButton::clicked, this, [this]() { _close(); });
    _flashButton = cameraRoundButton(QStringLiteral("cameraFlash"), QStringLiteral("flash_auto"),
                                     QStringLiteral("闪光灯"), _topRow);
    connect(_flashButton, &QToolButton::clicked, this,
            [this]() { runDetached(toggleFlash(), QStringLiteral("MivoCameraPage.toggleFlash")); });
    _switchButton = cameraRoundButton(QStringLiteral("cameraSwitch"), QStringLiteral("cameraswitch"),
                                      QStringLiteral("切换摄像头"), _topRow);
    connect(_switchButton, &QToolButton::clicked, this,
            [this]() { runDetached(switchCamera(), QStringLiteral("MivoCameraPage.switchCamera")); });
    top->addWidget(close);
    top->addStretch(1);
    top->addWidget(_flashButton);
    top->addWidget(_switchButton);
    layout->addWidget(_topRow);
    layout->addStretch(1);

    _hint = new QLabel(QStringLiteral("轻触拍照，长按摄像 (向上滑动可缩放)"), this);
    _hint->setAlignment(Qt::AlignCenter);
    _hint->setStyleSheet(QStringLiteral("color: white;"));
    layout->addWidget(_hint);
    _shutter = new CameraShutter(this);
    _shutter->onTap = [this]() { runDetached(takePicture(), QStringLiteral("MivoCameraPage.takePicture")); };
    _shutter->onHoldStart = [this](double y) {
        runDetached(startVideoRecording(y), QStringLiteral("MivoCameraPage.startVideoRecording"));
    };
    _shutter->onHoldMove = [this](double y) { handleZoom(y); };
    _shutter->onHoldEnd = [this]() {
        runDetached(stopVideoRecording(), QStringLiteral("MivoCameraPage.stopVideoRecording"));
    };
    layout->addWidget(_shutter, 0, Qt::AlignHCenter);

    _previewRow = new QWidget(this);
    auto *previewLayout = new QHBoxLayout(_previewRow);
    auto *discard = cameraRoundButton(QStringLiteral("cameraDiscard"), QStringLiteral("close"),
                                      QStringLiteral("重拍"), _previewRow);
    connect(discard, &QToolButton::clicked, this, &MivoCameraPage::discardPreview);
    auto *confirm = cameraRoundButton(QStringLiteral("cameraConfirm"), QStringLiteral("check"),
                                      QStringLiteral("使用"), _previewRow);
    connect(confirm, &QToolButton::clicked, this, &MivoCameraPage::confirmCapture);
    previewLayout->addStretch(1);
    previewLayout->addWidget(discard);
    previewLayout->addStretch(2);
    previewLayout->addWidget(confirm);
    previewLayout->addStretch(1);
    layout->addWidget(_previewRow);
    layout->addSpacing(32);

    // Has to follow the creation of the widgets, which it uses without null checks. Starting the
    // camera comes last because that coroutine can refresh the controls or close the page too.
    _refreshControls();
    runDetached(initPermissionsAndCamera(), QStringLiteral("MivoCameraPage.initPermissionsAndCamera"));
}

MivoCameraPage::~MivoCameraPage()
{
    // The timer and the animation call back into the page, so they stop first. The backend can
    // still be used here, because QObject deletes children only after this body has run.
    _tick.reset();
    _progress.stop();
    _backend->releaseClip();
    _backend->release();
}

bool MivoCameraPage::hasSwitchButton() const
{
    return _cameras.size() > 1;
}

void MivoCameraPage::_close(const QVariant &result)
{
    // Several paths can ask to close, such as two quick clicks or a failed start after the user
    // has left; only the first one pops.
    if (_closed)
        return;
    _closed = true;
    if (_nav.pop)
        _nav.pop(result);
}

// Derives the controls from the page's state and keeps nothing of its own, so call it after
// changing _initialised, _recording, _flashMode or what is being previewed.
void MivoCameraPage::_refreshControls()
{
    const bool live = !isPreviewing();
    // Close, flash and switch vanish together while a recording runs or a camera is being opened.
    _topRow->setVisible(live && _initialised && !_recording);
    _switchButton->setVisible(hasSwitchButton());
    const bool always = _flashMode == CameraBackend::FlashMode::always;
    const bool off = _flashMode == CameraBackend::FlashMode::off;
    _flashButton->setIcon(AppIcon::icon(always ? QStringLiteral("flash_on")
                                        : off  ? QStringLiteral("flash_off")
                                               : QStringLiteral("flash_auto"),
                                        24, Qt::white));
    _flashButton->setToolTip(always ? QStringLiteral("闪光灯：开")
                             : off  ? QStringLiteral("闪光灯：关")
                                    : QStringLiteral("闪光灯：自动"));
    _hint->setVisible(live && !_recording);
    _shutter->setVisible(live);
    _shutter->recording = _recording;
    _shutter->update();
    _previewRow->setVisible(!live);
    update();
}

QCoro::Task<> MivoCameraPage::initPermissionsAndCamera()
{
    QPointer<MivoCameraPage> guard(this);
    auto permission = _backend->requestPermissions();
    const bool granted = co_await std::move(permission);
    if (!guard)
        co_return;
    if (!granted) {
        ToastUtil::show(QStringLiteral("拍摄功能需要相机和麦克风权限"));
        _close();
        co_return;
    }
    try {
        // An exception from listing the cameras closes the page through the catch below. A failed
        // open does not get there: loggedCall() turns it into false, and the page stays up.
        _cameras = _backend->cameras();
        if (_cameras.isEmpty()) {
            ToastUtil::show(QStringLiteral("未检测到摄像头"));
            _close();
            co_return;
        }
        auto open = _initCameraController();
        co_await std::move(open);
    } catch (const std::exception &e) {
        if (!guard)
            co_return;
        ToastUtil::show(QStringLiteral("初始化相机失败: ") + errorMessage(e));
        _close();
        co_return;
    }
    if (guard)
        emit settled();
}

QCoro::Task<> MivoCameraPage::_initCameraController()
{
    QPointer<MivoCameraPage> guard(this);
    // On failure the spinner stays; the user can close the page.
    const bool opened = co_await loggedCall([this]() { return _backend->open(_cameraIndex); },
                                            QStringLiteral("camera init failed: "));
    if (!opened || !guard)
        co_return;
    // The limits are read after each successful open, since another camera can have another range;
    // handleZoom() clamps to them. Setting _initialised then lets pictures, recording and flash
    // changes through.
    _minZoom = _backend->minZoom();
    _maxZoom = _backend->maxZoom();
    _initialised = true;
    _refreshControls();
}

QCoro::Task<> MivoCameraPage::takePicture()
{
    // Ignores a tap while no camera is ready or a recording is running.
    if (!_initialised || _recording)
        co_return;
    QPointer<MivoCameraPage> guard(this);
    try {
        auto task = _backend->takePicture();
        const QString file = co_await std::move(task);
        if (!guard)
            co_return;
        _capturedFile = file;
        _capturedIsVideo = false;
        // A picture is loaded once from its file. For a clip nothing is loaded here; its frames
        // arrive in the same _preview through the previewFrame signal.
        _preview = QImage(file);
        _refreshControls();
    } catch (const std::exception &e) {
        if (guard)
            ToastUtil::show(QStringLiteral("拍照失败: ") + errorMessage(e));
    }
    if (guard)
        emit settled();
}

QCoro::Task<> MivoCameraPage::startVideoRecording(double fingerY)
{
    // handleZoom() measures from these two values, so each slide continues from the zoom in force
    // when the hold began.
    _holdStartY = fingerY;
    _holdStartZoom = _zoom;
    if (!_initialised || _recordingRequested) {
        debugLog(QStringLiteral("MivoCameraPage"), QStringLiteral("recording refused"));
        co_return;
    }
    QPointer<MivoCameraPage> guard(this);
    // Both flags go up before the wait, so the controls change at once and a second start is
    // refused. stopVideoRecording() may clear them during the wait, which is what the check after
    // it looks for.
    _recordingRequested = true;
    _recording = true;
    _refreshControls();
    try {
        auto task = _backend->startRecording();
        co_await std::move(task);
    } catch (const std::exception &e) {
        if (!guard)
            co_return;
        ToastUtil::show(QStringLiteral("启动录像失败: ") + errorMessage(e));
        // Both flags are rolled back; with _recordingRequested left set, later holds would be
        // refused.
        _recording = false;
        _recordingRequested = false;
        _refreshControls();
        emit settled();
        co_return;
    }
    if (!guard)
        co_return;
    // A release during the wait cleared the flag. If the backend was not recording yet,
    // stopVideoRecording() returned without stopping it, so the stop is made here, after a
    // second's pause, and the clip is discarded.
    if (!_recordingRequested) {
        // The finger was lifted while the camera was still starting.
        co_await Clock::current().sleep(1s);
        if (!guard)
            co_return;
        auto stop = _executeStopRecording(true);
        co_await std::move(stop);
        if (guard)
            emit settled();
        co_return;
    }
    _progress.stop();
    _progress.start();
    // Counting starts once the camera runs, so a slow start does not eat into the longest clip.
    _elapsed = 0;
    _tick = Clock::current().repeating(std::chrono::milliseconds(kTickMs), [this]() { onTick(); });
    emit settled();
}

void MivoCameraPage::onTick()
{
    _elapsed += kTickMs;
    // Ends the clip at the limit with the finger still down. The release that follows finds
    // _recordingRequested cleared and does nothing.
    if (_elapsed >= kMaxSeconds * 1000)
        runDetached(stopVideoRecording(), QStringLiteral("MivoCameraPage.stopVideoRecording"));
}

QCoro::Task<> MivoCameraPage::stopVideoRecording()
{
    if (!_initialised || !_recordingRequested)
        co_return;
    QPointer<MivoCameraPage> guard(this);
    // Everything up to the first wait runs in one go, so the tick cannot fire again and a second
    // stop is turned away by the cleared flag.
    _tick.reset();
    _progress.stop();
    _recordingRequested = false;
    _recording = false;
    _refreshControls();
    // Still starting: the start finishes the job.
    if (!_backend->isRecording())
        co_return;
    // A clip shorter than kMinClipMs is still stopped, only later, and then thrown away. If 300 ms
    // were counted and that is too short, the wait is 1100 - 300 = 800 ms.
    if (_elapsed >= kMinClipMs) {
        auto stop = _executeStopRecording(false);
        co_await std::move(stop);
    } else {
        // Never stop the camera sooner than about 1.1 s after it started.
        co_await Clock::current().sleep(std::chrono::milliseconds(1100 - _elapsed));
        if (!guard)
            co_return;
        auto stop = _executeStopRecording(true);
        co_await std::move(stop);
    }
    if (guard)
        emit settled();
}

QCoro::Task<> MivoCameraPage::_executeStopRecording(bool discard)
{
    // Both the start and the stop can arrive here for one recording; whichever finds it already
    // ended does nothing.
    if (!_backend->isRecording())
        co_return;
    QPointer<MivoCameraPage> guard(this);
    try {
        auto task = _backend->stopRecording();
        const QString file = co_await std::move(task);
        // This branch uses no member of the page, so it runs ahead of the guard and removes the
        // short clip even when the page is gone.
        if (discard) {
            if (QFile::exists(file))
                QFile::remove(file);
            ToastUtil::show(QStringLiteral("录制时间太短"));
            co_return;
        }
        if (!guard)
            co_return;
        _backend->playClip(file);
        _capturedFile = file;
        _capturedIsVideo = true;
        _refreshControls();
    } catch (const std::exception &e) {
        debugLog(QStringLiteral("MivoCameraPage"), QStringLiteral("stop failed: ") + errorMessage(e));
        // For a clip that was to be discarded anyway, a failed stop is only logged.
        if (!discard && guard)
            ToastUtil::show(QStringLiteral("保存录像失败: ") + errorMessage(e));
    }
}

void MivoCameraPage::handleZoom(double fingerY)
{
    if (!_recording || !_backend->isRecording())
        return;
    // Global y shrinks upwards, so sliding up zooms in, and kZoomSlidePx of travel covers the
    // whole range. With limits 1 to 5 and a start at 1, half that distance gives 1 + 0.5 * 4 = 3.
    const double next = std::clamp(_holdStartZoom + (_holdStartY - fingerY) / kZoomSlidePx * (_maxZoom - _minZoom),
                                   _minZoom, _maxZoom);
    // Spares the backend repeated calls, for instance while the finger slides on past the end of
    // the range.
    if (next == _zoom)
        return;
    _zoom = next;
    _backend->setZoom(next);
}

QCoro::Task<> MivoCameraPage::toggleFlash()
{
    if (!_initialised)
        co_return;
    QPointer<MivoCameraPage> guard(this);
    using F = CameraBackend::FlashMode;
    // Cycles off, always on, automatic, then off again. _flashMode changes only after the backend
    // has accepted the mode, so a failed call leaves icon and tooltip as they were.
    const F next = _flashMode == F::off ? F::always : _flashMode == F::always ? F::autoFlash : F::off;
    const bool set = co_await loggedCall([this, next]() { return _backend->setFlashMode(next); },
                                         QStringLiteral("flash failed: "));
    if (!set || !guard)
        co_return;
    _flashMode = next;
    ToastUtil::show(next == F::always      ? QStringLiteral("闪光灯已开启")
                    : next == F::autoFlash ? QStringLiteral("自动闪光灯")
                                           : QStringLiteral("闪光灯已关闭"));
    _refreshControls();
}

QCoro::Task<> MivoCameraPage::switchCamera()
{
    if (_cameras.size() <= 1)
        co_return;
    // Wraps round after the last camera: with two of them, index 1 leads to (1 + 1) % 2 = 0.
    _cameraIndex = (_cameraIndex + 1) % int(_cameras.size());
    // Blocks pictures, recording and flash changes until the new camera is open;
    // _initCameraController() sets it again only on success.
    _initialised = false;
    _refreshControls();
    auto open = _initCameraController();
    co_await std::move(open);
}

void MivoCameraPage::confirmCapture()
{
    if (_capturedFile.isEmpty())
        return;
    // Playback is paused but the file is kept, because its path is the result handed to whoever
    // opened the page.
    if (_capturedIsVideo)
        _backend->pauseClip();
    QVariantMap result;
    result.insert(QStringLiteral("path"), _capturedFile);
    result.insert(QStringLiteral("type"), _capturedIsVideo ? QStringLiteral("video") : QStringLiteral("image"));
    _close(result);
}

void MivoCameraPage::discardPreview()
{
    // The clip is released before its file is removed, as some platforms refuse to delete a file
    // that is still open.
    if (_capturedIsVideo)
        _backend->releaseClip();
    if (!_capturedFile.isEmpty() && QFile::exists(_capturedFile))
        QFile::remove(_capturedFile);
    _capturedFile.clear();
    _capturedIsVideo = false;
    _preview = QImage();
    // The field and the backend are reset together. handleZoom() skips values equal to _zoom, so
    // if the two differed, a needed zoom change could be dropped.
    _zoom = 1.0;
    _backend->setZoom(1.0);
    _refreshControls();
}

void MivoCameraPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const QImage &shown = isPreviewing() ? _preview : _live;
    if (!shown.isNull()) {
        // Scales the picture to fit and centres it on black: a 1600x1200 image in an 800x800 page
        // becomes 800x600, drawn 100 px from the top.
        const QSize fitted = shown.size().scaled(size(), Qt::KeepAspectRatio);
        p.drawImage(QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted), shown);
    } else if (!_initialised || isPreviewing()) {
        // With no image to show, a three-quarter circle stands in while the camera opens or a
        // preview has yet to deliver its first frame. An open camera without a frame leaves the
        // page black.
        p.setPen(QPen(Qt::white, 3));
        p.drawArc(QRect(width() / 2 - 16, height() / 2 - 16, 32, 32), 0, 270 * 16);
    }
}
