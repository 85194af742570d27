/*
 * Runs a network check as a coroutine, shows its progress on a radar, then swaps the scanning text
 * for a result card. The button handlers test two busy flags and start the coroutines detached.
 * Those coroutines and the progress callback change only the state fields, then call _refresh,
 * which derives the radar, card and buttons from them. Since the page can be closed while a
 * coroutine waits, each one checks a QPointer to the page before it touches a member again.
 */
#include "features/message/pages/network_diagnosis_page.h"

#include "core/common/async.h"
#include "core/network/web_socket_manager.h"
#include "core/theme/app_icon.h"
#include "core/theme/app_themes.h"
#include "features/message/services/network_diagnosis_service.h"
#include "features/message/widgets/cyber_radar_hud_painter.h"
#include "shared/dialogs/snack_bar.h"
#include "shared/navigation/page_registry.h"
#include "shared/widgets/page_header.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kScanningStage = QStringLiteral("正在扫描本地与服务器节点...");

// Needed where a colour must be translucent in a style sheet, because QColor::name() yields
// #rrggbb without alpha. The alpha is a fraction: red 16, green 32, blue 48 with 0.14 becomes
// rgba(16,32,48,0.14).
QString rgba(const QColor &c, double alpha)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// An empty result, as during a run, gives the bolt. Offline leaves the switch by break and shares
// the last return, which also covers a value outside the enumeration.
QString verdictIcon(const std::optional<DiagnosisResult> &result)
{
    if (!result)
        return QStringLiteral("bolt");
    switch (result->status) {
    case DiagnosisStatus::good:
        return QStringLiteral("shield");
    case DiagnosisStatus::weak:
        return QStringLiteral("signal_cellular_connected_no_internet_4_bar");
    case DiagnosisStatus::offline:
        break;
    }
    return QStringLiteral("wifi_off");
}

QLabel *textLabel(const QString &text, int pixelSize, bool bold, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Stage, headline and advice strings are shown literally; with the default format a label
    // would render text that looks like markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    label->setFont(f);
    return label;
}

// The default Reconnect. A free function has no captures that could disappear while the coroutine
// is suspended.
QCoro::Task<> forceReconnect()
{
    co_await WebSocketManager::instance().connect(true);
}

} // namespace

NetworkDiagnosisPage::NetworkDiagnosisPage(PageNavigation navigation, QWidget *parent)
    : NetworkDiagnosisPage(NetworkDiagnosisService::instance(), &forceReconnect, std::move(navigation), parent)
{
}

// The service is kept by reference, so it must outlive the page. _build has to come before
// startDiagnosis, because the run calls _refresh, which dereferences the widgets. QCoro tasks
// start at once, so the first progressChanged is emitted inside this constructor, before a caller
// can connect; the getters already give the running state afterwards.
NetworkDiagnosisPage::NetworkDiagnosisPage(const NetworkDiagnosisService &service, Reconnect reconnect,
                                           PageNavigation navigation, QWidget *parent)
    : QWidget(parent)
    , _service(service)
    , _reconnectLink(std::move(reconnect))
    , _stageText(kScanningStage)
{
    _build(std::move(navigation));
    startDiagnosis();
}

NetworkDiagnosisPage::~NetworkDiagnosisPage() = default;

