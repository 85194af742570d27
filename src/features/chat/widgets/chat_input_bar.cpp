/*
 * Composes a chat message in one text field that moves between a wide and a narrow layout. Field
 * and ChatTextController mirror each other, with _pushing marking a copy in progress so that it
 * does not echo back. Buttons do not switch panels or voice mode themselves: they emit a request,
 * and the flags change when the owner calls the matching setter. Setters and mode changes end in
 * _rebuild, which applies the whole state to the widgets of the current layout. Signals may lead
 * to the bar's own deletion, so code that goes on after an emit checks a QPointer to itself first.
 */
#include "features/chat/widgets/chat_input_bar.h"

#include "core/common/async.h"
#include "core/common/clock.h"
#include "core/common/debug_print.h"
#include "core/common/toast_util.h"
#include "core/theme/app_themes.h"
#include "features/call/providers/call_activity.h"
#include "features/chat/widgets/chat_attachment_panel.h"
#include "features/chat/widgets/chat_emoji_picker.h"
#include "features/chat/widgets/chat_input_field.h"
#include "features/chat/widgets/chat_pending_image_strip.h"
#include "features/chat/widgets/chat_picture_button.h"
#include "features/chat/widgets/send_button.h"
#include "features/chat/widgets/chat_text_controller.h"
#include "features/chat/widgets/pc_tool_icon.h"
#include "features/chat/widgets/chat_voice_record_bar.h"
#include "shared/navigation/responsive_util.h"
#include "shared/services/desktop_clipboard_util.h"
#include "shared/services/desktop_screenshot_util.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

namespace {

constexpr int kToggle = 28;
constexpr int kDesktopMinHeight = 120;
// With pictures waiting, the field gives up height and lines to the strip above it.
constexpr int kDesktopMinHeightWithImages = 60;
constexpr int kDesktopMaxHeight = 220;
constexpr int kDesktopMinLines = 5;
constexpr int kDesktopMinLinesWithImages = 2;

const QString kDesktopHint = QStringLiteral("发送消息 (Enter 发送，Shift+Enter 换行)");
const QString kMobileHint = QStringLiteral("发送消息...");

// A call or a meeting holds the microphone.
bool isCallActive()
{
    return CallActivity::instance().isBusy();
}

// The narrow layout's "发送" on the accent gradient, in place of "+" while there is content.
class SendPill final : public QAbstractButton {
public:
    explicit SendPill(QWidget *parent)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("chatSendPill"));
        setText(QStringLiteral("发送"));
        // A click must not take the focus from the field, or typing could not go on after a send.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(56, kToggle + 4);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, width(), 0);
        const QList<QColor> stops = AppThemes::accentGradient();
        // Spreads the colours evenly: three land at 0, 0.5 and 1. A single colour goes to 0, since
        // the division would be by zero.
        for (int i = 0; i < stops.size(); ++i)
            g.setColorAt(stops.size() == 1 ? 0 : double(i) / (stops.size() - 1), stops.at(i));
        QPainterPath pill;
        pill.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.fillPath(pill, g);
        QFont f = font();
        f.setPixelSize(14);
        f.setWeight(QFont::Medium);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// Where the narrow layout's embedded picker and recorder go; they are painted as a
// plain surface until they exist.
class Slot final : public QWidget {
public:
    Slot(const QString &objectName, bool rounded, QWidget *parent)
        : QWidget(parent)
        , _rounded(rounded)
    {
        setObjectName(objectName);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppTheme &theme = themeOf(this);
        if (!_rounded) {
            p.fillRect(rect(), theme.appBarBackground);
            return;
        }
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(box, theme.cardColor);
    }

private:
    bool _rounded;
};

// A name that is not listed falls through to the audio picture, which is how "audio" itself is
// found; that picture is the same in both themes.
QString chatPicture(const QString &name, bool dark)
{
    // Each name written out, so the bundled-asset check sees every picture the row shows.
    if (name == QLatin1String("keybord"))
        return dark ? QStringLiteral(":/assets/icons/chat/keybord.png") : QStringLiteral(":/assets/icons/chat/keybord_Light.png");
    if (name == QLatin1String("emoji"))
        return dark ? QStringLiteral(":/assets/icons/chat/emoji.png") : QStringLiteral(":/assets/icons/chat/emoji_Light.png");
    if (name == QLatin1String("add"))
        return dark ? QStringLiteral(":/assets/icons/chat/add.png") : QStringLiteral(":/assets/icons/chat/add_Light.png");
    return QStringLiteral(":/assets/icons/chat/audio.png");
}

// Setting a style sheet re-polishes the widget even when the text is the same.
void setStyleSheetOnce(QWidget *w, const QString &css)
{
    if (w->styleSheet() != css)
        w->setStyleSheet(css);
}

// The pictures a paste would bring: local image files that hold something, or image data.
bool carriesImages(const QMimeData *source)
{
    // One fitting file is enough, even among others that are not pictures. Remote URLs and empty
    // files do not count, and raw image data is looked at only when no file has matched.
    for (const QUrl &url : source->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        const QFileInfo info(path);
        if (DesktopClipboardUtil::hasImageExtension(path) && info.isFile() && info.size() > 0)
            return true;
    }
    return source->hasImage();
}

} // namespace

