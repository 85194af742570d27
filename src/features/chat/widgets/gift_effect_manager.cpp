/*
 * Lays a one-shot animation over a whole window when a message is exactly one of the mapped emoji.
 * triggerGiftEffectForRow asks GiftEffectSeenIds whether the message is new, then on a later
 * event-loop turn GiftEffectManager matches the text and a GiftEffectEntry plays the animation.
 * The entry is a child of the window and runs on two clock timers, one to repaint it and one to
 * remove it. listArrived must have taken a non-empty list first, or no row counts as new.
 */
#include "features/chat/widgets/gift_effect_manager.h"

#include "core/common/clock.h"
#include "core/common/lottie_service.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

constexpr auto kFrameInterval = 16ms;
const char *const kEffectName = "giftEffect";

} // namespace

GiftEffectEntry::GiftEffectEntry(QWidget *window, QString assetPath, int frameCount, double frameRate,
                                 std::chrono::milliseconds lifetime)
    : QWidget(window)
    , _assetPath(std::move(assetPath))
    , _frameCount(frameCount)
    , _frameRate(frameRate)
    , _startedAt(Clock::current().elapsed())
{
    setObjectName(QLatin1String(kEffectName));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(window->rect());
    // No layout sizes the entry, so it watches the window to follow its resizes.
    window->installEventFilter(this);
    show();
    raise();
    _ticker = Clock::current().repeating(kFrameInterval, [this]() {
        update();
        // Dialogs opened meanwhile stay below the effect until it ends.
        raise();
    });
    // deleteLater takes effect only back in the event loop, so the repaints stop and the entry
    // hides first; entries() skips hidden ones.
    _removal = Clock::current().singleShot(lifetime, [this]() {
        _ticker.reset();
        hide();
        deleteLater();
    });
}

// Defined here because destroying a unique_ptr needs the complete ClockTimer, which the header
// only declares.
GiftEffectEntry::~GiftEffectEntry() = default;

int GiftEffectEntry::currentFrame() const
{
    // The frame follows elapsed time, not a count of ticks, so late ticks skip frames instead of
    // slowing the animation: 500 ms at 60 frames a second is frame 30. The bound holds the last
    // frame until removal.
    const double seconds = double((Clock::current().elapsed() - _startedAt).count()) / 1000.0;
    return qBound(0, int(seconds * _frameRate), _frameCount - 1);
}

void GiftEffectEntry::paintEvent(QPaintEvent *)
{
    // As large as fits, centred; the animations are square.
    const int side = qMin(width(), height());
    if (side <= 0)
        return;
    const QImage image = LottieService::instance().renderUncached(_assetPath, currentFrame(), QSize(side, side),
                                                                  devicePixelRatioF());
    QPainter painter(this);
    painter.drawImage(QRect((width() - side) / 2, (height() - side) / 2, side, side), image);
}

bool GiftEffectEntry::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

const QHash<QString, QString> &GiftEffectManager::_effectMap()
{
    static const QHash<QString, QString> map{
        {QStringLiteral("\U0001F389"), QStringLiteral("assets/emojis/1f389.json")},
        {QStringLiteral("\U0001F381"), QStringLiteral("assets/emojis/1f381.json")},
        {QStringLiteral("\U0001F382"), QStringLiteral("assets/emojis/1f382.json")},
        {QStringLiteral("\U0001F388"), QStringLiteral("assets/emojis/1f388.json")},
        {QStringLiteral("\U0001F525"), QStringLiteral("assets/emojis/1f525.json")},
        {QStringLiteral("\U0001F31F"), QStringLiteral("assets/emojis/1f31f.json")},
    };
    return map;
}

void GiftEffectManager::checkAndTrigger(QWidget *context, const QString &text)
{
    // An exact match after trimming: two emoji in a row, or one followed by a word, trigger
    // nothing.
    const auto it = _effectMap().constFind(text.trimmed());
    if (it != _effectMap().constEnd())
        show(context, *it);
}

void GiftEffectManager::show(QWidget *context, const QString &assetPath)
{
    QWidget *window = context ? context->window() : nullptr;
    if (!window)
        return;
    // Nothing is shown for an animation that does not load, so nothing waits to be removed.
    const auto info = LottieService::instance().info(assetPath);
    if (!info)
        return;
    // A 3 s animation is removed after 3 s, a 12 s one is cut off at 8 s.
    const auto lifetime = std::min(info->duration, kMaxLifetime);
    new GiftEffectEntry(window, assetPath, info->frameCount, info->frameRate, lifetime);
}

QList<GiftEffectEntry *> GiftEffectManager::entries(const QWidget *context)
{
    const QWidget *window = context ? context->window() : nullptr;
    if (!window)
        return {};
    QList<GiftEffectEntry *> out;
    for (auto *entry : window->findChildren<GiftEffectEntry *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (entry->isVisible())
            out.append(entry);
    }
    return out;
}

void GiftEffectSeenIds::listArrived(const QStringList &messageIds)
{
    // An empty list does not prime, so history arriving after it still counts as seen. Later lists
    // are ignored here, which leaves their new ids for markBuilt to find.
    if (_primed || messageIds.isEmpty())
        return;
    _primed = true;
    for (const QString &id : messageIds)
        _seen.insert(id);
}

bool GiftEffectSeenIds::markBuilt(const QString &messageId)
{
    // Before priming, the id is refused without being recorded. Afterwards its first call records
    // it, so a rebuilt row gets false.
    if (!_primed || _seen.contains(messageId)) {
        return false;
    }
    _seen.insert(messageId);
    return true;
}

void triggerGiftEffectForRow(GiftEffectSeenIds &seen, QWidget *row, const QString &messageId,
                             const QString &content)
{
    // The id is used up here, so a row hidden before the timer fires does not get its effect
    // later.
    if (!seen.markBuilt(messageId))
        return;
    QPointer<QWidget> guard(row);
    // After the frame that builds the row, and only if the row is still shown.
    QTimer::singleShot(0, row, [guard, content]() {
        if (guard && guard->isVisible())
            GiftEffectManager::checkAndTrigger(guard, content);
    });
}
