/*
 * Runs a meeting's web page in a web engine view, with a progress line, a waiting cover and an
 * error panel as layers over it. _createView builds the view on a profile of its own and loads the
 * link; load signals then update _progress or end in _showError, and _refreshLayers turns
 * progress, error and minimised state into what is visible. Inside the app MeetingPipManager holds
 * the minimised flag and the card's position, and its changed signal leads to _placeInApp. In
 * standalone use the same actions work on the window instead. Retry starts again from _createView.
 */
#include "features/call/widgets/meeting_overlay_widget.h"

#include "core/common/debug_print.h"
#include "core/common/toast_util.h"
#include "core/theme/app_icon.h"
#include "features/call/models/meeting_host_rules.h"
#include "features/call/providers/meeting_pip_manager.h"

#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>

namespace {

constexpr int kCardCloseSize = 22;
constexpr int kCardCloseInset = 6;
// Chromium's ERR_ABORTED: a load replaced by a newer one, not a failure.
constexpr int kAbortedLoad = -3;

// Fills the script's @ON@ mark with a JavaScript true or false. If the resource cannot be opened
// the result is empty, and running an empty script does nothing.
QString pipScript(bool on)
{
    QFile file(QStringLiteral(":/meeting/pip_style.js"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).replace(QLatin1String("@ON@"), on ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace

// The 3 px line across the top while the page loads.
class MeetingProgressBar final : public QWidget {
public:
    using QWidget::QWidget;
    void setValue(double value)
    {
        _value = value;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(255, 255, 255, 30));
        // The clamp keeps the fill inside the bar whatever value was set; 0.25 on a width of 800
        // paints 200 px.
        p.fillRect(QRectF(0, 0, width() * std::clamp(_value, 0.0, 1.0), height()), palette().color(QPalette::Highlight));
    }

private:
    double _value = 0;
};

// The page's background with a turning arc over "正在接入会议室网络...".
class MeetingCover final : public QWidget {
public:
    explicit MeetingCover(QWidget *parent)
        : QWidget(parent)
    {
        _turn.setStartValue(0.0);
        _turn.setEndValue(360.0);
        _turn.setDuration(1000);
        // Repeats until it is stopped. The show and hide events start and stop it, so a hidden
        // cover causes no timer work or repaints.
        _turn.setLoopCount(-1);
        // Only the arc: a whole-window repaint each frame, composed with the page's GL surface,
        // keeps the UI thread (which the engine's browser side shares) from the page's load.
        connect(&_turn, &QVariantAnimation::valueChanged, this,
                [this]() { update(spinnerRect().toAlignedRect().adjusted(-3, -3, 3, 3)); });
    }
    void setColor(const QColor &background) { _background = background; }
    // Used both for drawing the arc and for the area repainted on each step, so the two cannot
    // drift apart. In 800 by 600 it spans x 382 to 418 and y 264 to 300.
    [[nodiscard]] QRectF spinnerRect() const { return QRectF(width() / 2.0 - 18, height() / 2.0 - 36, 36, 36); }

protected:
    void showEvent(QShowEvent *) override { _turn.start(); }
    void hideEvent(QHideEvent *) override { _turn.stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), _background);
        // The ink follows the given background, not the app's theme: light text on dark, dark text
        // on light.
        const bool dark = _background.lightness() < 128;
        const QColor ink = dark ? QColor(255, 255, 255, 200) : QColor(0, 0, 0, 160);
        const QRectF arc = spinnerRect();
        p.setPen(QPen(palette().color(QPalette::Highlight), 3, Qt::SolidLine, Qt::RoundCap));
        // Angles are in sixteenths of a degree and run counter-clockwise, so the minus sign makes
        // the arc turn clockwise. At 90 degrees the start is -1440; the length of 270 degrees
        // leaves a quarter open.
        p.drawArc(arc, int(-_turn.currentValue().toDouble() * 16), 270 * 16);
        QFont font = p.font();
        font.setPixelSize(14);
        p.setFont(font);
        p.setPen(ink);
        p.drawText(QRectF(0, arc.bottom() + 16, width(), 24), Qt::AlignHCenter | Qt::AlignTop,
                   QStringLiteral("正在接入会议室网络..."));
    }

private:
    QColor _background;
    QVariantAnimation _turn;
};

// The order matters: the profile, the bar and the cover must exist before _createView, which uses
// the profile and refreshes the layers on both its normal and its error path.
MeetingOverlayWidget::MeetingOverlayWidget(QString joinUrl, bool standalone, QWidget *parent)
    : QWidget(parent)
    , _joinUrl(std::move(joinUrl))
    , _standalone(standalone)
    , _userAgent(QString::fromLatin1(meeting_host::kStartingUserAgent))
{
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, backgroundColor());
    setPalette(pal);

