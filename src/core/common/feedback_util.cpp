#include "core/common/feedback_util.h"

#include "core/common/clock.h"
#include "core/common/provider_container.h"
#include "core/theme/app_settings_providers.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSoundEffect>
#include <QTextEdit>
#include <QUrl>
#include <QWidget>

#include <cmath>
#include <optional>

namespace {

struct FeedbackState {
    bool haptic = true;
    bool clickSound = true;
    bool messageSound = true;
    std::optional<QPoint> downPos;
    qint64 downTime = 0;
    bool routeInstalled = false;
    qint64 lastMessageTip = 0;
    FeedbackUtil::SoundPlayer player;
    FeedbackUtil::Haptics haptics;
};

FeedbackState &state()
{
    static FeedbackState s;
    return s;
}

qint64 now()
{
    return Clock::current().elapsed().count();
}

void playDefault(FeedbackSound sound)
{
    if (!qApp)
        return;
    // Effects are decoded once; a sound that cannot play is skipped silently.
    static QSoundEffect *click = nullptr;
    static QSoundEffect *alert = nullptr;
    QSoundEffect *&effect = sound == FeedbackSound::click ? click : alert;
    if (!effect) {
        effect = new QSoundEffect(qApp);
        effect->setSource(QUrl(sound == FeedbackSound::click ? QStringLiteral("qrc:/sounds/click.wav")
                                                             : QStringLiteral("qrc:/sounds/alert.wav")));
        effect->setVolume(sound == FeedbackSound::click ? 0.4 : 0.8);
    }
    effect->play();
}

void play(FeedbackSound sound)
{
    if (state().player)
        state().player(sound);
    else
        playDefault(sound);
}

bool isEditable(const QObject *object)
{
    for (const QObject *o = object; o; o = o->parent()) {
        if (qobject_cast<const QLineEdit *>(o) || qobject_cast<const QTextEdit *>(o) || qobject_cast<const QPlainTextEdit *>(o)
            || qobject_cast<const QAbstractSpinBox *>(o))
            return true;
        if (const auto *combo = qobject_cast<const QComboBox *>(o); combo && combo->isEditable())
            return true;
        const QString name = QString::fromLatin1(o->metaObject()->className());
        if (name.contains(QLatin1String("Editable")) || name.contains(QLatin1String("TextField")))
            return true;
        if (o->isWidgetType() && static_cast<const QWidget *>(o)->isWindow())
            break;
    }
    return false;
}

// Sees every pointer event of the application before its receiver does.
class TapRoute final : public QObject {
public:
    using QObject::QObject;

protected:
    // The web engine's own objects pass through here too; that library keeps their type information
    // to itself, which the sanitizer's type check takes for a broken object.
#if defined(__clang__) || defined(__GNUC__)
    __attribute__((no_sanitize("vptr")))
#endif
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The window sees each event before its widgets; the widget delivery
        // names the element under the pointer, which the text-input test needs.
        if (!watched->isWidgetType())
            return false;
        // The second press of a quick double tap arrives as a double-click.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            FeedbackUtil::_pointerDown(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
        } else if (event->type() == QEvent::MouseButtonRelease) {
            FeedbackUtil::_pointerUp(watched, static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
        }
        return false;
    }
};

} // namespace

void FeedbackUtil::init(ProviderContainer *ref)
{
    if (!state().routeInstalled && qApp) {
        qApp->installEventFilter(new TapRoute(qApp));
        state().routeInstalled = true;
    }
    // Mixing with other audio and audio focus are mobile notions; nothing to set here.
    syncFlags(ref);
}

void FeedbackUtil::syncFlags(ProviderContainer *ref)
{
    ProviderContainer *container = ref ? ref : globalProviderContainer();
    if (!container)
        return;
    state().haptic = feedbackVibrationProvider(*container).value();
    state().clickSound = feedbackSoundProvider(*container).value();
    state().messageSound = notificationSoundProvider(*container).value();
}

void FeedbackUtil::triggerTabClick()
{
    if (state().haptic) {
        if (state().haptics)
            state().haptics();
    }
    if (state().clickSound)
        play(FeedbackSound::click);
}

void FeedbackUtil::playMessageTip()
{
    if (!state().messageSound)
        return;
    const qint64 t = now();
    if (state().lastMessageTip != 0 && t - state().lastMessageTip < kMessageTipIntervalMs)
        return;
    state().lastMessageTip = t;
    play(FeedbackSound::alert);
}

void FeedbackUtil::setHapticEnabled(bool on)
{
    state().haptic = on;
}

void FeedbackUtil::setClickSoundEnabled(bool on)
{
    state().clickSound = on;
}

void FeedbackUtil::setMessageSoundEnabled(bool on)
{
    state().messageSound = on;
}

bool FeedbackUtil::hapticEnabled()
{
    return state().haptic;
}

bool FeedbackUtil::clickSoundEnabled()
{
    return state().clickSound;
}

bool FeedbackUtil::messageSoundEnabled()
{
    return state().messageSound;
}

bool FeedbackUtil::isPointerRouteInstalled()
{
    return state().routeInstalled;
}

qint64 FeedbackUtil::lastMessageTipTime()
{
    return state().lastMessageTip;
}

bool FeedbackUtil::isTextInputTap(QObject *receiver, QPoint globalPos)
{
    if (isEditable(QApplication::focusWidget()))
        return true;
    if (receiver && isEditable(receiver))
        return true;
    return isEditable(QApplication::widgetAt(globalPos));
}

void FeedbackUtil::setSoundPlayer(SoundPlayer player)
{
    state().player = std::move(player);
}

void FeedbackUtil::setHaptics(Haptics haptics)
{
    state().haptics = std::move(haptics);
}

void FeedbackUtil::resetState()
{
    FeedbackState &s = state();
    s.haptic = s.clickSound = s.messageSound = true;
    s.downPos.reset();
    s.downTime = 0;
    s.lastMessageTip = 0;
}

void FeedbackUtil::_pointerDown(QPoint globalPos)
{
    state().downPos = globalPos;
    state().downTime = now();
}

void FeedbackUtil::_pointerUp(QObject *receiver, QPoint globalPos)
{
    FeedbackState &s = state();
    if (!s.downPos)
        return;
    const QPoint d = globalPos - *s.downPos;
    const double distance = std::hypot(d.x(), d.y());
    const qint64 held = now() - s.downTime;
    s.downPos.reset();
    if (distance < kTapSlopPx && held < kTapMaxMs && !isTextInputTap(receiver, globalPos))
        triggerTabClick();
}
