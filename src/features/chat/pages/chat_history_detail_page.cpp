/*
 * Builds the viewer of a record's messages and keeps its voice state in step with the shared
 * player. A tap enters through activate, which opens a route or starts a voice note; the player's
 * callbacks then set or clear the shared playing id. Each change of that id recomputes _playing,
 * from which the delegate learns the source to draw as playing. Ids carry a prefix made for each
 * page, so the page can tell its own playback from another screen's.
 */
#include "features/chat/pages/chat_history_detail_page.h"

#include "core/common/async.h"
#include "core/common/debug_print.h"
#include "core/common/provider_container.h"
#include "core/common/toast_util.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/chat/models/chat_history_detail_model.h"
#include "features/chat/models/chat_history_detail_rules.h"
#include "features/chat/providers/playing_audio_id_notifier.h"
#include "features/chat/services/voice_player_manager.h"
#include "features/chat/widgets/chat_history_detail_delegate.h"
#include "features/chat/widgets/chat_history_detail_view.h"
#include "shared/navigation/page_registry.h"
#include "shared/navigation/responsive_util.h"
#include "shared/widgets/app_scaffold.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Used twice in the header: for the back button and for the blank space that balances it on the
// right.
constexpr int kChevronWidth = 40;

// The record's title, bold and centred on one line, elided when it does not fit.
class ElidedTitle final : public QWidget {
public:
    ElidedTitle(QString text, QWidget *parent)
        : QWidget(parent)
        , _text(std::move(text))
    {
        QFont f = font();
        f.setPixelSize(17);
        f.setBold(true);
        setFont(f);
        // Ignored lets the title take whatever width the row has left, so a long text is elided
        // instead of widening the page.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The text is only painted, so assistive tools get it from here, in full even when the
        // drawing is elided.
        setAccessibleName(_text);
    }
    [[nodiscard]] const QString &text() const { return _text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), Qt::AlignCenter, fontMetrics().elidedText(_text, Qt::ElideRight, width()));
    }

private:
    QString _text;
};

int nextPageSerial()
{
    // Counts up for the life of the program, so two viewers open on the same record still have
    // different voice ids.
    static int serial = 0;
    return ++serial;
}

} // namespace

ChatHistoryDetailPage::ChatHistoryDetailPage(ProviderContainer &ref, QString title, QVariantList list,
                                             PageNavigation navigation, QWidget *parent)
    : QWidget(parent)
    , _ref(&ref)
    , _titleText(ChatHistoryDetailRules::shownTitle(title))
    , _navigation(std::move(navigation))
    // Ids of this page's voice notes, apart from every bubble's and every other viewer's.
    , _voicePrefix(QStringLiteral("chat_history_detail/%1/").arg(nextPageSerial()))
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(body);
    header->setFixedHeight(52);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(0);
    _back = new QToolButton(header);
    _back->setObjectName(QStringLiteral("pageBack"));
    _back->setAutoRaise(true);
    _back->setFixedSize(kChevronWidth, kChevronWidth);
    _back->setCursor(Qt::PointingHandCursor);
    _back->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    _back->setIcon(AppIcon::icon(QStringLiteral("arrow_back_ios_new"), 20, palette().color(QPalette::WindowText)));
    connect(_back, &QToolButton::clicked, this, [this] { ResponsiveUtil::pop(this, _navigation); });
    row->addWidget(_back);
    _title = new ElidedTitle(_titleText, header);
    _title->setObjectName(QStringLiteral("chatHistoryTitle"));
    row->addWidget(_title, 1);
    // As wide as the back button on the other side; without it the centred title would sit to the
    // right of the header's middle.
    row->addSpacing(kChevronWidth);
    column->addWidget(header);
    auto *divider = new QFrame(body);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("QFrame { border: none; background: %1; }")
                               .arg(themeOf(this).dividerColor.name(QColor::HexArgb)));
    column->addWidget(divider);

    _model = new ChatHistoryDetailModel(this);
    _model->setList(std::move(list));
    _delegate = new ChatHistoryDetailDelegate(this);
    _view = new ChatHistoryDetailView(_model, _delegate, body);
    _view->setObjectName(QStringLiteral("chatHistoryList"));
    connect(_view, &ChatHistoryDetailView::contentTapped, this, &ChatHistoryDetailPage::activate);
    column->addWidget(_view, 1);

    auto *scaffold = new AppScaffold(body, nullptr, {}, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scaffold);

    connect(&playingAudioIdProvider(ref), &ProviderBase::changed, this, &ChatHistoryDetailPage::_onPlayingChanged);
}

ChatHistoryDetailPage::~ChatHistoryDetailPage()
{
    // Disconnected first, so that clearing the id below does not call _onPlayingChanged on a page
    // being torn down.
    if (_ref)
        disconnect(&playingAudioIdProvider(*_ref), nullptr, this, nullptr);
    // Leaving the page stops its voice note; another screen's keeps playing.
    const std::optional<QString> current = VoicePlayerManager::currentId();
    // No stop callback is passed here, so the shared id is cleared by hand, and only while it
    // still names the voice just stopped.
    if (_isOwnId(current)) {
        VoicePlayerManager::stopCurrent();
        if (_ref && playingAudioIdProvider(*_ref).value() == current)
            playingAudioIdProvider(*_ref).setValue(std::nullopt);
    }
}