    // Nothing of a meeting is kept on disk: its page, cookies and cache go with the host.
    _profile = new QWebEngineProfile(this);
    // Read before _createView sets an agent on the profile; afterwards the profile would return
    // that one instead of the engine's own.
    const QString engineDefault = _profile->httpUserAgent();
    // Without a handler the engine drops the scheme's navigations before the page can see them.
    _profile->installUrlSchemeHandler(meeting_host::kActionScheme, new MeetingActionSchemeHandler(_profile));

    _bar = new MeetingProgressBar(this);
    _cover = new MeetingCover(this);
    _cover->setColor(backgroundColor());

    // The close button, the manager's signal and the parent's event filter serve the card inside
    // the app only. A standalone host leaves _cardClose null, which is why later code tests it.
    if (!_standalone) {
        _cardClose = new QPushButton(this);
        _cardClose->setFixedSize(kCardCloseSize, kCardCloseSize);
        _cardClose->setIcon(AppIcon::icon(QStringLiteral("close"), 14, Qt::white));
        _cardClose->setStyleSheet(QStringLiteral("QPushButton { background: rgba(0,0,0,150); border: none; border-radius: 11px; }"));
        _cardClose->hide();
        connect(_cardClose, &QPushButton::clicked, this, []() { MeetingPipManager::instance().close(); });
        connect(&MeetingPipManager::instance(), &MeetingPipManager::changed, this, &MeetingOverlayWidget::_placeInApp);
        if (parent)
            parent->installEventFilter(this);
    }

    _createView();
    // The engine's own agent is known after the first view exists: only later views carry it.
    QTimer::singleShot(0, this, [this, engineDefault]() {
        if (engineDefault.trimmed().isEmpty())
            debugPrint(QStringLiteral("[MeetingHost] the engine's user agent is unknown; using the desktop one"));
        // _createView puts _userAgent on the profile, so this value first takes effect with a
        // retry; the page already loading keeps the starting agent.
        _userAgent = meeting_host::userAgentFrom(engineDefault);
    });
    if (!_standalone)
        _placeInApp();
}

// Deletes the views here, while _profile is still alive, instead of leaving the order to the
// general removal of child objects.
MeetingOverlayWidget::~MeetingOverlayWidget()
{
    // Pages go before their profile, a view on its way out with an error included.
    qDeleteAll(findChildren<QWebEngineView *>(Qt::FindDirectChildrenOnly));
}

QColor MeetingOverlayWidget::backgroundColor() const
{
    // Light window text means a dark theme: white text has lightness 255 and gives the dark
    // ground. Standalone is dark whatever the theme.
    const bool dark = _standalone || palette().color(QPalette::WindowText).lightness() > 128;
    return dark ? QColor::fromRgba(meeting_host::kDarkBackground) : QColor(Qt::white);
}