void NetworkDiagnosisPage::_build(PageNavigation navigation)
{
    const bool dark = isDarkMode(this);
    const QColor text = dark ? QColor(0xF2, 0xF6, 0xFF) : QColor(0x14, 0x1C, 0x2B);
    const QColor subtle = dark ? QColor(0x8A, 0x97, 0xAD) : QColor(0x5B, 0x68, 0x7C);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // pageHeader hands its title label back through the last argument; the check below covers a
    // header that leaves it null.
    QLabel *title = nullptr;
    column->addWidget(pageHeader(this, QStringLiteral("网络诊断"), std::move(navigation), nullptr, 40, &title));
    if (title)
        title->setStyleSheet(QStringLiteral("color: %1;").arg(text.name()));

    auto *body = new QVBoxLayout;
    body->setContentsMargins(24, 12, 24, 24);
    body->setSpacing(20);
    column->addLayout(body, 1);

    _radar = new CyberRadarHUDPainter(this);
    // The radar's stretch of 3 works against the 1 of the empty space added below the card: 400
    // spare pixels split into about 300 and 100.
    body->addWidget(_radar, 3);

    // This block and the card both sit in the column, but _refresh keeps just one of them visible,
    // and a hidden widget takes no room in the layout.
    _scanning = new QWidget(this);
    auto *scanning = new QVBoxLayout(_scanning);
    scanning->setContentsMargins(0, 0, 0, 0);
    scanning->setSpacing(8);
    QLabel *heading = textLabel(QStringLiteral("正在进行深度全网检测"), 18, true, _scanning);
    heading->setStyleSheet(QStringLiteral("color: %1;").arg(text.name()));
    scanning->addWidget(heading);
    _stage = textLabel(_stageText, 13, false, _scanning);
    _stage->setStyleSheet(QStringLiteral("color: %1;").arg(subtle.name()));
    scanning->addWidget(_stage);
    body->addWidget(_scanning);

    _card = new QFrame(this);
    // The selector in _refresh uses this name. QLabel derives from QFrame, so a plain QFrame rule
    // would draw the border around the labels inside the card too.
    _card->setObjectName(QStringLiteral("diagnosisCard"));
    auto *card = new QVBoxLayout(_card);
    card->setContentsMargins(20, 18, 20, 18);
    card->setSpacing(10);
    _headline = textLabel(QString(), 18, true, _card);
    _headline->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(text.name()));
    card->addWidget(_headline);
    _pill = textLabel(QString(), 14, true, _card);
    // Without wrapping the width follows the text, so the centred label stays a compact pill.
    _pill->setWordWrap(false);
    card->addWidget(_pill, 0, Qt::AlignHCenter);
    _advice = textLabel(QString(), 13, false, _card);
    _advice->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(subtle.name()));
    card->addWidget(_advice);
    // A zero offset spreads the shadow evenly on all sides. The colour is set in _refresh, once
    // there is a result to take it from.
    auto *glow = new QGraphicsDropShadowEffect(_card);
    glow->setBlurRadius(28);
    glow->setOffset(0, 0);
    _card->setGraphicsEffect(glow);
    body->addWidget(_card);
    body->addStretch(1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    _retry = new QPushButton(QStringLiteral("重新检测"), this);
    _retry->setObjectName(QStringLiteral("diagnosisRetry"));
    _reconnect = new QPushButton(QStringLiteral("一键重连"), this);
    _reconnect->setObjectName(QStringLiteral("diagnosisReconnect"));
    for (QPushButton *b : {_retry, _reconnect}) {
        b->setMinimumHeight(44);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setIconSize(QSize(18, 18));
        buttons->addWidget(b, 1);
    }
    body->addLayout(buttons);
    connect(_retry, &QPushButton::clicked, this, &NetworkDiagnosisPage::startDiagnosis);
    connect(_reconnect, &QPushButton::clicked, this, &NetworkDiagnosisPage::reconnectAndRetry);
}

// The fraction is cut, not rounded: 0.999 gives 99%, so 100% does not appear before the progress
// reaches 1.0.
QString NetworkDiagnosisPage::percentText() const
{
    return QString::number(int(_progress * 100.0)) + QStringLiteral("%");
}

QString NetworkDiagnosisPage::headlineText() const
{
    return _headline->text();
}

QString NetworkDiagnosisPage::pillText() const
{
    return _pill->text();
}

QString NetworkDiagnosisPage::adviceText() const
{
    return _advice->text();
}

void NetworkDiagnosisPage::startDiagnosis()
{
    // Tests the state itself, so a call from code is held back just like a click on a disabled
    // button.
    if (_diagnosing || _reconnecting)
        return;
    // The coroutine runs up to its first suspension before runDetached receives the task, so
    // _diagnosing is already true when a second click arrives.
    runDetached(_startDiagnosis(), QStringLiteral("network diagnosis"));
}

void NetworkDiagnosisPage::reconnectAndRetry()
{
    if (_diagnosing || _reconnecting)
        return;
    runDetached(_reconnectAndRetry(), QStringLiteral("network diagnosis reconnect"));
}

// Does not test the busy flags itself: startDiagnosis does so beforehand, and _reconnectAndRetry
// calls it directly after its own check.
QCoro::Task<> NetworkDiagnosisPage::_startDiagnosis()
{
    // Lives in the coroutine frame and turns null when the page is destroyed, which can happen
    // during the await below.
    QPointer<NetworkDiagnosisPage> self(this);
    _diagnosing = true;
    _progress = 0.0;
    _stageText = kScanningStage;
    // Dropping the old verdict returns the radar icon to the bolt and keeps result() from
    // reporting the previous run while a new one is going.
    _result.reset();
    _radar->setSweeping(true);
    _refresh();
    emit progressChanged();

    // The callback captures the bare page pointer, so it is valid only while the page exists.
    auto run = _service.runDiagnosis(this, [this](double fraction, const QString &stage) { _onProgress(fraction, stage); });
    const DiagnosisResult result = co_await std::move(run);
    if (!self)
        co_return;
    // The fields are final before _refresh and diagnosisFinished, so a listener sees the verdict
    // and may start another run from its handler.
    _result = result;
    _diagnosing = false;
    // Set even if the last progress report stopped short of 1.0. No progressChanged follows;
    // diagnosisFinished stands for the end.
    _progress = 1.0;
    _radar->setSweeping(false);
    _refresh();
    emit diagnosisFinished();
}