// Builds both layouts once and keeps them; later changes only show, hide and adjust. The field is
// created without a place in either, and the first _rebuild inserts it into the one in use.
ChatInputBar::ChatInputBar(ProviderContainer &ref, ChatTextController *controller, QWidget *parent)
    : QWidget(parent)
    , _ref(ref)
{
    setObjectName(QStringLiteral("chatInputBar"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    _quote = new ChatQuotePreview(this);
    connect(_quote, &ChatQuotePreview::closeClicked, this, &ChatInputBar::cancelQuoteRequested);

    _field = new ChatInputField(this);
    // Keys and focus changes arrive at the field, but mouse presses arrive at its viewport, so
    // both need the filter.
    _field->installEventFilter(this);
    _field->viewport()->installEventFilter(this);
    _field->setPasteHook([this](const QMimeData *source) { return _pasteFromMimeData(source); });
    // Text, caret and selection travel together, so a change in one of them sends the whole state
    // through the same method.
    connect(_field, &QTextEdit::textChanged, this, &ChatInputBar::_pushFieldToController);
    connect(_field, &QTextEdit::cursorPositionChanged, this, &ChatInputBar::_pushFieldToController);
    connect(_field, &QTextEdit::selectionChanged, this, &ChatInputBar::_pushFieldToController);

    // Desktop: quote, pending pictures, field, toolbar.
    _desktopBody = new QWidget(this);
    _desktopColumn = new QVBoxLayout(_desktopBody);
    _desktopColumn->setContentsMargins(12, 6, 12, 10);
    _desktopColumn->setSpacing(4);
    // The strip takes index 0 and the toolbar follows it; the field is later inserted at index 1,
    // between the two.
    _pendingStrip = new ChatPendingImageStrip(_desktopBody);
    _desktopColumn->addWidget(_pendingStrip);
    auto *toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(0, 0, 0, 0);
    toolbar->setSpacing(4);
    struct Tool {
        const char *icon;
        const char *tooltip;
        const char *action;
    };
    // The order matters: the first two entries have no action and are connected by index below, 0
    // to the emoji flag and 1 to the screenshot. The others emit their action string.
    static const Tool kTools[] = {
        {"sentiment_satisfied_alt", "表情", nullptr}, {"content_cut", "截图", nullptr},
        {"image", "发送图片", "image"},                {"movie", "发送视频", "video"},
        {"star_border", "我的收藏", "favorite"},       {"contact_page", "发送名片", "card"},
    };
    for (const Tool &t : kTools) {
        auto *tool = new PcToolIcon(QString::fromLatin1(t.icon), QString::fromUtf8(t.tooltip), _desktopBody);
        _tools.append(tool);
        toolbar->addWidget(tool);
        if (t.action) {
            const QString action = QString::fromLatin1(t.action);
            connect(tool, &QAbstractButton::clicked, this, [this, action] { emit attachmentActionTriggered(action); });
        }
    }
    // The desktop emoji tool only flips the flag; the focus stays in the field.
    connect(_tools.at(0), &QAbstractButton::clicked, this, [this] { emit emojiToggled(!_isEmojiOpen); });
    connect(_tools.at(1), &QAbstractButton::clicked, this,
            [this] { runDetached(_handleScreenshot(), QStringLiteral("screenshot")); });
    toolbar->addStretch(1);
    _sendButton = new SendButton(_desktopBody);
    connect(_sendButton, &QAbstractButton::clicked, this, &ChatInputBar::_handleSend);
    toolbar->addWidget(_sendButton);
    _desktopColumn->addLayout(toolbar);

    // Narrow: input row, then the area for a panel.
    _mobileBody = new QWidget(this);
    auto *mobileColumn = new QVBoxLayout(_mobileBody);
    mobileColumn->setContentsMargins(0, 0, 0, 0);
    mobileColumn->setSpacing(0);
    auto *row = new QWidget(_mobileBody);
    row->setObjectName(QStringLiteral("chatInputRow"));
    _mobileRow = new QHBoxLayout(row);
    _mobileRow->setContentsMargins(12, 8, 12, 8);
    _mobileRow->setSpacing(8);
    _voiceToggle = new ChatPictureButton(QStringLiteral("chatVoiceToggle"), row);
    // Stands right after the voice toggle, where the field is inserted as well; only one of them
    // is visible at a time, so they share the stretching place in the row.
    _recorderSlot = new Slot(QStringLiteral("chatVoiceRecorderSlot"), true, row);
    _recorderSlot->setFixedHeight(ChatVoiceRecordBar::kHeight);
    _recorderSlot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *recorderLayout = new QVBoxLayout(_recorderSlot);
    recorderLayout->setContentsMargins(0, 0, 0, 0);
    _recordBar = new ChatVoiceRecordBar(
        [this](const QString &path, int seconds) { emit sendVoiceRequested(path, seconds); }, _recorderSlot);
    recorderLayout->addWidget(_recordBar);
    _emojiToggle = new ChatPictureButton(QStringLiteral("chatEmojiToggle"), row);
    _sendPill = new SendPill(row);
    _plusButton = new ChatPictureButton(QStringLiteral("chatPlusButton"), row);
    _mobileRow->addWidget(_voiceToggle, 0, Qt::AlignBottom);
    _mobileRow->addWidget(_recorderSlot, 1, Qt::AlignBottom);
    _mobileRow->addWidget(_emojiToggle, 0, Qt::AlignBottom);
    _mobileRow->addWidget(_sendPill, 0, Qt::AlignBottom);
    _mobileRow->addWidget(_plusButton, 0, Qt::AlignBottom);
    connect(_voiceToggle, &QAbstractButton::clicked, this, &ChatInputBar::_onVoiceToggle);
    connect(_emojiToggle, &QAbstractButton::clicked, this, &ChatInputBar::_onEmojiToggle);
    connect(_plusButton, &QAbstractButton::clicked, this, &ChatInputBar::_onPlusButton);
    connect(_sendPill, &QAbstractButton::clicked, this, &ChatInputBar::_handleSend);
    mobileColumn->addWidget(row);
    _area = new QWidget(_mobileBody);
    _area->setObjectName(QStringLiteral("chatInputArea"));
    auto *areaLayout = new QVBoxLayout(_area);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    areaLayout->setSpacing(0);
    _attachmentPanel = new ChatAttachmentPanel(_ref, _area);
    connect(_attachmentPanel, &ChatAttachmentPanel::actionTriggered, this, &ChatInputBar::attachmentActionTriggered);
    _emojiSlot = new Slot(QStringLiteral("chatEmojiPanelSlot"), false, _area);
    _emojiSlot->setFixedHeight(kPanelHeight);
    areaLayout->addWidget(_attachmentPanel);
    areaLayout->addWidget(_emojiSlot);
    areaLayout->addStretch(1);
    // Closed until _buildMobileInputBar gives it the height of the keyboard or a panel.
    _area->setFixedHeight(0);
    mobileColumn->addWidget(_area);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_quote);
    column->addWidget(_desktopBody);
    column->addWidget(_mobileBody);

    // The controller is attached while _built is still false, so its draft is taken over without a
    // layout pass. The layout is chosen next, and a single _rebuild then applies everything.
    setController(controller);
    _desktop = ResponsiveUtil::isDesktop(this);
    _built = true;
    _rebuild();
}

// The field is a child and is deleted only later, by the base class. Timer, controller connection
// and event filters are cut here, while the members they use still exist.
ChatInputBar::~ChatInputBar()
{
    _transitionTimer.reset();
    QObject::disconnect(_controllerConnection);
    _field->removeEventFilter(this);
    _field->viewport()->removeEventFilter(this);
}

QTextEdit *ChatInputBar::field() const
{
    return _field;
}

void ChatInputBar::focusField()
{
    _field->setFocus(Qt::OtherFocusReason);
}

// The keyboard's height already covers the safe inset, which is taken off: 300 with an inset of 34
// gives 266, and 20 with 34 gives 0. An open panel or a running transition raises the result to at
// least kPanelHeight.
int ChatInputBar::areaHeight(int keyboard, int safeBottom, bool panelOrTransition)
{
    const int h = keyboard > 0 ? std::max(0, keyboard - safeBottom) : 0;
    const int r = panelOrTransition ? kPanelHeight : 0;
    return std::max(h, r);
}

// ---- inputs -------------------------------------------------------------------------

void ChatInputBar::setController(ChatTextController *controller)
{
    // The connection is part of the test, so a null controller goes through each time and leaves
    // the field empty.
    if (_controller == controller && _controllerConnection)
        return;
    // Without this the former draft would go on writing into the field.
    QObject::disconnect(_controllerConnection);
    _controller = controller;
    // During a push the change came from the field, so writing it back would be an echo. The
    // content and "@" checks run in both cases.
    if (_controller)
        _controllerConnection = connect(_controller, &ChatTextController::changed, this, [this] {
            if (!_pushing)
                _pullControllerToField();
            _onTextChanged();
        });
    _pullControllerToField();
    // A new holder is a new draft: only the has-content rule is recomputed, no "@" check.
    const bool content = (_controller && !_controller->text().trimmed().isEmpty()) || _hasAtUsers;
    if (content != _hasContent) {
        _hasContent = content;
        if (_built)
            _rebuild();
    }
}

// The flag changes only here, on the owner's word. The buttons read it to work out what to ask
// for, so a request the owner ignores leaves the bar as it was.
void ChatInputBar::setAttachmentOpen(bool open)
{
    if (_isAttachmentOpen == open)
        return;
    _isAttachmentOpen = open;
    _rebuild();
}

void ChatInputBar::setEmojiOpen(bool open)
{
    if (_isEmojiOpen == open)
        return;
    _isEmojiOpen = open;
    _rebuild();
}

void ChatInputBar::setVoiceMode(bool on)
{
    if (_isVoiceMode == on)
        return;
    _isVoiceMode = on;
    _rebuild();
}

void ChatInputBar::setGroup(bool isGroup)
{
    // Kept here too, because it decides whether an "@" in the text is reported.
    _isGroup = isGroup;
    _attachmentPanel->setGroup(isGroup);
}

void ChatInputBar::setHintText(const QString &hint)
{
    if (_hintText == hint)
        return;
    _hintText = hint;
    _rebuild();
}

void ChatInputBar::setQuote(const ChatInputQuote &quote)
{
    _quote->setQuote(quote);
}

// Mentioned users count as content by themselves, so a message can be sent while the text is
// blank.
void ChatInputBar::setHasAtUsers(bool any)
{
    if (_hasAtUsers == any)
        return;
    _hasAtUsers = any;
    const bool content = (_controller && !_controller->text().trimmed().isEmpty()) || _hasAtUsers;
    if (content != _hasContent) {
        _hasContent = content;
        _rebuild();
    }
}

// ---- the draft ----------------------------------------------------------------------

void ChatInputBar::_pushFieldToController()
{
    // Pushes do not nest: what the field signals while the controller is being told, or while a
    // pull fills it, stops here.
    if (!_controller || _pushing)
        return;
    const QTextCursor c = _field->textCursor();
    // setValue runs the receivers of the controller's signal, and one of them may delete the
    // controller or this bar, or attach another controller. The pointers let the lines below tell
    // these cases apart.
    QPointer<ChatTextController> controller(_controller);
    QPointer<ChatInputBar> self(this);
    _pushing = true;
    _controller->setValue(_field->toPlainText(), c.anchor(), c.position());
    if (!self)
        return;
    _pushing = false;
    // A receiver (the "@" handler, say) may have rewritten the draft while it was told.
    if (!controller || controller != _controller)
        return;
    const QTextCursor now = _field->textCursor();
    // A rewrite made during the push was not pulled, because _pushing was set. Comparing text and
    // both ends of the selection finds it and brings it into the field now.
    if (controller->text() != _field->toPlainText() || controller->selectionBase() != now.anchor() ||
        controller->selectionExtent() != now.position())
        _pullControllerToField();
}

// Filling the field fires its own signals, which _pushing keeps from going back to the controller.
// The former value is restored rather than false, since a pull can run inside a push, for example
// when a receiver sets another controller.
void ChatInputBar::_pullControllerToField()
{
    const bool was = _pushing;
    _pushing = true;
    if (_controller)
        _field->setTextAndSelection(_controller->text(), _controller->selectionBase(), _controller->selectionExtent());
    else
        _field->setTextAndSelection(QString(), 0, 0);
    _pushing = was;
}

void ChatInputBar::_onTextChanged()
{
    if (!_controller)
        return;
    const bool content = !_controller->text().trimmed().isEmpty() || _hasAtUsers;
    if (content != _hasContent) {
        _hasContent = content;
        _rebuild();
    }
    if (!_isGroup)
        return;
    // Looks at the character before the caret and not at what was typed: in "hi @" with the caret
    // at 4, position 3 holds "@" and the signal goes out. The upper bound guards against a
    // position beyond the text.
    const int caret = _controller->selectionBase();
    if (caret > 0 && caret <= _controller->text().size() && _controller->text().at(caret - 1) == QLatin1Char('@'))
        emit atTriggered();
}

// ---- keys and paste -----------------------------------------------------------------

bool ChatInputBar::eventFilter(QObject *watched, QEvent *event)
{
    // For a key press the result decides whether the field sees it: true swallows the key, false
    // lets the field handle it. Focus and mouse events are only observed and pass on.
    if (watched == _field) {
        if (event->type() == QEvent::KeyPress)
            return _handleKeyEvent(static_cast<QKeyEvent *>(event));
        if (event->type() == QEvent::FocusIn)
            _onFocusChanged();
    } else if (watched == _field->viewport() && event->type() == QEvent::MouseButtonPress && !_desktop) {
        // A tap on the narrow field brings the keyboard back over an open panel.
        if (_isAttachmentOpen || _isEmojiOpen)
            _startPanelToKeyboardTransition();
    }
    return QWidget::eventFilter(watched, event);
}

// The keypad flag is not among the modifiers tested, so Enter on the number pad sends as well. A
// plain Enter is swallowed even with nothing to send, while Shift+Enter reaches the field and
// breaks the line.
bool ChatInputBar::_handleKeyEvent(QKeyEvent *event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers held =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier);
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && held == Qt::NoModifier) {
        // While an input method composes, Enter belongs to it: no send, no line break.
        if (_field->hasPreedit())
            return true;
        // A held Enter sends once and inserts no line breaks either.
        if (!event->isAutoRepeat() && (_hasContent || !_pendingImages.isEmpty()))
            _handleSend();
        return true;
    }
    // Repeats go to the field alone, so holding Backspace to clear the text does not run on into
    // the pending pictures.
    if (event->isAutoRepeat())
        return false;
    if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && !_pendingImages.isEmpty()) {
        const QTextCursor c = _field->textCursor();
        // Only with the caret at the very start and nothing selected, or in an empty field, does
        // the key take a picture, and then the last one added. Anywhere else it edits the text.
        if (_field->document()->isEmpty() || (c.selectionStart() <= 0 && c.selectionEnd() <= 0)) {
            QStringList images = _pendingImages;
            images.removeLast();
            _setPendingImages(std::move(images));
            return true;
        }
    }
    // Control/Command+V goes on to the field, whose paste takes the mime-data path below.
    return false;
}

