/*
 * Shows a list of pictures one at a time, with paging, copying and saving on top. The constructor
 * turns each address into a pager source and keeps the addresses and sources in two lists with
 * matching indexes. Buttons and keys only ask the pager to move; the pager's signal then updates
 * `_currentIndex` and the controls. Copy and save take the current source at the moment of the
 * click and run as detached coroutines, so they can outlast the page.
 */
#include "features/chat/pages/photo_viewer_page.h"

#include "core/common/async.h"
#include "core/common/clock.h"
#include "core/common/toast_util.h"
#include "core/theme/app_icon.h"
#include "features/chat/utils/chat_bubble_cache_manager.h"
#include "features/chat/utils/media_address.h"
#include "shared/navigation/page_registry.h"
#include "shared/navigation/responsive_util.h"
#include "shared/services/desktop_clipboard_util.h"
#include "shared/services/media_saver.h"
#include "shared/widgets/busy_icon_button.h"
#include "shared/widgets/spinner.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QSet>
#include <QToolButton>

namespace {

constexpr int kBarHeight = 56;
constexpr int kBarButton = 44;
constexpr int kArrow = 44;
constexpr int kArrowInset = 16;

QToolButton *barButton(QWidget *parent, const QString &glyph, const QString &tip, int glyphSize = 24)
{
    auto *b = new QToolButton(parent);
    b->setIcon(AppIcon::icon(glyph, glyphSize, Qt::white));
    b->setIconSize(QSize(glyphSize, glyphSize));
    b->setFixedSize(kBarButton, kBarButton);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    // The page keeps the keyboard: the arrow keys page whatever was clicked last.
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton{background:transparent;border:none;}"));
    return b;
}

// The radius of 22 in the style is half of `kArrow`, which makes the button a circle; change the
// two together.
QToolButton *arrowButton(QWidget *parent, const QString &glyph)
{
    auto *b = new QToolButton(parent);
    b->setIcon(AppIcon::icon(glyph, 28, Qt::white));
    b->setIconSize(QSize(28, 28));
    b->setFixedSize(kArrow, kArrow);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton{background:rgba(0,0,0,0.5);border:1px solid rgba(255,255,255,0.3);"
                                    "border-radius:22px;}"));
    return b;
}

} // namespace

PhotoViewerPage::PhotoViewerPage(QStringList urls, int index, bool canSave, QStringList ownFiles,
                                 PageNavigation navigation, QWidget *parent)
    : QWidget(parent)
    , _canSave(canSave)
    , _navigation(std::move(navigation))
{
    // An empty list becomes one empty address, so `count()` is at least 1. The clamp below needs
    // that: with no pictures its upper bound would be -1, below its lower bound, which
    // `std::clamp` does not allow.
    if (urls.isEmpty())
        urls << QString();
    const QSet<QString> own(ownFiles.cbegin(), ownFiles.cend());
    for (const QString &url : std::as_const(urls)) {
        // Ownership is tested on the address exactly as the opener passed it, before normalizing,
        // so `ownFiles` must hold the same strings as `urls`. An empty address never counts as
        // own.
        const bool isOwn = !url.isEmpty() && own.contains(url);
        const QString normalized = ChatBubbleCacheManager::normalizeUrl(
            url, isOwn ? ChatBubbleCacheManager::Origin::own : ChatBubbleCacheManager::Origin::peer);
        _normalizedImageUrls << normalized;
        _sources << sourceOf(normalized, isOwn);
    }
    // With three pictures an index of 7 opens the last one (2), and -1 opens the first (0).
    _currentIndex = std::clamp(index, 0, count() - 1);

    setFocusPolicy(Qt::StrongFocus);
    // Tells Qt not to clear the background, which is valid only as long as `paintEvent` fills the
    // whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    _pager = new ZoomPager(this);
    _pager->setFocusPolicy(Qt::NoFocus);
    // The sources go in before the signal is connected, so an index change emitted here cannot
    // reach `_onPageChanged` while the title and buttons it updates are still null.
    _pager->setSources(_sources, _currentIndex);
    connect(_pager, &ZoomPager::currentIndexChanged, this, &PhotoViewerPage::_onPageChanged);

    _title = new QLabel(this);
    _title->setTextFormat(Qt::PlainText);
    _title->setAlignment(Qt::AlignCenter);
    // The title lies over the pager; letting the mouse through keeps drags that start on the
    // counter working.
    _title->setAttribute(Qt::WA_TransparentForMouseEvents);
    _title->setStyleSheet(QStringLiteral("QLabel{color:white;font-size:16px;font-weight:bold;background:transparent;}"));

    _leave = barButton(this, QStringLiteral("close"), QString());
    connect(_leave, &QToolButton::clicked, this, &PhotoViewerPage::_leaveViewer);
    _copy = barButton(this, QStringLiteral("content_copy"), QStringLiteral("复制图片到剪贴板"), 22);
    connect(_copy, &QToolButton::clicked, this, [this] {
        const ZoomPager::Source source = _currentSource();
        // Only what the page may read is handed over: another user's local path never is.
        const QString address = source.kind == ZoomPager::Source::Kind::network || source.kind == ZoomPager::Source::Kind::file
                                    ? source.path
                                    : QString();
        // The lambda captures nothing and gets the address as a parameter. Parameters are copied
        // into the coroutine frame, while captures would die with the temporary lambda at the
        // first suspension.
        runDetached(
            [](QString address) -> QCoro::Task<> {
                ToastUtil::show(QStringLiteral("正在复制图片..."));
                const bool copied = co_await DesktopClipboardUtil::copyImageToClipboard(address);
                ToastUtil::show(copied ? QStringLiteral("已复制图片到剪贴板") : QStringLiteral("复制图片失败"));
            }(address),
            QStringLiteral("copy picture"));
    });
    // Without permission to save `_save` stays null, which is why every later use of it is
    // guarded.
    if (_canSave) {
        _save = new BusyIconButton(QStringLiteral("download"), kBarButton, 24,
                                   QStringLiteral("QToolButton{background:transparent;border:none;}"), this);
        _save->setToolTip(QStringLiteral("保存到相册"));
        connect(_save, &QToolButton::clicked, this, &PhotoViewerPage::_onSave);
    }
    _previous = arrowButton(this, QStringLiteral("chevron_left"));
    _next = arrowButton(this, QStringLiteral("chevron_right"));
    connect(_previous, &QToolButton::clicked, this, &PhotoViewerPage::showPrevious);
    connect(_next, &QToolButton::clicked, this, &PhotoViewerPage::showNext);
    // `_desktop` is still false at this point, so both arrows start hidden until a resize or show
    // event measures the window.
    _refreshControls();
}

