/*
 * Shows one voice message as a speaker icon with its length and plays it on a click. setMessage
 * parses the content into a source and seconds, and togglePlay hands the source to
 * VoicePlayerManager, whose callbacks write the playing id to a shared provider. A change of that
 * provider runs _refresh, which starts or stops the icon animation. Hiding the row, binding it to
 * another message or destroying it stops the audio if it belongs to this message.
 */
#include "features/chat/widgets/voice_bubble_play_widget.h"

#include "core/common/app_env.h"
#include "core/common/async.h"
#include "core/common/clock.h"
#include "core/common/json_read.h"
#include "core/common/provider_container.h"
#include "core/common/toast_util.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/chat/providers/playing_audio_id_notifier.h"
#include "features/chat/services/voice_player_manager.h"
#include "features/chat/utils/media_address.h"
#include "features/message/providers/voice_play_mode_notifier.h"

#include <QFontMetrics>
#include <QHideEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// Gives an empty string when no key is present, so callers need no separate test for a missing
// field.
QString firstText(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    const QJsonValue v = json::firstPresent(o, keys);
    return json::isPresent(v) ? json::text(v) : QString();
}

QFont labelFont(const QFont &base)
{
    QFont f = base;
    f.setPixelSize(15);
    f.setWeight(QFont::DemiBold);
    return f;
}

} // namespace

QString VoiceBubblePlayWidget::normalizeAudioUrl(const QString &url, bool own)
{
    if (url.isEmpty())
        return {};
    if (MediaAddress::isWebAddress(url) || MediaAddress::isBundledAsset(url))
        return url;
    // Paths on this machine are honoured only in the user's own messages.
    static const char *const kLocal[] = {"file://", "/Users/", "/var/", "/private/", "/data/", "/storage/", "/sdcard/"};
    if (own) {
        for (const char *prefix : kLocal) {
            if (url.startsWith(QLatin1String(prefix)))
                return url;
        }
    }
    // What is left counts as relative to the API address: "a.mp3" and "/a.mp3" both become the
    // base plus "/a.mp3". A received "/data/x" ends up here too, since the local prefixes were not
    // tried for it.
    QString base = AppEnv::apiUrl();
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + (url.startsWith(QLatin1Char('/')) ? url : QLatin1Char('/') + url);
}

// Accepts either a JSON object or a bare address. previousSeconds is the result when the JSON
// carries no length or does not parse; a bare address sets the length to 0.
VoiceBubblePlayWidget::Parsed VoiceBubblePlayWidget::parseContent(const QString &content, bool own,
                                                                 int previousSeconds, const FileExists &fileExists)
{
    const QString trimmed = content.trimmed();
    Parsed out{QString(), previousSeconds};
    QString url;
    QString local;
    if (trimmed.startsWith(QLatin1Char('{'))) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            out.source = normalizeAudioUrl(trimmed, own);
            return out;
        }
        const QJsonObject o = doc.object();
        url = firstText(o, {"url", "audioUrl", "voiceUrl", "src", "path"});
        local = firstText(o, {"localPath", "local_path"});
        const QJsonValue length = json::firstPresent(o, {"duration", "time", "seconds"});
        if (json::isPresent(length)) {
            // A length that is present but cannot be parsed counts as 0, not as the previous
            // value.
            if (json::isInteger(length))
                out.seconds = int(length.toInteger());
            else
                out.seconds = int(json::parseInt(json::text(length)).value_or(0));
        }
    } else {
        url = trimmed;
        out.seconds = 0;
    }
    if (local.startsWith(QLatin1String("file://")))
        local.remove(0, 7);
    // A local copy wins over the url, but only in the user's own message and while the file
    // exists. A null fileExists rules the local copy out.
    if (own && !local.isEmpty() && fileExists && fileExists(local)) {
        out.source = local;
        return out;
    }
    out.source = normalizeAudioUrl(url, own);
    return out;
}

// Each second adds 6 px up to kMaxExtra, so 10 seconds ask for 60 px on top of the base width. A
// negative length adds nothing, and the earpiece mark's room is added outside the cap.
int VoiceBubblePlayWidget::widthFor(int seconds, bool earpiece)
{
    return std::min(std::max(seconds * 6, 0), kMaxExtra) + kBaseWidth + (earpiece ? kEarpieceExtra : 0);
}