// Returning true claims the paste at once although the pictures arrive later, so text lying beside
// them on the clipboard is not inserted.
bool ChatInputBar::_pasteFromMimeData(const QMimeData *source)
{
    // Only a paste from the clipboard brings pictures; a drop inserts text as usual.
    if (source != QGuiApplication::clipboard()->mimeData() || !carriesImages(source))
        return false;
    runDetached(_tryPasteImageFromClipboard(), QStringLiteral("clipboard images"));
    return true;
}

// The bar may be deleted or hidden while the clipboard is read, and the paths are then dropped.
// The pending list is read after the wait, so pictures added meanwhile are kept.
QCoro::Task<> ChatInputBar::_tryPasteImageFromClipboard()
{
    QPointer<ChatInputBar> self(this);
    const QStringList paths = co_await DesktopClipboardUtil::getClipboardImages();
    if (!self || !self->isVisible() || paths.isEmpty())
        co_return;
    // The paths never reached the field, so the draft stays as the user wrote it.
    self->_setPendingImages(self->_pendingImages + paths);
    ToastUtil::show(QStringLiteral("已粘贴 ") + QString::number(paths.size()) + QStringLiteral(" 张图片"));
}

void ChatInputBar::_setPendingImages(QStringList images)
{
    if (_pendingImages == images)
        return;
    _pendingImages = std::move(images);
    _rebuild();
}