// Made with the first error: most meetings never show it, and its styled buttons cost the
// window's start.
void MeetingOverlayWidget::_ensureErrorPanel()
{
    // Later errors reuse the same panel and only change its text.
    if (_errorPanel)
        return;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, backgroundColor());
    _errorPanel = new QWidget(this);
    // The panel lies over the other layers, so it needs a solid ground of its own.
    _errorPanel->setAutoFillBackground(true);
    _errorPanel->setPalette(pal);
    auto *panel = new QVBoxLayout(_errorPanel);
    panel->setAlignment(Qt::AlignCenter);
    panel->setSpacing(12);
    const bool dark = backgroundColor().lightness() < 128;
    auto *icon = new QLabel(_errorPanel);
    icon->setPixmap(AppIcon::pixmap(QStringLiteral("error_outline"), 64, QColor(0xE5, 0x39, 0x35)));
    icon->setAlignment(Qt::AlignCenter);
    auto *title = new QLabel(QStringLiteral("无法建立连接"), _errorPanel);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPixelSize(18);
    title->setFont(bold);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(dark ? QStringLiteral("color: white;") : QStringLiteral("color: black;"));
    _errorLabel = new QLabel(_errorPanel);
    // The text may come from the engine; as plain text, any markup signs in it are shown as they
    // are.
    _errorLabel->setTextFormat(Qt::PlainText);
    _errorLabel->setWordWrap(true);
    _errorLabel->setAlignment(Qt::AlignCenter);
    _errorLabel->setStyleSheet(QStringLiteral("color: #E53935; font-size: 12px;"));
    _retry = new QPushButton(QStringLiteral("重试"), _errorPanel);
    _retry->setStyleSheet(QStringLiteral("QPushButton { background: #1E88E5; color: white; border: none; border-radius: 18px;"
                                         " padding: 8px 28px; font-size: 14px; }"));
    _exit = new QPushButton(QStringLiteral("退出"), _errorPanel);
    _exit->setFlat(true);
    _exit->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: #64B5F6; border: none; font-size: 14px; }"));
    panel->addWidget(icon);
    panel->addWidget(title);
    panel->addWidget(_errorLabel);
    panel->addSpacing(8);
    panel->addWidget(_retry, 0, Qt::AlignHCenter);
    panel->addWidget(_exit, 0, Qt::AlignHCenter);
    connect(_retry, &QPushButton::clicked, this, &MeetingOverlayWidget::retry);
    connect(_exit, &QPushButton::clicked, this, &MeetingOverlayWidget::_exitFromPanel);

    // resizeEvent sizes the panel only from the next resize on, so a panel made now has to take
    // the present size itself.
    _errorPanel->setGeometry(rect());
}

bool MeetingOverlayWidget::isBarShown() const
{
    // Asks whether the bar would show if this widget did, so the answer does not depend on the
    // window being on screen.
    return _bar->isVisibleTo(this);
}

bool MeetingOverlayWidget::isCoverShown() const
{
    return _cover->isVisibleTo(this);
}

bool MeetingOverlayWidget::isErrorPanelShown() const
{
    return _errorPanel && _errorPanel->isVisibleTo(this);
}

// Serves both the first load and each retry. The old view is removed first, the link is checked,
// and only then is a new view built, connected and loaded.
void MeetingOverlayWidget::_createView()
{
    delete _view.data();
    if (!meeting_host::isLoadableJoinUrl(QUrl(_joinUrl))) {
        // Only a web page is a meeting: a file or any other scheme is never opened.
        _showError(QStringLiteral("会议链接无效"));
        return;
    }
    // Set anew for each view and before its load, so that the requests carry the agent known by
    // then.
    _profile->setHttpUserAgent(_userAgent);
    auto *view = new QWebEngineView(this);
    auto *page = new MeetingWebPage(_profile, _origin, view);
    page->setBackgroundColor(backgroundColor());
    QWebEngineSettings *s = page->settings();
    // Lets the page start sound and video by itself, without waiting for a click in it.
    s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, true);
    // The two callbacks reach the same methods as _onAction, so the page can minimise or end the
    // meeting either through the bridge or through an action link.
    page->installBridge({[this]() { _minimize(); }, [this]() { _end(); }});
    connect(page, &MeetingWebPage::actionUrl, this, &MeetingOverlayWidget::_onAction);
    connect(page, &QWebEnginePage::loadProgress, this, &MeetingOverlayWidget::onLoadProgress);
    connect(page, &QWebEnginePage::loadingChanged, this, &MeetingOverlayWidget::_onLoading);
    connect(page, &QWebEnginePage::loadFinished, this, &MeetingOverlayWidget::_onLoadFinished);
    connect(page, &QWebEnginePage::fullScreenRequested, this, [this](QWebEngineFullScreenRequest request) {
        request.accept();
        // Inside the app the request is accepted but the window keeps its state; only a standalone
        // host has the window to itself and switches it too.
        if (_standalone)
            request.toggleOn() ? window()->showFullScreen() : window()->showNormal();
    });
    view->setPage(page);
    _view = view;
    _view->setGeometry(rect());
    _view->lower();
    _view->show();
    _refreshLayers();
    // Loading comes last, when all signals are connected and the layers are set, so no progress or
    // failure is missed.
    page->load(QUrl(_joinUrl));
}

void MeetingOverlayWidget::onLoadProgress(int percent)
{
    // The engine reports percent and the layers use a fraction: 40 becomes 0.4, and a value
    // outside 0 to 100 is brought to the nearer end.
    _progress = std::clamp(percent, 0, 100) / 100.0;
    _refreshLayers();
}