QCoro::Task<> NetworkDiagnosisPage::_reconnectAndRetry()
{
    QPointer<NetworkDiagnosisPage> self(this);
    // Held through the reconnect too, so a second tap cannot start a second run beside it.
    _reconnecting = true;
    _refresh();
    SnackBar::show(this, QStringLiteral("正在发起到服务器的 Socket 强制重连..."), kSnackMs);
    if (_reconnectLink) {
        // Covers an exception from creating the task as well as one from awaiting it. If one
        // escaped, _reconnecting would stay true and both buttons would remain disabled.
        try {
            auto reconnect = _reconnectLink();
            co_await std::move(reconnect);
        } catch (...) {
            // The run below shows what state the link is in.
        }
    }
    if (!self)
        co_return;
    // No event is handled between this line and the start of the run, which sets _diagnosing
    // before it first suspends. The two flags therefore leave no gap for another click.
    _reconnecting = false;
    co_await _startDiagnosis();
}

// Expects a fraction from 0 to 1, since percentText multiplies it by 100: 0.4 reads as 40%.
void NetworkDiagnosisPage::_onProgress(double fraction, const QString &stage)
{
    _progress = fraction;
    _stageText = stage;
    _refresh();
    emit progressChanged();
}

// Only reads the state, so it can be called after any change. Code that alters a flag, the result
// or the stage must call it, or the widgets keep their old look.
void NetworkDiagnosisPage::_refresh()
{
    // Reconnecting does not count as a run, so a card from an earlier verdict stays visible until
    // the new diagnosis clears it.
    const bool showsRun = _diagnosing || !_result;
    const QColor accent = diagnosisAccent(_diagnosing, _result);
    _radar->setAccent(accent);
    _radar->setCentre(_diagnosing ? percentText() : QString(), verdictIcon(_result));
    _stage->setText(_stageText);
    _scanning->setVisible(showsRun);
    _card->setVisible(!showsRun);
    // While a run is going the card keeps its old texts and style, but it is hidden by then.
    if (_result) {
        const DiagnosisCardTexts texts = diagnosisCardTexts(*_result);
        _headline->setText(texts.headline);
        _pill->setText(texts.pill);
        _advice->setText(texts.advice);
        const bool dark = isDarkMode(this);
        _card->setStyleSheet(QStringLiteral("QFrame#diagnosisCard { border: 1.5px solid %1; border-radius: 18px;"
                                            " background: %2; }")
                                 .arg(accent.name(), dark ? rgba(accent, 0.08) : QStringLiteral("rgba(255,255,255,0.85)")));
        _pill->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 12px;"
                                            " padding: 4px 14px;")
                                 .arg(accent.name(), rgba(accent, 0.14), rgba(accent, 0.5)));
        // The card owns the effect; the cast gives null if it ever carries another kind or none.
        if (auto *glow = qobject_cast<QGraphicsDropShadowEffect *>(_card->graphicsEffect())) {
            QColor g = accent;
            g.setAlphaF(0.45);
            glow->setColor(g);
        }
    }
    const bool enabled = !_diagnosing && !_reconnecting;
    _retry->setEnabled(enabled);
    _reconnect->setEnabled(enabled);
    // Text, fill, border and icon of both buttons take this one colour, so grey marks them as
    // blocked during a run or a reconnect.
    const QColor iconColor = enabled ? accent : QColor(0x80, 0x8A, 0x99);
    const QString buttonStyle = QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3;"
                                               " border-radius: 12px; font-size: 14px; font-weight: bold; }")
                                    .arg(iconColor.name(), rgba(iconColor, 0.10), rgba(iconColor, 0.55));
    _retry->setStyleSheet(buttonStyle);
    _reconnect->setStyleSheet(buttonStyle);
    // A style sheet's color does not tint an icon, so the icons are made anew whenever the button
    // colour may have changed.
    _retry->setIcon(AppIcon::icon(QStringLiteral("refresh"), 18, iconColor));
    _reconnect->setIcon(AppIcon::icon(QStringLiteral("bolt"), 18, iconColor));
}

void NetworkDiagnosisPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The theme is read on each paint, so a repaint after a theme change picks up the other
    // background.
    p.fillRect(rect(), isDarkMode(this) ? QColor(0x05, 0x08, 0x10) : QColor(0xEC, 0xF1, 0xF8));
}

void registerNetworkDiagnosisRoute(PageRegistry &registry)
{
    // The page is created without a parent, so whoever calls the factory has to take it over. The
    // route arguments are not used.
    registry.setPageFactory(QStringLiteral("/network_diagnosis"),
                            [](const RouteArgs &, const PageNavigation &navigation) -> QWidget * {
                                return new NetworkDiagnosisPage(navigation);
                            });
}