QString ChatHistoryDetailPage::title() const
{
    return _titleText;
}

std::optional<QString> ChatHistoryDetailPage::playingSource() const
{
    if (_playing && _startedSource)
        return _startedSource;
    return std::nullopt;
}

QString ChatHistoryDetailPage::_voiceId(const QString &source) const
{
    return _voicePrefix + source;
}

bool ChatHistoryDetailPage::_isOwnId(const std::optional<QString> &id) const
{
    // The slash that ends the prefix matters: the prefix of page 1, ending in "/1/", does not
    // match an id of page 11, which has "/11/" there.
    return id && id->startsWith(_voicePrefix);
}

void ChatHistoryDetailPage::activate(int row)
{
    // The row comes from a signal or an outside caller, so it is checked before itemAt.
    if (row < 0 || row >= _model->rowCount())
        return;
    const ChatHistoryDetailRules::Item &item = _model->itemAt(row);
    if (item.drawing == ChatHistoryDetailRules::Drawing::voice) {
        _playVoice(item.source);
        return;
    }
    // An item without a route ignores the tap.
    if (const std::optional<QString> route = ChatHistoryDetailRules::tapRoute(item))
        runDetached(ResponsiveUtil::push(this, *route), QStringLiteral("chat history detail open"));
}

void ChatHistoryDetailPage::_playVoice(const QString &source)
{
    // Sources are web addresses already; anything else was resolved to nothing.
    if (source.isEmpty())
        return;
    // The player may call back after the page is gone; the callbacks hold it weakly and test it
    // first.
    QPointer<ChatHistoryDetailPage> self(this);
    const auto onStopped = [self](const QString &id) {
        if (self)
            self->_onStopped(id);
    };
    // A second tap on the voice that is playing stops it instead of starting it again.
    if (_startedSource == source && _playing) {
        VoicePlayerManager::stopCurrent(onStopped);
        return;
    }
    // Recorded before play is called: onStart changes the shared id, and _onPlayingChanged
    // compares that id with this source.
    _startedSource = source;
    const auto onError = [self](const QString &error) {
        debugPrint(QStringLiteral("Play voice error: ") + error);
        if (self)
            ToastUtil::show(QStringLiteral("语音播放失败"));
    };
    // Writing the id is all that is needed; the provider's change signal updates _playing and the
    // delegate.
    const auto onStart = [self](const QString &id) {
        if (self && self->_ref)
            playingAudioIdProvider(*self->_ref).setValue(id);
    };
    runDetached(VoicePlayerManager::play(source, _voiceId(source), onError, onStart, onStopped),
                QStringLiteral("chat history voice"));
}

void ChatHistoryDetailPage::_onStopped(const QString &id)
{
    // Compared first because a stop can be reported late: if A stops after B has put its id here,
    // B's id must stay.
    if (_ref && playingAudioIdProvider(*_ref).value() == id)
        playingAudioIdProvider(*_ref).setValue(std::nullopt);
    // A stop or the end forgets the source started.
    if (_startedSource && id == _voiceId(*_startedSource))
        _startedSource.reset();
    // Run again after the reset: the change signal from the lines above came while _startedSource
    // was still set, and no signal comes when the shared id was another one.
    _onPlayingChanged();
}

void ChatHistoryDetailPage::_onPlayingChanged()
{
    if (!_ref)
        return;
    const std::optional<QString> &playing = playingAudioIdProvider(*_ref).value();
    // Another screen's voice took the player over.
    if (playing && !_isOwnId(playing))
        _startedSource.reset();
    // True only when this page started a source, the shared id names it and the player agrees. An
    // id left in the provider after the player moved on does not count.
    _playing = _startedSource && playing == _voiceId(*_startedSource) && VoicePlayerManager::currentId() == playing;
    _syncDelegate();
}

void ChatHistoryDetailPage::_syncDelegate()
{
    // An empty string tells the delegate that nothing plays.
    const QString shown = _playing && _startedSource ? *_startedSource : QString();
    // Provider changes that leave this page's drawing as it was cause no repaint.
    if (shown == _delegate->playingSource())
        return;
    _delegate->setPlayingSource(shown);
    _view->viewport()->update();
}

void registerChatHistoryDetailRoute(PageRegistry &registry, ProviderContainer &ref)
{
    // The factory keeps a reference to the container, so the container must outlive the registry's
    // use of it.
    registry.setPageFactory(QStringLiteral("/chat_history_detail"),
                            [&ref](const RouteArgs &args, const PageNavigation &navigation) -> QWidget * {
                                return new ChatHistoryDetailPage(ref, args.value(QStringLiteral("title")).toString(),
                                                                 args.value(QStringLiteral("list")).toList(),
                                                                 navigation);
                            });
}