VoiceBubblePlayWidget::VoiceBubblePlayWidget(ProviderContainer &ref, QWidget *parent)
    : QWidget(parent)
    , _ref(&ref)
{
    setObjectName(QStringLiteral("voiceBubblePlay"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
    // Rows share these providers, so a message started elsewhere also reaches this row and ends
    // its animation.
    connect(&playingAudioIdProvider(ref), &ProviderBase::changed, this, &VoiceBubblePlayWidget::_refresh);
    connect(&voicePlayModeProvider(ref), &ProviderBase::changed, this, &VoiceBubblePlayWidget::_refresh);
    // Read here so that the first sizeHint already has the right width and the first _refresh sees
    // no false change of mode.
    _earpiece = voicePlayModeProvider(ref).value();
}

VoiceBubblePlayWidget::~VoiceBubblePlayWidget()
{
    _stopIfPlaying();
}

void VoiceBubblePlayWidget::setMessage(const QString &messageId, const QString &content, bool own)
{
    if (messageId == _messageId && content == _content && own == _own)
        return;
    // A row bound to another message is the old one gone.
    if (messageId != _messageId)
        _stopIfPlaying();
    // The id may be replaced only after the stop above, which compares the manager and the
    // provider with the old one.
    _messageId = messageId;
    _content = content;
    _own = own;
    _parseContent();
    _refresh();
    update();
}

void VoiceBubblePlayWidget::_parseContent()
{
    const Parsed parsed = parseContent(_content, _own, _seconds, &MediaAddress::fileExists);
    _source = parsed.source;
    _seconds = parsed.seconds;
}

// While playing, phases 0, 1 and 2 show a growing speaker. An idle row shows the same full icon as
// phase 2.
QString VoiceBubblePlayWidget::waveIcon() const
{
    if (!_playing)
        return QStringLiteral("volume_up");
    switch (_phase) {
    case 0:
        return QStringLiteral("volume_mute");
    case 1:
        return QStringLiteral("volume_down");
    default:
        return QStringLiteral("volume_up");
    }
}

QString VoiceBubblePlayWidget::lengthText() const
{
    return QString::number(_seconds) + QLatin1Char('"');
}

QSize VoiceBubblePlayWidget::sizeHint() const
{
    return {widthFor(_seconds, _earpiece), kHeight};
}

void VoiceBubblePlayWidget::_refresh()
{
    if (!_ref)
        return;
    const std::optional<QString> &playingId = playingAudioIdProvider(*_ref).value();
    // The provider and the manager must both name this message, and the row must be visible. The
    // test for an empty id keeps an unbound row from ever counting as playing.
    const bool now = isVisible() && !_messageId.isEmpty() && playingId == _messageId
                     && VoicePlayerManager::currentId() == _messageId;
    // Acts only on a change; otherwise each notification during playback would restart the ticker
    // and hold the animation back.
    if (now != _playing) {
        _playing = now;
        if (now)
            _startAnimation();
        else
            _stopAnimation();
    }
    const bool earpiece = voicePlayModeProvider(*_ref).value();
    if (earpiece != _earpiece) {
        _earpiece = earpiece;
        // The earpiece mark is part of sizeHint, so the layout has to ask again.
        updateGeometry();
    }
    update();
}

void VoiceBubblePlayWidget::_stopIfPlaying()
{
    if (_messageId.isEmpty())
        return;
    // The manager is asked as well because _playing is true only once _refresh has seen a visible
    // row and a matching provider; this message can be the manager's current one before that.
    if (!_playing && VoicePlayerManager::currentId() != _messageId)
        return;
    VoicePlayerManager::stopCurrent();
    _ticker.reset();
    // Cleared before the provider changes, because setValue can lead back into _refresh, which
    // then finds nothing left to stop.
    _playing = false;
    // Another message's id is left alone, so its row keeps its playing state.
    if (_ref && playingAudioIdProvider(*_ref).value() == _messageId)
        playingAudioIdProvider(*_ref).setValue(std::nullopt);
}

void VoiceBubblePlayWidget::_startAnimation()
{
    _ticker = Clock::current().repeating(std::chrono::milliseconds(kPhaseMs), [this]() {
        _phase = (_phase + 1) % 3;
        update();
    });
}

void VoiceBubblePlayWidget::_stopAnimation()
{
    _ticker.reset();
    // The next animation's first tick then moves from 2 to 0, so the icon starts again from its
    // smallest form.
    _phase = 2;
    update();
}

void VoiceBubblePlayWidget::togglePlay()
{
    if (_source.isEmpty()) {
        ToastUtil::show(QStringLiteral("音频地址无效，无法播放"));
        return;
    }
    // Playback is detached and its callbacks can run after the row or the container is gone, so
    // they hold weak pointers and test them before use.
    QPointer<VoiceBubblePlayWidget> self(this);
    QPointer<ProviderContainer> ref = _ref;
    const auto onError = [self](const QString &message) {
        if (self)
            ToastUtil::show(message);
    };
    const auto onStart = [self, ref](const QString &id) {
        if (self && ref)
            playingAudioIdProvider(*ref).setValue(id);
    };
    // The id is compared because a stop can arrive late: if A reports its stop after B has
    // started, the provider holds B and must keep it.
    const auto onStopped = [self, ref](const QString &id) {
        if (self && ref && playingAudioIdProvider(*ref).value() == id)
            playingAudioIdProvider(*ref).setValue(std::nullopt);
    };
    const bool earpiece = _ref && voicePlayModeProvider(*_ref).value();
    runDetached(VoicePlayerManager::play(_source, _messageId, onError, onStart, onStopped, earpiece),
                QStringLiteral("voice play"));
}

void VoiceBubblePlayWidget::mousePressEvent(QMouseEvent *event)
{
    // QWidget's default handler ignores a press, which would pass it to the parent together with
    // the release that starts playback.
    event->accept();
}

void VoiceBubblePlayWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the widget cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        togglePlay();
}

void VoiceBubblePlayWidget::hideEvent(QHideEvent *event)
{
    // Covered by another page or its row gone. A minimised window (a spontaneous
    // hide) keeps playing, as it does while another window has the focus.
    if (!event->spontaneous())
        _stopIfPlaying();
    QWidget::hideEvent(event);
}

void VoiceBubblePlayWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The theme's text colours, as the cards take them; only the received side has room
    // to mute the speaker and still read against its bubble.
    const AppThemeExtension &ext = themeExt(this);
    const QColor label = _own ? ext.selfTextColor : ext.otherTextColor;
    QColor icon = label;
    if (!_own)
        icon.setAlphaF(0.7);
    // The earpiece mark is fainter than the speaker: alpha 0.85 on the user's own side, 0.7 * 0.85
    // = 0.595 on the received side.
    QColor small = icon;
    small.setAlphaF(icon.alphaF() * 0.85);
    const QFont font = labelFont(this->font());
    const QFontMetrics fm(font);
    const QString text = lengthText();
    const int textW = fm.horizontalAdvance(text);
    // This sum must match the steps of x below, since the own side is right-aligned by it. With
    // the earpiece and a 30 px text it is 20 + 16 + 8 + 30 = 74, so in a 100 px widget drawing
    // starts at x = 26.
    const int group = 20 + (_earpiece ? 4 + 12 : 0) + 8 + textW;
    int x = _own ? width() - group : 0;
    const int cy = height() / 2;
    // Advances the shared x by 16 px when the mark is drawn and by nothing otherwise, so both
    // layouts can call it unconditionally.
    const auto drawEarpiece = [&] {
        if (!_earpiece)
            return;
        x += 4;
        AppIcon::paint(p, QStringLiteral("phone_in_talk"), QRectF(x, cy - 6, 12, 12), small);
        x += 12;
    };
    p.setFont(font);
    // The two sides mirror each other: length, earpiece, speaker for the user's own message, and
    // speaker, earpiece, length for a received one.
    if (_own) {
        p.setPen(label);
        p.drawText(QRect(x, 0, textW, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
        x += textW;
        drawEarpiece();
        x += 8;
        AppIcon::paint(p, waveIcon(), QRectF(x, cy - 10, 20, 20), icon);
    } else {
        AppIcon::paint(p, waveIcon(), QRectF(x, cy - 10, 20, 20), icon);
        x += 20;
        drawEarpiece();
        x += 8;
        p.setPen(label);
        p.drawText(QRect(x, 0, textW, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    }
}
