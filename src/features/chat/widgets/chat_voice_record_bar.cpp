/*
 * Turns a mouse press on a bar into a voice recording and hands the finished file to the send
 * callback. A press starts a coroutine that checks for a running call and the permission, starts
 * the recorder and then two timers, one counting seconds and one sampling the level for the
 * floating box. While recording, a release, a lost grab, hiding and the length limit lead to
 * _stopRecording, which sends or deletes the file. _pressed follows the finger and _recording the
 * recorder; starting takes time, so the finger may be up before recording begins.
 */
#include "features/chat/widgets/chat_voice_record_bar.h"

#include "core/common/async.h"
#include "core/common/clock.h"
#include "core/common/toast_util.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/call/providers/call_activity.h"
#include "features/chat/services/voice_recorder.h"
#include "features/chat/widgets/voice_wave_painter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

const QColor kCancelRed(0xFFE54D42);

// The function-local static is built on first use, so one override serves every bar whatever the
// order of static initialisation.
ChatVoiceRecordBar::PermissionRequest &permissionRequest()
{
    static ChatVoiceRecordBar::PermissionRequest request;
    return request;
}

QCoro::Task<bool> askForMicrophone()
{
    // An empty std::function tests false, so without an override the microphone counts as granted
    // at once.
    if (const ChatVoiceRecordBar::PermissionRequest &request = permissionRequest())
        co_return co_await request();
    co_return true;
}

// A desktop has no haptic motor; kept as the places the feedback belongs.
void mediumImpact() {}
void selectionClick() {}

void removeFile(const QString &path)
{
    // A discard can come when the recorder has written nothing, so a missing file is not an error.
    if (!path.isEmpty() && QFileInfo::exists(path))
        QFile::remove(path);
}

// The floating box: the meter, or the red cancel hint.
class RecordIndicator final : public QWidget {
public:
    explicit RecordIndicator(QWidget *window)
        : QWidget(window)
    {
        setObjectName(QStringLiteral("voiceRecordIndicator"));
        // The box lies over the middle of the window, so mouse events must pass through to what is
        // beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(140, 90);
        meter = new VoiceWavePainter(this);
        meter->move((width() - meter->width()) / 2, (height() - meter->height()) / 2);
    }

    void setCancel(bool on)
    {
        if (cancel == on)
            return;
        cancel = on;
        // The meter is a child widget drawn over this one, so it gives way while the hint is
        // painted.
        meter->setVisible(!on);
        update();
    }

    VoiceWavePainter *meter;
    bool cancel = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 16, 16);
        QColor fill = cancel ? kCancelRed : QColor(Qt::black);
        fill.setAlphaF(cancel ? 0.92 : 0.8);
        p.fillPath(box, fill);
        if (!cancel)
            return;
        QFont f = font();
        f.setPixelSize(12);
        f.setWeight(QFont::DemiBold);
        const int textH = QFontMetrics(f).height();
        // Icon, gap and text are centred as one block: a text height of 16 makes it 54 high, so it
        // starts at (90 - 54) / 2 = 18.
        const int top = (height() - (32 + 6 + textH)) / 2;
        AppIcon::paint(p, QStringLiteral("undo"), QRectF((width() - 32) / 2.0, top, 32, 32), Qt::white);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRect(0, top + 32 + 6, width(), textH), Qt::AlignCenter, QStringLiteral("松开取消"));
    }
};

} // namespace

ChatVoiceRecordBar::ChatVoiceRecordBar(OnSend onSend, QWidget *parent)
    : QWidget(parent)
    , _onSend(std::move(onSend))
    , _recorder(std::make_unique<VoiceRecorder>())
    , _level(VoiceRecorder::kSilenceDbfs)
{
    setObjectName(QStringLiteral("chatVoiceRecordBar"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

ChatVoiceRecordBar::~ChatVoiceRecordBar()
{
    // The timers go first because their callbacks use this bar and its recorder.
    _ticker.reset();
    _levelTimer.reset();
    _hideOverlay();
    // A recording cut off by leaving voice mode is not sent; its file goes too.
    if (_recording) {
        // The recorder goes before the file, so the file is not deleted under a live recorder.
        _recorder.reset();
        removeFile(_filePath);
    }
}

void ChatVoiceRecordBar::setPermissionRequest(PermissionRequest request)
{
    permissionRequest() = std::move(request);
}

QString ChatVoiceRecordBar::label() const
{
    if (!_recording)
        return QStringLiteral("按住说话");
    return _inCancelZone ? QStringLiteral("松开手指，取消发送") : QStringLiteral("松开 结束");
}

void ChatVoiceRecordBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppTheme &theme = themeOf(this);
    const bool dark = isDarkMode(this);
    // The pen is centred on the path; half a pixel on each side keeps a border of width 1 inside
    // the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, kHeight / 2.0, kHeight / 2.0);
    QColor fill = dark ? QColor(0xFF2A2C3A) : QColor(0xFFF2F3F5);
    QColor border = dark ? QColor(0xFF4A4D5E) : QColor(0xFFD5D7DD);
    qreal borderWidth = 0.5;
    if (_recording) {
        fill = dark ? fill.lighter(140) : fill.darker(112);
        border = _inCancelZone ? kCancelRed : theme.primaryColor;
        borderWidth = 1;
    }
    p.fillPath(path, fill);
    p.setPen(QPen(border, borderWidth));
    p.drawPath(path);
    QFont f = font();
    f.setPixelSize(14);
    f.setBold(true);
    p.setFont(f);
    p.setPen(_recording && _inCancelZone ? kCancelRed : (dark ? QColor(Qt::white) : QColor(0xFF222438)));
    p.drawText(rect(), Qt::AlignCenter, label());
}

void ChatVoiceRecordBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    event->accept();
    // The coroutine can outlive this handler and its event, so it gets the position by value.
    runDetached(_startRecording(event->globalPosition().toPoint()), QStringLiteral("voice recording start"));
}

void ChatVoiceRecordBar::mouseMoveEvent(QMouseEvent *event)
{
    _onPointerMove(event->globalPosition().toPoint());
}

void ChatVoiceRecordBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    _onPointerUpOrCancel();
}