// Sorts real failures from noise. A start is ignored, any other status fixes the origin, and of
// the failed loads those of action links and replaced loads are dropped before the error panel is
// used.
void MeetingOverlayWidget::_onLoading(const QWebEngineLoadingInfo &info)
{
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
        return;
    _origin.fix();
    if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus)
        return;
    // An action link is a command from the page, not a page to show, so its failed load must not
    // take the meeting away.
    if (info.url().scheme().compare(QLatin1String(meeting_host::kActionScheme), Qt::CaseInsensitive) == 0)
        return;
    // In the HTTP status domain the code is a response status, so the abort code is only looked
    // for in the other domains.
    if (info.errorCode() == kAbortedLoad && info.errorDomain() != QWebEngineLoadingInfo::HttpStatusCodeDomain)
        return;
    // Without a text from the engine the code is shown, so 404 would read "加载失败 (404)".
    const QString text = info.errorString().isEmpty() ? QStringLiteral("加载失败 (%1)").arg(info.errorCode()) : info.errorString();
    _showError(text);
}

void MeetingOverlayWidget::_onLoadFinished()
{
    // A page that finishes loading while the card is already minimised has not had the card style
    // yet, and _placeInApp sends it only when the mode changes.
    if (!_standalone && MeetingPipManager::instance().isMinimized())
        _applyPipStyle(true);
}

void MeetingOverlayWidget::_showError(const QString &text)
{
    _error = true;
    _errorText = text;
    // Must come before the next line, as the first call is what creates _errorLabel.
    _ensureErrorPanel();
    _errorLabel->setText(text);
    // The page goes with the error: nothing of it stays on screen or running.
    if (_view)
        _view->deleteLater();
    // The view is deleted later because this can run inside a signal of its own page. Clearing the
    // pointer now keeps resizing and styling away from a view that is on its way out.
    _view.clear();
    _refreshLayers();
}

// The error is reset before _createView, not after: an invalid link sets it again in there, and
// that result has to stand.
void MeetingOverlayWidget::retry()
{
    _error = false;
    _errorText.clear();
    _progress = 0;
    _createView();
}

void MeetingOverlayWidget::_minimize()
{
    if (_standalone) {
        window()->showMinimized();
        return;
    }
    MeetingPipManager::instance().minimize(this);
}

void MeetingOverlayWidget::_end()
{
    if (_standalone) {
        window()->close();
        return;
    }
    MeetingPipManager &manager = MeetingPipManager::instance();
    // Read before close, since what counts is how the meeting stood until then. Only a meeting at
    // full size also pops the navigator; ending from the card pops nothing.
    const bool wasMinimized = manager.isMinimized();
    manager.close();
    if (!wasMinimized)
        ToastUtil::navigatorKey().maybePop();
}

void MeetingOverlayWidget::_exitFromPanel()
{
    // Unlike _end, this closes the manager in both modes and never pops the navigator.
    MeetingPipManager::instance().close();
    // In its own window a meeting that cannot connect has nothing left to show.
    if (_standalone)
        window()->close();
}

void MeetingOverlayWidget::_onAction(const QUrl &url)
{
    // Both this and the bridge end in _minimize or _end; a link that names no known action does
    // nothing.
    switch (meeting_host::actionOfSchemeUrl(url.toString())) {
    case meeting_host::Action::Minimize:
        _minimize();
        break;
    case meeting_host::Action::End:
        _end();
        break;
    case meeting_host::Action::None:
        break;
    }
}

bool MeetingOverlayWidget::_isMinimized() const
{
    // The manager is shared by the whole process, so a standalone host must not take its flag for
    // its own.
    return !_standalone && MeetingPipManager::instance().isMinimized();
}

// The one place that decides which layers show. Whoever changes _progress, _error or the minimised
// state has to call it afterwards.
void MeetingOverlayWidget::_refreshLayers()
{
    const bool minimized = _isMinimized();
    _bar->setValue(_progress);
    _bar->setVisible(!minimized && !_error && _progress < 1.0);
    // The cover goes at kCoverUntil while the bar stays until the load is complete. Both disappear
    // on an error and on the minimised card.
    _cover->setVisible(!minimized && !_error && _progress < kCoverUntil);
    if (_errorPanel)
        _errorPanel->setVisible(_error);
    // The order of the raises is the stacking order: cover, bar, error panel, and the card's close
    // button on top, so it can be pressed even over an error.
    _cover->raise();
    _bar->raise();
    if (_errorPanel)
        _errorPanel->raise();
    if (_cardClose) {
        _cardClose->setVisible(minimized);
        _cardClose->raise();
    }
}