// ---- sending and screenshots --------------------------------------------------------

void ChatInputBar::_handleSend()
{
    // A copy, because the member is emptied before the first signal. A receiver that leads back
    // here then finds no pending pictures and cannot send the same ones twice.
    const QStringList images = _pendingImages;
    // Decided before any signal goes out, so a picture's receiver cannot change whether the text
    // is sent. Two pictures and "hi" give two image requests, then one text request; the draft
    // itself is not cleared here.
    const bool content = (_controller && !_controller->text().trimmed().isEmpty()) || _hasAtUsers;
    if (images.isEmpty() && !content)
        return;
    QPointer<ChatInputBar> self(this);
    if (!images.isEmpty()) {
        _setPendingImages({});
        for (const QString &path : images) {
            emit sendImageRequested(path);
            // A receiver may have torn the composer down while handling a send.
            if (!self)
                return;
        }
    }
    if (content)
        emit sendTextRequested();
    if (!self)
        return;
    // With a panel open the focus stays away, since gaining it would start the change to the
    // keyboard and close the panel.
    if (!_isAttachmentOpen && !_isEmojiOpen)
        _field->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> ChatInputBar::_handleScreenshot()
{
    QPointer<ChatInputBar> self(this);
    ToastUtil::show(QStringLiteral("正在启动截图..."));
    const std::optional<QString> path = co_await DesktopScreenshotUtil::captureScreen();
    if (!self || !self->isVisible())
        co_return;
    // The selection overlay took the keyboard; without it back, Enter would send nothing.
    self->window()->activateWindow();
    self->_field->setFocus(Qt::OtherFocusReason);
    // No path means no picture was taken; window and focus have been given back by then in either
    // case.
    if (!path)
        co_return;
    self->_setPendingImages(self->_pendingImages + QStringList{*path});
    ToastUtil::show(QStringLiteral("截图已就绪，按 Enter 或点击发送即可发图"));
}

// ---- panels and modes ---------------------------------------------------------------

void ChatInputBar::_onVoiceToggle()
{
    if (isCallActive()) {
        ToastUtil::show(QStringLiteral("通话中，无法发送语音消息"));
        return;
    }
    // Voice mode and the panels exclude each other, so changing the mode also asks for both panels
    // to close. Each signal may delete the bar, hence a check before the next one.
    QPointer<ChatInputBar> self(this);
    emit voiceToggled(!_isVoiceMode);
    if (!self)
        return;
    emit attachmentToggled(false);
    if (!self)
        return;
    emit emojiToggled(false);
}

// Leaves voice mode first, then toggles its own panel and closes the other. The focus is dropped
// last, so that a later return to the field counts as a new focus and brings the keyboard back.
void ChatInputBar::_onEmojiToggle()
{
    QPointer<ChatInputBar> self(this);
    if (_isVoiceMode)
        emit voiceToggled(false);
    if (!self)
        return;
    emit emojiToggled(!_isEmojiOpen);
    if (!self)
        return;
    emit attachmentToggled(false);
    if (!self)
        return;
    _field->clearFocus();
}

void ChatInputBar::_onPlusButton()
{
    QPointer<ChatInputBar> self(this);
    if (_isVoiceMode)
        emit voiceToggled(false);
    if (!self)
        return;
    emit attachmentToggled(!_isAttachmentOpen);
    if (!self)
        return;
    emit emojiToggled(false);
    if (!self)
        return;
    _field->clearFocus();
}

void ChatInputBar::_onFocusChanged()
{
    if (_field->hasFocus() && (_isAttachmentOpen || _isEmojiOpen))
        _startPanelToKeyboardTransition();
}

// Keeps the area under the row at panel height while the panel closes and the keyboard has yet to
// rise. The flag is set before the close requests; otherwise the setters would rebuild with
// neither panel nor keyboard, and the area would shrink to 0 and jump back.
void ChatInputBar::_startPanelToKeyboardTransition()
{
    QPointer<ChatInputBar> self(this);
    _isTransitioning = true;
    _rebuild();
    emit attachmentToggled(false);
    if (!self)
        return;
    emit emojiToggled(false);
    if (!self)
        return;
    // Storing a new timer drops an earlier one, so a second start gives the transition its full
    // time again.
    _transitionTimer = Clock::current().singleShot(std::chrono::milliseconds(kTransitionMs), [self] {
        if (!self)
            return;
        self->_isTransitioning = false;
        self->_transitionTimer.reset();
        self->_rebuild();
    });
}

// ---- layouts ------------------------------------------------------------------------

void ChatInputBar::_rebuild()
{
    // The constructor reaches setters before the widgets have their layout; until it is done
    // nothing is applied.
    if (!_built)
        return;
    if (_desktop)
        _buildDesktopInputBar();
    else
        _buildMobileInputBar();
    update();
}

void ChatInputBar::_buildDesktopInputBar()
{
    // Moving the field to another parent or hiding its old one can take its focus, so it is noted
    // here and given back at the end.
    const bool hadFocus = _field->hasFocus();
    // Inserted only when it comes from the other layout; a rebuild within the same one leaves the
    // field where it is.
    if (_field->parentWidget() != _desktopBody)
        _desktopColumn->insertWidget(1, _field);
    _mobileBody->hide();
    _buildEmojiPanel(false); // the chat screen floats its own picker on the desktop
    _desktopBody->show();
    _field->show();
    _quote->setDesktop(true);
    _pendingStrip->setImages(_pendingImages);
    const bool images = !_pendingImages.isEmpty();
    _field->setLineHeight(1.6);
    _field->setHeightBounds(images ? kDesktopMinHeightWithImages : kDesktopMinHeight, kDesktopMaxHeight,
                            images ? kDesktopMinLinesWithImages : kDesktopMinLines);
    _field->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _field->setPlaceholderText(_hintText.isEmpty() ? kDesktopHint : _hintText);
    setStyleSheetOnce(_field, QStringLiteral("QTextEdit#chatInputField { background: transparent; border: none; }"));
    const bool dark = isDarkMode(this);
    const QColor toolColor = dark ? QColor(0x9DA0B3) : QColor(0x8A8E9E);
    // The tools go back to the neutral colour first, so that the emoji tool loses its highlight
    // once the panel is closed.
    for (PcToolIcon *tool : std::as_const(_tools))
        tool->setColor(toolColor);
    if (_isEmojiOpen)
        _tools.at(0)->setColor(themeOf(this).primaryColor);
    if (hadFocus && !_field->hasFocus())
        _field->setFocus(Qt::OtherFocusReason);
}

void ChatInputBar::_buildMobileInputBar()
{
    const bool hadFocus = _field->hasFocus();
    // Index 1 is right after the voice toggle. The field's parent is compared with the row widget
    // that holds the layout.
    if (_field->parentWidget() != _mobileRow->parentWidget())
        _mobileRow->insertWidget(1, _field, 1, Qt::AlignBottom);
    _desktopBody->hide();
    _mobileBody->show();
    _quote->setDesktop(false);
    const bool dark = isDarkMode(this);
    _voiceToggle->setPicture(chatPicture(_isVoiceMode ? QStringLiteral("keybord") : QStringLiteral("audio"), dark));
    _emojiToggle->setPicture(chatPicture(_isEmojiOpen ? QStringLiteral("keybord") : QStringLiteral("emoji"), dark));
    _plusButton->setPicture(chatPicture(QStringLiteral("add"), dark));
    _field->setVisible(!_isVoiceMode);
    _recorderSlot->setVisible(_isVoiceMode);
    _field->setLineHeight(1.0);
    // Grows from one line to three: with a line spacing of 20 and no frame, the bounds are 28 and
    // 68.
    const int line = _field->fontMetrics().lineSpacing();
    const int frame = 2 * _field->frameWidth() + 8;
    _field->setHeightBounds(line + frame, 3 * line + frame, 1);
    _field->setPlaceholderText(_hintText.isEmpty() ? kMobileHint : _hintText);
    setStyleSheetOnce(_field, QStringLiteral("QTextEdit#chatInputField { background: %1; border: none; "
                                             "border-radius: 8px; padding: 0 6px; }")
                                  .arg(themeOf(this).cardColor.name()));
    // The pill and the plus button trade places: one is hidden whenever the other is shown.
    _sendPill->setVisible(_hasContent);
    _plusButton->setVisible(!_hasContent);

    // The area under the row: keyboard k and safe-area inset s (none on a desktop system).
    const int k = int(QGuiApplication::inputMethod()->keyboardRectangle().height());
    const int s = 0;
    const bool panel = _isAttachmentOpen || _isEmojiOpen;
    const int h = areaHeight(k, s, panel || _isTransitioning);
    debugLog(QStringLiteral("ChatInputBar"),
             QStringLiteral("k=%1 s=%2 attachment=%3 emoji=%4 transitioning=%5 area=%6")
                 .arg(k)
                 .arg(s)
                 .arg(_isAttachmentOpen)
                 .arg(_isEmojiOpen)
                 .arg(_isTransitioning)
                 .arg(h));
    _area->setFixedHeight(h);
    // Two thresholds apply. From 100 on the panels are hidden in favour of the keyboard but stay
    // open by their flags; above 200 their closing is also requested. At 150, a panel is out of
    // sight and returns if the keyboard goes down.
    const bool keyboardUp = k >= 100;
    _buildAttachmentPanel();
    const bool emojiShown = !keyboardUp && !_isAttachmentOpen && _isEmojiOpen;
    _buildEmojiPanel(emojiShown);
    _attachmentPanel->setVisible(!keyboardUp && _isAttachmentOpen);
    _emojiSlot->setVisible(emojiShown);
    if (k > 200 && panel) {
        // The keyboard came up some other way: the panels give way once this frame is drawn.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Runs from the event loop, outside the rebuild that queued it, so setters called
                // in response do not start a second rebuild inside the first. The flags are read
                // again because they may have changed by then.
                if (!isVisible())
                    return;
                QPointer<ChatInputBar> self(this);
                if (_isAttachmentOpen)
                    emit attachmentToggled(false);
                if (self && _isEmojiOpen)
                    emit emojiToggled(false);
            },
            Qt::QueuedConnection);
    }
    // The inset belongs under the row only when neither panel, transition nor keyboard fills the
    // area below. With s at 0 the margin is 8 in both cases.
    const int bottom = 8 + ((!panel && !_isTransitioning && k <= 0) ? s : 0);
    _mobileRow->setContentsMargins(12, 8, 12, bottom);
    // In voice mode the field is hidden and the focus is not returned to it.
    if (hadFocus && !_field->hasFocus() && _field->isVisible())
        _field->setFocus(Qt::OtherFocusReason);
}