ZoomPager::Source PhotoViewerPage::sourceOf(const QString &normalizedUrl, bool isOwn)
{
    using Kind = ZoomPager::Source::Kind;
    if (normalizedUrl.startsWith(QLatin1String("http")))
        return {MediaAddress::isWebAddress(normalizedUrl) ? Kind::network : Kind::invalid, normalizedUrl};
    if (isOwn) {
        QString path = normalizedUrl;
        if (path.startsWith(QLatin1String("file://")))
            path.remove(0, 7);
        if (path.startsWith(u'/') || MediaAddress::fileExists(path))
            return {Kind::file, path};
    }
    if (MediaAddress::isBundledAsset(normalizedUrl))
        return {Kind::asset, normalizedUrl};
    return {Kind::invalid, QString()};
}

QString PhotoViewerPage::counterText() const
{
    return QStringLiteral("%1/%2").arg(_currentIndex + 1).arg(count());
}

void PhotoViewerPage::showNext()
{
    // `_currentIndex` is not changed here; it follows when the pager reports the new page. On the
    // last page the call does nothing.
    if (_currentIndex + 1 < count())
        _pager->animateToPage(_currentIndex + 1);
}

void PhotoViewerPage::showPrevious()
{
    if (_currentIndex > 0)
        _pager->animateToPage(_currentIndex - 1);
}

ZoomPager::Source PhotoViewerPage::_currentSource() const
{
    // `value()` returns a default source for an index out of range instead of asserting.
    return _sources.value(_currentIndex);
}

void PhotoViewerPage::_onPageChanged(int index)
{
    _currentIndex = index;
    _refreshControls();
}

void PhotoViewerPage::_refreshControls()
{
    _title->setText(counterText());
    // The arrows belong to the desktop layout only, and each disappears at its end of the list.
    // With a single picture both stay hidden.
    _previous->setVisible(_desktop && _currentIndex > 0);
    _next->setVisible(_desktop && _currentIndex + 1 < count());
    // The narrow layout leaves by a back arrow, as every pushed page does.
    _leave->setIcon(AppIcon::icon(_desktop ? QStringLiteral("close") : QStringLiteral("arrow_back"), 24, Qt::white));
}

void PhotoViewerPage::_leaveViewer()
{
    ResponsiveUtil::pop(this, _navigation);
}

QToolButton *PhotoViewerPage::saveButton() const
{
    // Defined here rather than in the header because converting to `QToolButton *` needs the full
    // type of `BusyIconButton`, which the header only forward declares.
    return _save;
}

Spinner *PhotoViewerPage::savingSpinner() const
{
    return _save ? _save->spinner() : nullptr;
}

bool PhotoViewerPage::isSaving() const
{
    return _save && _save->isBusy();
}