// Also runs when _placeInApp switches between card and full size, so the layers follow that change
// without extra code.
void MeetingOverlayWidget::resizeEvent(QResizeEvent *)
{
    if (_view)
        _view->setGeometry(rect());
    _bar->setGeometry(0, 0, width(), kBarHeight);
    _cover->setGeometry(rect());
    if (_errorPanel)
        _errorPanel->setGeometry(rect());
    if (_cardClose)
        _cardClose->move(width() - kCardCloseInset - kCardCloseSize, kCardCloseInset);
}

// Takes the card's place and size or fills the parent, as the manager's flag says. It is called on
// the manager's signal and on each resize of the parent, so it must give the same result when
// nothing has changed.
void MeetingOverlayWidget::_placeInApp()
{
    QWidget *host = parentWidget();
    if (_standalone || !host)
        return;
    const bool minimized = _isMinimized();
    if (minimized) {
        const QPointF at = MeetingPipManager::instance().position();
        setGeometry(int(at.x()), int(at.y()), kCardWidth, kCardHeight);
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, kCardWidth, kCardHeight), kCardRadius, kCardRadius);
        // The mask also cuts the child widgets, so the page gets the card's round corners without
        // styling of its own.
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    } else {
        setGeometry(host->rect());
        clearMask();
    }
    // On the card the page takes no pointer input: a press taps or drags the card.
    if (_view)
        _view->setAttribute(Qt::WA_TransparentForMouseEvents, minimized);
    raise();
    _refreshLayers();
    // _appliedPip remembers the mode last sent to the page, so a mere resize of the parent runs no
    // script.
    if (minimized != _appliedPip) {
        _appliedPip = minimized;
        QTimer::singleShot(0, this, [this, minimized]() { _applyPipStyle(minimized); });
    }
}

void MeetingOverlayWidget::_applyPipStyle(bool on)
{
    // The call from _placeInApp is deferred, and an error may have removed the view in the
    // meantime.
    if (_standalone || !_view)
        return;
    _view->page()->runJavaScript(pipScript(on));
}

bool MeetingOverlayWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        _placeInApp();
    // Only listens: the event is passed on, so the parent still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void MeetingOverlayWidget::mousePressEvent(QMouseEvent *event)
{
    if (!_isMinimized())
        return QWidget::mousePressEvent(event);
    _pressed = true;
    _dragged = false;
    // Global positions are used because the card moves under the pointer during a drag, which
    // would shift positions measured inside it.
    _pressAt = _lastAt = event->globalPosition().toPoint();
}

void MeetingOverlayWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!_pressed || !_isMinimized())
        return QWidget::mouseMoveEvent(event);
    const QPoint at = event->globalPosition().toPoint();
    // Tells a tap from a drag. From a press at 100,100 a move to 102,101 has length 3 and still
    // counts as a tap; 103,101 has length 4 and starts a drag. _lastAt is still the press point
    // then, so the first step makes up for the distance held back.
    if (!_dragged && (at - _pressAt).manhattanLength() < 4)
        return;
    _dragged = true;
    const QPoint delta = at - _lastAt;
    _lastAt = at;
    MeetingPipManager &manager = MeetingPipManager::instance();
    const QWidget *host = parentWidget();
    // The card stays wholly inside the parent. In a parent smaller than the card the limit is 0
    // rather than negative, which clamp needs for a valid range.
    const qreal maxX = host ? std::max(0, host->width() - kCardWidth) : 0;
    const qreal maxY = host ? std::max(0, host->height() - kCardHeight) : 0;
    manager.updatePosition(std::clamp(manager.position().x() + delta.x(), 0.0, maxX),
                           std::clamp(manager.position().y() + delta.y(), 0.0, maxY));
}

void MeetingOverlayWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (!_pressed || !_isMinimized())
        return QWidget::mouseReleaseEvent(event);
    _pressed = false;
    // A press and release without a drag brings the meeting back to full size; after a drag the
    // card stays where it was left.
    if (!_dragged)
        MeetingPipManager::instance().maximize(this);
}