// The picker exists only while it is shown: created on the first rebuild that needs it, kept by
// those that follow, and given up as soon as one asks for it hidden.
void ChatInputBar::_buildEmojiPanel(bool shown)
{
    _emojiSlot->setFixedHeight(kPanelHeight);
    if (!shown) {
        // Opened anew, the panel starts over; it may be the sender of what closes it.
        if (_emojiPicker) {
            // Deletion waits for the event loop, so the picker is hidden at once, and the cleared
            // pointer lets the next opening create a new one.
            _emojiPicker->hide();
            _emojiPicker->deleteLater();
            _emojiPicker = nullptr;
        }
        return;
    }
    if (_emojiPicker)
        return;
    // The slot outlives its pickers, so its layout is made once and used again.
    if (!_emojiSlot->layout())
        new QVBoxLayout(_emojiSlot);
    _emojiSlot->layout()->setContentsMargins(0, 0, 0, 0);
    _emojiPicker = new ChatEmojiPicker(kPanelHeight, _emojiSlot);
    _emojiSlot->layout()->addWidget(_emojiPicker);
    connect(_emojiPicker, &ChatEmojiPicker::emojiSelected, this, &ChatInputBar::emojiSelected);
    connect(_emojiPicker, &ChatEmojiPicker::stickerSelected, this, &ChatInputBar::stickerSelected);
}

void ChatInputBar::_buildAttachmentPanel()
{
    _attachmentPanel->setGroup(_isGroup);
    _attachmentPanel->setBottomInset(0);
}

void ChatInputBar::paintEvent(QPaintEvent *)
{
    const AppTheme &theme = themeOf(this);
    QPainter p(this);
    p.fillRect(rect(), theme.appBarBackground);
    if (_desktop)
        p.fillRect(QRect(0, 0, width(), 1), theme.dividerColor);
}

void ChatInputBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool desktop = ResponsiveUtil::isDesktop(this);
    // Resizing within one layout needs no rebuild; only crossing over to the other does.
    if (desktop != _desktop) {
        _desktop = desktop;
        _rebuild();
    }
}

void ChatInputBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Asked again on showing, since the answer may differ from the one the constructor got before
    // the bar had its place in a window.
    const bool desktop = ResponsiveUtil::isDesktop(this);
    if (desktop != _desktop) {
        _desktop = desktop;
        _rebuild();
    }
}

void ChatInputBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The field's style sheet, the button pictures and the tool colours are fixed when the bar is
    // rebuilt, so a new palette has to apply them again; paintEvent reads the theme by itself.
    if (event->type() == QEvent::PaletteChange)
        _rebuild();
}