void PhotoViewerPage::_setSaving(bool saving)
{
    if (_save)
        _save->setBusy(saving);
}

void PhotoViewerPage::_onSave()
{
    // `_saveRunning` blocks a second save from the press on, while `isSaving()` turns true only
    // once the save calls `started`. Testing the button's busy state here would let a second press
    // through while the file dialog is open.
    if (_saveRunning || !_canSave)
        return;
    _saveRunning = true;
    runDetached(_saveImage(_currentSource(), ResponsiveUtil::isDesktop(this)), QStringLiteral("save picture"));
}

// The source is taken by value, so paging on during the save does not change which picture is
// written. After the first `co_await` the page may be gone, so its members are reached only
// through `self`.
QCoro::Task<> PhotoViewerPage::_saveImage(ZoomPager::Source source, bool desktop)
{
    QPointer<PhotoViewerPage> self(this);
    MediaSaveSource target;
    if (source.kind == ZoomPager::Source::Kind::network) {
        target = {MediaSaveSource::Kind::web, source.path};
    } else {
        // A bundled or failed picture has no file of the user's to save.
        target = {MediaSaveSource::Kind::ownFile,
                  source.kind == ZoomPager::Source::Kind::file ? source.path : QString()};
    }
    const std::function<void()> started = [self] {
        if (self)
            self->_setSaving(true);
    };
    const QString kind = QStringLiteral("image_");
    QString toast;
    if (desktop) {
        const QString name = MediaSaver::proposedName(target, kind, QStringLiteral(".png"), Clock::current().nowMs());
        toast = co_await MediaSaver::saveToChosenFile(this, target, name, started);
    } else {
        toast = co_await MediaSaver::saveImageToGallery(target, kind, started);
    }
    // The toast is the user's answer even when the viewer is gone; the page is not touched then.
    if (!toast.isEmpty())
        ToastUtil::show(toast);
    // Both marks are cleared even when the toast is empty; otherwise the next press on save would
    // be ignored.
    if (!self)
        co_return;
    self->_setSaving(false);
    self->_saveRunning = false;
}

void PhotoViewerPage::keyPressEvent(QKeyEvent *event)
{
    // Repeats are swallowed, so holding an arrow key moves by one page only.
    if (event->isAutoRepeat()) {
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
        showPrevious();
        break;
    case Qt::Key_Right:
        showNext();
        break;
    case Qt::Key_Escape:
        _leaveViewer();
        break;
    default:
        // Other keys go to the base class and return early, skipping the `accept()` below, so a
        // parent widget can still handle them.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void PhotoViewerPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _desktop = ResponsiveUtil::isDesktop(this);
    _pager->setGeometry(rect());
    const int y = (kBarHeight - kBarButton) / 2;
    _leave->move(4, y);
    // The buttons are placed from the right edge inwards. At a width of 400, save sits at 346 and
    // copy at 302; without save, copy takes 346.
    int right = width() - 10;
    if (_save) {
        right -= kBarButton;
        _save->move(right, y);
    }
    right -= kBarButton;
    _copy->move(right, y);
    // The title leaves 106 pixels free on both sides, room for two buttons and 18 more, so it
    // stays centred although the left has one button. At a width of 400 it is 188 wide and starts
    // at 106; the next line replaces the x given here. Below 212 its width is 0.
    _title->setGeometry(kBarButton + 8, 0, std::max(0, width() - 2 * (kBarButton * 2 + 18)), kBarHeight);
    _title->move((width() - _title->width()) / 2, 0);
    const int arrowY = (height() - kArrow) / 2;
    _previous->move(kArrowInset, arrowY);
    _next->move(width() - kArrowInset - kArrow, arrowY);
    _refreshControls();
}

void PhotoViewerPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _desktop = ResponsiveUtil::isDesktop(this);
    _refreshControls();
    // The page itself needs the focus for the arrow and Escape keys to work, since its buttons and
    // pager refuse it.
    setFocus(Qt::OtherFocusReason);
}

void PhotoViewerPage::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), Qt::black);
}

void registerPhotoViewerRoute(PageRegistry &registry)
{
    registry.setPageFactory(QStringLiteral("/photo_viewer"),
                            [](const RouteArgs &args, const PageNavigation &navigation) -> QWidget * {
                                // No parent is passed; the page goes back to the registry as a
                                // bare widget.
                                return new PhotoViewerPage(args.value(QStringLiteral("urls")).toStringList(),
                                                           args.value(QStringLiteral("index")).toInt(),
                                                           args.value(QStringLiteral("canSave")).toBool(),
                                                           args.value(QStringLiteral("ownFiles")).toStringList(),
                                                           navigation);
                            });
}