bool ChatVoiceRecordBar::event(QEvent *event)
{
    // The pointer taken away (a popup, the window losing the grab) ends the press like a release.
    if (event->type() == QEvent::UngrabMouse && (_pressed || _recording))
        _onPointerUpOrCancel();
    return QWidget::event(event);
}

void ChatVoiceRecordBar::hideEvent(QHideEvent *event)
{
    // Leaving voice mode or the screen ends a press without sending.
    _pressed = false;
    if (_recording)
        runDetached(_stopRecording(false), QStringLiteral("voice recording stop"));
    QWidget::hideEvent(event);
}

QCoro::Task<> ChatVoiceRecordBar::_startRecording(QPoint globalPos)
{
    // _starting covers the whole asynchronous start, so a second press during a wait cannot launch
    // another recording. Each later exit taken while the bar still exists clears it again.
    if (_starting || _recording)
        co_return;
    _starting = true;
    if (CallActivity::instance().isBusy()) {
        ToastUtil::show(QStringLiteral("通话中，无法发送语音消息"));
        _starting = false;
        co_return;
    }
    _pressPosition = globalPos;
    _pressed = true;
    // The bar can be destroyed during the permission wait, so self is checked before a member is
    // read again.
    QPointer<ChatVoiceRecordBar> self(this);
    const bool granted = co_await askForMicrophone();
    if (!self)
        co_return;
    if (!granted) {
        ToastUtil::show(QStringLiteral("请开启麦克风权限以发送语音消息"));
        _pressed = false;
        _starting = false;
        co_return;
    }
    // Released or hidden during the permission wait: the recorder has not started, so there is no
    // file to remove.
    if (!_pressed) {
        _starting = false;
        co_return;
    }
    try {
        // The millisecond stamp keeps successive recordings apart: at 5000 ms the file is
        // voice_5000.m4a.
        _filePath = QDir::tempPath() + QStringLiteral("/voice_") + QString::number(Clock::current().nowMs())
                    + QStringLiteral(".m4a");
        co_await _recorder->start(_filePath);
        if (!self)
            co_return;
        if (!_pressed) {
            // Released while the recorder started: nothing is sent.
            const std::optional<QString> written = co_await _recorder->stop();
            removeFile(written.value_or(_filePath));
            if (self)
                _starting = false;
            co_return;
        }
        mediumImpact();
        // Set only after the recorder has started and the press has been found to still hold. What
        // the previous recording left behind is reset before the repaint and the overlay read it.
        _recording = true;
        _inCancelZone = false;
        _seconds = 0;
        _level = VoiceRecorder::kSilenceDbfs;
        update();
        _showOverlay();
        _ticker = Clock::current().repeating(1s, [this]() { _onTick(); });
        // The meter needs a faster pace than the one-second ticker, so it samples ten times a
        // second on its own timer.
        _levelTimer = Clock::current().repeating(100ms, [this]() {
            _level = _recorder->takeLevel();
            _updateOverlay();
        });
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        // Back to the idle state, then on to the line that clears _starting, so the next press can
        // try again.
        _pressed = false;
        _recording = false;
        _ticker.reset();
        _levelTimer.reset();
        _hideOverlay();
        update();
        ToastUtil::show(QStringLiteral("开始录音失败: ") + QString::fromUtf8(e.what()));
    }
    _starting = false;
}

void ChatVoiceRecordBar::_onTick()
{
    ++_seconds;
    _updateOverlay();
    // Reached on the 59th tick. The second argument makes the stop send even when the pointer is
    // in the cancel zone.
    if (_seconds >= kMaxSeconds) {
        ToastUtil::show(QStringLiteral("录音已达上限，已自动发送"));
        runDetached(_stopRecording(true, true), QStringLiteral("voice recording stop"));
    }
}

void ChatVoiceRecordBar::_onPointerMove(QPoint globalPos)
{
    if (!_recording && !_pressed)
        return;
    // Screen y grows downwards, so sliding up is negative: for a press at 500, 440 is still
    // outside the zone and 439 is inside.
    const bool inZone = globalPos.y() - _pressPosition.y() < -kCancelDistance;
    if (inZone == _inCancelZone)
        return;
    _inCancelZone = inZone;
    selectionClick();
    update();
    _updateOverlay();
}

void ChatVoiceRecordBar::_onPointerUpOrCancel()
{
    _pressed = false;
    // A release inside the cancel zone stops without sending. Before recording has begun, the
    // cleared _pressed alone makes the pending start give up.
    if (_recording)
        runDetached(_stopRecording(!_inCancelZone), QStringLiteral("voice recording stop"));
}

QCoro::Task<> ChatVoiceRecordBar::_stopRecording(bool send, bool limitReached)
{
    // A QCoro task runs at once up to its first wait, so timers, box and _recording are settled
    // before the caller goes on. A second stop, such as a lost grab following a release, then
    // finds _recording false and leaves the file alone.
    _ticker.reset();
    _levelTimer.reset();
    _hideOverlay();
    if (!_recording) {
        _pressed = false;
        co_return;
    }
    _recording = false;
    // The decision, the length and the path are copied before the wait: while the recorder stops,
    // the bar may be destroyed or a new press may overwrite its fields.
    const bool discard = !send || (_inCancelZone && !limitReached);
    const int seconds = _seconds;
    const QString started = _filePath;
    _inCancelZone = false;
    update();
    QPointer<ChatVoiceRecordBar> self(this);
    try {
        const std::optional<QString> path = co_await _recorder->stop();
        if (discard) {
            // When the recorder reports no path, the one it was started with is removed instead.
            removeFile(path.value_or(started));
            co_return;
        }
        // Only full ticks count: a release after 0.9 s has 0 seconds and is dropped, one after 1.9
        // s counts as 1.
        if (seconds < 1) {
            ToastUtil::show(QStringLiteral("说话时间太短"));
            removeFile(path.value_or(started));
            co_return;
        }
        // A file that is not there is never handed on as a voice message.
        if (!path || !QFileInfo::exists(*path))
            throw std::runtime_error("录音文件不存在");
        // Long enough by the clock, yet nearly empty: 199 bytes are removed, 200 are accepted.
        if (QFileInfo(*path).size() < kMinFileBytes) {
            ToastUtil::show(QStringLiteral("说话时间太短或未录入声音"));
            removeFile(*path);
            co_return;
        }
        // _onSend is a member, so once the bar is gone the file has no receiver and is removed.
        if (!self) {
            removeFile(*path);
            co_return;
        }
        // This method does not delete the file after handing it over; from then on it is the
        // receiver's.
        if (_onSend)
            _onSend(*path, seconds);
    } catch (const std::exception &e) {
        ToastUtil::show(QStringLiteral("保存录音失败: ") + QString::fromUtf8(e.what()));
    }
}

void ChatVoiceRecordBar::_showOverlay()
{
    _hideOverlay();
    QWidget *host = window();
    // A bar that is itself the top-level window gets no box, and _updateOverlay then does nothing.
    if (!host || host == this)
        return;
    auto *indicator = new RecordIndicator(host);
    _indicator = indicator;
    _meter = indicator->meter;
    indicator->move((host->width() - indicator->width()) / 2, (host->height() - indicator->height()) / 2);
    indicator->show();
    indicator->raise();
    // Applies the current zone and level at once instead of waiting for the first timer tick.
    _updateOverlay();
}

void ChatVoiceRecordBar::_updateOverlay()
{
    // _indicator is only ever set to a RecordIndicator, so the cast holds. The QPointer turns null
    // if the window deletes the box, which guards _meter too, as the meter is the box's child.
    auto *indicator = static_cast<RecordIndicator *>(_indicator.data());
    if (!indicator)
        return;
    indicator->setCancel(_inCancelZone);
    _meter->setLevel(VoiceWavePainter::levelOf(_level));
}

void ChatVoiceRecordBar::_hideOverlay()
{
    _meter = nullptr;
    // Later: this may run while the window walks its children to hide them.
    if (QWidget *indicator = _indicator.data()) {
        indicator->hide();
        indicator->deleteLater();
    }
    // The old box lives on until the event loop deletes it; dropping the pointer now keeps updates
    // away from it.
    _indicator = nullptr;
}
